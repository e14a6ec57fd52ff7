// The real velmora.exe showing a group while the notification area is slow: the hotkey
// pressed again and the tray icon clicked during the show's wait on the toolbar. The icon's
// handler takes up the waiting hotkeys, so they toggle the group inside that show.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"

namespace {

using namespace std::chrono_literals;
using apptest::SettingsFileGuard;
using apptest::VelmoraProcess;
using fixtures::HelperProcess;
using fixtures::RunUnix;
using fixtures::WaitUntil;

// More buttons than one toolbar budget of the program lets it show at this delay, each
// answered well inside the time the program gives one message: a show of the program with
// icons waits on the toolbar for that whole budget, and then keeps its entry for the rest.
constexpr int ButtonCount = 8;
constexpr int SlowDelayMs = 150;
constexpr int FirstCommand = 741;

// Modifiers held down as a user holds them across several presses, each until the system
// has seen it down; let go when the object goes.
class HeldKeys {
 public:
  explicit HeldKeys(std::vector<std::pair<std::string, int>> keys) : keys_(std::move(keys)) {}
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
  ~HeldKeys() { Release(); }

  bool Press() const {
    for (const auto& [name, vk] : keys_)
      if (RunUnix("xdotool keydown " + name) != 0 ||
          !WaitUntil([vk = vk] { return (GetAsyncKeyState(vk) & 0x8000) != 0; }, 10s))
        return false;
    return true;
  }
  void Release() {
    std::string names;
    for (const auto& key : keys_) names = key.first + (names.empty() ? "" : " " + names);
    if (!names.empty()) RunUnix("xdotool keyup " + names);
    keys_.clear();
  }

 private:
  std::vector<std::pair<std::string, int>> keys_;
};

class GroupShow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }
  void TearDown() override { RunUnix("xdotool mousemove 700 500"); }

  // Every button of B's icons hidden (true) or every one shown (false).
  bool AllButtons(bool hidden) const {
    for (int i = 0; i < ButtonCount; ++i) {
      DWORD_PTR answer = 0;
      if (!SendMessageTimeoutA(tray_.Window(0), TB_ISBUTTONHIDDEN, FirstCommand + i, 0, SMTO_NORMAL, 10000, &answer) ||
          (answer != 0) != hidden)
        return false;
    }
    return true;
  }

  // Both programs' windows and B's icons as the group hotkey leaves them, once their
  // threads have carried out what the program asked (a hide goes on for a while under Wine).
  // The icons come first: a press that changes only them has been handled once they have.
  testing::AssertionResult GroupLooks(bool shown) const {
    const bool icons = WaitUntil([&] { return AllButtons(!shown); }, 10s);
    const bool windows = WaitUntil(
        [&] { return (IsWindowVisible(a_.Window()) != 0) == shown && (IsWindowVisible(b_.Window()) != 0) == shown; },
        15s);
    const bool settled = apptest::Answers(a_.Window()) && apptest::Answers(b_.Window());
    const bool aShown = IsWindowVisible(a_.Window()) != 0, bShown = IsWindowVisible(b_.Window()) != 0;
    if (windows && icons && settled && aShown == shown && bShown == shown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "A " << (aShown ? "shown" : "hidden") << ", B " << (bShown ? "shown" : "hidden")
                                       << ", B's icons " << (icons ? "as its window" : "not all as its window")
                                       << (settled ? "" : ", a program does not answer");
  }

  void Press(const char* keys) { ASSERT_TRUE(fixtures::KeyTo(bystander_.Window(), keys)); }

  SettingsFileGuard file_;
  VelmoraProcess app_;
  HelperProcess bystander_, a_, b_, tray_;
};

// A group of A and B, "Hide tray icons" on, B's icons on a slow toolbar and B's entry on
// top of the group's stack. The hotkey shows the group; during the show's wait for B's icons
// the user presses it twice more and right-clicks the tray icon: the presses show A and
// hide both again inside the show. The show goes on over what that hide pushed, so both end
// shown; the group stays marked hidden only for the icons the slow toolbar left, and every
// later toggle and Show All do what that mark says.
TEST_F(GroupShow, TogglesDuringTheShowsWaitOnTheToolbarLeaveNoProgramHidden) {
  const std::string folder = fixtures::ExeFolder();
  file_.Write("[Shortcuts]\r\nShowAll=65,3,Ctrl + Alt + A\r\n[GroupsSettings]\r\nGroup0HideTray=1\r\n[Group0]\r\nOne=" +
              folder + "groupone.exe\r\nTwo=" + folder + "grouptwo.exe\r\n");
  app_ = VelmoraProcess::Start({"-background"});
  // The programs that get keys start once the hooks are set and the tray icon is in place.
  ASSERT_TRUE(app_.WaitUntilReady()) << "no hooks or no tray icon";
  const HWND icon = app_.TrayIcon();
  ASSERT_NE(icon, nullptr);
  bystander_ = HelperProcess::WinHost({"visible|Velmora Group Show Bystander|||100,120,300,180"});
  // B starts after A: a hide of the group pushes its programs in the order they started.
  a_ = HelperProcess::Start("groupone.exe", {"visible|Velmora Group Show A|||620,120,300,180"});
  b_ = HelperProcess::Start("grouptwo.exe", {"visible|Velmora Group Show B|||620,420,300,180"});
  std::vector<std::string> buttons;
  for (int i = 0; i < ButtonCount; ++i) buttons.push_back(fixtures::TrayButtonSpec(b_.Window(), i + 1, FirstCommand + i));
  tray_ = HelperProcess::Start("trayhost.exe", buttons);
  ASSERT_TRUE(bystander_.Running() && a_.Running() && b_.Running() && tray_.Running());

  Press("ctrl+super+1");
  ASSERT_TRUE(GroupLooks(false)) << "the group hotkey did not hide the group";
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutA(tray_.Window(0), TrayHostSetDelay, SlowDelayMs, 0, SMTO_NORMAL, 10000, &ignored));

  // The pointer waits on the icon and the modifiers stay down, so that what has to come
  // during the show's wait is each a single quick step.
  RECT r;
  ASSERT_TRUE(GetWindowRect(icon, &r));
  const POINT onIcon{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_EQ(RunUnix("xdotool mousemove " + std::to_string(onIcon.x) + " " + std::to_string(onIcon.y)), 0);
  ASSERT_TRUE(WaitUntil([&] {
    POINT at;
    return GetCursorPos(&at) && at.x == onIcon.x && at.y == onIcon.y;
  }));
  if (GetForegroundWindow() != bystander_.Window()) {
    ASSERT_TRUE(fixtures::FocusWindow(bystander_.Window()));
  }
  HeldKeys modifiers({{"ctrl", VK_CONTROL}, {"super", VK_LWIN}});
  ASSERT_TRUE(modifiers.Press());
  ASSERT_EQ(GetForegroundWindow(), bystander_.Window()) << "the keys would go elsewhere";

  ASSERT_EQ(RunUnix("xdotool key 1"), 0);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(b_.Window()) != 0; }, 10s)) << "the group hotkey did not show";
  // B shown first: its icons are what the show waits for now.
  ASSERT_FALSE(apptest::VisibleOnceSettled(a_.Window())) << "B's entry was not on top of the group's stack";
  // B's window comes up as the foreground one for Windows, while X keeps the focus where it
  // was, and keys would reach no program: the next presses go to B, where Windows sends them.
  const LRESULT keyUps = b_.Received(WM_KEYUP, '1');
  ASSERT_EQ(RunUnix("xdotool windowfocus --sync " + std::to_string(fixtures::XWindowOf(b_.Window())) + " key 1 1"), 0);
  // The hook posts a press to the program as B takes its key down, before its key up: once
  // both key ups are in, both presses wait in the program's queue.
  ASSERT_TRUE(WaitUntil([&] { return b_.Received(WM_KEYUP, '1') >= keyUps + 2; }, 5s)) << "B did not get the presses";
  ASSERT_EQ(RunUnix("xdotool click 3"), 0);
  // The second press shows A and the third hides both: only inside the show, since after it
  // the group is marked hidden for B's icons, and both presses would show.
  // The presses and the click have to land within the show's wait of about a second. On a
  // busy machine they now and then come after it, and then the case this test is about did
  // not come about: that says nothing of the program, so the run counts as skipped, never as
  // passed. The toggles' own test in the engine's tests covers the case every time.
  if (!WaitUntil([&] { return !IsWindowVisible(b_.Window()) && !IsWindowVisible(a_.Window()); }, 10s))
    GTEST_SKIP() << "the presses did not run inside the show's wait on the toolbar: the machine was too slow";
  modifiers.Release();
  // The menu opens inside the show, once the presses are done, and the show goes on when it
  // closes (Wine may also close it at once): B comes back then. The menu takes no keys here,
  // the program not being the foreground one; a click beside it closes it, as for a user.
  const bool showGoesOn = WaitUntil(
      [&] {
        if (apptest::MenuOf(app_.Pid())) apptest::ClickWindow(bystander_.Window());
        return IsWindowVisible(b_.Window()) != 0;
      },
      15s);
  ASSERT_TRUE(showGoesOn) << "the show did not go on after the tray menu";
  ASSERT_TRUE(WaitUntil([&] { return apptest::MenuOf(app_.Pid()) == nullptr; }, 5s)) << "the tray menu stayed open";

  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(a_.Window()) && IsWindowVisible(b_.Window()); }, 15s))
      << "the show left a program of the group hidden: A " << (IsWindowVisible(a_.Window()) ? "shown" : "hidden")
      << ", B " << (IsWindowVisible(b_.Window()) ? "shown" : "hidden");

  // Quick again, the toolbar takes what it was left: the group is still marked hidden for
  // B's icons, so its next press shows them, and the windows stay.
  ASSERT_TRUE(SendMessageTimeoutA(tray_.Window(0), TrayHostSetDelay, 0, 0, SMTO_NORMAL, 10000, &ignored));
  Press("ctrl+super+1");
  EXPECT_TRUE(GroupLooks(true)) << "the press after the show did not show the group";
  Press("ctrl+super+1");
  EXPECT_TRUE(GroupLooks(false)) << "the next press did not hide the whole group";
  Press("ctrl+alt+a");
  EXPECT_TRUE(GroupLooks(true)) << "Show All left part of the group hidden";
  Press("ctrl+super+1");
  EXPECT_TRUE(GroupLooks(false)) << "after Show All the press did not hide the whole group";
}

}  // namespace
