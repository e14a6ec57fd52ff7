// One running instance per desktop: a second start hands its request to the first one.
#pragma once

#include <windows.h>

#include <string>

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

// Asks a running instance, if any, to end; one that is ending already is left to it. Shows
// nothing.
void ShutdownRunningInstance();

// Only the first parameter of the command line counts, exactly as written.
std::string FirstParameter();

// The system's text for an error code, without trailing blanks, control characters and
// full stops.
std::string SysErrorMessage(DWORD error);
