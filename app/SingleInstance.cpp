#include "SingleInstance.h"

#include <cstdlib>

namespace {

HWND FindRunningInstance() { return FindWindowA(ApplicationWindowClass, ApplicationTitle); }

}  // namespace

std::string SysErrorMessage(DWORD error) {
  char buffer[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                      0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return text;
}

bool CheckSingleInstance() {
  HWND running = FindRunningInstance();
  if (!running) return true;
  if (!PostMessageA(running, WM_SHOWINSTANCE, 0, 0)) {
    const std::string text = SysErrorMessage(GetLastError());
    // The plain message dialog: no owner (so centred on the screen), no icon.
    MessageBoxA(nullptr, text.c_str(), ApplicationTitle, MB_OK | MB_TASKMODAL);
  }
  return false;
}

void ShutdownRunningInstance() {
  if (HWND running = FindRunningInstance()) PostMessageA(running, WM_SHUTDOWNINSTANCE, 0, 0);
}

std::string FirstParameter() { return __argc > 1 ? __argv[1] : ""; }
