// A thread hook that a test sets on the program's user-interface thread: it counts the
// mute commands (WM_APPCOMMAND with APPCOMMAND_VOLUME_MUTE) sent to the program's windows,
// in a mapping that the test creates and reads. Wine toggles no sound of its own, so this
// is what tells a test that the program muted.
#include <windows.h>

#include "MuteWatch.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK MuteWatchProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // Only the command a window sends to itself: the default procedure passes it on to the
  // window's owner, with the first window still named as its sender.
  if (code == HC_ACTION && sent && sent->message == WM_APPCOMMAND && reinterpret_cast<HWND>(sent->wParam) == sent->hwnd &&
      GET_APPCOMMAND_LPARAM(sent->lParam) == APPCOMMAND_VOLUME_MUTE) {
    if (HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, MuteWatchMapping)) {
      if (auto* count = static_cast<LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)))) {
        InterlockedIncrement(count);
        UnmapViewOfFile(count);
      }
      CloseHandle(mapping);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
