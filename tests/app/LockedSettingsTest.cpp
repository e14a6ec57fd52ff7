// The real velmora.exe started while another program (a backup or sync tool) holds its
// settings file open without sharing it: the program runs, but what the file holds is
// neither saved over nor a way past the settings password.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"
#include "md5.h"

namespace {

using namespace std::chrono_literals;
using apptest::SettingsFileGuard;
using apptest::VelmoraProcess;
using apptest::Visible;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

// The block's hide hotkey while it names the program, 0 otherwise.
THotKeyValue HideHotKey(const VelmoraProcess& app) {
  const std::optional<THookRecord> block = app.Block();
  return block ? block->HotKeys[1] : 0;
}

constexpr THotKeyValue WinEscape = (8u << 16) | VK_ESCAPE;
constexpr THotKeyValue CtrlAltH = (3u << 16) | 'H';
// A file of the user's own: other hotkeys, no tray icon, and the hidden programs protected.
const std::string OwnSettings = "[WindowsHiding]\r\nHideWindow=72,3,Ctrl + Alt + H\r\nShowWindow=74,3,Ctrl + Alt + J\r\n"
                                "[Main]\r\nShowTrayIcon=0\r\nProtectHidden=1\r\nPasswordHash=" +
                                PasswordHashOf("secret") + "\r\n";

// The settings file held open with no sharing, as another program holds it.
class FileLock {
 public:
  FileLock()
      : file_(CreateFileA(apptest::SettingsFilePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr)) {}
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }
  bool Held() const { return file_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (Held()) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_;
};

std::string IniValue(const char* section, const char* key) {
  char buffer[256] = {};
  GetPrivateProfileStringA(section, key, "<missing>", buffer, sizeof buffer, apptest::SettingsFilePath().c_str());
  return buffer;
}

class LockedSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }

  static void SecondStart() {
    VelmoraProcess second = VelmoraProcess::Start();
    ASSERT_TRUE(second.WaitForExit(10s).has_value()) << "the second start did not end";
  }

  // The program's word that it cannot read the file, answered; false when none came.
  static bool AnswerUnreadNotice(const VelmoraProcess& app) {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = app.MessageBoxWindow()) != nullptr; }, 10s)) return false;
    const std::string text = apptest::MessageBoxText(box);
    EXPECT_NE(text.find("cannot read its settings file"), std::string::npos) << text;
    EXPECT_NE(text.find(apptest::SettingsFilePath()), std::string::npos) << text;
    fixtures::AnswerMessageBox(box, IDOK);
    return WaitUntil([&] { return app.MessageBoxWindow() == nullptr; }, 5s);
  }

  // A program behind the start-up password "secret".
  void WriteProtected() const {
    settings_.Write("[Main]\r\nProtectProgram=1\r\nPasswordHash=" + PasswordHashOf("secret") + "\r\n");
  }

  SettingsFileGuard settings_;
};

// Started in the background while the file is held (no password to ask, so the start goes
// on), the program must not take its defaults for the user's settings: once the file is
// free, the settings window shows what the file holds, and OK keeps it, the group's section
// too.
TEST_F(LockedSettings, TheSettingsWindowShowsAndSavesWhatTheFileHolds) {
  settings_.Write("[WindowsHiding]\r\nHideWindow=72,8,Win + H\r\n[GroupsSettings]\r\nGroup0Name=Work\r\n"
                  "[Group0]\r\nEditor=C:\\editor.exe\r\n");
  FileLock lock;
  ASSERT_TRUE(lock.Held());
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  ASSERT_NE(app.WaitForAppWindow(), nullptr);
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  // Asked for while the file is held: the program says why it does not show the window.
  SecondStart();
  EXPECT_TRUE(AnswerUnreadNotice(app)) << "no word of the file that could not be read";
  // A show the program queued after the notice has run once it has taken up its posts.
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
  EXPECT_FALSE(Visible(app.FormWindow("Velmora"))) << "the window shows settings it did not read";
  // Asked for again while the file is still held: the same answer.
  SecondStart();
  EXPECT_TRUE(AnswerUnreadNotice(app));
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
  EXPECT_FALSE(Visible(app.FormWindow("Velmora")));

  lock.Release();
  SecondStart();
  HWND settings = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return Visible(settings = app.FormWindow("Velmora")); }, 10s));
  // The groups page is the one shown first.
  EXPECT_NE(apptest::FindChild(settings, "Edit", "Work"), nullptr) << "the page shows the defaults";
  const HWND ok = apptest::FindChild(settings, "Button", "OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(fixtures::FocusWindow(settings));
  ASSERT_TRUE(apptest::ClickWindow(ok));
  ASSERT_TRUE(WaitUntil([&] { return !Visible(settings); }, 10s));
  app.End();

  EXPECT_EQ(IniValue("WindowsHiding", "HideWindow"), "72,8,Win + H");
  EXPECT_EQ(IniValue("GroupsSettings", "Group0Name"), "Work");
  EXPECT_EQ(IniValue("Group0", "Editor"), "C:\\editor.exe") << settings_.Read().value_or("<no file>");
}

// A background start asks no password, and one that could not read the file took the
// protection as off: the settings window is still shown only after the password.
TEST_F(LockedSettings, AHeldFileIsNoWayPastTheSettingsPassword) {
  WriteProtected();
  FileLock lock;
  ASSERT_TRUE(lock.Held());
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  ASSERT_NE(app.WaitForAppWindow(), nullptr);
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
  EXPECT_FALSE(Visible(app.FormWindow("Velmora"))) << "shown without the password";

  lock.Release();
  SecondStart();
  EXPECT_TRUE(WaitUntil([&] { return Visible(app.FormWindow("Checking Access")); }, 10s))
      << "message box: " << apptest::MessageBoxText(app.MessageBoxWindow());
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
  EXPECT_FALSE(Visible(app.FormWindow("Velmora"))) << "shown without the password";
}

// A normal start cannot tell from a file it cannot read whether the start-up password is to
// be asked: it waits for the file a few seconds, and when it stays held, says so and ends. No
// hook and no tray icon may run meanwhile, as if the file had said no password.
TEST_F(LockedSettings, AStartThatCannotReadTheFileEndsWithoutRunning) {
  WriteProtected();
  FileLock lock;
  ASSERT_TRUE(lock.Held());
  VelmoraProcess app = VelmoraProcess::Start();
  ASSERT_NE(app.WaitForAppWindow(), nullptr);
  HWND box = nullptr;
  bool ran = false;
  // Looked at up to the box, which comes after the wait, and once more with the box up.
  ASSERT_TRUE(WaitUntil(
      [&] {
        box = app.MessageBoxWindow();
        ran = ran || app.Hooked() || app.TrayIcon() || Visible(app.FormWindow("Velmora"));
        return box != nullptr;
      },
      30s))
      << "no word of the file that could not be read";
  EXPECT_FALSE(ran) << "hooks, tray icon or settings window ran on settings it could not read";
  EXPECT_FALSE(Visible(app.FormWindow("Password Check")));
  const std::string text = apptest::MessageBoxText(box);
  EXPECT_NE(text.find("cannot read its settings file"), std::string::npos) << text;
  EXPECT_NE(text.find(apptest::SettingsFilePath()), std::string::npos) << text;
  EXPECT_EQ(apptest::WindowText(box), "Velmora");

  // A start meanwhile (the log-on's, say) is not handed to this ending one: it runs once
  // this one has gone.
  VelmoraProcess next = VelmoraProcess::Start({"-background"});
  EXPECT_FALSE(WaitUntil([&] { return !next.Running(); }, 3s)) << "the start was handed to the ending one";
  fixtures::AnswerMessageBox(box, IDOK);
  EXPECT_TRUE(app.WaitForExit(10s).has_value()) << "the program went on without its settings";
  const HWND nextApp = next.WaitForAppWindow(15s);
  ASSERT_NE(nextApp, nullptr) << "the start was lost";
  EXPECT_TRUE(next.WaitUntilReady()) << "no hooks or no tray icon";
  EXPECT_EQ(apptest::FindInstanceWindow(), nextApp);
}

// Another program holds the file only for a moment: the start waits for it and asks the
// start-up password the file asks for, with neither hooks nor a tray icon until it is given.
TEST_F(LockedSettings, AStartWaitsForAFileHeldForAMomentAndAsksThePassword) {
  WriteProtected();
  FileLock lock;
  ASSERT_TRUE(lock.Held());
  VelmoraProcess app = VelmoraProcess::Start();
  ASSERT_NE(app.WaitForAppWindow(), nullptr);
  // The password form exists just before its creation reads the file; the file stays held
  // until the start is seen waiting for it.
  const HWND form = app.WaitForForm("Password Check");
  ASSERT_NE(form, nullptr);
  // It answers once it waits: after a read that the held file refused.
  ASSERT_TRUE(fixtures::Answers(form)) << "the start does not answer while it waits";
  lock.Release();

  ASSERT_TRUE(WaitUntil([&] { return Visible(form); }, 15s))
      << "message box: " << apptest::MessageBoxText(app.MessageBoxWindow());
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
  EXPECT_FALSE(app.Hooked()) << "hooks run while the start-up password waits";
  EXPECT_EQ(app.TrayIcon(), nullptr) << "a tray icon while the start-up password waits";
  EXPECT_EQ(app.MessageBoxWindow(), nullptr);
  EXPECT_FALSE(Visible(app.FormWindow("Velmora")));
  // The hash came from the file: the right password starts the program.
  ASSERT_TRUE(apptest::TypeInto(form, "secret"));
  EXPECT_TRUE(app.WaitUntilReady()) << "message box: " << apptest::MessageBoxText(app.MessageBoxWindow());
}

// The log-on's start while a backup holds the file for a moment waits for it as a normal
// start does: the session runs on the user's settings from its first moment, with neither
// the default hotkeys nor the tray icon that the file turns off.
TEST_F(LockedSettings, ABackgroundStartWaitsForAFileHeldForAMoment) {
  settings_.Write(OwnSettings);
  FileLock lock;
  ASSERT_TRUE(lock.Held());
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  // The password form, hidden in this start, reads the file as it is created; it answers
  // once it waits after a read the held file refused.
  const HWND form = app.WaitForForm("Password Check");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(fixtures::Answers(form)) << "the start does not answer while it waits";
  lock.Release();

  bool iconShown = false;
  THotKeyValue firstHotKey = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        iconShown = iconShown || app.TrayIcon();
        if (!app.Hooked()) return false;
        firstHotKey = HideHotKey(app);
        return true;
      },
      20s))
      << "no hooks";
  EXPECT_EQ(firstHotKey, CtrlAltH) << "the hooks began with hotkeys the file does not hold";
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
  EXPECT_FALSE(iconShown || app.TrayIcon()) << "a tray icon the file turns off";
  EXPECT_EQ(app.MessageBoxWindow(), nullptr) << apptest::MessageBoxText(app.MessageBoxWindow());
}

// A file held past the wait: the background start runs on defaults, and takes up the file by
// itself as soon as it is free. Meanwhile nothing it hides comes back without the password the
// file may ask for: it says it cannot read the file and keeps the window hidden.
TEST_F(LockedSettings, ABackgroundStartTakesUpTheFileByItselfOnceItIsFree) {
  settings_.Write(OwnSettings);
  FileLock lock;
  ASSERT_TRUE(lock.Held());
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  ASSERT_TRUE(app.WaitUntilReady(true, 30s)) << "no hooks or no tray icon";
  EXPECT_EQ(HideHotKey(app), WinEscape) << "hotkeys of a file it could not read";
  const HWND settings = app.WaitForForm("Velmora");
  ASSERT_NE(settings, nullptr);
  HelperProcess bystander = HelperProcess::WinHost({"visible|Velmora Held Bystander|||100,120,300,180"});
  HelperProcess target = HelperProcess::WinHost({"visible|Velmora Held Target|||620,120,300,180"});
  ASSERT_TRUE(fixtures::FocusWindow(target.Window()));
  ASSERT_TRUE(fixtures::KeyTo(target.Window(), "super+Escape"));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(target.Window()); }, 10s)) << "not hidden";
  ASSERT_TRUE(apptest::Answers(target.Window()));

  // Wine may call the bystander the foreground window once the target is gone, without
  // giving it the keys: it is focused as a user clicks into it.
  ASSERT_TRUE(fixtures::FocusWindow(bystander.Window()));
  ASSERT_TRUE(fixtures::KeyTo(bystander.Window(), "super+Return"));
  EXPECT_TRUE(AnswerUnreadNotice(app)) << "no word of the file that could not be read";
  ASSERT_TRUE(apptest::HandledPosts(settings)) << "the program does not answer";
  EXPECT_EQ(app.FormWindow("Checking Access"), nullptr);
  EXPECT_FALSE(apptest::VisibleOnceSettled(target.Window())) << "shown with its protection unknown";

  lock.Release();
  EXPECT_TRUE(WaitUntil([&] { return HideHotKey(app) == CtrlAltH && !app.TrayIcon(); }, 15s))
      << "the file freed was not taken up: hide hotkey " << HideHotKey(app) << ", tray icon "
      << (app.TrayIcon() ? "shown" : "hidden");
  // The file's own show hotkey and its protection, for the window hidden before.
  ASSERT_TRUE(fixtures::KeyTo(bystander.Window(), "ctrl+alt+j"));
  HWND gate = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return Visible(gate = app.FormWindow("Checking Access")); }, 10s))
      << "message box: " << apptest::MessageBoxText(app.MessageBoxWindow());
  ASSERT_TRUE(apptest::TypeInto(gate, "secret"));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(target.Window()) != 0; }, 10s)) << "not shown";
}

// A start made while another waits for the held file is not handed to that one, which then
// ends: once the user has answered its word, the later start runs.
TEST_F(LockedSettings, AStartMadeWhileAnotherWaitsForTheFileRunsOnceThatOneEnds) {
  WriteProtected();
  FileLock lock;
  ASSERT_TRUE(lock.Held());
  VelmoraProcess app = VelmoraProcess::Start();
  const HWND form = app.WaitForForm("Password Check");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(fixtures::Answers(form)) << "the start does not answer while it waits";
  VelmoraProcess next = VelmoraProcess::Start({"-background"});

  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = app.MessageBoxWindow()) != nullptr; }, 30s))
      << "no word of the file that could not be read";
  ASSERT_TRUE(next.Running()) << "the start was handed to the one that ends";
  fixtures::AnswerMessageBox(box, IDOK);
  EXPECT_TRUE(app.WaitForExit(10s).has_value()) << "the program went on without its settings";
  const HWND nextApp = next.WaitForAppWindow(20s);
  ASSERT_NE(nextApp, nullptr) << "the start was lost";
  EXPECT_TRUE(next.WaitUntilReady(true, 30s)) << "no hooks or no tray icon";
  EXPECT_EQ(apptest::FindInstanceWindow(), nextApp);
}

// Cancel reads the file again. While another program holds it, Cancel says so and the window
// stays open, showing again the settings in force: the cancelled edit is neither kept in the
// window nor saved by the next OK.
TEST_F(LockedSettings, CancelWhileTheFileIsHeldDropsTheEditAndKeepsTheWindowOpen) {
  settings_.Write("[GroupsSettings]\r\nGroup0Name=Work\r\nGroup0MuteSound=0\r\n");
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  ASSERT_NE(app.WaitForAppWindow(), nullptr);
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  SecondStart();
  HWND settings = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return Visible(settings = app.FormWindow("Velmora")); }, 10s));
  ASSERT_TRUE(fixtures::FocusWindow(settings));
  // A box of the groups page, the page shown first.
  const HWND box = apptest::FindChild(settings, "Button", "&Mute sound");
  ASSERT_NE(box, nullptr);
  const auto checked = [&] {
    DWORD_PTR state = 0;
    SendMessageTimeoutA(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    return state == BST_CHECKED;
  };
  ASSERT_FALSE(checked());
  ASSERT_TRUE(apptest::ClickWindow(box));
  ASSERT_TRUE(WaitUntil(checked, 5s)) << "the click did not change the box";

  FileLock lock;
  ASSERT_TRUE(lock.Held());
  const HWND cancel = apptest::FindChild(settings, "Button", "Cancel");
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(apptest::ClickWindow(cancel));
  HWND error = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (error = app.MessageBoxWindow()) != nullptr; }, 10s))
      << "Cancel said nothing of the file it could not read";
  const std::string text = apptest::MessageBoxText(error);
  EXPECT_NE(text.find("cannot read its settings file"), std::string::npos) << text;
  fixtures::AnswerMessageBox(error, IDOK);
  ASSERT_TRUE(WaitUntil([&] { return app.MessageBoxWindow() == nullptr; }, 5s));
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
  EXPECT_TRUE(Visible(settings)) << "Cancel hid the window";
  EXPECT_FALSE(checked()) << "the window keeps the cancelled edit";

  lock.Release();
  const HWND ok = apptest::FindChild(settings, "Button", "OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(apptest::ClickWindow(ok));
  ASSERT_TRUE(WaitUntil([&] { return !Visible(settings); }, 10s)) << "OK did not close the window";
  app.End();
  EXPECT_EQ(IniValue("GroupsSettings", "Group0MuteSound"), "0") << "OK saved the cancelled edit";
  EXPECT_EQ(IniValue("GroupsSettings", "Group0Name"), "Work");
}

}  // namespace
