// The real velmora.exe as it ends: a start that comes while the running instance is ending
// must not hand its request to that instance, which would take it along.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "AppHarness.h"
#include "Fixtures.h"

namespace {

using namespace std::chrono_literals;
using apptest::SettingsFileGuard;
using apptest::VelmoraProcess;
using apptest::Visible;
using fixtures::WaitUntil;

// An update script's order: "-shutdown", then the new program, while the old one is still
// on its way out (its settings window open makes that way long under Wine).
class EndingInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s)) << "a Velmora instance is running";
    old_ = VelmoraProcess::Start();
    oldApp_ = old_.WaitForAppWindow();
    ASSERT_NE(oldApp_, nullptr);
    ASSERT_TRUE(old_.WaitUntilReady()) << "no hooks or no tray icon";
    const HWND window = old_.WaitForForm("Velmora");
    ASSERT_TRUE(WaitUntil([&] { return Visible(window); }, 5s));

    VelmoraProcess shutdown = VelmoraProcess::Start({"-shutdown"});
    ASSERT_TRUE(shutdown.WaitForExit(10s).has_value());
    // Ending: its hooks are stopped and its settings window hidden; its application window
    // stays for two seconds more, until its process ends.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, 10s)) << "the settings window stayed";
    ASSERT_TRUE(IsWindow(oldApp_)) << "ended before the new start could meet it";
  }

  SettingsFileGuard settings_;  // none: the settings window shows at start
  VelmoraProcess old_;
  HWND oldApp_ = nullptr;
};

TEST_F(EndingInstance, AStartWhileTheInstanceEndsRunsOnceItHasGone) {
  VelmoraProcess next = VelmoraProcess::Start();
  HWND nextApp = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (nextApp = next.WaitForAppWindow(0ms)) != nullptr || !next.Running(); }, 15s));
  ASSERT_NE(nextApp, nullptr) << "the start was lost with the ending instance";
  // Not beside it: the new instance begins once the old one, its hooks and its icon are gone.
  EXPECT_FALSE(IsWindow(oldApp_)) << "started beside the ending instance";
  EXPECT_TRUE(old_.WaitForExit(15s).has_value()) << "the old instance did not end";
  EXPECT_TRUE(next.WaitUntilReady()) << "no hooks or no tray icon";
  EXPECT_TRUE(WaitUntil([&] { return Visible(next.FormWindow("Velmora")); }, 5s));
  EXPECT_EQ(apptest::FindInstanceWindow(), nextApp);
}

// A double click meanwhile: both starts wait for the old instance to go, and one of them
// runs; the other is a second start and asks that one to show its settings window. Both are
// "-background" starts, whose settings window shows only on that request.
TEST_F(EndingInstance, TwoStartsWhileTheInstanceEndsGiveOneInstance) {
  VelmoraProcess starts[] = {VelmoraProcess::Start({"-background"}), VelmoraProcess::Start({"-background"})};
  ASSERT_TRUE(IsWindow(oldApp_)) << "ended before the new starts could meet it";
  ASSERT_TRUE(WaitUntil([&] { return !starts[0].Running() || !starts[1].Running(); }, 30s)) << "two instances run";
  const bool firstRuns = starts[0].Running();
  VelmoraProcess& instance = starts[firstRuns ? 0 : 1];
  const VelmoraProcess& second = starts[firstRuns ? 1 : 0];
  EXPECT_EQ(second.WaitForExit(0ms), std::optional<DWORD>(0));
  ASSERT_TRUE(instance.Running()) << "neither start runs";
  const HWND app = instance.WaitForAppWindow();
  ASSERT_NE(app, nullptr);
  EXPECT_FALSE(IsWindow(oldApp_)) << "started beside the ending instance";
  EXPECT_TRUE(instance.WaitUntilReady()) << "no hooks or no tray icon";
  EXPECT_TRUE(WaitUntil([&] { return Visible(instance.FormWindow("Velmora")); }, 10s)) << "the second start was not heard";
  EXPECT_EQ(apptest::FindInstanceWindow(), app);
}

}  // namespace
