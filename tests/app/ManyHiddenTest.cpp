// Hundreds of windows of dozens of programs hidden one by one with the hide hotkey, typed
// with real keys into each, and every one shown again: by the show-last hotkey, by the
// program items of both tray menus and by "Show All". However many entries the stack
// holds, each hide must give exactly one entry, and each show bring back the window its
// entry stands for and no other.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"

namespace {

using namespace std::chrono_literals;
using apptest::Answers;
using apptest::VelmoraProcess;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

// Programs of five windows each, and programs of one window, whose entries are the only ones
// of their process: a menu item then names its entry however the program picks among the
// entries of one process.
constexpr int SharedHosts = 40;
constexpr int WindowsPerHost = 5;
constexpr int SingleHosts = 4;

// A grid over the screen, so that each caption keeps a part no later window covers, below
// Wine's notification area.
std::string Shape(int k) {
  const int x = 10 + (k % 14) * 70, y = 60 + (k / 14) * 37;
  return "visible|Many Hidden " + std::to_string(k) + "|||" + std::to_string(x) + "," + std::to_string(y) + ",180,80";
}

std::string Title(HWND w) { return "\"" + apptest::WindowText(w) + "\""; }

// Where a click makes the window the foreground one: its caption, left of the next window
// of the grid. Wine does not follow a focus moved by X from one process to another.
POINT CaptionOf(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return {r.left + 40, r.top + 10};
}

// A key pressed while the Windows key is held, as a user holds it down and taps the key
// once per window, into window w of host. The test holds the Windows key for all of them:
// a chord typed anew for each would cost four Unix commands. A key that reached the window
// itself came without the Windows key seen held (its thread read both late): no hotkey was
// pressed, and it is typed again the careful way.
testing::AssertionResult TapWithWinHeld(const HelperProcess& host, HWND w, const char* key, int vk,
                                        const std::function<bool()>& done) {
  host.ClearLog();
  const POINT at = CaptionOf(w);
  const bool focused = WindowFromPoint(at) == w &&
                       fixtures::RunUnix("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                         " click 1") == 0 &&
                       WaitUntil([&] { return GetForegroundWindow() == w; }, 3s);
  if (!focused && !fixtures::FocusWindow(w))
    return testing::AssertionFailure() << "cannot focus it: " << Title(GetForegroundWindow()) << " is in front, "
                                       << Title(WindowFromPoint(at)) << " under its caption";
  const auto held = [] { return (GetAsyncKeyState(VK_LWIN) & 0x8000) != 0; };
  if (!held() && (fixtures::RunUnix("xdotool keydown super") != 0 || !WaitUntil(held, 5s)))
    return testing::AssertionFailure() << "cannot hold the Windows key";
  if (fixtures::RunUnix(std::string("xdotool key ") + key) != 0) return testing::AssertionFailure() << "cannot type";
  if (WaitUntil([&] { return done() || host.Received(WM_KEYDOWN, vk) > 0; }, 10s) && done())
    return testing::AssertionSuccess();
  if (host.Received(WM_KEYDOWN, vk) == 0) return testing::AssertionFailure() << "nothing came of Win + " << key;
  fixtures::RunUnix("xdotool keyup super");
  if (!fixtures::KeyTo(w, std::string("super+") + key)) return testing::AssertionFailure() << "cannot type Win + " << key;
  return testing::AssertionSuccess();
}

class ManyHidden : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
    fixtures::RunUnix("xdotool mousemove 700 500");
  }
  void TearDown() override { fixtures::RunUnix("xdotool keyup super mousemove 700 500"); }

  // What the windows must look like: the hidden ones are those of the stack, in its order.
  testing::AssertionResult AsExpected() const {
    for (HWND w : windows_) {
      const bool hidden = std::find(stack_.begin(), stack_.end(), w) != stack_.end();
      if ((IsWindowVisible(w) != 0) == hidden)
        return testing::AssertionFailure() << Title(w) << (hidden ? " is visible" : " is hidden") << ", "
                                           << stack_.size() << " windows hidden";
    }
    return testing::AssertionSuccess();
  }

  // Waits for the change the last action was to make, then checks it changed nothing else.
  void ExpectOnly(HWND changed, bool visible, const char* what) {
    ASSERT_TRUE(WaitUntil([&] { return (IsWindowVisible(changed) != 0) == visible; }, 10s))
        << what << " did not " << (visible ? "show " : "hide ") << Title(changed) << ", " << stack_.size()
        << " windows hidden";
    ASSERT_TRUE(AsExpected()) << "after " << what << " for " << Title(changed);
  }

  void HideByHotkey(HWND w) {
    ASSERT_TRUE(TapWithWinHeld(HostOf(w), w, "Escape", VK_ESCAPE, [w] { return !IsWindowVisible(w); })) << Title(w);
    stack_.push_back(w);
    ExpectOnly(w, false, "the hide hotkey");
  }

  void ShowLastByHotkey() {
    // Typed into the window shown last: any window in front will do.
    const HWND top = stack_.back();
    ASSERT_TRUE(TapWithWinHeld(HostOf(lastShown_), lastShown_, "Return", VK_RETURN,
                               [top] { return IsWindowVisible(top) != 0; }));
    stack_.pop_back();
    ExpectOnly(top, true, "the show-last hotkey");
    lastShown_ = top;
  }

  // An item of a tray menu's program list: the first (oldest entry) or the last (newest).
  void ShowByMenu(int button, bool first) {
    const HWND w = first ? stack_.front() : stack_.back();
    ASSERT_EQ(fixtures::RunUnix("xdotool keyup super"), 0);
    const std::string keys = button == 3 ? (first ? "p Return" : "p End Return") : (first ? "Down Return" : "End Return");
    ASSERT_TRUE(app_.ChooseFromTrayMenu(button, keys));
    stack_.erase(std::find(stack_.begin(), stack_.end(), w));
    ExpectOnly(w, true, button == 3 ? "the right menu's program item" : "the left menu's program item");
    lastShown_ = w;
  }

  const HelperProcess& HostOf(HWND w) const {
    return *std::find_if(hosts_.begin(), hosts_.end(), [w](const HelperProcess& host) {
      return std::find(host.Windows().begin(), host.Windows().end(), w) != host.Windows().end();
    });
  }

  apptest::SettingsFileGuard settings_;
  VelmoraProcess app_;
  std::vector<HelperProcess> hosts_;
  std::vector<HWND> windows_;
  std::vector<HWND> stack_;    // the hidden ones, first hidden first
  HWND lastShown_ = nullptr;
};

// Run on demand (--gtest_also_run_disabled_tests): on a busy machine a hotkey typed into one
// of two hundred windows now and then reaches no hook (after a hide Wine leaves no window
// with the focus), which fails the test where the program did nothing wrong.
TEST_F(ManyHidden, DISABLED_EachOfHundredsOfHiddenWindowsComesBackByHotkeyMenuAndShowAll) {
  // Where the time goes, for whoever watches the suite's run time.
  const auto started = std::chrono::steady_clock::now();
  const auto progress = [&](const std::string& what) {
    std::printf("ManyHidden: %s after %.1f s\n", what.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  };
  // Kept hidden too: a window shown again while another entry still held it would go again.
  settings_.Write("[WindowsHiding]\r\nPreventHiddenShow=1\r\n");
  app_ = VelmoraProcess::Start({"-background"});
  // The programs that get keys start once the hooks are set and the tray icon is in place.
  ASSERT_TRUE(app_.WaitUntilReady()) << "no hooks or no tray icon";

  int k = 0;
  std::vector<HWND> singles;
  for (int i = 0; i < SingleHosts; ++i) {
    hosts_.push_back(HelperProcess::WinHost({Shape(k++)}));
    ASSERT_TRUE(hosts_.back().Running());
    singles.push_back(hosts_.back().Window());
  }
  std::vector<std::vector<HWND>> shared;
  for (int i = 0; i < SharedHosts; ++i) {
    std::vector<std::string> shapes;
    for (int j = 0; j < WindowsPerHost; ++j) shapes.push_back(Shape(k++));
    hosts_.push_back(HelperProcess::WinHost(shapes));
    ASSERT_TRUE(hosts_.back().Running());
    shared.push_back(hosts_.back().Windows());
  }
  windows_ = singles;
  for (const auto& host : shared) windows_.insert(windows_.end(), host.begin(), host.end());
  progress(std::to_string(hosts_.size()) + " programs with " + std::to_string(windows_.size()) + " windows up");

  // Half the single programs first, then the shared ones window by window across all of
  // them (a program hides one window at a time under Wine, for two seconds), then the rest.
  std::vector<HWND> order(singles.begin(), singles.begin() + SingleHosts / 2);
  for (int j = 0; j < WindowsPerHost; ++j)
    for (const auto& host : shared) order.push_back(host[j]);
  order.insert(order.end(), singles.begin() + SingleHosts / 2, singles.end());
  for (HWND w : order) {
    HideByHotkey(w);
    if (HasFatalFailure()) return;
  }
  progress(std::to_string(order.size()) + " hidden by the hotkey");

  // The program items of both menus, from either end of the stack: each stands for the only
  // entry of its process.
  for (const auto& [button, first] : {std::pair{3, true}, {1, true}, {3, false}, {1, false}}) {
    ShowByMenu(button, first);
    if (HasFatalFailure()) return;
  }
  progress("the menus' items");

  // The newest entries by the show-last hotkey; now and then the window just shown is hidden
  // again, and its new entry goes on top of the old ones.
  for (int i = 0; i < 30; ++i) {
    const HWND before = lastShown_;
    ShowLastByHotkey();
    if (HasFatalFailure()) return;
    if (i % 10 == 9) {
      const HWND again = std::exchange(lastShown_, before);
      HideByHotkey(again);
      if (HasFatalFailure()) return;
      ShowLastByHotkey();
      if (HasFatalFailure()) return;
    }
  }
  progress("the show-last hotkey");

  // The rest, well over a hundred, at once.
  ASSERT_GT(stack_.size(), 100u);
  ASSERT_EQ(fixtures::RunUnix("xdotool keyup super"), 0);
  ASSERT_TRUE(app_.ChooseFromTrayMenu(3, "a"));
  const size_t left = stack_.size();
  stack_.clear();
  EXPECT_TRUE(WaitUntil([&] { return AsExpected(); }, 20s)) << "Show All with " << left << " hidden: " << AsExpected();
  for (const HelperProcess& host : hosts_) ASSERT_TRUE(Answers(host.Window()));
  EXPECT_TRUE(AsExpected());

  progress("Show All");
}

}  // namespace

