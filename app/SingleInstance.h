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

// How long a start waits for a settings file that another program holds: a backup or a sync
// tool holds it only for a moment.
constexpr ULONGLONG HeldFileWait = 5000;

// Held by a start from before its instance test until it knows whether it runs: it has
// routed itself past the settings file, or it carries the ending mark. Starts made together
// then test one after the other, and a later one never hands its request to an earlier one
// that is about to end because it could not read the file. The wait for it is bounded; a
// start that does not get it tests without it.
class TStartLock {
 public:
  // The newest lock of the process is its start's (see StartDecided).
  TStartLock();
  TStartLock(const TStartLock&) = delete;
  TStartLock& operator=(const TStartLock&) = delete;
  ~TStartLock();
  void Release();

 private:
  ui::ScopedHandle mutex_;
  bool owned_ = false;
};

// The start knows whether it runs: later starts may make their instance test now. Releases
// the start's lock, if it holds one; again or without one it does nothing.
void StartDecided();

// Asks a running instance, if any, to end; one that is ending already is left to it. Shows
// nothing.
void ShutdownRunningInstance();

// Only the first parameter of the command line counts, exactly as written.
std::string FirstParameter();

// The system's text for an error code, without trailing blanks, control characters and
// full stops.
std::string SysErrorMessage(DWORD error);
