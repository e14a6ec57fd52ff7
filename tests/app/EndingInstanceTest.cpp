// The real velmora.exe as it ends: a start that comes while the running instance is ending
// must not hand its request to that instance, which would take it along.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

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
TEST(EndingInstance, AStartWhileTheInstanceEndsRunsOnceItHasGone) {
  ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s)) << "a Velmora instance is running";
  SettingsFileGuard settings;  // none: the settings window shows at start
  VelmoraProcess old = VelmoraProcess::Start();
  const HWND oldApp = old.WaitForAppWindow();
  ASSERT_NE(oldApp, nullptr);
  ASSERT_TRUE(old.WaitUntilReady()) << "no hooks or no tray icon";
  const HWND window = old.WaitForForm("Velmora");
  ASSERT_TRUE(WaitUntil([&] { return Visible(window); }, 5s));

  VelmoraProcess shutdown = VelmoraProcess::Start({"-shutdown"});
  ASSERT_TRUE(shutdown.WaitForExit(10s).has_value());
  // Ending: its hooks are stopped and its settings window hidden; its application window
  // stays for two seconds more, until its process ends.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, 10s)) << "the settings window stayed";
  ASSERT_TRUE(IsWindow(oldApp)) << "ended before the new start could meet it";
  VelmoraProcess next = VelmoraProcess::Start();
  HWND nextApp = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (nextApp = next.WaitForAppWindow(0ms)) != nullptr || !next.Running(); }, 15s));
  ASSERT_NE(nextApp, nullptr) << "the start was lost with the ending instance";
  // Not beside it: the new instance begins once the old one, its hooks and its icon are gone.
  EXPECT_FALSE(IsWindow(oldApp)) << "started beside the ending instance";
  EXPECT_TRUE(old.WaitForExit(15s).has_value()) << "the old instance did not end";
  EXPECT_TRUE(next.WaitUntilReady()) << "no hooks or no tray icon";
  EXPECT_TRUE(WaitUntil([&] { return Visible(next.FormWindow("Velmora")); }, 5s));
  EXPECT_EQ(apptest::FindInstanceWindow(), nextApp);
}

}  // namespace
