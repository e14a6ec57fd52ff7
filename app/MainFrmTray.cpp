// The tray icon's two menus, the upkeep of the hidden entries (purge on opening, the
// keep-hidden timer) and the icon's own visibility.
//
// Menu items built here carry plain identifiers in their Tag (process id, window handle,
// group index): a menu or a password dialog dispatches messages, and by the time an item is
// chosen the entry it was built for may be gone.
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "CommonControls.h"
#include "CommonFolders.h"
#include "HiddenAppInfo.h"
#include "HookActions.h"
#include "HotkeyEx.h"
#include "MainFrm.h"
#include "Menus.h"
#include "ProgramsGroup.h"
#include "QzTrayIcon.h"
#include "Timer.h"
#include "WinAPIUtils.h"

namespace {

// A tray click may arrive as a send, and its menu purges the stack. Nothing here waits for
// another thread (AnyVisible, HideVisible), so no send is handled and no purge frees the
// entry in hand.
void KeepHidden(const TOwnedObjectStack& Stack) {
  const int count = Stack.Count();
  for (int i = 0; i < count && i < Stack.Count(); ++i) {
    const THiddenAppInfo* entry = Stack[i];
    // Folder windows belong to the shell, which shows them again as it pleases.
    if (ContainsExplorerExe(entry->ExeName)) continue;
    if (entry->AnyVisible()) entry->HideVisible();
  }
}

bool AnyEntryToKeepHidden(const TOwnedObjectStack& Stack) {
  for (int i = 0; i < Stack.Count(); ++i)
    // An entry kept only for the buttons of a program shown again has no window to keep,
    // and one of a program that ended has none left.
    if (!ContainsExplorerExe(Stack[i]->ExeName) && Stack[i]->AnyWindowExists()) return true;
  return false;
}

}  // namespace

HICON GetWindowIcon(HWND Wnd) {
  // A send that fails (the window is hung, gone or out of reach) is not tried again with
  // another kind of icon: the window would not answer that either, and a hung program would
  // hold the menu for every try. Likewise a class that cannot be read at all.
  DWORD_PTR result = 0;
  bool answers = true;
  for (WPARAM kind : {ICON_SMALL2, ICON_SMALL, ICON_BIG}) {
    if (!SendMessageTimeoutA(Wnd, WM_GETICON, kind, 0, SMTO_ABORTIFHUNG, 40, &result)) {
      answers = false;
      break;
    }
    if (result) return reinterpret_cast<HICON>(result);
  }
  SetLastError(0);
  if (ULONG_PTR icon = GetClassLongPtrA(Wnd, GCLP_HICONSM)) return reinterpret_cast<HICON>(icon);
  if (GetLastError() == 0)
    if (ULONG_PTR icon = GetClassLongPtrA(Wnd, GCLP_HICON)) return reinterpret_cast<HICON>(icon);
  if (!answers || !SendMessageTimeoutA(Wnd, WM_QUERYDRAGICON, 0, 0, SMTO_NORMAL, 40, &result)) return nullptr;
  return reinterpret_cast<HICON>(result);
}

void TMainForm::BindTrayHandlers() {
  Tray->OnMouseDown = Bind(this, &TMainForm::TrayMouseDown);
  Tray->OnClick = Bind(this, &TMainForm::TrayClick);
  pmTray->OnPopup = Bind(this, &TMainForm::pmTrayPopup);
  pmTrayMenuLeftButton->OnPopup = Bind(this, &TMainForm::pmTrayMenuLeftButtonPopup);
  nShowMain->OnClick = Bind(this, &TMainForm::nShowMainClick);
  ShowAll1->OnClick = Bind(this, &TMainForm::ShowAll1Click);
  RunScreensaver1->OnClick = Bind(this, &TMainForm::RunScreensaver1Click);
  urnOffMonitor1->OnClick = Bind(this, &TMainForm::urnOffMonitor1Click);
  MuteSound1->OnClick = Bind(this, &TMainForm::MuteSound1Click);
  reminateHiddenPrograms1->OnClick = Bind(this, &TMainForm::reminateHiddenPrograms1Click);
  Close1->OnClick = Bind(this, &TMainForm::Close1Click);
  Hide1->OnClick = Bind(this, &TMainForm::Hide1Click);
  Timer1->OnTimer = Bind(this, &TMainForm::Timer1Timer);
  // A new entry may want the timer, which rests while none does.
  Engine.EntriesAdded = [this] { UpdateKeepHiddenTimer(); };
}

void TMainForm::CheckTrayVisibility() {
  {
    TIniFile Ini(GetSettingsFileName());
    ShowTrayIcon = Ini.ReadBool("Main", "ShowTrayIcon", true);
  }
  Tray->SetVisible(ShowTrayIcon);
  cbShowTray->SetChecked(ShowTrayIcon);
}

void TMainForm::PurgeShownItems() {
  // An entry the toolbar leaves its buttons to comes back at the bottom without windows:
  // the one at i is then one that was looked at already, and it is looked at again. One
  // opening of a menu holds the program with the toolbar no longer than one action does.
  const TTrayBudget budget;
  const unsigned serial = EngineContextSerial();
  for (int i = 0; HiddenApps && i < HiddenApps->Count();) {
    THiddenAppInfo* entry = (*HiddenApps)[i];
    if (!entry->AnyVisible()) {
      ++i;
      continue;
    }
    HiddenApps->Delete(i);
    // The program is back on screen; its icons come back with it.
    ReleaseHiddenEntry(std::unique_ptr<THiddenAppInfo>(entry), *HiddenApps, budget);
    // The toolbar's waits dispatch messages; a shut-down among them takes the stack away.
    if (EngineContextSerial() != serial) return;
  }
}

bool TMainForm::AnyGroupHidden() const {
  for (const TProgramsGroup* group : Groups)
    if (group && group->Hidden) return true;
  return false;
}

bool TMainForm::KeepHiddenNeeded() const {
  if (PreventHiddenShow && HiddenApps && AnyEntryToKeepHidden(*HiddenApps)) return true;
  for (const TProgramsGroup* group : Groups)
    if (group && group->PreventShowUp && AnyEntryToKeepHidden(group->HiddenApps)) return true;
  return false;
}

void TMainForm::UpdateKeepHiddenTimer() {
  // An idle timer would wake the program a hundred times a second for nothing.
  if (!Timer1) return;
  const bool needed = KeepHiddenNeeded();
  if (Timer1->Enabled() != needed) Timer1->SetEnabled(needed);
}

void TMainForm::Timer1Timer(ui::TComponent*) {
  if (PreventHiddenShow && HiddenApps) KeepHidden(*HiddenApps);
  for (const TProgramsGroup* group : Groups)
    if (group && group->PreventShowUp) KeepHidden(group->HiddenApps);
  UpdateKeepHiddenTimer();
}

void TMainForm::TrayMouseDown(ui::TComponent*, ui::TMouseButton Button, ui::TShiftState, int, int) {
  Tray->Tag = Button == ui::TMouseButton::mbRight ? 0 : 1;
}

void TMainForm::TrayClick(ui::TComponent*) {
  POINT at{};
  GetCursorPos(&at);
  if (Tray->Tag != 1) return;
  SetForegroundWindow(ui::Application().Handle());
  ui::Application().ProcessMessages();
  // The messages may have ended the program.
  if (MainForm != this || !pmTrayMenuLeftButton) return;
  pmTrayMenuLeftButton->Popup(at.x, at.y);
}

void TMainForm::AddHiddenEntryItems(ui::TPopupMenu* Menu, ui::TMenuItem* Parent, ui::TImageList* Images) {
  for (int i = 0; i < HiddenApps->Count(); ++i) {
    const THiddenAppInfo* entry = (*HiddenApps)[i];
    auto* item = new ui::TMenuItem(Menu, entry->Caption);
    item->Tag = static_cast<std::intptr_t>(entry->ProcessId);
    item->OnClick = Bind(this, &TMainForm::MyPopupHandler);
    if (HICON icon = GetWindowIcon(HandleOf<HWND>(entry->Wnd))) item->ImageIndex = Images->AddIcon(icon);
    Parent->Add(item);
  }
}

void TMainForm::pmTrayPopup(ui::TComponent*) {
  PurgeShownItems();
  Close1->Caption = "Shutdown Velmora";
  nShowMain->Caption = Visible() ? "Hide &Settings" : "Show &Settings";

  nShowGroup->Clear();
  nHideGroup->Clear();
  for (const TProgramsGroup* group : Groups) {
    if (!group || group->Programs.empty()) continue;
    std::string caption = group->Name;
    if ((group->HotKey & 0xFFFF) != 0) caption += " (" + DisplayPartOf(group->HotKeyText) + ")";
    auto* item = new ui::TMenuItem(pmTray, caption);
    item->Tag = group->Index;
    item->OnClick = Bind(this, &TMainForm::GroupMenuItemClick);
    (group->Hidden ? nShowGroup : nHideGroup)->Add(item);
  }
  nHideGroup->Visible = nHideGroup->Count() > 0;
  nShowGroup->Visible = nShowGroup->Count() > 0;
  nGroupsSep->Visible = nHideGroup->Visible || nShowGroup->Visible;

  ilTrayMenu->Clear();
  ShowProgram1->Clear();
  ShowProgram1->Visible = HiddenApps->Count() > 0;
  AddHiddenEntryItems(pmTray, ShowProgram1, ilTrayMenu);

  Hideprogram1->Clear();
  TWinRecArray windows;
  GetTopLevelWindows(windows, Handle(), ui::Application().Handle());
  Hideprogram1->Visible = !windows.empty();
  for (const TWinRec& window : windows) {
    auto* item = new ui::TMenuItem(pmTray, window.Title);
    item->Tag = reinterpret_cast<std::intptr_t>(window.Wnd);
    item->OnClick = Bind(this, &TMainForm::MyPopupHandler2);
    if (HICON icon = GetWindowIcon(window.Wnd)) item->ImageIndex = ilTrayMenu->AddIcon(icon);
    Hideprogram1->Add(item);
  }

  ShowAll1->Visible = HiddenApps->Count() > 0 || AnyGroupHidden();
  MuteSound1->Caption = SoundMuted ? "Unmute Sound" : "Mute Sound";
  Hide1->Visible = true;
}

void TMainForm::pmTrayMenuLeftButtonPopup(ui::TComponent*) {
  PurgeShownItems();
  ui::TMenuItem* root = pmTrayMenuLeftButton->Items();
  root->Clear();
  bool anyGroup = false;
  for (const TProgramsGroup* group : Groups) {
    if (!group || !group->Hidden) continue;
    auto* item = new ui::TMenuItem(pmTrayMenuLeftButton, group->Name);
    item->Tag = group->Index;
    item->OnClick = Bind(this, &TMainForm::GroupMenuItemClick);
    root->Add(item);
    anyGroup = true;
  }
  if (anyGroup) root->Add(new ui::TMenuItem(pmTrayMenuLeftButton, "-"));
  ilLeftTrayMenu->Clear();
  AddHiddenEntryItems(pmTrayMenuLeftButton, root, ilLeftTrayMenu);
}

void TMainForm::nShowMainClick(ui::TComponent*) {
  const HWND application = ui::Application().Handle();
  if (Visible()) {
    ShowWindow(application, SW_HIDE);
    ShowWindow(Handle(), SW_HIDE);
    SetVisible(false);
    return;
  }
  if (!CheckSettingsPassword()) return;
  // A shut-down may have come while the password was asked.
  if (MainForm != this || Closing) return;
  ShowWindow(application, SW_SHOW);
  ShowWindow(Handle(), SW_SHOW);
  SetVisible(true);
}

void TMainForm::GroupMenuItemClick(ui::TComponent* Sender) {
  const std::intptr_t index = Sender->Tag;
  if (index >= 0 && index < GroupCount && Groups[index]) ToggleGroup(*Groups[index]);
}

void TMainForm::MyPopupHandler(ui::TComponent* Sender) {
  // Finds the entry by its process after the password, so a gone entry is simply not shown.
  ShowHiddenByProcess(static_cast<DWORD>(Sender->Tag), true);
}

void TMainForm::MyPopupHandler2(ui::TComponent* Sender) { HideGivenWindow(reinterpret_cast<HWND>(Sender->Tag)); }

void TMainForm::ShowAll1Click(ui::TComponent*) { ShowAllHidden(); }

void TMainForm::RunScreensaver1Click(ui::TComponent*) { RunScreensaver(); }

void TMainForm::urnOffMonitor1Click(ui::TComponent*) { TurnOffMonitor(); }

void TMainForm::MuteSound1Click(ui::TComponent*) { ToggleMute(); }

void TMainForm::reminateHiddenPrograms1Click(ui::TComponent*) { TerminateHidden(); }

void TMainForm::Hide1Click(ui::TComponent*) {
  ShowTrayIcon = false;
  Tray->SetVisible(false);
  cbShowTray->SetChecked(false);
}
