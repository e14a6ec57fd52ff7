// A small hint window: shown without taking the focus, kept on the desktop.
#pragma once

#include <string>

#include "Control.h"

namespace ui {

class THintWindow : public TWinControl {
 public:
  explicit THintWindow(TComponent* Owner);

  // The rectangle the text needs, at 0, 0, wrapped at maxWidth only.
  RECT CalcHintRect(int maxWidth, const std::string& text);
  // Shows text in rect (screen coordinates), moved back onto the desktop where it would
  // reach past its edge.
  void ActivateHint(RECT rect, const std::string& text);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC dc, const RECT& dirty) override;
};

}  // namespace ui
