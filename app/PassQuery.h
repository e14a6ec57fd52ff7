// The start-up password form "Password Check": the first form the program creates. Its
// creation decides whether the settings window starts shown, hidden, or behind the password.
#pragma once

#include <string>

#include "Forms.h"
#include "StdControls.h"

class TfrmPassQuery : public ui::TForm {
 public:
  explicit TfrmPassQuery(ui::TComponent* Owner);

  ui::TLabel* Label1;
  ui::TEdit* Edit1;
  ui::TBitBtn* BitBtn1;
  ui::TBitBtn* BitBtn2;

  // True after a correct password, false after Cancel.
  bool PasswordOk = false;
  // The stored hash the start-up password is checked against.
  std::string PasswordHash;

  void FormCreate(ui::TComponent* Sender);
  void BitBtn2Click(ui::TComponent* Sender);
};

extern TfrmPassQuery* frmPassQuery;
