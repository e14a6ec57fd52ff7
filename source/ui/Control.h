// The roots of the UI layer: components with an owner, controls with a place on a parent,
// windowed controls with a virtual window procedure, and windowless (painted) controls.
//
// Ownership follows one rule: a component is freed by its owner, unless something frees it
// first, in which case it leaves its owner's list. Parents only place and paint children.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "ScopedWin.h"

namespace ui {

class TComponent;
class TWinControl;
class TGraphicControl;

using TNotifyEvent = std::function<void(TComponent* Sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// MK_SHIFT, MK_CONTROL, ... of the mouse message, plus MK_ALT for a held Alt key.
using TShiftState = unsigned;
using TMouseEvent =
    std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// Colours: an RGB value, or a system colour index with the top bit set.
using TColor = std::uint32_t;
constexpr TColor SystemColor(int index) { return 0x80000000u | static_cast<TColor>(index); }
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlue = 0xFF0000;  // COLORREF order: 0x00BBGGRR
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
COLORREF ColorToRGB(TColor color);

// Shows an error that escaped an event handler (the application's standard error box).
void ShowException(const std::exception& error);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = 13;  // character height in pixels
  TColor Color = clWindowText;
  TFontStyles Style = 0;

  bool operator==(const TFont&) const = default;
  HFONT Create() const;  // the caller owns the result
};

enum class TCursor { crDefault, crArrow, crHandPoint };

class TComponent {
 public:
  explicit TComponent(TComponent* Owner);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  // Frees the owned components, newest first, then leaves the owner.
  virtual ~TComponent();

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }

  std::string Name;
  std::intptr_t Tag = 0;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

class TControl : public TComponent {
 public:
  TControl(TComponent* Owner, TWinControl* Parent);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }

  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.right - bounds_.left; }
  int Height() const { return bounds_.bottom - bounds_.top; }
  const RECT& BoundsRect() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Visible here and in every parent up to the top-level window.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  void SetFontColor(TColor color);
  void SetFontStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  TCursor Cursor = TCursor::crDefault;
  // Context help text; this layer never shows it as a tooltip.
  std::string Hint;

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;

  virtual void Invalidate() = 0;

 protected:
  // The subclass reflects a change of its state in its window (or its painting).
  enum class Change { Bounds, Visible, Enabled, Caption, Font, Color };
  virtual void Changed(Change what) = 0;
  // The parent was destroyed first: forget it.
  void Orphan() { parent_ = nullptr; }

 private:
  friend class TWinControl;
  TWinControl* parent_;
  RECT bounds_{};
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  TFont font_;
  TColor color_ = clBtnFace;
};

// Window creation arguments, filled by the control classes.
struct TCreateParams {
  const char* ClassName = nullptr;  // nullptr: this layer's own window class
  DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD ExStyle = 0;
  HWND ParentWindow = nullptr;  // for top-level windows: the owner
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  HWND Handle() const { return handle_; }
  void SetFocus();
  bool Focused() const;
  bool TabStop() const;
  void SetTabStop(bool tabStop);
  void Invalidate() override;

  // The control that owns a window handle of this layer, or nullptr.
  static TWinControl* FindControl(HWND wnd);
  // Whether a message taken from the queue cannot be genuine: one that only ever comes
  // sent, because its parameters are addresses. Its parameters are not looked at. Sent
  // messages are all handled, whichever thread or program sends them.
  static bool IsStrayPost(HWND wnd, UINT msg);

  // Children in creation order (windowless ones included).
  const std::vector<TControl*>& Controls() const { return controls_; }

 protected:
  TWinControl(TComponent* Owner, TWinControl* Parent);
  // Creates the window; called once by the constructor of the concrete control.
  void CreateHandle(const TCreateParams& params, int left, int top, int width, int height);
  // Takes on a window made elsewhere (TAdoptedControl); Forget lets it go again.
  void Adopt(HWND wnd);
  void Forget();

  // The window procedure. Overrides handle what they need and pass the rest on.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Calls the window class's own procedure (or DefWindowProc for this layer's class).
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);

  // Notifications of the parent, reflected back to the control that sent them.
  virtual bool CommandNotify(WORD /*code*/) { return false; }
  virtual bool Notify(NMHDR* /*header*/, LRESULT& /*result*/) { return false; }
  // WM_CTLCOLOR* on behalf of this control: text colour and background brush (nullptr:
  // the system's colours).
  virtual HBRUSH ControlColor(HDC dc);

  // Background and windowless children; subclasses of own windows may draw more after.
  virtual void Paint(HDC dc, const RECT& dirty);
  void PaintGraphics(HDC dc, const RECT& dirty);

  void Changed(Change what) override;
  HFONT FontHandle() const { return fontHandle_.get(); }
  HBRUSH BackgroundBrush();

  bool ownClass_ = false;

 private:
  friend class TControl;
  friend class TGraphicControl;
  static LRESULT CALLBACK StaticWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  void Attach(HWND wnd);
  TGraphicControl* GraphicAt(POINT point) const;
  void MouseMove(POINT point);
  bool MouseButton(TMouseButton button, bool down, WPARAM keys, POINT point);

  HWND handle_ = nullptr;
  WNDPROC oldProc_ = nullptr;
  std::vector<TControl*> controls_;
  ScopedFont fontHandle_;
  ScopedBrush brush_;
  TColor brushColor_ = 0;
  TGraphicControl* hover_ = nullptr;
  TGraphicControl* pressed_ = nullptr;
  bool tracking_ = false;
};

// A window made by a control class of its own (outside this layer), known here for its
// place, visibility, font and hint. This layer neither subclasses nor destroys it: free the
// adopter before the window goes.
class TAdoptedControl : public TWinControl {
 public:
  TAdoptedControl(TComponent* Owner, TWinControl* Parent, HWND wnd);
  ~TAdoptedControl() override;
};

// A control without a window of its own, painted by its parent.
class TGraphicControl : public TControl {
 public:
  ~TGraphicControl() override;
  void Invalidate() override;

 protected:
  TGraphicControl(TComponent* Owner, TWinControl* Parent);
  friend class TWinControl;
  virtual void Paint(HDC dc) = 0;
  void Changed(Change what) override;
  HFONT FontHandle();

 private:
  ScopedFont font_;
  TFont fontOf_;
};

}  // namespace ui
