// The fixtures' own behaviour where a fault of theirs would show up elsewhere, far from its
// cause: in another test, or in the next test of the same world.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Fixtures.h"

using namespace std::chrono_literals;

namespace {

// Events of the test are inheritable and never set: a handle number that Wine took for one of
// its own objects after the event was closed is neither.
HANDLE NewEvent() {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  return CreateEventA(&inheritable, TRUE, FALSE, nullptr);
}

bool IsTheEvent(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) &&
         WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
}

// What a start of a Unix program hands back under Wine is left over from earlier calls: after
// a start of a Windows program from the same place it is that start's thread handle and ids,
// and by then the thread handle's number belongs to a newer handle of the test.
TEST(Launch, AUnixStartLeavesTheHandlesOfTheTestOpen) {
  const std::string quiet = "\"C:\\windows\\system32\\cmd.exe\" /c exit";
  for (int round = 0; round < 3; ++round) {
    const fixtures::Launched windows = fixtures::Launch(quiet);
    ASSERT_TRUE(windows.started);
    // Enough new handles that one of them takes the number of the thread handle just closed.
    std::vector<HANDLE> events;
    for (int i = 0; i < 16; ++i) events.push_back(NewEvent());
    const fixtures::Launched unix = fixtures::Launch("/bin/sh -c true");
    EXPECT_TRUE(unix.started);
    EXPECT_EQ(unix.process, nullptr);
    EXPECT_EQ(unix.pid, 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fixtures::RunUnix("xdotool getmouselocation"), 0);
    for (HANDLE event : events) EXPECT_TRUE(IsTheEvent(event)) << "round " << round << ", handle " << event;
    EXPECT_NE(WaitForSingleObject(windows.process, 0), WAIT_FAILED);
    WaitForSingleObject(windows.process, 30000);
    CloseHandle(windows.process);
    for (HANDLE event : events) CloseHandle(event);
  }
}

// A command that hangs must not act later, in another step or test: it ends at the timeout.
TEST(RunUnix, ACommandStillRunningAtTheTimeoutIsEnded) {
  const char* folder = std::getenv("VELMORA_WORLD_DIR");
  const std::string pidFile = std::string(folder && *folder ? folder : "/tmp") + "/fixtures-test-" +
                              std::to_string(GetCurrentProcessId());
  EXPECT_EQ(fixtures::RunUnix("sh -c 'echo $$ >" + pidFile + "; exec sleep 60'", 1000), -1);
  EXPECT_TRUE(fixtures::WaitUntil([&] { return fixtures::RunUnix("kill -0 $(cat " + pidFile + ")") == 1; }, 10s));
  fixtures::RunUnix("rm -f " + pidFile);
}

// A click must not depend on where the pointer was: the second click falls where the first
// left it.
TEST(XClick, ClicksWhereThePointerAlreadyIs) {
  fixtures::HelperProcess host = fixtures::HelperProcess::WinHost({"visible|Clicked twice||||200,200,320,200"});
  ASSERT_TRUE(host.Running());
  RECT r;
  ASSERT_TRUE(GetWindowRect(host.Window(), &r));
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  for (LRESULT click = 1; click <= 2; ++click) {
    EXPECT_TRUE(fixtures::XClick(x, y, 3)) << "click " << click;
    EXPECT_TRUE(fixtures::WaitUntil([&] { return host.Received(WM_RBUTTONDOWN) == click; }))
        << "click " << click << " reached the window " << host.Received(WM_RBUTTONDOWN) << " times";
  }
}

}  // namespace
