// The tray icon against a recording stand-in for the shell: what reaches Shell_NotifyIconA,
// and what the shell's callbacks turn into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "Forms.h"
#include "HookRecord.h"
#include "QzTrayIcon.h"
#include "TrayTestSupport.h"

namespace {

using namespace std::chrono_literals;
using traytest::CentreColor;
using traytest::EventLog;
using traytest::SolidIcon;

// One recorded shell call: the message, a copy of the record as passed, and the colour of its icon
// sampled at that moment.
struct ShellCall {
  DWORD message;
  TNotifyIconDataA data;
  COLORREF iconColour;  // taken at the call: the handle is freed when the icon changes
};

// The stand-in's state: a plain function pointer cannot carry any.
std::vector<ShellCall> calls;
bool refuseAdd = false;
bool refuseDelete = false;

// Installed as ShellNotifyIconA by SetUp. It records each call before deciding the result, so
// refused calls are logged too. Anything not refused returns TRUE.
BOOL RecordingShell(DWORD message, TNotifyIconDataA* data) {
  // The record is stored by value. The colour is read here because a test may inspect the call
  // only after the handle it named has been destroyed.
  calls.push_back({message, *data, CentreColor(data->hIcon)});
  if (message == NIM_ADD && refuseAdd) return FALSE;
  if (message == NIM_DELETE && refuseDelete) return FALSE;
  return TRUE;
}

int Count(DWORD message) {
  int n = 0;
  // The bool comparison adds 0 or 1 per recorded call.
  for (const ShellCall& c : calls) n += c.message == message;
  return n;
}

// The recorded messages in call order, so a whole sequence can be compared against an expected
// vector.
std::vector<DWORD> Messages() {
  std::vector<DWORD> result;
  for (const ShellCall& c : calls) result.push_back(c.message);
  return result;
}

// The message numbers of the shell calls.
constexpr DWORD Add = NIM_ADD, Modify = NIM_MODIFY, Delete = NIM_DELETE;

// Each test starts with an empty log, nothing refused and the recording shell installed. The
// application's title and icon are bound to the fixture's fields, which a test may change before
// it builds a tray.
class TrayIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    refuseAdd = refuseDelete = false;
    ShellNotifyIconA = &RecordingShell;
    appIcon_ = SolidIcon(RGB(0, 0, 255));
    auto& app = QzTrayApplication();
    // The lambdas capture this, so title_ and appIcon_ are read when the tray asks for them. A
    // test that changes title_ before constructing the tray therefore sees the new text.
    app.Title = [this] { return title_; };
    app.Icon = [this] { return appIcon_; };
  }
  // The application binding is cleared before the blue icon is destroyed, so no bound Icon lambda
  // is left returning the freed handle.
  void TearDown() override {
    QzTrayApplication() = {};
    ShellNotifyIconA = &RealShellNotifyIconA;
    DestroyIcon(appIcon_);
  }
  // Sends the shell's callback for a mouse message, as the shell does.
  static void Callback(const TQzCustomTrayIcon& tray, UINT mouseMessage) {
    // The tray's own uID goes in wParam and the mouse message in lParam, the layout the tray's
    // window receives with TrayIconCallbackMsg.
    SendMessageA(tray.Handle(), TrayIconCallbackMsg, tray.NotifyData().uID, mouseMessage);
  }

  std::string title_ = "Velmora";
  HICON appIcon_ = nullptr;
};

// Constructing with a 200-character title fills the record and creates a hidden top-level window
// on this thread, but makes no shell call. The tip keeps only 127 characters of the title.
TEST_F(TrayIcon, CreatedHiddenWithTheRecordFilledAndNoShellCall) {
  title_ = std::string(200, 'T');
  TQzTrayIcon tray(nullptr);
  const TNotifyIconDataA& d = tray.NotifyData();
  HWND wnd = tray.Handle();
  ASSERT_TRUE(IsWindow(wnd));
  EXPECT_FALSE(IsWindowVisible(wnd));
  EXPECT_EQ(GetAncestor(wnd, GA_PARENT), GetDesktopWindow()) << "top-level, so broadcasts reach it";
  EXPECT_EQ(GetWindowThreadProcessId(wnd, nullptr), GetCurrentThreadId());
#if defined(_WIN64)
  // cbSize depends on the build because the record holds window and icon handles, whose width
  // follows the pointer size.
  EXPECT_EQ(d.cbSize, 504u);
#else
  EXPECT_EQ(d.cbSize, 488u);
#endif
  EXPECT_EQ(d.hWnd, wnd);
  EXPECT_EQ(d.uID, Handle32(wnd));
  EXPECT_EQ(d.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(d.uCallbackMessage, 1025u);
  EXPECT_EQ(d.uTimeout, 3000u);
  EXPECT_EQ(std::string(d.szTip), std::string(127, 'T'));
  EXPECT_EQ(d.hIcon, nullptr);
  EXPECT_EQ(d.dwInfoFlags, 0u);
  EXPECT_FALSE(tray.Visible());
  EXPECT_FALSE(tray.Animate());
  EXPECT_FALSE(tray.AnimationTimerEnabled());
  EXPECT_EQ(tray.AnimateInterval(), 1000u);
  EXPECT_EQ(tray.BalloonTimeout(), 3000);
  EXPECT_EQ(tray.BalloonFlags, bfNone);
  EXPECT_TRUE(calls.empty());
}

// An empty title leaves NIF_TIP out of the flags instead of sending an empty tip.
TEST_F(TrayIcon, WithoutATitleNoTip) {
  title_.clear();
  TQzTrayIcon tray(nullptr);
  EXPECT_EQ(tray.NotifyData().uFlags, UINT(NIF_MESSAGE | NIF_ICON));
}

// Showing is idempotent: the second SetVisible(true) sends nothing, and hiding twice sends a
// single NIM_DELETE.
TEST_F(TrayIcon, VisibleTwiceAddsOnceAndEveryEndRemoves) {
  {
    TQzTrayIcon tray(nullptr);
    tray.SetVisible(true);
    tray.SetVisible(true);
    EXPECT_EQ(Count(Add), 1);
    EXPECT_TRUE(tray.Visible());
    calls.clear();
    tray.SetVisible(false);
    tray.SetVisible(false);
    EXPECT_EQ(Messages(), std::vector<DWORD>{Delete});
    // Shown again and the log cleared, so the only call left to check is the one the destructor
    // makes.
    tray.SetVisible(true);
    calls.clear();
  }
  // The destructor removes the icon, whether or not it is still there.
  EXPECT_EQ(Messages(), std::vector<DWORD>{Delete});
  // The destructor's delete carries the same callback message that was set at construction.
  for (const ShellCall& c : calls) EXPECT_EQ(c.data.uCallbackMessage, 1025u);
}

// A refused NIM_ADD throws EOutOfResources, yet Visible stays true, so a later TaskbarCreated
// message retries the add. The animation timer stays off although Animate was set.
TEST_F(TrayIcon, RefusedAddRaisesAndTaskbarCreatedTriesAgain) {
  TQzTrayIcon tray(nullptr);
  HIMAGELIST frames = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0);
  HICON frame = SolidIcon(RGB(1, 2, 3));
  ImageList_AddIcon(frames, frame);
  tray.SetIcons(frames);
  tray.SetAnimate(true);
  refuseAdd = true;
  try {
    tray.SetVisible(true);
    // Reached only if SetVisible returns normally, which fails the test.
    ADD_FAILURE() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Cannot create tray icon");
  }
  EXPECT_TRUE(tray.Visible());
  EXPECT_FALSE(tray.AnimationTimerEnabled());

  refuseAdd = false;
  calls.clear();
  SendMessageA(tray.Handle(), TaskbarCreatedMsg, 0, 0);
  EXPECT_EQ(Messages(), std::vector<DWORD>{Add});
  // The tray is detached from the frames before the image list and the frame icon are destroyed.
  tray.SetIcons(nullptr);
  ImageList_Destroy(frames);
  DestroyIcon(frame);
}

// A refused delete still throws, but Visible becomes false regardless.
TEST_F(TrayIcon, RefusedDeleteRaises) {
  TQzTrayIcon tray(nullptr);
  tray.SetVisible(true);
  refuseDelete = true;
  try {
    tray.SetVisible(false);
    ADD_FAILURE() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Cannot remove tray icon");
  }
  EXPECT_FALSE(tray.Visible());
}

// A real broadcast, bounded by a 3000 ms timeout with SMTO_ABORTIFHUNG, so a hung window elsewhere
// cannot stall the test. The tray re-adds its icon only while Visible is true.
TEST_F(TrayIcon, TaskbarBroadcastAddsTheIconOnlyWhileVisible) {
  TQzTrayIcon tray(nullptr);
  const auto broadcast = [] {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(HWND_BROADCAST, TaskbarCreatedMsg, 0, 0, SMTO_ABORTIFHUNG, 3000, &ignored);
  };
  broadcast();
  EXPECT_TRUE(calls.empty());
  tray.SetVisible(true);
  calls.clear();
  broadcast();
  EXPECT_EQ(Messages(), std::vector<DWORD>{Add});
  EXPECT_TRUE(tray.Visible());
  tray.SetVisible(false);
  calls.clear();
  broadcast();
  EXPECT_TRUE(calls.empty());
}

// The cases run in order against the state the previous one left. The repeated hint expects no
// call, and the last case checks that a short hint replaces the whole 127-character tip.
TEST_F(TrayIcon, HintFillsTheTip) {
  TQzTrayIcon tray(nullptr);
  tray.SetVisible(true);
  struct Case {
    std::string hint;
    std::string tip;
    bool hasTip;
    std::vector<DWORD> shellCalls;
  } cases[] = {
      {"Velmora", "Velmora", true, {Modify}},
      {"Velmora", "Velmora", true, {}},  // unchanged: nothing
      {"velmora", "velmora", true, {Modify}},  // the comparison heeds case
      {std::string(200, 'h'), std::string(127, 'h'), true, {Modify}},
      {"", "", false, {Modify}},
      {"short", "short", true, {Modify}},  // no rest of the long text behind it
  };
  for (const Case& c : cases) {
    calls.clear();
    tray.SetHint(c.hint);
    // Hint() returns the text as given, even when szTip holds only its first 127 characters.
    EXPECT_EQ(tray.Hint(), c.hint);
    EXPECT_EQ(std::string(tray.NotifyData().szTip), c.tip) << c.hint;
    EXPECT_EQ((tray.NotifyData().uFlags & NIF_TIP) != 0, c.hasTip) << c.hint;
    EXPECT_EQ(Messages(), c.shellCalls) << c.hint;
  }
  // Once hidden, SetHint still changes the record but makes no shell call.
  tray.SetVisible(false);
  calls.clear();
  tray.SetHint("hidden");
  EXPECT_TRUE(calls.empty()) << "no shell call while the icon is not shown";
}

// Icon sources in turn: the application's icon when none is set, then SetIcon, then a handle
// placed on the Icon object directly.
TEST_F(TrayIcon, IconsShown) {
  TQzTrayIcon tray(nullptr);
  // Nothing set: the application's icon.
  tray.SetVisible(true);
  ASSERT_EQ(Count(Add), 1);
  EXPECT_EQ(calls.back().iconColour, RGB(0, 0, 255));

  // SetIcon shows at once, through a copy of its own.
  HICON red = SolidIcon(RGB(255, 0, 0));
  calls.clear();
  tray.SetIcon(red);
  // Destroying red right after SetIcon shows the tray keeps its own copy: both the Modify and
  // Icon() still show red.
  DestroyIcon(red);
  ASSERT_EQ(Messages(), std::vector<DWORD>{Modify});
  EXPECT_EQ(calls.back().iconColour, RGB(255, 0, 0));
  EXPECT_EQ(CentreColor(tray.Icon().Handle()), RGB(255, 0, 0));

  // A change made to the Icon object itself shows from the next time the icon is made visible.
  tray.Icon().SetHandle(SolidIcon(RGB(0, 255, 0)));
  calls.clear();
  tray.RefreshIcon();
  EXPECT_EQ(calls.back().iconColour, RGB(255, 0, 0));
  tray.SetVisible(false);
  calls.clear();
  tray.SetVisible(true);
  EXPECT_EQ(Count(Add), 1);
  EXPECT_EQ(calls.back().iconColour, RGB(0, 255, 0));
}

// One parameterized case: the mouse messages sent as shell callbacks, and the log lines they must
// produce in order.
struct ClickCase {
  const char* name;
  std::vector<UINT> callbacks;
  std::vector<std::string> events;
};

class TrayClicks : public TrayIcon, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TrayClicks, EventsInOrderAtTheCursor) {
  ui::TComponent owner(nullptr);
  // Owned by owner, whose destruction at the end of the test frees it; the test never deletes it.
  auto* tray = new TQzTrayIcon(&owner);  // freed by its owner
  EventLog log;
  log.Attach(*tray);
  // The cursor is moved and awaited because the event coordinates come from the cursor, not from
  // the callback message.
  ASSERT_TRUE(SetCursorPos(321, 123));
  ASSERT_TRUE(fixtures::WaitUntil([] {
    POINT p;
    return GetCursorPos(&p) && p.x == 321 && p.y == 123;
  }, 2s));
  // Each callback is sent synchronously, so the log is complete once the loop ends.
  for (UINT message : GetParam().callbacks) Callback(*tray, message);
  EXPECT_EQ(log.lines, GetParam().events);
  for (const POINT& p : log.points) {
    EXPECT_EQ(p.x, 321);
    EXPECT_EQ(p.y, 123);
  }
  for (ui::TComponent* sender : log.senders) EXPECT_EQ(sender, tray);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TrayClicks,
    ::testing::Values(
        ClickCase{"LeftClick", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {"down L l", "click", "up L l"}},
        ClickCase{"LeftDoubleClick",
                  {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
                  {"down L l", "click", "up L l", "dbl", "up L l"}},
        ClickCase{"RightClickWithoutMenu", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {"down R r", "up R r"}},
        ClickCase{"RightDoubleClick", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP},
                  {"down R r", "up R r", "dbl", "up R r"}},
        ClickCase{"MiddleClick", {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
                  {"down M m", "up M m", "dbl"}},
        ClickCase{"Move", {WM_MOUSEMOVE}, {"move "}},
        // An up without its press is no click.
        ClickCase{"UpAlone", {WM_LBUTTONUP}, {"up L l"}},
        ClickCase{"BalloonAndOtherNotifications", {NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK, WM_KEYDOWN}, {}}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// With Ctrl held, the c shift mark appears in every down, up and move line. The click line has no
// shift part.
TEST_F(TrayIcon, CtrlHeldDuringAClickIsInEveryEvent) {
  TQzTrayIcon tray(nullptr);
  EventLog log;
  log.Attach(tray);
  BYTE keys[256];
  ASSERT_TRUE(GetKeyboardState(keys));
  BYTE held[256];
  std::copy(keys, keys + 256, held);
  // In the GetKeyboardState array, the high bit marks a key as down.
  held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
  ASSERT_TRUE(SetKeyboardState(held));
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE})
    Callback(tray, message);
  // The saved state is restored before the expectations, so Ctrl does not stay held for later
  // tests.
  SetKeyboardState(keys);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"down L cl", "click", "up L cl", "down R cr", "up R cr", "move c"}));
}

// Records how the icon pops it up.
struct RecordingMenu : TQzPopupMenu {
  // The overrides record how the tray configures and opens the menu. Popup also records the
  // foreground window at that moment and logs "popup", so its order relative to the events can be
  // checked.
  void SetAutoPopup(bool value) override { autoPopup = value; }
  void SetPopupComponent(ui::TComponent* value) override { component = value; }
  void Popup(int x, int y) override {
    popups.push_back({x, y});
    foreground = GetForegroundWindow();
    if (log) log->lines.push_back("popup");
  }
  // Starts true, so a false value afterwards shows the tray turned auto-popup off.
  bool autoPopup = true;
  ui::TComponent* component = nullptr;
  std::vector<POINT> popups;
  HWND foreground = nullptr;
  EventLog* log = nullptr;
};

// The application handle and ProcessMessages are bound so the test can check that the app window
// is in front when the menu opens and that messages are processed exactly once.
TEST_F(TrayIcon, RightClickPopsTheMenuUpAtTheReleaseWithTheApplicationInFront) {
  // The application window, and a message it has waiting when the menu is due.
  HWND app = CreateWindowExA(0, "STATIC", "Velmora", WS_POPUP | WS_VISIBLE, 400, 300, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(app, nullptr);
  int processed = 0;
  QzTrayApplication().Handle = [app] { return app; };
  QzTrayApplication().ProcessMessages = [&processed] { ++processed; };

  ui::TComponent owner(nullptr);
  auto* tray = new TQzTrayIcon(&owner);
  EventLog log;
  log.Attach(*tray);
  RecordingMenu menu;
  menu.log = &log;
  tray->PopupMenu = &menu;

  // The press and the release happen at different cursor positions. The menu must appear at the
  // release point, 210,160.
  ASSERT_TRUE(SetCursorPos(200, 150));
  Callback(*tray, WM_RBUTTONDOWN);
  ASSERT_TRUE(SetCursorPos(210, 160));
  ASSERT_TRUE(fixtures::WaitUntil([] {
    POINT p;
    return GetCursorPos(&p) && p.x == 210;
  }, 2s));
  Callback(*tray, WM_RBUTTONUP);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"down R r", "up R r", "popup"}));
  ASSERT_EQ(menu.popups.size(), 1u);
  EXPECT_EQ(menu.popups[0].x, 210);
  EXPECT_EQ(menu.popups[0].y, 160);
  EXPECT_FALSE(menu.autoPopup);
  // The popup component is the tray's owner, not the tray itself.
  EXPECT_EQ(menu.component, &owner);
  EXPECT_EQ(menu.foreground, app);
  EXPECT_EQ(processed, 1);
  DestroyWindow(app);
}

// With the binding cleared, the tray falls back to ui::Application for its title, icon and handle.
TEST_F(TrayIcon, WithoutABindingTheApplicationObjectServes) {
  QzTrayApplication() = {};
  ui::Application().SetTitle("Velmora");
  HICON green = SolidIcon(RGB(0, 255, 0));
  ui::Application().SetIcon(green);
  {
    TQzTrayIcon tray(nullptr);
    EXPECT_STREQ(tray.NotifyData().szTip, "Velmora");
    tray.SetVisible(true);
    EXPECT_EQ(calls.back().iconColour, RGB(0, 255, 0));
    RecordingMenu menu;
    tray.PopupMenu = &menu;
    // Only WM_RBUTTONUP is sent; the menu still pops up without a preceding press.
    Callback(tray, WM_RBUTTONUP);
    ASSERT_EQ(menu.popups.size(), 1u);
    EXPECT_EQ(menu.foreground, ui::Application().Handle());
  }
  // The application's icon is reset before the green handle it holds is destroyed.
  ui::Application().SetIcon(nullptr);
  DestroyIcon(green);
}

// WM_QUERYENDSESSION is answered with 1. WM_ENDSESSION with FALSE does nothing. With TRUE it
// deletes the icon from the shell, while Visible stays true.
TEST_F(TrayIcon, EndOfSession) {
  TQzTrayIcon tray(nullptr);
  tray.SetVisible(true);
  calls.clear();
  EXPECT_EQ(SendMessageA(tray.Handle(), WM_QUERYENDSESSION, 0, 0), 1);
  SendMessageA(tray.Handle(), WM_ENDSESSION, FALSE, 0);
  EXPECT_TRUE(calls.empty());
  SendMessageA(tray.Handle(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(Messages(), std::vector<DWORD>{Delete});
  EXPECT_TRUE(tray.Visible());
}

// The balloon text and title are cut to 255 and 63 characters. Each setter sends a Modify even
// while hidden, whereas the timeout and flags are only stored.
TEST_F(TrayIcon, Balloon) {
  TQzTrayIcon tray(nullptr);
  tray.SetBalloonHint(std::string(300, 'b'));
  tray.SetBalloonTitle(std::string(100, 't'));
  // Both reach the shell at once, shown or not.
  EXPECT_EQ(Messages(), (std::vector<DWORD>{Modify, Modify}));
  EXPECT_EQ(std::string(tray.NotifyData().szInfo), std::string(255, 'b'));
  EXPECT_EQ(std::string(tray.NotifyData().szInfoTitle), std::string(63, 't'));
  calls.clear();
  tray.SetBalloonTimeout(5000);
  tray.BalloonFlags = bfWarning;
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(tray.NotifyData().uTimeout, 5000u);
  EXPECT_EQ(tray.NotifyData().dwInfoFlags, 0u) << "the flags travel with ShowBalloon only";

  tray.SetVisible(true);
  calls.clear();
  // ShowBalloon returns true and sends one Modify carrying NIF_INFO and the warning flag.
  EXPECT_TRUE(tray.ShowBalloon());
  ASSERT_EQ(Messages(), std::vector<DWORD>{Modify});
  EXPECT_TRUE(calls[0].data.uFlags & NIF_INFO);
  EXPECT_EQ(calls[0].data.dwInfoFlags, DWORD(NIIF_WARNING));
  // Until the shell reports the balloon gone, every change carries it again.
  Callback(tray, NIN_BALLOONSHOW);
  tray.SetHint("next");
  EXPECT_TRUE(calls.back().data.uFlags & NIF_INFO);
  Callback(tray, NIN_BALLOONTIMEOUT);
  EXPECT_FALSE(tray.NotifyData().uFlags & NIF_INFO);
  tray.ShowBalloon();
  Callback(tray, NIN_BALLOONHIDE);
  EXPECT_FALSE(tray.NotifyData().uFlags & NIF_INFO);
}

TEST_F(TrayIcon, AnimationRunsTheFramesAndLeavesTheLastOneAsIcon) {
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  HIMAGELIST frames = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
  for (COLORREF c : colours) {
    HICON icon = SolidIcon(c);
    ImageList_AddIcon(frames, icon);
    DestroyIcon(icon);
  }
  TQzTrayIcon tray(nullptr);
  int ticks = 0;
  tray.OnAnimate = [&](ui::TComponent* sender) {
    EXPECT_EQ(sender, &tray);
    ++ticks;
  };
  tray.SetIcons(frames);
  // A 50 ms interval keeps the four ticks waited for below well within the 5 s limit.
  tray.SetAnimateInterval(50);
  tray.SetAnimate(true);
  // The timer starts only once the icon is visible, and SetAnimate(false) stops it.
  EXPECT_FALSE(tray.AnimationTimerEnabled()) << "not shown yet";
  tray.SetVisible(true);
  EXPECT_TRUE(tray.AnimationTimerEnabled());
  EXPECT_EQ(calls.back().iconColour, colours[0]);
  calls.clear();
  ASSERT_TRUE(fixtures::WaitUntil([&] { return ticks >= 4; }, 5s));
  tray.SetAnimate(false);
  EXPECT_FALSE(tray.AnimationTimerEnabled());

  // Each tick moves one frame on (and tells the shell); the frames wrap around.
  std::vector<COLORREF> shown;
  // Consecutive equal colours collapse, so repeated calls for one frame count once. Starting on
  // red, the ticks give green, blue, red, green.
  for (const ShellCall& c : calls) {
    const COLORREF colour = c.iconColour;
    if (shown.empty() || shown.back() != colour) shown.push_back(colour);
  }
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(std::vector<COLORREF>(shown.begin(), shown.begin() + 4),
            (std::vector<COLORREF>{colours[1], colours[2], colours[0], colours[1]}));
  // After n ticks from index 0 over three frames, the index is n % 3. For example, 5 ticks give
  // index 2, which is blue.
  EXPECT_EQ(tray.IconIndex(), (ticks % 3));
  EXPECT_EQ(CentreColor(tray.Icon().Handle()), colours[ticks % 3]);
  const int stoppedAt = ticks;
  // 200 ms, four intervals, with no new tick shows the timer really stopped.
  fixtures::PumpFor(200ms);
  EXPECT_EQ(ticks, stoppedAt);
  tray.SetIcons(nullptr);
  ImageList_Destroy(frames);
}

// Index 5 with only one frame gives an empty CurrentIcon and a null hIcon in the record. Clearing
// the frames returns to the static icon, here the application's blue.
TEST_F(TrayIcon, IconIndexOutsideTheFramesGivesAnEmptyIcon) {
  HIMAGELIST frames = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0);
  HICON icon = SolidIcon(RGB(9, 9, 9));
  ImageList_AddIcon(frames, icon);
  DestroyIcon(icon);
  TQzTrayIcon tray(nullptr);
  tray.SetIcons(frames);
  EXPECT_EQ(CentreColor(tray.CurrentIcon().Handle()), RGB(9, 9, 9));
  tray.SetIconIndex(5);
  EXPECT_TRUE(tray.CurrentIcon().Empty());
  EXPECT_EQ(tray.NotifyData().hIcon, nullptr);
  tray.SetIcons(nullptr);  // back to the static icon, here the application's
  EXPECT_EQ(CentreColor(tray.CurrentIcon().Handle()), RGB(0, 0, 255));
  ImageList_Destroy(frames);
}

// OnClick deletes the tray during the up message. The up event after the click then does not fire,
// and the window is gone. A wParam of 0 instead of the uID is still handled.
TEST_F(TrayIcon, AHandlerMayFreeTheIcon) {
  auto* tray = new TQzTrayIcon(nullptr);
  HWND wnd = tray->Handle();
  bool upFired = false;
  tray->OnClick = [&](ui::TComponent*) { delete tray; };
  tray->OnMouseUp = [&](ui::TComponent*, ui::TMouseButton, ui::TShiftState, int, int) { upFired = true; };
  SendMessageA(wnd, TrayIconCallbackMsg, 0, WM_LBUTTONDOWN);
  SendMessageA(wnd, TrayIconCallbackMsg, 0, WM_LBUTTONUP);
  EXPECT_FALSE(upFired);
  EXPECT_FALSE(IsWindow(wnd));
}

// The exception thrown inside OnClick by the refused add is caught and handed to the bound
// ShowException with its message, instead of leaving SendMessageA.
TEST_F(TrayIcon, AnExceptionOfAHandlerGoesToTheErrorBox) {
  std::string shown;
  QzTrayApplication().ShowException = [&](const std::exception& e) { shown = e.what(); };
  TQzTrayIcon tray(nullptr);
  tray.OnClick = [&](ui::TComponent*) {
    refuseAdd = true;
    tray.SetVisible(true);
  };
  Callback(tray, WM_LBUTTONDOWN);
  Callback(tray, WM_LBUTTONUP);
  EXPECT_EQ(shown, "Cannot create tray icon");
}

}  // namespace
