// The groups page: the ten groups' names, hotkeys, options and programs, edited in the edit
// copy EditGroups; Apply and OK take the edit copy over into the live groups.
#include "AddProgramFrm.h"
#include "CommonControls.h"
#include "HookActions.h"
#include "HotkeyEx.h"
#include "MainFrm.h"
#include "ProgramsGroup.h"
#include "WinAPIUtils.h"

void TMainForm::BindGroupsPage() {
  tcGroups->OnChanging = [this](ui::TComponent* Sender, bool& AllowChange) { tcGroupsChanging(Sender, AllowChange); };
  tcGroups->OnChange = [this](ui::TComponent* Sender) { tcGroupsChange(Sender); };
  edGroupName->OnChange = [this](ui::TComponent* Sender) { edGroupNameChange(Sender); };
  hkHideGroup->OnChange = [this](THotKeyEx& Sender) { hkHideGroupChange(HotKeyControl(&Sender)); };
  chkHideGropTrayIcons->OnClick = [this](ui::TComponent* Sender) { chkHideGropTrayIconsClick(Sender); };
  chkPreventGroupShowUp->OnClick = [this](ui::TComponent* Sender) { chkPreventGroupShowUpClick(Sender); };
  lvPrograms->OnChange = [this](ui::TComponent* Sender, ui::TListItem* Item, ui::TItemChange Change) {
    lvProgramsChange(Sender, Item, Change);
  };
  btnAddProgram->OnClick = [this](ui::TComponent* Sender) { btnAddProgramClick(Sender); };
  btnDeleteProgram->OnClick = [this](ui::TComponent* Sender) { btnDeleteProgramClick(Sender); };
  lvPrograms->OnGetImageIndex = [](const ui::TListItem& Item) { return GetFileIconIndex(Item.SubItem(0)); };
  btnTestHideGroup->OnClick = [this](ui::TComponent* Sender) { btnTestHideGroupClick(Sender); };
}

TProgramsGroup* TMainForm::CurrentEditGroup() const {
  return shownGroup_ >= 0 && shownGroup_ < GroupCount ? EditGroups[shownGroup_] : nullptr;
}

void TMainForm::tcGroupsChanging(ui::TComponent*, bool& AllowChange) {
  AllowChange = true;
  TProgramsGroup* g = CurrentEditGroup();
  if (!g) return;
  g->Name = edGroupName->Text();
  g->HotKeyText = hkHideGroup->GetHotKeyText();
  g->MuteSound = chkMuteGroupSound->Checked();
  g->HideTray = chkHideGropTrayIcons->Checked();
  g->PreventShowUp = chkPreventGroupShowUp->Checked();
  g->Programs.clear();
  for (int r = 0; r < lvPrograms->Count(); ++r) {
    const ui::TListItem* row = lvPrograms->Item(r);
    g->Programs.push_back(row->Caption());
    g->Programs.push_back(row->SubItem(0));
  }
}

void TMainForm::tcGroupsChange(ui::TComponent*) {
  int tab = tcGroups->TabIndex();
  // Another program can clear the selection; the page then reads again the group it shows,
  // or a reload of the settings would leave it holding what was dropped.
  if (tab < 0 || tab >= GroupCount) tab = shownGroup_;
  if (!EditGroups[tab]) return;
  shownGroup_ = tab;
  TProgramsGroup* g = EditGroups[tab];
  edGroupName->SetText(g->Name);
  hkHideGroup->SetHotKeyText(g->HotKeyText);
  chkMuteGroupSound->SetChecked(g->MuteSound);
  chkHideGropTrayIcons->SetChecked(g->HideTray);
  chkPreventGroupShowUp->SetChecked(g->PreventShowUp);

  lvPrograms->SetEnabled(false);
  {
    ui::TRedrawSuspended quiet(*lvPrograms);
    lvPrograms->Clear();
    // The handlers above write only the fields they show, never the list.
    const std::vector<std::string>& programs = g->Programs;
    for (std::size_t r = 0; r + 1 < programs.size(); r += 2)
      lvPrograms->Add(programs[r], {programs[r + 1]}, ui::TListView::kImageOnDemand);
  }
  lvPrograms->SetEnabled(true);
  // Emptying the list reports no change of selection.
  btnDeleteProgram->SetEnabled(lvPrograms->Selected() != nullptr);
}

void TMainForm::edGroupNameChange(ui::TComponent*) {
  TProgramsGroup* g = CurrentEditGroup();
  if (!g) return;
  const std::string name = edGroupName->Text();
  tcGroups->SetTabCaption(shownGroup_, name);
  g->Name = name;
}

void TMainForm::hkHideGroupChange(ui::TComponent*) {
  if (TProgramsGroup* g = CurrentEditGroup()) {
    g->HotKeyText = hkHideGroup->GetHotKeyText();
    g->HotKey = hkHideGroup->HotKeyValue();
  }
  btnApply->SetEnabled(true);
}

void TMainForm::chkHideGropTrayIconsClick(ui::TComponent*) {
  btnApply->SetEnabled(true);
  if (TProgramsGroup* g = CurrentEditGroup()) g->HideTray = chkHideGropTrayIcons->Checked();
}

void TMainForm::chkPreventGroupShowUpClick(ui::TComponent*) {
  btnApply->SetEnabled(true);
  if (TProgramsGroup* g = CurrentEditGroup()) g->PreventShowUp = chkPreventGroupShowUp->Checked();
}

void TMainForm::lvProgramsChange(ui::TComponent*, ui::TListItem*, ui::TItemChange) {
  btnDeleteProgram->SetEnabled(lvPrograms->Selected() != nullptr);
}

void TMainForm::AddProgram(const std::string& Name, const std::string& Path) {
  TProgramsGroup* g = CurrentEditGroup();
  if (!g) return;
  // Two programs of different paths on one key of the file would come back as one.
  const std::string name = UniqueProgramName(g->Programs, Name, Path);
  lvPrograms->Add(name, {Path}, GetFileIconIndex(Path));
  g->Programs.push_back(name);
  g->Programs.push_back(Path);
  btnApply->SetEnabled(true);
}

void TMainForm::btnAddProgramClick(ui::TComponent*) {
  TfrmAddProgram dialog(nullptr, [this](const std::string& Path) { return IsProgramInGroups(Path, true); });
  if (dialog.ShowModal() != ui::mrOk) return;
  for (int i = 0; i < dialog.lvRunningPrograms->Count(); ++i) {
    const ui::TListItem* row = dialog.lvRunningPrograms->Item(i);
    if (!row->Checked()) continue;
    const std::string path = row->SubItem(0);
    // Checked against the live groups: a program deleted since the last Apply waits for it.
    if (IsProgramInGroups(path, false)) continue;
    AddProgram(row->Caption(), path);
  }
}

void TMainForm::btnDeleteProgramClick(ui::TComponent*) {
  TProgramsGroup* g = CurrentEditGroup();
  const ui::TListItem* row = lvPrograms->Selected();
  if (!g || !row) return;
  const int r = row->Index();
  // Row r is pair r: by place, so that of two programs with one name the row's own goes.
  std::vector<std::string>& programs = g->Programs;
  const auto pair = 2 * static_cast<std::ptrdiff_t>(r);
  if (pair + 1 < static_cast<std::ptrdiff_t>(programs.size())) programs.erase(programs.begin() + pair, programs.begin() + pair + 2);
  lvPrograms->Delete(r);
  btnApply->SetEnabled(true);
  btnDeleteProgram->SetEnabled(lvPrograms->Selected() != nullptr);
}

void TMainForm::btnTestHideGroupClick(ui::TComponent*) {
  if (TProgramsGroup* g = CurrentEditGroup()) ToggleGroup(*g);
}

bool TMainForm::IsProgramInGroups(const std::string& Path, bool UseEdit) const {
  TGroupArray groups;
  GetGroups(UseEdit, groups);
  for (const TProgramsGroup* g : groups) {
    if (!g) continue;
    for (std::size_t k = 1; k < g->Programs.size(); k += 2)
      if (g->Programs[k] == Path) return true;
  }
  return false;
}
