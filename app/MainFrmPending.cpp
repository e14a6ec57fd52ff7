// Stand-ins for methods whose units are not written yet: the tray icon at start-up and the
// groups page loader. Each one goes when its real definition lands.
#include "CommonControls.h"
#include "CommonFolders.h"
#include "HotkeyEx.h"
#include "MainFrm.h"
#include "QzTrayIcon.h"

void TMainForm::CheckTrayVisibility() {
  {
    TIniFile Ini(GetSettingsFileName());
    ShowTrayIcon = Ini.ReadBool("Main", "ShowTrayIcon", true);
  }
  Tray->SetVisible(ShowTrayIcon);
  cbShowTray->SetChecked(ShowTrayIcon);
}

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
