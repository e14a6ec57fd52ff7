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
using fixtures::WaitUntil;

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
