// The actions behind the hook events and the tray menus: hiding and showing single windows
// and program groups, terminating hidden programs, and the system actions.
//
// All of them run on the user-interface thread and work on the state that EngineContext()
// names; those that need that state do nothing without a context.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "WinAPIUtils.h"

class THiddenAppInfo;
class TOwnedObjectStack;
class TProgramsGroup;

// True while the program considers the sound muted by itself; the hide actions toggle the
// mute only while it is false. Nothing sets it yet.
extern bool SoundMuted;

// Whether Text names the shell's process: it contains "explorer.exe", in any case of the
// ASCII letters.
bool ContainsExplorerExe(const std::string& Text);

// The window's class name (at most 255 characters); "" when it cannot be read.
std::string GetWindowClassName(HWND Wnd);

// Single windows.
void HideActiveWindow();
void HideGivenWindow(HWND Wnd);
void ShowLastHidden(bool AskPassword);
// The process's oldest entry that holds windows, with the buttons of its entries kept for
// buttons alone; only those buttons when it has no other entry.
void ShowHiddenByProcess(DWORD ProcessId, bool AskPassword);
// Every entry, newest first, until none with windows is left; those kept for buttons are
// tried once each.
void ShowAllHidden();
void TerminateHidden();

// The system as a whole.
void ToggleMute();
void RunScreensaver();
void TurnOffMonitor();
void MinimizeActiveWindow();

// Every entry that leaves its stack for good goes through here, already taken out of Stack:
// its notification-area buttons are shown first. The ones the toolbar does not take keep
// the entry, with them alone (no windows, no process), at the bottom of Stack, so that a
// later show still brings them back; Stack is touched only while the engine's context
// stays the one of the call. True when the entry is gone. Budget: what is left of the
// action's time with the toolbar.
bool ReleaseHiddenEntry(std::unique_ptr<THiddenAppInfo> Entry, TOwnedObjectStack& Stack,
                        const TTrayBudget& Budget = TTrayBudget());

// Program groups.
void ToggleGroup(TProgramsGroup& Group);
void HideGroup(TProgramsGroup& Group);
void HideGroupProcess(TProgramsGroup& Group, DWORD ProcessId, bool HideTray);
// The group's entries as Show All shows the single ones; the group stays hidden while its
// stack holds anything (buttons the toolbar did not take), and only then.
void ShowGroup(TProgramsGroup& Group, bool AskPassword);
