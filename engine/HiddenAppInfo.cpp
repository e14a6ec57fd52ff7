#include "HiddenAppInfo.h"

#include <algorithm>

#include "HookRecord.h"

THiddenAppInfo::THiddenAppInfo(const TIntegerDynArray& Windows, DWORD ProcessId,
                               const std::string& ExeName)
    : HiddenWindows(Windows), ProcessId(ProcessId), ExeName(ExeName) {}

THiddenAppInfo* THiddenAppInfo::CreateForWindow(HWND Wnd, DWORD ProcessId,
                                                const std::string& ExeName) {
  return new THiddenAppInfo({static_cast<std::int32_t>(Handle32(Wnd))}, ProcessId, ExeName);
}

THiddenAppInfo* THiddenAppInfo::CreateForWindows(const TIntegerDynArray& Windows,
                                                 DWORD ProcessId, const std::string& ExeName) {
  return new THiddenAppInfo(Windows, ProcessId, ExeName);
}

void THiddenAppInfo::HideVisible() const {
  // A copy: a hide of one of this thread's own windows is carried out at once, with sends
  // that another thread may answer, and whatever runs meanwhile may free this entry.
  const TIntegerDynArray windows = HiddenWindows;
  for (std::int32_t w : windows) {
    HWND wnd = HandleOf<HWND>(static_cast<std::uint32_t>(w));
    // A hide still on its way is not asked for again: a hung program would collect one a tick.
    if (IsWindowShown(wnd)) ShowWindowNoWait(wnd, SW_HIDE);
  }
}

bool THiddenAppInfo::AnyVisible() const {
  for (std::int32_t w : HiddenWindows)
    if (IsWindowShown(HandleOf<HWND>(static_cast<std::uint32_t>(w)))) return true;
  return false;
}

bool THiddenAppInfo::AnyWindowExists() const {
  for (std::int32_t w : HiddenWindows)
    if (IsWindow(HandleOf<HWND>(static_cast<std::uint32_t>(w)))) return true;
  return false;
}

THiddenAppInfo* TOwnedObjectStack::Pop() {
  THiddenAppInfo* top = List.back();
  List.pop_back();
  return top;
}

void TOwnedObjectStack::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  List.erase(List.begin() + Index);
}

void TOwnedObjectStack::Insert(int Index, THiddenAppInfo* Entry) {
  List.insert(List.begin() + std::clamp(Index, 0, Count()), Entry);
}
