// Every option of the settings window, off and on, in the real velmora.exe: an option off
// in the settings file leaves its action undone, and the same option turned on in the
// settings window works as soon as Apply or OK is pressed, without a new start.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AppCommandSpy.h"
#include "AppHarness.h"
#include "Fixtures.h"
#include "HookRecord.h"
#include "WinHostProtocol.h"

namespace {

using namespace std::chrono_literals;
using apptest::ClickWindow;
using apptest::FindChild;
using apptest::MenuOf;
using apptest::ProcessOf;
using apptest::SystemMenuItems;
using apptest::VelmoraProcess;
using apptest::Visible;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

// Targets lie below the settings window, which stays open after Apply.
std::string TargetShape(const std::string& title, int slot) {
  return "visible|" + title + "|||" + std::to_string(20 + 340 * slot) + ",600,320,170";
}

// A point of the window's caption bar that answers this hit-test code and is not covered:
// on the bar's middle row, where the buttons and the icon are too.
std::optional<POINT> PartPoint(HWND w, LRESULT part) {
  const auto hitAt = [&](int x, int y) {
    DWORD_PTR hit = 0;
    if (WindowFromPoint(POINT{x, y}) != w) return LRESULT{HTNOWHERE};
    SendMessageTimeoutA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit);
    return static_cast<LRESULT>(hit);
  };
  RECT r;
  GetWindowRect(w, &r);
  std::vector<int> rows;
  for (int y = r.top; y < r.top + 40; ++y)
    if (hitAt((r.left + r.right) / 2, y) == HTCAPTION) rows.push_back(y);
  if (rows.empty()) return std::nullopt;
  const int y = rows[rows.size() / 2];
  for (int x = r.left; x < r.right; ++x)
    if (hitAt(x, y) == part) return POINT{x, y};
  return std::nullopt;
}

bool ButtonHidden(HWND toolbar, int command) {
  DWORD_PTR hidden = 0;
  SendMessageTimeoutA(toolbar, TB_ISBUTTONHIDDEN, command, 0, SMTO_ABORTIFHUNG, 5000, &hidden);
  return hidden != 0;
}

// A window of a helper that shows itself again, as a program does when it wants attention.
void ShowsItself(HWND w) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(w, WinHostBusy, 0, 1, SMTO_ABORTIFHUNG, 5000, &answer);
}

// The navigation pictures from the top: "Groups", "Single Windows", "Additional", "Settings".
enum class Page { Groups, SingleWindows, Additional, Settings };

class OptionsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }
  void TearDown() override { fixtures::RunUnix("xdotool mousemove 700 500"); }

  // A background start with this settings file, ready for the user's keys.
  void Start(const std::string& file) {
    if (file.empty()) file_.Remove();
    else file_.Write(file);
    app_ = VelmoraProcess::Start({"-background"});
    ASSERT_NE(app_.WaitForAppWindow(), nullptr);
    ASSERT_TRUE(app_.WaitUntilReady()) << "no hooks or no tray icon";
    settings_ = app_.WaitForForm("Velmora");
    ASSERT_NE(settings_, nullptr);
  }

  // The settings window, shown by a second start, on one of its pages.
  void OpenSettings(Page page) {
    VelmoraProcess second = VelmoraProcess::Start({});
    ASSERT_TRUE(second.WaitForExit(10s).has_value()) << "the second start did not end";
    ASSERT_TRUE(WaitUntil([&] { return Visible(settings_); }, 5s));
    ASSERT_TRUE(fixtures::FocusWindow(settings_));
    POINT picture{36, 36 + 52 * static_cast<int>(page)};
    ClientToScreen(settings_, &picture);
    ASSERT_TRUE(fixtures::XClick(picture.x, picture.y, 1));
  }

  // Turns a check box of the open page on or off with a click, as a user does.
  void SetBox(const std::string& caption, bool on) {
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindChild(settings_, "Button", caption)) != nullptr; }, 5s))
        << "no box " << caption;
    const auto checked = [&] {
      DWORD_PTR state = 0;
      SendMessageTimeoutA(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
      return state == BST_CHECKED;
    };
    if (checked() == on) return;
    ASSERT_TRUE(ClickWindow(box));
    ASSERT_TRUE(WaitUntil([&] { return checked() == on; }, 5s)) << caption;
  }

  void PressApply() {
    HWND apply = FindChild(settings_, "Button", "Apply");
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(apply) != FALSE; }, 5s)) << "nothing to apply";
    ASSERT_TRUE(ClickWindow(apply));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(apply); }, 5s)) << "Apply did not run";
  }

  void PressOk() {
    HWND ok = FindChild(settings_, "Button", "OK");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ClickWindow(ok));
    ASSERT_TRUE(WaitUntil([&] { return !Visible(settings_); }, 5s)) << "OK did not close the window";
  }

  // Hides a window with the hide hotkey and waits until it is gone.
  void HideWithHotkey(HWND w) {
    // A new window can be the foreground one before X gives it the keys.
    ASSERT_TRUE(fixtures::FocusWindow(w));
    ASSERT_TRUE(fixtures::KeyTo(w, "super+Escape"));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(w); }, 5s)) << "the hotkey did not hide";
  }

  // Lets the program handle what it was sent so far, then the window's own program.
  void SettleBoth(HWND w) {
    EXPECT_TRUE(apptest::Answers(settings_)) << "the program does not answer";
    EXPECT_TRUE(apptest::Answers(w)) << "the window's program does not answer";
  }

  // The same after the keep-hidden timer of 10 ms had many ticks in which to act.
  void SettleTimer(HWND w) {
    fixtures::PumpFor(300ms);
    SettleBoth(w);
  }

  apptest::SettingsFileGuard file_;
  VelmoraProcess app_;
  HWND settings_ = nullptr;
};

// The close button's right-click, and every other part of the caption bar, with the gesture
// off in the file and then on and off again through Apply and OK.
TEST_F(OptionsApp, TheCloseButtonGestureHidesOnlyFromTheCloseButtonAndOnlyWhileOn) {
  ASSERT_NO_FATAL_FAILURE(Start("[WindowsHiding]\r\nHideWithMouse=0\r\n"));
  HelperProcess host = HelperProcess::WinHost({TargetShape("Options Gesture Target", 0)});
  const HWND target = host.Window();

  // The press on a part reaches the window, and the window stays.
  const auto reachesTheWindow = [&](LRESULT part, bool opensMenu) {
    SCOPED_TRACE("hit-test code " + std::to_string(part));
    ASSERT_TRUE(fixtures::FocusWindow(target));
    host.ClearLog();
    const auto at = PartPoint(target, part);
    ASSERT_TRUE(at.has_value()) << "no such part on the window";
    ASSERT_TRUE(fixtures::XClick(at->x, at->y, 3));
    EXPECT_TRUE(WaitUntil([&] { return host.Received(WM_NCRBUTTONDOWN, part) == 1; }, 5s))
        << "the press did not reach the window";
    if (opensMenu) {
      HWND menu = nullptr;
      ASSERT_TRUE(WaitUntil([&] { return (menu = MenuOf(host.Pid())) != nullptr; }, 5s)) << "no system menu";
      ASSERT_TRUE(fixtures::XKey("Escape"));
      ASSERT_TRUE(WaitUntil([&] { return MenuOf(host.Pid()) == nullptr; }, 5s));
    }
    SettleBoth(target);
    EXPECT_TRUE(IsWindowVisible(target)) << "hidden";
  };
  const auto closeButtonHides = [&] {
    ASSERT_TRUE(fixtures::FocusWindow(target));
    host.ClearLog();
    const auto at = PartPoint(target, HTCLOSE);
    ASSERT_TRUE(at.has_value());
    ASSERT_TRUE(fixtures::XClick(at->x, at->y, 3));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(target); }, 5s)) << "the gesture did not hide";
    EXPECT_EQ(host.Received(WM_NCRBUTTONDOWN), 0) << "the window saw the press";
    // Back for the next case; the entry it leaves behind does no harm.
    ShowsItself(target);
    ASSERT_TRUE(IsWindowVisible(target));
  };

  ASSERT_NO_FATAL_FAILURE(reachesTheWindow(HTCLOSE, false));

  ASSERT_NO_FATAL_FAILURE(OpenSettings(Page::SingleWindows));
  ASSERT_NO_FATAL_FAILURE(SetBox("H&ide windows by right-clicking the close Button", true));
  ASSERT_NO_FATAL_FAILURE(PressApply());
  struct Part {
    LRESULT code;
    bool opensMenu;
  };
  for (const Part& part : {Part{HTMINBUTTON, false}, Part{HTMAXBUTTON, false}, Part{HTCAPTION, true},
                           Part{HTSYSMENU, true}})
    ASSERT_NO_FATAL_FAILURE(reachesTheWindow(part.code, part.opensMenu));
  ASSERT_NO_FATAL_FAILURE(closeButtonHides());

  ASSERT_NO_FATAL_FAILURE(OpenSettings(Page::SingleWindows));
  ASSERT_NO_FATAL_FAILURE(SetBox("H&ide windows by right-clicking the close Button", false));
  ASSERT_NO_FATAL_FAILURE(PressOk());
  ASSERT_NO_FATAL_FAILURE(reachesTheWindow(HTCLOSE, false));
}

// The single-window options of the first page, off in the file and then on through Apply:
// hiding the window's tray icons, muting, and keeping a hidden window hidden.
TEST_F(OptionsApp, SingleWindowOptionsActOnlyWhileOn) {
  ASSERT_NO_FATAL_FAILURE(Start("[WindowsHiding]\r\nHideTrayIcons=0\r\nMuteSound=0\r\nPreventHiddenShow=0\r\n"));
  AppCommandSpy mutes(GetWindowThreadProcessId(settings_, nullptr));
  ASSERT_TRUE(mutes.Installed()) << "cannot watch the program's thread";
  HelperProcess first = HelperProcess::WinHost({TargetShape("Options First Target", 0)});
  HelperProcess second = HelperProcess::WinHost({TargetShape("Options Second Target", 1)});
  HelperProcess tray = HelperProcess::Start(
      "trayhost.exe", {fixtures::TrayButtonSpec(first.Window(), 1, 701), fixtures::TrayButtonSpec(second.Window(), 1, 702)});
  const HWND toolbar = tray.Window(0);

  ASSERT_NO_FATAL_FAILURE(HideWithHotkey(first.Window()));
  SettleBoth(first.Window());
  EXPECT_FALSE(ButtonHidden(toolbar, 701)) << "the tray icon was hidden";
  EXPECT_EQ(mutes.Mutes(), 0) << "the sound was muted";
  ShowsItself(first.Window());
  ASSERT_TRUE(IsWindowVisible(first.Window()));
  SettleTimer(first.Window());
  EXPECT_TRUE(IsWindowVisible(first.Window())) << "hidden again";

  ASSERT_NO_FATAL_FAILURE(OpenSettings(Page::SingleWindows));
  ASSERT_NO_FATAL_FAILURE(SetBox("Hide &tray icons", true));
  ASSERT_NO_FATAL_FAILURE(SetBox("M&ute sound when a window Is hidden", true));
  ASSERT_NO_FATAL_FAILURE(SetBox("P&revent hidden application from showing up", true));
  ASSERT_NO_FATAL_FAILURE(PressApply());
  // The window that showed itself is still an entry: it goes again.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(first.Window()); }, 5s)) << "not kept hidden";
  ASSERT_NO_FATAL_FAILURE(HideWithHotkey(second.Window()));
  EXPECT_TRUE(apptest::Answers(settings_)) << "the program does not answer";
  EXPECT_TRUE(ButtonHidden(toolbar, 702)) << "the tray icon stayed";
  EXPECT_FALSE(ButtonHidden(toolbar, 701));
  EXPECT_EQ(mutes.Mutes(), 1) << "not muted once";
  ShowsItself(second.Window());
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(second.Window()); }, 5s)) << "not kept hidden";
}

// A group's own options, off in the file and then on through the groups page and Apply.
// The group's keeping hidden is its own: a single hidden window of another program that
// shows itself again stays shown, with the option for single windows off.
TEST_F(OptionsApp, AGroupsOptionsActOnlyWhileOn) {
  const std::string host = fixtures::ExeFolder() + "winhost.exe";
  ASSERT_NO_FATAL_FAILURE(Start("[WindowsHiding]\r\nPreventHiddenShow=0\r\n"
                                "[GroupsSettings]\r\nGroup0Name=Hosts\r\nGroup0MuteSound=0\r\nGroup0HideTray=0\r\n"
                                "Group0PreventShowUp=0\r\n[Group0]\r\nHost=" + host + "\r\n"));
  AppCommandSpy mutes(GetWindowThreadProcessId(settings_, nullptr));
  ASSERT_TRUE(mutes.Installed()) << "cannot watch the program's thread";
  // Two programs of the group: one shows itself again once hidden, the other does not.
  HelperProcess member = HelperProcess::WinHost({TargetShape("Options Group Member", 0)});
  HelperProcess other = HelperProcess::WinHost({TargetShape("Options Group Other", 1)});
  HelperProcess single = HelperProcess::Start("actionhost.exe", {TargetShape("Options Group Single", 2)});
  const HWND window = member.Window();
  HelperProcess tray = HelperProcess::Start("trayhost.exe", {fixtures::TrayButtonSpec(window, 1, 711)});
  const HWND toolbar = tray.Window(0);
  // The group's hotkey, pressed in a window of the group.
  const auto hideGroup = [&](HWND in) {
    ASSERT_TRUE(fixtures::FocusWindow(in));
    ASSERT_TRUE(fixtures::KeyTo(in, "ctrl+super+1"));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window) && !IsWindowVisible(other.Window()); }, 5s))
        << "the group hotkey did not hide";
    SettleBoth(window);
  };

  ASSERT_NO_FATAL_FAILURE(hideGroup(window));
  EXPECT_FALSE(ButtonHidden(toolbar, 711)) << "the tray icon was hidden";
  EXPECT_EQ(mutes.Mutes(), 0) << "the sound was muted";
  ShowsItself(window);
  ASSERT_TRUE(IsWindowVisible(window));
  SettleTimer(window);
  EXPECT_TRUE(IsWindowVisible(window)) << "hidden again";

  // The group comes back by its hotkey pressed in the settings window.
  ASSERT_NO_FATAL_FAILURE(OpenSettings(Page::Groups));
  ASSERT_TRUE(fixtures::FocusWindow(settings_));
  ASSERT_TRUE(fixtures::KeyTo(settings_, "ctrl+super+1"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(other.Window()); }, 5s)) << "the group was not shown";
  ASSERT_NO_FATAL_FAILURE(SetBox("&Hide tray icons", true));
  ASSERT_NO_FATAL_FAILURE(SetBox("&Mute sound", true));
  ASSERT_NO_FATAL_FAILURE(SetBox("&Prevent from showing up", true));
  ASSERT_NO_FATAL_FAILURE(PressApply());
  ASSERT_NO_FATAL_FAILURE(hideGroup(other.Window()));
  EXPECT_TRUE(ButtonHidden(toolbar, 711)) << "the tray icon stayed";
  EXPECT_EQ(mutes.Mutes(), 1) << "not muted once";
  ShowsItself(window);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, 5s)) << "not kept hidden";

  ASSERT_NO_FATAL_FAILURE(HideWithHotkey(single.Window()));
  ShowsItself(single.Window());
  SettleTimer(single.Window());
  EXPECT_TRUE(IsWindowVisible(single.Window())) << "a single window kept hidden for the group";
  ShowsItself(window);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, 5s)) << "the group's window no longer kept hidden";
}

// The Settings page: the tray icon follows its box at Apply and OK, and the "Hide" item of
// system menus goes at Apply; started with the item off, the program offers none.
TEST_F(OptionsApp, TheSettingsPageTakesEffectAtApplyAndOk) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  HelperProcess host = HelperProcess::WinHost({TargetShape("Options Menu Target", 0), TargetShape("Options Menu Other", 1)});
  // Opens the window's system menu with Alt+Space, as a user does, and counts its "Hide".
  // The window keeps the keys while its menu is open.
  const auto hideItems = [&](HWND w) {
    EXPECT_TRUE(fixtures::FocusWindow(w) && fixtures::KeyTo(w, "alt+space"));
    HWND menu = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (menu = MenuOf(ProcessOf(w))) != nullptr; }, 5s)) << "no system menu";
    return std::pair{SystemMenuItems(w, IDM_HIDE), menu};
  };

  // On at the start: the item is there, and choosing it hides the window.
  auto [items, menu] = hideItems(host.Window(1));
  EXPECT_EQ(items, 1);
  ASSERT_TRUE(menu && fixtures::XKey("Escape"));
  ASSERT_TRUE(WaitUntil([&] { return MenuOf(host.Pid()) == nullptr; }, 5s));
  std::tie(items, menu) = hideItems(host.Window(0));
  EXPECT_EQ(items, 1);
  ASSERT_TRUE(menu && fixtures::XKey("Up") && fixtures::XKey("Return"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(host.Window(0)); }, 5s)) << "\"Hide\" did not hide";
  EXPECT_EQ(host.Received(WM_SYSCOMMAND, IDM_HIDE), 1);

  ASSERT_NO_FATAL_FAILURE(OpenSettings(Page::Settings));
  ASSERT_NO_FATAL_FAILURE(SetBox("&Show tray icon", false));
  {
    HWND box = nullptr;
    ASSERT_NO_FATAL_FAILURE(SetBox("Add \"Hide\" command to system menu", false));
    ASSERT_TRUE(WaitUntil([&] { return (box = app_.MessageBoxWindow()) != nullptr; }, 5s)) << "no restart notice";
    fixtures::AnswerMessageBox(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return app_.MessageBoxWindow() == nullptr; }, 5s));
  }
  EXPECT_NE(app_.TrayIcon(), nullptr) << "the icon went before Apply";
  ASSERT_NO_FATAL_FAILURE(PressApply());
  EXPECT_TRUE(WaitUntil([&] { return app_.TrayIcon() == nullptr; }, 5s)) << "the icon stayed";
  // The window that offered it offers it no more, nor one of a program started since: the
  // menu hooks stay until the next start and read the option at each opening.
  HelperProcess later = HelperProcess::WinHost({TargetShape("Options Menu Later", 2)});
  for (HWND w : {host.Window(1), later.Window()}) {
    std::tie(items, menu) = hideItems(w);
    EXPECT_EQ(items, 0) << "the item stayed in " << apptest::WindowText(w);
    ASSERT_TRUE(menu && fixtures::XKey("Escape"));
    ASSERT_TRUE(WaitUntil([&] { return MenuOf(ProcessOf(w)) == nullptr; }, 5s));
  }

  ASSERT_TRUE(fixtures::FocusWindow(settings_));
  ASSERT_NO_FATAL_FAILURE(SetBox("&Show tray icon", true));
  ASSERT_NO_FATAL_FAILURE(PressOk());
  EXPECT_TRUE(WaitUntil([&] { return app_.TrayIcon() != nullptr; }, 5s)) << "the icon did not come back";

  // Saved off, a new start offers no item.
  app_.End();
  ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s));
  ASSERT_NO_FATAL_FAILURE(Start(file_.Read().value_or("")));
  std::tie(items, menu) = hideItems(host.Window(1));
  EXPECT_EQ(items, 0) << "offered after a start with the item off";
  ASSERT_TRUE(menu && fixtures::XKey("Escape"));
  ASSERT_TRUE(WaitUntil([&] { return MenuOf(host.Pid()) == nullptr; }, 5s));
}

}  // namespace
