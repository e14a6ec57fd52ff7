// Hiding and showing program groups. The group's program is a copy of winhost.exe under a
// name of its own, so a group never matches the helpers of other tests.
#include <windows.h>
#include <tlhelp32.h>

#include <optional>

#include "EngineFixture.h"
#include "JCLUtils.h"
#include "WinAPIUtils.h"

namespace actions_test {
namespace {

HelperProcess GroupHost(const char* exe, const std::vector<std::string>& shapes) { return Host(shapes, exe); }

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The processes' ids in the order a snapshot lists them.
std::vector<DWORD> SnapshotOrder(std::vector<DWORD> pids) {
  std::vector<DWORD> order;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (std::find(pids.begin(), pids.end(), entry.th32ProcessID) != pids.end()) order.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return order;
}

class Groups : public EngineTest {
 protected:
  TProgramsGroup& Group() { return *groups_[3]; }
};

TEST_F(Groups, EachRunningProcessOfTheProgramGetsOneEntry) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|First", "hidden|Invisible"});
  HelperProcess two = GroupHost("groupone.exe", {"visible|Second", "tool|Tool"});
  HelperProcess other = GroupHost("grouptwo.exe", {"visible|Other"});
  const std::string path = ProcessPathFromPid(one.Pid());
  ASSERT_NE(path, "");
  Group().Programs = {"One", Upper(path)};  // paths match whatever their letter case

  ToggleGroup(Group());
  EXPECT_TRUE(Group().Hidden);
  ASSERT_EQ(Group().HiddenApps.Count(), 2);
  const std::vector<DWORD> order = SnapshotOrder({one.Pid(), two.Pid()});
  ASSERT_EQ(order.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const THiddenAppInfo& entry = *Group().HiddenApps[i];
    const HelperProcess& host = entry.ProcessId == one.Pid() ? one : two;
    EXPECT_EQ(entry.ProcessId, order[i]);
    EXPECT_EQ(AsSet(entry.HiddenWindows), IdsOf(host, {0, host.Pid() == two.Pid() ? size_t(1) : size_t(0)}));
    EXPECT_EQ(entry.ExeName, "");
    EXPECT_EQ(entry.Caption, "");
    EXPECT_EQ(entry.Wnd, 0u);
    EXPECT_TRUE(entry.TrayButtons.empty());
  }
  for (HWND w : {one.Window(0), two.Window(0), two.Window(1)}) EXPECT_TRUE(Hides(w));
  EXPECT_TRUE(VisibleOnceSettled(other.Window(0)));
  EXPECT_EQ(questions_, 0);

  ToggleGroup(Group());
  EXPECT_EQ(questions_, 1);
  EXPECT_FALSE(Group().Hidden);
  EXPECT_EQ(Group().HiddenApps.Count(), 0);
  for (HWND w : {one.Window(0), two.Window(0), two.Window(1)}) EXPECT_TRUE(Shows(w));
  EXPECT_FALSE(VisibleOnceSettled(one.Window(1)));
}

TEST_F(Groups, EveryStringOfTheListIsComparedAndTheMuteFollowsEachHide) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|First"});
  const std::string path = ProcessPathFromPid(one.Pid());
  ASSERT_NE(path, "");
  const struct {
    const char* name;
    std::vector<std::string> programs;
    bool matches;
  } cases[] = {
      {"path as display name", {path, "C:\\elsewhere\\x.exe"}, true},
      {"path in other letter case", {"One", Upper(path)}, true},
      {"bare file name of an openable process", {"One", "groupone.exe"}, false},
      {"nothing that runs", {"Nothing", "C:\\nowhere\\none.exe"}, false},
      {"empty list", {}, false},
  };
  Group().MuteSound = true;
  int mutes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Group().Programs = c.programs;
    HideGroup(Group());
    EXPECT_EQ(Group().Hidden, c.matches);
    EXPECT_EQ(Group().HiddenApps.Count(), c.matches ? 1 : 0);
    if (c.matches) {
      EXPECT_TRUE(Hides(one.Window(0)));
    } else {
      EXPECT_TRUE(Visible(one.Window(0)));
    }
    EXPECT_EQ(SettingsWindow::Mutes, ++mutes);  // matched or not
    ShowGroup(Group(), false);
    EXPECT_EQ(SettingsWindow::Mutes, mutes);  // showing never toggles
    EXPECT_TRUE(Shows(one.Window(0)));
  }
  SoundMuted = true;
  Group().Programs = {"One", path};
  HideGroup(Group());
  EXPECT_TRUE(Group().Hidden);
  EXPECT_EQ(SettingsWindow::Mutes, mutes);
}

TEST_F(Groups, TheTrayOptionDecidesWhetherButtonsGoAndComeBack) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|Main", "hidden|Icon owner"});
  HelperProcess tray = HelperProcess::Start("trayhost.exe", {TrayButton(one.Window(0), 401), TrayButton(one.Window(1), 402)});
  const HWND toolbar = tray.Window(0);
  Group().Programs = {"One", ProcessPathFromPid(one.Pid())};

  Group().HideTray = false;
  HideGroup(Group());
  ASSERT_EQ(Group().HiddenApps.Count(), 1);
  EXPECT_TRUE(Group().HiddenApps[0]->TrayButtons.empty());
  EXPECT_TRUE(Hides(one.Window(0)));
  EXPECT_FALSE(ButtonHidden(toolbar, 401));
  SetTrayButtonsVisible({401}, false);  // hidden by someone else meanwhile
  ShowGroup(Group(), false);
  EXPECT_TRUE(ButtonHidden(toolbar, 401));  // not the group's to show
  SetTrayButtonsVisible({401}, true);

  Group().HideTray = true;
  HideGroup(Group());
  ASSERT_EQ(Group().HiddenApps.Count(), 1);
  EXPECT_EQ(Group().HiddenApps[0]->TrayButtons, (TIntegerDynArray{401, 402}));
  EXPECT_TRUE(ButtonHidden(toolbar, 401));
  EXPECT_TRUE(ButtonHidden(toolbar, 402));
  ShowGroup(Group(), false);
  EXPECT_FALSE(ButtonHidden(toolbar, 401));
  EXPECT_FALSE(ButtonHidden(toolbar, 402));
}

TEST_F(Groups, AProcessWithOnlyButtonsHasAnEntryOneWithNothingHasNone) {
  HelperProcess icons = GroupHost("groupone.exe", {"hidden|Icon owner"});
  const std::string path = ProcessPathFromPid(icons.Pid());
  {
    HelperProcess tray = HelperProcess::Start("trayhost.exe", {TrayButton(icons.Window(0), 501)});
    Group().Programs = {"One", path};
    for (bool hideTray : {true, false}) {
      SCOPED_TRACE(hideTray);
      Group().HideTray = hideTray;
      HideGroup(Group());
      ASSERT_EQ(Group().HiddenApps.Count(), 1);
      EXPECT_TRUE(Group().HiddenApps[0]->HiddenWindows.empty());
      EXPECT_EQ(Group().HiddenApps[0]->TrayButtons, hideTray ? TIntegerDynArray{501} : TIntegerDynArray{});
      EXPECT_EQ(ButtonHidden(tray.Window(0), 501), hideTray);
      ShowGroup(Group(), false);
      EXPECT_FALSE(ButtonHidden(tray.Window(0), 501));
    }
  }
  // Without the notification area the process has nothing to hide.
  Group().HideTray = true;
  HideGroup(Group());
  EXPECT_TRUE(Group().Hidden);
  EXPECT_EQ(Group().HiddenApps.Count(), 0);
  ToggleGroup(Group());
  EXPECT_EQ(questions_, 1);
  EXPECT_FALSE(Group().Hidden);
}

// Buttons a slow toolbar did not take in time stay with the group, which stays on offer.
TEST_F(Groups, AShowThatLeavesButtonsHiddenKeepsTheGroupHidden) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|Main"});
  const std::vector<std::string> button{TrayButton(one.Window(0), 411)};
  std::optional<HelperProcess> slow(HelperProcess::Start("trayhost.exe", {"--delay=300", button[0]}));
  THiddenAppInfo* entry = THiddenAppInfo::CreateForWindows({Id(one.Window(0))}, one.Pid(), "");
  entry->TrayButtons = {411};
  Group().HiddenApps.Push(entry);
  Group().Hidden = true;

  ShowGroup(Group(), false);
  EXPECT_TRUE(Group().Hidden);
  ASSERT_EQ(Group().HiddenApps.Count(), 1);
  EXPECT_EQ(Group().HiddenApps[0]->TrayButtons, TIntegerDynArray{411});
  EXPECT_TRUE(Group().HiddenApps[0]->HiddenWindows.empty());

  slow.reset();
  HelperProcess quick = HelperProcess::Start("trayhost.exe", button);
  SetTrayButtonsVisible({411}, false);
  ShowGroup(Group(), false);
  EXPECT_FALSE(Group().Hidden);
  EXPECT_EQ(Group().HiddenApps.Count(), 0);
  EXPECT_FALSE(ButtonHidden(quick.Window(0), 411));
}

TEST_F(Groups, AWrongPasswordLeavesTheGroupHidden) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|Main"});
  Group().Programs = {"One", ProcessPathFromPid(one.Pid())};
  ToggleGroup(Group());
  answer_ = false;
  ToggleGroup(Group());
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(Group().Hidden);
  EXPECT_EQ(Group().HiddenApps.Count(), 1);
  EXPECT_TRUE(Hides(one.Window(0)));

  answer_ = true;
  ToggleGroup(Group());
  EXPECT_FALSE(Group().Hidden);
  EXPECT_TRUE(Shows(one.Window(0)));
}

// The password dialog dispatches messages: a "-shutdown" start may end the settings window,
// and with it the groups, before the dialog says yes. The waiting show must then let go.
TEST_F(Groups, AShowWhoseProgramWentDuringThePasswordDoesNothing) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|Main"});
  Group().Programs = {"One", ProcessPathFromPid(one.Pid())};
  ToggleGroup(Group());
  duringQuestion_ = [] { SetEngineContext(nullptr); };
  ToggleGroup(Group());
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(Group().Hidden);
  EXPECT_EQ(Group().HiddenApps.Count(), 1);
  EXPECT_TRUE(Hides(one.Window(0)));
}

// Apply from a settings window opened meanwhile copies the edited groups over the live ones
// in place: the waiting show still has its group, with what it hid.
TEST_F(Groups, AnApplyDuringThePasswordKeepsTheGroupToShow) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|Main"});
  Group().Programs = {"One", ProcessPathFromPid(one.Pid())};
  ToggleGroup(Group());
  ASSERT_TRUE(Hides(one.Window(0)));
  TProgramsGroup* const held = &Group();
  TProgramsGroups edits = CreateProgramsGroups();
  edits[3]->Name = "Renamed";
  duringQuestion_ = [&] { CopyGroups(edits, groups_); };
  ToggleGroup(Group());
  EXPECT_EQ(&Group(), held);
  EXPECT_EQ(Group().Name, "Renamed");
  EXPECT_FALSE(Group().Hidden);
  EXPECT_EQ(Group().HiddenApps.Count(), 0);
  EXPECT_TRUE(Shows(one.Window(0)));
}

TEST_F(Groups, GroupsAndSingleEntriesAreIndependent) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|Main", "visible|Second"});
  Group().Programs = {"One", ProcessPathFromPid(one.Pid())};
  HideGivenWindow(one.Window(0));
  HideGroup(Group());
  EXPECT_EQ(hidden_.Count(), 1);
  ASSERT_EQ(Group().HiddenApps.Count(), 1);
  EXPECT_EQ(Group().HiddenApps[0]->HiddenWindows, TIntegerDynArray{Id(one.Window(1))});
  EXPECT_FALSE(groups_[2]->Hidden);

  ShowGroup(Group(), false);
  EXPECT_TRUE(Shows(one.Window(1)));
  EXPECT_TRUE(Hides(one.Window(0)));  // still the single entry's
  EXPECT_EQ(hidden_.Count(), 1);
}

}  // namespace
}  // namespace actions_test
