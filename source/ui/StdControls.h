// The standard controls the forms use: painted ones (label, image, shape, bevel) and
// windowed ones over the system's EDIT and BUTTON classes, plus panel and group box.
//
// A control set from code behaves as a user's edit does: TEdit runs OnChange whenever its
// text changes (and not when the new text equals the old), TCheckBox runs OnClick whenever
// its state changes.
#pragma once

#include "Control.h"

namespace ui {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
 public:
  TLabel(TComponent* Owner, TWinControl* Parent, int left, int top, const std::string& caption);

  // The control an accelerator of the caption focuses; without one the accelerator is shown
  // but does nothing.
  TWinControl* FocusControl = nullptr;
  void SetAlignment(TAlignment alignment);
  void SetWordWrap(bool wordWrap);
  // AutoSize (on at creation): the bounds follow the caption and font.
  void SetAutoSize(bool autoSize);
  void SetTransparent(bool transparent);
  // The accelerator character of the caption (lower case), or 0.
  char Accelerator() const;

 protected:
  void Paint(HDC dc) override;
  void Changed(Change what) override;

 private:
  UINT Format() const;
  void AdjustSize();
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool wordWrap_ = false;
  bool autoSize_ = true;
  bool transparent_ = true;
};

// A picture; owns its icon.
class TImage : public TGraphicControl {
 public:
  TImage(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height);
  void SetIcon(HICON icon);
  HICON Icon() const { return icon_.get(); }

 protected:
  void Paint(HDC dc) override;

 private:
  ScopedIcon icon_;
};

// A rectangle with a pen and a brush colour.
class TShape : public TGraphicControl {
 public:
  TShape(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height);
  void SetPenColor(TColor color);
  void SetBrushColor(TColor color);
  TColor PenColor() const { return pen_; }
  TColor BrushColor() const { return brush_; }

 protected:
  void Paint(HDC dc) override;

 private:
  TColor pen_ = clBlack;
  TColor brush_ = clWhite;
};

enum class TBevelShape { bsTopLine, bsFrame };

// A lowered line along its top edge, or a lowered frame around its bounds.
class TBevel : public TGraphicControl {
 public:
  TBevel(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height);
  void SetShape(TBevelShape shape);

 protected:
  void Paint(HDC dc) override;

 private:
  TBevelShape shape_ = TBevelShape::bsTopLine;
};

class TEdit : public TWinControl {
 public:
  TEdit(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height);

  std::string Text() const;
  void SetText(const std::string& text);
  void SetPasswordChar(char passwordChar);
  void SetReadOnly(bool readOnly);
  void SelectAll();

  TNotifyEvent OnChange;

 protected:
  bool CommandNotify(WORD code) override;
  HBRUSH ControlColor(HDC dc) override;

 private:
  bool settingText_ = false;
};

class TButton : public TWinControl {
 public:
  TButton(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height,
          const std::string& caption);

  // Enter presses the default button of a form, Escape its cancel button.
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  bool Cancel = false;
  // The user's press, also by Enter, Escape or the accelerator.
  void Click();

 protected:
  bool CommandNotify(WORD code) override;
  HBRUSH ControlColor(HDC) override { return nullptr; }

 private:
  bool default_ = false;
};

// A button with a small picture left of its caption.
class TBitBtn : public TButton {
 public:
  using TButton::TButton;
  // Takes copies of the icons; the caller keeps its own. Without a disabled picture the
  // one picture serves every state.
  void SetGlyph(HICON icon, int size, HICON disabled = nullptr);

 private:
  ScopedImageList glyph_;
};

class TCheckBox : public TWinControl {
 public:
  TCheckBox(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height,
            const std::string& caption);

  bool Checked() const;
  // Runs OnClick when the state changes, as a user's click does.
  void SetChecked(bool checked);

 protected:
  bool CommandNotify(WORD code) override;
};

enum class TPanelBevel { bvNone, bvRaised, bvLowered };

class TPanel : public TWinControl {
 public:
  TPanel(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height);
  void SetAlignment(TAlignment alignment);
  void SetBevelOuter(TPanelBevel bevel);

 protected:
  void Paint(HDC dc, const RECT& dirty) override;

 private:
  TAlignment alignment_ = TAlignment::taCenter;
  TPanelBevel bevel_ = TPanelBevel::bvRaised;
};

class TGroupBox : public TWinControl {
 public:
  TGroupBox(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height,
            const std::string& caption = "");

 protected:
  void Paint(HDC dc, const RECT& dirty) override;
};

// The accelerator of a caption with '&' marks ("&&" is a literal '&'), lower case, or 0.
char AcceleratorOf(const std::string& caption);

}  // namespace ui
