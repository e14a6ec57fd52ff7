// The capture edit in a window of this test, fed real key events through X.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "HotkeyEx.h"

namespace {

using namespace std::chrono_literals;

// Every WM_HOTKEYEX_KEY this thread takes from its queue: the edits have handled them once
// the pump that took them has returned.
int ForwardedKeys = 0;
// Handle of the thread's WH_GETMESSAGE hook, kept so each call of CountForwarded can pass the
// message on to the next hook.
HHOOK CountHook = nullptr;

// Runs for every message this thread's pump retrieves. Only a message actually taken off the queue
// (PM_REMOVE) counts, so a peek that leaves WM_HOTKEYEX_KEY in place is not counted twice when it
// is later removed.
LRESULT CALLBACK CountForwarded(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE && reinterpret_cast<const MSG*>(lParam)->message == WM_HOTKEYEX_KEY)
    ++ForwardedKeys;
  // Passing the message on keeps any other hooks on the thread working; the message itself is not
  // altered.
  return CallNextHookEx(CountHook, code, wParam, lParam);
}

// One host window and two capture edits are shared by every test in the suite and built once;
// SetUp puts them back into a known state before each test. Only first_ reports its changes into
// changes_.
class HotKeyCapture : public ::testing::Test {
 protected:
  // The class is registered before the window is created, and the edits are created as children of
  // the host. The hook is thread-local (no module, current thread id). The focus result is only
  // stored here so that SetUp can fail each test with a message.
  static void SetUpTestSuite() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    // Win32 takes a system colour index plus one as a class background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "HotKeyExTestHost";
    RegisterClassA(&wc);
    host_ = CreateWindowExA(0, wc.lpszClassName, "Hotkey capture test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                            400, 200, nullptr, nullptr, wc.hInstance, nullptr);
    first_ = new THotKeyEx;
    second_ = new THotKeyEx;
    first_->Create(host_, RECT{10, 10, 250, 34}, 1, "placeholder");
    second_->Create(host_, RECT{10, 60, 250, 84}, 2, "placeholder");
    CountHook = SetWindowsHookExA(WH_GETMESSAGE, &CountForwarded, nullptr, GetCurrentThreadId());
    focused_ = fixtures::FocusWindow(host_);
  }
  // The hook is removed first, and both edits are deleted before their parent window is destroyed.
  static void TearDownTestSuite() {
    UnhookWindowsHookEx(CountHook);
    delete first_;
    delete second_;
    DestroyWindow(host_);
  }
  // OnChange is cleared before the text is reset, because the handler from the previous test
  // captured that test's fixture, which no longer exists. The default modifier goes back to Alt
  // because some tests change it, and an empty stored text loads as no hotkey.
  void SetUp() override {
    ASSERT_TRUE(focused_) << "the test window did not get the focus";
    for (THotKeyEx* edit : {first_, second_}) {
      edit->OnChange = nullptr;
      edit->SetDefaultModifier(hkmAlt);
      edit->SetHotKeyText("");
    }
    SetFocus(first_->Handle());
    // The focus change is waited for, so the first key event of a test does not arrive before the
    // edit has the focus.
    ASSERT_TRUE(fixtures::WaitUntil([] { return GetFocus() == first_->Handle(); }));
    // The handler is installed only after the reset, so the reset's own change is not recorded in
    // changes_.
    changes_.clear();
    first_->OnChange = [this](THotKeyEx& sender) { changes_.push_back(sender.Text()); };
  }
  // Sends X key events and waits until the edits have handled `events` of them.
  static void Press(const std::string& xdotoolArgs, int events) {
    // The target is fixed before xdotool runs, so events that are forwarded while the command is
    // still running still count. Each press and each release counts as one event: "key r" is 2
    // events, and the burst in EventsInOneBurstKeepTheirOrder is 6.
    const int target = ForwardedKeys + events;
    ASSERT_EQ(fixtures::RunUnix("xdotool " + xdotoolArgs), 0);
    ASSERT_TRUE(fixtures::WaitUntil([&] { return ForwardedKeys >= target; }))
        << "forwarded " << ForwardedKeys << " of " << target;
    // After the target is reached, pumping a little longer lets any extra forwarded event show up
    // in the equality check below.
    fixtures::PumpFor(30ms);  // nothing more may arrive
    EXPECT_EQ(ForwardedKeys, target);
  }

  static HWND host_;
  static THotKeyEx* first_;
  static THotKeyEx* second_;
  static bool focused_;
  std::vector<std::string> changes_;
};

HWND HotKeyCapture::host_ = nullptr;
THotKeyEx* HotKeyCapture::first_ = nullptr;
THotKeyEx* HotKeyCapture::second_ = nullptr;
bool HotKeyCapture::focused_ = false;

using Texts = std::vector<std::string>;

// The system's own name of a key; there is no table of names in the program.
std::string SystemKeyName(UINT vk) {
  char name[64] = {};
  // GetKeyNameTextA expects the scan code in bits 16 to 23, laid out like a key message's lParam,
  // so the virtual key is first mapped to its scan code and then shifted.
  GetKeyNameTextA(static_cast<LONG>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC) << 16), name, sizeof name);
  return name;
}

TEST_F(HotKeyCapture, EventsInOneBurstKeepTheirOrder) {
  // Only the three key-downs change the text; the releases after a completed key change nothing.
  Press("keydown Control_L keydown Alt_L key r keyup Alt_L keyup Control_L", 6);
  EXPECT_EQ(changes_, (Texts{"Ctrl + ", "Ctrl + Alt + ", "Ctrl + Alt + R"}));
  EXPECT_EQ(first_->GetHotKeyText(), "82,3,Ctrl + Alt + R");
}

TEST_F(HotKeyCapture, CtrlAltRStepByStep) {
  // While only modifiers are held, the text shows them followed by " + " and the key code stays 0.
  Press("keydown Control_L", 1);
  EXPECT_EQ(first_->Text(), "Ctrl + ");
  EXPECT_EQ(first_->KeyCode(), 0);
  Press("keydown Alt_L", 1);
  EXPECT_EQ(first_->Text(), "Ctrl + Alt + ");
  Press("keydown r", 1);
  EXPECT_EQ(first_->Text(), "Ctrl + Alt + R");
  EXPECT_EQ(first_->KeyCode(), 82);
  EXPECT_EQ(first_->KeyModifiers(), hkmControl | hkmAlt);
  Press("keyup r keyup Alt_L keyup Control_L", 3);
  EXPECT_EQ(changes_, (Texts{"Ctrl + ", "Ctrl + Alt + ", "Ctrl + Alt + R"}));
  EXPECT_EQ(first_->GetHotKeyText(), "82,3,Ctrl + Alt + R");
  // The value packs the modifiers into the high 16 bits and the key into the low 16: (3 << 16) |
  // 82 gives 0x30052.
  EXPECT_EQ(first_->HotKeyValue(), (3u << 16) | 82u);
}

// A key pressed with no modifier held is captured with the edit's default modifier. For hkmControl
// with "a", the key code is 'A' (65) rather than a typed 'a', and OnChange reports the modifier
// text first and then the full text.
TEST_F(HotKeyCapture, KeyAloneTakesTheDefaultModifier) {
  const struct {
    THotKeyExModifier defaultModifier;
    const char* key;
    std::uint16_t keyCode;
  } cases[] = {
      {hkmAlt, "F5", VK_F5},
      {hkmControl, "a", 'A'},  // a capture, never the typed character
      {hkmWin, "Escape", VK_ESCAPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    first_->SetDefaultModifier(c.defaultModifier);
    changes_.clear();
    Press(std::string("key ") + c.key, 2);
    const std::string text = ModifiersToText(c.defaultModifier) + SystemKeyName(c.keyCode);
    EXPECT_EQ(first_->KeyCode(), c.keyCode);
    EXPECT_EQ(first_->KeyModifiers(), c.defaultModifier);
    EXPECT_EQ(first_->Text(), text);
    EXPECT_EQ(changes_, (Texts{ModifiersToText(c.defaultModifier), text}));
    EXPECT_EQ(GetFocus(), first_->Handle());
  }
}

// Delete or BackSpace, alone or with a modifier held, clears the hotkey to "None" with key,
// modifiers and value all zero. A key on its own is 2 events; with a modifier pressed and released
// around it, the count is 4.
TEST_F(HotKeyCapture, DeleteAndBackspaceClear) {
  const struct {
    const char* keys;
    int events;
  } cases[] = {
      {"key Delete", 2},
      {"key BackSpace", 2},
      {"keydown Control_L key Delete keyup Control_L", 4},
      {"keydown Shift_L key BackSpace keyup Shift_L", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case starts from a completed hotkey, so that the clearing can be seen.
    first_->SetHotKeyText("82,3,Ctrl + Alt + R");
    Press(c.keys, c.events);
    EXPECT_EQ(first_->Text(), "None");
    EXPECT_EQ(first_->KeyCode(), 0);
    EXPECT_EQ(first_->KeyModifiers(), 0);
    EXPECT_EQ(first_->GetHotKeyText(), "0,0,None");
    EXPECT_EQ(first_->HotKeyValue(), 0u);
  }
}

TEST_F(HotKeyCapture, ModifierPressedAndReleasedAlone) {
  const struct {
    const char* start;
    const char* key;
    const char* shown;
  } cases[] = {
      {"", "Control_L", "Ctrl + "},
      {"82,3,Ctrl + Alt + R", "Shift_L", "Shift + "},  // a completed hotkey is given up
      {"", "Super_L", "Win + "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    first_->SetHotKeyText(c.start);
    // Cleared after loading the start text, so only the press and the release are recorded.
    changes_.clear();
    Press(std::string("keydown ") + c.key, 1);
    EXPECT_EQ(first_->Text(), c.shown);
    EXPECT_EQ(first_->KeyCode(), 0);
    Press(std::string("keyup ") + c.key, 1);
    // Releasing a lone modifier takes the edit back to "None", so the edit does not keep a
    // half-captured hotkey.
    EXPECT_EQ(changes_, (Texts{c.shown, "None"}));
    EXPECT_EQ(first_->KeyCode(), 0);
    EXPECT_EQ(first_->KeyModifiers(), 0);
  }
}

// Each auto-repeat captures again, with the modifiers held at that moment.
TEST_F(HotKeyCapture, AutoRepeatTakesTheModifiersHeldThen) {
  // r is left held down, so X begins to auto-repeat it.
  Press("keydown Control_L keydown Alt_L keydown r", 3);
  EXPECT_EQ(first_->Text(), "Ctrl + Alt + R");
  // Repeats may already be arriving, so no exact count of events from here on.
  ASSERT_EQ(fixtures::RunUnix("xdotool keyup Alt_L keyup Control_L"), 0);
  // Once Ctrl and Alt are released, a repeat of r has no modifier held, so it takes the default
  // Alt (set in SetUp). That is why the stored form below reads 82,2.
  const bool repeated = fixtures::WaitUntil([] { return first_->Text() == "Alt + R"; }, 3000ms);
  // r is released before the assertion, so a failed wait cannot leave the key held down for later
  // tests; the pump then drains the remaining repeats.
  ASSERT_EQ(fixtures::RunUnix("xdotool keyup r"), 0);
  fixtures::PumpFor(100ms);
  ASSERT_TRUE(repeated) << "no auto-repeat arrived; the edit shows " << first_->Text();
  EXPECT_EQ(first_->GetHotKeyText(), "82,2,Alt + R");
}

// Tab neither changes the hotkey nor moves the focus to the second edit, although both of its
// events are forwarded.
TEST_F(HotKeyCapture, TabAloneChangesNothing) {
  first_->SetHotKeyText("82,3,Ctrl + Alt + R");
  changes_.clear();
  Press("key Tab", 2);
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(first_->GetHotKeyText(), "82,3,Ctrl + Alt + R");
  EXPECT_EQ(GetFocus(), first_->Handle());
}

TEST_F(HotKeyCapture, ClickOnlyFocusesAndMovesTheHook) {
  second_->SetHotKeyText("27,8,Win + Esc");
  RECT r;
  GetWindowRect(second_->Handle(), &r);
  // Clicks the middle of the second edit with button 1.
  ASSERT_TRUE(fixtures::XClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1));
  ASSERT_TRUE(fixtures::WaitUntil([] { return GetFocus() == second_->Handle(); }));
  EXPECT_EQ(second_->Text(), "Win + Esc");
  DWORD start = 1, end = 1;
  // EM_GETSEL writes the start and end of the selection; equal values mean a caret only.
  SendMessageA(second_->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end);  // no selection made by the click

  // 118 is VK_F7 and 1 is Ctrl. The keys go only to the focused second_, so first_ stays at none
  // and changes_, which only first_ feeds, stays empty.
  Press("keydown Control_L key F7 keyup Control_L", 4);
  EXPECT_EQ(second_->GetHotKeyText(), "118,1,Ctrl + F7");
  EXPECT_EQ(first_->GetHotKeyText(), "0,0,None");
  EXPECT_TRUE(changes_.empty());
}

// With the focus on the host, an X key press forwards nothing at all, so the edits capture only
// while they have the focus. A fixed pump is used because Press would wait for events that never
// come.
TEST_F(HotKeyCapture, NoFocusNoCapture) {
  SetFocus(host_);
  ASSERT_TRUE(fixtures::WaitUntil([] { return GetFocus() == host_; }));
  const int before = ForwardedKeys;
  ASSERT_EQ(fixtures::RunUnix("xdotool key F9"), 0);
  fixtures::PumpFor(200ms);
  EXPECT_EQ(ForwardedKeys, before);
  EXPECT_EQ(first_->Text(), "None");
}

// ---- Without real keys ----

TEST(HotKeyExEdit, SetHotKeyTextFiresOnlyOnChange) {
  // A popup that is never shown serves as the parent; these tests send messages directly instead
  // of using X.
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  THotKeyEx edit;
  // The id given to Create becomes the control's dialog id. The given text is shown as is, with
  // key 0 and the default modifier Alt.
  ASSERT_TRUE(edit.Create(parent, RECT{0, 0, 200, 24}, 7, "Placeholder"));
  EXPECT_EQ(GetDlgCtrlID(edit.Handle()), 7);
  EXPECT_EQ(edit.Text(), "Placeholder");
  EXPECT_EQ(edit.KeyModifiers(), hkmAlt);
  EXPECT_EQ(edit.DefaultModifier(), hkmAlt);
  EXPECT_EQ(edit.KeyCode(), 0);
  Texts seen;
  edit.OnChange = [&](THotKeyEx& sender) { seen.push_back(sender.GetHotKeyText()); };

  edit.SetHotKeyText("77,3,Ctrl + Alt + M");
  edit.SetHotKeyText("77,3,Ctrl + Alt + M");
  // OnChange fires only when the shown text changes: the repeated load and this one, with another
  // key but the same text, add nothing. "bad" is not three fields, so it loads as none and fires
  // once more.
  edit.SetHotKeyText("78,3,Ctrl + Alt + M");  // other key, same text: no event
  edit.SetHotKeyText("bad");
  EXPECT_EQ(seen, (Texts{"77,3,Ctrl + Alt + M", "0,0,None"}));
  EXPECT_EQ(edit.HotKeyValue(), 0u);
  char text[64];
  GetWindowTextA(edit.Handle(), text, sizeof text);
  EXPECT_STREQ(text, "None");

  // Typed text and pasting never reach the edit.
  SendMessageA(edit.Handle(), WM_CHAR, 'x', 0);
  SendMessageA(edit.Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(edit.Text(), "None");
  // Destroying the parent destroys the child edit too; afterwards Handle is nullptr, while Text
  // still returns the last shown text.
  DestroyWindow(parent);  // the edit goes with its parent; the object copes
  EXPECT_EQ(edit.Handle(), nullptr);
  EXPECT_EQ(edit.Text(), "None");
}

TEST(HotKeyExEdit, AttachTakesOverAnExistingEdit) {
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  HWND plain = CreateWindowExA(0, "EDIT", "Hotkey here", WS_CHILD, 0, 0, 200, 24, parent, nullptr, nullptr, nullptr);
  const auto ownProc = GetWindowLongPtrA(plain, GWLP_WNDPROC);
  {
    THotKeyEx edit;
    // A second Attach to the same window returns false. The existing window text becomes the shown
    // text, with key 0 and the default Alt (2).
    ASSERT_TRUE(edit.Attach(plain));
    EXPECT_FALSE(edit.Attach(plain));
    EXPECT_EQ(edit.GetHotKeyText(), "0,2,Hotkey here");
    edit.SetHotKeyText("13,8,Win + Enter");
    EXPECT_EQ(edit.HotKeyValue(), (8u << 16) | 13u);
  }
  EXPECT_TRUE(IsWindow(plain));
  EXPECT_EQ(GetWindowLongPtrA(plain, GWLP_WNDPROC), ownProc);
  // The restored procedure inserts the character again.
  SendMessageA(plain, WM_CHAR, 'x', 0);  // a plain edit again
  char text[64];
  GetWindowTextA(plain, text, sizeof text);
  EXPECT_NE(std::string(text).find('x'), std::string::npos) << text;
  DestroyWindow(parent);
}

}  // namespace

namespace {

// The procedure that was in place when OuterProc was installed, which is the capture edit's;
// OuterProc forwards every message to it.
WNDPROC OuterNext = nullptr;
int OuterSeen = 0;
LRESULT CALLBACK OuterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) ++OuterSeen;
  return CallWindowProcA(OuterNext, hwnd, message, wParam, lParam);
}

// A control layer may subclass the edit after the capture edit did; either may go first.
TEST(HotKeyExEdit, LaterSubclassSurvivesTheCaptureEdit) {
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  HWND plain = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 200, 24, parent, nullptr, nullptr, nullptr);
  auto edit = std::make_unique<THotKeyEx>();
  ASSERT_TRUE(edit->Attach(plain));
  // SetWindowLongPtrA returns the previous procedure, so OuterProc sits on top of the capture edit
  // in the chain.
  OuterNext = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(plain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));
  SendMessageA(plain, WM_CHAR, 'x', 0);
  EXPECT_EQ(OuterSeen, 1);
  // OuterProc sees the character first and passes it on, and the capture edit then swallows it;
  // the attached edit started out empty.
  EXPECT_EQ(edit->Text(), "");  // swallowed by the capture edit

  // The capture edit goes away while another layer sits above it. The window procedure stays
  // OuterProc, and OuterNext now leads to the edit's own procedure, which is why 'y' is inserted
  // below and 'x' is absent.
  edit.reset();
  EXPECT_EQ(GetWindowLongPtrA(plain, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OuterProc));
  SendMessageA(plain, WM_CHAR, 'y', 0);
  EXPECT_EQ(OuterSeen, 2);
  char text[16];
  GetWindowTextA(plain, text, sizeof text);
  EXPECT_STREQ(text, "y");  // the chain goes on to the edit's own procedure

  THotKeyEx again;  // and can be taken over once more
  // Attaching again works on a window that has already been attached and released once.
  ASSERT_TRUE(again.Attach(plain));
  again.SetHotKeyText("27,8,Win + Esc");
  EXPECT_EQ(again.Text(), "Win + Esc");
  DestroyWindow(parent);
  EXPECT_EQ(again.Handle(), nullptr);
}

}  // namespace
