// Stand-ins for methods whose units are not written yet: the password gates (the access
// dialog) and the tray icon at start-up. Each one goes when its real definition lands.
// Until then the gates refuse whenever their protection is on.
#include "CommonControls.h"
#include "CommonFolders.h"
#include "HotkeyEx.h"
#include "MainFrm.h"
#include "QzTrayIcon.h"

bool TMainForm::CheckSettingsPassword() { return !ProtectProgram; }

bool TMainForm::CheckHiddenPassword() { return !ProtectHidden; }

void TMainForm::CheckTrayVisibility() {
  {
    TIniFile Ini(GetSettingsFileName());
    ShowTrayIcon = Ini.ReadBool("Main", "ShowTrayIcon", true);
  }
  Tray->SetVisible(ShowTrayIcon);
  cbShowTray->SetChecked(ShowTrayIcon);
}
