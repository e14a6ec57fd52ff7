// Icons that can be told apart by their pixels, and a log of the tray icon's events.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QzTrayIcon.h"

namespace traytest {

// A 16 x 16 icon of one colour (owned by the caller).
inline HICON SolidIcon(COLORREF color) {
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, colour);
  HBRUSH brush = CreateSolidBrush(color);
  RECT all{0, 0, 16, 16};
  FillRect(dc, &all, brush);
  SelectObject(dc, mask);
  PatBlt(dc, 0, 0, 16, 16, BLACKNESS);  // opaque everywhere
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

// The colour of the icon's centre pixel, or CLR_INVALID for no icon.
inline COLORREF CentreColor(HICON icon) {
  if (!icon) return CLR_INVALID;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(dc, canvas);
  DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
  const COLORREF color = GetPixel(dc, 8, 8);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return color;
}

inline std::string ButtonName(ui::TMouseButton button) {
  switch (button) {
    case ui::TMouseButton::mbLeft: return "L";
    case ui::TMouseButton::mbRight: return "R";
    default: return "M";
  }
}

// The shift state as letters: s(hift) c(trl) a(lt) l(eft) r(ight) m(iddle).
inline std::string ShiftName(ui::TShiftState shift) {
  std::string text;
  if (shift & MK_SHIFT) text += 's';
  if (shift & MK_CONTROL) text += 'c';
  if (shift & MK_ALT) text += 'a';
  if (shift & MK_LBUTTON) text += 'l';
  if (shift & MK_RBUTTON) text += 'r';
  if (shift & MK_MBUTTON) text += 'm';
  return text;
}

// Every event of the icon as one line: "down L l", "click", "up R rc", "dbl", "move".
struct EventLog {
  std::vector<std::string> lines;
  std::vector<POINT> points;       // of the mouse events, in order
  std::vector<ui::TComponent*> senders;

  void Attach(TQzCustomTrayIcon& tray) {
    tray.OnMouseDown = [this](ui::TComponent* s, ui::TMouseButton b, ui::TShiftState sh, int x, int y) {
      Add(s, "down " + ButtonName(b) + " " + ShiftName(sh), x, y);
    };
    tray.OnMouseUp = [this](ui::TComponent* s, ui::TMouseButton b, ui::TShiftState sh, int x, int y) {
      Add(s, "up " + ButtonName(b) + " " + ShiftName(sh), x, y);
    };
    tray.OnMouseMove = [this](ui::TComponent* s, ui::TShiftState sh, int x, int y) {
      Add(s, "move " + ShiftName(sh), x, y);
    };
    tray.OnClick = [this](ui::TComponent* s) { lines.push_back("click"), senders.push_back(s); };
    tray.OnDblClick = [this](ui::TComponent* s) { lines.push_back("dbl"), senders.push_back(s); };
  }
  void Add(ui::TComponent* sender, const std::string& line, int x, int y) {
    lines.push_back(line);
    points.push_back({x, y});
    senders.push_back(sender);
  }
  void Clear() {
    lines.clear();
    points.clear();
    senders.clear();
  }
};

}  // namespace traytest
