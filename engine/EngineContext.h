// What the hiding engine reads of the main program: the settings window's state.
//
// To fill: TMainForm owns one, points HiddenApps, Groups (the live set) and HookRec at its own
// objects, copies its options in at each apply, and SetEngineContext(&it) once its window exists.

#pragma once

#include <windows.h>

#include <functional>

#include "HiddenAppInfo.h"
#include "HookRecord.h"
#include "ProgramsGroup.h"

struct TEngineContext {
  // The settings window: never a target of the hide actions; receives the mute command.
  HWND MainWindow = nullptr;
  // The single hidden entries.
  TOwnedObjectStack* HiddenApps = nullptr;
  // The live groups (not the edit copies).
  const TProgramsGroups* Groups = nullptr;
  bool HideTrayIcons = false;
  bool MuteOnHide = false;
  // The bound shared block; nullptr while the hook library is not bound.
  THookRecord* HookRec = nullptr;
  // The hidden-programs password gate. While it is empty the show actions refuse: a missing
  // gate must not open protected windows.
  std::function<bool()> CheckHiddenPassword;
  // Dispatches every waiting message (the application's ProcessMessages); while it is empty
  // the engine pumps this thread's queue itself.
  std::function<void()> ProcessMessages;
  // Called after an entry was pushed onto the single stack or a group's stack.
  std::function<void()> EntriesAdded;
};

// The context the actions use; while it is nullptr (the start, and after SetEngineContext(nullptr)
// in TMainForm's destructor) the actions that need it do nothing.
TEngineContext* EngineContext();
void SetEngineContext(TEngineContext* Context);

// Changes at every SetEngineContext. The objects a context names (its stacks and groups, and
// the edit copies of the groups beside them) live at least as long as it is set, so a caller
// that dispatched messages (a password gate) and finds the same serial may still use what it
// held before; with another serial it must let go.
unsigned EngineContextSerial();
