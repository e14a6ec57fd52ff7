// The record of one act of hiding, and the stacks that hold such records.
//
// Handles and button ids in an entry belong to other processes: an entry never closes or
// destroys them, and they may be stale by the time it is used.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ScopedWin.h"
#include "WinAPIUtils.h"  // TIntegerDynArray

class THiddenAppInfo {
 public:
  // One hidden window. Caption, TrayButtons and Wnd stay empty until the caller sets them.
  static THiddenAppInfo* CreateForWindow(HWND Wnd, DWORD ProcessId, const std::string& ExeName);
  // Several hidden windows (a copy of the list, possibly empty).
  static THiddenAppInfo* CreateForWindows(const TIntegerDynArray& Windows, DWORD ProcessId,
                                          const std::string& ExeName);

  THiddenAppInfo(const TIntegerDynArray& Windows, DWORD ProcessId, const std::string& ExeName);

  // Hides each window of HiddenWindows that is visible now, in list order, without waiting
  // for any other thread (ShowWindowNoWait). A window whose hide is still on its way counts
  // as hidden, here and in AnyVisible.
  void HideVisible() const;
  // True when at least one window of HiddenWindows is visible; false for an empty list.
  // Dispatches nothing.
  bool AnyVisible() const;
  // True while a window of HiddenWindows exists: the windows of a program that ended are
  // gone for good, and so is all an entry could show up with.
  bool AnyWindowExists() const;

  TIntegerDynArray HiddenWindows;  // 32-bit handles, in the order collected
  DWORD ProcessId = 0;
  std::string ExeName;             // file name only; empty for group entries
  std::string Caption;             // how the tray menus list the entry
  TIntegerDynArray TrayButtons;    // notification-area command ids hidden with it
  std::uint32_t Wnd = 0;           // whose icon the tray menus show; 0 for group entries
  // The process itself, opened when a hide action recorded the entry, so that its id cannot
  // pass to another program while the entry lives; empty when it could not be opened.
  ui::ScopedHandle Process;
};

// Last in, first out. Never frees an entry: whoever takes one out (or drops the stack)
// deletes it. Element 0 is the oldest entry, the bottom of the stack.
class TOwnedObjectStack {
 public:
  TOwnedObjectStack() = default;
  TOwnedObjectStack(const TOwnedObjectStack&) = delete;
  TOwnedObjectStack& operator=(const TOwnedObjectStack&) = delete;

  void Push(THiddenAppInfo* Entry) { List.push_back(Entry); }
  // Only when Count() > 0.
  THiddenAppInfo* Pop();
  THiddenAppInfo* Peek() const { return List.empty() ? nullptr : List.back(); }
  int Count() const { return static_cast<int>(List.size()); }
  THiddenAppInfo* operator[](int Index) const { return List.at(static_cast<std::size_t>(Index)); }
  // Removes element Index; the entries above move down by one. The entry is not freed.
  void Delete(int Index);
  // Puts the entry at Index (0 to Count()); the entries from there on move up by one.
  void Insert(int Index, THiddenAppInfo* Entry);

 private:
  std::vector<THiddenAppInfo*> List;
};
