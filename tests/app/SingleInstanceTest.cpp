// How one start finds another: a stand-in application window in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AppHarness.h"
#include "Fixtures.h"
#include "Forms.h"
#include "SingleInstance.h"

namespace {

using namespace std::chrono_literals;

// A window of class "TApplication" with the given title that counts what it receives, all
// stand-ins together; an ending one carries the mark of an application that is ending and
// counts nothing.
class StandIn {
 public:
  explicit StandIn(const char* title, bool ending = false) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &StandIn::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TApplication";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "TApplication", title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    if (ending) SetPropA(window_, ui::ApplicationEndingProperty, reinterpret_cast<HANDLE>(1));
  }
  ~StandIn() {
    RemovePropA(window_, ui::ApplicationEndingProperty);
    DestroyWindow(window_);
  }
  static int shows, shutdowns;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool counts = wParam == 0 && lParam == 0 && !ui::ApplicationEnding(hwnd);
    if (message == WM_SHOWINSTANCE && counts) ++shows;
    if (message == WM_SHUTDOWNINSTANCE && counts) ++shutdowns;
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  HWND window_ = nullptr;
};
int StandIn::shows, StandIn::shutdowns;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apptest::FindInstanceWindow(), nullptr) << "a Velmora instance is running";
    StandIn::shows = StandIn::shutdowns = 0;
  }
};

TEST_F(SingleInstance, NoInstanceRunning) {
  StandIn other("Velmora settings");  // another title is no instance
  EXPECT_TRUE(CheckSingleInstance());
  ShutdownRunningInstance();
  fixtures::PumpFor(100ms);
  EXPECT_EQ(StandIn::shows + StandIn::shutdowns, 0);
}

TEST_F(SingleInstance, SecondStartAsksToShow) {
  StandIn running("Velmora");
  EXPECT_FALSE(CheckSingleInstance());
  EXPECT_TRUE(fixtures::WaitUntil([] { return StandIn::shows == 1; }, 2s));
  EXPECT_EQ(StandIn::shutdowns, 0);
}

TEST_F(SingleInstance, ShutdownAsksToEnd) {
  StandIn running("Velmora");
  ShutdownRunningInstance();
  EXPECT_TRUE(fixtures::WaitUntil([] { return StandIn::shutdowns == 1; }, 2s));
  EXPECT_EQ(StandIn::shows, 0);
}

// An instance that is ending takes no more requests: they go to the one that runs beside it.
TEST_F(SingleInstance, RequestsPassOverAnInstanceThatIsEnding) {
  StandIn ending("Velmora", true);
  StandIn running("Velmora");
  StandIn endingToo("Velmora", true);
  EXPECT_FALSE(CheckSingleInstance());
  ShutdownRunningInstance();
  EXPECT_TRUE(fixtures::WaitUntil([] { return StandIn::shows == 1 && StandIn::shutdowns == 1; }, 2s));
}

// A start that died between its instance test and its title leaves the lock abandoned: the
// next start takes it over and lets it go, and the one after does not wait.
TEST(StartLockTest, ALockLeftByADeadStartIsTakenOverAndLetGo) {
  std::thread([] { new TStartLock; }).join();  // its thread ends holding it
  { TStartLock takenOver; }
  const auto begun = std::chrono::steady_clock::now();
  std::thread([] { TStartLock next; }).join();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
}

TEST(SysErrorMessageTest, TrimsTheSystemText) {
  const std::string text = SysErrorMessage(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
}

}  // namespace
