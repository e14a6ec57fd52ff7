// The notification-area toolbar, played by trayhost.exe, with buttons for windows of
// winhost processes.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "HookRecord.h"
#include "WinAPIUtils.h"

namespace {

using fixtures::HelperProcess;

using fixtures::TrayButtonSpec;

bool IsHidden(HWND toolbar, int command) { return SendMessageA(toolbar, TB_ISBUTTONHIDDEN, command, 0) != 0; }

TIntegerDynArray ButtonsOf(DWORD pid) {
  TIntegerDynArray buttons{-1};  // replaced, not appended to
  GetTrayButtons(pid, buttons);
  return buttons;
}

class TrayButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = HelperProcess::WinHost({"visible|A main", "hidden|A icons"});
    b_ = HelperProcess::WinHost({"visible|B main"});
    ASSERT_EQ(a_.Windows().size(), 2u);
    ASSERT_EQ(b_.Windows().size(), 1u);
    tray_ = HelperProcess::Start("trayhost.exe", {
                                                     TrayButtonSpec(a_.Window(0), 1, 101),
                                                     TrayButtonSpec(b_.Window(0), 1, 102),
                                                     TrayButtonSpec(a_.Window(1), 2, 103, true),
                                                     TrayButtonSpec(a_.Window(1), 3, 104),
                                                     TrayButtonSpec(a_.Window(0), 4, 105),
                                                 });
    ASSERT_EQ(tray_.Windows().size(), 2u);
    toolbar_ = tray_.Window(0);
  }
  HelperProcess a_, b_, tray_;
  HWND toolbar_ = nullptr;
};

TEST_F(TrayButtons, FindTrayToolbarFindsTheToolbarInsideTheTaskbar) { EXPECT_EQ(FindTrayToolbar(), toolbar_); }

TEST_F(TrayButtons, AProcesssVisibleButtonsInToolbarOrder) {
  EXPECT_EQ(ButtonsOf(a_.Pid()), (TIntegerDynArray{101, 104, 105}));
  // Same executable, other process: only its own button.
  EXPECT_EQ(ButtonsOf(b_.Pid()), (TIntegerDynArray{102}));
  EXPECT_EQ(ButtonsOf(GetCurrentProcessId()), TIntegerDynArray{});
}

TEST_F(TrayButtons, HideAndShowById) {
  SetTrayButtonsVisible({101, 105}, false);
  EXPECT_TRUE(IsHidden(toolbar_, 101));
  EXPECT_TRUE(IsHidden(toolbar_, 105));
  EXPECT_FALSE(IsHidden(toolbar_, 104));
  EXPECT_FALSE(IsHidden(toolbar_, 102));
  EXPECT_EQ(ButtonsOf(a_.Pid()), (TIntegerDynArray{104}));

  SetTrayButtonsVisible({101, 105}, true);
  EXPECT_EQ(ButtonsOf(a_.Pid()), (TIntegerDynArray{101, 104, 105}));
  EXPECT_TRUE(IsHidden(toolbar_, 103));  // showing brings back only what it names
}

TEST_F(TrayButtons, UnknownIdsAndEmptyListsChangeNothing) {
  SetTrayButtonsVisible({999, 104}, false);
  EXPECT_TRUE(IsHidden(toolbar_, 104));
  SetTrayButtonsVisible({}, true);
  EXPECT_TRUE(IsHidden(toolbar_, 104));
  SetTrayButtonsVisible({104, 998}, true);
  EXPECT_FALSE(IsHidden(toolbar_, 104));
}

TEST_F(TrayButtons, AButtonWhoseOwnerWindowIsGoneBelongsToNoProcess) {
  const DWORD pid = b_.Pid();
  b_.End();
  EXPECT_EQ(ButtonsOf(pid), TIntegerDynArray{});
  // A vanished window reports process 0; that must not make its buttons anyone's.
  EXPECT_EQ(ButtonsOf(0), TIntegerDynArray{});
  EXPECT_EQ(ButtonsOf(a_.Pid()), (TIntegerDynArray{101, 104, 105}));
}

TEST_F(TrayButtons, NotifyIconsOfOtherProcessesStillReachWinesTaskbar) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TrayButtonsTestIconOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(owner, nullptr);
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = 7;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = WM_APP;
  data.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  std::strcpy(data.szTip, "tray test");
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  DestroyWindow(owner);
}

// Runs work on a thread of its own; false when it has not ended within the timeout.
// The caller's thread stays free, so a toolbar that stalls the work fails the test
// instead of hanging it.
bool FinishesWithin(const std::function<void()>& work, DWORD timeoutMs, DWORD& elapsedMs) {
  struct Job {
    std::function<void()> work;
    static DWORD WINAPI Run(void* self) {
      static_cast<Job*>(self)->work();
      return 0;
    }
  };
  auto* job = new Job{work};  // left to a stalled thread, never freed under it
  const DWORD start = GetTickCount();
  HANDLE thread = CreateThread(nullptr, 0, Job::Run, job, 0, nullptr);
  const bool done = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
  elapsedMs = GetTickCount() - start;
  CloseHandle(thread);
  if (done) delete job;
  return done;
}

// Any program can make the shell's windows and answer for the toolbar: a count of
// billions, or answers that take their time, must cost a hide about a second, not hours.
TEST(HostileTrayToolbar, CountAndSlownessAreBounded) {
  HelperProcess owner = HelperProcess::WinHost({"visible|Icon owner"});
  std::vector<std::string> buttons;
  TIntegerDynArray ids;
  for (int i = 0; i < 40; ++i) {
    buttons.push_back(TrayButtonSpec(owner.Window(), i, 200 + i));
    ids.push_back(200 + i);
  }
  enum Read { All, First, None };  // of the real buttons, within the bound
  struct Case {
    std::vector<std::string> options;
    Read read;
  };
  const Case cases[] = {
      {{"--count=2147483647"}, All},
      // 2^31 buttons to a 64-bit reader; a negative count, so none, to a 32-bit one.
      {{"--count=2147483648"}, sizeof(void*) == 8 ? All : None},
      {{"--count=4294967336"}, All},  // beyond any 32-bit count
      {{"--count=2000", "--delay=100"}, First},
      {{"--count=2147483647", "--delay=30"}, First},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), buttons.begin(), buttons.end());
    HelperProcess tray = HelperProcess::Start("trayhost.exe", args);
    ASSERT_EQ(tray.Windows().size(), 2u);
    ASSERT_EQ(FindTrayToolbar(), tray.Window(0));

    TIntegerDynArray found;
    DWORD elapsed = 0;
    ASSERT_TRUE(FinishesWithin([&] { GetTrayButtons(owner.Pid(), found); }, 20000, elapsed))
        << "reading the toolbar does not end";
    EXPECT_LT(elapsed, 5000u);
    if (c.read == All) {
      EXPECT_EQ(found, ids);
    } else if (c.read == None) {
      EXPECT_EQ(found, TIntegerDynArray{});
    } else {
      ASSERT_FALSE(found.empty()) << "the first buttons are read in time";
      EXPECT_EQ(found.front(), 200);
    }
    // As a hide does: the buttons the walk found, each answered in time. A slow toolbar
    // may leave the last of them to a later run.
    TIntegerDynArray left{-1};
    ASSERT_TRUE(FinishesWithin([&] { left = SetTrayButtonsVisible(found, false); }, 20000, elapsed))
        << "hiding the buttons does not end";
    EXPECT_LT(elapsed, 5000u);
    if (c.read == First) {
      ASSERT_LT(left.size(), found.size());
      EXPECT_TRUE(std::equal(left.begin(), left.end(), found.end() - static_cast<std::ptrdiff_t>(left.size())));
    } else {
      EXPECT_EQ(left, TIntegerDynArray{});
    }
  }
}

DWORD_PTR Ask(HWND toolbar, UINT message) {
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutA(toolbar, message, 0, 0, SMTO_NORMAL, 10000, &answer))
      << "the toolbar's window procedure does not return";
  return answer;
}

// A toolbar that answers only after the walk stopped waiting still writes the button into
// the buffer it was given, so that buffer must stay its memory; and a toolbar that slow
// would cost every further message as much.
TEST(SlowTrayToolbar, ATimeOutEndsTheWalkAndLeavesTheBufferToTheShell) {
  HelperProcess owner = HelperProcess::WinHost({"visible|Icon owner"});
  HelperProcess tray = HelperProcess::Start(
      "trayhost.exe", {"--delay=300", TrayButtonSpec(owner.Window(), 1, 601), TrayButtonSpec(owner.Window(), 2, 602),
                       TrayButtonSpec(owner.Window(), 3, 603), TrayButtonSpec(owner.Window(), 4, 604)});
  ASSERT_EQ(tray.Windows().size(), 2u);
  const HWND toolbar = tray.Window(0);
  ASSERT_EQ(FindTrayToolbar(), toolbar);

  TIntegerDynArray found{-1};
  DWORD elapsed = 0;
  ASSERT_TRUE(FinishesWithin([&] { GetTrayButtons(owner.Pid(), found); }, 20000, elapsed));
  EXPECT_EQ(found, TIntegerDynArray{});
  // Answered after the late TB_GETBUTTON: the toolbar has written its answer and lives on.
  EXPECT_EQ(Ask(toolbar, TrayHostGetButtonCount), 1u) << "the walk went on after a time-out";
  const DWORD_PTR buffer = Ask(toolbar, TrayHostLastBuffer);
  MEMORY_BASIC_INFORMATION memory{};
  ASSERT_EQ(VirtualQueryEx(tray.Handle(), reinterpret_cast<void*>(buffer), &memory, sizeof memory), sizeof memory);
  EXPECT_EQ(memory.State, static_cast<DWORD>(MEM_COMMIT)) << "the buffer was given back under the shell";
  EXPECT_TRUE(tray.Running());

  // Showing stops at the first id not answered in time and hands back the rest, that one included.
  TIntegerDynArray left;
  ASSERT_TRUE(FinishesWithin([&] { left = SetTrayButtonsVisible({602, 603, 604}, true); }, 20000, elapsed));
  EXPECT_EQ(left, (TIntegerDynArray{602, 603, 604}));
  EXPECT_LT(elapsed, 5000u);
}

// A toolbar that answers each message just in time would cost a run that much per id: 60
// ids at 150 ms, 9 s. A run ends after about a second and hands back what it did not send,
// for the caller to send later, and runs of the rest get every id through.
TEST(SlowTrayToolbar, ARunIsBoundedAndHandsBackWhatItDidNotSend) {
  HelperProcess owner = HelperProcess::WinHost({"visible|Icon owner"});
  std::vector<std::string> args{"--delay=150"};
  TIntegerDynArray ids;
  for (int i = 0; i < 60; ++i) {
    args.push_back(TrayButtonSpec(owner.Window(), i, 800 + i));
    ids.push_back(800 + i);
  }
  HelperProcess tray = HelperProcess::Start("trayhost.exe", args);
  ASSERT_EQ(tray.Windows().size(), 2u);
  const HWND toolbar = tray.Window(0);
  ASSERT_EQ(FindTrayToolbar(), toolbar);

  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "show" : "hide");
    TIntegerDynArray left = ids;
    int runs = 0;
    for (; !left.empty() && runs < 60; ++runs) {
      TIntegerDynArray rest;
      DWORD elapsed = 0;
      ASSERT_TRUE(FinishesWithin([&] { rest = SetTrayButtonsVisible(left, show); }, 30000, elapsed));
      EXPECT_LT(elapsed, 5000u);
      ASSERT_LE(rest.size(), left.size());
      const std::size_t sent = left.size() - rest.size();
      EXPECT_TRUE(std::equal(rest.begin(), rest.end(), left.begin() + static_cast<std::ptrdiff_t>(sent)));
      for (std::size_t i = 0; i < sent; ++i) EXPECT_EQ(IsHidden(toolbar, left[i]), !show) << left[i];
      // The first id handed back may have timed out on its way; those after it were never sent.
      for (std::size_t i = sent + 1; i < left.size(); ++i) EXPECT_EQ(IsHidden(toolbar, left[i]), show) << left[i];
      left = rest;
    }
    EXPECT_EQ(left, TIntegerDynArray{});
    EXPECT_GT(runs, 1) << "one run sent every id";
  }
}

// Hundreds of icons take the shell's toolbar longer than a second to show one by one: a
// show sends what fits in its second and hands back the rest, which the next shows bring.
TEST(ManyTrayButtons, AllOfAShowComeBack) {
  HelperProcess owner = HelperProcess::WinHost({"visible|Icon owner"});
  std::vector<std::string> buttons;
  TIntegerDynArray ids;
  for (int i = 0; i < 500; ++i) {
    buttons.push_back(TrayButtonSpec(owner.Window(), i, 1000 + i, true));
    ids.push_back(1000 + i);
  }
  HelperProcess tray = HelperProcess::Start("trayhost.exe", buttons);
  ASSERT_EQ(tray.Windows().size(), 2u);
  const HWND toolbar = tray.Window(0);
  ASSERT_EQ(FindTrayToolbar(), toolbar);
  ASSERT_TRUE(IsHidden(toolbar, 1499));

  TIntegerDynArray left = ids;
  for (int shows = 0; !left.empty() && shows < 20; ++shows) {
    const TIntegerDynArray rest = SetTrayButtonsVisible(left, true);
    ASSERT_LT(rest.size(), left.size()) << "a show sent nothing";
    left = rest;
  }
  EXPECT_EQ(left, TIntegerDynArray{});
  int hidden = 0;
  for (std::int32_t id : ids) hidden += IsHidden(toolbar, id) ? 1 : 0;
  EXPECT_EQ(hidden, 0);
}

// A 64-bit shell may keep its icon records above 4 GB. A 32-bit build reads such a shell
// only on 64-bit Windows, through the 64-bit trayhost of the sibling build.
TEST(TrayRecordsAbove4GB, AreReadByAWalkOfEitherBitness) {
  constexpr bool build64 = sizeof(void*) == 8;
  const std::string trayhost = build64 ? "trayhost.exe" : fixtures::OtherBitnessExe("trayhost.exe");
  if (!build64 && GetFileAttributesA((fixtures::ExeFolder() + trayhost).c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no 64-bit build beside this one: " << trayhost;
  HelperProcess owner = HelperProcess::WinHost({"visible|Icon owner"});
  const std::vector<std::string> args = {"--high", TrayButtonSpec(owner.Window(), 1, 701),
                                         TrayButtonSpec(owner.Window(), 2, 702, true),
                                         TrayButtonSpec(owner.Window(), 3, 703)};
  HelperProcess tray = build64 ? HelperProcess::Start(trayhost, args) : HelperProcess::TryStart(trayhost, args);
  if (!build64 && !tray.Running()) GTEST_SKIP() << "this system runs no 64-bit program";
  ASSERT_EQ(tray.Windows().size(), 2u);
  ASSERT_EQ(FindTrayToolbar(), tray.Window(0));
  EXPECT_EQ(ButtonsOf(owner.Pid()), (TIntegerDynArray{701, 703}));
}

TEST(TrayWithoutToolbar, NothingIsFoundAndNothingSent) {
  // Wine's own taskbar draws its icons itself: it has no notification toolbar.
  ASSERT_EQ(FindTrayToolbar(), nullptr);
  HelperProcess a = HelperProcess::WinHost({"visible|Lonely"});
  EXPECT_EQ(ButtonsOf(a.Pid()), TIntegerDynArray{});
  SetTrayButtonsVisible({1, 2}, false);
}

// Byte images of the shell's records as a 32-bit and a 64-bit shell lays them out.
TEST(TrayLayout, ButtonsAndIconRecordsOfBothBitnesses) {
  std::uint8_t b32[20] = {};
  const std::int32_t id = 0x1234, bitmap = 7;
  const std::uint32_t data32 = 0x00ABCDEF;
  std::memcpy(b32, &bitmap, 4);
  std::memcpy(b32 + 4, &id, 4);
  b32[8] = TBSTATE_HIDDEN | TBSTATE_ENABLED;
  b32[9] = 0x55;
  b32[10] = b32[11] = 0xEE;
  std::memcpy(b32 + 12, &data32, 4);
  std::memset(b32 + 16, 0x77, 4);

  std::uint8_t b64[32] = {};
  const std::uint64_t data64 = 0x00007FF612345678ull;
  std::memcpy(b64 + 4, &id, 4);
  b64[8] = TBSTATE_ENABLED;
  std::memset(b64 + 10, 0xEE, 6);
  std::memcpy(b64 + 16, &data64, 8);
  std::memset(b64 + 24, 0x77, 8);

  const struct {
    const std::uint8_t* bytes;
    bool shell64;
    std::uint8_t state;
    std::uint64_t data;
  } cases[] = {{b32, false, TBSTATE_HIDDEN | TBSTATE_ENABLED, data32}, {b64, true, TBSTATE_ENABLED, data64}};
  for (const auto& c : cases) {
    const auto button = trayLayout::DecodeButton(c.bytes, c.shell64);
    EXPECT_EQ(button.idCommand, id) << c.shell64;
    EXPECT_EQ(button.fsState, c.state) << c.shell64;
    EXPECT_EQ(button.dwData, c.data) << c.shell64;
  }
  EXPECT_EQ(trayLayout::ButtonSize(false), 20u);
  EXPECT_EQ(trayLayout::ButtonSize(true), 32u);

  const std::uint8_t icon32[8] = {0x45, 0x23, 0x01, 0x00, 7, 0, 0, 0};
  const std::uint8_t icon64[12] = {0x45, 0x23, 0x01, 0x00, 0, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(trayLayout::DecodeIconOwner(icon32, false), 0x12345u);
  EXPECT_EQ(trayLayout::DecodeIconOwner(icon64, true), 0x12345u);
}

// The platform's own TBBUTTON of this build agrees with the layout of its bitness.
TEST(TrayLayout, NativeButtonMatchesItsLayout) {
  TBBUTTON native{};
  native.idCommand = -42;
  native.fsState = TBSTATE_HIDDEN;
  native.dwData = static_cast<DWORD_PTR>(0x0BADF00Du);
  constexpr bool native64 = sizeof(void*) == 8;
  ASSERT_EQ(sizeof native, trayLayout::ButtonSize(native64));
  const auto button = trayLayout::DecodeButton(reinterpret_cast<const std::uint8_t*>(&native), native64);
  EXPECT_EQ(button.idCommand, -42);
  EXPECT_EQ(button.fsState, TBSTATE_HIDDEN);
  EXPECT_EQ(button.dwData, 0x0BADF00Du);
}

}  // namespace
