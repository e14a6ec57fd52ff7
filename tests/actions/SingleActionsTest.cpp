// Hiding and showing single windows of helper processes, terminating them, and the
// system actions.
#include <algorithm>
#include <chrono>
#include <optional>

#include "EngineFixture.h"

namespace actions_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

class HideActive : public EngineTest {};

TEST_F(HideActive, AnApplicationWindowIsHiddenAloneAndNamedByTheBlock) {
  HelperProcess helper = Host({"visible|Editor", "visible|Other"});
  Target(helper.Window(0), "Hooked.exe");
  HideActiveWindow();

  ASSERT_EQ(hidden_.Count(), 1);
  EXPECT_EQ(Top().HiddenWindows, TIntegerDynArray{Id(helper.Window(0))});
  EXPECT_EQ(Top().ProcessId, helper.Pid());
  EXPECT_EQ(Top().ExeName, "Hooked.exe");
  EXPECT_EQ(Top().Caption, "Editor");
  EXPECT_EQ(Top().Wnd, Handle32(helper.Window(0)));
  EXPECT_TRUE(Top().TrayButtons.empty());
  EXPECT_TRUE(Hides(helper.Window(0)));
  EXPECT_TRUE(Visible(helper.Window(1)));
}

TEST_F(HideActive, WithoutATargetTheForegroundWindowIsHidden) {
  HelperProcess back = Host({"visible|Back"});
  // Without a window manager only a new window reliably comes to the front.
  HelperProcess front = HelperProcess::WinHost({"visible|Front"});
  ASSERT_TRUE(fixtures::FocusWindow(front.Window(0)));
  Target(nullptr);
  HideActiveWindow();
  ASSERT_EQ(hidden_.Count(), 1);
  EXPECT_EQ(Top().HiddenWindows, TIntegerDynArray{Id(front.Window(0))});
  EXPECT_TRUE(Hides(front.Window(0)));
  EXPECT_TRUE(Visible(back.Window(0)));
}

// Any program on the desktop can write the block. Values the hook library never writes
// refuse the hide, or, for the name, leave it to the process itself.
TEST_F(HideActive, HostileBlockValuesHideNothingOrAreNamedByTheProcess) {
  HelperProcess helper = Host({"visible|Target", "hidden|Hidden"});
  HWND control = CreateWindowExA(0, "BUTTON", "Apply", WS_CHILD | WS_VISIBLE, 5, 5, 60, 20, settings_.Handle(),
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(control, nullptr);
  const struct {
    const char* name;
    std::uint32_t target;
  } refused[] = {{"no window", 0xDEADBEEFu},
                 {"all bits", 0xFFFFFFFFu},
                 {"the broadcast handle", 0xFFFFu},
                 {"an invisible window", Handle32(helper.Window(1))},
                 {"the settings window", Handle32(settings_.Handle())},
                 {"a control of the settings window", Handle32(control)},
                 {"the desktop", Handle32(GetDesktopWindow())}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    block_.TargetWindow = c.target;
    kestrin::StoreExeName(block_, "actionhost.exe");
    HideActiveWindow();
    EXPECT_EQ(hidden_.Count(), 0);
    EXPECT_TRUE(Visible(settings_.Handle()));
    EXPECT_TRUE(VisibleOnceSettled(helper.Window(0)));
  }
  DestroyWindow(control);

  const std::string controlBytes(255, '\x01');
  for (const std::string& name : {controlBytes, std::string("..\\..\\evil.exe"), std::string("C:evil.exe"),
                                  std::string("a\0b.exe", 7), std::string("x/y.exe"), std::string()}) {
    SCOPED_TRACE(name.size());
    block_.TargetWindow = Handle32(helper.Window(0));
    block_.ExeName[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(block_.ExeName + 1, name.data(), name.size());
    HideActiveWindow();
    ASSERT_EQ(hidden_.Count(), 1);
    EXPECT_EQ(Top().ExeName, "actionhost.exe");
    ASSERT_TRUE(Hides(helper.Window(0)));
    ShowLastHidden(false);
    EXPECT_TRUE(Shows(helper.Window(0)));
  }
}

struct ProcessBranchCase {
  const char* name;
  std::vector<std::string> shapes;
  size_t target;
  std::vector<size_t> hidden;          // the visible top-level windows of the process
  size_t named;                          // the window the menu icon comes from
  const char* caption;                   // that window's title
};

TEST_F(HideActive, WindowsThatAreNoApplicationWindowsTakeTheirWholeProcess) {
  const ProcessBranchCase cases[] = {
      {"owned dialog", {"visible|Main", "owned|Dialog||0", "hidden|Invisible"}, 1, {0, 1}, 0, "Main"},
      {"TApplication", {"visible|Some App|TApplication", "visible|Form"}, 0, {0, 1}, 0, "Some App"},
      {"tool window", {"visible|Main", "tool|Palette"}, 1, {0, 1}, 1, "Palette"},
      {"owned tool window", {"visible|Main", "tool|Palette||0"}, 1, {0, 1}, 0, "Main"},
      {"no-activate window", {"visible|Main", "noactivate|Floater"}, 1, {0, 1}, 1, "Floater"},
      {"child window", {"visible|Frame", "child|Document||0"}, 1, {0}, 1, "Document"},
  };
  for (const ProcessBranchCase& c : cases) {
    SCOPED_TRACE(c.name);
    HelperProcess helper = Host(c.shapes);
    Target(helper.Window(c.target));
    HideActiveWindow();

    ASSERT_EQ(hidden_.Count(), 1);
    EXPECT_EQ(AsSet(Top().HiddenWindows), IdsOf(helper, c.hidden));
    EXPECT_EQ(Top().HiddenWindows.size(), c.hidden.size());
    EXPECT_EQ(Top().Caption, c.caption);
    EXPECT_EQ(Top().Wnd, Handle32(helper.Window(c.named)));
    EXPECT_EQ(Top().ExeName, "actionhost.exe");
    for (size_t i : c.hidden) EXPECT_TRUE(Hides(helper.Window(i))) << i;

    ShowLastHidden(false);
    EXPECT_EQ(hidden_.Count(), 0);
    for (size_t i : c.hidden) EXPECT_TRUE(Shows(helper.Window(i))) << i;
    for (size_t i = 0; i < c.shapes.size(); ++i) {
      if (c.shapes[i].rfind("hidden|", 0) == 0) {
        EXPECT_FALSE(VisibleOnceSettled(helper.Window(i)));
      }
    }
  }
}

TEST_F(HideActive, ABlankTitleGivesTheFileNameAsCaption) {
  const struct {
    const char* title;
    const char* caption;
  } cases[] = {{"", "Named.exe"}, {"   ", "Named.exe"}, {" x ", " x "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.title + "'");
    HelperProcess helper = Host({std::string("visible|") + c.title});
    Target(helper.Window(0), "Named.exe");
    HideActiveWindow();
    ASSERT_EQ(hidden_.Count(), 1);
    EXPECT_EQ(Top().Caption, c.caption);
    delete hidden_.Pop();
  }
  // In the process branch the blank caption is the owner's.
  HelperProcess owned = Host({"visible|", "owned|Dialog||0"});
  Target(owned.Window(1), "Named.exe");
  HideActiveWindow();
  ASSERT_EQ(hidden_.Count(), 1);
  EXPECT_EQ(Top().Caption, "Named.exe");
  EXPECT_EQ(Top().Wnd, Handle32(owned.Window(0)));
}

TEST_F(HideActive, RefusedTargetsChangeNothingAndDoNotMute) {
  context_.MuteOnHide = true;
  HelperProcess helper = Host({"hidden|Invisible", "visible|Visible"});
  HelperProcess desktop = Host({"visible|Program Manager|Progman"});
  HelperProcess gone = Host({"visible|Gone"});
  const HWND goneWindow = gone.Window(0);
  gone.End();
  const struct {
    const char* name;
    HWND target;
  } cases[] = {
      {"invisible window", helper.Window(0)}, {"settings window", settings_.Handle()},
      {"desktop window", GetDesktopWindow()}, {"Progman", desktop.Window(0)},
      {"destroyed window", goneWindow},
  };
  ASSERT_EQ(FindWindowA("Progman", nullptr), desktop.Window(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target(c.target);
    HideActiveWindow();
    EXPECT_EQ(hidden_.Count(), 0);
  }
  EXPECT_EQ(SettingsWindow::Mutes, 0);
  EXPECT_TRUE(Visible(settings_.Handle()));
  EXPECT_TRUE(VisibleOnceSettled(desktop.Window(0)));
  EXPECT_TRUE(VisibleOnceSettled(helper.Window(1)));
}

// Wine's notification area sends its clicks, so one may arrive while a hide is at work: it
// must find the window still shown or the entry in place, never a hidden window without it.
TEST_F(HideActive, ASendArrivingDuringTheHideFindsTheEntryOrNothingHidden) {
  for (bool toolbar : {false, true}) {
    SCOPED_TRACE(toolbar ? "the toolbar is asked for the buttons" : "no toolbar, nothing to wait for");
    HelperProcess helper = Host({"visible|Clicked meanwhile"});
    HelperProcess tray;
    if (toolbar) tray = HelperProcess::Start("trayhost.exe", {TrayButton(helper.Window(0), 601)});
    context_.HideTrayIcons = toolbar;
    SendCatcher click;
    int entries = -1;
    bool shown = false;
    click.OnSend = [&] {
      entries = hidden_.Count();
      shown = IsWindowShown(helper.Window(0));
    };
    click.QueueSend();
    Target(helper.Window(0));
    HideActiveWindow();
    ASSERT_TRUE(WaitUntil([&] { return click.Handled == 1; }));
    if (toolbar) {
      // Its answers are waited for, before anything is hidden.
      EXPECT_TRUE(entries == 1 || (entries == 0 && shown)) << entries;
    } else {
      EXPECT_EQ(entries, 1) << "handled before the entry was in place";
    }
    EXPECT_TRUE(Hides(helper.Window(0)));
    ShowLastHidden(false);
  }
}

// A hide of the same window handled while the toolbar is asked: that entry has the window
// and the buttons, and one show brings back everything, with no entry left on a window that
// is on screen again.
TEST_F(HideActive, AHideOfTheSameWindowDuringTheToolbarsAnswersGivesOneEntry) {
  const struct {
    const char* name;
    std::vector<std::string> windows;
    int target;
    bool fromMenu;
  } cases[] = {
      {"the hotkey again", {"visible|Hidden twice"}, 0, false},
      {"picked in the tray menu", {"visible|Hidden twice"}, 0, true},
      // A dialog's hide takes its whole program.
      {"the hotkey again on a dialog", {"visible|Main", "owned|Dialog||0"}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HelperProcess helper = Host(c.windows);
    const HWND target = helper.Window(c.target);
    TIntegerDynArray all;
    for (std::size_t i = 0; i < c.windows.size(); ++i) all.push_back(Id(helper.Window(static_cast<int>(i))));
    // Each answer waits, so the click queued below is handled in the middle of the walk.
    HelperProcess tray = HelperProcess::Start("trayhost.exe", {"--delay=50", TrayButton(helper.Window(0), 621)});
    context_.HideTrayIcons = true;
    context_.MuteOnHide = true;
    SettingsWindow::Mutes = 0;
    SendCatcher click;
    bool duringTheHide = false;
    click.OnSend = [&] {
      duringTheHide = hidden_.Count() == 0 && IsWindowShown(target);
      if (c.fromMenu) {
        HideGivenWindow(target);
      } else {
        Target(target);
        HideActiveWindow();
      }
    };
    click.QueueSend();
    Target(target);
    HideActiveWindow();
    ASSERT_EQ(click.Handled, 1);
    ASSERT_TRUE(duringTheHide);
    ASSERT_EQ(hidden_.Count(), 1);
    EXPECT_TRUE(std::is_permutation(all.begin(), all.end(), Top().HiddenWindows.begin(), Top().HiddenWindows.end()));
    EXPECT_EQ(Top().TrayButtons, TIntegerDynArray{621});
    EXPECT_EQ(SettingsWindow::Mutes, 1) << "one hide, one toggle";
    for (std::int32_t id : all) ASSERT_TRUE(Hides(HandleOf<HWND>(static_cast<std::uint32_t>(id))));

    ShowLastHidden(false);
    EXPECT_EQ(hidden_.Count(), 0);
    for (std::int32_t id : all) EXPECT_TRUE(Shows(HandleOf<HWND>(static_cast<std::uint32_t>(id))));
    EXPECT_FALSE(ButtonHidden(tray.Window(0), 621));
  }
}

// A new settings window while the toolbar is asked (a shut-down and start handled inside
// its waits) drops the hide, and takes none of the program's icons with it.
TEST_F(HideActive, AContextGoneDuringTheToolbarsAnswersLeavesTheIconsShown) {
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "a group's program" : "the active window");
    HelperProcess helper = Host({"visible|Gone meanwhile"});
    // Each answer waits, so the click queued below is handled during the walk.
    HelperProcess tray = HelperProcess::Start("trayhost.exe", {"--delay=50", TrayButton(helper.Window(0), 611)});
    context_.HideTrayIcons = true;
    SendCatcher click;
    click.OnSend = [&] { SetEngineContext(&context_); };
    click.QueueSend();
    if (group) {
      HideGroupProcess(*groups_[0], helper.Pid(), true);
    } else {
      Target(helper.Window(0));
      HideActiveWindow();
    }
    ASSERT_EQ(click.Handled, 1);
    EXPECT_EQ(hidden_.Count() + groups_[0]->HiddenApps.Count(), 0);
    EXPECT_TRUE(VisibleOnceSettled(helper.Window(0)));
    EXPECT_FALSE(ButtonHidden(tray.Window(0), 611));
  }
}

// A busy or hung program holds neither a hide nor a show until it answers.
TEST_F(HideActive, ABusyProgramHoldsNeitherTheHideNorTheShow) {
  HelperProcess helper = Host({"visible|Busy"});
  Target(helper.Window(0));
  for (bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hide" : "show");
    SendMessageA(helper.Window(0), WinHostBusy, 3000, 0);
    const auto start = steady_clock::now();
    hide ? HideActiveWindow() : ShowLastHidden(false);
    EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
    EXPECT_EQ(hidden_.Count(), hide ? 1 : 0);
    EXPECT_TRUE(hide ? Hides(helper.Window(0)) : Shows(helper.Window(0)));
  }
}

class HideGiven : public EngineTest {};

TEST_F(HideGiven, ReadsNoBlockAndNamesTheEntryByTheProcessPath) {
  context_.HookRec = nullptr;
  HelperProcess helper = Host({"hidden|Later", "visible|Main"});
  HideGivenWindow(helper.Window(0));  // became invisible after the menu was built
  ASSERT_EQ(hidden_.Count(), 1);
  EXPECT_EQ(Top().HiddenWindows, TIntegerDynArray{Id(helper.Window(0))});
  EXPECT_EQ(Top().ExeName, "actionhost.exe");
  EXPECT_EQ(Top().Caption, "Later");
  EXPECT_EQ(Top().Wnd, Handle32(helper.Window(0)));
  ASSERT_TRUE(Hides(helper.Window(0)));
  EXPECT_TRUE(Visible(helper.Window(1)));
}

TEST_F(HideGiven, ATApplicationWindowIsHiddenAlone) {
  HelperProcess helper = Host({"visible|App|TApplication", "visible|Form"});
  HideGivenWindow(helper.Window(0));
  ASSERT_EQ(hidden_.Count(), 1);
  EXPECT_EQ(Top().HiddenWindows, TIntegerDynArray{Id(helper.Window(0))});
  ASSERT_TRUE(Hides(helper.Window(0)));
  EXPECT_TRUE(Visible(helper.Window(1)));
}

TEST_F(HideGiven, TheProcessBranchKeepsTheWindowAndTakesTheOwnersTitle) {
  const struct {
    const char* name;
    std::vector<std::string> shapes;
    const char* caption;
  } cases[] = {
      {"owned dialog", {"visible|Main", "owned|Dialog||0"}, "Main"},
      {"unowned tool window", {"visible|Main", "tool|Palette"}, "actionhost.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HelperProcess helper = Host(c.shapes);
    HideGivenWindow(helper.Window(1));
    ASSERT_EQ(hidden_.Count(), 1);
    EXPECT_EQ(AsSet(Top().HiddenWindows), IdsOf(helper, {0, 1}));
    EXPECT_EQ(Top().Caption, c.caption);
    EXPECT_EQ(Top().Wnd, Handle32(helper.Window(1)));
    EXPECT_TRUE(Hides(helper.Window(0)));
    delete hidden_.Pop();
  }
}

TEST_F(HideGiven, RefusedTargetsChangeNothing) {
  context_.MuteOnHide = true;
  HelperProcess desktop = Host({"visible|Program Manager|Progman"});
  HelperProcess gone = Host({"visible|Gone"});
  const HWND goneWindow = gone.Window(0);
  gone.End();
  for (HWND target : {HWND(nullptr), settings_.Handle(), GetDesktopWindow(), desktop.Window(0), goneWindow}) {
    HideGivenWindow(target);
    EXPECT_EQ(hidden_.Count(), 0) << target;
  }
  EXPECT_EQ(SettingsWindow::Mutes, 0);
  EXPECT_TRUE(VisibleOnceSettled(desktop.Window(0)));
}

class TrayIcons : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    helper_ = Host({"visible|Main", "tool|Palette"});
    other_ = Host({"visible|Other"});
    tray_ = HelperProcess::Start("trayhost.exe", {TrayButton(helper_.Window(0), 301), TrayButton(other_.Window(0), 302),
                                                  TrayButton(helper_.Window(1), 303)});
    ASSERT_EQ(tray_.Windows().size(), 2u);
    toolbar_ = tray_.Window(0);
    context_.HideTrayIcons = true;
  }
  bool Hidden301and303() { return ButtonHidden(toolbar_, 301) && ButtonHidden(toolbar_, 303); }
  HelperProcess helper_, other_, tray_;
  HWND toolbar_ = nullptr;
};

TEST_F(TrayIcons, HidingTakesTheProcesssButtonsExceptForTheShellsWindows) {
  const struct {
    const char* name;
    size_t target;
    const char* exeName;
    bool buttons;
  } cases[] = {
      {"window branch", 0, "actionhost.exe", true},
      {"shell's window", 0, "C:\\windows\\EXPLORER.EXE", false},
      {"shell's tool window", 1, "explorer.exe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target(helper_.Window(c.target), c.exeName);
    HideActiveWindow();
    ASSERT_EQ(hidden_.Count(), 1);
    EXPECT_EQ(Top().TrayButtons, c.buttons ? (TIntegerDynArray{301, 303}) : TIntegerDynArray{});
    EXPECT_EQ(ButtonHidden(toolbar_, 301), c.buttons);
    EXPECT_EQ(ButtonHidden(toolbar_, 303), c.buttons);
    EXPECT_FALSE(ButtonHidden(toolbar_, 302));
    ShowLastHidden(false);
    EXPECT_FALSE(ButtonHidden(toolbar_, 301));
    EXPECT_FALSE(ButtonHidden(toolbar_, 303));
    ASSERT_TRUE(Shows(helper_.Window(c.target)));  // the next case hides it again
  }
}

TEST_F(TrayIcons, TheTrayMenuHidesButtonsAndTheOptionOffHidesNone) {
  HideGivenWindow(helper_.Window(0));
  EXPECT_TRUE(Hidden301and303());
  ShowLastHidden(false);
  ASSERT_TRUE(Shows(helper_.Window(0)));

  context_.HideTrayIcons = false;
  HideGivenWindow(helper_.Window(0));
  Target(helper_.Window(1));
  HideActiveWindow();
  EXPECT_EQ(hidden_.Count(), 2);
  EXPECT_FALSE(ButtonHidden(toolbar_, 301));
  EXPECT_FALSE(ButtonHidden(toolbar_, 303));
}

// A toolbar too slow to answer in time must not cost an entry its buttons: the windows come
// back, and the entry stays with its buttons alone, beneath the entries still hidden, until
// a show gets them through.
TEST_F(EngineTest, ButtonsASlowToolbarDidNotTakeStayWithTheirEntry) {
  HelperProcess other = Host({"visible|Other"});
  HelperProcess owner = Host({"visible|Icons"});
  const TIntegerDynArray buttons{311, 312};
  std::vector<std::string> args{"--delay=300"};
  for (std::int32_t id : buttons) args.push_back(fixtures::TrayButtonSpec(owner.Window(0), 1, id, true));
  std::optional<HelperProcess> tray(HelperProcess::Start("trayhost.exe", args));
  ASSERT_EQ(tray->Windows().size(), 2u);
  for (HelperProcess* host : {&other, &owner}) {
    THiddenAppInfo* entry = THiddenAppInfo::CreateForWindow(host->Window(0), host->Pid(), "actionhost.exe");
    if (host == &owner) entry->TrayButtons = buttons;
    SetWindowsHidden(entry->HiddenWindows);
    hidden_.Push(entry);
  }

  ShowLastHidden(false);
  EXPECT_TRUE(Shows(owner.Window(0)));
  ASSERT_EQ(hidden_.Count(), 2);
  EXPECT_EQ(hidden_[0]->ProcessId, owner.Pid());
  EXPECT_EQ(hidden_[0]->TrayButtons, buttons);
  EXPECT_TRUE(hidden_[0]->HiddenWindows.empty()) << "its windows are shown and must not be kept hidden";

  // Each entry is shown once, the kept one too, and it is kept again.
  ShowAllHidden();
  EXPECT_TRUE(Shows(other.Window(0)));
  ASSERT_EQ(hidden_.Count(), 1);
  EXPECT_EQ(Top().TrayButtons, buttons);

  tray.reset();
  HelperProcess quick = HelperProcess::Start("trayhost.exe", std::vector<std::string>(args.begin() + 1, args.end()));
  ShowHiddenByProcess(owner.Pid(), false);
  EXPECT_EQ(hidden_.Count(), 0);
  for (std::int32_t id : buttons) EXPECT_FALSE(ButtonHidden(quick.Window(0), id));
}

class Mute : public EngineTest {};

TEST_F(Mute, EachSuccessfulHideTogglesOnlyWhileTheOptionIsOnAndTheSoundNotMuted) {
  HelperProcess helper = Host({"visible|A", "visible|B", "visible|C", "visible|D"});
  context_.MuteOnHide = true;
  Target(helper.Window(0));
  HideActiveWindow();
  HideGivenWindow(helper.Window(1));
  EXPECT_EQ(SettingsWindow::Mutes, 2);  // two hides leave the sound as it was

  SoundMuted = true;
  HideGivenWindow(helper.Window(2));
  EXPECT_EQ(SettingsWindow::Mutes, 2);

  SoundMuted = false;
  context_.MuteOnHide = false;
  HideGivenWindow(helper.Window(3));
  EXPECT_EQ(SettingsWindow::Mutes, 2);
  EXPECT_EQ(hidden_.Count(), 4);

  context_.MuteOnHide = true;
  ShowLastHidden(false);
  ShowAllHidden();
  EXPECT_EQ(SettingsWindow::Mutes, 2);  // showing never toggles
  EXPECT_EQ(SettingsWindow::Other, 0);
}

TEST_F(Mute, ToggleMuteSendsTheCommandToTheSettingsWindow) {
  ToggleMute();
  ToggleMute();
  EXPECT_EQ(SettingsWindow::Mutes, 2);
  EXPECT_EQ(SettingsWindow::Other, 0);
  SetEngineContext(nullptr);
  ToggleMute();
  EXPECT_EQ(SettingsWindow::Mutes, 2);
}

class Show : public EngineTest {};

TEST_F(Show, ShowLastHiddenAsksFirstAndShowsTheNewestEntry) {
  HelperProcess a = Host({"visible|A"});
  HelperProcess b = Host({"visible|B"});
  HideGivenWindow(a.Window(0));
  HideGivenWindow(b.Window(0));
  ASSERT_TRUE(Hides(a.Window(0)) && Hides(b.Window(0)));

  answer_ = false;
  ShowLastHidden(true);
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(hidden_.Count(), 2);
  EXPECT_FALSE(VisibleOnceSettled(b.Window(0)));

  answer_ = true;
  ShowLastHidden(true);
  EXPECT_EQ(questions_, 2);
  EXPECT_EQ(hidden_.Count(), 1);
  EXPECT_TRUE(Shows(b.Window(0)));
  EXPECT_FALSE(VisibleOnceSettled(a.Window(0)));

  ShowLastHidden(false);
  EXPECT_EQ(questions_, 2);
  EXPECT_TRUE(Shows(a.Window(0)));

  ShowLastHidden(true);  // nothing hidden: asked all the same
  EXPECT_EQ(questions_, 3);
}

TEST_F(Show, TheStackIsReadOnlyAfterTheQuestion) {
  HelperProcess helper = Host({"visible|Old", "visible|Meanwhile"});
  HideGivenWindow(helper.Window(0));
  duringQuestion_ = [&] { HideGivenWindow(helper.Window(1)); };
  ShowLastHidden(true);
  EXPECT_TRUE(Shows(helper.Window(1)));
  EXPECT_TRUE(Hides(helper.Window(0)));
  ASSERT_EQ(hidden_.Count(), 1);
  EXPECT_EQ(Top().HiddenWindows, TIntegerDynArray{Id(helper.Window(0))});
}

TEST_F(Show, WithoutAGateNothingProtectedIsShown) {
  HelperProcess helper = Host({"visible|A"});
  HideGivenWindow(helper.Window(0));
  ASSERT_TRUE(Hides(helper.Window(0)));
  context_.CheckHiddenPassword = nullptr;
  ShowLastHidden(true);
  ShowHiddenByProcess(helper.Pid(), true);
  ShowAllHidden();
  EXPECT_EQ(hidden_.Count(), 1);
  EXPECT_FALSE(VisibleOnceSettled(helper.Window(0)));
}

TEST_F(Show, ByProcessShowsTheOldestEntryOfThatProcess) {
  HelperProcess a = Host({"visible|A first", "visible|A second"});
  HelperProcess b = Host({"visible|B"});
  HideGivenWindow(a.Window(0));
  HideGivenWindow(b.Window(0));
  HideGivenWindow(a.Window(1));
  ASSERT_TRUE(Hides(a.Window(1)));

  answer_ = false;
  ShowHiddenByProcess(a.Pid(), true);
  EXPECT_EQ(hidden_.Count(), 3);

  answer_ = true;
  ShowHiddenByProcess(a.Pid(), true);
  EXPECT_EQ(questions_, 2);
  EXPECT_TRUE(Shows(a.Window(0)));
  EXPECT_FALSE(VisibleOnceSettled(a.Window(1)));
  ASSERT_EQ(hidden_.Count(), 2);
  EXPECT_EQ(hidden_[0]->ProcessId, b.Pid());
  EXPECT_EQ(hidden_[1]->HiddenWindows, TIntegerDynArray{Id(a.Window(1))});

  ShowHiddenByProcess(12345678, false);  // no entry of that process
  EXPECT_EQ(hidden_.Count(), 2);
  EXPECT_EQ(questions_, 2);
}

// Entries kept for their buttons alone (shows a slow toolbar did not take) are listed under
// their process like any other, but never stand in for one with windows: a pick shows the
// process's oldest entry with windows, and the buttons of its kept entries come along.
TEST_F(Show, ByProcessShowsWindowsAndBringsTheProcesssKeptButtonsAlong) {
  for (bool slowToolbar : {true, false}) {
    SCOPED_TRACE(slowToolbar ? "a toolbar too slow to take the buttons" : "a quick toolbar");
    HelperProcess owner = Host({"visible|Picked", "visible|Newer"});
    HelperProcess other = Host({"visible|Other"});
    std::vector<std::string> args;
    if (slowToolbar) args.push_back("--delay=300");
    for (int id : {341, 342}) args.push_back(fixtures::TrayButtonSpec(owner.Window(0), 1, id, true));
    args.push_back(fixtures::TrayButtonSpec(other.Window(0), 1, 343, true));
    HelperProcess tray = HelperProcess::Start("trayhost.exe", args);
    const auto keptFor = [&](const HelperProcess& host, std::int32_t button) {
      THiddenAppInfo* entry = THiddenAppInfo::CreateForWindows({}, host.Pid(), "actionhost.exe");
      entry->TrayButtons = {button};
      hidden_.Push(entry);
    };
    keptFor(owner, 341);
    keptFor(other, 343);
    keptFor(owner, 342);
    HideGivenWindow(owner.Window(0));
    HideGivenWindow(owner.Window(1));
    ASSERT_TRUE(Hides(owner.Window(0)) && Hides(owner.Window(1)));

    ShowHiddenByProcess(owner.Pid(), false);
    EXPECT_TRUE(Shows(owner.Window(0)));
    EXPECT_FALSE(VisibleOnceSettled(owner.Window(1)));
    std::vector<std::int32_t> ownersKept, othersKept;
    int withWindows = 0;
    for (int i = 0; i < hidden_.Count(); ++i) {
      const THiddenAppInfo& entry = *hidden_[i];
      if (!entry.HiddenWindows.empty()) {
        ++withWindows;
        EXPECT_EQ(entry.HiddenWindows, TIntegerDynArray{Id(owner.Window(1))});
        continue;
      }
      auto& kept = entry.ProcessId == owner.Pid() ? ownersKept : othersKept;
      kept.insert(kept.end(), entry.TrayButtons.begin(), entry.TrayButtons.end());
    }
    EXPECT_EQ(withWindows, 1);
    EXPECT_EQ(othersKept, std::vector<std::int32_t>{343});
    EXPECT_TRUE(ButtonHidden(tray.Window(0), 343));
    std::sort(ownersKept.begin(), ownersKept.end());
    // What the toolbar does not take in time stays kept for a later show.
    const std::vector<std::int32_t> stillHidden =
        slowToolbar ? std::vector<std::int32_t>{341, 342} : std::vector<std::int32_t>{};
    EXPECT_EQ(ownersKept, stillHidden);
    if (!slowToolbar) {
      for (int id : {341, 342}) EXPECT_FALSE(ButtonHidden(tray.Window(0), id)) << id;
    }

    ShowLastHidden(false);
    ASSERT_TRUE(Shows(owner.Window(1)));
    while (hidden_.Count() > 0) delete hidden_.Pop();
  }
}

// Wine sends its tray clicks, so a hide can be handled while Show All waits on the toolbar
// for an entry's buttons. Every entry hidden when it began comes back, and so does the one
// pushed meanwhile; buttons the toolbar does not take are tried once and kept.
TEST_F(Show, ShowAllShowsEveryEntryAndTheOneAHideDuringItsWaitsPushes) {
  for (bool slowToolbar : {false, true}) {
    SCOPED_TRACE(slowToolbar ? "a toolbar too slow to take the buttons" : "a quick toolbar");
    HelperProcess oldest = Host({"visible|Oldest"});
    HelperProcess icons = Host({"visible|With icons"});
    HelperProcess meanwhile = Host({"visible|Hidden meanwhile"});
    // Even the quick one answers after a moment: an answer that comes before the wait has
    // begun leaves the queued click to after Show All.
    std::vector<std::string> args{slowToolbar ? "--delay=300" : "--delay=50"};
    args.push_back(fixtures::TrayButtonSpec(icons.Window(0), 1, 351, true));
    HelperProcess tray = HelperProcess::Start("trayhost.exe", args);
    HideGivenWindow(oldest.Window(0));
    THiddenAppInfo* entry = THiddenAppInfo::CreateForWindow(icons.Window(0), icons.Pid(), "actionhost.exe");
    entry->TrayButtons = {351};
    SetWindowsHidden(entry->HiddenWindows);
    hidden_.Push(entry);
    ASSERT_TRUE(Hides(oldest.Window(0)) && Hides(icons.Window(0)));

    SendCatcher click;
    int entriesAtTheClick = -1;
    click.OnSend = [&] {
      entriesAtTheClick = hidden_.Count();
      HideGivenWindow(meanwhile.Window(0));
    };
    click.QueueSend();
    ShowAllHidden();
    ASSERT_EQ(click.Handled, 1);
    ASSERT_EQ(entriesAtTheClick, 1) << "not handled once Show All had taken the newest entry";
    EXPECT_TRUE(Shows(oldest.Window(0))) << "an entry from before Show All stays hidden";
    EXPECT_TRUE(Shows(icons.Window(0)));
    EXPECT_TRUE(Shows(meanwhile.Window(0))) << "the entry pushed during its waits stays hidden";
    if (slowToolbar) {
      EXPECT_EQ(hidden_.Count(), 1);
      if (hidden_.Count() == 1) {
        EXPECT_TRUE(Top().HiddenWindows.empty());
        EXPECT_EQ(Top().TrayButtons, TIntegerDynArray{351});
      }
    } else {
      EXPECT_EQ(hidden_.Count(), 0);
      EXPECT_FALSE(ButtonHidden(tray.Window(0), 351));
    }
    while (hidden_.Count() > 0) delete hidden_.Pop();
  }
}

TEST_F(Show, ShowAllAsksOnceForSingleEntriesAndGroups) {
  HelperProcess a = Host({"visible|A"});
  HelperProcess b = Host({"visible|B"});
  HelperProcess g = Host({"visible|G1", "visible|G2"});
  HideGivenWindow(a.Window(0));
  HideGivenWindow(b.Window(0));
  for (int index : {2, 5, 9}) {
    TProgramsGroup& group = *groups_[index];
    HideGroupProcess(group, g.Pid(), false);
    group.Hidden = true;
  }
  HideGivenWindow(g.Window(0));  // a window can be a single entry and a group's too

  answer_ = false;
  ShowAllHidden();
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(hidden_.Count(), 3);
  EXPECT_TRUE(groups_[5]->Hidden);

  answer_ = true;
  ShowAllHidden();
  EXPECT_EQ(questions_, 2);
  EXPECT_EQ(hidden_.Count(), 0);
  for (int index : {2, 5, 9}) {
    EXPECT_FALSE(groups_[index]->Hidden);
    EXPECT_EQ(groups_[index]->HiddenApps.Count(), 0);
  }
  for (HWND w : {a.Window(0), b.Window(0), g.Window(0), g.Window(1)}) EXPECT_TRUE(Shows(w));
}

class Terminate : public EngineTest {};

bool Ends(const HelperProcess& helper) {
  return WaitForSingleObject(helper.Handle(), 5000) == WAIT_OBJECT_0;
}

TEST_F(Terminate, TheShellsNameInAnyCaseIsClosedInsteadOfEnded) {
  for (const char* name : {"explorer.exe", "Explorer.EXE", "EXPLORER.EXE"}) {
    SCOPED_TRACE(name);
    // The entry's first window is in one process, its process id another's: which of the
    // two ends shows which way the entry went.
    HelperProcess window = Host({"visible|Shell window"});
    HelperProcess process = Host({"visible|Shell process"});
    hidden_.Push(THiddenAppInfo::CreateForWindows({Id(window.Window(0)), Id(process.Window(0))}, process.Pid(), name));
    TerminateHidden();
    EXPECT_EQ(hidden_.Count(), 0);
    EXPECT_TRUE(Ends(window));
    EXPECT_TRUE(process.Running());
  }
  for (const char* name : {"explorer.exe ", "myexplorer.exe", "actionhost.exe"}) {
    SCOPED_TRACE(name);
    HelperProcess window = Host({"visible|Shell window"});
    HelperProcess process = Host({"visible|Shell process"});
    // The process owns the entry's second window, which is what lets it be ended.
    hidden_.Push(THiddenAppInfo::CreateForWindows({Id(window.Window(0)), Id(process.Window(0))}, process.Pid(), name));
    TerminateHidden();
    EXPECT_EQ(hidden_.Count(), 0);
    EXPECT_TRUE(Ends(process));
    EXPECT_TRUE(window.Running());
  }
}

TEST_F(Terminate, EndsEveryEntryWithoutAskingAndLeavesGroupsAlone) {
  HelperProcess a = Host({"visible|A"});
  HelperProcess b = Host({"visible|B", "visible|B2"});
  HelperProcess grouped = Host({"visible|Grouped"});
  HelperProcess gone = Host({"visible|Gone"});
  context_.HideTrayIcons = false;
  HideGivenWindow(a.Window(0));
  HideGivenWindow(gone.Window(0));
  HideGivenWindow(b.Window(0));
  gone.End();  // its entry is dropped all the same
  HideGroupProcess(*groups_[0], grouped.Pid(), false);
  groups_[0]->Hidden = true;

  TerminateHidden();
  EXPECT_EQ(questions_, 0);
  EXPECT_EQ(hidden_.Count(), 0);
  EXPECT_TRUE(Ends(a));
  EXPECT_TRUE(Ends(b));
  EXPECT_TRUE(grouped.Running());
  EXPECT_EQ(groups_[0]->HiddenApps.Count(), 1);
  EXPECT_TRUE(Hides(grouped.Window(0)));
}

// Process ids are reused: an entry's id may name another program by the time it is ended.
// That program owns none of the entry's windows, which is what tells it apart.
TEST_F(Terminate, AnIdThatNoLongerOwnsAWindowOfTheEntryEndsNothing) {
  struct Case {
    const char* name;
    bool formerEnds;  // the entry's own program has ended before
  };
  for (const Case& c : {Case{"the entry's program ended, its id reused", true},
                        Case{"the entry's windows belong to another program", false}}) {
    SCOPED_TRACE(c.name);
    HelperProcess former = Host({"visible|Former", "visible|Former 2"});
    HelperProcess bystander = Host({"visible|Bystander"});
    // An entry of a program that is still there, with one stale handle beside a window of
    // its own: ended, and ended after the other entry was dealt with.
    HelperProcess own = Host({"visible|Own"});
    hidden_.Push(THiddenAppInfo::CreateForWindows({Id(own.Window(0)) + 2, Id(own.Window(0))}, own.Pid(), "a.exe"));
    hidden_.Push(THiddenAppInfo::CreateForWindows({Id(former.Window(0)), Id(former.Window(1))}, bystander.Pid(),
                                                  "actionhost.exe"));
    if (c.formerEnds) former.End();
    TerminateHidden();
    EXPECT_EQ(hidden_.Count(), 0) << "the entry is dropped all the same";
    EXPECT_TRUE(Ends(own));
    EXPECT_TRUE(bystander.Running());
    if (!c.formerEnds) {
      EXPECT_TRUE(former.Running());
    }
  }
}

// The handle taken at the hide names the program itself: one that has since replaced the
// hidden window with a new one is ended all the same.
TEST_F(Terminate, AProgramThatReplacedItsHiddenWindowIsEnded) {
  HelperProcess helper = Host({"visible|Replaced"});
  HideGivenWindow(helper.Window(0));
  ASSERT_EQ(hidden_.Count(), 1);
  ASSERT_TRUE(Hides(helper.Window(0)));
  const HWND replacement = reinterpret_cast<HWND>(SendMessageA(helper.Window(0), WinHostReplace, 0, 0));
  ASSERT_NE(replacement, nullptr);
  ASSERT_FALSE(IsWindow(helper.Window(0)));
  TerminateHidden();
  EXPECT_EQ(hidden_.Count(), 0);
  EXPECT_TRUE(Ends(helper));
}

// A program shown again is no hidden program, even while its entry waits for buttons that a
// slow toolbar did not take: ending the hidden programs spares it.
TEST_F(Terminate, AProgramShownAgainWhileItsButtonsWaitIsSpared) {
  HelperProcess owner = Host({"visible|Icons"});
  const TIntegerDynArray buttons{321};
  HelperProcess tray =
      HelperProcess::Start("trayhost.exe", {"--delay=300", fixtures::TrayButtonSpec(owner.Window(0), 1, 321, true)});
  THiddenAppInfo* entry = THiddenAppInfo::CreateForWindow(owner.Window(0), owner.Pid(), "actionhost.exe");
  entry->TrayButtons = buttons;
  entry->Process = ui::ScopedHandle(OpenProcess(PROCESS_TERMINATE, FALSE, owner.Pid()));
  SetWindowsHidden(entry->HiddenWindows);
  hidden_.Push(entry);

  ShowLastHidden(false);
  ASSERT_EQ(hidden_.Count(), 1) << "the entry waits for its buttons";
  EXPECT_TRUE(Shows(owner.Window(0)));
  TerminateHidden();
  EXPECT_EQ(hidden_.Count(), 1) << "the toolbar still takes no button: the entry waits on";
  EXPECT_TRUE(owner.Running());
}

// However an entry goes, its buttons come back first: the shell whose window was only
// closed, a program that could not be ended and one shown again all stay on screen.
TEST_F(Terminate, EveryEntryShowsItsButtonsBeforeItGoes) {
  struct Case {
    const char* what;
    const char* exeName;
    bool shownAgain;  // an entry kept only for its buttons
  };
  for (const Case& c : {Case{"a program that is ended", "actionhost.exe", false},
                        Case{"the shell's window, closed", "explorer.exe", false},
                        Case{"a program shown again while its buttons waited", "actionhost.exe", true}}) {
    SCOPED_TRACE(c.what);
    HelperProcess owner = Host({"visible|Icons"});
    HelperProcess tray = HelperProcess::Start("trayhost.exe", {fixtures::TrayButtonSpec(owner.Window(0), 1, 331, true)});
    THiddenAppInfo* entry = THiddenAppInfo::CreateForWindow(owner.Window(0), owner.Pid(), c.exeName);
    entry->TrayButtons = {331};
    if (c.shownAgain)
      entry->HiddenWindows.clear();
    else
      SetWindowsHidden(entry->HiddenWindows);
    hidden_.Push(entry);
    TerminateHidden();
    EXPECT_EQ(hidden_.Count(), 0);
    EXPECT_FALSE(ButtonHidden(tray.Window(0), 331));
  }
}

class SystemActions : public EngineTest {};

TEST_F(SystemActions, TheScreenSaverIsBroadcastAfterElevenPasses) {
  HelperProcess helper = Host({"visible|Listener"});
  int passes = 0, seenEarly = 0;
  context_.ProcessMessages = [&] {
    ++passes;
    seenEarly += static_cast<int>(helper.Received(WM_SYSCOMMAND, SC_SCREENSAVE));
  };
  const auto start = steady_clock::now();
  RunScreensaver();
  EXPECT_GE(steady_clock::now() - start, milliseconds(550));
  EXPECT_EQ(passes, 11);
  EXPECT_EQ(seenEarly, 0);
  EXPECT_TRUE(WaitUntil([&] { return helper.Received(WM_SYSCOMMAND, SC_SCREENSAVE) > 0; }));
}

TEST_F(SystemActions, WithoutAPumpOfTheProgramTheWaitDispatchesItself) {
  context_.ProcessMessages = nullptr;
  SettingsWindow::Posted = 0;
  PostMessageA(settings_.Handle(), WM_APP, 0, 0);
  RunScreensaver();
  EXPECT_EQ(SettingsWindow::Posted, 1);
}

TEST_F(SystemActions, TheMonitorIsSwitchedOffAfterTheWaitAndThenTheThreadRests) {
  HelperProcess helper = Host({"visible|Listener"});
  int passes = 0;
  context_.ProcessMessages = [&] { ++passes; };
  const auto start = steady_clock::now();
  TurnOffMonitor();
  EXPECT_GE(steady_clock::now() - start, milliseconds(850));
  EXPECT_EQ(passes, 11);
  EXPECT_TRUE(WaitUntil([&] { return helper.Received(WM_SYSCOMMAND, SC_MONITORPOWER) > 0; }));
}

TEST_F(SystemActions, MinimizeTakesTheForegroundWindowAndRecordsNothing) {
  HelperProcess back = Host({"visible|Back"});
  HelperProcess helper = HelperProcess::WinHost({"visible|Front"});
  ASSERT_TRUE(fixtures::FocusWindow(helper.Window(0)));
  MinimizeActiveWindow();
  EXPECT_TRUE(WaitUntil([&] { return helper.Received(WM_SYSCOMMAND, SC_MINIMIZE) > 0; }));
  EXPECT_TRUE(WaitUntil([&] { return IsIconic(helper.Window(0)) != 0; }));
  EXPECT_FALSE(IsIconic(back.Window(0)));
  EXPECT_EQ(hidden_.Count(), 0);
}

}  // namespace
}  // namespace actions_test
