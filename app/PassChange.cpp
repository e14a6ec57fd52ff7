/*
 * Builds the Change Password dialog from the shared password-form helpers: two masked entries with
 * OK and Cancel. OK closes the dialog only when both entries match, leaving the text in
 * NewPassword and Accepted true. Cancel closes it with Accepted false.
 */
#include "PassChange.h"

#include "PassQuery.h"
#include "SingleInstance.h"

namespace {

ui::TFormParams PassChangeParams() {
  ui::TFormParams params = PasswordFormParams("Change Password", 94);
  // Centred on the screen, unlike the start-up form, which keeps its designed position.
  params.Position = ui::TPosition::poScreenCenter;
  return params;
}

}  // namespace

TfrmPaswordCh::TfrmPaswordCh(ui::TComponent* Owner) : ui::TForm(Owner, PassChangeParams()) {
  Label1 = CreatePasswordLabel(this, 16, 11, 104, "Type New Password :");
  Edit1 = CreatePasswordEdit(this, 8);
  Label2 = CreatePasswordLabel(this, 6, 35, 114, "Retype New Password :");
  Edit2 = CreatePasswordEdit(this, 32);
  BitBtn1 = CreateGlyphButton(this, 83, 64, "OK", TButtonGlyph::bgCheck);
  BitBtn2 = CreateGlyphButton(this, 163, 64, "Cancel", TButtonGlyph::bgCross);
  BitBtn2->Cancel = true;
  BitBtn1->OnClick = [this](ui::TComponent* Sender) { BitBtn1Click(Sender); };
  BitBtn2->OnClick = [this](ui::TComponent* Sender) { BitBtn2Click(Sender); };
  SetActiveControl(Edit1);
}

void TfrmPaswordCh::BitBtn1Click(ui::TComponent*) {
  // The entries are compared exactly, with case and spaces kept. Two empty entries also match and
  // are accepted.
  if (Edit1->Text() != Edit2->Text()) {
    MessageBoxA(Handle(), "Passwords are not equal", ApplicationTitle, MB_ICONERROR | MB_OK);
    return;
  }
  // Both fields are set before Close, so a caller that reads them after the dialog has gone sees
  // the result.
  Accepted = true;
  NewPassword = Edit1->Text();
  Close();
}

void TfrmPaswordCh::BitBtn2Click(ui::TComponent*) {
  Accepted = false;
  Close();
}
