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
                            "Until Velmora can read it, Velmora runs with its default settings, and opens neither "
                            "the settings window nor the hidden programs. Please try again later.");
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
  // given some of them as missing. So everything is read before anything is put in place.
  const bool unreadBefore = TIniFile(fileName).Unreadable();
  TPageSettings pages;
  std::string passwordHash;
  {
    TIniFile Ini(fileName);
    pages.HideWindow = Ini.ReadString("WindowsHiding", "HideWindow", "27,8,Win + Esc");
    pages.ShowWindow = Ini.ReadString("WindowsHiding", "ShowWindow", "13,8,Win + Enter");
    pages.HideWithMouse = Ini.ReadBool("WindowsHiding", "HideWithMouse", true);
    pages.MuteSound = Ini.ReadBool("WindowsHiding", "MuteSound", false);
    pages.HideTrayIcons = Ini.ReadBool("WindowsHiding", "HideTrayIcons", true);
    pages.PreventHiddenShow = Ini.ReadBool("WindowsHiding", "PreventHiddenShow", false);
    pages.ProtectHidden = Ini.ReadBool("Main", "ProtectHidden", false);
    pages.ProtectProgram = Ini.ReadBool("Main", "ProtectProgram", false);
    passwordHash = Ini.ReadString("Main", "PasswordHash", "");
    pages.AddHideSystemMenuCommand = Ini.ReadBool("Main", "AddHideSystemMenuCommand", true);
    pages.RunScreensaver = Ini.ReadString("Shortcuts", "RunScreensaver", "82,3,Ctrl + Alt + R");
    pages.TurnOffMonitor = Ini.ReadString("Shortcuts", "TurnOffMonitor", "77,3,Ctrl + Alt + M");
    pages.MuteSoundKey = Ini.ReadString("Shortcuts", "MuteSound", "85,3,Ctrl + Alt + U");
    pages.Minimize = Ini.ReadString("Shortcuts", "Minimize", "");
    pages.TerminateHidden = Ini.ReadString("Shortcuts", "TerminateHidden", "");
    pages.ShowAll = Ini.ReadString("Shortcuts", "ShowAll", "");
  }
  TProgramsGroups groups = CreateProgramsGroups();
  for (auto& group : groups) group->LoadFromIni(fileName);
  const bool unread = unreadBefore || TIniFile(fileName).Unreadable();

  // Settings once read or saved stay in force while the file cannot be read: the window takes
  // them back in place of whatever it held (edits that Cancel drops among it).
  const bool keep = unread && pagesInForce_.has_value();
  PutPageSettings(keep ? *pagesInForce_ : pages);
  cbRunAutomatically->SetChecked(RunValueIsSet());
  if (!keep) {
    PasswordHash = passwordHash;
    for (int i = 0; i < GroupCount; ++i) Groups[i]->Assign(*groups[i]);
  }
  for (int i = 0; i < GroupCount; ++i) tcGroups->SetTabCaption(i, Groups[i]->Name);
  CopyGroups(Groups, EditGroups);
  tcGroupsChange(nullptr);
  if (!keep) {
    const bool wasUnread = SettingsUnread;
    SettingsUnread = unread;
    tmrReadSettings->SetEnabled(SettingsUnread);
    if (!unread) pagesInForce_ = pages;
    // The tray icon's key, read at the start from a file that could not be read, is saved too.
    if (wasUnread && !SettingsUnread) CheckTrayVisibility();
  }
  if (unread)
    throw EIniFileException(
        SettingsUnreadText(fileName, "The settings window shows the settings in use again, without the changes."));
}

TMainForm::TPageSettings TMainForm::TakePageSettings() const {
  TPageSettings pages;
  pages.HideWindow = hkHide->GetHotKeyText();
  pages.ShowWindow = hkShow->GetHotKeyText();
  pages.HideWithMouse = chkHideWithMouse->Checked();
  pages.MuteSound = chkMuteWindowSound->Checked();
  pages.HideTrayIcons = chkHideWindowTrayIcon->Checked();
  pages.PreventHiddenShow = chkPreventHiddenShow->Checked();
  pages.ProtectHidden = chkProtectHidden->Checked();
  pages.ProtectProgram = chkProtectProgram->Checked();
  pages.AddHideSystemMenuCommand = chkAddHideSystemCommand->Checked();
  pages.RunScreensaver = hkRunScreensaver->GetHotKeyText();
  pages.TurnOffMonitor = hkTurnOffMonitor->GetHotKeyText();
  pages.MuteSoundKey = hkMuteSound->GetHotKeyText();
  pages.Minimize = hkMinimize->GetHotKeyText();
  pages.TerminateHidden = hkTerminate->GetHotKeyText();
  pages.ShowAll = hkShowAll->GetHotKeyText();
  return pages;
}

void TMainForm::PutPageSettings(const TPageSettings& Pages) {
  hkHide->SetHotKeyText(Pages.HideWindow);
  hkShow->SetHotKeyText(Pages.ShowWindow);
  chkHideWithMouse->SetChecked(Pages.HideWithMouse);
  chkMuteWindowSound->SetChecked(Pages.MuteSound);
  chkHideWindowTrayIcon->SetChecked(Pages.HideTrayIcons);
  chkPreventHiddenShow->SetChecked(Pages.PreventHiddenShow);
  chkProtectHidden->SetChecked(Pages.ProtectHidden);
  chkProtectProgram->SetChecked(Pages.ProtectProgram);
  {
    // Loading must never show the restart notice of this box.
    ui::TNotifyEvent handler = std::exchange(chkAddHideSystemCommand->OnClick, nullptr);
    struct Reattach {
      ui::TCheckBox* box;
      ui::TNotifyEvent& handler;
      ~Reattach() { box->OnClick = std::move(handler); }
    } reattach{chkAddHideSystemCommand, handler};
    chkAddHideSystemCommand->SetChecked(Pages.AddHideSystemMenuCommand);
  }
  hkRunScreensaver->SetHotKeyText(Pages.RunScreensaver);
  hkTurnOffMonitor->SetHotKeyText(Pages.TurnOffMonitor);
  hkMuteSound->SetHotKeyText(Pages.MuteSoundKey);
  hkMinimize->SetHotKeyText(Pages.Minimize);
  hkTerminate->SetHotKeyText(Pages.TerminateHidden);
  hkShowAll->SetHotKeyText(Pages.ShowAll);
}

bool TMainForm::ReadSettingsAgain() {
  if (!SettingsUnread) return true;
  if (TIniFile(GetSettingsFileName()).Unreadable()) return false;
  try {
    LoadSettings();
  } catch (const EIniFileException&) {
    return false;  // taken again while it was read
  }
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
  const TPageSettings pages = TakePageSettings();
  {
    TIniFile Ini(fileName);
    Ini.WriteString("WindowsHiding", "HideWindow", pages.HideWindow);
    Ini.WriteString("WindowsHiding", "ShowWindow", pages.ShowWindow);
    Ini.WriteBool("WindowsHiding", "HideWithMouse", pages.HideWithMouse);
    Ini.WriteBool("WindowsHiding", "MuteSound", pages.MuteSound);
    Ini.WriteBool("WindowsHiding", "HideTrayIcons", pages.HideTrayIcons);
    Ini.WriteBool("WindowsHiding", "PreventHiddenShow", pages.PreventHiddenShow);

    Ini.WriteBool("Main", "ProtectHidden", pages.ProtectHidden);
    Ini.WriteBool("Main", "ProtectProgram", pages.ProtectProgram);
    Ini.WriteBool("Main", "ShowTrayIcon", ShowTrayIcon);
    Ini.WriteBool("Main", "AddHideSystemMenuCommand", pages.AddHideSystemMenuCommand);

    Ini.WriteString("Shortcuts", "RunScreensaver", pages.RunScreensaver);
    Ini.WriteString("Shortcuts", "TurnOffMonitor", pages.TurnOffMonitor);
    Ini.WriteString("Shortcuts", "MuteSound", pages.MuteSoundKey);
    Ini.WriteString("Shortcuts", "Minimize", pages.Minimize);
    Ini.WriteString("Shortcuts", "ShowAll", pages.ShowAll);
    Ini.WriteString("Shortcuts", "TerminateHidden", pages.TerminateHidden);

    Ini.WriteBool("GroupHiding", "HideTrayIcons", chkHideGropTrayIcons->Checked());
    Ini.WriteBool("GroupHiding", "MuteSound", chkMuteGroupSound->Checked());
    Ini.WriteString("GroupHiding", "HideGroup", hkHideGroup->GetHotKeyText());

    Ini.EraseSection(OldGroupSection);
  }
  if (TProgramsGroup* g = CurrentEditGroup()) g->HotKeyText = hkHideGroup->GetHotKeyText();
  CopyGroups(EditGroups, Groups);
  for (int i = 0; i < GroupCount; ++i) Groups[i]->SaveToIni(fileName);

  pagesInForce_ = pages;

  RunKey key;
  if (cbRunAutomatically->Checked()) key.Write(RunValueData());
  else key.Delete();
}
