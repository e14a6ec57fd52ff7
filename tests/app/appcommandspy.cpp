// A WH_CALLWNDPROC hook for the tests, set on one thread or on every process of the world:
// it counts the WM_APPCOMMAND messages that a window sends to itself (the program's mute goes
// to its own settings window, and on through the default procedure to its owners, which are
// not counted again). The counts, one per command, live in the mapping
// AppCommandSpyMapping, which the test creates; without it nothing is counted.
#include <windows.h>

#include "AppCommandSpy.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK AppCommandSpyProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (sent && sent->message == WM_APPCOMMAND && sent->wParam == reinterpret_cast<WPARAM>(sent->hwnd)) {
      const unsigned command = GET_APPCOMMAND_LPARAM(sent->lParam);
      if (HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, AppCommandSpyMapping)) {
        if (auto* counts = static_cast<AppCommandCounts*>(
                MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(AppCommandCounts)))) {
          if (command < AppCommandCount) InterlockedIncrement(&counts->Sent[command]);
          UnmapViewOfFile(counts);
        }
        CloseHandle(mapping);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
