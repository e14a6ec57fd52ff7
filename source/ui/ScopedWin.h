// Owners for the handle kinds the UI layer creates. Each frees its handle exactly once.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <utility>

namespace ui {

// A handle with its release function; empty when it holds the type's null value.
template <class H, auto Release>
class Scoped {
 public:
  Scoped() = default;
  explicit Scoped(H handle) : handle_(handle) {}
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  Scoped(Scoped&& other) noexcept : handle_(std::exchange(other.handle_, H{})) {}
  Scoped& operator=(Scoped&& other) noexcept {
    reset(std::exchange(other.handle_, H{}));
    return *this;
  }
  ~Scoped() { reset(); }

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != H{}; }
  H release() { return std::exchange(handle_, H{}); }
  void reset(H handle = H{}) {
    if (handle_ != H{} && handle_ != handle) Release(handle_);
    handle_ = handle;
  }

 private:
  H handle_{};
};

namespace detail {
inline void DeleteGdi(HGDIOBJ object) { DeleteObject(object); }
inline void DestroyMenuHandle(HMENU menu) { DestroyMenu(menu); }
inline void DestroyIconHandle(HICON icon) { DestroyIcon(icon); }
inline void DestroyImageList(HIMAGELIST list) { ImageList_Destroy(list); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }
}  // namespace detail

// A kernel handle: NULL and INVALID_HANDLE_VALUE both mean none, as the API returns either.
class ScopedHandle : public Scoped<HANDLE, detail::CloseKernelHandle> {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : Scoped(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  bool valid() const { return get() != nullptr; }
};

using ScopedFont = Scoped<HFONT, detail::DeleteGdi>;
using ScopedBrush = Scoped<HBRUSH, detail::DeleteGdi>;
using ScopedPen = Scoped<HPEN, detail::DeleteGdi>;
using ScopedBitmap = Scoped<HBITMAP, detail::DeleteGdi>;
using ScopedMenu = Scoped<HMENU, detail::DestroyMenuHandle>;
using ScopedIcon = Scoped<HICON, detail::DestroyIconHandle>;
using ScopedImageList = Scoped<HIMAGELIST, detail::DestroyImageList>;

// Selects an object into a DC for the lifetime of the guard.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
  ~SelectGuard() { SelectObject(dc_, old_); }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// BeginPaint / EndPaint.
class PaintDC {
 public:
  explicit PaintDC(HWND wnd) : wnd_(wnd), dc_(BeginPaint(wnd, &ps_)) {}
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  ~PaintDC() { EndPaint(wnd_, &ps_); }
  HDC get() const { return dc_; }
  const RECT& Dirty() const { return ps_.rcPaint; }

 private:
  HWND wnd_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// GetDC / ReleaseDC.
class WindowDC {
 public:
  explicit WindowDC(HWND wnd) : wnd_(wnd), dc_(GetDC(wnd)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() { ReleaseDC(wnd_, dc_); }
  HDC get() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
};

// CreateCompatibleDC / DeleteDC.
class MemoryDC {
 public:
  explicit MemoryDC(HDC compatible = nullptr) : dc_(CreateCompatibleDC(compatible)) {}
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  ~MemoryDC() { DeleteDC(dc_); }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A top-down 32-bit DIB section of the given size; Bits receives its pixels (B, G, R, A).
inline HBITMAP CreateDib32(int Width, int Height, void** Bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = Width;
  info.bmiHeader.biHeight = -Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, Bits, nullptr, 0);
}

}  // namespace ui
