// The access dialog "Checking Access", shown modally by the two password gates of the
// settings window.
#pragma once

#include "PassQuery.h"

class TfrmPassQuery2 : public TPasswordQuery {
 public:
  // Reads the stored hash; the gate that shows the dialog sets the one it checks.
  explicit TfrmPassQuery2(ui::TComponent* Owner);

  void FormCreate(ui::TComponent* Sender);
  void BitBtn1Click(ui::TComponent* Sender);
  void BitBtn2Click(ui::TComponent* Sender);
};
