/*
 * Draws the program's icons at run time with GDI. Each picture function issues shapes through a
 * Painter on a canvas four times the icon size. MakeIcon renders the same picture twice, once in
 * colour and once in white on black for coverage, then averages each 4 x 4 block into one pixel
 * with straight alpha and builds an icon from that plus an all-zero mask. CreateNavigationIcon and
 * CreateButtonGlyph only choose the picture, its colours and the size, and hand the new icon to
 * the caller.
 */
#include "Artwork.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "ScopedWin.h"

namespace {

// Drawn four times larger and averaged down, so edges come out smooth.
constexpr int kScale = 4;

// The same shapes are painted twice: in colour, and in white on black for coverage.
class Painter {
 public:
  // The painter does not own dc; in mask mode every colour it is given is replaced by white.
  Painter(HDC dc, bool mask) : dc_(dc), mask_(mask) {}

  // A radius of 0 gives square corners, which is how Rect is drawn.
  void RoundRect(int l, int t, int r, int b, int radius, COLORREF fill, COLORREF line = CLR_NONE,
                 int width = 0) {
    Select(fill, line, width);
    ::RoundRect(dc_, l, t, r, b, radius, radius);
  }
  void Rect(int l, int t, int r, int b, COLORREF fill) { RoundRect(l, t, r, b, 0, fill); }
  void Ellipse(int l, int t, int r, int b, COLORREF fill, COLORREF line = CLR_NONE,
               int width = 0) {
    Select(fill, line, width);
    ::Ellipse(dc_, l, t, r, b);
  }
  void Polygon(const std::vector<POINT>& points, COLORREF fill) {
    Select(fill, CLR_NONE, 0);
    ::Polygon(dc_, points.data(), static_cast<int>(points.size()));
  }
  // The pen lives only for this call; SelectGuard restores the previous pen before the pen is
  // freed.
  void Line(int x1, int y1, int x2, int y2, COLORREF color, int width) {
    ui::ScopedPen pen(CreatePen(PS_SOLID, width, mask_ ? RGB(255, 255, 255) : color));
    ui::SelectGuard select(dc_, pen.get());
    MoveToEx(dc_, x1, y1, nullptr);
    LineTo(dc_, x2, y2);
  }

 private:
  // Every shape gets a new brush and pen, and reset frees the ones before. CLR_NONE as the line
  // colour selects a null pen, so no outline is drawn. In mask mode everything is white, so
  // coverage is the union of all shapes whatever their colours.
  void Select(COLORREF fill, COLORREF line, int width) {
    COLORREF white = RGB(255, 255, 255);
    brush_.reset(CreateSolidBrush(mask_ ? white : fill));
    pen_.reset(line == CLR_NONE ? CreatePen(PS_NULL, 0, 0)
                                : CreatePen(PS_SOLID, width, mask_ ? white : line));
    SelectObject(dc_, brush_.get());
    SelectObject(dc_, pen_.get());
  }
  HDC dc_;
  bool mask_;
  // The brush and pen last selected into dc_, kept alive while they may still be in use there.
  ui::ScopedBrush brush_;
  ui::ScopedPen pen_;
};

// A window picture: frame, title bar and body.
void Window(Painter& p, int l, int t, int r, int b, COLORREF title) {
  // The title bar repeats the frame's rounded top; the Rect then squares off its lower corners,
  // and the Line redraws the divider that the Rect painted over.
  p.RoundRect(l, t, r, b, 14, RGB(255, 255, 255), RGB(90, 98, 112), 4);
  p.RoundRect(l, t, r, t + 22, 14, title, RGB(90, 98, 112), 4);
  p.Rect(l + 2, t + 12, r - 2, t + 22, title);
  p.Line(l, t + 21, r - 1, t + 21, RGB(90, 98, 112), 4);
  // Three lines of content.
  for (int i = 0; i < 3; ++i) p.Rect(l + 12, t + 34 + i * 14, r - 12 - i * 14, t + 40 + i * 14, RGB(200, 206, 216));
}

void DrawSingleWindow(Painter& p) {
  // A 100 x 86 window; the badge disc below reaches past its lower right corner.
  Window(p, 10, 14, 110, 100, RGB(45, 107, 196));
  // The hide badge: a red disc with a bar.
  p.Ellipse(70, 66, 122, 118, RGB(214, 48, 49), RGB(255, 255, 255), 5);
  p.Rect(82, 88, 110, 97, RGB(255, 255, 255));
}

void DrawGroups(Painter& p) {
  // Three windows, each stepped 18 right and 20 down from the one before.
  Window(p, 6, 6, 84, 72, RGB(230, 126, 34));
  Window(p, 24, 26, 102, 92, RGB(39, 174, 96));
  Window(p, 42, 46, 122, 114, RGB(45, 107, 196));
}

void DrawAdditional(Painter& p) {
  // A monitor with its stand.
  p.RoundRect(8, 14, 120, 90, 12, RGB(60, 66, 80));
  // The screen is inset 8 pixels inside the monitor's rounded case.
  p.Rect(16, 22, 112, 80, RGB(52, 120, 220));
  p.Polygon({{52, 90}, {76, 90}, {82, 106}, {46, 106}}, RGB(60, 66, 80));
  p.RoundRect(32, 104, 96, 114, 6, RGB(60, 66, 80));
  // A crescent moon on the screen: screensaver and monitor off.
  p.Ellipse(38, 30, 82, 74, RGB(250, 215, 80));
  // A disc in the screen's own blue, drawn over the yellow one, leaves a crescent; in the mask
  // render both are white, so coverage stays the full disc.
  p.Ellipse(52, 24, 94, 66, RGB(52, 120, 220));
}

void DrawSettings(Painter& p) {
  // The centre of the 128 x 128 canvas (32 x kScale).
  constexpr int cx = 64, cy = 64;
  const COLORREF steel = RGB(104, 114, 130);
  // Eight teeth around a wheel, then the hole.
  for (int i = 0; i < 8; ++i) {
    // Teeth every 45 degrees.
    double a = i * 3.14159265358979 / 4;
    double c = std::cos(a), s = std::sin(a);
    // Rotates a point given along and across the tooth's axis. Example: i = 2 gives c = 0 and s =
    // 1, so at(56, 8) is (64 - 8, 64 + 56) = (56, 120).
    auto at = [&](double along, double across) {
      return POINT{static_cast<LONG>(cx + along * c - across * s),
                   static_cast<LONG>(cy + along * s + across * c)};
    };
    // A tooth 22 wide at radius 30 that narrows to 16 at radius 56.
    p.Polygon({at(30, -11), at(56, -8), at(56, 8), at(30, 11)}, steel);
  }
  // The wheel's radius of 42 covers the inner ends of the teeth.
  p.Ellipse(cx - 42, cy - 42, cx + 42, cy + 42, steel);
  p.Ellipse(cx - 17, cy - 17, cx + 17, cy + 17, RGB(255, 255, 255), RGB(70, 78, 92), 4);
}

// The canvas starts black, so coverage is 0 wherever nothing is drawn. The pixels are copied out
// because the bitmap is freed on return.
std::vector<std::uint32_t> Render(const std::function<void(Painter&)>& draw, bool mask, int canvas) {
  void* bits = nullptr;
  ui::ScopedBitmap bitmap(ui::CreateDib32(canvas, canvas, &bits));
  ui::MemoryDC dc;
  ui::SelectGuard select(dc.get(), bitmap.get());
  RECT all{0, 0, canvas, canvas};
  FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  {
    Painter painter(dc.get(), mask);
    draw(painter);
    // Stock objects replace the painter's own pen and brush in the DC before the painter frees
    // them.
    SelectObject(dc.get(), GetStockObject(NULL_PEN));
    SelectObject(dc.get(), GetStockObject(NULL_BRUSH));
  }
  // Finishes any batched GDI drawing before the DIB memory is read directly.
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  return {pixels, pixels + canvas * canvas};
}

// Example: size 32 gives a 128 canvas, and each output pixel averages 16 samples.
HICON MakeIcon(const std::function<void(Painter&)>& draw, int size) {
  const int canvas = size * kScale;
  std::vector<std::uint32_t> color = Render(draw, false, canvas);
  std::vector<std::uint32_t> coverage = Render(draw, true, canvas);

  void* bits = nullptr;
  ui::ScopedBitmap image(ui::CreateDib32(size, size, &bits));
  auto* out = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      unsigned a = 0, r = 0, g = 0, b = 0;
      for (int dy = 0; dy < kScale; ++dy) {
        for (int dx = 0; dx < kScale; ++dx) {
          // The sample at column x * 4 + dx and row y * 4 + dy of the large canvas.
          size_t i = static_cast<size_t>((y * kScale + dy) * canvas + x * kScale + dx);
          // The low byte of a mask pixel: 255 where a shape was drawn and 0 where the canvas
          // stayed black.
          unsigned cover = coverage[i] & 0xFF;
          a += cover;
          r += ((color[i] >> 16) & 0xFF) * cover;
          g += ((color[i] >> 8) & 0xFF) * cover;
          b += (color[i] & 0xFF) * cover;
        }
      }
      // An icon's colours carry straight alpha (the system weights them when it draws), so
      // the colour is the coverage-weighted mean, not the coverage-weighted sum.
      constexpr unsigned n = kScale * kScale;
      if (a != 0) {
        r /= a;
        g /= a;
        b /= a;
      }
      // Example: 8 of 16 samples covered in red 214 give a = 2040, r = 214 and alpha 2040 / 16 =
      // 127. A block that is fully empty stays 0 and is fully transparent.
      out[y * size + x] = ((a / n) << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // An all-zero mask: the alpha channel alone decides what shows.
  std::vector<BYTE> zeros(static_cast<size_t>((size + 15) / 16 * 2 * size), 0);
  // Each mask row is padded to a multiple of 16 bits: size 18 gives 4 bytes a row, and so does
  // size 32.
  ui::ScopedBitmap mask(CreateBitmap(size, size, 1, 1, zeros.data()));
  // TRUE marks an icon rather than a cursor, so the two hotspot values are not used.
  ICONINFO icon{TRUE, 0, 0, mask.get(), image.get()};
  return CreateIconIndirect(&icon);
}

}  // namespace

HICON CreateNavigationIcon(int Page) {
  switch (Page) {
    case 0: return MakeIcon(DrawSingleWindow, 32);
    case 1: return MakeIcon(DrawAdditional, 32);
    case 2: return MakeIcon(DrawSettings, 32);
    // Any page number other than 0, 1 or 2 gets the groups picture.
    default: return MakeIcon(DrawGroups, 32);
  }
}

HICON CreateButtonGlyph(TButtonGlyph Glyph, bool Disabled) {
  // On a 72 x 72 canvas, averaged down to 18 x 18.
  const COLORREF grey = RGB(128, 128, 128);
  if (Glyph == TButtonGlyph::bgCheck) {
    const COLORREF green = Disabled ? grey : RGB(0, 150, 40);
    return MakeIcon([=](Painter& p) {
      // The two strokes of the check mark meet at (28, 56).
      p.Line(12, 38, 28, 56, green, 11);
      p.Line(28, 56, 60, 16, green, 11);
    }, 18);
  }
  const COLORREF red = Disabled ? grey : RGB(204, 24, 24);
  return MakeIcon([=](Painter& p) {
    p.Line(16, 16, 56, 56, red, 11);
    p.Line(56, 16, 16, 56, red, 11);
  }, 18);
}
