#include "PassQuery.h"

#include "CommonFolders.h"
#include "MainFrm.h"

TfrmPassQuery* frmPassQuery = nullptr;

namespace {

ui::TFormParams PassQueryParams() {
  ui::TFormParams params;
  params.Caption = "Password Check";
  params.ClientWidth = 321;
  params.ClientHeight = 87;
  params.Left = 541;
  params.Top = 353;
  params.Position = ui::TPosition::poDesigned;
  params.BorderStyle = ui::TBorderStyle::bsDialog;
  params.BorderIcons = ui::biSystemMenu;
  params.StayOnTop = true;
  params.Font.Name = "MS Sans Serif";
  params.Font.Height = 11;
  return params;
}

// Only the first parameter counts, exactly as written.
std::string FirstParameter() { return __argc > 1 ? __argv[1] : ""; }

}  // namespace

TfrmPassQuery::TfrmPassQuery(ui::TComponent* Owner) : ui::TForm(Owner, PassQueryParams()) {
  Label1 = new ui::TLabel(this, this, 5, 19, "Please Enter Password :");
  Label1->SetAutoSize(false);
  Label1->SetBounds(5, 19, 115, 13);
  Label1->SetAlignment(ui::TAlignment::taRightJustify);
  Edit1 = new ui::TEdit(this, this, 128, 16, 185, 21);
  Edit1->SetPasswordChar('*');
  BitBtn1 = new ui::TBitBtn(this, this, 82, 54, 75, 25, "OK");
  BitBtn1->SetDefault(true);
  BitBtn2 = new ui::TBitBtn(this, this, 163, 54, 75, 25, "Cancel");
  BitBtn2->Cancel = true;
  BitBtn2->OnClick = [this](ui::TComponent* Sender) { BitBtn2Click(Sender); };
  SetActiveControl(Edit1);
  FormCreate(this);
}

void TfrmPassQuery::FormCreate(ui::TComponent*) {
  bool protectProgram = false;
  {
    TIniFile Ini(GetSettingsFileName());
    protectProgram = Ini.ReadBool("Main", "ProtectProgram", false);
    PasswordHash = Ini.ReadString("Main", "PasswordHash", "");
  }
  const std::string first = FirstParameter();
  if (first == "-background") {
    // Started by the Run value at log-on: no password, the window stays in the tray.
    if (!MainForm) new TMainForm(this);
    MainForm->SetVisible(false);
    MainForm->CheckTrayVisibility();
    Hide();
  } else if (protectProgram) {
    // The message loop shows this form, the main form; the settings window waits for the
    // right password.
    ui::Application().ShowMainForm = true;
  } else {
    // Created through the application object, so the settings window becomes the main form.
    if (!MainForm) ui::Application().CreateForm<TMainForm>(nullptr);
    MainForm->Show();
    MainForm->CheckTrayVisibility();
    Hide();
  }
}

void TfrmPassQuery::BitBtn2Click(ui::TComponent*) {
  PasswordOk = false;
  Close();
}
