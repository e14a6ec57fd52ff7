// Hiding and showing program groups. The group's program is a copy of winhost.exe under a
// name of its own, so a group never matches the helpers of other tests.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

// Wine sends its tray clicks, and the tray icon's handler dispatches the hotkeys waiting in
// the queue: a show of the group waiting on the toolbar for an entry's buttons can run
// toggles of the group in its middle. The first shows what is left, a second hides the
// group again; the waiting show goes on over what that hide pushed. Its own entry comes
// back kept for the buttons the slow toolbar did not take, after the first toggle marked
// the group shown. Either way the mark ends as the stack says, and the next toggle does
// what the mark says. A toolbar too slow to answer leaves no part of this to timing.
TEST_F(Groups, AShowGoesOnOverWhatAHideDuringItsWaitsPushes) {
  const auto hotkey = [](TProgramsGroup& group) { ToggleGroup(group); };
  const auto showAll = [](TProgramsGroup&) { ShowAllHidden(); };
  const struct {
    const char* name;
    void (*show)(TProgramsGroup&);
    int toggles;
  } cases[] = {
      {"the group's hotkey; a show meanwhile", hotkey, 1},
      {"the group's hotkey; a show and a hide meanwhile", hotkey, 2},
      {"Show All; a show meanwhile", showAll, 1},
      {"Show All; a show and a hide meanwhile", showAll, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HelperProcess a = GroupHost("groupone.exe", {"visible|A"});
    HelperProcess b = GroupHost("groupone.exe", {"visible|B with icons"});
    const std::string button = TrayButton(b.Window(0), 431);
    std::optional<HelperProcess> slow(HelperProcess::Start("trayhost.exe", {"--delay=300", button}));
    Group().Programs = {"One", ProcessPathFromPid(a.Pid())};
    Group().HideTray = true;
    // As a hide leaves them, with B's entry on top: its buttons are what the show waits for.
    for (const HelperProcess* host : {&a, &b}) {
      THiddenAppInfo* entry = THiddenAppInfo::CreateForWindows({Id(host->Window(0))}, host->Pid(), "");
      if (host == &b) entry->TrayButtons = {431};
      SetWindowsHidden(entry->HiddenWindows);
      Group().HiddenApps.Push(entry);
    }
    Group().Hidden = true;
    ASSERT_TRUE(Hides(a.Window(0)) && Hides(b.Window(0)));

    SendCatcher click;
    int entriesAtTheClick = -1;
    int entriesAfterTheToggles = -1;
    click.OnSend = [&] {
      entriesAtTheClick = Group().HiddenApps.Count();
      for (int i = 0; i < c.toggles; ++i) ToggleGroup(Group());
      entriesAfterTheToggles = Group().HiddenApps.Count();
    };
    click.QueueSend();
    c.show(Group());
    ASSERT_EQ(click.Handled, 1);
    ASSERT_EQ(entriesAtTheClick, 1) << "not handled while the show waited on the toolbar";
    ASSERT_EQ(entriesAfterTheToggles, c.toggles == 1 ? 0 : 2) << "the toggles meanwhile did not do their part";
    EXPECT_TRUE(Shows(a.Window(0)));
    EXPECT_TRUE(Shows(b.Window(0)));
    for (int i = 0; i < Group().HiddenApps.Count(); ++i)
      EXPECT_TRUE(Group().HiddenApps[i]->HiddenWindows.empty()) << "an entry with windows left on the stack";
    EXPECT_EQ(Group().Hidden, Group().HiddenApps.Count() > 0);

    // The buttons the slow toolbar kept the group on offer with: each toggle now shows.
    slow.reset();
    HelperProcess quick = HelperProcess::Start("trayhost.exe", {button});
    SetTrayButtonsVisible({431}, false);
    for (int shows = 0; Group().Hidden && shows < 3; ++shows) ToggleGroup(Group());
    EXPECT_FALSE(Group().Hidden);
    EXPECT_EQ(Group().HiddenApps.Count(), 0);
    EXPECT_FALSE(ButtonHidden(quick.Window(0), 431));
    ToggleGroup(Group());
    EXPECT_TRUE(Group().Hidden);
    EXPECT_EQ(Group().HiddenApps.Count(), 2);
    EXPECT_TRUE(Hides(a.Window(0)));
    EXPECT_TRUE(Hides(b.Window(0)));
    EXPECT_TRUE(ButtonHidden(quick.Window(0), 431));
    ShowGroup(Group(), false);
    EXPECT_TRUE(Shows(a.Window(0)) && Shows(b.Window(0)));
    while (Group().HiddenApps.Count() > 0) delete Group().HiddenApps.Pop();
    Group().Hidden = false;
  }
}

// Show All waits on the toolbar for a group's buttons; a hide handled meanwhile pushes onto
// the stack of single entries, which Show All has passed already. Show All goes back over
// every stack until none holds an entry with windows.
TEST_F(Groups, ShowAllGoesBackOverWhatAHideDuringAGroupsWaitsPushes) {
  HelperProcess b = GroupHost("groupone.exe", {"visible|B with icons"});
  HelperProcess single = Host({"visible|Single"});
  HelperProcess slow = HelperProcess::Start("trayhost.exe", {"--delay=300", TrayButton(b.Window(0), 431)});
  Group().Programs = {"One", ProcessPathFromPid(b.Pid())};
  THiddenAppInfo* entry = THiddenAppInfo::CreateForWindows({Id(b.Window(0))}, b.Pid(), "");
  entry->TrayButtons = {431};
  SetWindowsHidden(entry->HiddenWindows);
  Group().HiddenApps.Push(entry);
  Group().Hidden = true;
  ASSERT_TRUE(Hides(b.Window(0)));

  SendCatcher click;
  click.OnSend = [&] { HideGivenWindow(single.Window(0)); };
  click.QueueSend();
  ShowAllHidden();
  ASSERT_EQ(click.Handled, 1);
  EXPECT_TRUE(Shows(b.Window(0)));
  EXPECT_TRUE(Shows(single.Window(0))) << "the window hidden during the group's wait stays hidden";
  EXPECT_EQ(hidden_.Count(), 0);
  while (Group().HiddenApps.Count() > 0) delete Group().HiddenApps.Pop();
  Group().Hidden = false;
}

// Show All goes over its stacks again only for what a pass of it shows: the entries of a
// group that no hide has marked hidden (HideGroupProcess pushes without the mark) are not
// among them, and must not keep it going round.
TEST_F(Groups, ShowAllReturnsOverEntriesOfAGroupNotMarkedHidden) {
  HelperProcess one = GroupHost("groupone.exe", {"visible|Unmarked"});
  HideGroupProcess(Group(), one.Pid(), false);
  ASSERT_EQ(Group().HiddenApps.Count(), 1);
  ASSERT_FALSE(Group().Hidden);
  ShowAllHidden();
  EXPECT_TRUE(Hides(one.Window(0)));
  EXPECT_EQ(Group().HiddenApps.Count(), 1);
  ShowGroup(Group(), false);
  EXPECT_TRUE(Shows(one.Window(0)));
}

LRESULT WalksOf(HWND toolbar) {
  DWORD_PTR walks = 0;
  EXPECT_TRUE(SendMessageTimeoutA(toolbar, TrayHostButtonCountAsked, 0, 0, SMTO_NORMAL, 10000, &walks));
  return static_cast<LRESULT>(walks);
}

// One walk of the toolbar serves every process of the group. Without the tray option the
// toolbar counts only for a process that shows no window: its buttons decide its entry.
TEST_F(Groups, AHideReadsTheToolbarOnceForAllItsProcesses) {
  std::vector<HelperProcess> hosts;
  for (int i = 0; i < 4; ++i) hosts.push_back(GroupHost("groupone.exe", {"visible|Main " + std::to_string(i)}));
  HelperProcess iconsOnly = GroupHost("grouptwo.exe", {"hidden|Icons"});
  std::vector<std::string> buttons;
  for (int i = 0; i < 4; ++i) buttons.push_back(TrayButton(hosts[i].Window(0), 420 + i));
  buttons.push_back(TrayButton(iconsOnly.Window(0), 429));
  HelperProcess tray = HelperProcess::Start("trayhost.exe", buttons);
  const HWND toolbar = tray.Window(0);
  const std::string path = ProcessPathFromPid(hosts[0].Pid()), iconsPath = ProcessPathFromPid(iconsOnly.Pid());
  ASSERT_NE(path, "");
  ASSERT_NE(iconsPath, "");

  const struct {
    bool hideTray;
    bool withIconsOnly;
    LRESULT walks;
  } cases[] = {{true, false, 1}, {false, false, 0}, {false, true, 1}, {true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tray option " << c.hideTray << ", icons-only process " << c.withIconsOnly);
    Group().HideTray = c.hideTray;
    Group().Programs = {"One", path};
    if (c.withIconsOnly) Group().Programs.push_back(iconsPath);
    const LRESULT before = WalksOf(toolbar);
    HideGroup(Group());
    EXPECT_EQ(WalksOf(toolbar) - before, c.walks);
    ASSERT_EQ(Group().HiddenApps.Count(), c.withIconsOnly ? 5 : 4);
    for (int i = 0; i < Group().HiddenApps.Count(); ++i) {
      const THiddenAppInfo& entry = *Group().HiddenApps[i];
      const auto host = std::find_if(hosts.begin(), hosts.end(),
                                     [&entry](const HelperProcess& h) { return h.Pid() == entry.ProcessId; });
      const int id = host == hosts.end() ? 429 : 420 + static_cast<int>(host - hosts.begin());
      EXPECT_EQ(entry.TrayButtons, c.hideTray ? TIntegerDynArray{id} : TIntegerDynArray{}) << entry.ProcessId;
      EXPECT_EQ(ButtonHidden(toolbar, id), c.hideTray) << id;
    }
    for (const HelperProcess& host : hosts) EXPECT_TRUE(Hides(host.Window(0)));

    ShowGroup(Group(), false);
    EXPECT_FALSE(Group().Hidden);
    for (const HelperProcess& host : hosts) ASSERT_TRUE(Shows(host.Window(0)));
    for (int id : {420, 421, 422, 423, 429}) EXPECT_FALSE(ButtonHidden(toolbar, id)) << id;
  }
}

// A toolbar that answers each message just in time cost a hide of eight processes a walk
// each, and a show a wait per button. Each holds the program about a second now; buttons a
// show did not get to stay with their entries, and the group on offer, for the next show.
TEST_F(Groups, ASlowToolbarHoldsAHideAndEachShowAboutASecond) {
  constexpr int kProcesses = 8, kButtons = 5;
  std::vector<HelperProcess> hosts;
  for (int i = 0; i < kProcesses; ++i)
    hosts.push_back(GroupHost("groupone.exe", {"visible|Main " + std::to_string(i)}));
  std::vector<std::string> args{"--delay=150"};
  for (int i = 0; i < kProcesses; ++i)
    for (int j = 0; j < kButtons; ++j)
      args.push_back(fixtures::TrayButtonSpec(hosts[i].Window(0), j, 900 + 10 * i + j, true));
  HelperProcess tray = HelperProcess::Start("trayhost.exe", args);
  const HWND toolbar = tray.Window(0);
  Group().Programs = {"One", ProcessPathFromPid(hosts[0].Pid())};
  Group().HideTray = true;

  const LRESULT before = WalksOf(toolbar);
  DWORD start = GetTickCount();
  HideGroup(Group());
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(WalksOf(toolbar) - before, 1);
  ASSERT_EQ(Group().HiddenApps.Count(), kProcesses);
  for (const HelperProcess& host : hosts) EXPECT_TRUE(Hides(host.Window(0)));

  // As a quick toolbar would have left them: every entry with its buttons hidden.
  for (int e = 0; e < kProcesses; ++e) {
    THiddenAppInfo& entry = *Group().HiddenApps[e];
    const auto host = std::find_if(hosts.begin(), hosts.end(),
                                   [&entry](const HelperProcess& h) { return h.Pid() == entry.ProcessId; });
    ASSERT_NE(host, hosts.end());
    const int first = 900 + 10 * static_cast<int>(host - hosts.begin());
    entry.TrayButtons.clear();
    for (int j = 0; j < kButtons; ++j) entry.TrayButtons.push_back(first + j);
  }

  int shows = 0;
  for (; Group().Hidden && shows < 20; ++shows) {
    start = GetTickCount();
    ShowGroup(Group(), false);
    EXPECT_LT(GetTickCount() - start, 5000u);
    if (shows == 0) {
      for (const HelperProcess& host : hosts) EXPECT_TRUE(Shows(host.Window(0)));
      EXPECT_TRUE(Group().Hidden) << "one show took every button of a slow toolbar";
    }
  }
  EXPECT_FALSE(Group().Hidden);
  EXPECT_EQ(Group().HiddenApps.Count(), 0);
  for (int i = 0; i < kProcesses; ++i)
    for (int j = 0; j < kButtons; ++j) EXPECT_FALSE(ButtonHidden(toolbar, 900 + 10 * i + j)) << 900 + 10 * i + j;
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
