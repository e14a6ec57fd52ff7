/*
 * Builds the modal dialog that lists running programs with check boxes and lets the user browse to
 * one more, keeping CheckedCount and the OK button in step with the checked rows. The constructor
 * places every control and then calls FormCreate, which fills the list before the check handler is
 * attached. Version strings for each listed program come through ReadProgramVersion, which keeps
 * one process-wide cache keyed by path and reused only while the file's size and times stay the
 * same. btnBrowseClick checks its row with the handler detached and counts that row itself.
 */
#include "AddProgramFrm.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CommonFolders.h"
#include "Version.h"
#include "WinAPIUtils.h"

namespace {

// A fixed-size dialog (545 x 303 client area) that opens at its designed place.
ui::TFormParams AddProgramParams() {
  ui::TFormParams params;
  params.Caption = "Add program";
  params.ClientWidth = 545;
  params.ClientHeight = 303;
  params.Left = 388;
  params.Top = 217;
  params.Position = ui::TPosition::poDesigned;
  params.BorderStyle = ui::TBorderStyle::bsDialog;
  params.BorderIcons = ui::biSystemMenu;
  params.Font.Name = "MS Sans Serif";
  params.Font.Height = 11;
  return params;
}

// The list of running programs never shows a horizontal scroll bar, whatever its column
// width and whether or not its vertical bar is shown.
class TRunningProgramsList : public ui::TListView {
 public:
  using ui::TListView::TListView;

 protected:
  // Runs on every message, once the window exists, before the base list view sees the message, so
  // the bar is hidden again after anything that could have shown it.
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Hiding the bar sends messages of its own to this window.
    if (!hiding_ && Handle()) {
      hiding_ = true;
      ShowScrollBar(Handle(), SB_HORZ, FALSE);
      hiding_ = false;
    }
    return ui::TListView::WndProc(msg, wParam, lParam);
  }

 private:
  // True only while ShowScrollBar runs, so the messages it causes go straight to the base handler
  // instead of hiding the bar again.
  bool hiding_ = false;
};

// find_last_of returns npos when there is no separator, and npos + 1 wraps to 0: "C:\a\b.exe"
// gives "b.exe", "C:b.exe" gives "b.exe", and "b.exe" comes back whole.
std::string FileNamePart(const std::string& path) { return path.substr(path.find_last_of("\\:") + 1); }

// Blind to the case of ASCII letters only, whatever the user's locale.
bool SameAsciiText(const std::string& a, std::string_view b) {
  // Only 'A'..'Z' are folded; every other byte, including non-ASCII ones, must match exactly, and
  // the sizes are compared first so std::equal never reads past b.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// Both tests must pass: a file named explorer.exe with another description, or another file with
// that description, is still offered.
bool IsShellProgram(const std::string& Path, const TAppVersion& Version) {
  return SameAsciiText(FileNamePart(Path), "explorer.exe") && SameAsciiText(Version.FileDescription, "Windows Explorer");
}

// The cache key is the exact path string, so two spellings of one path make two entries; when the
// file's attributes cannot be read, the strings are read directly and nothing is cached.
void ReadProgramVersion(const std::string& Path, TAppVersion& Version) {
  struct Read {
    WIN32_FILE_ATTRIBUTE_DATA file;
    TAppVersion version;
  };
  static std::unordered_map<std::string, Read> known;
  WIN32_FILE_ATTRIBUTE_DATA file{};
  if (!GetFileAttributesExA(Path.c_str(), GetFileExInfoStandard, &file)) {
    ReadVersionStrings(Path, Version);
    return;
  }
  const auto same = [&](const WIN32_FILE_ATTRIBUTE_DATA& before) {
    return CompareFileTime(&before.ftCreationTime, &file.ftCreationTime) == 0 &&
           CompareFileTime(&before.ftLastWriteTime, &file.ftLastWriteTime) == 0 &&
           before.nFileSizeHigh == file.nFileSizeHigh && before.nFileSizeLow == file.nFileSizeLow;
  };
  const auto found = known.find(Path);
  // A stale entry (different times or size) falls through and is overwritten below.
  if (found != known.end() && same(found->second.file)) {
    Version = found->second.version;
    return;
  }
  ReadVersionStrings(Path, Version);
  // Stores the file data taken before the read together with a copy of what was just read.
  known[Path] = {file, Version};
}

TfrmAddProgram::TfrmAddProgram(ui::TComponent* Owner, TProgramFilter IsProgramInGroups)
    : ui::TForm(Owner, AddProgramParams()), isProgramInGroups_(std::move(IsProgramInGroups)) {
  // Both labels use the form's font at height 13.
  ui::TFont labelFont = Font();
  labelFont.Height = 13;

  // OK starts disabled and is enabled only by a check; as the default button it answers Enter.
  btnOK = new ui::TButton(this, this, 441, 10, 93, 25, "OK");
  btnOK->SetDefault(true);
  btnOK->SetEnabled(false);
  // ShowModal then returns mrOk, which is what the caller tests before reading the checked rows.
  btnOK->OnClick = [this](ui::TComponent*) { SetModalResult(ui::mrOk); };
  btnCancel = new ui::TButton(this, this, 441, 39, 93, 25, "Cancel");
  btnCancel->Cancel = true;
  btnCancel->OnClick = [this](ui::TComponent*) { SetModalResult(ui::mrCancel); };
  Bevel1 = new ui::TBevel(this, this, 10, 10, 418, 283);
  Bevel1->SetShape(ui::TBevelShape::bsFrame);
  ui::TListViewParams list;
  list.CheckBoxes = true;
  list.ShowColumnHeaders = false;
  list.RowSelect = true;
  list.SortByCaption = true;
  // One column of 385 in a list 389 wide; FillLastColumn later stretches it to the list's width.
  lvRunningPrograms = new TRunningProgramsList(this, this, 22, 48, 389, 201, list);
  lvRunningPrograms->AddColumn("", 385);
  Label1 = new ui::TLabel(this, this, 25, 24, "Mark running programs to hide");
  Label1->SetFont(labelFont);
  Label1->SetAutoSize(false);
  Label1->SetBounds(25, 24, 180, 16);
  lblAddAProgramThatIsNotCurrentlyRunning =
      new ui::TLabel(this, this, 22, 262, "Or add a program that is not currently running");
  lblAddAProgramThatIsNotCurrentlyRunning->SetFont(labelFont);
  lblAddAProgramThatIsNotCurrentlyRunning->SetAutoSize(false);
  lblAddAProgramThatIsNotCurrentlyRunning->SetBounds(22, 262, 263, 16);
  btnBrowse = new ui::TButton(this, this, 338, 255, 74, 25, "Browse...");
  btnBrowse->OnClick = [this](ui::TComponent* Sender) { btnBrowseClick(Sender); };
  odBrowse = new ui::TOpenDialog(this);
  odBrowse->Filter = "Programs (*.exe)|*.exe";
  odBrowse->InitialDir = "C:\\Program files";
  SetActiveControl(lvRunningPrograms);
  // Comes last because it fills lvRunningPrograms and binds the handler that enables btnOK, both
  // created above.
  FormCreate(this);
}

TfrmAddProgram::~TfrmAddProgram() { FormDestroy(this); }

void TfrmAddProgram::FormCreate(ui::TComponent*) {
  // Filling the list counts nothing.
  lvRunningPrograms->OnItemChecked = nullptr;

  // The system's small-icon list, shared: nothing of ours may destroy it.
  if (ui::TImageList* images = ui::SystemSmallImages(this)) lvRunningPrograms->SetSmallImages(images->Handle());

  std::vector<std::string> programs;
  GetRunningPrograms(programs);
  const std::string self = ProgramPath();
  // lstrcmpiA compares without regard to case, so the dialog's own program is dropped however the
  // path is cased.
  std::erase_if(programs, [&](const std::string& path) { return lstrcmpiA(path.c_str(), self.c_str()) == 0; });

  {
    // Redraw stays off until the end of this block, so the list repaints once after all rows are
    // added.
    ui::TRedrawSuspended quiet(*lvRunningPrograms);
    TAppVersion version;
    for (const std::string& path : programs) {
      // Asked first: a program the groups hold needs no version read.
      if (isProgramInGroups_ && isProgramInGroups_(path)) continue;
      ReadProgramVersion(path, version);
      if (IsShellProgram(path, version)) continue;
      std::string caption = version.FileDescription;
      if (caption.empty()) caption = version.InternalName;
      // Example: with no description and no internal name, "C:\Tools\run.exe" is captioned
      // "run.exe".
      if (caption.empty()) caption = FileNamePart(path);
      // The full path goes in sub-item 0; FindItemByPath and the caller both read it from there.
      lvRunningPrograms->Add(caption, {path}, GetFileIconIndex(path));
    }
    lvRunningPrograms->FillLastColumn();
  }

  // Attached only now, so CheckedCount counts the user's own checks from 0.
  lvRunningPrograms->OnItemChecked = [this](ui::TComponent* Sender, ui::TListItem* Item, bool Checked) {
    lvRunningProgramsChange(Sender, Item, Checked);
  };
}

void TfrmAddProgram::FormDestroy(ui::TComponent*) {
  // Nothing may call back into a dialog that is going.
  if (lvRunningPrograms) lvRunningPrograms->OnItemChecked = nullptr;
}

// Example: checking two rows and unchecking one leaves CheckedCount at 1 and OK enabled;
// unchecking the last brings it to 0 and disables OK.
void TfrmAddProgram::lvRunningProgramsChange(ui::TComponent*, ui::TListItem*, bool Checked) {
  if (Checked) {
    ++CheckedCount;
    btnOK->SetEnabled(true);
  } else {
    --CheckedCount;
    if (CheckedCount == 0) btnOK->SetEnabled(false);
  }
}

int TfrmAddProgram::FindItemByPath(const std::string& Path) const {
  const ui::TListItem* row = lvRunningPrograms->FindBySubItem(Path);
  return row ? row->Index() : -1;
}

// The handler is moved out and detached while the row is checked, because this method counts the
// check itself; otherwise the row would be counted twice. It is restored at the end.
void TfrmAddProgram::btnBrowseClick(ui::TComponent*) {
  if (!odBrowse->Execute()) return;
  auto handler = std::move(lvRunningPrograms->OnItemChecked);
  lvRunningPrograms->OnItemChecked = nullptr;
  const std::string path = odBrowse->FileName;
  const int index = FindItemByPath(path);
  ui::TListItem* row = index >= 0 ? lvRunningPrograms->Item(index)
                                  : lvRunningPrograms->Add(GetFileDisplayName(path), {path}, GetFileIconIndex(path));
  // A row that is already checked is not counted again, so browsing to a checked program leaves
  // CheckedCount unchanged.
  if (!row->Checked()) {
    row->SetChecked(true);
    ++CheckedCount;
  }
  row->SetSelected(true);
  row->SetFocused(true);
  row->MakeVisible();
  // A newly added row may have changed whether the vertical bar shows, so the column is fitted
  // again.
  lvRunningPrograms->FillLastColumn();
  btnOK->SetEnabled(true);
  lvRunningPrograms->OnItemChecked = std::move(handler);
}
