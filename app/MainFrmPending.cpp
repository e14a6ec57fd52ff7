// Stand-ins for methods whose units are not written yet: the password gates (the access
// dialog) and the groups page loader. Each one goes when its
// real definition lands. Until then the gates refuse whenever their protection is on.
#include "CommonControls.h"
#include "CommonFolders.h"
#include "HotkeyEx.h"
#include "MainFrm.h"
#include "QzTrayIcon.h"

bool TMainForm::CheckSettingsPassword() { return !ProtectProgram; }

bool TMainForm::CheckHiddenPassword() { return !ProtectHidden; }

void TMainForm::tcGroupsChange(ui::TComponent*) {
  const int tab = tcGroups->TabIndex();
  if (tab < 0 || tab >= GroupCount) return;
  TProgramsGroup& g = *EditGroups[tab];
  const std::vector<std::string> programs = g.Programs;
  edGroupName->SetText(g.Name);
  hkHideGroup->SetHotKeyText(g.HotKeyText);
  chkMuteGroupSound->SetChecked(g.MuteSound);
  chkHideGropTrayIcons->SetChecked(g.HideTray);
  chkPreventGroupShowUp->SetChecked(g.PreventShowUp);
  lvPrograms->Clear();
  for (std::size_t r = 0; r + 1 < programs.size(); r += 2) lvPrograms->Add(programs[r], {programs[r + 1]});
}
