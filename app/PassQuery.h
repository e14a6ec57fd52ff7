// The start-up password form "Password Check": the first form the program creates. Its
// creation decides whether the settings window starts shown, hidden, or behind the password.
//
// Also what the three password forms share: their frame, their entries and their OK and
// Cancel buttons, and the check of one entry against a stored hash.
#pragma once

#include <string>

#include "Artwork.h"
#include "Forms.h"
#include "StdControls.h"

// A password form 321 pixels wide with a dialog border and the forms' small font.
ui::TFormParams PasswordFormParams(const std::string& Caption, int ClientHeight);
// A right-aligned caption, and the entry at x 128 beside it that shows "*" per character.
ui::TLabel* CreatePasswordLabel(ui::TForm* Form, int Left, int Top, int Width, const std::string& Caption);
ui::TEdit* CreatePasswordEdit(ui::TForm* Form, int Top);
// A 75 x 25 button with an 18 x 18 glyph and its grey disabled picture.
ui::TBitBtn* CreateGlyphButton(ui::TForm* Form, int Left, int Top, const std::string& Caption, TButtonGlyph Glyph);

// One entry checked against a stored hash: the start-up form and the access dialog.
class TPasswordQuery : public ui::TForm {
 public:
  ui::TLabel* Label1;
  ui::TEdit* Edit1;
  ui::TBitBtn* BitBtn1;  // OK, the default button
  ui::TBitBtn* BitBtn2;  // Cancel, the cancel button

  // True after a correct password, false after Cancel.
  bool PasswordOk = false;
  // The stored hash the entry is checked against.
  std::string PasswordHash;

 protected:
  TPasswordQuery(ui::TComponent* Owner, const ui::TFormParams& Params, int OkLeft, int ButtonsTop);
  // True when the entry's password hash equals PasswordHash exactly. Otherwise tells the
  // user, empties the entry and gives it the focus.
  bool CheckEntry();
};

class TfrmPassQuery : public TPasswordQuery {
 public:
  explicit TfrmPassQuery(ui::TComponent* Owner);

  // Hears a "-shutdown" start until the settings window exists, which then hears it itself.
  ui::TApplicationEvents* ApplicationEvents1;

  void FormCreate(ui::TComponent* Sender);
  void BitBtn1Click(ui::TComponent* Sender);
  void BitBtn2Click(ui::TComponent* Sender);
  void AppEvents1Message(MSG& Msg, bool& Handled);
};

extern TfrmPassQuery* frmPassQuery;
