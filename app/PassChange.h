// The dialog "Change Password": a new password typed twice. Its caller stores the hash.
#pragma once

#include <string>

#include "Forms.h"
#include "StdControls.h"

class TfrmPaswordCh : public ui::TForm {
 public:
  explicit TfrmPaswordCh(ui::TComponent* Owner);

  ui::TLabel* Label1;
  ui::TEdit* Edit1;
  ui::TLabel* Label2;
  ui::TEdit* Edit2;
  ui::TBitBtn* BitBtn1;  // OK; not the default button, so Enter does not press it
  ui::TBitBtn* BitBtn2;  // Cancel, the cancel button

  // The accepted new password, and whether OK closed the dialog with two equal entries.
  std::string NewPassword;
  bool Accepted = false;

  void BitBtn1Click(ui::TComponent* Sender);
  void BitBtn2Click(ui::TComponent* Sender);
};
