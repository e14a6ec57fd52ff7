/*
 * Each TTimer takes a fresh id from a counter that starts at 1 and registers itself in a shared id
 * map. Every timer is set on one message-only window, whose procedure looks up the WM_TIMER id in
 * that map and runs OnTimer, showing any exception. Update always kills the timer before setting
 * it again, so enabling it or changing the interval restarts it. An interval of 0, or a disabled
 * timer, leaves it stopped.
 */
#include "Timer.h"

#include <map>

namespace ui {

namespace {

std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}

LRESULT CALLBACK TimerWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_TIMER) return DefWindowProcA(wnd, msg, wParam, lParam);
  auto found = Timers().find(wParam);
  // A tick for an id that is no longer in the map is ignored.
  if (found == Timers().end()) return 0;
  try {
    if (found->second->OnTimer) found->second->OnTimer(found->second);
  } catch (const std::exception& error) {
    ShowException(error);
  }
  return 0;
}

// One hidden window receives the ticks of every timer.
HWND TimerWindow() {
  static HWND wnd = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TimerWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ui.TimerWindow";
    RegisterClassExA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
  }();
  return wnd;
}

}  // namespace

TTimer::TTimer(TComponent* Owner, UINT interval, bool enabled)
    : TComponent(Owner), interval_(interval), enabled_(enabled) {
  static UINT_PTR nextId = 1;
  id_ = nextId++;
  Timers()[id_] = this;
  Update();
}

TTimer::~TTimer() {
  KillTimer(TimerWindow(), id_);
  Timers().erase(id_);
}

void TTimer::SetInterval(UINT interval) {
  interval_ = interval;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::Update() {
  KillTimer(TimerWindow(), id_);
  if (enabled_ && interval_ > 0) SetTimer(TimerWindow(), id_, interval_, nullptr);
}

}  // namespace ui
