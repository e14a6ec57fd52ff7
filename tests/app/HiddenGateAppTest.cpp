// The real velmora.exe with its hidden programs behind the password: every way a user has of
// showing them, the hotkeys and the items of both tray menus, typed and clicked for real.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AppHarness.h"
#include "Fixtures.h"
#include "md5.h"

namespace {

using namespace std::chrono_literals;
using apptest::Answers;
using apptest::ClickWindow;
using apptest::FindChild;
using apptest::HandledPosts;
using apptest::SettingsFileGuard;
using apptest::VelmoraProcess;
using apptest::Visible;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

class HiddenProgramsGate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }
  void TearDown() override { fixtures::RunUnix("xdotool mousemove 700 500"); }

  void Press(const char* keys) { ASSERT_TRUE(fixtures::KeyTo(bystander_.Window(), keys)); }

  // A real click on the tray icon with this button, then the keys in the menu it opens.
  void Choose(int button, const std::string& keys) {
    ASSERT_TRUE(app_.ChooseFromTrayMenu(button, keys));
  }

  HWND WaitForGate() {
    HWND gate = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return Visible(gate = app_.FormWindow("Checking Access")); }, 10s)) << "not asked";
    return gate;
  }

  SettingsFileGuard settings_;
  VelmoraProcess app_;
  HelperProcess bystander_;
};

// Each way asks once. Cancel leaves the program hidden and on offer, which the right password
// on the same way then proves by showing it.
TEST_F(HiddenProgramsGate, EveryWayOfShowingAsksOnceAndShowsOnlyAfterThePassword) {
  const std::string folder = fixtures::ExeFolder();
  settings_.Write("[Main]\r\nProtectHidden=1\r\nPasswordHash=" + PasswordHashOf("secret") +
                  "\r\n[Shortcuts]\r\nShowAll=65,3,Ctrl + Alt + A\r\n[Group0]\r\nOne=" + folder + "groupone.exe\r\n");
  app_ = VelmoraProcess::Start({"-background"});
  // The programs that get keys start once the hooks are set and the tray icon is in place.
  ASSERT_TRUE(app_.WaitUntilReady()) << "no hooks or no tray icon";
  const HWND settings = app_.WaitForForm("Velmora");
  ASSERT_NE(settings, nullptr);
  bystander_ = HelperProcess::WinHost({"visible|Velmora Gate Bystander|||100,120,300,180"});
  HelperProcess single = HelperProcess::WinHost({"visible|Velmora Gate Single|||620,120,300,180"});
  HelperProcess grouped = HelperProcess::Start("groupone.exe", {"visible|Velmora Gate Grouped|||620,420,300,180"});

  struct Way {
    const char* name;
    bool group;  // else the single window
    std::function<void()> show;
  };
  const Way ways[] = {
      {"show-last hotkey", false, [&] { Press("super+Return"); }},
      {"show-all hotkey", false, [&] { Press("ctrl+alt+a"); }},
      {"group hotkey", true, [&] { Press("ctrl+super+1"); }},
      {"right menu, Show Program", false, [&] { Choose(3, "p Return"); }},
      {"right menu, Show Group", true, [&] { Choose(3, "g Return"); }},
      {"right menu, Show All", true, [&] { Choose(3, "a"); }},
      {"left menu, program", false, [&] { Choose(1, "Down Return"); }},
      {"left menu, group", true, [&] { Choose(1, "Down Return"); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const HWND shown = way.group ? grouped.Window() : single.Window();
    if (way.group) {
      Press("ctrl+super+1");
    } else {
      ASSERT_TRUE(fixtures::FocusWindow(single.Window()));
      ASSERT_TRUE(fixtures::KeyTo(single.Window(), "super+Escape"));
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(shown); }, 10s)) << "not hidden";
    // Its hide goes on for a while under Wine.
    ASSERT_TRUE(Answers(shown));

    way.show();
    HWND gate = WaitForGate();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(ClickWindow(FindChild(gate, "Button", "Cancel")));
    ASSERT_TRUE(WaitUntil([&] { return app_.FormWindow("Checking Access") == nullptr; }, 5s));
    // What the program does after the answer, posted to itself among it, it has done once
    // it has taken up its posts.
    ASSERT_TRUE(HandledPosts(settings));
    EXPECT_EQ(app_.FormWindow("Checking Access"), nullptr) << "asked again";
    EXPECT_FALSE(apptest::VisibleOnceSettled(shown)) << "shown without the password";

    way.show();
    gate = WaitForGate();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(apptest::TypeInto(gate, "secret"));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(shown) != 0; }, 10s)) << "not shown after the password";
    ASSERT_TRUE(WaitUntil([&] { return app_.FormWindow("Checking Access") == nullptr; }, 5s));
    ASSERT_TRUE(HandledPosts(settings));
    EXPECT_EQ(app_.FormWindow("Checking Access"), nullptr) << "asked again";
    if (HasFailure()) return;
  }
}

}  // namespace
