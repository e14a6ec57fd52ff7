// Stand-ins for methods whose units are not written yet: the password gates (the access
// dialog). Each one goes when its real definition lands. Until then the gates refuse
// whenever their protection is on.
#include "MainFrm.h"

bool TMainForm::CheckSettingsPassword() { return !ProtectProgram; }

bool TMainForm::CheckHiddenPassword() { return !ProtectHidden; }
