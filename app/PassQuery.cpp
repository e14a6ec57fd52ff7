#include "PassQuery.h"

#include <string>
#include <utility>

#include "CommonFolders.h"
#include "MainFrm.h"
#include "SingleInstance.h"
#include "md5.h"

TfrmPassQuery* frmPassQuery = nullptr;

namespace {

ui::TFormParams PassQueryParams() {
  ui::TFormParams params = PasswordFormParams("Password Check", 87);
  params.Left = 541;
  params.Top = 353;
  params.Position = ui::TPosition::poDesigned;
  params.StayOnTop = true;
  return params;
}

// The start's two keys, taken from reads that the file allowed from before the first to after
// the last (a file taken meanwhile gives defaults); false, and the defaults, when it did not
// within Wait ms. Sent messages are served meanwhile: the application window can be found
// already, and another program's send must not hang on it; posts wait for the message loop.
bool ReadStartKeys(const std::string& FileName, ULONGLONG Wait, bool& ProtectProgram, std::string& PasswordHash) {
  ProtectProgram = false;
  PasswordHash.clear();
  const ULONGLONG deadline = GetTickCount64() + Wait;
  for (;;) {
    const TIniFile Ini(FileName);
    bool protect = false;
    std::string hash;
    if (Ini.ReadWhileReadable([&] {
          protect = Ini.ReadBool("Main", "ProtectProgram", false);
          hash = Ini.ReadString("Main", "PasswordHash", "");
        })) {
      ProtectProgram = protect;
      PasswordHash = std::move(hash);
      return true;
    }
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

ui::TFormParams PasswordFormParams(const std::string& Caption, int ClientHeight) {
  ui::TFormParams params;
  params.Caption = Caption;
  params.ClientWidth = 321;
  params.ClientHeight = ClientHeight;
  params.BorderStyle = ui::TBorderStyle::bsDialog;
  params.BorderIcons = ui::biSystemMenu;
  params.Font.Name = "MS Sans Serif";
  params.Font.Height = 11;
  return params;
}

ui::TLabel* CreatePasswordLabel(ui::TForm* Form, int Left, int Top, int Width, const std::string& Caption) {
  auto* label = new ui::TLabel(Form, Form, Left, Top, Caption);
  label->SetAutoSize(false);
  label->SetBounds(Left, Top, Width, 13);
  label->SetAlignment(ui::TAlignment::taRightJustify);
  return label;
}

ui::TEdit* CreatePasswordEdit(ui::TForm* Form, int Top) {
  auto* edit = new ui::TEdit(Form, Form, 128, Top, 185, 21);
  edit->SetPasswordChar('*');
  return edit;
}

ui::TBitBtn* CreateGlyphButton(ui::TForm* Form, int Left, int Top, const std::string& Caption, TButtonGlyph Glyph) {
  auto* button = new ui::TBitBtn(Form, Form, Left, Top, 75, 25, Caption);
  ui::ScopedIcon normal(CreateButtonGlyph(Glyph, false));
  ui::ScopedIcon disabled(CreateButtonGlyph(Glyph, true));
  button->SetGlyph(normal.get(), 18, disabled.get());
  return button;
}

TPasswordQuery::TPasswordQuery(ui::TComponent* Owner, const ui::TFormParams& Params, int OkLeft, int ButtonsTop)
    : ui::TForm(Owner, Params) {
  Label1 = CreatePasswordLabel(this, 5, 19, 115, "Please Enter Password :");
  Edit1 = CreatePasswordEdit(this, 16);
  BitBtn1 = CreateGlyphButton(this, OkLeft, ButtonsTop, "OK", TButtonGlyph::bgCheck);
  BitBtn1->SetDefault(true);
  BitBtn2 = CreateGlyphButton(this, 163, ButtonsTop, "Cancel", TButtonGlyph::bgCross);
  BitBtn2->Cancel = true;
  SetActiveControl(Edit1);
}

bool TPasswordQuery::CheckEntry() {
  // An empty stored hash matches nothing: every password hash has 32 digits.
  if (PasswordHashOf(Edit1->Text()) == PasswordHash) return true;
  MessageBoxA(Handle(), "Error! Password incorrect!", ApplicationTitle, MB_ICONERROR | MB_OK);
  Edit1->SetText("");
  Edit1->SetFocus();
  return false;
}

TfrmPassQuery::TfrmPassQuery(ui::TComponent* Owner) : TPasswordQuery(Owner, PassQueryParams(), 82, 54) {
  BitBtn1->OnClick = [this](ui::TComponent* Sender) { BitBtn1Click(Sender); };
  BitBtn2->OnClick = [this](ui::TComponent* Sender) { BitBtn2Click(Sender); };
  ApplicationEvents1 = new ui::TApplicationEvents(this);
  ApplicationEvents1->OnMessage = [this](MSG& Msg, bool& Handled) { AppEvents1Message(Msg, Handled); };
  FormCreate(this);
}

void TfrmPassQuery::FormCreate(ui::TComponent*) {
  const std::string first = FirstParameter();
  const std::string fileName = GetSettingsFileName();
  bool protectProgram = false;
  // Every start gives a file that another program holds a moment; a background start needs
  // no key of it, but what it runs on comes from the same file.
  const bool read = ReadStartKeys(fileName, HeldFileWait, protectProgram, PasswordHash);
  if (first == "-background") {
    // Started by the Run value at log-on: no password, the window stays in the tray. A file
    // still held leaves the settings window on defaults until it reads the file by itself.
    if (!MainForm) new TMainForm(this);
    StartDecided();
    MainForm->SetVisible(false);
    MainForm->CheckTrayVisibility();
    Hide();
  } else if (!read) {
    // Only a start that asks no password may go on without the file; any other would take a
    // file it cannot read for one without protection. It ends before any hook or tray icon
    // exists, and a start made from here on, the log-on's among them, must not hand its
    // request to this one: it waits for this one to go.
    ui::Application().MarkEnding();
    StartDecided();
    MessageBoxA(nullptr, SettingsUnreadText(fileName, "Velmora ends now; please start it again later.").c_str(),
                ApplicationTitle, MB_ICONERROR | MB_OK);
    ui::Application().Terminate();
  } else if (protectProgram) {
    // The message loop shows this form, the main form; the settings window waits for the
    // right password.
    ui::Application().ShowMainForm = true;
  } else {
    // Created through the application object, so the settings window becomes the main form.
    if (!MainForm) ui::Application().CreateForm<TMainForm>(nullptr);
    StartDecided();
    // The window's own load decides: the file, taken again between this form's reads and
    // the window's, may hold a password.
    if (MainForm->CheckSettingsPassword()) MainForm->Show();
    MainForm->CheckTrayVisibility();
    Hide();
  }
}

void TfrmPassQuery::BitBtn1Click(ui::TComponent*) {
  if (!CheckEntry()) return;
  Edit1->SetText("");
  PasswordOk = true;
  // Owned by this form, the main form, as in a background start: the program then runs
  // in the notification area with neither form shown.
  if (!MainForm) new TMainForm(this);
  MainForm->CheckTrayVisibility();
  // The loop showed the application window with this form; it carries the taskbar button.
  ShowWindow(ui::Application().Handle(), SW_HIDE);
  MainForm->Hide();
  Hide();
}

void TfrmPassQuery::BitBtn2Click(ui::TComponent*) {
  PasswordOk = false;
  Close();
}

void TfrmPassQuery::AppEvents1Message(MSG& Msg, bool& Handled) {
  // While the start-up password is asked there is no settings window to close: a shut-down
  // asked then ends the program at once, as it does later, and asks no password.
  if (Msg.message != WM_SHUTDOWNINSTANCE || MainForm) return;
  Handled = true;
  PasswordOk = false;
  Close();
}
