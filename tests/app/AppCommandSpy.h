// What appcommandspy.dll and the tests that install it share.
#pragma once

#include <windows.h>

constexpr char AppCommandSpyMapping[] = "VelmoraTestAppCommandSpy";
constexpr unsigned AppCommandCount = 64;

struct AppCommandCounts {
  volatile LONG Sent[AppCommandCount];  // by APPCOMMAND_ code
};
