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
  for (std::int32_t w : HiddenWindows) {
    HWND wnd = HandleOf<HWND>(static_cast<std::uint32_t>(w));
    if (!IsWindowVisible(wnd)) continue;
    // ShowWindow waits for the window's own thread: a program that showed its window and
    // then stopped answering would hold the keep-hidden timer until it answers. Such a
    // window is left for a later tick. The wait stays below the timer's 10 ms, or back-to-back
    // ticks would starve every loop that drains the message queue.
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutA(wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5, &ignored)) continue;
    ShowWindow(wnd, SW_HIDE);
  }
}

bool THiddenAppInfo::AnyVisible() const {
  for (std::int32_t w : HiddenWindows)
    if (IsWindowVisible(HandleOf<HWND>(static_cast<std::uint32_t>(w)))) return true;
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
