// The real kestrin.dll across processes: this test is the main window, a winhost.exe
// owns the target window, and xdotool sends real input through X.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Fixtures.h"
#include "HookRecord.h"

namespace {

using namespace std::chrono_literals;
using fixtures::HelperProcess;

constexpr THotKeyValue Key(WORD vk, THotKeyExModifiers mods = 0) { return (THotKeyValue{mods} << 16) | vk; }

struct Event {
  std::uint8_t action;
  std::uint32_t target;
  std::string exe;
  int group;
};

// The main program's side: the library, its block and a window for WM_HOOKEVENT.
class MainSide {
 public:
  MainSide() {
    module_ = LoadLibraryA("kestrin.dll");
    if (!module_) return;
    block_ = Get<TGetHookRecPointer>("GETHOOKRECPOINTER")();
    WNDCLASSA wc{};
    wc.lpfnWndProc = &MainSide::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KestrinTestMain";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, "Kestrin test main", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~MainSide() {
    if (window_) DestroyWindow(window_);
    if (module_) FreeLibrary(module_);
  }
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  THookRecord* Block() const { return block_; }
  HWND Window() const { return window_; }
  std::vector<Event> events;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HOOKEVENT) {
      auto* self = reinterpret_cast<MainSide*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
      const THookRecord& b = *self->block_;
      self->events.push_back({b.Action, b.TargetWindow,
                              std::string(reinterpret_cast<const char*>(b.ExeName + 1), b.ExeName[0]), b.GroupIndex});
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  HMODULE module_ = nullptr;
  THookRecord* block_ = nullptr;
  HWND window_ = nullptr;
};

class KestrinHooks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    main_ = new MainSide;
    ASSERT_NE(main_->Block(), nullptr);
    THookRecord& b = *main_->Block();
    b.KeyboardHook = b.MouseHook = b.CallWndProcHook = b.GetMessageHook = 0;
    b.MainWindow = Handle32(main_->Window());
    b.MainProcessId = GetCurrentProcessId();
    b.AddHideSystemCommand = 1;
    b.HideWithMouse = 1;
    std::memset(b.HotKeys, 0, sizeof b.HotKeys);
    b.HotKeys[1] = Key(VK_F9, hkmControl);
    b.HotKeys[8 + 3] = Key(VK_F7, hkmControl | hkmShift);
    main_->Get<THookSwitch>("STARTHOOKS")();
    target_ = new HelperProcess(HelperProcess::WinHost({"visible|Kestrin Target||"}));
  }
  static void TearDownTestSuite() {
    delete target_;
    if (main_->Block()) main_->Get<THookSwitch>("STOPHOOKS")();
    delete main_;
  }
  void SetUp() override {
    ASSERT_TRUE(target_->Running());
    ASSERT_NE(main_->Block()->KeyboardHook, 0u);
    main_->events.clear();
    target_->ClearLog();
    ASSERT_TRUE(fixtures::FocusWindow(target_->Window())) << "the target does not get the focus";
  }
  static bool WaitForEvents(size_t count) {
    return fixtures::WaitUntil([&] { return main_->events.size() >= count; }, 5s);
  }
  // Waits until the target has seen a key press of vk, or the timeout.
  static bool TargetSawKey(WORD vk) {
    return fixtures::WaitUntil([&] { return target_->Received(WM_KEYDOWN, vk) > 0; }, 3s);
  }

  static MainSide* main_;
  static HelperProcess* target_;
};
MainSide* KestrinHooks::main_;
HelperProcess* KestrinHooks::target_;

TEST_F(KestrinHooks, MatchingHotKeyIsSwallowedAndReported) {
  main_->Block()->TargetWindow = 0x4242;  // as if an earlier gesture had not been handled
  ASSERT_TRUE(fixtures::XKey("ctrl+F9"));
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(main_->events[0].action, haHide);
  EXPECT_EQ(main_->events[0].target, 0u);
  EXPECT_EQ(main_->events[0].exe, "winhost.exe");
  // A key after it does reach the target, so the hotkey's absence there is not a lag.
  ASSERT_TRUE(fixtures::XKey("F8"));
  EXPECT_TRUE(TargetSawKey(VK_F8));
  EXPECT_EQ(target_->Received(WM_KEYDOWN, VK_F9), 0);
  EXPECT_EQ(main_->events.size(), 1u);
}

TEST_F(KestrinHooks, RightHandModifiersAndGroupSlots) {
  // Right Ctrl and right Shift are the same modifiers as the left ones.
  ASSERT_TRUE(fixtures::RunUnix("xdotool keydown Control_R keydown Shift_R key F7 keyup Shift_R keyup Control_R") == 0);
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(main_->events[0].action, haToggleGroup);
  EXPECT_EQ(main_->events[0].group, 3);
  ASSERT_TRUE(fixtures::XKey("ctrl+F7"));  // Shift missing: not the group's hotkey
  EXPECT_TRUE(fixtures::WaitUntil([&] { return target_->Received(WM_KEYDOWN, VK_F7) > 0; }, 3s));
  EXPECT_EQ(main_->events.size(), 1u);
}

// A key event with key code 0, as any program can synthesize it, equals the empty slots:
// it must reach the window like any other key and fire nothing.
TEST_F(KestrinHooks, KeyCodeZeroFiresNoEmptySlot) {
  keybd_event(0, 0x1E, 0, 0);
  keybd_event(0, 0x1E, KEYEVENTF_KEYUP, 0);
  // A key after it reaches the target, so the event of code 0 has been through the hook.
  ASSERT_TRUE(fixtures::XKey("F8"));
  ASSERT_TRUE(TargetSawKey(VK_F8));
  fixtures::PumpFor(0ms);  // whatever the hook posted before F8 is in our queue by now
  EXPECT_GT(target_->Received(WM_KEYDOWN, 0), 0) << "the event of code 0 was swallowed";
  EXPECT_TRUE(main_->events.empty()) << "action " << int(main_->events.empty() ? 0 : main_->events[0].action);
}

// Scans the caption row from the right for the point where the window answers HTCLOSE.
POINT CloseButtonPoint(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  for (int y = r.top + 2; y < r.top + 40; y += 2) {
    for (int x = r.right - 2; x > r.right - 80; x -= 2) {
      DWORD_PTR hit = 0;
      SendMessageTimeoutA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit);
      if (hit == HTCLOSE) return {x, y};
    }
  }
  return {-1, -1};
}

TEST_F(KestrinHooks, RightClickOnCloseButtonHidesThatWindow) {
  const POINT close = CloseButtonPoint(target_->Window());
  ASSERT_GE(close.x, 0) << "the window has no close button (is the frame drawn?)";
  ASSERT_TRUE(fixtures::XClick(close.x, close.y, 3));
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(main_->events[0].action, haHide);
  EXPECT_EQ(main_->events[0].target, Handle32(target_->Window()));
  EXPECT_EQ(main_->events[0].exe, "winhost.exe");
  EXPECT_EQ(target_->Received(WM_NCRBUTTONDOWN), 0) << "the press reached the window";

  // A right click elsewhere is the window's own.
  RECT r;
  GetWindowRect(target_->Window(), &r);
  ASSERT_TRUE(fixtures::XClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, 3));
  EXPECT_TRUE(fixtures::WaitUntil([&] { return target_->Received(WM_RBUTTONDOWN) > 0; }, 3s));
  EXPECT_EQ(main_->events.size(), 1u);
}

TEST_F(KestrinHooks, HideInTheSystemMenuReportsItsWindow) {
  ASSERT_TRUE(fixtures::XKey("alt+space"));
  // The menu is open once Windows shows a popup menu window.
  ASSERT_TRUE(fixtures::WaitUntil([] { return FindWindowA("#32768", nullptr) != nullptr; }, 3s));
  // "Hide" is the last item: up from the top wraps to it.
  ASSERT_TRUE(fixtures::XKey("Up"));
  ASSERT_TRUE(fixtures::XKey("Return"));
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(main_->events[0].action, haHide);
  EXPECT_EQ(main_->events[0].target, Handle32(target_->Window()));
  EXPECT_TRUE(fixtures::WaitUntil([&] { return target_->Received(WM_SYSCOMMAND, IDM_HIDE) > 0; }, 3s))
      << "the window receives the command as well";
}

std::string OwnExeName() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full(path);
  return full.substr(full.find_last_of('\\') + 1);
}

// 64-bit Windows calls a 32-bit hook for the windows of 64-bit programs on the thread that
// installed it, inside the main program: the event must still name the window's program,
// or hiding the shell's window would take the shell's icons too.
TEST_F(KestrinHooks, AnEventInTheMainProgramNamesTheProgramOfItsWindow) {
  const auto keyboard = main_->Get<HOOKPROC>("KEYBOARDPROC");
  const auto mouse = main_->Get<HOOKPROC>("MOUSEPROC");
  ASSERT_EQ(main_->Block()->MainProcessId, GetCurrentProcessId());
  HWND gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  struct Case {
    const char* name;
    HWND press;  // the window of a close-button press; none: a hotkey for the foreground window
    std::string exe;
  } const cases[] = {
      {"hotkey, another program in the foreground", nullptr, "winhost.exe"},
      {"close button of another program's window", target_->Window(), "winhost.exe"},
      {"close button of the main program's window", main_->Window(), OwnExeName()},
      {"a window that is gone", gone, ""},
  };
  main_->Block()->HotKeys[4] = Key(VK_F13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_->events.clear();
    if (c.press) {
      MOUSEHOOKSTRUCT press{};
      press.hwnd = c.press;
      press.wHitTestCode = HTCLOSE;
      EXPECT_EQ(mouse(HC_ACTION, WM_NCRBUTTONDOWN, reinterpret_cast<LPARAM>(&press)), 1);
    } else {
      ASSERT_EQ(GetForegroundWindow(), target_->Window());
      EXPECT_EQ(keyboard(HC_ACTION, VK_F13, 0), 1);
    }
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(main_->events[0].exe, c.exe);
  }
  main_->Block()->HotKeys[4] = 0;
}

// After the hooks: stopping, and the block outliving a run of the main program.
TEST(KestrinBlock, StopHooksTwiceAndBlockKeptAcrossRuns) {
  THookRecord* block;
  HelperProcess holder;
  {
    MainSide first;
    block = first.Block();
    ASSERT_NE(block, nullptr);
    block->KeyboardHook = block->MouseHook = block->CallWndProcHook = block->GetMessageHook = 0;
    block->AddHideSystemCommand = 0;
    first.Get<THookSwitch>("STARTHOOKS")();
    EXPECT_NE(block->KeyboardHook, 0u);
    EXPECT_NE(block->MouseHook, 0u);
    EXPECT_EQ(block->CallWndProcHook, 0u) << "menu hooks only with the option set";
    first.Get<THookSwitch>("STOPHOOKS")();
    THookRecord afterFirst;
    std::memcpy(&afterFirst, block, sizeof afterFirst);
    EXPECT_EQ(block->KeyboardHook, 0u);
    EXPECT_EQ(block->MouseHook, 0u);
    first.Get<THookSwitch>("STOPHOOKS")();
    EXPECT_EQ(std::memcmp(&afterFirst, block, sizeof afterFirst), 0);

    block->MainProcessId = 0xC0FFEE;
    block->HotKeys[5] = Key('M', hkmAlt);
    block->GroupIndex = 7;
    // Another process maps the block and keeps it while "the main program" is gone.
    holder = HelperProcess::Start("blockprobe.exe", {});
    ASSERT_EQ(holder.Lines().size(), 1u);
    EXPECT_EQ(holder.Lines()[0], "C0FFEE 2004D 7") << "a second process sees what the first wrote";
  }
  EXPECT_EQ(GetModuleHandleA("kestrin.dll"), nullptr);

  MainSide second;
  ASSERT_NE(second.Block(), nullptr);
  EXPECT_EQ(second.Block()->MainProcessId, 0xC0FFEEu);
  EXPECT_EQ(second.Block()->HotKeys[5], Key('M', hkmAlt));
  EXPECT_EQ(second.Block()->GroupIndex, 7);
}

}  // namespace
