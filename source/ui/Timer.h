// Timers that tick through the thread's message queue (so OnMessage sees WM_TIMER).
#pragma once

#include "Control.h"

namespace ui {

class TTimer : public TComponent {
 public:
  // Enabled from the start, as a designed timer is.
  explicit TTimer(TComponent* Owner, UINT interval = 1000, bool enabled = true);
  ~TTimer() override;

  UINT Interval() const { return interval_; }
  void SetInterval(UINT interval);
  bool Enabled() const { return enabled_; }
  // Enabling starts the interval afresh.
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

 private:
  void Update();
  UINT interval_;
  bool enabled_;
  UINT_PTR id_;
};

}  // namespace ui
