// The settings window's tray menus and the keep-hidden timer, on real windows of helper
// processes; a screenshot of each menu (<build>/screenshots/tray-*.png).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "Fixtures.h"
#include "MainFormFixture.h"
#include "MainFrm.h"
#include "TrayTestSupport.h"

using namespace std::chrono_literals;

namespace {

using actions_test::Hides;
using actions_test::Host;
using actions_test::Shows;
using fixtures::HelperProcess;
using fixtures::VisibleOnceSettled;
using fixtures::WaitUntil;

bool Visible(HWND wnd) { return IsWindowVisible(wnd) != 0; }

std::vector<std::string> Captions(const ui::TMenuItem* parent) {
  std::vector<std::string> captions;
  for (int i = 0; i < parent->Count(); ++i)
    if (parent->Items(i)->Visible) captions.push_back(parent->Items(i)->Caption);
  return captions;
}

std::vector<std::intptr_t> Tags(const ui::TMenuItem* parent) {
  std::vector<std::intptr_t> tags;
  for (int i = 0; i < parent->Count(); ++i) tags.push_back(parent->Items(i)->Tag);
  return tags;
}

std::intptr_t TagOf(DWORD id) { return static_cast<std::intptr_t>(id); }

// The item of parent with this caption, or nullptr.
ui::TMenuItem* Item(const ui::TMenuItem* parent, const std::string& caption) {
  for (int i = 0; i < parent->Count(); ++i)
    if (parent->Items(i)->Caption == caption) return parent->Items(i);
  return nullptr;
}

// This process's visible popup menu windows.
std::vector<HWND> OpenMenuWindows() {
  std::vector<HWND> menus;
  for (HWND w = FindWindowA("#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w)) menus.push_back(w);
  }
  return menus;
}

// A visible top-level window of the calling thread, without a caption; destroyed with
// the object. It answers no icon request by itself; WM_APP makes it hang for wParam ms,
// WM_APP + 1 likewise right after it has shown itself, as a busy program may.
class LocalWindow {
 public:
  static LRESULT CALLBACK Proc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYDRAGICON) return 0;
    if (message == WM_APP || message == WM_APP + 1) {
      if (message == WM_APP + 1) ShowWindow(wnd, SW_SHOWNOACTIVATE);
      Sleep(static_cast<DWORD>(wParam));
      return 0;
    }
    return DefWindowProcA(wnd, message, wParam, lParam);
  }
  LocalWindow(const char* title, bool classIcon, HICON windowIcon = nullptr) {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      wc.lpszClassName = "TrayMenuTestPlain";
      RegisterClassA(&wc);
      wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
      wc.lpszClassName = "TrayMenuTestIcon";
      RegisterClassA(&wc);
      return true;
    }();
    (void)registered;
    wnd_ = CreateWindowExA(0, classIcon ? "TrayMenuTestIcon" : "TrayMenuTestPlain", title, WS_POPUP | WS_VISIBLE,
                           900, 600, 120, 40, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (windowIcon) SendMessageA(wnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(windowIcon));
  }
  LocalWindow(const LocalWindow&) = delete;
  LocalWindow& operator=(const LocalWindow&) = delete;
  ~LocalWindow() { DestroyWindow(wnd_); }
  HWND Handle() const { return wnd_; }

 private:
  HWND wnd_;
};

// A LocalWindow served by a thread of its own, so that it can stop answering while the
// test goes on; the thread ends with the object.
class ThreadWindow {
 public:
  explicit ThreadWindow(const char* title)
      : thread_([this, title] {
          threadId_ = GetCurrentThreadId();
          LocalWindow window(title, false);
          wnd_ = window.Handle();
          MSG msg;
          while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        }) {
    WaitUntil([&] { return wnd_.load() != nullptr; });
  }
  ThreadWindow(const ThreadWindow&) = delete;
  ThreadWindow& operator=(const ThreadWindow&) = delete;
  ~ThreadWindow() {
    while (threadId_ == 0) Sleep(1);
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND Handle() const { return wnd_; }

 private:
  std::atomic<DWORD> threadId_{0};
  std::atomic<HWND> wnd_{nullptr};
  std::thread thread_;
};

class TrayMenuTest : public MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    for (TProgramsGroup* group : form->Groups) group->Programs.clear();
  }
  void OpenRight() { form->pmTrayPopup(form->pmTray); }
  void OpenLeft() { form->pmTrayMenuLeftButtonPopup(form->pmTrayMenuLeftButton); }
  // Hides the window as its item under "&Hide Program" does.
  void HideByMenu(HWND wnd) {
    // The walk of the desktop's windows stops short when a window goes in the middle of it
    // (another program's, or one of an earlier test).
    ui::TMenuItem* item = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      OpenRight();
      return (item = Item(form->Hideprogram1, WindowTitle(wnd))) != nullptr;
    })) << WindowTitle(wnd);
    item->Click();
    ASSERT_TRUE(Hides(wnd));
  }
  static std::string WindowTitle(HWND wnd) {
    char text[256] = {};
    GetWindowTextA(wnd, text, sizeof text);
    return text;
  }
  void UseGroup(int index, const std::string& name, const std::string& hotKeyText,
                const std::string& exe = "groupone.exe") {
    TProgramsGroup& group = *form->Groups[index];
    group.Name = name;
    group.HotKeyText = hotKeyText;
    group.HotKey = HotKeyValueOf(hotKeyText);
    group.Programs = {exe, fixtures::ExeFolder() + exe};
  }
};

}  // namespace

TEST_F(TrayMenuTest, NothingHidden) {
  OpenRight();
  // The desktop's own windows may be offered for hiding; that takes the "h" of "Shutdown".
  const bool windows = form->Hideprogram1->Visible;
  std::vector<std::string> expected = {"Show &Settings", ""};
  if (windows) expected.push_back("&Hide Program");
  expected.insert(expected.end(), {"&Additional", "", windows ? "Sh&utdown Velmora" : "S&hutdown Velmora",
                                   "Hide &Icon"});
  EXPECT_EQ(form->pmTray->DisplayedCaptions(), expected);
  EXPECT_FALSE(form->ShowAll1->Visible);
  EXPECT_EQ(Captions(form->Additional1), (std::vector<std::string>{"Run Screensaver", "Turn Off Monitor",
                                                                   "Mute Sound", "Terminate Hidden Programs"}));
  OpenLeft();
  EXPECT_EQ(form->pmTrayMenuLeftButton->Items()->Count(), 0);
}

TEST_F(TrayMenuTest, GroupsWindowsAndHiddenEntries) {
  HelperProcess first = Host({"visible|Tray Menu B", "visible|Tray Menu A"});
  HelperProcess second = Host({"visible|Tray Menu C"});
  UseGroup(0, "Office", "49,9,Ctrl + Win + 1");
  UseGroup(1, "Games", "0,0,");
  UseGroup(3, "Chat", "50,3,Ctrl + Alt + 2");
  form->Groups[3]->Hidden = true;
  form->Groups[5]->Name = "Emptied";  // hidden, but no programs left
  form->Groups[5]->Hidden = true;

  OpenRight();
  EXPECT_EQ(Captions(form->nHideGroup), (std::vector<std::string>{"Office (Ctrl + Win + 1)", "Games"}));
  EXPECT_EQ(Tags(form->nHideGroup), (std::vector<std::intptr_t>{0, 1}));
  EXPECT_EQ(Captions(form->nShowGroup), (std::vector<std::string>{"Chat (Ctrl + Alt + 2)"}));
  EXPECT_EQ(Tags(form->nShowGroup), (std::vector<std::intptr_t>{3}));
  EXPECT_TRUE(form->nGroupsSep->Visible);
  EXPECT_TRUE(form->ShowAll1->Visible) << "a hidden group without programs still counts";

  // Windows by title, each with its handle and an image.
  std::vector<std::string> titles = Captions(form->Hideprogram1);
  std::vector<std::string> ours;
  for (const std::string& t : titles)
    if (t.rfind("Tray Menu ", 0) == 0) ours.push_back(t);
  EXPECT_EQ(ours, (std::vector<std::string>{"Tray Menu A", "Tray Menu B", "Tray Menu C"}));
  ui::TMenuItem* a = Item(form->Hideprogram1, "Tray Menu A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Tag, reinterpret_cast<std::intptr_t>(first.Window(1)));

  // Hidden entries in the order of hiding, each named by its process.
  HideByMenu(second.Window(0));
  HideByMenu(first.Window(0));
  OpenRight();
  EXPECT_EQ(Captions(form->ShowProgram1), (std::vector<std::string>{"Tray Menu C", "Tray Menu B"}));
  EXPECT_EQ(Tags(form->ShowProgram1), (std::vector<std::intptr_t>{TagOf(second.Pid()), TagOf(first.Pid())}));
  EXPECT_EQ(Item(form->Hideprogram1, "Tray Menu B"), nullptr) << "a hidden window is not offered again";

  const std::vector<std::string> shown = form->pmTray->DisplayedCaptions();
  const std::vector<std::string> expected = {"Show &Settings", "", "H&ide Group", "Show &Group", "",
                                             "&Hide Program", "Show &Program", "Show &All", "A&dditional", "",
                                             "Sh&utdown Velmora", "Hid&e Icon"};
  EXPECT_EQ(shown, expected);

  // The left-button menu: hidden groups by name alone, a separator, then the entries.
  OpenLeft();
  ui::TMenuItem* left = form->pmTrayMenuLeftButton->Items();
  EXPECT_EQ(Captions(left), (std::vector<std::string>{"Chat", "Emptied", "-", "Tray Menu C", "Tray Menu B"}));
  EXPECT_EQ(Tags(left), (std::vector<std::intptr_t>{3, 5, 0, TagOf(second.Pid()), TagOf(first.Pid())}));

  // Choosing an entry shows it.
  left->Items(3)->Click();
  EXPECT_TRUE(Shows(second.Window(0)));
  ASSERT_EQ(form->HiddenApps->Count(), 1);
}

TEST_F(TrayMenuTest, GroupItemsHideAndShowTheirGroupBehindTheHiddenProgramsGate) {
  UseGroup(2, "Office", "0,0,");
  HelperProcess member = Host({"visible|Tray Menu Grouped"}, "groupone.exe");
  OpenRight();
  ASSERT_EQ(Captions(form->nHideGroup), (std::vector<std::string>{"Office"}));
  form->nHideGroup->Items(0)->Click();
  ASSERT_TRUE(form->Groups[2]->Hidden);
  EXPECT_TRUE(Hides(member.Window(0)));

  const auto gate = form->Engine.CheckHiddenPassword;
  int asked = 0;
  struct Case {
    const char* what;
    bool answer;
  } cases[] = {{"refused", false}, {"given", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenLeft();
    ASSERT_EQ(Captions(form->pmTrayMenuLeftButton->Items()), (std::vector<std::string>{"Office", "-"}));
    ui::TMenuItem* item = form->pmTrayMenuLeftButton->Items()->Items(0);
    ASSERT_EQ(item->Tag, 2);
    form->Engine.CheckHiddenPassword = [&] {
      ++asked;
      return c.answer;
    };
    item->Click();
    EXPECT_TRUE(c.answer ? Shows(member.Window(0)) : !VisibleOnceSettled(member.Window(0)));
    EXPECT_EQ(form->Groups[2]->Hidden, !c.answer);
  }
  form->Engine.CheckHiddenPassword = gate;
  EXPECT_EQ(asked, 2) << "the gate of every other show action";
}

TEST_F(TrayMenuTest, ShowAllAndTheLeftSeparatorFollowWhatIsHidden) {
  struct Case {
    const char* what;
    bool groupHidden;
    bool entry;
    bool showAll;
    std::vector<std::string> left;
  } cases[] = {
      {"nothing", false, false, false, {}},
      {"a hidden group", true, false, true, {"&Group 3"}},
      {"a hidden entry", false, true, true, {"&Tray Menu Only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HelperProcess host = Host({"visible|Tray Menu Only"});
    form->Groups[2]->Hidden = c.groupHidden;
    if (c.entry) HideByMenu(host.Window(0));
    OpenRight();
    EXPECT_EQ(form->ShowAll1->Visible, c.showAll);
    OpenLeft();
    EXPECT_EQ(form->pmTrayMenuLeftButton->DisplayedCaptions(), c.left) << "a last separator never shows";
    ShowAllHidden();
  }
}

TEST_F(TrayMenuTest, ChoosingAnItemAfterItsEntryWentAway) {
  HelperProcess host = Host({"visible|Tray Menu Gone", "visible|Tray Menu Stays"});
  HideByMenu(host.Window(0));
  OpenLeft();
  ui::TMenuItem* item = form->pmTrayMenuLeftButton->Items()->Items(0);

  // Shown by a hotkey while the menu was open: the item finds nothing.
  ShowLastHidden(false);
  // The show reaches the program when it gets to it; its own hide comes after.
  ASSERT_TRUE(Shows(host.Window(0)));
  ShowWindow(host.Window(0), SW_HIDE);
  item->Click();
  EXPECT_FALSE(VisibleOnceSettled(host.Window(0)));
  EXPECT_EQ(form->HiddenApps->Count(), 0);

  // Gone while the password was asked.
  HideByMenu(host.Window(1));
  OpenLeft();
  item = form->pmTrayMenuLeftButton->Items()->Items(0);
  auto gate = form->Engine.CheckHiddenPassword;
  form->Engine.CheckHiddenPassword = [&] {
    delete form->HiddenApps->Pop();
    return true;
  };
  item->Click();
  form->Engine.CheckHiddenPassword = gate;
  EXPECT_FALSE(VisibleOnceSettled(host.Window(1)));
  EXPECT_EQ(form->HiddenApps->Count(), 0);

  // A window item whose window has ended.
  HelperProcess brief = Host({"visible|Tray Menu Brief"});
  OpenRight();
  ui::TMenuItem* window = Item(form->Hideprogram1, "Tray Menu Brief");
  ASSERT_NE(window, nullptr);
  brief.End();
  window->Click();
  EXPECT_EQ(form->HiddenApps->Count(), 0);
}

TEST_F(TrayMenuTest, AWindowShownByItsProgramIsForgottenAtTheNextOpening) {
  HelperProcess host = Host({"visible|Tray Menu Back", "visible|Tray Menu Kept"});
  HideByMenu(host.Window(0));
  HideByMenu(host.Window(1));
  ShowWindow(host.Window(0), SW_SHOWNOACTIVATE);  // as its own program would
  OpenRight();
  EXPECT_EQ(Captions(form->ShowProgram1), (std::vector<std::string>{"Tray Menu Kept"}));
  ASSERT_EQ(form->HiddenApps->Count(), 1);
  ShowWindow(host.Window(1), SW_SHOWNOACTIVATE);
  OpenLeft();
  EXPECT_EQ(form->pmTrayMenuLeftButton->Items()->Count(), 0);
  EXPECT_EQ(form->HiddenApps->Count(), 0);
}

// A program that shows its window again gets its notification-area icons back when the
// menus forget its entry; those a slow toolbar does not take keep the entry, and a later show
// still brings them back.
TEST_F(TrayMenuTest, ForgettingAnEntryShownAgainShowsItsButtonsOrKeepsThem) {
  HelperProcess host = Host({"visible|Tray Menu Icons"});
  form->chkHideWindowTrayIcon->SetChecked(true);
  form->ApplyToHookRecord();
  std::optional<HelperProcess> tray(HelperProcess::Start("trayhost.exe", {actions_test::TrayButton(host.Window(0), 631)}));
  HideByMenu(host.Window(0));
  ASSERT_EQ(form->HiddenApps->Count(), 1);
  ASSERT_EQ((*form->HiddenApps)[0]->TrayButtons, TIntegerDynArray{631});
  tray.reset();

  // From here a shell too slow to answer in time, which holds the button hidden.
  tray.emplace(HelperProcess::Start("trayhost.exe", {"--delay=300", fixtures::TrayButtonSpec(host.Window(0), 1, 631, true)}));
  ShowWindow(host.Window(0), SW_SHOWNOACTIVATE);  // as its own program would
  ASSERT_TRUE(Shows(host.Window(0)));
  OpenLeft();
  ASSERT_EQ(form->HiddenApps->Count(), 1) << "the button still waits";
  EXPECT_TRUE((*form->HiddenApps)[0]->HiddenWindows.empty());
  EXPECT_EQ((*form->HiddenApps)[0]->TrayButtons, TIntegerDynArray{631});
  tray.reset();

  HelperProcess quick = HelperProcess::Start("trayhost.exe", {fixtures::TrayButtonSpec(host.Window(0), 1, 631, true)});
  ShowLastHidden(false);
  EXPECT_EQ(form->HiddenApps->Count(), 0);
  EXPECT_FALSE(actions_test::ButtonHidden(quick.Window(0), 631));
  EXPECT_TRUE(Visible(host.Window(0)));
}

TEST_F(TrayMenuTest, KeepHiddenTimerHidesAgainWithinATickAndRestsWhileNothingAsks) {
  EXPECT_FALSE(form->Timer1->Enabled()) << "nothing hidden: the timer rests";
  form->chkPreventHiddenShow->SetChecked(true);
  form->ApplyToHookRecord();
  EXPECT_FALSE(form->Timer1->Enabled());

  HelperProcess host = Host({"visible|Tray Menu Keep", "visible|Tray Menu Shell"});
  HideByMenu(host.Window(0));
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 10u);
  ShowWindow(host.Window(0), SW_SHOWNOACTIVATE);
  const auto shown = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitUntil([&] { return !Visible(host.Window(0)); }, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - shown, 1s);
  OpenRight();
  EXPECT_EQ(form->ShowProgram1->Count(), 1) << "hidden again, so still listed";

  // A folder window of the shell is never hidden again, in any letter case.
  HideByMenu(host.Window(1));
  (*form->HiddenApps)[1]->ExeName = "My.EXPLORER.Exe";
  ShowWindow(host.Window(1), SW_SHOWNOACTIVATE);
  fixtures::PumpFor(300ms);
  EXPECT_TRUE(VisibleOnceSettled(host.Window(1)));

  // Option off: the timer rests at once.
  form->chkPreventHiddenShow->SetChecked(false);
  form->ApplyToHookRecord();
  EXPECT_FALSE(form->Timer1->Enabled());

  // A hidden group that asks for it brings the timer back.
  UseGroup(4, "Kept", "0,0,", "groupone.exe");
  form->Groups[4]->PreventShowUp = true;
  HelperProcess member = Host({"visible|Tray Menu Member"}, "groupone.exe");
  HideGroup(*form->Groups[4]);
  ASSERT_TRUE(Hides(member.Window(0)));
  EXPECT_TRUE(form->Timer1->Enabled());
  ShowWindow(member.Window(0), SW_SHOWNOACTIVATE);
  EXPECT_TRUE(WaitUntil([&] { return !Visible(member.Window(0)); }, 2s));
  ShowGroup(*form->Groups[4], false);
  EXPECT_TRUE(Shows(member.Window(0)));
  EXPECT_TRUE(WaitUntil([&] { return !form->Timer1->Enabled(); }, 2s));
}

// Entries with nothing the timer could hide: what a show leaves of an entry whose buttons a
// slow toolbar did not take (the program's windows are on screen again), and the entry of a
// hidden program that has ended, which stays until it is chosen. The timer runs while
// another entry asks for it, and comes to rest once the program is gone.
TEST_F(TrayMenuTest, EntriesWithNoWindowLeftToKeepLeaveTheTimerResting) {
  form->chkPreventHiddenShow->SetChecked(true);
  form->ApplyToHookRecord();
  UseGroup(4, "Kept", "0,0,", "groupone.exe");
  form->Groups[4]->PreventShowUp = true;
  struct Case {
    const char* what;
    bool group;
    bool programEnds;  // else the entry is kept for its buttons alone
  } cases[] = {
      {"a single entry kept for its buttons", false, false},
      {"a group's entry kept for its buttons", true, false},
      {"a single entry of a program that ended", false, true},
      {"a group's entry of a program that ended", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOwnedObjectStack& stack = c.group ? form->Groups[4]->HiddenApps : *form->HiddenApps;
    if (c.programEnds) {
      HelperProcess host = Host({"visible|Tray Menu Ending"}, "groupone.exe");
      if (c.group) {
        HideGroup(*form->Groups[4]);
      } else {
        HideByMenu(host.Window(0));
      }
      ASSERT_EQ(stack.Count(), 1);
      ASSERT_TRUE(Hides(host.Window(0)));
      EXPECT_TRUE(form->Timer1->Enabled());
      host.End();
      EXPECT_TRUE(WaitUntil([&] { return !form->Timer1->Enabled(); }, 2s));
    } else {
      THiddenAppInfo* entry = THiddenAppInfo::CreateForWindows({}, GetCurrentProcessId(), c.group ? "" : "shown.exe");
      entry->TrayButtons = {7};
      stack.Push(entry);
      form->UpdateKeepHiddenTimer();
      EXPECT_FALSE(form->Timer1->Enabled());
    }
    ASSERT_EQ(stack.Count(), 1) << "the entry stays";
    delete stack.Pop();
  }
}

// Wine passes neither WM_GETICON nor the class icons between processes, so the images
// come from windows of this process. A window without a caption is unmanaged: Wine then
// needs no window manager to hide or destroy it.
TEST_F(TrayMenuTest, ImagesAreTheWindowsIconsNumberedInOrder) {
  HICON own = traytest::SolidIcon(RGB(0, 160, 0));
  LocalWindow set("Tray Icon 1 set", false, own);
  LocalWindow fromClass("Tray Icon 2 class", true);
  LocalWindow none("Tray Icon 3 none", false);
  LocalWindow entry("Tray Icon 0 hidden", true);
  HideByMenu(entry.Handle());
  OpenRight();
  ASSERT_EQ(form->ShowProgram1->Count(), 1);
  EXPECT_EQ(form->ShowProgram1->Items(0)->ImageIndex, 0);
  EXPECT_EQ(Item(form->Hideprogram1, "Tray Icon 1 set")->ImageIndex, 1);
  EXPECT_EQ(Item(form->Hideprogram1, "Tray Icon 2 class")->ImageIndex, 2);
  EXPECT_EQ(Item(form->Hideprogram1, "Tray Icon 3 none")->ImageIndex, -1) << "no icon, no number";
  HICON copy = form->ilTrayMenu->GetIcon(1);
  EXPECT_EQ(traytest::CentreColor(copy), RGB(0, 160, 0));
  DestroyIcon(copy);
  OpenLeft();
  EXPECT_EQ(form->pmTrayMenuLeftButton->Items()->Items(0)->ImageIndex, 0);
  EXPECT_EQ(form->ilLeftTrayMenu->Count(), 1);
  ShowAllHidden();
  DestroyIcon(own);
}

TEST_F(TrayMenuTest, AHungWindowHoldsTheMenuOnlyForTheTimeOuts) {
  // The hidden window of an entry, whose thread then stops answering; it has no icon
  // anywhere, so every source is asked.
  ThreadWindow window("Tray Menu Hung");
  const HWND hung = window.Handle();
  ASSERT_NE(hung, nullptr);
  HideByMenu(hung);
  PostMessageA(hung, WM_APP, 3000, 0);
  DWORD_PTR result = 0;
  EXPECT_TRUE(WaitUntil([&] { return !SendMessageTimeoutA(hung, WM_NULL, 0, 0, SMTO_NORMAL, 50, &result); }))
      << "not hung";
  for (bool right : {true, false}) {
    const auto start = std::chrono::steady_clock::now();
    right ? OpenRight() : OpenLeft();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Four sends of at most 40 ms each; the hang lasts seconds.
    EXPECT_LT(took.count(), 1000) << took.count() << " ms";
  }
  EXPECT_EQ(form->ShowProgram1->Count(), 1);
  EXPECT_EQ(form->ShowProgram1->Items(0)->ImageIndex, -1);
}

TEST_F(TrayMenuTest, ABusyWindowThatShowsUpDoesNotHoldTheKeepHiddenTimer) {
  form->chkPreventHiddenShow->SetChecked(true);
  form->ApplyToHookRecord();
  ThreadWindow window("Tray Menu Busy");
  const HWND busy = window.Handle();
  ASSERT_NE(busy, nullptr);
  HideByMenu(busy);
  ASSERT_TRUE(form->Timer1->Enabled());

  const auto start = std::chrono::steady_clock::now();
  PostMessageA(busy, WM_APP + 1, 3000, 0);
  EXPECT_TRUE(WaitUntil([&] { return Visible(busy); }, 2s));
  fixtures::PumpFor(200ms);  // ticks of the timer
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 1500) << took.count() << " ms: the tick waited for the busy program";
  EXPECT_TRUE(WaitUntil([&] { return !Visible(busy); }, 10s)) << "hidden again once it answers";
  EXPECT_EQ(form->HiddenApps->Count(), 1);
}

TEST_F(TrayMenuTest, ShowSettingsHideSettingsAndHideIcon) {
  OpenRight();
  form->nShowMain->Click();
  EXPECT_TRUE(WaitUntil([&] { return Visible(form->Handle()); }));
  OpenRight();
  EXPECT_EQ(form->nShowMain->Caption, "Hide &Settings");
  form->nShowMain->Click();
  EXPECT_FALSE(Visible(form->Handle()));

  form->CheckTrayVisibility();  // the icon as the settings say: shown
  EXPECT_TRUE(form->Tray->Visible());

  form->btnApply->SetEnabled(false);
  form->Hide1->Click();
  EXPECT_FALSE(form->Tray->Visible());
  EXPECT_FALSE(form->ShowTrayIcon);
  EXPECT_FALSE(form->cbShowTray->Checked());
  EXPECT_TRUE(form->btnApply->Enabled());
  char value[8] = {};
  GetPrivateProfileStringA("Main", "ShowTrayIcon", "-", value, sizeof value, GetSettingsFileName().c_str());
  EXPECT_STREQ(value, "-") << "nothing saved";
}

TEST_F(TrayMenuTest, CloseIsBoundAndAsksToKeepRunning) {
  form->Show();
  ASSERT_TRUE(WaitUntil([&] { return Visible(form->Handle()); }));
  // The question is answered "Yes": the window hides and the program keeps running.
  ui::TTimer answer(nullptr, 50, true);
  answer.OnTimer = [](ui::TComponent*) {
    if (HWND box = FindWindowA("#32770", "Velmora")) PostMessageA(box, WM_COMMAND, IDYES, 0);
  };
  form->Close1->Click();
  EXPECT_EQ(form->CloseAnswer, IDYES);
  EXPECT_FALSE(Visible(form->Handle()));
}

TEST_F(TrayMenuTest, ScreenshotOfEachMenu) {
  HelperProcess host = Host({"visible|Tray Menu Editor", "visible|Tray Menu Viewer"});
  UseGroup(0, "Office", "49,9,Ctrl + Win + 1");
  form->Groups[1]->Name = "Chat";
  form->Groups[1]->Hidden = true;
  HideByMenu(host.Window(0));
  // A window of this process, whose icon Wine lets the menus show.
  HICON icon = traytest::SolidIcon(RGB(0, 120, 215));
  LocalWindow notes("Tray Menu Notes", false, icon);
  HideByMenu(notes.Handle());
  struct Shot {
    ui::TPopupMenu* menu;
    char submenuKey;  // opens this submenu first, 0 for none
    const char* file;
  } shots[] = {{form->pmTray, 'p', "tray-right"}, {form->pmTrayMenuLeftButton, 0, "tray-left"}};
  for (const Shot& shot : shots) {
    bool taken = false, keySent = false;
    int waited = 0;
    ui::TTimer watch(nullptr, 100, true);
    watch.OnTimer = [&](ui::TComponent*) {
      const std::vector<HWND> menus = OpenMenuWindows();
      if (menus.empty() || taken) return;
      if (shot.submenuKey && !keySent) {
        keySent = true;
        PostMessageA(menus[0], WM_CHAR, shot.submenuKey, 0);
        return;
      }
      if (shot.submenuKey && menus.size() < 2 && ++waited < 20) return;
      taken = true;
      RECT all{};
      for (HWND menu : menus) {
        RECT r;
        GetWindowRect(menu, &r);
        UnionRect(&all, &all, &r);
      }
      InflateRect(&all, 20, 20);
      EXPECT_TRUE(fixtures::SaveScreenshot(all, shot.file));
      EndMenu();
    };
    ui::TTimer giveUp(nullptr, 8000, true);
    giveUp.OnTimer = [](ui::TComponent*) { EndMenu(); };
    shot.menu->Popup(200, 150);
    EXPECT_TRUE(taken) << shot.file;
  }
  ShowAllHidden();
  DestroyIcon(icon);
}
