// The password gates in front of the settings window and of the hidden programs, and the
// change of password.
#include <memory>

#include "CommonFolders.h"
#include "MainFrm.h"
#include "PassChange.h"
#include "PassQuery2.h"
#include "md5.h"

namespace {

// Each call owns the dialog it opened: a hook event during the dialog may open a second
// one on top, and each reads and frees only its own.
//
// The dialog's loop dispatches messages, so anything may happen meanwhile. When the program
// is ending (a "-shutdown" start closed the settings window), the loop ends at once; nothing
// is freed before the outermost loop has returned, so the dialog and this form are still
// there, but the answer is no: the caller must not act on a program that is going away.
bool AskPassword(TMainForm& Form) {
  auto dialog = std::make_unique<TfrmPassQuery2>(&Form);
  dialog->PasswordHash = Form.PasswordHash;
  dialog->ShowModal();
  return dialog->PasswordOk && !ui::Application().Terminated();
}

}  // namespace

// ProtectProgram is known only once the file has been read: a file that another program
// held at the start must not open the window without the password.
bool TMainForm::CheckSettingsPassword() { return CheckSettingsRead() && (!ProtectProgram || AskPassword(*this)); }

// Whether the hidden programs are protected is known only from the file, too: a file that
// could not be read yet keeps them hidden, on the safe side, until a request finds it
// readable.
bool TMainForm::CheckHiddenPassword() { return CheckSettingsRead() && (!ProtectHidden || AskPassword(*this)); }

void TMainForm::btnChangePasswordClick(ui::TComponent*) {
  auto dialog = std::make_unique<TfrmPaswordCh>(this);
  dialog->ShowModal();
  if (!dialog->Accepted) return;
  // Written at once, whatever becomes of the settings window's other changes.
  const std::string hash = PasswordHashOf(dialog->NewPassword);
  TIniFile Ini(GetSettingsFileName());
  PasswordHash = hash;
  Ini.WriteString("Main", "PasswordHash", hash);
}
