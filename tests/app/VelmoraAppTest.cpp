// The real velmora.exe under Wine, started as a user starts it, with its settings file,
// its hook library and other programs' windows.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"
#include "HookRecord.h"

namespace {

using namespace std::chrono_literals;
using apptest::SettingsFileGuard;
using apptest::VelmoraProcess;
using apptest::Visible;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

constexpr char PasswordFormTitle[] = "Password Check";

// Whether the process has a module of this file name loaded.
bool HasModule(DWORD pid, const char* name) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return false;
  HMODULE modules[512];
  DWORD needed = 0;
  bool found = false;
  if (EnumProcessModules(process, modules, sizeof modules, &needed)) {
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512 && !found; ++i) {
      char base[MAX_PATH] = {};
      GetModuleBaseNameA(process, modules[i], base, MAX_PATH);
      found = lstrcmpiA(base, name) == 0;
    }
  }
  CloseHandle(process);
  return found;
}

using fixtures::AnswerMessageBox;

class VelmoraApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }

  // Starts the program and waits until it can be found by a second start.
  VelmoraProcess StartApp(const std::vector<std::string>& args = {}, const std::string& exe = "") {
    VelmoraProcess app = VelmoraProcess::Start(args, exe);
    EXPECT_NE(app.WaitForAppWindow(), nullptr) << "velmora.exe did not get its application window";
    return app;
  }

  // A second start with these arguments, which must end by itself.
  void SecondStart(const std::vector<std::string>& args) {
    VelmoraProcess second = VelmoraProcess::Start(args);
    const auto code = second.WaitForExit(10s);
    ASSERT_TRUE(code.has_value()) << "the second start did not end";
    EXPECT_EQ(*code, 0u);
  }

  SettingsFileGuard settings_;
};

TEST_F(VelmoraApp, NormalStartShowsTheSettingsWindow) {
  VelmoraProcess app = StartApp();
  HWND settings = app.WaitForForm("Velmora");
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
  EXPECT_TRUE(IsWindowEnabled(settings));
  EXPECT_FALSE(Visible(app.FormWindow(PasswordFormTitle)));
}

// A background start shows nothing, not even the password question of a protected program.
// What must stay absent is looked for once the start is over and the program answers.
TEST_F(VelmoraApp, BackgroundStartsHiddenWithoutAskingThePassword) {
  for (const std::optional<std::string>& file : {std::optional<std::string>{}, {"[Main]\r\nProtectProgram=1\r\n"}}) {
    SCOPED_TRACE(file.value_or("no settings file"));
    if (file) settings_.Write(*file);
    else settings_.Remove();
    VelmoraProcess app = StartApp({"-background"});
    HWND settings = app.WaitForForm("Velmora");
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
    EXPECT_FALSE(apptest::VisibleOnceSettled(settings));
    EXPECT_FALSE(Visible(app.FormWindow(PasswordFormTitle)));
    app.End();
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s));
  }
}

TEST_F(VelmoraApp, OnlyTheExactFirstParameterCounts) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-Background"}, {"-other", "-background"}, {"-BACKGROUND"}}) {
    SCOPED_TRACE(args[0]);
    VelmoraProcess app = StartApp(args);
    HWND settings = app.WaitForForm("Velmora");
    EXPECT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
    app.End();
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s));
  }
}

TEST_F(VelmoraApp, SecondStartShowsTheRunningSettingsWindow) {
  VelmoraProcess app = StartApp({"-background"});
  HWND settings = app.WaitForForm("Velmora");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  ASSERT_FALSE(apptest::VisibleOnceSettled(settings));
  // "-background" in a second start is a second start like any other.
  SecondStart({"-background"});
  EXPECT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
  EXPECT_TRUE(IsWindowEnabled(settings));
  EXPECT_TRUE(app.Running());
  EXPECT_EQ(apptest::TopLevelWindows(app.Pid(), "Velmora", "TApplication").size(), 1u);
}

TEST_F(VelmoraApp, ShutdownEndsTheRunningInstanceWithoutAQuestion) {
  VelmoraProcess app = StartApp();
  HWND settings = app.WaitForForm("Velmora");
  ASSERT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
  SecondStart({"-shutdown"});
  const auto code = app.WaitForExit(10s);
  ASSERT_TRUE(code.has_value()) << "the running instance did not end; message box: "
                                << apptest::MessageBoxText(app.MessageBoxWindow());
  EXPECT_EQ(*code, 0u);
}

TEST_F(VelmoraApp, ShutdownWithoutInstanceDoesNothing) {
  SecondStart({"-shutdown"});
  EXPECT_EQ(apptest::FindInstanceWindow(), nullptr);
}

TEST_F(VelmoraApp, ProtectedStartStopsAtThePasswordForm) {
  settings_.Write("[Main]\r\nProtectProgram=1\r\nPasswordHash=\r\n");
  VelmoraProcess app = StartApp();
  HWND password = app.WaitForForm(PasswordFormTitle);
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Visible(password); }, 5s));
  EXPECT_EQ(app.FormWindow("Velmora"), nullptr) << "the settings window exists behind the password";
  EXPECT_FALSE(HasModule(app.Pid(), "kestrin.dll"));
  // A second start is not heard while the password is asked.
  SecondStart({});
  ASSERT_TRUE(apptest::HandledPosts(password));
  EXPECT_EQ(app.FormWindow("Velmora"), nullptr);
  // Closing the password form ends the program.
  PostMessageA(password, WM_CLOSE, 0, 0);
  EXPECT_TRUE(app.WaitForExit(10s).has_value());
}


TEST_F(VelmoraApp, ClosingAsksWhetherToKeepRunning) {
  struct Case {
    int answer;
    bool ends;
  };
  for (const Case& c : {Case{IDYES, false}, Case{IDCANCEL, false}, Case{IDNO, true}}) {
    SCOPED_TRACE(c.answer);
    VelmoraProcess app = StartApp();
    HWND settings = app.WaitForForm("Velmora");
    ASSERT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
    PostMessageA(settings, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = app.MessageBoxWindow()) != nullptr; }, 5s));
    EXPECT_EQ(apptest::WindowText(box), "Velmora");
    EXPECT_EQ(apptest::MessageBoxText(box), "Do you want to keep Velmora running in background?\n\rRecommened answer: Yes");
    AnswerMessageBox(box, c.answer);
    if (c.ends) {
      EXPECT_TRUE(app.WaitForExit(10s).has_value());
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return app.MessageBoxWindow() == nullptr; }, 5s));
    // Under Wine the program takes a few seconds to settle after the box has gone.
    EXPECT_TRUE(WaitUntil([&] { return Visible(settings) == (c.answer == IDCANCEL); }, 10s));
    EXPECT_TRUE(apptest::Answers(settings)) << "the program does not answer";
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(Visible(settings), c.answer == IDCANCEL);
    // Closed while hidden: no question, the program ends.
    if (c.answer == IDYES) {
      PostMessageA(settings, WM_CLOSE, 0, 0);
      EXPECT_TRUE(app.WaitForExit(10s).has_value());
    }
  }
}

TEST_F(VelmoraApp, MissingHookLibraryIsReportedAndEndsTheProgram) {
  VelmoraProcess app = VelmoraProcess::Start({}, fixtures::ExeFolder() + "nolib\\velmora.exe");
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = app.MessageBoxWindow()) != nullptr; }, 10s));
  EXPECT_EQ(apptest::WindowText(box), "Velmora");
  EXPECT_EQ(apptest::MessageBoxText(box), "kestrin.dll is not found. Please re-install the program to fix it.");
  AnswerMessageBox(box, IDOK);
  EXPECT_TRUE(app.WaitForExit(10s).has_value());
}

TEST_F(VelmoraApp, HookLibraryWithoutAnEntryPointIsDropped) {
  VelmoraProcess app = StartApp({}, fixtures::ExeFolder() + "nostop\\velmora.exe");
  HWND settings = app.WaitForForm("Velmora");
  ASSERT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
  EXPECT_EQ(app.MessageBoxWindow(), nullptr);
  EXPECT_FALSE(HasModule(app.Pid(), "kestrin.dll"));
}

TEST_F(VelmoraApp, HookLibraryWithoutABlockStaysLoadedSilently) {
  VelmoraProcess app = StartApp({}, fixtures::ExeFolder() + "noblock\\velmora.exe");
  HWND settings = app.WaitForForm("Velmora");
  ASSERT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
  EXPECT_EQ(app.MessageBoxWindow(), nullptr);
  EXPECT_TRUE(HasModule(app.Pid(), "kestrin.dll"));
}

// The default hotkeys act on another program's focused window.
TEST_F(VelmoraApp, DefaultHotkeysHideAndShowAForeignWindow) {
  VelmoraProcess app = StartApp({"-background"});
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  HelperProcess target = HelperProcess::WinHost({"visible|Velmora E2E Target||"});
  ASSERT_TRUE(fixtures::FocusWindow(target.Window()));
  ASSERT_TRUE(fixtures::KeyTo(target.Window(), "super+Escape"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(target.Window()); }, 5s)) << "Win + Esc did not hide";
  // Another program has the focus when the hidden one is asked back.
  HelperProcess bystander = HelperProcess::WinHost({"visible|Velmora E2E Bystander||"});
  ASSERT_TRUE(fixtures::FocusWindow(bystander.Window()));
  ASSERT_TRUE(fixtures::KeyTo(bystander.Window(), "super+Return"));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(target.Window()); }, 5s)) << "Win + Enter did not show";
}

}  // namespace

namespace {

using apptest::ClickWindow;
using apptest::ControlText;
using apptest::FindChild;

// A real click at a point of a window's client area.
bool ClickClient(HWND w, POINT p) {
  ClientToScreen(w, &p);
  return fixtures::XClick(p.x, p.y, 1);
}

// This process's view of the shared block, through the real library.
class BlockView {
 public:
  BlockView() : module_(LoadLibraryA("kestrin.dll")) {
    if (module_)
      block_ = reinterpret_cast<TGetHookRecPointer>(
          reinterpret_cast<void*>(GetProcAddress(module_, "GETHOOKRECPOINTER")))();
  }
  ~BlockView() {
    if (module_) FreeLibrary(module_);
  }
  THookRecord* operator->() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  HMODULE module_;
  THookRecord* block_ = nullptr;
};

// Ctrl + Alt + key as a user presses it, one key after the other, while the window given
// is the foreground one.
bool TypeHotkey(HWND foreground, const std::string& key) {
  if (GetForegroundWindow() != foreground && !fixtures::FocusWindow(foreground)) return false;
  return fixtures::RunUnix("xdotool keydown Control_L keydown Alt_L key " + key + " keyup Alt_L keyup Control_L") == 0;
}

constexpr THotKeyValue Key(WORD vk, THotKeyExModifiers mods) { return (THotKeyValue{mods} << 16) | vk; }

TEST_F(VelmoraApp, ApplyTakesEffectAtOnceAndCancelRestoresTheSaved) {
  VelmoraProcess app = StartApp();
  HWND settings = app.WaitForForm("Velmora");
  ASSERT_TRUE(WaitUntil([&] { return Visible(settings); }, 5s));
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  BlockView block;
  ASSERT_TRUE(block);
  ASSERT_TRUE(WaitUntil([&] { return block->HotKeys[1] == Key(VK_ESCAPE, hkmWin); }, 5s));

  // The picture beside "Single Windows" opens the page with the hide hotkey.
  ASSERT_TRUE(fixtures::FocusWindow(settings));
  ASSERT_TRUE(ClickClient(settings, {36, 88}));
  HWND hkHide = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (hkHide = FindChild(settings, "Edit", "Win + Esc")) != nullptr; }, 5s));
  ASSERT_TRUE(ClickWindow(hkHide));
  ASSERT_TRUE(TypeHotkey(settings, "h"));
  ASSERT_TRUE(WaitUntil([&] { return ControlText(hkHide) == "Ctrl + Alt + H"; }, 5s))
      << ControlText(hkHide);
  EXPECT_EQ(block->HotKeys[1], Key(VK_ESCAPE, hkmWin)) << "typed, not applied, yet in the block";

  HWND apply = FindChild(settings, "Button", "Apply");
  ASSERT_NE(apply, nullptr);
  ASSERT_TRUE(ClickWindow(apply));
  const THotKeyValue applied = Key('H', hkmControl | hkmAlt);
  ASSERT_TRUE(WaitUntil([&] { return block->HotKeys[1] == applied; }, 5s));
  EXPECT_NE(settings_.Read().value_or("").find("HideWindow=72,3,Ctrl + Alt + H\r\n"), std::string::npos);

  // The new hotkey hides another program's window at once.
  HelperProcess target = HelperProcess::WinHost({"visible|Velmora E2E Target||"});
  ASSERT_TRUE(fixtures::FocusWindow(target.Window()));
  ASSERT_TRUE(TypeHotkey(target.Window(), "h"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(target.Window()); }, 5s)) << "the applied hotkey did not hide";
  // Its own hide goes on for a while under Wine, and where it ends the focus moves: the
  // target answers again once it is over.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(target.Window(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer));

  // An edit that is cancelled: the block gets the saved hotkey again, whatever it held.
  // A click brings the settings window back to the front.
  ASSERT_TRUE(ClickWindow(hkHide));
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == settings; }, 5s));
  ASSERT_TRUE(TypeHotkey(settings, "j"));
  ASSERT_TRUE(WaitUntil([&] { return ControlText(hkHide) == "Ctrl + Alt + J"; }, 5s));
  block->HotKeys[1] = Key(VK_F11, hkmShift);
  HWND cancel = FindChild(settings, "Button", "Cancel");
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(ClickWindow(cancel));
  EXPECT_TRUE(WaitUntil([&] { return block->HotKeys[1] == applied; }, 5s));
  EXPECT_TRUE(WaitUntil([&] { return !Visible(settings); }, 10s));
  EXPECT_EQ(ControlText(hkHide), "Ctrl + Alt + H");
}

}  // namespace

namespace {

using apptest::MenuKeys;
using apptest::MenuOf;

TEST_F(VelmoraApp, TheTrayIconOpensBothMenus) {
  VelmoraProcess app = StartApp({"-background"});
  ASSERT_TRUE(app.WaitUntilReady()) << "no hooks or no tray icon";
  const HWND icon = app.TrayIcon();
  RECT r;
  GetWindowRect(icon, &r);
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};

  // Right button: the full menu; Escape closes it.
  fixtures::RunUnix("xdotool mousemove 700 500");
  ASSERT_TRUE(fixtures::XClick(at.x, at.y, 3));
  HWND menu = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (menu = MenuOf(app.Pid())) != nullptr; }, 5s)) << "no right-button menu";
  ASSERT_TRUE(MenuKeys(menu, "Escape"));
  ASSERT_TRUE(WaitUntil([&] { return MenuOf(app.Pid()) == nullptr; }, 5s));

  // Something hidden, so that the left-button menu has an item; choosing it shows the window.
  HelperProcess target = HelperProcess::WinHost({"visible|Velmora E2E Tray Target||"});
  ASSERT_TRUE(fixtures::FocusWindow(target.Window()));
  ASSERT_TRUE(fixtures::KeyTo(target.Window(), "super+Escape"));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(target.Window()); }, 5s));
  // Straight after the hide, while the target's own hide still runs: one click opens the
  // menu with the entry in it.
  fixtures::RunUnix("xdotool mousemove 700 500");
  ASSERT_TRUE(fixtures::XClick(at.x, at.y, 1));
  menu = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (menu = MenuOf(app.Pid())) != nullptr; }, 5s)) << "no left-button menu";
  ASSERT_TRUE(MenuKeys(menu, "Down Return"));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(target.Window()); }, 5s)) << "the item did not show the window";
  fixtures::RunUnix("xdotool mousemove 700 500");
}

}  // namespace
