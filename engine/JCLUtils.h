// Windows versions, processes and the paths of their executables, window titles.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One running process: its executable path (or a name where no path can be read).
struct TProcessEntry {
  std::string Text;
  DWORD ProcessId = 0;
};
// Processes in the order the system enumerates them; repeats allowed.
using TProcessList = std::vector<TProcessEntry>;

// Tests of the Windows version read once at start-up (GetVersionExA).
bool IsWindowsNT3();
bool IsWindowsNT4();
bool IsWindows2000OrLater();
bool IsWindowsXP();

// Full executable path of the process; "" when it cannot be opened or read.
std::string ProcessPathFromPid(DWORD ProcessId);

// Appends the running processes to List (not emptied first); false when listing failed.
bool ListRunningProcesses(TProcessList& List);
// The processes of one snapshot, each with the bare executable name it reports; no
// process is opened. False when there is no snapshot.
bool SnapshotProcesses(TProcessList& List);
// What ListProcessesToolHelp lists for a process of the snapshot.
std::string ToolHelpProcessText(DWORD ProcessId, const std::string& ExeFile);
bool ListProcessesToolHelp(TProcessList& List);
bool ListProcessesPsapi(TProcessList& List);

// Path (or name) of the process that owns the window; "" when none is found.
std::string ProcessPathFromWindow(HWND Wnd);

// The window's title cut to 127 characters; "" when it cannot be read.
std::string WindowCaptionText(HWND Wnd);
