// The modal dialog "Add program": the running programs with their icons and names, each
// with a check box, and a browse button for a program that is not running.
//
// How the groups page uses it:
//
//   TfrmAddProgram dialog(nullptr, [this](const std::string& Path) { return IsProgramInGroups(Path, true); });
//   if (dialog.ShowModal() == ui::mrOk)
//     for (int i = 0; i < dialog.lvRunningPrograms->Count(); ++i) {
//       ui::TListItem* row = dialog.lvRunningPrograms->Item(i);
//       if (row->Checked()) ... row->Caption() (the name), row->SubItem(0) (the path) ...
//     }
#pragma once

#include <functional>
#include <string>

#include "CommonControls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "StdControls.h"

struct TAppVersion;

// The shell itself: named "explorer.exe" and described as "Windows Explorer", both blind to
// the case of ASCII letters. The dialog never offers it.
bool IsShellProgram(const std::string& Path, const TAppVersion& Version);

// ReadVersionStrings(Path, Version), from memory while the file is the one read before (same
// size and times): the same programs run each time the dialog opens.
void ReadProgramVersion(const std::string& Path, TAppVersion& Version);

class TfrmAddProgram : public ui::TForm {
 public:
  // Whether a program path is already in one of the groups being edited; such running
  // programs are not offered.
  using TProgramFilter = std::function<bool(const std::string& Path)>;

  // Fills the list (FormCreate) before it returns.
  TfrmAddProgram(ui::TComponent* Owner, TProgramFilter IsProgramInGroups);
  ~TfrmAddProgram() override;

  // Components, named as in the form description.
  ui::TButton* btnOK = nullptr;
  ui::TButton* btnCancel = nullptr;
  ui::TBevel* Bevel1 = nullptr;
  ui::TListView* lvRunningPrograms = nullptr;  // caption: name; sub-item 0: path
  ui::TLabel* Label1 = nullptr;
  ui::TLabel* lblAddAProgramThatIsNotCurrentlyRunning = nullptr;
  ui::TButton* btnBrowse = nullptr;
  ui::TOpenDialog* odBrowse = nullptr;

  // The number of checked rows; btnOK is enabled exactly while it is above 0.
  int CheckedCount = 0;

  void FormCreate(ui::TComponent* Sender);
  void FormDestroy(ui::TComponent* Sender);
  void btnBrowseClick(ui::TComponent* Sender);
  // A row's check box went on (Checked) or off.
  void lvRunningProgramsChange(ui::TComponent* Sender, ui::TListItem* Item, bool Checked);
  // The first row whose path equals Path exactly (case-sensitive), -1 when none.
  int FindItemByPath(const std::string& Path) const;

 private:
  TProgramFilter isProgramInGroups_;
};
