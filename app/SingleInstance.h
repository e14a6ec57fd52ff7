// One running instance per desktop: a second start hands its request to the first one.
#pragma once

#include <windows.h>

#include <string>

#include "ScopedWin.h"

// Posted to the running instance's application window, both parameters 0.
constexpr UINT WM_SHOWINSTANCE = 0x1400;
constexpr UINT WM_SHUTDOWNINSTANCE = 0x111E;

// One start finds another by this window: class and title of the application window.
constexpr char ApplicationWindowClass[] = "TApplication";
constexpr char ApplicationTitle[] = "Velmora";

// True when no instance runs. Otherwise asks the running one to show its settings window
// (telling the user when that fails) and returns false. An instance that is ending is not
// running: the start waits for it to go, for a bounded time.
bool CheckSingleInstance();

// Held by a start from before its instance test until its application window carries the
// title: starts made together then test one after the other, and each later one finds the
// earlier one running. The wait for it is bounded; a start that does not get it tests
// without it.
class TStartLock {
 public:
  TStartLock();
  TStartLock(const TStartLock&) = delete;
  TStartLock& operator=(const TStartLock&) = delete;
  ~TStartLock() { Release(); }
  void Release();

 private:
  ui::ScopedHandle mutex_;
  bool owned_ = false;
};

// Asks a running instance, if any, to end; one that is ending already is left to it. Shows
// nothing.
void ShutdownRunningInstance();

// Only the first parameter of the command line counts, exactly as written.
std::string FirstParameter();

// The system's text for an error code, without trailing blanks, control characters and
// full stops.
std::string SysErrorMessage(DWORD error);
