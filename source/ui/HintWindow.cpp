/*
 * Shows wrapped text in a topmost popup that never takes the focus or the mouse. CalcHintRect
 * measures the text on a screen DC with the hint font and adds margins and border. ActivateHint
 * takes such a rectangle, shifts it onto the virtual desktop and shows the window there. Paint
 * draws the caption inside the same margins.
 */
#include "HintWindow.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int kMarginX = 3;
constexpr int kMarginY = 2;

// Uses the system status-bar font when the metrics can be read; otherwise the default TFont name
// and height stay.
TFont HintFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  TFont font;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font.Name = metrics.lfStatusFont.lfFaceName;
    font.Height = std::abs(metrics.lfStatusFont.lfHeight);
  }
  font.Color = clInfoText;
  return font;
}

}  // namespace

THintWindow::THintWindow(TComponent* Owner) : TWinControl(Owner, nullptr) {
  TControl::SetVisible(false);
  SetFont(HintFont());
  SetColor(clInfoBk);
  TCreateParams params;
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  // Created with zero size; ActivateHint sets the real bounds.
  CreateHandle(params, 0, 0, 0, 0);
}

RECT THintWindow::CalcHintRect(int maxWidth, const std::string& text) {
  WindowDC screen(nullptr);
  SelectGuard font(screen.get(), FontHandle());
  RECT r{0, 0, maxWidth, 0};
  DrawTextA(screen.get(), text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
  // Border and margins around the text.
  r.right += 2 * kMarginX + 2;
  r.bottom += 2 * kMarginY + 2;
  return r;
}

void THintWindow::ActivateHint(RECT rect, const std::string& text) {
  SetCaption(text);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  RECT desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  desktop.right = desktop.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  desktop.bottom = desktop.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // The right edge is clamped first, then the left, so a hint wider than the desktop starts at its
  // left edge. With desktop 0–1920, width 200 and left 1800, the hint moves to 1720.
  int left = std::max<int>(desktop.left, std::min<int>(rect.left, desktop.right - width));
  int top = std::max<int>(desktop.top, std::min<int>(rect.top, desktop.bottom - height));
  TControl::SetBounds(left, top, width, height);
  TControl::SetVisible(true);
  SetWindowPos(Handle(), HWND_TOPMOST, left, top, width, height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Invalidate();
}

LRESULT THintWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  // Mouse input passes through to the window below.
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return TWinControl::WndProc(msg, wParam, lParam);
}

void THintWindow::Paint(HDC dc, const RECT& dirty) {
  TWinControl::Paint(dc, dirty);
  RECT r;
  GetClientRect(Handle(), &r);
  InflateRect(&r, -kMarginX, -kMarginY);
  SelectGuard font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font().Color));
  DrawTextA(dc, Caption().c_str(), -1, &r, DT_NOPREFIX | DT_WORDBREAK);
}

}  // namespace ui
