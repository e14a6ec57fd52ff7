/*
 * Builds the Checking Access dialog on the shared password form and loads the stored hash when it
 * is constructed. OK closes the dialog with PasswordOk true only after CheckEntry matched; Cancel
 * closes it with PasswordOk false.
 */
#include "PassQuery2.h"

#include "CommonFolders.h"

namespace {

ui::TFormParams PassQuery2Params() {
  ui::TFormParams params = PasswordFormParams("Checking Access", 87);
  params.Position = ui::TPosition::poScreenCenter;
  params.StayOnTop = true;
  return params;
}

}  // namespace

TfrmPassQuery2::TfrmPassQuery2(ui::TComponent* Owner) : TPasswordQuery(Owner, PassQuery2Params(), 83, 48) {
  BitBtn1->OnClick = [this](ui::TComponent* Sender) { BitBtn1Click(Sender); };
  BitBtn2->OnClick = [this](ui::TComponent* Sender) { BitBtn2Click(Sender); };
  FormCreate(this);
}

void TfrmPassQuery2::FormCreate(ui::TComponent*) {
  // Read once, without the held-file retry that the start-up form uses.
  TIniFile Ini(GetSettingsFileName());
  PasswordHash = Ini.ReadString("Main", "PasswordHash", "");
}

void TfrmPassQuery2::BitBtn1Click(ui::TComponent*) {
  if (!CheckEntry()) return;
  PasswordOk = true;
  Close();
}

void TfrmPassQuery2::BitBtn2Click(ui::TComponent*) {
  PasswordOk = false;
  Close();
}
