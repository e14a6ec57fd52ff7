/*
 * Implements the standard controls. Painted controls draw themselves in Paint from their own
 * fields and call Invalidate from their setters. Windowed controls create a system EDIT or BUTTON
 * window and answer its WM_COMMAND notifications in CommandNotify. TLabel keeps its bounds in step
 * with its caption and font through AdjustSize, which its constructor, setters and Changed call.
 * TEdit and TCheckBox run their change events themselves when set from code, and AcceleratorOf
 * finds the '&' access key that labels use.
 */
#include "StdControls.h"

#include <cctype>
#include <vector>

namespace ui {

char AcceleratorOf(const std::string& caption) {
  // Stops before the last character, so a trailing '&' gives no key. Examples: "Save &As" gives
  // 'a', "R&&D" gives 0, and "&&&x" gives 'x' because the "&&" pair is skipped whole.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

// ---- TLabel

TLabel::TLabel(TComponent* Owner, TWinControl* Parent, int left, int top,
               const std::string& caption)
    : TGraphicControl(Owner, Parent) {
  // Starts at zero size; AdjustSize measures the caption and sets the real extent.
  SetBounds(left, top, 0, 0);
  SetCaption(caption);
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TLabel::SetWordWrap(bool wordWrap) {
  wordWrap_ = wordWrap;
  AdjustSize();
  Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustSize();
}

void TLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  Invalidate();
}

char TLabel::Accelerator() const { return AcceleratorOf(Caption()); }

UINT TLabel::Format() const {
  UINT format = wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
  if (alignment_ == TAlignment::taRightJustify) format |= DT_RIGHT;
  if (alignment_ == TAlignment::taCenter) format |= DT_CENTER;
  return format;
}

void TLabel::AdjustSize() {
  if (!autoSize_) return;
  WindowDC screen(nullptr);
  SelectGuard font(screen.get(), FontHandle());
  // With word wrap, the current width bounds DT_CALCRECT so that only the height is computed;
  // without it, a width of 0 lets the text set both.
  RECT r{0, 0, wordWrap_ ? Width() : 0, 0};
  // An empty caption is measured as a space, so the label keeps one line of height.
  std::string text = Caption().empty() ? std::string(" ") : Caption();
  DrawTextA(screen.get(), text.c_str(), -1, &r, Format() | DT_CALCRECT);
  int width = wordWrap_ ? Width() : r.right;
  // Example: Left 100, Width 50 and a new width of 80 give Left 70. A label with zero width, as at
  // creation, keeps its left edge instead.
  if (alignment_ == TAlignment::taRightJustify && !wordWrap_ && Width() > 0) {
    // A right-aligned label grows to the left, keeping its right edge.
    SetBounds(Left() + Width() - width, Top(), width, r.bottom);
    return;
  }
  SetBounds(Left(), Top(), width, r.bottom);
}

void TLabel::Changed(Change what) {
  if (what == Change::Caption || what == Change::Font) {
    // Reporting a bounds change before AdjustSize invalidates the area the old caption or font
    // covered.
    TGraphicControl::Changed(Change::Bounds);  // the old extent must be repainted too
    AdjustSize();
  }
  TGraphicControl::Changed(what);
}

void TLabel::Paint(HDC dc) {
  RECT r = BoundsRect();
  if (!transparent_) {
    ScopedBrush brush(CreateSolidBrush(ColorToRGB(Color())));
    FillRect(dc, &r, brush.get());
  }
  SelectGuard font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  // Format leaves out DT_NOPREFIX, so an '&' in the caption underlines the next character.
  SetTextColor(dc, ColorToRGB(Enabled() ? Font().Color : clGrayText));
  DrawTextA(dc, Caption().c_str(), -1, &r, Format());
}

// ---- TImage

TImage::TImage(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height)
    : TGraphicControl(Owner, Parent) {
  SetBounds(left, top, width, height);
}

void TImage::SetIcon(HICON icon) {
  // Takes ownership; reset destroys the previous icon unless it is the same handle.
  icon_.reset(icon);
  Invalidate();
}

void TImage::Paint(HDC dc) {
  if (icon_) DrawIconEx(dc, Left(), Top(), icon_.get(), Width(), Height(), 0, nullptr, DI_NORMAL);
}

// ---- TShape

TShape::TShape(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height)
    : TGraphicControl(Owner, Parent) {
  SetBounds(left, top, width, height);
}

void TShape::SetPenColor(TColor color) {
  pen_ = color;
  Invalidate();
}

void TShape::SetBrushColor(TColor color) {
  brush_ = color;
  Invalidate();
}

void TShape::Paint(HDC dc) {
  ScopedPen pen(CreatePen(PS_SOLID, 1, ColorToRGB(pen_)));
  ScopedBrush brush(CreateSolidBrush(ColorToRGB(brush_)));
  // The guards are declared after the pen and brush, so both are deselected before they are
  // deleted at the end of Paint.
  SelectGuard selectPen(dc, pen.get());
  SelectGuard selectBrush(dc, brush.get());
  Rectangle(dc, Left(), Top(), Left() + Width(), Top() + Height());
}

// ---- TBevel

TBevel::TBevel(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height)
    : TGraphicControl(Owner, Parent) {
  SetBounds(left, top, width, height);
}

void TBevel::SetShape(TBevelShape shape) {
  shape_ = shape;
  Invalidate();
}

void TBevel::Paint(HDC dc) {
  if (shape_ == TBevelShape::bsFrame) {
    RECT frame = BoundsRect();
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    return;
  }
  RECT line{Left(), Top(), Left() + Width(), Top() + 2};
  DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
}

// ---- TEdit

TEdit::TEdit(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height)
    : TWinControl(Owner, Parent) {
  TCreateParams params;
  params.ClassName = "EDIT";
  params.Style |= WS_TABSTOP | ES_AUTOHSCROLL;
  params.ExStyle = WS_EX_CLIENTEDGE;
  CreateHandle(params, left, top, width, height);
}

std::string TEdit::Text() const {
  int length = GetWindowTextLengthA(Handle());
  // One extra char holds the terminator that GetWindowTextA writes.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  GetWindowTextA(Handle(), buffer.data(), length + 1);
  return buffer.data();
}

void TEdit::SetText(const std::string& text) {
  if (Text() == text) return;
  // The flag makes CommandNotify ignore any EN_CHANGE raised while the text is set, so OnChange
  // runs once, from the line below.
  settingText_ = true;
  SetWindowTextA(Handle(), text.c_str());
  settingText_ = false;
  if (OnChange) OnChange(this);
}

void TEdit::SetPasswordChar(char passwordChar) {
  // The cast to unsigned char keeps a character above 127 from being sign-extended into the
  // WPARAM; 0 shows the text unmasked.
  SendMessageA(Handle(), EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar), 0);
  Invalidate();
}

void TEdit::SetReadOnly(bool readOnly) { SendMessageA(Handle(), EM_SETREADONLY, readOnly, 0); }

void TEdit::SelectAll() { SendMessageA(Handle(), EM_SETSEL, 0, -1); }

bool TEdit::CommandNotify(WORD code) {
  if (code != EN_CHANGE) return false;
  if (!settingText_ && OnChange) OnChange(this);
  return true;
}

HBRUSH TEdit::ControlColor(HDC) { return nullptr; }

// ---- TButton

TButton::TButton(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height,
                 const std::string& caption)
    : TWinControl(Owner, Parent) {
  SetCaption(caption);
  TCreateParams params;
  params.ClassName = "BUTTON";
  params.Style |= WS_TABSTOP | BS_PUSHBUTTON;
  CreateHandle(params, left, top, width, height);
}

void TButton::SetDefault(bool isDefault) {
  default_ = isDefault;
  SendMessageA(Handle(), BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

bool TButton::CommandNotify(WORD code) {
  if (code != BN_CLICKED) return false;
  Click();
  return true;
}

void TBitBtn::SetGlyph(HICON icon, int size, HICON disabled) {
  // Replacing the list destroys the previous one; room for six images is reserved up front.
  glyph_.reset(ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 6, 0));
  if (!disabled) {
    ImageList_AddIcon(glyph_.get(), icon);
  } else {
    // One picture per push-button state: normal, hot, pressed, disabled, defaulted, stylus hot.
    for (int state = 1; state <= 6; ++state) ImageList_AddIcon(glyph_.get(), state == 4 ? disabled : icon);
  }
  // Sets a four-pixel left margin between the button edge and the picture.
  BUTTON_IMAGELIST list{glyph_.get(), {4, 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
  SendMessageA(Handle(), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* Owner, TWinControl* Parent, int left, int top, int width,
                     int height, const std::string& caption)
    : TWinControl(Owner, Parent) {
  SetCaption(caption);
  TCreateParams params;
  params.ClassName = "BUTTON";
  params.Style |= WS_TABSTOP | BS_AUTOCHECKBOX;
  CreateHandle(params, left, top, width, height);
}

bool TCheckBox::Checked() const {
  return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked) {
  // An unchanged state runs no OnClick; BM_SETCHECK raises no BN_CLICKED, so the event is run here
  // instead.
  if (Checked() == checked) return;
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (OnClick) OnClick(this);
}

bool TCheckBox::CommandNotify(WORD code) {
  if (code != BN_CLICKED) return false;
  if (OnClick) OnClick(this);
  return true;
}

// ---- TPanel

TPanel::TPanel(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height)
    : TWinControl(Owner, Parent) {
  TCreateParams params;
  params.Style |= WS_CLIPCHILDREN;
  params.ExStyle = WS_EX_CONTROLPARENT;
  CreateHandle(params, left, top, width, height);
}

void TPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
  bevel_ = bevel;
  Invalidate();
}

void TPanel::Paint(HDC dc, const RECT& dirty) {
  // The base class paints first, and the bevel and caption go on top.
  TWinControl::Paint(dc, dirty);
  RECT r;
  GetClientRect(Handle(), &r);
  if (bevel_ != TPanelBevel::bvNone) {
    // BF_ADJUST shrinks r to the inside of the border, so the caption is centred within it.
    DrawEdge(dc, &r, bevel_ == TPanelBevel::bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER,
             BF_RECT | BF_ADJUST);
  }
  SelectGuard font(dc, FontHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font().Color));
  // DT_NOPREFIX shows '&' literally, unlike TLabel.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (alignment_ == TAlignment::taCenter) format |= DT_CENTER;
  if (alignment_ == TAlignment::taRightJustify) format |= DT_RIGHT;
  DrawTextA(dc, Caption().c_str(), -1, &r, format);
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* Owner, TWinControl* Parent, int left, int top, int width,
                     int height, const std::string& caption)
    : TWinControl(Owner, Parent) {
  SetCaption(caption);
  TCreateParams params;
  params.Style |= WS_CLIPCHILDREN;
  params.ExStyle = WS_EX_CONTROLPARENT;
  CreateHandle(params, left, top, width, height);
}

void TGroupBox::Paint(HDC dc, const RECT& dirty) {
  TWinControl::Paint(dc, dirty);
  RECT r;
  GetClientRect(Handle(), &r);
  SelectGuard font(dc, FontHandle());
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  // The frame's top edge runs through the middle of the caption line.
  r.top += metrics.tmHeight / 2;
  DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
  if (Caption().empty()) return;
  // Example: a caption 40 wide gives a fill from 8 to 52, and the text is then drawn from 10 to
  // 50, leaving a two-pixel gap on each side where the frame line is cut.
  RECT text{8, 0, 0, 0};
  DrawTextA(dc, Caption().c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
  text.right += 4;
  FillRect(dc, &text, BackgroundBrush());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font().Color));
  OffsetRect(&text, 2, 0);
  DrawTextA(dc, Caption().c_str(), -1, &text, DT_SINGLELINE);
}

}  // namespace ui
