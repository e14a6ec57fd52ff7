// The real velmora.exe behind its password: the protected start, typed as a user types, a
// "-shutdown" start while a password is asked, and the tray's "Shutdown Velmora", which shows
// the hidden settings window to ask its question.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"
#include "md5.h"

namespace {

using namespace std::chrono_literals;
using apptest::SettingsFileGuard;
using apptest::ShutdownKeys;
using apptest::VelmoraProcess;
using apptest::Visible;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

// Every visible message box of a process.
std::vector<HWND> MessageBoxes(DWORD pid) {
  std::vector<HWND> boxes;
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowExA(nullptr, w, "#32770", nullptr))
    if (apptest::ProcessOf(w) == pid && IsWindowVisible(w)) boxes.push_back(w);
  return boxes;
}

// Chooses an item of the right-button tray menu, opened by a real click on the icon, with the
// keys a user presses; returns once the program has taken it.
void ChooseFromTrayMenu(const VelmoraProcess& app, const std::string& keys) {
  ASSERT_TRUE(app.ChooseFromTrayMenu(3, keys));
  fixtures::RunUnix("xdotool mousemove 700 500");
  ASSERT_TRUE(apptest::HandledPosts(app.WaitForAppWindow())) << "the program does not answer";
}

class PasswordApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }

  VelmoraProcess StartApp(const std::vector<std::string>& args = {}) {
    VelmoraProcess app = VelmoraProcess::Start(args);
    EXPECT_NE(app.WaitForAppWindow(), nullptr) << "velmora.exe did not get its application window";
    return app;
  }

  static void SecondStart(const std::vector<std::string>& args) {
    VelmoraProcess second = VelmoraProcess::Start(args);
    const auto code = second.WaitForExit(10s);
    ASSERT_TRUE(code.has_value()) << "the second start did not end";
  }

  SettingsFileGuard settings_;
};

TEST_F(PasswordApp, ProtectedStartTakesTheRightPasswordAndRunsHidden) {
  settings_.Write("[Main]\r\nProtectProgram=1\r\nPasswordHash=" + PasswordHashOf("secret") + "\r\n");
  VelmoraProcess app = StartApp();
  HWND form = app.WaitForForm("Password Check");
  ASSERT_TRUE(WaitUntil([&] { return Visible(form); }, 5s));
  EXPECT_EQ(app.FormWindow("Velmora"), nullptr);

  // A wrong password: the error, and an empty entry for the next try (else the right one
  // below would follow what is left of the wrong one).
  ASSERT_TRUE(apptest::TypeInto(form, "Secret"));
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = app.MessageBoxWindow()) != nullptr; }, 5s)) << "Enter did not press OK";
  EXPECT_EQ(apptest::MessageBoxText(box), "Error! Password incorrect!");
  EXPECT_EQ(apptest::WindowText(box), "Velmora");
  EXPECT_EQ(GetWindow(box, GW_OWNER), form);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return app.MessageBoxWindow() == nullptr; }, 5s));
  EXPECT_TRUE(Visible(form));

  ASSERT_TRUE(apptest::TypeInto(form, "secret"));
  EXPECT_TRUE(WaitUntil([&] { return !Visible(form); }, 10s)) << "message box: " << apptest::MessageBoxText(app.MessageBoxWindow());
  HWND settings = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (settings = app.FormWindow("Velmora")) != nullptr; }, 5s));
  EXPECT_FALSE(apptest::VisibleOnceSettled(settings));
  EXPECT_FALSE(Visible(form));
  // Nor the application window, which carries the taskbar button.
  EXPECT_FALSE(Visible(app.WaitForAppWindow()));
  EXPECT_EQ(app.MessageBoxWindow(), nullptr);
  EXPECT_TRUE(app.Running());
  // Hidden, and running: a second start is heard now and shows the settings window after the
  // settings password.
  SecondStart({});
  EXPECT_TRUE(WaitUntil([&] { return Visible(app.FormWindow("Checking Access")); }, 10s));
}

// The start-up form stays on top; Cancel, Escape and its close button end the program, the
// only ways out when no password was ever set: an empty entry matches no stored hash then.
TEST_F(PasswordApp, ProtectedStartEndsByCancelEscapeOrTheCloseButton) {
  struct Case {
    const char* name;
    std::string hash;
    bool emptyEntryFirst;
    std::function<void(HWND form)> leave;
  };
  const Case cases[] = {
      {"Cancel", PasswordHashOf("secret"), false,
       [](HWND form) { PostMessageA(FindWindowExA(form, nullptr, nullptr, "Cancel"), BM_CLICK, 0, 0); }},
      {"Escape", PasswordHashOf("secret"), false,
       [](HWND form) { ASSERT_TRUE(fixtures::KeyTo(form, "Escape")); }},
      {"close button", PasswordHashOf("secret"), false,
       [](HWND form) { PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"no password ever set", "", true, [](HWND form) { ASSERT_TRUE(fixtures::KeyTo(form, "Escape")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.Write("[Main]\r\nProtectProgram=1\r\nPasswordHash=" + c.hash + "\r\n");
    VelmoraProcess app = StartApp();
    HWND form = app.WaitForForm("Password Check");
    ASSERT_TRUE(WaitUntil([&] { return Visible(form); }, 5s));
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 321);
    EXPECT_EQ(client.bottom, 87);
    EXPECT_TRUE(GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_TOPMOST);
    if (c.emptyEntryFirst) {
      ASSERT_TRUE(fixtures::KeyTo(form, "Return"));
      HWND box = nullptr;
      ASSERT_TRUE(WaitUntil([&] { return (box = app.MessageBoxWindow()) != nullptr; }, 5s)) << "the empty entry passed";
      EXPECT_EQ(apptest::MessageBoxText(box), "Error! Password incorrect!");
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      ASSERT_TRUE(WaitUntil([&] { return app.MessageBoxWindow() == nullptr; }, 5s));
      ASSERT_TRUE(Visible(form));
    }
    c.leave(form);
    EXPECT_EQ(app.WaitForExit(10s), std::optional<DWORD>(0));
    EXPECT_EQ(app.FormWindow("Velmora"), nullptr);
  }
}

// A gate's dialog runs a message loop, in which a "-shutdown" start closes the settings
// window. The program must end at once and cleanly, whatever waited behind the gate; and
// what was hidden stays hidden.
TEST_F(PasswordApp, ShutdownWhileAGateAsksThePasswordEndsTheProgram) {
  const std::string hash = PasswordHashOf("secret");
  HelperProcess bystander;
  struct Case {
    const char* name;
    std::string settings;
    // Opens the gate, hiding the target first when the gate is the hidden programs' one.
    std::function<void(HWND target)> openGate;
    bool hides;
    // The target's program: the group's copy of winhost.exe, whose windows Wine may have been
    // told to leave unmanaged, gets no keys; the group hotkey goes to the bystander.
    const char* targetExe = "winhost.exe";
  };
  auto press = [&](const char* keys) {
    ASSERT_TRUE(fixtures::FocusWindow(bystander.Window()));
    ASSERT_TRUE(fixtures::KeyTo(bystander.Window(), keys));
  };
  const std::string group = fixtures::ExeFolder() + "groupone.exe";
  const Case cases[] = {
      {"settings window, second start", "[Main]\r\nProtectProgram=1\r\nPasswordHash=" + hash + "\r\n",
       [&](HWND) { SecondStart({}); }, false},
      {"last hidden window", "[Main]\r\nProtectHidden=1\r\nPasswordHash=" + hash + "\r\n",
       [&](HWND target) {
         ASSERT_TRUE(fixtures::FocusWindow(target));
         ASSERT_TRUE(fixtures::KeyTo(target, "super+Escape"));
         ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(target); }, 5s));
         // Its hide done: Wine moves the focus as a hide ends, which would take the keys.
         ASSERT_TRUE(apptest::Answers(target));
         press("super+Return");
       }, true},
      {"hidden group", "[Main]\r\nProtectHidden=1\r\nPasswordHash=" + hash + "\r\n[Group0]\r\nTarget=" + group + "\r\n",
       [&](HWND target) {
         press("ctrl+super+1");
         ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(target); }, 5s));
         ASSERT_TRUE(apptest::Answers(target));
         press("ctrl+super+1");
       }, true, "groupone.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.Write(c.settings);
    VelmoraProcess app = StartApp({"-background"});
    // The programs that get keys start once the hooks are set and the tray icon is in place.
    ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
    HelperProcess target = HelperProcess::Start(c.targetExe, {"visible|Velmora Password Target|||600,100,320,200"});
    bystander = HelperProcess::WinHost({"visible|Velmora Password Bystander|||100,100,320,200"});
    c.openGate(target.Window());
    if (HasFatalFailure()) return;
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return Visible(dialog = app.FormWindow("Checking Access")); }, 10s));

    SecondStart({"-shutdown"});
    const auto code = app.WaitForExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running; message box: " << apptest::MessageBoxText(app.MessageBoxWindow());
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(apptest::FindInstanceWindow(), nullptr);
    if (c.hides) {
      EXPECT_FALSE(apptest::VisibleOnceSettled(target.Window())) << "shown behind the gate";
    }
  }
}

// A "-shutdown" start ends the program at once also while the start-up password is asked,
// and asks no password: the next start is then an instance of its own.
TEST_F(PasswordApp, ShutdownWhileTheStartUpPasswordIsAskedEndsTheProgram) {
  settings_.Write("[Main]\r\nProtectProgram=1\r\nPasswordHash=" + PasswordHashOf("secret") + "\r\n");
  VelmoraProcess app = StartApp();
  ASSERT_TRUE(WaitUntil([&] { return Visible(app.FormWindow("Password Check")); }, 10s));
  SecondStart({"-shutdown"});
  const auto code = app.WaitForExit(10s);
  ASSERT_TRUE(code.has_value()) << "still running behind its password";
  EXPECT_EQ(*code, 0u);
  VelmoraProcess next = StartApp();
  EXPECT_TRUE(WaitUntil([&] { return Visible(next.FormWindow("Password Check")); }, 10s)) << "the start was swallowed";
}

// The tray's "Shutdown Velmora" shows the hidden settings window to ask its question, the
// window held under it. Whatever the user does from the tray or by a second start while that
// question, or the password after its Cancel, is open, the window must stay held until the
// right password is given. What the program opens on the way is left with Cancel, as by a
// user who does not know the password.
class TrayShutdown : public PasswordApp {
 protected:
  void SetUp() override {
    PasswordApp::SetUp();
    if (HasFatalFailure()) return;
    settings_.Write(protectedSettings_);
    app_ = StartApp({"-background"});
    ASSERT_TRUE(app_.WaitUntilReady()) << "no hooks or no tray icon";
    appWindow_ = app_.WaitForAppWindow();
    window_ = app_.WaitForForm("Velmora");
    ASSERT_NE(window_, nullptr);
    ASSERT_FALSE(Visible(window_));
    ChooseFromTrayMenu(app_, ShutdownKeys);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return (question_ = app_.MessageBoxWindow()) != nullptr; }, 5s)) << "no close question";
    ASSERT_TRUE(Visible(window_));
    ASSERT_FALSE(Usable());
  }

  bool Usable() const { return Visible(window_) && IsWindowEnabled(window_); }

  // Cancels each message box of the program but keep, and lets the program finish with it.
  void CancelBoxesBut(HWND keep) {
    for (HWND box : MessageBoxes(app_.Pid())) {
      if (box == keep) continue;
      fixtures::AnswerMessageBox(box, IDCANCEL);
      ASSERT_TRUE(WaitUntil([&] { return !Visible(box); }, 5s));
      ASSERT_TRUE(apptest::HandledPosts(appWindow_)) << "the program does not answer";
    }
  }

  const std::string protectedSettings_ = "[Main]\r\nProtectProgram=1\r\nPasswordHash=" + PasswordHashOf("secret") + "\r\n";
  VelmoraProcess app_;
  HWND appWindow_ = nullptr;
  HWND window_ = nullptr;
  HWND question_ = nullptr;
};

TEST_F(TrayShutdown, ChosenAgainWhileItAsksLeavesTheWindowHeld) {
  ChooseFromTrayMenu(app_, ShutdownKeys);
  if (HasFatalFailure()) return;
  SecondStart({});
  ASSERT_TRUE(apptest::HandledPosts(appWindow_)) << "the program does not answer";
  CancelBoxesBut(question_);
  EXPECT_FALSE(Usable()) << "usable under the close question";

  fixtures::AnswerMessageBox(question_, IDCANCEL);
  HWND gate = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return Visible(gate = app_.FormWindow("Checking Access")); }, 10s)) << "no password asked";
  ChooseFromTrayMenu(app_, ShutdownKeys);
  if (HasFatalFailure()) return;
  SecondStart({});
  // The system's query at log-off goes through the close question too.
  SendNotifyMessageA(window_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  ASSERT_TRUE(apptest::HandledPosts(appWindow_)) << "the program does not answer";
  CancelBoxesBut(nullptr);
  EXPECT_FALSE(Usable()) << "usable under the password";
  EXPECT_TRUE(Visible(gate));

  ASSERT_TRUE(apptest::ClickWindow(apptest::FindChild(gate, "Button", "Cancel")));
  EXPECT_TRUE(WaitUntil([&] { return !Visible(window_); }, 10s)) << "shown without the password";
  ASSERT_TRUE(apptest::HandledPosts(appWindow_)) << "the program does not answer";
  EXPECT_FALSE(Visible(window_));
  EXPECT_EQ(app_.MessageBoxWindow(), nullptr);
  EXPECT_EQ(settings_.Read(), protectedSettings_);
}

// Hidden from the tray while it asks, then chosen again: the first question, answered while
// anything the second opened is still up, must not leave the window usable.
TEST_F(TrayShutdown, ChosenAgainAfterHidingTheWindowLeavesItHeld) {
  ChooseFromTrayMenu(app_, "Home Return");  // "Hide &Settings"
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitUntil([&] { return !Visible(window_); }, 10s));
  ChooseFromTrayMenu(app_, ShutdownKeys);
  if (HasFatalFailure()) return;
  fixtures::AnswerMessageBox(question_, IDCANCEL);
  ASSERT_TRUE(WaitUntil([&] { return !Visible(question_); }, 5s));
  ASSERT_TRUE(apptest::HandledPosts(appWindow_)) << "the program does not answer";
  EXPECT_FALSE(Usable()) << "usable under a second question";
  CancelBoxesBut(nullptr);
  EXPECT_FALSE(Usable());
}

}  // namespace
