// Moving every setting between the settings file, the Run value and the settings window.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "CommonControls.h"
#include "CommonFolders.h"
#include "HotkeyEx.h"
#include "MainFrm.h"
#include "ProgramsGroup.h"

namespace {

constexpr char RunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char RunValueName[] = "Velmora";

// What the Run value holds when the program starts with Windows.
std::string RunValueData() { return "\"" + ProgramPath() + "\" -background"; }

// The current user's Run key, created when missing.
class RunKey {
 public:
  RunKey() {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, RunKeyPath, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  RunKey(const RunKey&) = delete;
  RunKey& operator=(const RunKey&) = delete;
  ~RunKey() {
    if (key_) RegCloseKey(key_);
  }

  // The value as text; empty when the key or the value is missing or the value is no string.
  std::string Read() const {
    if (!key_) return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key_, RunValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    std::string data(size, '\0');
    if (RegQueryValueExA(key_, RunValueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      return {};
    data.resize(std::min<std::size_t>(size, data.size()));
    while (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
  }

  void Write(const std::string& data) const {
    if (!key_ || RegSetValueExA(key_, RunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
      throw std::runtime_error(std::string("Failed to set data for '") + RunValueName + "'");
  }

  // A missing value (or key) is no error.
  void Delete() const {
    if (key_) RegDeleteValueA(key_, RunValueName);
  }

 private:
  HKEY key_ = nullptr;
};

std::string UnreadSettingsText(const std::string& fileName) {
  return SettingsUnreadText(fileName,
                            "Until Velmora can read it, Velmora runs with its default settings and does not open "
                            "the settings window. Please try again later.");
}

bool RunValueIsSet() {
  const std::string data = RunKey().Read();
  const std::string quoted = RunValueData();
  const std::string unquoted = ProgramPath() + " -background";
  return data == quoted || data == unquoted;
}

}  // namespace

void TMainForm::CopyGroups(const TGroupArray& Src, const TGroupArray& Dest) {
  for (int i = 0; i < GroupCount; ++i) Dest[i]->Assign(*Src[i]);
}

void TMainForm::LoadSettings() {
  lvPrograms->Clear();
  const std::string fileName = GetSettingsFileName();
  // Looked at before and after the reads: a file taken or given back meanwhile may have
  // given some of them as missing.
  const bool unread = TIniFile(fileName).Unreadable();
  {
    TIniFile Ini(fileName);
    hkHide->SetHotKeyText(Ini.ReadString("WindowsHiding", "HideWindow", "27,8,Win + Esc"));
    hkShow->SetHotKeyText(Ini.ReadString("WindowsHiding", "ShowWindow", "13,8,Win + Enter"));
    chkHideWithMouse->SetChecked(Ini.ReadBool("WindowsHiding", "HideWithMouse", true));
    chkMuteWindowSound->SetChecked(Ini.ReadBool("WindowsHiding", "MuteSound", false));
    chkHideWindowTrayIcon->SetChecked(Ini.ReadBool("WindowsHiding", "HideTrayIcons", true));
    chkPreventHiddenShow->SetChecked(Ini.ReadBool("WindowsHiding", "PreventHiddenShow", false));

    chkProtectHidden->SetChecked(Ini.ReadBool("Main", "ProtectHidden", false));
    chkProtectProgram->SetChecked(Ini.ReadBool("Main", "ProtectProgram", false));
    PasswordHash = Ini.ReadString("Main", "PasswordHash", "");
    {
      // Loading must never show the restart notice of this box.
      ui::TNotifyEvent handler = std::exchange(chkAddHideSystemCommand->OnClick, nullptr);
      struct Reattach {
        ui::TCheckBox* box;
        ui::TNotifyEvent& handler;
        ~Reattach() { box->OnClick = std::move(handler); }
      } reattach{chkAddHideSystemCommand, handler};
      chkAddHideSystemCommand->SetChecked(Ini.ReadBool("Main", "AddHideSystemMenuCommand", true));
    }

    hkRunScreensaver->SetHotKeyText(Ini.ReadString("Shortcuts", "RunScreensaver", "82,3,Ctrl + Alt + R"));
    hkTurnOffMonitor->SetHotKeyText(Ini.ReadString("Shortcuts", "TurnOffMonitor", "77,3,Ctrl + Alt + M"));
    hkMuteSound->SetHotKeyText(Ini.ReadString("Shortcuts", "MuteSound", "85,3,Ctrl + Alt + U"));
    hkMinimize->SetHotKeyText(Ini.ReadString("Shortcuts", "Minimize", ""));
    hkTerminate->SetHotKeyText(Ini.ReadString("Shortcuts", "TerminateHidden", ""));
    hkShowAll->SetHotKeyText(Ini.ReadString("Shortcuts", "ShowAll", ""));

    cbRunAutomatically->SetChecked(RunValueIsSet());
  }
  for (int i = 0; i < GroupCount; ++i) {
    Groups[i]->LoadFromIni(fileName);
    tcGroups->SetTabCaption(i, Groups[i]->Name);
  }
  CopyGroups(Groups, EditGroups);
  tcGroupsChange(nullptr);
  const bool wasUnread = SettingsUnread;
  SettingsUnread = unread || TIniFile(fileName).Unreadable();
  // The tray icon's key, read at the start from a file that could not be read, is saved too.
  if (wasUnread && !SettingsUnread) CheckTrayVisibility();
}

bool TMainForm::ReadSettingsAgain() {
  if (!SettingsUnread) return true;
  if (TIniFile(GetSettingsFileName()).Unreadable()) return false;
  LoadSettings();
  if (SettingsUnread) return false;
  // As a start that could read the file would have begun.
  ApplyToHookRecord();
  btnApply->SetEnabled(false);
  return true;
}

bool TMainForm::CheckSettingsRead() {
  if (ReadSettingsAgain()) return true;
  MessageBoxA(Handle(), UnreadSettingsText(GetSettingsFileName()).c_str(), ui::Application().Title().c_str(),
              MB_ICONWARNING | MB_OK);
  return false;
}

void TMainForm::SaveSettings() {
  const std::string fileName = GetSettingsFileName();
  if (SettingsUnread)
    throw EIniFileException("The settings were not saved: Velmora could not read " + fileName +
                            " when it loaded them, and would replace them with what this window holds. "
                            "Press Cancel to read them again.");
  {
    TIniFile Ini(fileName);
    Ini.WriteString("WindowsHiding", "HideWindow", hkHide->GetHotKeyText());
    Ini.WriteString("WindowsHiding", "ShowWindow", hkShow->GetHotKeyText());
    Ini.WriteBool("WindowsHiding", "HideWithMouse", chkHideWithMouse->Checked());
    Ini.WriteBool("WindowsHiding", "MuteSound", chkMuteWindowSound->Checked());
    Ini.WriteBool("WindowsHiding", "HideTrayIcons", chkHideWindowTrayIcon->Checked());
    Ini.WriteBool("WindowsHiding", "PreventHiddenShow", chkPreventHiddenShow->Checked());

    Ini.WriteBool("Main", "ProtectHidden", chkProtectHidden->Checked());
    Ini.WriteBool("Main", "ProtectProgram", chkProtectProgram->Checked());
    Ini.WriteBool("Main", "ShowTrayIcon", ShowTrayIcon);
    Ini.WriteBool("Main", "AddHideSystemMenuCommand", chkAddHideSystemCommand->Checked());

    Ini.WriteString("Shortcuts", "RunScreensaver", hkRunScreensaver->GetHotKeyText());
    Ini.WriteString("Shortcuts", "TurnOffMonitor", hkTurnOffMonitor->GetHotKeyText());
    Ini.WriteString("Shortcuts", "MuteSound", hkMuteSound->GetHotKeyText());
    Ini.WriteString("Shortcuts", "Minimize", hkMinimize->GetHotKeyText());
    Ini.WriteString("Shortcuts", "ShowAll", hkShowAll->GetHotKeyText());
    Ini.WriteString("Shortcuts", "TerminateHidden", hkTerminate->GetHotKeyText());

    Ini.WriteBool("GroupHiding", "HideTrayIcons", chkHideGropTrayIcons->Checked());
    Ini.WriteBool("GroupHiding", "MuteSound", chkMuteGroupSound->Checked());
    Ini.WriteString("GroupHiding", "HideGroup", hkHideGroup->GetHotKeyText());

    Ini.EraseSection(OldGroupSection);
  }
  if (TProgramsGroup* g = CurrentEditGroup()) g->HotKeyText = hkHideGroup->GetHotKeyText();
  CopyGroups(EditGroups, Groups);
  for (int i = 0; i < GroupCount; ++i) Groups[i]->SaveToIni(fileName);

  RunKey key;
  if (cbRunAutomatically->Checked()) key.Write(RunValueData());
  else key.Delete();
}
