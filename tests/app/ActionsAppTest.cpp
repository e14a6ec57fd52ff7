// What each action of the real velmora.exe does, started as a user starts it: by its hotkey,
// typed with real keys into another program, and by the items of the tray menu's
// "Additional". Each must do its own thing and nothing that another action does.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AppCommandSpy.h"
#include "AppHarness.h"
#include "Fixtures.h"

namespace {

using namespace std::chrono_literals;
using apptest::Answers;
using apptest::HandledPosts;
using apptest::SettingsFileGuard;
using apptest::VelmoraProcess;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

// Whatever any action can do that a test can see, counted or as it is now.
struct Observed {
  int screensavers = 0;  // SC_SCREENSAVE that reached the bystander
  int monitorOffs = 0;   // SC_MONITORPOWER
  int minimizes = 0;     // SC_MINIMIZE
  int mutes = 0;
  bool bystanderShown = true;
  bool bystanderIconic = false;
  bool targetShown = true;
  bool targetRunning = true;
  bool groupOneShown = true;
  bool groupTwoShown = true;

  bool operator==(const Observed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Observed& o) {
  return out << "screensavers " << o.screensavers << ", monitor offs " << o.monitorOffs << ", minimizes "
             << o.minimizes << ", mutes " << o.mutes << ", bystander " << (o.bystanderShown ? "shown" : "hidden")
             << (o.bystanderIconic ? " iconic" : "") << ", target " << (o.targetShown ? "shown" : "hidden")
             << (o.targetRunning ? "" : " ended") << ", group 1 " << (o.groupOneShown ? "shown" : "hidden")
             << ", group 2 " << (o.groupTwoShown ? "shown" : "hidden");
}

// Nothing the bystander's windows do by themselves: a mark in its log, after whatever was
// posted to it before.
constexpr UINT MarkMessage = WM_RBUTTONDOWN;
constexpr WPARAM MarkParam = 0x7A5;

// Each row: what the user does, and what the program is to change because of it; every
// other part of Observed must stay as it was.
struct Action {
  const char* name;
  std::function<void()> prepare;  // brings about what the action works on, may be empty
  std::function<void()> act;
  std::function<void(Observed&)> effect;
};

class ActionsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
    fixtures::RunUnix("xdotool mousemove 700 500");
  }
  void TearDown() override { fixtures::RunUnix("xdotool mousemove 700 500"); }

  Observed Observe() const {
    Observed o;
    o.screensavers = static_cast<int>(bystander_.Received(WM_SYSCOMMAND, SC_SCREENSAVE));
    o.monitorOffs = static_cast<int>(bystander_.Received(WM_SYSCOMMAND, SC_MONITORPOWER));
    o.minimizes = static_cast<int>(bystander_.Received(WM_SYSCOMMAND, SC_MINIMIZE));
    o.mutes = spy_.Mutes();
    o.bystanderShown = IsWindowVisible(bystander_.Window()) != 0;
    o.bystanderIconic = IsIconic(bystander_.Window()) != 0;
    o.targetShown = IsWindowVisible(target_.Window()) != 0;
    o.targetRunning = target_.Running();
    o.groupOneShown = IsWindowVisible(groupOne_.Window()) != 0;
    o.groupTwoShown = IsWindowVisible(groupTwo_.Window()) != 0;
    return o;
  }

  // Before a check that something did not happen: the program ends what it does for the
  // event (a hotkey reaches it as a post from its hook), and every other program handles
  // what the program asked of it meanwhile.
  void LetEveryoneFinish() {
    if (app_.Running()) {
      ASSERT_TRUE(HandledPosts(settings_)) << "the program does not answer";
    }
    PostMessageA(bystander_.Window(), MarkMessage, MarkParam, 0);
    ++marks_;
    ASSERT_TRUE(WaitUntil([&] { return bystander_.Received(MarkMessage, MarkParam) == marks_; }, 10s));
    for (const HelperProcess* helper : {&target_, &groupOne_, &groupTwo_})
      if (helper->Running()) Answers(helper->Window());
  }

  // A target of its own program, hidden by the hide hotkey.
  void HideNewTarget() {
    target_ = HelperProcess::WinHost({"visible|Velmora Actions Target|||620,120,300,180"});
    HideTarget();
  }
  void HideTarget() {
    ASSERT_TRUE(fixtures::FocusWindow(target_.Window()));
    ASSERT_TRUE(fixtures::KeyTo(target_.Window(), "super+Escape"));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(target_.Window()); }, 10s)) << "the hotkey did not hide";
    // Its hide goes on for a while under Wine.
    ASSERT_TRUE(Answers(target_.Window()));
  }

  void Press(const char* keys) { ASSERT_TRUE(fixtures::KeyTo(bystander_.Window(), keys)); }

  // An item of the tray menu's "Additional", the nth from its top, chosen with the keys a user
  // presses: from the end, "Hide Icon", "Shutdown Velmora", then "Additional".
  void ChooseAdditional(int nth) {
    std::string keys = "End Up Up Right";
    for (int i = 1; i < nth; ++i) keys += " Down";
    ASSERT_TRUE(app_.ChooseFromTrayMenu(3, keys + " Return"));
  }

  SettingsFileGuard file_;
  AppCommandSpy spy_;
  VelmoraProcess app_;
  HWND settings_ = nullptr;
  HelperProcess bystander_, target_, groupOne_, groupTwo_;
  LRESULT marks_ = 0;
};

TEST_F(ActionsApp, EachActionDoesItsOwnThingAndNoOther) {
  ASSERT_TRUE(spy_.Installed()) << "no mute spy";
  const std::string folder = fixtures::ExeFolder();
  file_.Write("[Shortcuts]\r\nMinimize=78,3,Ctrl + Alt + N\r\nShowAll=65,3,Ctrl + Alt + A\r\n"
              "TerminateHidden=84,3,Ctrl + Alt + T\r\n[Group0]\r\nOne=" + folder + "groupone.exe\r\n"
              "[Group1]\r\nTwo=" + folder + "grouptwo.exe\r\n");
  app_ = VelmoraProcess::Start({"-background"});
  ASSERT_TRUE(app_.WaitUntilReady()) << "no hooks or no tray icon";
  settings_ = app_.WaitForForm("Velmora");
  ASSERT_NE(settings_, nullptr);
  // The programs that get keys start once the hooks are set and the tray icon is in place.
  bystander_ = HelperProcess::WinHost({"visible|Velmora Actions Bystander|||100,120,300,180"});
  target_ = HelperProcess::WinHost({"visible|Velmora Actions Target|||620,120,300,180"});
  groupOne_ = HelperProcess::Start("groupone.exe", {"visible|Velmora Actions Group One|||100,420,300,180"});
  groupTwo_ = HelperProcess::Start("grouptwo.exe", {"visible|Velmora Actions Group Two|||620,420,300,180"});
  ASSERT_TRUE(bystander_.Running() && target_.Running() && groupOne_.Running() && groupTwo_.Running());

  const auto restoreBystander = [&] {
    ShowWindow(bystander_.Window(), SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return !IsIconic(bystander_.Window()); }, 5s));
  };
  const Action actions[] = {
      {"hide hotkey", {}, [&] { HideTarget(); }, [](Observed& o) { o.targetShown = false; }},
      {"screensaver hotkey", {}, [&] { Press("ctrl+alt+r"); }, [](Observed& o) { ++o.screensavers; }},
      {"monitor hotkey", {}, [&] { Press("ctrl+alt+m"); }, [](Observed& o) { ++o.monitorOffs; }},
      {"mute hotkey", {}, [&] { Press("ctrl+alt+u"); }, [](Observed& o) { ++o.mutes; }},
      {"minimize hotkey", {}, [&] { Press("ctrl+alt+n"); },
       [](Observed& o) {
         ++o.minimizes;
         o.bystanderIconic = true;
       }},
      {"hotkey of the second group", restoreBystander, [&] { Press("ctrl+super+2"); },
       [](Observed& o) { o.groupTwoShown = false; }},
      {"hotkey of the first group", {}, [&] { Press("ctrl+super+1"); }, [](Observed& o) { o.groupOneShown = false; }},
      {"show-last hotkey", {}, [&] { Press("super+Return"); }, [](Observed& o) { o.targetShown = true; }},
      {"show-all hotkey", [&] { HideTarget(); }, [&] { Press("ctrl+alt+a"); },
       [](Observed& o) { o.targetShown = o.groupOneShown = o.groupTwoShown = true; }},
      {"terminate hotkey", [&] { HideTarget(); }, [&] { Press("ctrl+alt+t"); },
       [](Observed& o) { o.targetRunning = false; }},
      {"Run Screensaver", [&] { HideNewTarget(); }, [&] { ChooseAdditional(1); }, [](Observed& o) { ++o.screensavers; }},
      {"Turn Off Monitor", {}, [&] { ChooseAdditional(2); }, [](Observed& o) { ++o.monitorOffs; }},
      {"Mute Sound", {}, [&] { ChooseAdditional(3); }, [](Observed& o) { ++o.mutes; }},
      {"Terminate Hidden Programs", {}, [&] { ChooseAdditional(4); }, [](Observed& o) { o.targetRunning = false; }},
  };
  Observed expected;
  ASSERT_EQ(Observe(), expected);
  for (const Action& action : actions) {
    SCOPED_TRACE(action.name);
    if (action.prepare) action.prepare();
    if (HasFatalFailure()) return;
    LetEveryoneFinish();
    expected = Observe();
    action.act();
    if (HasFatalFailure()) return;
    action.effect(expected);
    EXPECT_TRUE(WaitUntil([&] { return Observe() == expected; }, 10s)) << "expected " << expected << "\nseen     "
                                                                       << Observe();
    LetEveryoneFinish();
    ASSERT_EQ(Observe(), expected);
  }
  // What a late part of an action might still do, the program ends first.
  app_.End();
  LetEveryoneFinish();
  EXPECT_EQ(Observe(), expected);
}

}  // namespace
