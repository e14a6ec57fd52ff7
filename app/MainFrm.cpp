// The settings window as the user sees it: layout, navigation, Apply / OK / Cancel, change
// tracking and context help.
#include "MainFrm.h"

#include <climits>

#include "Artwork.h"
#include "SingleInstance.h"

// Set by the constructor; the destructor clears it only while it still points to that form.
TMainForm* MainForm = nullptr;

namespace {

using namespace ui;

TFormParams MainFormParams() {
  TFormParams params;
  params.Caption = "Velmora";
  params.ClientWidth = 641;
  params.ClientHeight = 361;
  params.Left = 370;
  params.Top = 193;
  params.BorderStyle = TBorderStyle::bsDialog;
  // biHelp lets the form receive context-help requests, which arrive as WM_HELP in WndProc.
  params.BorderIcons = biSystemMenu | biMinimize | biHelp;
  params.Font = TFont{"MS Sans Serif", 13, clWindowText, 0};
  return params;
}

const TFont kPageFont{"Arial", 13, clWindowText, 0};
const TFont kNavigationFont{"Verdana", 13, clBlack, fsUnderline};
const TFont kCaptionFont{"Verdana", 17, clHighlightText, fsBold};

constexpr char kRestartNotice[] =
    "You may need to restart your computer for the changes to take effect.\n\r"
    "Sorry for inconvenience.";

}  // namespace

// The order matters: BindHandlers dereferences every control, menu and timer made by the two calls
// before it, and FormCreate runs once all handlers are bound.
TMainForm::TMainForm(ui::TComponent* Owner) : TForm(Owner, MainFormParams()) {
  // Code that runs inside FormCreate already reaches the one settings window through this.
  MainForm = this;
  CreatePages();
  CreateNonVisual();
  BindHandlers();
  FormCreate(this);
}

TMainForm::~TMainForm() {
  // FormDestroy runs first; HideHelpHint afterwards still needs tmrHint, which the form owns.
  FormDestroy(this);
  HideHelpHint();
  // The adopters go before the edits whose windows they name.
  for (ui::TAdoptedControl* host : hotKeyHosts_) delete host;
  hotKeyHosts_.clear();
  // Clearing the vector destroys the THotKeyEx objects it owns.
  hotKeyEdits_.clear();
  if (MainForm == this) MainForm = nullptr;
}

// The hot key edit creates its own child window on Parent; a TAdoptedControl then wraps that
// window so the framework can find it, show its hint and give it the parent's font. The returned
// pointer is owned by hotKeyEdits_ and stays valid until the destructor.
THotKeyEx* TMainForm::CreateHotKey(ui::TWinControl* Parent, int Left, int Top, int Width,
                                   int Height, const std::string& Hint) {
  auto edit = std::make_unique<THotKeyEx>();
  edit->Create(Parent->Handle(), RECT{Left, Top, Left + Width, Top + Height});
  edit->SetDefaultModifier(hkmAlt);
  auto* host = new ui::TAdoptedControl(this, Parent, edit->Handle());
  host->Hint = Hint;
  host->SetFont(Parent->Font());
  hotKeyHosts_.push_back(host);
  hotKeyEdits_.push_back(std::move(edit));
  return hotKeyEdits_.back().get();
}

// Finds the adopter by the edit's window handle; a null edit gives null.
ui::TWinControl* TMainForm::HotKeyControl(const THotKeyEx* Edit) const {
  return Edit ? ui::TWinControl::FindControl(Edit->Handle()) : nullptr;
}

ui::TTabSheet* TMainForm::Page(int Index) const { return PageControl1->Pages(Index); }

int TMainForm::ActivePageIndex() const { return PageControl1->ActivePageIndex(); }

// ---- Layout

void TMainForm::CreatePages() {
  // The buttons come first: the tab order runs OK, Apply, Cancel, then into the pages.
  btnOK = new TButton(this, this, 330, 328, 92, 25, "OK");
  btnApply = new TButton(this, this, 538, 328, 91, 25, "Apply");
  btnCancel = new TButton(this, this, 435, 328, 89, 25, "Cancel");
  for (TButton* button : {btnOK, btnApply, btnCancel}) button->SetFont(kPageFont);
  btnOK->SetDefault(true);
  btnOK->Hint = "Save settings and stay in background";
  btnCancel->Hint = "Cancel settings and stay in background";
  btnApply->Hint = "Apply settings";
  // Apply stays disabled until one of the change handlers enables it.
  btnApply->SetEnabled(false);

  Shape3 = new TShape(this, this, 8, 8, 169, 300);
  Shape3->SetBrushColor(clWhite);

  struct Nav {
    TLabel** label;
    TImage** image;
    int page;
    const char* caption;
  };
  // Order on screen is array order, so Groups comes first although its page is 3. The page numbers
  // are the indices the tab sheets get from their creation order in this method.
  const Nav navigation[] = {
      {&lblHideGroup, &Image5, 3, "Groups"},
      {&lblHideWindows, &Image1, 0, "Single Windows"},
      {&lblAdditional, &Image3, 1, "Additional"},
      {&lblSettings, &Image2, 2, "Settings"},
  };
  int top = 20;
  // Rows are 52 apart: tops 20, 72, 124 and 176.
  for (const Nav& nav : navigation) {
    auto* image = new TImage(this, this, 20, top, 32, 32);
    image->SetIcon(CreateNavigationIcon(nav.page));
    // Tag carries the page index that lblHideWindowsMouseDown reads, for pictures and labels
    // alike.
    image->Tag = nav.page;
    image->Cursor = TCursor::crHandPoint;
    auto* label = new TLabel(this, this, 60, top + 9, "");
    label->SetFont(kNavigationFont);
    label->SetCaption(nav.caption);
    label->SetColor(clWhite);
    label->SetTransparent(false);
    label->Tag = nav.page;
    label->Cursor = TCursor::crHandPoint;
    *nav.image = image;
    *nav.label = label;
    top += 52;
  }
  lblSettings->SetFontColor(clWindowText);
  // Bold marks the Groups label because tsPrograms is the page shown first.
  lblHideGroup->SetFontStyle(fsBold | fsUnderline);

  Panel1 = new TPanel(this, this, 184, 9, 449, 30);
  Panel1->SetBevelOuter(TPanelBevel::bvNone);
  Panel1->SetColor(clHighlight);
  Panel1->SetFont(kCaptionFont);
  Panel1->SetAlignment(TAlignment::taLeftJustify);
  // The same " " + caption form that lblHideWindowsMouseDown sets on navigation.
  Panel1->SetCaption(" Groups Of Programs");

  GroupBox1 = new TGroupBox(this, this, 184, 42, 449, 267);
  GroupBox1->SetFont(kPageFont);
  PageControl1 = new TPageControl(this, GroupBox1, 4, 9, 441, 255);
  TabSheet1 = new TTabSheet(this, PageControl1, "Hide Single Windows");
  TabSheet2 = new TTabSheet(this, PageControl1, "Additional");
  TabSheet3 = new TTabSheet(this, PageControl1, "Settings");
  // Created last, so it is page 3, matching the Groups entry's Tag.
  tsPrograms = new TTabSheet(this, PageControl1, "Groups Of Programs");
  CreatePage0();
  CreatePage1();
  CreatePage2();
  CreatePage3();
  PageControl1->SetActivePage(tsPrograms);

  Bevel1 = new TBevel(this, this, 0, 317, 641, 2);
}

void TMainForm::CreatePage0() {
  TTabSheet* page = TabSheet1;
  // Hotkey edits are right-aligned at x 303.
  constexpr int editLeft = 303 - 121;
  lblHideActiveWindow = new TLabel(this, page, 16, 22, "&Hide active window");
  hkHide = CreateHotKey(page, editLeft, 18, 121, 24,
                        "Shortcut to hide the active window. You can hide any number of windows");
  lblShowLastHiddenWindow = new TLabel(this, page, 16, 54, "&Show last hidden Window ");
  hkShow = CreateHotKey(page, editLeft, 50, 121, 24, "Shortcut to show the last hidden window");
  // Pointing at the adopter lets a label's accelerator focus the hot key edit.
  lblHideActiveWindow->FocusControl = HotKeyControl(hkHide);
  lblShowLastHiddenWindow->FocusControl = HotKeyControl(hkShow);

  chkHideWithMouse = new TCheckBox(this, page, 16, 96, 400, 17,
                                   "H&ide windows by right-clicking the close Button");
  chkHideWithMouse->Hint =
      "When this option is active, you can hide any window by right-clicking the Close button";
  chkHideWindowTrayIcon = new TCheckBox(this, page, 16, 122, 400, 17, "Hide &tray icons");
  chkHideWindowTrayIcon->Hint = "Hide system tray icon of hidden program";
  chkMuteWindowSound =
      new TCheckBox(this, page, 16, 148, 400, 17, "M&ute sound when a window Is hidden");
  chkMuteWindowSound->Hint = "If this option is active, sound is muted when you hide any window";
  chkPreventHiddenShow =
      new TCheckBox(this, page, 16, 174, 400, 17, "P&revent hidden application from showing up");
  chkPreventHiddenShow->Hint = "If this option is active, sound is muted when you hide any window";
}

void TMainForm::CreatePage1() {
  TTabSheet* page = TabSheet2;
  struct Row {
    TLabel** label;
    const char* caption;
    THotKeyEx** edit;
    const char* hint;
    bool focus;  // the label's accelerator focuses the edit
  };
  const Row rows[] = {
      {&lblRunScreensaver, "&Run screensaver", &hkRunScreensaver,
       "Shorcut to run the current screensaver", false},
      {&lblTurnOffMonitor, "&Turn off monitor", &hkTurnOffMonitor, "Shortcut to turn off monitor",
       false},
      {&lblMuteSound, "&Mute sound", &hkMuteSound, "Shortcut to mute \\ unmute sound", false},
      {&lblMinimizeWindow, "M&inimize window", &hkMinimize,
       "Shortcut to minimize the active window", false},
      {&lblTerminateHiddenPrograms, "T&erminate hidden programs", &hkTerminate,
       "Specifies the shortcut to terminate all hidden programs without saving changes", true},
      {&lblShowAll, "&Show all hidden programs", &hkShowAll,
       "Specifies the shortcut to terminate all hidden programs without saving changes", true},
  };
  // Rows are 32 apart: tops 14, 46, 78, 110, 142 and 174; the hidden row below goes at 206.
  int top = 14;
  for (const Row& row : rows) {
    *row.label = new TLabel(this, page, 16, top + 4, row.caption);
    *row.edit = CreateHotKey(page, 263, top, 121, 24, row.hint);
    // Only the last two labels focus their edits.
    if (row.focus) (*row.label)->FocusControl = HotKeyControl(*row.edit);
    top += 32;
  }
  lblShowSettings = new TLabel(this, page, 16, top + 4, "Show s&ettings dialog");
  lblShowSettings->SetVisible(false);
  hkShowSettings = CreateHotKey(page, 263, top, 121, 24, "");
  // The edit's window is hidden through its adopter; the edit still gets the shared change
  // handler.
  HotKeyControl(hkShowSettings)->SetVisible(false);
}

void TMainForm::CreatePage2() {
  TTabSheet* page = TabSheet3;
  cbRunAutomatically =
      new TCheckBox(this, page, 16, 18, 400, 17, "&Run on Windows startup (recommented)");
  cbRunAutomatically->Hint =
      "When this option is active, Velmora is run automatically on Windows Startup "
      "(recommended)";
  cbShowTray = new TCheckBox(this, page, 16, 44, 400, 17, "&Show tray icon");
  cbShowTray->SetChecked(true);  // as designed: the icon shows unless the settings say no
  cbShowTray->Hint =
      "When this option is active, Velmora  shows an icon in system tray. In other case, it "
      "runs invisible.";
  chkProtectHidden =
      new TCheckBox(this, page, 16, 82, 400, 17, "&Protect hidden programs with password");
  chkProtectHidden->Hint = "Ask for a password before showing hidden programs";
  chkProtectProgram = new TCheckBox(this, page, 16, 108, 400, 17, "Protect &settings with password");
  chkProtectProgram->Hint = "Protect program settings with password";
  btnChangePassword = new TButton(this, page, 34, 134, 121, 25, "&Change password...");
  btnChangePassword->Hint = "Set the password";
  chkAddHideSystemCommand =
      new TCheckBox(this, page, 16, 184, 400, 17, "Add \"Hide\" command to system menu");
  chkAddHideSystemCommand->Hint =
      "Add \"Hide\" command to system menu shown on right-clicking taskbar items";
}

void TMainForm::CreatePage3() {
  tcGroups = new TTabControl(this, tsPrograms, 0, 0, 433, 240);
  // Tabs are named "Group 1" up to "Group " + GroupCount.
  for (int i = 1; i <= GroupCount; ++i) tcGroups->AddTab("Group " + std::to_string(i));
  tcGroups->SetTabIndex(0);
  TTabControl* tab = tcGroups;

  TListViewParams list;
  list.ShowColumnHeaders = false;
  list.HideSelection = false;
  // An owner-data list holds no items of its own and asks for each row's data as it draws.
  list.OwnerData = true;
  lvPrograms = new TListView(this, tab, 11, 28, 294, 124, list);
  lvPrograms->AddColumn("", 270);
  lvPrograms->Hint = "List of programs to hide";
  btnAddProgram = new TButton(this, tab, 311, 28, 75, 25, "&Add...");
  btnAddProgram->Hint = "Add programs to list";
  btnDeleteProgram = new TButton(this, tab, 311, 59, 75, 25, "&Delete");
  btnDeleteProgram->Hint = "Remove selected program from list";
  // Delete starts disabled.
  btnDeleteProgram->SetEnabled(false);

  Label1 = new TLabel(this, tab, 11, 161, "Group name:");
  edGroupName = new TEdit(this, tab, 146, 158, 159, 24);
  lblShortcutToHideShowProgramsInList =
      new TLabel(this, tab, 10, 181, "Shortcut to hide/show  programs in list");
  lblShortcutToHideShowProgramsInList->SetAutoSize(false);
  // A fixed 130 x 34 box, so the wrapped caption takes two lines.
  lblShortcutToHideShowProgramsInList->SetBounds(10, 181, 130, 34);
  lblShortcutToHideShowProgramsInList->SetWordWrap(true);
  hkHideGroup = CreateHotKey(tab, 146, 188, 159, 24, "Shortcut to hide and shot the programs");
  btnTestHideGroup = new TButton(this, tab, 309, 188, 75, 25, "&Test");
  btnTestHideGroup->Hint = "Test hiding";

  chkHideGropTrayIcons = new TCheckBox(this, tab, 11, 218, 121, 17, "&Hide tray icons");
  chkHideGropTrayIcons->Hint = "Hide tray icons of the programs";
  chkMuteGroupSound = new TCheckBox(this, tab, 146, 218, 100, 17, "&Mute sound");
  chkMuteGroupSound->Hint = "Automatically mute sound when you hide the programs with shortcut";
  chkPreventGroupShowUp = new TCheckBox(this, tab, 250, 217, 167, 17, "&Prevent from showing up");
  chkPreventGroupShowUp->Hint =
      "Automatically mute sound when you hide the programs with shortcut";
}

void TMainForm::FreeTrayObjects() {
  // The tray icon goes before the menus it names, the menus before their image lists.
  delete Tray;
  // Each pointer is nulled after delete, so a second call deletes nothing.
  Tray = nullptr;
  delete pmTray;
  pmTray = nullptr;
  delete pmTrayMenuLeftButton;
  pmTrayMenuLeftButton = nullptr;
  delete ilTrayMenu;
  ilTrayMenu = nullptr;
  delete ilLeftTrayMenu;
  ilLeftTrayMenu = nullptr;
}

void TMainForm::CreateNonVisual() {
  // The only non-visual object here that the form owns; the tray objects below have no owner.
  ApplicationEvents1 = new TApplicationEvents(this);

  Tray = new TQzTrayIcon(nullptr);  // freed by FormDestroy, before the menus it names
  Tray->SetHint("Velmora");

  ilTrayMenu = new TImageList(nullptr);
  ilLeftTrayMenu = new TImageList(nullptr);
  pmTray = new TPopupMenu(nullptr);
  pmTray->Images = ilTrayMenu;
  pmTrayMenuLeftButton = new TPopupMenu(nullptr);
  pmTrayMenuLeftButton->Images = ilLeftTrayMenu;

  auto item = [this](TMenuItem* parent, const char* caption) {
    // Every item is owned by pmTray, submenu items included; parent->Add only decides where it
    // appears.
    auto* menuItem = new TMenuItem(pmTray, caption);
    parent->Add(menuItem);
    return menuItem;
  };
  TMenuItem* root = pmTray->Items();
  nShowMain = item(root, "Show &Settings");
  N2 = item(root, "-");
  nHideGroup = item(root, "H&ide Group");
  nShowGroup = item(root, "Show &Group");
  nGroupsSep = item(root, "-");
  Hideprogram1 = item(root, "&Hide Program");
  ShowProgram1 = item(root, "Show &Program");
  ShowAll1 = item(root, "Show &All");
  Additional1 = item(root, "Additional");
  // These four items go under Additional1, not the root.
  RunScreensaver1 = item(Additional1, "Run Screensaver");
  urnOffMonitor1 = item(Additional1, "Turn Off Monitor");
  MuteSound1 = item(Additional1, "Mute Sound");
  reminateHiddenPrograms1 = item(Additional1, "Terminate Hidden Programs");
  N3 = item(root, "-");
  Close1 = item(root, "&Close");
  Hide1 = item(root, "Hide &Icon");

  Timer1 = new TTimer(this, 10, true);
  tmrHint = new TTimer(this, 4000, true);
  tmrReadSettings = new TTimer(this, ReadSettingsInterval, false);
}

void TMainForm::BindHandlers() {
  OnCloseQuery = Bind(this, &TMainForm::FormCloseQuery);
  OnClose = Bind(this, &TMainForm::FormClose);
  ApplicationEvents1->OnMessage = Bind(this, &TMainForm::AppEvents1Message);

  // All four labels share one set of handlers; Tag tells which page was clicked.
  for (TLabel* label : {lblHideGroup, lblHideWindows, lblAdditional, lblSettings}) {
    label->OnMouseEnter = Bind(this, &TMainForm::lblHideWindowsMouseEnter);
    label->OnMouseLeave = Bind(this, &TMainForm::lblHideWindowsMouseLeave);
    label->OnMouseDown = Bind(this, &TMainForm::lblHideWindowsMouseDown);
  }
  for (TImage* image : {Image5, Image1, Image3, Image2})
    image->OnMouseDown = Bind(this, &TMainForm::lblHideWindowsMouseDown);

  btnApply->OnClick = Bind(this, &TMainForm::btnApplyClick);
  btnOK->OnClick = Bind(this, &TMainForm::btnOKClick);
  btnCancel->OnClick = Bind(this, &TMainForm::btnCancelClick);

  for (THotKeyEx* edit : {hkHide, hkShow, hkRunScreensaver, hkTurnOffMonitor, hkMuteSound,
                          hkMinimize, hkTerminate, hkShowAll, hkShowSettings}) {
    // The handler receives the adopter found by the edit's handle, not the edit itself.
    edit->OnChange = [this](THotKeyEx& sender) { hkRunScreensaverChange(HotKeyControl(&sender)); };
  }
  for (TCheckBox* box :
       {chkHideWithMouse, chkMuteWindowSound, chkHideWindowTrayIcon, chkPreventHiddenShow})
    box->OnClick = Bind(this, &TMainForm::chkHideWithMouseClick);
  // Unlike the group above, these four boxes also copy the group mute check into the group being
  // edited.
  for (TCheckBox* box : {cbRunAutomatically, chkProtectHidden, chkProtectProgram, chkMuteGroupSound})
    box->OnClick = Bind(this, &TMainForm::chkMuteWindowSoundClick);
  chkAddHideSystemCommand->OnClick = Bind(this, &TMainForm::chkAddHideSystemCommandClick);
  btnChangePassword->OnClick = Bind(this, &TMainForm::btnChangePasswordClick);
  cbShowTray->OnClick = Bind(this, &TMainForm::cbShowTrayClick);

  tmrHint->OnTimer = Bind(this, &TMainForm::tmrHintTimer);
  tmrReadSettings->OnTimer = [this](ui::TComponent*) { ReadSettingsAgain(); };
  BindGroupsPage();
  BindTrayHandlers();
}

// The two custom messages are handled here and return 0 without reaching the base handler.
// WM_SHOWWINDOW goes to the base first, so WMShowWindow runs after the window's own handling.
// WM_HELP reports handled even when no hint is shown.
LRESULT TMainForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_HOOKEVENT:
      WMHookEvent();
      return 0;
    case WM_SHUTDOWNINSTANCE:
      WMShutdownInstance();
      return 0;
    case WM_SHOWWINDOW: {
      LRESULT result = TForm::WndProc(msg, wParam, lParam);
      WMShowWindow(wParam);
      return result;
    }
    case WM_HELP:
      if (lParam) WMHelp(*reinterpret_cast<const HELPINFO*>(lParam));
      return TRUE;
  }
  return TForm::WndProc(msg, wParam, lParam);
}

// ---- Navigation

void TMainForm::lblHideWindowsMouseEnter(ui::TComponent* Sender) {
  // Only the four navigation labels are bound to this handler, so the cast holds.
  static_cast<TControl*>(Sender)->SetFontColor(clBlue);
}

void TMainForm::lblHideWindowsMouseLeave(ui::TComponent* Sender) {
  static_cast<TControl*>(Sender)->SetFontColor(clBlack);
}

void TMainForm::lblHideWindowsMouseDown(ui::TComponent* Sender, ui::TMouseButton, ui::TShiftState,
                                        int, int) {
  // Example: a click on Image3 (Tag 1) opens TabSheet2 and sets the caption to " Additional".
  PageControl1->SetActivePageIndex(static_cast<int>(Sender->Tag));
  for (TLabel* label : {lblHideWindows, lblHideGroup, lblAdditional, lblSettings})
    label->SetFontStyle(fsUnderline);
  // A picture has no text: after a click on one, no label is bold.
  static_cast<TControl*>(Sender)->SetFontStyle(fsBold | fsUnderline);
  Panel1->SetCaption(" " + PageControl1->ActivePage()->Caption());
}

// ---- Apply, OK, Cancel

void TMainForm::btnApplyClick(ui::TComponent*) {
  // The settings are saved before they are applied to the hook record, then the tray follows
  // ShowTrayIcon.
  SaveSettings();
  ApplyToHookRecord();
  btnApply->SetEnabled(false);
  Tray->SetVisible(ShowTrayIcon);
}

// Saves and applies as Apply does, then hides both the application window and the form and leaves
// the form disabled.
void TMainForm::btnOKClick(ui::TComponent*) {
  SaveSettings();
  ApplyToHookRecord();
  SetEnabled(false);
  Tray->SetVisible(ShowTrayIcon);
  ShowWindow(ui::Application().Handle(), SW_HIDE);
  ShowWindow(Handle(), SW_HIDE);
  SetVisible(false);
}

void TMainForm::btnCancelClick(ui::TComponent*) {
  // A file that cannot be read ends Cancel here, with the window open and showing again what
  // is in force.
  LoadSettings();
  // Re-applies the reloaded settings to the hook record; the tray icon's visibility is left as it
  // was.
  ApplyToHookRecord();
  SetEnabled(false);
  ShowWindow(ui::Application().Handle(), SW_HIDE);
  ShowWindow(Handle(), SW_HIDE);
  SetVisible(false);
}

// ---- Change tracking

void TMainForm::hkRunScreensaverChange(ui::TComponent*) { btnApply->SetEnabled(true); }

// Enabling Apply is all this does.
void TMainForm::chkHideWithMouseClick(ui::TComponent*) { btnApply->SetEnabled(true); }

void TMainForm::chkMuteWindowSoundClick(ui::TComponent*) {
  btnApply->SetEnabled(true);
  // Whichever of the four boxes was clicked, chkMuteGroupSound's state is copied into the group
  // being edited, if there is one.
  if (TProgramsGroup* g = CurrentEditGroup()) g->MuteSound = chkMuteGroupSound->Checked();
}

void TMainForm::chkAddHideSystemCommandClick(ui::TComponent*) {
  btnApply->SetEnabled(true);
  // Shown on every click, on or off.
  MessageBoxA(Handle(), kRestartNotice, ui::Application().Title().c_str(),
              MB_ICONINFORMATION | MB_OK);
}

void TMainForm::cbShowTrayClick(ui::TComponent*) {
  // ShowTrayIcon follows the box at once, but the tray icon itself changes only on Apply or OK.
  ShowTrayIcon = cbShowTray->Checked();
  btnApply->SetEnabled(true);
}

// ---- Context help

void TMainForm::WMHelp(const HELPINFO& Info) {
  // Labels and pictures own no window: a request over them finds the page or the form,
  // neither of which has a hint.
  ui::TWinControl* control =
      ui::TWinControl::FindControl(static_cast<HWND>(Info.hItemHandle));
  // Only a windowed control with a non-empty hint gets a hint window.
  if (control && !control->Hint.empty()) ShowHelpHint(control, Info.MousePos.x, Info.MousePos.y);
}

void TMainForm::ShowHelpHint(ui::TControl* Control, int X, int Y) {
  // Any earlier hint is destroyed first; stopping the timer and starting it again makes the
  // countdown start from the beginning.
  HideHelpHint();
  tmrHint->SetEnabled(false);
  HintWindow = new ui::THintWindow(nullptr);
  HintWindow->SetColor(clInfoBk);
  HintWindow->SetFontColor(clInfoText);
  RECT rect = HintWindow->CalcHintRect(INT_MAX, Control->Hint);
  // INT_MAX as width leaves the hint unwrapped. Example: a request at (100, 200) with a cursor 32
  // high puts the hint's top at 232.
  OffsetRect(&rect, X, Y + GetSystemMetrics(SM_CYCURSOR));
  HintWindow->ActivateHint(rect, Control->Hint);
  tmrHint->SetEnabled(true);
}

void TMainForm::HideHelpHint() {
  // Does nothing when no hint is showing.
  if (!HintWindow) return;
  delete HintWindow;
  HintWindow = nullptr;
  tmrHint->SetEnabled(false);
}

// The hint closes when the timer fires, unless ShowHelpHint has restarted the timer first.
void TMainForm::tmrHintTimer(ui::TComponent*) { HideHelpHint(); }
