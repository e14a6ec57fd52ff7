// The tray icon in Wine's real notification area, clicked through X with xdotool.
//
// Wine's X11 driver shows the icons in a tray window of its own (class
// "__winex11_standalone_tray", title "Wine System Tray") with one child window of class
// "__winex11_tray_icon" per icon, so the icon to click is the child that appears when ours
// is added. Shell_NotifyIconGetRect does not exist there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "QzTrayIcon.h"
#include "TrayTestSupport.h"

namespace {

using namespace std::chrono_literals;
using traytest::EventLog;

POINT Centre(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool Xdotool(const std::string& arguments) { return fixtures::RunUnix("xdotool " + arguments) == 0; }

// Not "--sync": it waits for a motion that never comes when the pointer is there already.
std::string At(POINT p) { return "mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " sleep 0.1"; }

class TrayShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ShellNotifyIconA, &RealShellNotifyIconA);
    QzTrayApplication().Title = [] { return std::string("Velmora"); };
    before_ = fixtures::WineTrayIcons();
    tray_ = std::make_unique<TQzTrayIcon>(nullptr);
    log_.Attach(*tray_);
    tray_->SetVisible(true);  // the shell accepts the record, or this throws
    ASSERT_TRUE(fixtures::WaitUntil([&] { return !(icon_ = NewIcon()).empty(); }, 5s)) << "no icon in the tray";
    ASSERT_EQ(icon_.size(), 1u);
  }
  void TearDown() override {
    tray_.reset();
    QzTrayApplication() = {};
    // Park the pointer away from the tray, so the next test starts without a hover.
    Xdotool("mousemove 700 500");
  }
  // The icon windows that were not there before the test.
  std::vector<HWND> NewIcon() const {
    std::vector<HWND> added;
    for (HWND wnd : fixtures::WineTrayIcons())
      if (std::find(before_.begin(), before_.end(), wnd) == before_.end()) added.push_back(wnd);
    return added;
  }
  // The log without the hover's moves.
  std::vector<std::string> Clicks() const {
    std::vector<std::string> result;
    for (const std::string& line : log_.lines)
      if (line.rfind("move", 0) != 0) result.push_back(line);
    return result;
  }
  bool WaitForClicks(size_t count) {
    return fixtures::WaitUntil([&] { return Clicks().size() >= count; }, 5s);
  }

  std::vector<HWND> before_;
  std::vector<HWND> icon_;
  std::unique_ptr<TQzTrayIcon> tray_;
  EventLog log_;
};

TEST_F(TrayShell, ClicksOnTheIcon) {
  const POINT p = Centre(icon_[0]);
  struct Case {
    std::string xdotool;
    std::vector<std::string> events;
  } cases[] = {
      {At(p) + " click 1", {"down L l", "click", "up L l"}},
      {At(p) + " click --repeat 2 --delay 80 1", {"down L l", "click", "up L l", "dbl", "up L l"}},
      {At(p) + " keydown ctrl click 1 keyup ctrl", {"down L cl", "click", "up L cl"}},
      {At(p) + " click 3", {"down R r", "up R r"}},
  };
  for (const Case& c : cases) {
    // Far enough apart in time that no click is taken for the second of a double click.
    fixtures::PumpFor(std::chrono::milliseconds(GetDoubleClickTime() + 100));
    log_.Clear();
    ASSERT_TRUE(Xdotool(c.xdotool)) << c.xdotool;
    EXPECT_TRUE(WaitForClicks(c.events.size())) << c.xdotool;
    fixtures::PumpFor(200ms);  // nothing more comes
    EXPECT_EQ(Clicks(), c.events) << c.xdotool;
    for (const POINT& at : log_.points) {
      EXPECT_EQ(at.x, p.x);
      EXPECT_EQ(at.y, p.y);
    }
  }
}

TEST_F(TrayShell, RightClickOpensTheMenuAndItsChoiceArrives) {
  // Only the icon's window of this thread exists to own the menu, as in a program without
  // an application window.
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 101, "First");
  AppendMenuA(menu, MF_STRING, 102, "Second");
  TQzMenuPopup popup(menu, tray_->Handle());
  std::vector<UINT> chosen;
  popup.OnCommand = [&](UINT command) { chosen.push_back(command); };
  tray_->PopupMenu = &popup;

  // The menu is modal on this thread: another thread picks the item once it is open.
  std::atomic<bool> picked{false};
  std::thread picker([&] {
    HWND open = nullptr;
    if (!fixtures::WaitUntil([&] { return IsWindowVisible(open = FindWindowA("#32768", nullptr)); }, 5s)) return;
    RECT item{}, window{};
    if (!GetMenuItemRect(tray_->Handle(), menu, 1, &item) || !GetWindowRect(open, &window)) return;
    // Wine gives the item's place relative to the menu window instead of on the screen.
    POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    if (!PtInRect(&window, centre)) centre = {centre.x + window.left, centre.y + window.top};
    picked = Xdotool(At(centre) + " click 1");
  });
  const POINT p = Centre(icon_[0]);
  ASSERT_TRUE(Xdotool(At(p) + " click 3"));
  EXPECT_TRUE(fixtures::WaitUntil([&] { return !chosen.empty(); }, 8s));
  picker.join();
  EXPECT_TRUE(picked);
  EXPECT_EQ(chosen, std::vector<UINT>{102});
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"down R r", "up R r"}));
  EXPECT_EQ(popup.PopupComponent, nullptr) << "the icon has no owner";
  EXPECT_FALSE(popup.AutoPopup);
  tray_->PopupMenu = nullptr;
  DestroyMenu(menu);
}

TEST_F(TrayShell, TaskbarCreatedBringsTheIconBackOnlyWhileVisible) {
  const auto broadcast = [] {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(HWND_BROADCAST, TaskbarCreatedMsg, 0, 0, SMTO_ABORTIFHUNG, 3000, &ignored);
  };
  // A new taskbar knows nothing of the icon: take it away behind the component's back.
  TNotifyIconDataA record = tray_->NotifyData();
  ASSERT_TRUE(RealShellNotifyIconA(NIM_DELETE, &record));
  ASSERT_TRUE(fixtures::WaitUntil([&] { return NewIcon().empty(); }, 5s));
  broadcast();
  EXPECT_TRUE(fixtures::WaitUntil([&] { return NewIcon().size() == 1; }, 5s)) << "the icon did not come back";

  tray_->SetVisible(false);
  ASSERT_TRUE(fixtures::WaitUntil([&] { return NewIcon().empty(); }, 5s));
  broadcast();
  fixtures::PumpFor(500ms);
  EXPECT_TRUE(NewIcon().empty()) << "a hidden icon came back";
}

TEST_F(TrayShell, DestroyingTheComponentRemovesTheIcon) {
  tray_.reset();
  EXPECT_TRUE(fixtures::WaitUntil([&] { return NewIcon().empty(); }, 5s));
}

}  // namespace
