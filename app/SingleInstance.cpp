#include "SingleInstance.h"

#include <cstdlib>

#include "Forms.h"

namespace {

// How long a start waits for an instance that is ending to go. Under Wine a program ends
// about two seconds after its windows went, and more when it had one open.
constexpr ULONGLONG EndingWait = 10000;
// How long a "-shutdown" start waits for the running instance to take its request.
constexpr ULONGLONG ShutdownTakenWait = 3000;
// The start before this one may spend the whole wait for an ending instance and the whole
// wait for a held settings file under the lock.
constexpr DWORD StartLockWait = static_cast<DWORD>(EndingWait + HeldFileWait) + 5000;
// Per session, as the instance is.
constexpr char StartLockName[] = "Local\\VelmoraStart";

TStartLock* StartsLock = nullptr;

// The instance that takes requests, passing over any that is ending; *ending tells whether
// one was passed over.
HWND FindRunningInstance(bool* ending = nullptr) {
  if (ending) *ending = false;
  for (HWND window = FindWindowExA(nullptr, nullptr, ApplicationWindowClass, ApplicationTitle); window;
       window = FindWindowExA(nullptr, window, ApplicationWindowClass, ApplicationTitle)) {
    if (!ui::ApplicationEnding(window)) return window;
    if (ending) *ending = true;
  }
  return nullptr;
}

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
  // A request to an instance that is ending would be lost with it, and this start with it:
  // wait for that one to go (it stops its hooks first), then start. One that does not go in
  // time no longer serves anyone either.
  bool ending = false;
  HWND running = FindRunningInstance(&ending);
  const ULONGLONG deadline = GetTickCount64() + EndingWait;
  while (!running && ending && GetTickCount64() < deadline) {
    Sleep(50);
    running = FindRunningInstance(&ending);
  }
  if (!running) return true;
  if (!PostMessageA(running, WM_SHOWINSTANCE, 0, 0)) {
    const std::string text = SysErrorMessage(GetLastError());
    // The plain message dialog: no owner (so centred on the screen), no icon.
    MessageBoxA(nullptr, text.c_str(), ApplicationTitle, MB_OK | MB_TASKMODAL);
  }
  return false;
}

TStartLock::TStartLock() : mutex_(CreateMutexA(nullptr, FALSE, StartLockName)) {
  StartsLock = this;
  if (!mutex_) return;
  const DWORD result = WaitForSingleObject(mutex_.get(), StartLockWait);
  // Abandoned: a start that died before it could be found; this one owns the lock now.
  owned_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

TStartLock::~TStartLock() {
  Release();
  if (StartsLock == this) StartsLock = nullptr;
}

void TStartLock::Release() {
  if (owned_) ReleaseMutex(mutex_.get());
  owned_ = false;
}

void StartDecided() {
  if (StartsLock) StartsLock->Release();
}

void ShutdownRunningInstance() {
  HWND running = FindRunningInstance();
  if (!running || !PostMessageA(running, WM_SHUTDOWNINSTANCE, 0, 0)) return;
  // Until the instance has taken the request it still looks like a running one, and a start
  // right after this one would hand its request to an instance about to end. A box of the
  // instance's own ignores the request: the wait is bounded.
  const ULONGLONG deadline = GetTickCount64() + ShutdownTakenWait;
  while (IsWindow(running) && !ui::ApplicationEnding(running) && GetTickCount64() < deadline) Sleep(20);
}

std::string FirstParameter() { return __argc > 1 ? __argv[1] : ""; }
