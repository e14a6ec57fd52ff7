// The system's open-file dialog.
#pragma once

#include <string>

#include "Control.h"

namespace ui {

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* Owner) : TComponent(Owner) {}

  // "Description|pattern" pairs joined by '|', e.g. "Programs (*.exe)|*.exe".
  std::string Filter;
  std::string InitialDir;
  // The chosen file after Execute; the one proposed before it.
  std::string FileName;

  // Runs the dialog modally over the active window; false when the user cancels it.
  bool Execute();
};

}  // namespace ui
