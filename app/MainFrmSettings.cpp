// Moving every setting between the settings file, the Run value and the settings window.
#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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

constexpr char On[] = "1";
constexpr char Off[] = "0";

// Two keys of Main that no page shows stand among the pages' keys in the file.
struct TPasswordHashField {};  // read into the form's PasswordHash; only the change of password writes it
struct TShowTrayIconField {};  // written from the form's ShowTrayIcon; the tray icon reads it at start-up

// What holds a key in the window. A page's hotkey edit or check box takes its key at a load,
// gives it to a save, and takes it back from the settings in force at a Cancel.
using TKeyHolder =
    std::variant<THotKeyEx* TMainForm::*, ui::TCheckBox* TMainForm::*, TPasswordHashField, TShowTrayIconField>;

enum TKeyFlags : unsigned {
  ReadLast = 1,       // read after every other key
  LoadedQuietly = 2,  // the box's click handler is detached while a load sets it
};

struct TSettingsKey {
  const char* Section;
  const char* Key;
  const char* Default;  // what a missing key reads as, in the file's form; nullptr: never read here
  TKeyHolder Holder;
  unsigned Flags = 0;
};

// The keys of the first three pages, with the two others of their sections, in the order of
// the file: SaveSettings writes them so, and the files of older versions have them so.
// LoadSettings reads them, and puts them on the pages, in this order too, but ShowAll last.
const TSettingsKey SettingsKeys[] = {
    {"WindowsHiding", "HideWindow", "27,8,Win + Esc", &TMainForm::hkHide},
    {"WindowsHiding", "ShowWindow", "13,8,Win + Enter", &TMainForm::hkShow},
    {"WindowsHiding", "HideWithMouse", On, &TMainForm::chkHideWithMouse},
    {"WindowsHiding", "MuteSound", Off, &TMainForm::chkMuteWindowSound},
    {"WindowsHiding", "HideTrayIcons", On, &TMainForm::chkHideWindowTrayIcon},
    {"WindowsHiding", "PreventHiddenShow", Off, &TMainForm::chkPreventHiddenShow},
    {"Main", "ProtectHidden", Off, &TMainForm::chkProtectHidden},
    {"Main", "ProtectProgram", Off, &TMainForm::chkProtectProgram},
    {"Main", "PasswordHash", "", TPasswordHashField{}},
    {"Main", "ShowTrayIcon", nullptr, TShowTrayIconField{}},
    // Loading must never show the restart notice of this box.
    {"Main", "AddHideSystemMenuCommand", On, &TMainForm::chkAddHideSystemCommand, LoadedQuietly},
    {"Shortcuts", "RunScreensaver", "82,3,Ctrl + Alt + R", &TMainForm::hkRunScreensaver},
    {"Shortcuts", "TurnOffMonitor", "77,3,Ctrl + Alt + M", &TMainForm::hkTurnOffMonitor},
    {"Shortcuts", "MuteSound", "85,3,Ctrl + Alt + U", &TMainForm::hkMuteSound},
    {"Shortcuts", "Minimize", "", &TMainForm::hkMinimize},
    {"Shortcuts", "ShowAll", "", &TMainForm::hkShowAll, ReadLast},
    {"Shortcuts", "TerminateHidden", "", &TMainForm::hkTerminate},
};
constexpr std::size_t SettingsKeyCount = std::size(SettingsKeys);

// Takes a box's click handler away for as long as it lives.
class TDetachedClick {
 public:
  explicit TDetachedClick(ui::TCheckBox* Box) : box_(Box), handler_(std::exchange(Box->OnClick, nullptr)) {}
  TDetachedClick(const TDetachedClick&) = delete;
  TDetachedClick& operator=(const TDetachedClick&) = delete;
  ~TDetachedClick() { box_->OnClick = std::move(handler_); }

 private:
  ui::TCheckBox* box_;
  ui::TNotifyEvent handler_;
};

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Step(row) for each row of the table in the order of the loading.
template <class TStep>
void ForEachKeyInLoadOrder(TStep Step) {
  for (std::size_t row = 0; row < SettingsKeyCount; ++row)
    if (!(SettingsKeys[row].Flags & ReadLast)) Step(row);
  for (std::size_t row = 0; row < SettingsKeyCount; ++row)
    if (SettingsKeys[row].Flags & ReadLast) Step(row);
}

TMainForm::TPageSettings ReadPageSettings(const TIniFile& Ini, std::string& PasswordHash) {
  TMainForm::TPageSettings pages(SettingsKeyCount);
  ForEachKeyInLoadOrder([&](std::size_t row) {
    const TSettingsKey& key = SettingsKeys[row];
    std::visit(Overloaded{
                   [&](THotKeyEx* TMainForm::*) { pages[row] = Ini.ReadString(key.Section, key.Key, key.Default); },
                   [&](ui::TCheckBox* TMainForm::*) {
                     const bool checked = Ini.ReadBool(key.Section, key.Key, std::string_view(key.Default) == On);
                     pages[row] = checked ? On : Off;
                   },
                   [&](TPasswordHashField) { PasswordHash = Ini.ReadString(key.Section, key.Key, key.Default); },
                   [](TShowTrayIconField) {},
               },
               key.Holder);
  });
  return pages;
}

void WritePageSettings(TIniFile& Ini, const TMainForm::TPageSettings& Pages, bool ShowTrayIcon) {
  for (std::size_t row = 0; row < SettingsKeyCount; ++row) {
    const TSettingsKey& key = SettingsKeys[row];
    std::visit(Overloaded{
                   [](TPasswordHashField) {},
                   [&](TShowTrayIconField) { Ini.WriteBool(key.Section, key.Key, ShowTrayIcon); },
                   [&](auto) { Ini.WriteString(key.Section, key.Key, Pages[row]); },
               },
               key.Holder);
  }
}

}  // namespace

void TMainForm::CopyGroups(const TGroupArray& Src, const TGroupArray& Dest) {
  for (int i = 0; i < GroupCount; ++i) Dest[i]->Assign(*Src[i]);
}

void TMainForm::LoadSettings() {
  lvPrograms->Clear();
  const std::string fileName = GetSettingsFileName();
  // Everything is read before anything is put in place: a file taken or given back during
  // the reads may have given some of them as missing.
  TPageSettings pages;
  std::string passwordHash;
  TProgramsGroups groups = CreateProgramsGroups();
  const TIniFile Ini(fileName);
  const bool unread = !Ini.ReadWhileReadable([&] {
    pages = ReadPageSettings(Ini, passwordHash);
    for (auto& group : groups) group->LoadFromIni(fileName);
  });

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
  TPageSettings pages(SettingsKeyCount);
  for (std::size_t row = 0; row < SettingsKeyCount; ++row)
    std::visit(Overloaded{
                   [&](THotKeyEx* TMainForm::*edit) { pages[row] = (this->*edit)->GetHotKeyText(); },
                   [&](ui::TCheckBox* TMainForm::*box) { pages[row] = (this->*box)->Checked() ? On : Off; },
                   [](auto) {},
               },
               SettingsKeys[row].Holder);
  return pages;
}

void TMainForm::PutPageSettings(const TPageSettings& Pages) {
  ForEachKeyInLoadOrder([&](std::size_t row) {
    const TSettingsKey& key = SettingsKeys[row];
    std::visit(Overloaded{
                   [&](THotKeyEx* TMainForm::*edit) { (this->*edit)->SetHotKeyText(Pages[row]); },
                   [&](ui::TCheckBox* TMainForm::*box) {
                     ui::TCheckBox* control = this->*box;
                     std::optional<TDetachedClick> quiet;
                     if (key.Flags & LoadedQuietly) quiet.emplace(control);
                     control->SetChecked(Pages[row] == On);
                   },
                   [](auto) {},
               },
               key.Holder);
  });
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
    WritePageSettings(Ini, pages, ShowTrayIcon);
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
