// The real velmora.exe against what any other program on the desktop can do to it: post
// messages to its windows and write the shared block, which is open to everyone.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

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

// The block as a hostile program sees it: opened by its name, no hook library needed.
class ForeignBlock {
 public:
  ForeignBlock() = default;
  ForeignBlock(const ForeignBlock&) = delete;
  ForeignBlock& operator=(const ForeignBlock&) = delete;
  ~ForeignBlock() {
    if (block_) UnmapViewOfFile(block_);
    if (mapping_) CloseHandle(mapping_);
  }
  // The block exists only while a process holds the hook library, the program under test
  // perhaps not yet: so it is opened once the program runs, and looked for until then.
  bool Open() {
    if (block_) return true;
    if (!mapping_) mapping_ = OpenFileMappingA(FILE_MAP_WRITE, FALSE, HookRecordName);
    if (mapping_) block_ = static_cast<THookRecord*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(THookRecord)));
    return block_ != nullptr;
  }
  THookRecord* operator->() const { return block_; }

  // Writes an event as the hook library would, then tells the main window.
  void Post(std::uint8_t action, std::uint32_t target, const std::string& exe = "winhost.exe",
            std::int32_t group = 0) const {
    block_->TargetWindow = target;
    block_->GroupIndex = group;
    block_->Action = action;
    block_->ExeName[0] = static_cast<std::uint8_t>(exe.size());
    std::memcpy(block_->ExeName + 1, exe.data(), exe.size());
    PostMessageA(HandleOf<HWND>(block_->MainWindow), WM_HOOKEVENT, 0, 0);
  }

 private:
  HANDLE mapping_ = nullptr;
  THookRecord* block_ = nullptr;
};

BOOL CALLBACK FirstOfClass(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<std::pair<const char*, HWND>*>(param);
  char name[64] = {};
  GetClassNameA(wnd, name, sizeof name);
  if (lstrcmpiA(name, search->first) != 0 || !IsWindowVisible(wnd)) return TRUE;
  search->second = wnd;
  return FALSE;
}

// The first visible descendant of that class.
HWND FirstChildOfClass(HWND parent, const char* className) {
  std::pair<const char*, HWND> search{className, nullptr};
  EnumChildWindows(parent, FirstOfClass, reinterpret_cast<LPARAM>(&search));
  return search.second;
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
    app_ = VelmoraProcess::Start();
    ASSERT_NE(app_.WaitForAppWindow(), nullptr);
    settings_ = app_.WaitForForm("Velmora");
    ASSERT_NE(settings_, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Visible(settings_); }, 5s));
    targets_ = HelperProcess::WinHost({"visible|Hostile Bystander||", "visible|Hostile Sentinel||"});
    ASSERT_TRUE(WaitUntil([&] { return block_.Open() && block_->MainWindow == Handle32(settings_); }, 5s));
  }

  // A genuine hide and show of the sentinel after whatever was posted before: once it is
  // back, the program has handled everything before it and is alive.
  void ExpectAliveAndUnharmed() {
    block_.Post(haHide, Handle32(targets_.Window(1)));
    ASSERT_TRUE(WaitUntil([&] { return !Visible(targets_.Window(1)); }, 10s)) << "the program no longer hides";
    block_.Post(haShowLastHidden, 0);
    ASSERT_TRUE(WaitUntil([&] { return Visible(targets_.Window(1)); }, 10s)) << "the program no longer shows";
    EXPECT_TRUE(app_.Running());
    EXPECT_TRUE(Visible(settings_));
    EXPECT_TRUE(Visible(targets_.Window(0)));
  }

  SettingsFileGuard settingsFile_;
  VelmoraProcess app_;
  HWND settings_ = nullptr;
  HelperProcess targets_;
  ForeignBlock block_;
};

// A stray WM_NOTIFY (lParam 0, or any address) posted to the settings window or one of its
// controls: nothing is read, nothing happens.
TEST_F(HostileInput, StrayNotificationsAreIgnored) {
  const HWND list = FirstChildOfClass(settings_, "SysListView32");
  const HWND tabs = FirstChildOfClass(settings_, "SysTabControl32");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(tabs, nullptr);
  for (HWND target : {settings_, list, tabs}) {
    for (LPARAM address : {LPARAM{0}, LPARAM{0x10}}) {
      PostMessageA(target, WM_NOTIFY, 0, address);
      PostMessageA(target, WM_NOTIFY, 1234, address);
    }
  }
  PostMessageA(list, LVM_INSERTITEMA, 0, 0x10);
  PostMessageA(tabs, TCM_GETITEMA, 0, 0x10);
  ExpectAliveAndUnharmed();
}

// Values in the block that the hook library never writes: the event does nothing.
TEST_F(HostileInput, HostileBlockValuesDoNothing) {
  const HWND control = FirstChildOfClass(settings_, "Button");
  ASSERT_NE(control, nullptr);
  const std::uint32_t bystander = Handle32(targets_.Window(0));
  struct Case {
    const char* name;
    std::uint8_t action;
    std::uint32_t target;
    std::int32_t group;
  };
  const Case cases[] = {
      {"action 8", 8, bystander, 0},
      {"action 10", 10, bystander, 0},
      {"action 255", 255, bystander, 0},
      {"group -1", haToggleGroup, bystander, -1},
      {"group 10", haToggleGroup, bystander, 10},
      {"group INT_MIN", haToggleGroup, bystander, INT_MIN},
      {"group INT_MAX", haToggleGroup, bystander, INT_MAX},
      {"target no window", haHide, 0xDEADBEEFu, 0},
      {"target all bits", haHide, 0xFFFFFFFFu, 0},
      {"target the settings window", haHide, Handle32(settings_), 0},
      {"target a control of the settings window", haHide, Handle32(control), 0},
      {"target the desktop", haHide, Handle32(GetDesktopWindow()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    block_.Post(c.action, c.target, "winhost.exe", c.group);
    // The program reads the block when it handles the message, so nothing may be written
    // before it has: a close, queued behind the event, asks its question once it has.
    PostMessageA(settings_, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = app_.MessageBoxWindow()) != nullptr || !app_.Running(); }, 10s));
    ASSERT_NE(box, nullptr) << "closed without a question: the settings window was hidden";
    fixtures::AnswerMessageBox(box, IDCANCEL);
    ASSERT_TRUE(WaitUntil([&] { return app_.MessageBoxWindow() == nullptr; }, 10s));
    ExpectAliveAndUnharmed();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
