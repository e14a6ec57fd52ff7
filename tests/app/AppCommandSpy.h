// What appcommandspy.dll and the tests that install it share.
#pragma once

#include <windows.h>

constexpr char AppCommandSpyMapping[] = "VelmoraTestAppCommandSpy";
constexpr unsigned AppCommandCount = 64;

struct AppCommandCounts {
  volatile LONG Sent[AppCommandCount];  // by APPCOMMAND_ code
};

// Counts the commands that windows send to themselves, through the hook of appcommandspy.dll:
// on one thread (the program's user-interface thread), or on every thread of the world when
// none is given, installed then before the program starts. Wine toggles no sound of its own,
// so the mute count is what tells a test that the program muted.
class AppCommandSpy {
 public:
  explicit AppCommandSpy(DWORD thread = 0)
      : mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(AppCommandCounts),
                                    AppCommandSpyMapping)) {
    if (mapping_)
      counts_ = static_cast<AppCommandCounts*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, sizeof(AppCommandCounts)));
    // Found beside the test, which is searched first.
    library_ = LoadLibraryA("appcommandspy.dll");
    if (!library_) return;
    const auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library_, "AppCommandSpyProc")));
    if (proc) hook_ = SetWindowsHookExA(WH_CALLWNDPROC, proc, library_, thread);
  }
  AppCommandSpy(const AppCommandSpy&) = delete;
  AppCommandSpy& operator=(const AppCommandSpy&) = delete;
  ~AppCommandSpy() {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (library_) FreeLibrary(library_);
    if (counts_) UnmapViewOfFile(counts_);
    if (mapping_) CloseHandle(mapping_);
  }
  bool Installed() const { return counts_ && hook_; }
  int Mutes() const { return counts_ ? static_cast<int>(counts_->Sent[APPCOMMAND_VOLUME_MUTE]) : 0; }

 private:
  HANDLE mapping_;
  AppCommandCounts* counts_ = nullptr;
  HMODULE library_ = nullptr;
  HHOOK hook_ = nullptr;
};
