// The groups page of the settings window: tabs, the program list, Add, Delete, Test, and
// what Apply and Cancel do with the edit copy. The form binds the real hook library, as
// the program does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../actions/EngineFixture.h"
#include "CommonControls.h"
#include "Fixtures.h"
#include "IniFiles.h"
#include "JCLUtils.h"
#include "MainFormFixture.h"
#include "MainFrm.h"
#include "WinAPIUtils.h"

using namespace std::chrono_literals;

namespace {

using Programs = std::vector<std::string>;
using actions_test::Host;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

std::string IniValue(const char* section, const std::string& key) {
  char buffer[256] = {};
  GetPrivateProfileStringA(section, key.c_str(), "<missing>", buffer, sizeof buffer, GetSettingsFileName().c_str());
  return buffer;
}

void WriteSettings(const std::string& content) { fixtures::WriteWholeFile(GetSettingsFileName(), content); }

class GroupsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA(GetSettingsFileName().c_str());
    ui::Application().Initialize();
    ui::Application().SetTitle("Velmora");
  }
  void TearDown() override {
    delete form;
    DeleteFileA(GetSettingsFileName().c_str());
  }
  void Create() { form = new TMainForm(nullptr); }

  // A mouse click on a tab, as the user selects it: the tab control asks and tells the page.
  void ClickTab(int index) {
    HWND tabs = form->tcGroups->Handle();
    RECT r{};
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(tabs, WM_LBUTTONUP, 0, at);
    ASSERT_EQ(form->tcGroups->TabIndex(), index);
  }
  // What the page shows: caption and path of each row.
  Programs Rows() const {
    Programs rows;
    for (int r = 0; r < form->lvPrograms->Count(); ++r) {
      rows.push_back(form->lvPrograms->Item(r)->Caption());
      rows.push_back(form->lvPrograms->Item(r)->SubItem(0));
    }
    return rows;
  }
  void Show(int group, const Programs& programs) {
    form->EditGroups[group]->Programs = programs;
    form->tcGroups->SetTabIndex(group);
    form->tcGroupsChange(nullptr);
    form->btnApply->SetEnabled(false);  // loading another group's hotkey counts as a change
  }
  TMainForm* form = nullptr;
};

TEST_F(GroupsPageTest, RenamingATabDoesNotEnableApplyButReachesTheFile) {
  Create();
  form->edGroupName->SetText("Chat");
  EXPECT_EQ(form->tcGroups->TabCaption(0), "Chat");
  EXPECT_EQ(form->EditGroups[0]->Name, "Chat");
  EXPECT_EQ(form->Groups[0]->Name, "Group 1");
  EXPECT_FALSE(form->btnApply->Enabled());
  form->btnApplyClick(nullptr);
  EXPECT_EQ(form->Groups[0]->Name, "Chat");
  EXPECT_EQ(IniValue("GroupsSettings", "Group0Name"), "Chat");
}

// Selecting the tab "Group 2" and pressing Apply once wrote group 1's hotkey into group 2,
// so that two slots held one hotkey; the mute box did the same.
TEST_F(GroupsPageTest, EachTabEditsItsOwnGroup) {
  WriteSettings("[GroupsSettings]\r\nGroup1Name=Media\r\nGroup1MuteSound=1\r\nGroup1PreventShowUp=1\r\n"
                "[Group1]\r\nPlayer=C:\\player.exe\r\n");
  Create();
  form->EditGroups[0]->Programs = {"Editor", "C:\\editor.exe"};
  form->tcGroupsChange(nullptr);
  ClickTab(1);
  EXPECT_EQ(form->edGroupName->Text(), "Media");
  EXPECT_EQ(form->hkHideGroup->GetHotKeyText(), "50,9,Ctrl + Win + 2");
  EXPECT_TRUE(form->chkMuteGroupSound->Checked());
  EXPECT_FALSE(form->chkHideGropTrayIcons->Checked());
  EXPECT_TRUE(form->chkPreventGroupShowUp->Checked());
  EXPECT_EQ(Rows(), (Programs{"Player", "C:\\player.exe"}));
  EXPECT_TRUE(form->btnApply->Enabled());  // the loaded option states count as changes
  // A box of the Settings page runs the handler that copies the mute box into the group.
  form->chkProtectHidden->SetChecked(true);
  form->btnApplyClick(nullptr);

  EXPECT_EQ(IniValue("GroupsSettings", "Group0Shortcut"), "49,9,Ctrl + Win + 1");
  EXPECT_EQ(IniValue("GroupsSettings", "Group1Shortcut"), "50,9,Ctrl + Win + 2");
  EXPECT_EQ(IniValue("GroupsSettings", "Group0MuteSound"), "0");
  EXPECT_EQ(IniValue("GroupsSettings", "Group1MuteSound"), "1");
  EXPECT_EQ(IniValue("GroupsSettings", "Group1Name"), "Media");
  EXPECT_EQ(form->Groups[0]->HotKey, (9u << 16) | '1');
  EXPECT_EQ(form->Groups[1]->HotKey, (9u << 16) | '2');
  EXPECT_EQ(form->Groups[0]->Programs, (Programs{"Editor", "C:\\editor.exe"}));

  // Back on the first tab the page shows the first group again, with what was stored.
  ClickTab(0);
  EXPECT_EQ(form->edGroupName->Text(), "Group 1");
  EXPECT_FALSE(form->chkMuteGroupSound->Checked());
  EXPECT_EQ(Rows(), (Programs{"Editor", "C:\\editor.exe"}));
  EXPECT_EQ(form->EditGroups[1]->Programs, (Programs{"Player", "C:\\player.exe"}));
  EXPECT_TRUE(form->EditGroups[1]->MuteSound);
}

// Another program may move the tab control's selection with TCM_SETCURSEL, which tells the
// page nothing: the page still shows the group it showed, and what it holds stays that group's.
TEST_F(GroupsPageTest, ASelectionMovedByAnotherProgramLeavesThePageWithItsGroup) {
  WriteSettings("[GroupsSettings]\r\nGroup0Name=Work\r\nGroup1Name=Media\r\nGroup1MuteSound=1\r\n"
                "[Group0]\r\nEditor=C:\\editor.exe\r\n[Group1]\r\nPlayer=C:\\player.exe\r\n");
  Create();
  HWND tabs = form->tcGroups->Handle();
  std::atomic<bool> sent{false};
  // A send from another thread, as one from another process arrives.
  std::thread foreign([&] {
    SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
    sent = true;
  });
  const bool arrived = WaitUntil([&] { return sent.load(); }, 10s);
  foreign.join();
  ASSERT_TRUE(arrived);
  ASSERT_EQ(form->tcGroups->TabIndex(), 1);
  EXPECT_EQ(form->edGroupName->Text(), "Work");

  form->edGroupName->SetText("Work 2");
  form->hkHideGroup->SetHotKeyText("87,3,Ctrl + Alt + W");
  form->btnApplyClick(nullptr);
  EXPECT_EQ(IniValue("GroupsSettings", "Group0Shortcut"), "87,3,Ctrl + Alt + W");
  EXPECT_EQ(IniValue("GroupsSettings", "Group1Shortcut"), "50,9,Ctrl + Win + 2");
  EXPECT_EQ(IniValue("GroupsSettings", "Group1Name"), "Media");
  EXPECT_EQ(form->tcGroups->TabCaption(0), "Work 2");
  EXPECT_EQ(form->tcGroups->TabCaption(1), "Media");

  // The next tab change stores the page into the group it showed.
  ClickTab(2);
  const TProgramsGroup& first = *form->EditGroups[0];
  const TProgramsGroup& second = *form->EditGroups[1];
  EXPECT_EQ(first.Name, "Work 2");
  EXPECT_EQ(first.HotKeyText, "87,3,Ctrl + Alt + W");
  EXPECT_EQ(first.Programs, (Programs{"Editor", "C:\\editor.exe"}));
  EXPECT_EQ(second.Name, "Media");
  EXPECT_EQ(second.HotKeyText, "50,9,Ctrl + Win + 2");
  EXPECT_TRUE(second.MuteSound);
  EXPECT_EQ(second.Programs, (Programs{"Player", "C:\\player.exe"}));
  ClickTab(1);
  EXPECT_EQ(form->edGroupName->Text(), "Media");
  EXPECT_EQ(Rows(), (Programs{"Player", "C:\\player.exe"}));
}

// Another program may also clear the selection (TCM_SETCURSEL -1): Cancel then still reads
// the page back from the file, so an edit it drops never reaches the live groups.
TEST_F(GroupsPageTest, ASelectionClearedByAnotherProgramStillLetsCancelDropTheEdits) {
  WriteSettings("[GroupsSettings]\r\nGroup0Name=Work\r\nGroup0Shortcut=87,3,Ctrl + Alt + W\r\n");
  Create();
  HWND tabs = form->tcGroups->Handle();
  std::atomic<bool> sent{false};
  std::thread foreign([&] {
    SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(-1), 0);
    sent = true;
  });
  const bool arrived = WaitUntil([&] { return sent.load(); }, 10s);
  foreign.join();
  ASSERT_TRUE(arrived);
  ASSERT_EQ(form->tcGroups->TabIndex(), -1);

  form->edGroupName->SetText("Work 2");
  form->hkHideGroup->SetHotKeyText("81,3,Ctrl + Alt + Q");
  form->btnCancelClick(nullptr);
  EXPECT_EQ(form->edGroupName->Text(), "Work");
  EXPECT_EQ(form->hkHideGroup->GetHotKeyText(), "87,3,Ctrl + Alt + W");
  EXPECT_EQ(form->EditGroups[0]->HotKeyText, "87,3,Ctrl + Alt + W");
  EXPECT_EQ(form->Groups[0]->HotKeyText, "87,3,Ctrl + Alt + W");
  EXPECT_EQ(form->Groups[0]->Name, "Work");
}

TEST_F(GroupsPageTest, TabChangeStoresThePageIntoTheGroupLeft) {
  Create();
  form->edGroupName->SetText("Work");
  form->chkHideGropTrayIcons->SetChecked(true);
  form->AddProgram("Editor", "C:\\editor.exe");
  ClickTab(3);
  EXPECT_EQ(form->edGroupName->Text(), "Group 4");
  EXPECT_FALSE(form->chkHideGropTrayIcons->Checked());
  EXPECT_EQ(form->lvPrograms->Count(), 0);
  EXPECT_EQ(form->tcGroups->TabCaption(0), "Work");
  const TProgramsGroup& left = *form->EditGroups[0];
  EXPECT_EQ(left.Name, "Work");
  EXPECT_TRUE(left.HideTray);
  EXPECT_EQ(left.Programs, (Programs{"Editor", "C:\\editor.exe"}));
  EXPECT_EQ(form->EditGroups[3]->Name, "Group 4");
  EXPECT_FALSE(form->EditGroups[3]->HideTray);
}

TEST_F(GroupsPageTest, DeletingTheSecondOfTwoRowsWithOneNameLeavesTheFirstWhole) {
  Create();
  Show(2, {"Same", "C:\\first.exe", "Same", "C:\\second.exe", "Other", "C:\\other.exe"});
  EXPECT_FALSE(form->btnDeleteProgram->Enabled());
  form->btnDeleteProgramClick(nullptr);  // nothing selected: nothing happens
  EXPECT_EQ(form->lvPrograms->Count(), 3);
  EXPECT_FALSE(form->btnApply->Enabled());

  form->lvPrograms->Item(1)->SetSelected(true);
  EXPECT_TRUE(form->btnDeleteProgram->Enabled());
  form->btnDeleteProgramClick(nullptr);
  const Programs left{"Same", "C:\\first.exe", "Other", "C:\\other.exe"};
  EXPECT_EQ(form->EditGroups[2]->Programs, left);
  EXPECT_EQ(Rows(), left);
  EXPECT_TRUE(form->btnApply->Enabled());
  EXPECT_FALSE(form->btnDeleteProgram->Enabled());
}

// A click below the rows clears the selection; the list reports that as one change of no
// particular row.
TEST_F(GroupsPageTest, ClearingTheSelectionDisablesDelete) {
  Create();
  Show(1, {"One", "C:\\one.exe", "Two", "C:\\two.exe"});
  form->lvPrograms->Item(1)->SetSelected(true);
  ASSERT_TRUE(form->btnDeleteProgram->Enabled());
  HWND list = form->lvPrograms->Handle();
  RECT client{}, row{LVIR_BOUNDS, 0, 0, 0};
  GetClientRect(list, &client);
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
  ASSERT_LT(row.bottom + 4, client.bottom);
  const LPARAM below = MAKELPARAM(10, (row.bottom + client.bottom) / 2);
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, below);
  SendMessageA(list, WM_LBUTTONUP, 0, below);
  EXPECT_EQ(form->lvPrograms->Selected(), nullptr);
  EXPECT_FALSE(form->btnDeleteProgram->Enabled());
}

// Names are numbered only where two programs would share a key of the file; the same file
// added twice is one program in the file, as it is without the numbering.
TEST_F(GroupsPageTest, AddedNamesAreNumberedOnlyForAnotherPath) {
  Create();
  form->AddProgram("Notes", "C:\\one\\notes.exe");
  form->AddProgram("NOTES", "C:\\two\\notes.exe");
  form->AddProgram("Notes", "C:\\one\\notes.exe");
  form->AddProgram("[x]=y", "C:\\three\\notes.exe");
  form->AddProgram("(x)-y", "C:\\four\\notes.exe");
  const Programs expected{"Notes", "C:\\one\\notes.exe", "NOTES (2)", "C:\\two\\notes.exe",
                          "Notes", "C:\\one\\notes.exe", "[x]=y", "C:\\three\\notes.exe",
                          "(x)-y (2)", "C:\\four\\notes.exe"};
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(form->EditGroups[0]->Programs, expected);
  EXPECT_TRUE(form->btnApply->Enabled());
  form->btnApplyClick(nullptr);
  EXPECT_EQ(TIniFile(GetSettingsFileName()).ReadSectionValues("Group0", "<missing>"),
            (std::vector<std::pair<std::string, std::string>>{{"Notes", "C:\\one\\notes.exe"},
                                                              {"NOTES (2)", "C:\\two\\notes.exe"},
                                                              {"(x)-y", "C:\\three\\notes.exe"},
                                                              {"(x)-y (2)", "C:\\four\\notes.exe"}}));
}

// Answers the add-program dialog of this process once it is open: checks the row of one
// path, then presses OK or Cancel.
class AddDialogDriver {
 public:
  AddDialogDriver(std::string path, bool pressOk) : path_(std::move(path)), pressOk_(pressOk), timer_(nullptr, 50, true) {
    timer_.OnTimer = [this](ui::TComponent*) { Tick(); };
  }
  int Dialogs() const { return dialogs_; }
  bool Listed() const { return listed_; }
  const std::string& Caption() const { return caption_; }

 private:
  void Tick() {
    HWND dialog = FindWindowA(nullptr, "Add program");
    DWORD pid = 0;
    if (dialog) GetWindowThreadProcessId(dialog, &pid);
    if (!dialog || dialog == handled_ || pid != GetCurrentProcessId() || !IsWindowVisible(dialog)) return;
    auto* list = dynamic_cast<ui::TListView*>(
        ui::TWinControl::FindControl(FindWindowExA(dialog, nullptr, WC_LISTVIEWA, nullptr)));
    if (!list) return;
    handled_ = dialog;
    ++dialogs_;
    for (int i = 0; i < list->Count(); ++i)
      if (list->Item(i)->SubItem(0) == path_) {
        list->Item(i)->SetChecked(true);
        caption_ = list->Item(i)->Caption();
        listed_ = true;
      }
    PostMessageA(FindWindowExA(dialog, nullptr, "Button", pressOk_ ? "OK" : "Cancel"), BM_CLICK, 0, 0);
  }
  std::string path_;
  bool pressOk_;
  ui::TTimer timer_;
  HWND handled_ = nullptr;
  int dialogs_ = 0;
  bool listed_ = false;
  std::string caption_;
};

TEST_F(GroupsPageTest, AddingARunningProgram) {
  HelperProcess host = Host({"visible|Page host"}, "groupone.exe");
  const std::string path = ProcessPathFromPid(host.Pid());
  ASSERT_NE(path, "");
  Create();
  ClickTab(4);
  form->btnApply->SetEnabled(false);  // the tab's own hotkey was a change
  {
    AddDialogDriver cancel(path, false);
    form->btnAddProgramClick(nullptr);
    ASSERT_EQ(cancel.Dialogs(), 1);
    EXPECT_EQ(form->lvPrograms->Count(), 0);
    EXPECT_FALSE(form->btnApply->Enabled());
  }
  {
    AddDialogDriver ok(path, true);
    form->btnAddProgramClick(nullptr);
    ASSERT_EQ(ok.Dialogs(), 1);
    ASSERT_TRUE(ok.Listed());
    EXPECT_NE(ok.Caption(), "");
    EXPECT_EQ(Rows(), (Programs{ok.Caption(), path}));
    EXPECT_EQ(form->lvPrograms->Item(0)->ImageIndex(), GetFileIconIndex(path));
    EXPECT_EQ(form->EditGroups[4]->Programs, (Programs{ok.Caption(), path}));
    EXPECT_TRUE(form->IsProgramInGroups(path, true));
    EXPECT_FALSE(form->IsProgramInGroups(path, false));
    EXPECT_TRUE(form->btnApply->Enabled());
  }
  // Applied, then deleted again: still in a live group until the next Apply, so it is left out.
  form->btnApplyClick(nullptr);
  form->lvPrograms->Item(0)->SetSelected(true);
  form->btnDeleteProgramClick(nullptr);
  {
    AddDialogDriver again(path, true);
    form->btnAddProgramClick(nullptr);
    ASSERT_TRUE(again.Listed());
    EXPECT_EQ(form->lvPrograms->Count(), 0);
    EXPECT_TRUE(form->EditGroups[4]->Programs.empty());
  }
}

TEST_F(GroupsPageTest, IsProgramInGroupsComparesPathsExactly) {
  Create();
  form->EditGroups[6]->Programs = {"C:\\name.exe", "C:\\Tools\\app.exe"};
  EXPECT_TRUE(form->IsProgramInGroups("C:\\Tools\\app.exe", true));
  EXPECT_FALSE(form->IsProgramInGroups("C:\\tools\\app.exe", true));
  EXPECT_FALSE(form->IsProgramInGroups("C:\\name.exe", true));  // a display name
  EXPECT_FALSE(form->IsProgramInGroups("C:\\Tools\\app.exe", false));
}

TEST_F(GroupsPageTest, TestHidesAndShowsWithTheEditCopyOnly) {
  HelperProcess host = Host({"visible|Tested"}, "groupone.exe");
  const std::string path = ProcessPathFromPid(host.Pid());
  Create();
  ClickTab(5);
  form->AddProgram("Host", path);
  ASSERT_TRUE(IsWindowVisible(host.Window()));

  form->btnTestHideGroupClick(nullptr);
  EXPECT_TRUE(actions_test::Hides(host.Window()));
  EXPECT_TRUE(form->EditGroups[5]->Hidden);
  EXPECT_EQ(form->EditGroups[5]->HiddenApps.Count(), 1);
  EXPECT_FALSE(form->Groups[5]->Hidden);
  EXPECT_EQ(form->Groups[5]->HiddenApps.Count(), 0);
  EXPECT_TRUE(form->Groups[5]->Programs.empty());  // not applied

  // Apply copies the settings only: the edit group stays hidden with its entry.
  form->btnApplyClick(nullptr);
  EXPECT_TRUE(form->EditGroups[5]->Hidden);
  EXPECT_FALSE(form->Groups[5]->Hidden);

  form->btnTestHideGroupClick(nullptr);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(host.Window()) != FALSE; }));
  EXPECT_FALSE(form->EditGroups[5]->Hidden);
  EXPECT_EQ(form->EditGroups[5]->HiddenApps.Count(), 0);
}

TEST_F(GroupsPageTest, CancelRestoresNamesAndPrograms) {
  WriteSettings("[GroupsSettings]\r\nGroup0Name=Office\r\nGroup2Name=Games\r\n"
                "[Group0]\r\nWriter=C:\\writer.exe\r\nSheets=C:\\sheets.exe\r\n");
  Create();
  form->edGroupName->SetText("Renamed");
  form->lvPrograms->Item(0)->SetSelected(true);
  form->btnDeleteProgramClick(nullptr);
  form->AddProgram("Extra", "C:\\extra.exe");
  ClickTab(2);
  form->edGroupName->SetText("Renamed too");
  form->AddProgram("Chess", "C:\\chess.exe");
  ASSERT_EQ(form->tcGroups->TabCaption(0), "Renamed");

  form->btnCancelClick(nullptr);
  EXPECT_EQ(form->tcGroups->TabIndex(), 2);  // the selected tab stays
  EXPECT_EQ(form->tcGroups->TabCaption(0), "Office");
  EXPECT_EQ(form->tcGroups->TabCaption(2), "Games");
  EXPECT_EQ(form->edGroupName->Text(), "Games");
  EXPECT_EQ(form->lvPrograms->Count(), 0);
  const Programs office{"Writer", "C:\\writer.exe", "Sheets", "C:\\sheets.exe"};
  for (const TGroupArray* set : {&form->EditGroups, &form->Groups}) {
    EXPECT_EQ((*set)[0]->Name, "Office");
    EXPECT_EQ((*set)[0]->Programs, office);
    EXPECT_EQ((*set)[2]->Name, "Games");
    EXPECT_TRUE((*set)[2]->Programs.empty());
  }
  ClickTab(0);
  EXPECT_EQ(Rows(), office);
}

TEST_F(GroupsPageTest, ScreenshotWithPrograms) {
  Create();
  form->EditGroups[0]->Name = "Office";
  form->EditGroups[0]->Programs = {"Notepad", "C:\\windows\\notepad.exe", "Command prompt",
                                   "C:\\windows\\system32\\cmd.exe", "Registry editor", "C:\\windows\\regedit.exe",
                                   "(Beta) Tool", "C:\\Tools\\beta.exe"};
  form->tcGroupsChange(nullptr);
  form->tcGroups->SetTabCaption(0, "Office");
  form->Show();
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
  form->lvPrograms->Item(1)->SetSelected(true);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  fixtures::PumpFor(300ms);
  EXPECT_TRUE(fixtures::SaveScreenshot(form->Handle(), "groups"));
}

}  // namespace
