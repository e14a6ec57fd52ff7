// What one key event costs in KEYBOARDPROC, next to a hook procedure that only calls
// the next hook, measured in one run. Not a test: figures depend on the machine.
//   kestrin_bench [iterations]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HookRecord.h"

namespace {

LRESULT CALLBACK BareHook(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }

double NanosecondsPerCall(HOOKPROC proc, WPARAM vk, LPARAM flags, int iterations, bool drain) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  double ticks = 0;
  constexpr int Batch = 1000;  // a matching press posts a message: empty the queue between batches
  for (int done = 0; done < iterations; done += Batch) {
    QueryPerformanceCounter(&start);
    for (int i = 0; i < Batch; ++i) proc(HC_ACTION, vk, flags);
    QueryPerformanceCounter(&end);
    ticks += static_cast<double>(end.QuadPart - start.QuadPart);
    if (drain) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, WM_HOOKEVENT, WM_HOOKEVENT, PM_REMOVE)) {
      }
    }
  }
  return ticks * 1e9 / static_cast<double>(frequency.QuadPart) / iterations;
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 50000;
  HMODULE kestrin = LoadLibraryA("kestrin.dll");
  if (!kestrin) {
    std::printf("kestrin.dll not found\n");
    return 1;
  }
  auto block = reinterpret_cast<TGetHookRecPointer>(reinterpret_cast<void*>(GetProcAddress(kestrin, "GETHOOKRECPOINTER")))();
  auto keyboard = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(kestrin, "KEYBOARDPROC")));
  if (!block || !keyboard) {
    std::printf("kestrin.dll has no block\n");
    return 1;
  }
  HWND window = CreateWindowExA(0, "STATIC", "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

  // A usual configuration: the default hotkeys with the Windows key, one group hotkey.
  THookRecord saved;
  std::memcpy(&saved, block, sizeof saved);
  std::memset(block->HotKeys, 0, sizeof block->HotKeys);
  block->KeyboardHook = 0;
  block->MainWindow = Handle32(window);
  block->HotKeys[1] = (hkmWin << 16) | VK_ESCAPE;
  block->HotKeys[2] = (hkmWin << 16) | VK_RETURN;
  block->HotKeys[3] = (hkmWin << 16) | VK_DELETE;
  block->HotKeys[8] = (hkmWin << 16) | '1';
  block->HotKeys[0] = VK_F12;  // no modifiers, so that a plain press matches

  constexpr LPARAM Release = static_cast<LPARAM>(0xC0000001u);
  struct Row {
    const char* what;
    HOOKPROC proc;
    WPARAM vk;
    LPARAM flags;
    bool drain;
  } rows[] = {
      {"bare hook (CallNextHookEx only)", BareHook, 'A', 1, false},
      {"KEYBOARDPROC, key release", keyboard, VK_ESCAPE, Release, false},
      {"KEYBOARDPROC, press of a key in no slot", keyboard, 'A', 1, false},
      {"KEYBOARDPROC, press of a slot's key, other modifiers", keyboard, VK_ESCAPE, 1, false},
      {"KEYBOARDPROC, matching press (posts WM_HOOKEVENT)", keyboard, VK_F12, 1, true},
  };
  std::printf("%d calls each\n", iterations);
  for (const Row& row : rows) {
    const double ns = NanosecondsPerCall(row.proc, row.vk, row.flags, iterations, row.drain);
    std::printf("%-55s %8.1f ns/call\n", row.what, ns);
  }
  std::memcpy(block, &saved, sizeof saved);
  return 0;
}
