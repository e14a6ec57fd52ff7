// The settings window: navigation, change tracking, Apply / OK / Cancel, context help, and
// a screenshot of each page (<build>/screenshots/page<N>.png) for review without Windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "MainFormFixture.h"
#include "MainFrm.h"
#include "MessageBoxCloser.h"

using namespace std::chrono_literals;

namespace {

// Reads one key from the settings file. A missing key or file gives "<missing>", so a test can
// tell "never saved" apart from an empty value. Values longer than 255 characters come back cut
// short.
std::string IniValue(const char* section, const char* key) {
  char buffer[256] = {};
  GetPrivateProfileStringA(section, key, "<missing>", buffer, sizeof buffer,
                           GetSettingsFileName().c_str());
  return buffer;
}

// Client point of a navigation control's centre.
LPARAM CentreOf(const ui::TControl* control) {
  // The bounds rectangle's centre, packed low word x and high word y. For example, a rectangle of
  // 10,20,50,40 gives x 30 and y 30. The tests send this to the form window, so the bounds are
  // read as form client coordinates.
  const RECT& r = control->BoundsRect();
  return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The fixture creates a fresh form for each test. This subclass only adds showing it and pressing
// its navigation controls.
class MainFormTest : public MainFormFixture {
 protected:
  void ShowForm() {
    form->Show();
    // It waits until the window is really visible, then pumps 100 ms so that queued paint and
    // activation messages are handled before the test goes on.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    fixtures::PumpFor(100ms);
  }
  void Press(UINT message, const ui::TControl* control) {
    // Both messages carry wParam 0, so no button flag is set. The release is found as the down
    // message plus one (0x201 to 0x202, 0x204 to 0x205, 0x207 to 0x208), so only a button-down
    // message may be passed.
    SendMessageA(form->Handle(), message, 0, CentreOf(control));
    SendMessageA(form->Handle(), message + 1, 0, CentreOf(control));  // the button's release
  }
};

}  // namespace

TEST_F(MainFormTest, OpensOnTheGroupsPageWithApplyDisabled) {
  // With no settings file, the form opens on page 3. The fixed client sizes below pin the layout
  // that the screenshots show.
  EXPECT_EQ(form->ActivePageIndex(), 3);
  EXPECT_EQ(form->Panel1->Caption(), " Groups Of Programs");
  EXPECT_EQ(form->lblHideGroup->Font().Style, ui::fsBold | ui::fsUnderline);
  EXPECT_FALSE(form->btnApply->Enabled());
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 641);
  EXPECT_EQ(client.bottom, 361);
  // Each page's client area.
  RECT page;
  GetClientRect(form->Page(0)->Handle(), &page);
  EXPECT_EQ(page.right, 433);
  EXPECT_EQ(page.bottom, 240);
}

TEST_F(MainFormTest, NavigationSwitchesPageOnAnyButton) {
  // The cases cover all three mouse buttons, every label and both pictures. Image1 leads to page 0
  // and Image2 to page 2.
  struct Case {
    ui::TControl* sender;
    UINT message;
    int page;
    const char* caption;
  } cases[] = {
      {form->lblHideWindows, WM_LBUTTONDOWN, 0, " Hide Single Windows"},
      {form->lblAdditional, WM_RBUTTONDOWN, 1, " Additional"},
      {form->lblSettings, WM_MBUTTONDOWN, 2, " Settings"},
      {form->lblHideGroup, WM_LBUTTONDOWN, 3, " Groups Of Programs"},
      {form->Image1, WM_LBUTTONDOWN, 0, " Hide Single Windows"},
      {form->Image2, WM_RBUTTONDOWN, 2, " Settings"},
  };
  for (const Case& c : cases) {
    Press(c.message, c.sender);
    EXPECT_EQ(form->ActivePageIndex(), c.page) << c.caption;
    EXPECT_EQ(form->Panel1->Caption(), c.caption);
    for (ui::TLabel* label :
         {form->lblHideGroup, form->lblHideWindows, form->lblAdditional, form->lblSettings}) {
      // For a picture sender no label matches, so every label is expected plain underlined even
      // though the page changed.
      bool bold = label == c.sender;
      EXPECT_EQ(label->Font().Style, bold ? (ui::fsBold | ui::fsUnderline) : ui::fsUnderline)
          << c.caption << " / " << label->Caption();
    }
  }
}

TEST_F(MainFormTest, LabelsTurnBlueUnderTheMouseAndBlackAfter) {
  for (ui::TLabel* label : {form->lblSettings, form->lblHideWindows}) {
    SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, CentreOf(label));
    EXPECT_EQ(label->Font().Color, ui::clBlue);
    // The point (300, 340) lies off every label. Moving there must turn the label it left black
    // again.
    SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 340));
    EXPECT_EQ(label->Font().Color, ui::clBlack);
  }
  // Pictures change no colour.
  SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, CentreOf(form->Image2));
  EXPECT_EQ(form->lblSettings->Font().Color, ui::clBlack);
}

TEST_F(MainFormTest, ChangesFromCodeEnableApplyUnlessNothingChanges) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool enables;
  } cases[] = {
      {"same hotkey text", [&] { form->hkHide->SetHotKeyText(form->hkHide->GetHotKeyText()); },
       false},
      {"box set to its state", [&] { form->chkHideWithMouse->SetChecked(form->chkHideWithMouse->Checked()); },
       false},
      {"hotkey of page 1", [&] { form->hkRunScreensaver->SetHotKeyText("82,7,Ctrl + Alt + Shift + R"); },
       true},
      {"hidden hotkey", [&] { form->hkShowSettings->SetHotKeyText("83,2,Alt + S"); }, true},
      {"box of page 0", [&] { form->chkPreventHiddenShow->SetChecked(true); }, true},
      {"box of page 2", [&] { form->chkProtectHidden->SetChecked(true); }, true},
      {"tray box", [&] { form->cbShowTray->SetChecked(!form->cbShowTray->Checked()); }, true},
  };
  // Apply is disabled before each case so that each change is judged alone. Setting a control to
  // the value it already has must not count as a change.
  for (const Case& c : cases) {
    form->btnApply->SetEnabled(false);
    c.change();
    EXPECT_EQ(form->btnApply->Enabled(), c.enables) << c.what;
  }
  // The tray box was toggled once above. ShowTrayIcon already follows it without Apply.
  EXPECT_EQ(form->ShowTrayIcon, form->cbShowTray->Checked());
}

TEST_F(MainFormTest, ApplySavesAndDisablesApply) {
  form->chkMuteWindowSound->SetChecked(true);
  ASSERT_TRUE(form->btnApply->Enabled());
  // Apply writes MuteSound=1 under WindowsHiding and copies the box into MuteOnHide, then disables
  // itself.
  form->btnApply->Click();
  EXPECT_FALSE(form->btnApply->Enabled());
  EXPECT_EQ(IniValue("WindowsHiding", "MuteSound"), "1");
  EXPECT_TRUE(form->MuteOnHide);
}

// Each of the eighteen slots and both option bytes of the block, and the option fields,
// come from their own control: every hotkey differs from all others, the group of the
// current tab takes the page's hotkey, and each Boolean has its own pattern over the rounds.
TEST_F(MainFormTest, ApplyFillsEverySlotOfTheBlockFromItsOwnControl) {
  MessageBoxCloser closer;  // the restart notice of the system-menu box
  // The shared record of the hook library that Apply fills. The assertion stops the test if the
  // form bound none.
  const THookRecord* block = form->Engine.HookRec;
  ASSERT_NE(block, nullptr) << "the window bound no hook library";
  const struct {
    int slot;
    THotKeyEx* TMainForm::*edit;
  } edits[] = {{0, &TMainForm::hkShowAll},        {1, &TMainForm::hkHide},           {2, &TMainForm::hkShow},
               {3, &TMainForm::hkTerminate},      {4, &TMainForm::hkRunScreensaver}, {5, &TMainForm::hkTurnOffMonitor},
               {6, &TMainForm::hkMuteSound},      {7, &TMainForm::hkMinimize}};
  const struct {
    const char* what;
    ui::TCheckBox* TMainForm::*box;
    std::function<bool()> applied;
  } flags[] = {
      {"HideWithMouse", &TMainForm::chkHideWithMouse, [&] { return block->HideWithMouse == 1; }},
      {"AddHideSystemCommand", &TMainForm::chkAddHideSystemCommand, [&] { return block->AddHideSystemCommand == 1; }},
      {"HideTrayIcons", &TMainForm::chkHideWindowTrayIcon, [&] { return form->HideTrayIcons; }},
      {"MuteOnHide", &TMainForm::chkMuteWindowSound, [&] { return form->MuteOnHide; }},
      {"PreventHiddenShow", &TMainForm::chkPreventHiddenShow, [&] { return form->PreventHiddenShow; }},
      {"ProtectHidden", &TMainForm::chkProtectHidden, [&] { return form->ProtectHidden; }},
      {"ProtectProgram", &TMainForm::chkProtectProgram, [&] { return form->ProtectProgram; }},
  };
  // Slot j: key 'A' + j, modifiers by round; flag i: bit r of i + 1, never all on or all off.
  auto text = [](int slot, int round) {
    // Rounds 0 to 3 give mods 1, 2, 3 and 4: Ctrl, Alt, Ctrl + Alt and Shift. For example, text(2,
    // 2) is "67,3,Ctrl + Alt + C", with 67 being 'C'.
    const int mods = 1 + round % 7;
    return std::to_string('A' + slot) + "," + std::to_string(mods) + "," + (mods & 1 ? "Ctrl + " : "") +
           (mods & 2 ? "Alt + " : "") + (mods & 4 ? "Shift + " : "") + static_cast<char>('A' + slot);
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round selects a different tab through the page's change handler, so the page shows that
    // group before the hotkeys are set.
    const int tab = (3 * round + 1) % GroupCount;
    form->tcGroups->SetTabIndex(tab);
    form->tcGroupsChange(nullptr);
    for (const auto& e : edits) (form->*e.edit)->SetHotKeyText(text(e.slot, round));
    for (int n = 0; n < GroupCount; ++n) {
      if (n == tab) continue;
      // The other groups are changed in the edit copy directly, text and value together, because
      // the page shows only the current tab.
      form->EditGroups[n]->HotKeyText = text(FirstGroupSlot + n, round);
      form->EditGroups[n]->HotKey = HotKeyValueOf(text(FirstGroupSlot + n, round));
    }
    // The current tab's hotkey goes only through the page control. This checks that Apply reads
    // the page back into the current group.
    form->hkHideGroup->SetHotKeyText(text(FirstGroupSlot + tab, round));
    // Flag i is checked in round r when bit r of i + 1 is set. i = 0 is on only in round 0, and i
    // = 6 (value 7) in rounds 0 to 2. In round 3 every box is unchecked, since i + 1 never exceeds
    // 7.
    for (std::size_t i = 0; i < std::size(flags); ++i) (form->*flags[i].box)->SetChecked(((i + 1) >> round) & 1);
    form->ApplyToHookRecord();

    // Every slot is expected to hold exactly the value of its own text, so two slots fed from one
    // control would show up here.
    for (int slot = 0; slot < HotKeySlotCount; ++slot)
      EXPECT_EQ(block->HotKeys[slot], HotKeyValueOf(text(slot, round))) << "slot " << slot;
    for (std::size_t i = 0; i < std::size(flags); ++i)
      EXPECT_EQ(flags[i].applied(), (((i + 1) >> round) & 1) != 0) << flags[i].what;
    // Apply also carries the page's hotkey into the live group of the current tab.
    EXPECT_EQ(form->Groups[tab]->HotKeyText, text(FirstGroupSlot + tab, round));
  }
}

TEST_F(MainFormTest, CancelRestoresThePagesHidesTheWindowAndLeavesApplyEnabled) {
  ShowForm();
  bool before = form->chkHideWithMouse->Checked();
  // Toggling from the current state makes this a real change whatever the default is.
  form->chkHideWithMouse->SetChecked(!before);
  form->btnCancel->Click();
  EXPECT_EQ(form->chkHideWithMouse->Checked(), before);
  EXPECT_TRUE(form->btnApply->Enabled());
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  // Because the file was deleted in SetUp, "<missing>" proves that Cancel wrote nothing.
  EXPECT_EQ(IniValue("WindowsHiding", "HideWithMouse"), "<missing>");  // nothing saved
}

TEST_F(MainFormTest, OkSavesAndHidesTheWindow) {
  ShowForm();
  form->btnOK->Click();
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(form->Visible());
  // No file existed before, so OK saved the default hide hotkey.
  EXPECT_EQ(IniValue("WindowsHiding", "HideWindow"), "27,8,Win + Esc");
  // Being shown again enables the window.
  ShowForm();
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

TEST_F(MainFormTest, RestartNoticeAtEveryChangeOfTheHideCommandBoxButNotOnLoad) {
  MessageBoxCloser closer;
  // The closer counts and dismisses message boxes. Reloading on Cancel sets the box from code but
  // must raise no notice, while each of the two toggles below raises one.
  form->btnCancel->Click();  // loads the settings again
  EXPECT_EQ(closer.count, 0);
  form->chkAddHideSystemCommand->SetChecked(!form->chkAddHideSystemCommand->Checked());
  form->chkAddHideSystemCommand->SetChecked(!form->chkAddHideSystemCommand->Checked());
  EXPECT_EQ(closer.count, 2);
  EXPECT_TRUE(form->btnApply->Enabled());
}

TEST_F(MainFormTest, ContextHelpShowsTheHintBelowTheCursorForFourSeconds) {
  ShowForm();
  // Builds the HELPINFO that the system sends for context help. MousePos is in screen coordinates,
  // which is why the hint's window rectangle is compared with it directly.
  auto request = [&](HWND item, POINT at) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = item;
    info.MousePos = at;
    SendMessageA(form->Handle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  };
  request(form->chkHideWithMouse->Handle(), {400, 300});
  ASSERT_NE(form->HintWindow, nullptr);
  EXPECT_EQ(form->HintWindow->Caption(), form->chkHideWithMouse->Hint);
  RECT r;
  GetWindowRect(form->HintWindow->Handle(), &r);
  EXPECT_EQ(r.left, 400);
  // The hint sits one cursor height below the point, so the cursor does not cover it.
  EXPECT_EQ(r.top, 300 + GetSystemMetrics(SM_CYCURSOR));
  EXPECT_TRUE(IsWindowVisible(form->HintWindow->Handle()));
  // Showing the hint must not take the foreground from the settings window.
  EXPECT_NE(GetForegroundWindow(), form->HintWindow->Handle());

  // Over a label the request finds the page, which has no hint: the hint stays.
  request(form->Page(0)->Handle(), {10, 10});
  ASSERT_NE(form->HintWindow, nullptr);
  EXPECT_EQ(form->HintWindow->Caption(), form->chkHideWithMouse->Hint);

  // A new request replaces the hint and gives it the full interval.
  fixtures::PumpFor(2000ms);
  request(form->cbShowTray->Handle(), {100, 100});
  ASSERT_NE(form->HintWindow, nullptr);
  EXPECT_EQ(form->HintWindow->Caption(), form->cbShowTray->Hint);
  auto shown = GetTickCount();
  ASSERT_TRUE(fixtures::WaitUntil([&] { return form->HintWindow == nullptr; }, 8000ms));
  EXPECT_GE(GetTickCount() - shown, 3500u);
}

TEST_F(MainFormTest, F1AsksForHelpOnTheFocusedControl) {
  ShowForm();
  // Clicking a label activates the form. Waiting for that makes SetFocus land on the box before F1
  // is sent.
  SendMessageA(form->Handle(), WM_LBUTTONDOWN, 0, CentreOf(form->lblSettings));
  ASSERT_TRUE(fixtures::WaitUntil([&] { return GetActiveWindow() == form->Handle(); }, 3000ms));
  form->chkProtectProgram->SetFocus();
  MSG msg{form->chkProtectProgram->Handle(), WM_KEYDOWN, VK_F1, 0, 0, {}};
  // DialogKey returns true when it handled the key, which here means the help request was
  // consumed.
  EXPECT_TRUE(form->DialogKey(msg));
  ASSERT_NE(form->HintWindow, nullptr);
  EXPECT_EQ(form->HintWindow->Caption(), "Protect program settings with password");
}

TEST_F(MainFormTest, RightClickOnTheTrayIconOpensTheTrayMenu) {
  // The menu's loop runs inside the callback; a timer of this thread sees it open, then ends it.
  bool opened = false;
  // The 50 ms timer fires while the menu's modal loop runs inside the SendMessage below. "#32768"
  // is the window class of popup menus, and only a visible one of this process counts.
  ui::TTimer watch(nullptr, 50, true);
  watch.OnTimer = [&](ui::TComponent*) {
    for (HWND w = FindWindowA("#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == GetCurrentProcessId() && IsWindowVisible(w)) opened = true;
    }
    if (opened) EndMenu();
  };
  // If no menu is ever seen, this ends any menu after five seconds so the test cannot hang.
  ui::TTimer giveUp(nullptr, 5000, true);
  giveUp.OnTimer = [](ui::TComponent*) { EndMenu(); };
  // The tray callback gets the icon's uID as wParam and the mouse message as lParam, as the shell
  // sends them.
  SendMessageA(form->Tray->Handle(), TrayIconCallbackMsg, form->Tray->NotifyData().uID, WM_RBUTTONUP);
  EXPECT_TRUE(opened);
}

TEST_F(MainFormTest, ScreenshotOfEachPage) {
  ShowForm();
  const ui::TControl* navigation[] = {form->lblHideWindows, form->lblAdditional,
                                      form->lblSettings, form->lblHideGroup};
  for (int page = 0; page < 4; ++page) {
    Press(WM_LBUTTONDOWN, navigation[page]);
    ASSERT_EQ(form->ActivePageIndex(), page);
    // The mouse moves off the labels so that no label is blue in the screenshot.
    SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 340));
    RedrawWindow(form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    fixtures::PumpFor(300ms);
    // The files are named page0 to page3, one for each navigation label in order.
    EXPECT_TRUE(fixtures::SaveScreenshot(form->Handle(), "page" + std::to_string(page)));
  }
}
