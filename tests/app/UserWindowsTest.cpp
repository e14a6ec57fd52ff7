// The real velmora.exe beside the user's own windows, in the order a user meets it: the
// user's program already has the focus when the program starts, and menus are opened with
// real keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"
#include "HookRecord.h"
#include "WinHostProtocol.h"

namespace {

using namespace std::chrono_literals;
using apptest::MenuOf;
using apptest::SystemMenuItems;
using apptest::VelmoraProcess;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

std::string Describe(HWND w) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  return "\"" + apptest::WindowText(w) + "\" (" + cls + ")";
}

// Watches, on a thread of its own, whether any window of a process becomes visible or the
// foreground window, and whether the foreground leaves the window given; keeps the first of
// each.
class ForegroundWatch {
 public:
  ForegroundWatch(HWND kept, DWORD pid) : kept_(kept), pid_(pid), thread_([this] { Run(); }) {}
  ForegroundWatch(const ForegroundWatch&) = delete;
  ForegroundWatch& operator=(const ForegroundWatch&) = delete;
  ~ForegroundWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Empty while nothing was seen.
  std::string shown, lost;

 private:
  void Run() {
    while (!stop_) {
      const HWND foreground = GetForegroundWindow();
      if (lost.empty() && foreground != kept_) lost = foreground ? Describe(foreground) : "no window";
      if (shown.empty()) {
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
          if (apptest::ProcessOf(w) == pid_ && IsWindowVisible(w)) {
            shown = Describe(w);
            break;
          }
      }
      Sleep(1);
    }
  }
  const HWND kept_;
  const DWORD pid_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class UserWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }
  apptest::SettingsFileGuard settings_;
};

// Started by the Run value at log-on, the program comes up while the user already works in
// another program: it shows nothing, takes no focus, and the user's keys go on reaching
// that program.
TEST_F(UserWindows, BackgroundStartLeavesTheUsersWindowInFrontAndItsKeysWithIt) {
  HelperProcess editor = HelperProcess::WinHost({"visible|User Order Editor||"});
  ASSERT_TRUE(fixtures::FocusWindow(editor.Window()));

  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  ForegroundWatch watch(editor.Window(), app.Pid());
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  // Its start is over once it answers; what must stay absent gets a moment to appear.
  const HWND instance = app.WaitForAppWindow();
  ASSERT_NE(instance, nullptr);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(instance, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer));
  fixtures::PumpFor(300ms);
  EXPECT_EQ(GetForegroundWindow(), editor.Window()) << "the user's window is no longer in front";
  editor.ClearLog();
  ASSERT_TRUE(fixtures::XKey("q w e"));
  EXPECT_TRUE(WaitUntil([&] { return editor.Received(WM_KEYDOWN, 'E') > 0; }, 3s)) << "the user's keys went elsewhere";
  watch.Stop();
  EXPECT_EQ(watch.shown, "") << "a window of the program was shown";
  EXPECT_EQ(watch.lost, "") << "the foreground went elsewhere";
  EXPECT_EQ(editor.Received(WM_KEYDOWN, 'Q'), 1);
  EXPECT_EQ(editor.Received(WM_KEYDOWN, 'W'), 1);
}

// A program that is busy for a moment when the user presses the hide hotkey takes the key
// from its queue later; the user held the modifier while pressing, so the hotkey is seen then.
TEST_F(UserWindows, AHotkeyPressedWhileTheProgramIsBusyHidesItOnceItAnswers) {
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  HelperProcess editor = HelperProcess::WinHost({"visible|Busy Editor||"});
  ASSERT_TRUE(fixtures::FocusWindow(editor.Window()));
  SendMessageA(editor.Window(), WinHostBusy, 1000, 0);  // answers at once, then takes no input for 1 s
  ASSERT_TRUE(fixtures::XKey("super+Escape"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(editor.Window()); }, 10s)) << "the hotkey was lost";
}

// The system menu of another program's window, opened again and again with Alt+Space:
// "Hide" and its separator are in it once, however often it opens.
TEST_F(UserWindows, TheSystemMenuHoldsOneHideHoweverOftenItOpens) {
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  HelperProcess target = HelperProcess::WinHost({"visible|User Order Menu Target||"});
  const HWND window = target.Window();
  // A new window is the foreground one before X gives it the keys.
  ASSERT_TRUE(fixtures::FocusWindow(window));
  for (int opening = 1; opening <= 4; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_TRUE(fixtures::KeyTo(window, "alt+space"));
    ASSERT_TRUE(WaitUntil([&] { return MenuOf(target.Pid()) != nullptr; }, 5s)) << "no system menu";
    EXPECT_EQ(SystemMenuItems(window, IDM_HIDE), 1);
    EXPECT_EQ(SystemMenuItems(window, IDM_HIDE_SEPARATOR), 1);
    ASSERT_TRUE(fixtures::XKey("Escape"));
    ASSERT_TRUE(WaitUntil([&] { return MenuOf(target.Pid()) == nullptr; }, 5s));
  }
  EXPECT_EQ(SystemMenuItems(window, IDM_HIDE), 1);
}

}  // namespace

