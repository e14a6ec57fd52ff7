// Answers the message boxes this process shows under the application's title.
#pragma once

#include <windows.h>

#include <string>

#include "Fixtures.h"
#include "Forms.h"
#include "Timer.h"

// Each box titled as the application is, answered with OK by a timer: a box's own modal
// loop dispatches the ticks of this thread.
class MessageBoxCloser {
 public:
  MessageBoxCloser() : title_(ui::Application().Title()), timer_(nullptr, 50, true) {
    timer_.OnTimer = [this](ui::TComponent*) {
      HWND box = fixtures::MessageBoxOf(GetCurrentProcessId());
      char title[64] = {};
      if (box) GetWindowTextA(box, title, sizeof title);
      if (box && title == title_ && box != last_) {
        last_ = box;
        ++count;
        fixtures::AnswerMessageBox(box, IDOK);
      }
    };
  }
  int count = 0;

 private:
  std::string title_;
  ui::TTimer timer_;
  HWND last_ = nullptr;
};
