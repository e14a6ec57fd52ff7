// The real velmora.exe driven the way a user drives it from Wine's notification area: a real
// click on its icon, keys in the menu. Wine calls the icon's handler with a notification
// sent from its own thread, and the menu, the command chosen and every dialog it opens run
// inside that call.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"

namespace {

using namespace std::chrono_literals;
using apptest::ClickWindow;
using apptest::FindChild;
using apptest::MenuKeys;
using apptest::MenuOf;
using apptest::SettingsFileGuard;
using apptest::ShutdownKeys;
using apptest::VelmoraProcess;
using apptest::Visible;
using fixtures::HelperProcess;
using fixtures::WaitUntil;

// Memory in another process, where that process's controls read and write what a message
// points at (the system copies nothing for a control's own messages).
class RemoteBuffer {
 public:
  RemoteBuffer(DWORD pid, size_t size)
      : process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)), size_(size) {
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  explicit operator bool() const { return address_ != nullptr; }
  char* Address(size_t offset = 0) const { return static_cast<char*>(address_) + offset; }
  LPARAM Param() const { return reinterpret_cast<LPARAM>(address_); }
  bool Write(const void* data, size_t size, size_t offset = 0) const {
    return offset + size <= size_ && WriteProcessMemory(process_, Address(offset), data, size, nullptr);
  }
  bool Read(void* data, size_t size, size_t offset = 0) const {
    return offset + size <= size_ && ReadProcessMemory(process_, Address(offset), data, size, nullptr);
  }

 private:
  HANDLE process_;
  size_t size_;
  void* address_ = nullptr;
};

LRESULT Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(w, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

// The rows of another process's list view as a screen reader reads them.
std::vector<std::string> ListTexts(DWORD pid, HWND list) {
  std::vector<std::string> texts;
  RemoteBuffer buffer(pid, sizeof(LVITEMA) + 256);
  if (!buffer) return texts;
  const auto count = static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count && row < 100; ++row) {
    LVITEMA item{};
    item.pszText = buffer.Address(sizeof item);
    item.cchTextMax = 256;
    const char nothing[256] = {};
    buffer.Write(&item, sizeof item);
    buffer.Write(nothing, sizeof nothing, sizeof item);
    Send(list, LVM_GETITEMTEXTA, row, buffer.Param());
    char text[256] = {};
    buffer.Read(text, sizeof text - 1, sizeof item);
    texts.emplace_back(text);
  }
  return texts;
}

// Whether another process's button holds a glyph.
bool HasGlyph(DWORD pid, HWND button) {
  RemoteBuffer buffer(pid, sizeof(BUTTON_IMAGELIST));
  BUTTON_IMAGELIST glyph{};
  if (!buffer || !buffer.Write(&glyph, sizeof glyph)) return false;
  Send(button, BCM_GETIMAGELIST, 0, buffer.Param());
  return buffer.Read(&glyph, sizeof glyph) && glyph.himl != nullptr;
}

// How many pixels on screen inside a window are clearly green (the check of an OK glyph)
// or clearly red (the cross of a Cancel glyph): what the user sees of a glyph.
int GlyphPixels(HWND w, bool green) {
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  int count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = GetPixel(memory, x, y);
      const int red = GetRValue(c), greenValue = GetGValue(c), blue = GetBValue(c);
      const int main = green ? greenValue : red, other = green ? red : greenValue;
      if (main > 120 && other < main / 2 && blue < main / 2) ++count;
    }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return count;
}

class TrayPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }
  void TearDown() override { fixtures::RunUnix("xdotool mousemove 700 500"); }

  // A background start, ready for the user: hooks set and its icon in Wine's tray.
  void StartInBackground() {
    app_ = VelmoraProcess::Start({"-background"});
    ASSERT_NE(app_.WaitForAppWindow(), nullptr);
    ASSERT_TRUE(app_.WaitUntilReady()) << "no hooks or no tray icon";
    icon_ = app_.TrayIcon();
    settings_ = app_.WaitForForm("Velmora");
    ASSERT_NE(settings_, nullptr);
    ASSERT_FALSE(Visible(settings_));
  }

  // The right-button menu, opened by a real click on the icon.
  HWND OpenTrayMenu() const { return app_.OpenTrayMenu(3); }

  SettingsFileGuard file_;
  VelmoraProcess app_;
  HWND icon_ = nullptr;
  HWND settings_ = nullptr;
};

// The hotkey hides a program with its notification-area icon; the program then shows its
// window by itself, and a click on Velmora's icon forgets the entry: the program's icon
// comes back with it, or nothing would ever show it again.
TEST_F(TrayPaths, AProgramThatShowsItselfAgainGetsItsTrayIconBackAtTheNextClick) {
  file_.Write("[WindowsHiding]\r\nHideTrayIcons=1\r\n");
  StartInBackground();
  HelperProcess target = HelperProcess::WinHost({"visible|Velmora E2E Icon Owner||"});
  // The stand-in for the shell's notification area, which the program finds from now on.
  HelperProcess tray = HelperProcess::Start("trayhost.exe", {fixtures::TrayButtonSpec(target.Window(), 1, 701)});
  const HWND toolbar = tray.Window(0);
  const auto buttonHidden = [&] { return SendMessageA(toolbar, TB_ISBUTTONHIDDEN, 701, 0) != 0; };
  ASSERT_FALSE(buttonHidden());

  ASSERT_TRUE(fixtures::FocusWindow(target.Window()));
  ASSERT_TRUE(fixtures::KeyTo(target.Window(), "super+Escape"));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(target.Window()); }, 5s)) << "Win + Esc did not hide";
  ASSERT_TRUE(WaitUntil(buttonHidden, 5s)) << "the program's icon was not hidden with it";
  // Its own hide goes on for a while under Wine; once it answers, the hide is over.
  ASSERT_TRUE(apptest::Answers(target.Window()));
  ShowWindow(target.Window(), SW_SHOWNOACTIVATE);  // as its own program would
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(target.Window()) != 0; }, 5s));

  RECT r;
  GetWindowRect(icon_, &r);
  fixtures::RunUnix("xdotool mousemove 700 500");
  ASSERT_TRUE(fixtures::XClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1));
  EXPECT_TRUE(WaitUntil([&] { return !buttonHidden(); }, 5s)) << "the icon stays hidden";
  // The menu opens once the entry is gone, empty then; it may also be cancelled at once. The
  // program answers inside the menu's loop or after it, so once it has, a menu that is not
  // up will not come any more.
  ASSERT_TRUE(apptest::Answers(app_.WaitForAppWindow())) << "the program does not answer";
  if (HWND menu = MenuOf(app_.Pid())) MenuKeys(menu, "Escape");
  EXPECT_TRUE(WaitUntil([&] { return MenuOf(app_.Pid()) == nullptr; }, 5s));
}

// A window is hidden with its program's icon, and shown again while the notification area is
// too slow to take the icon back: the entry stays, with the icon alone. The user then hides
// another window of that program and picks it under "Show Program": that window comes back,
// and the icon's entry does not stand in for it. Its own item shows the icon later.
TEST_F(TrayPaths, APickedWindowComesBackWhileItsProgramsIconWaits) {
  file_.Write("[WindowsHiding]\r\nHideTrayIcons=1\r\n");
  StartInBackground();
  HelperProcess target = HelperProcess::WinHost(
      {"visible|Velmora E2E Pick First|||620,120,300,180", "visible|Velmora E2E Pick Second|||620,420,300,180"});
  const auto trayHost = [&](bool slow, bool buttonHidden) {
    std::vector<std::string> args{fixtures::TrayButtonSpec(target.Window(0), 1, 711, buttonHidden)};
    if (slow) args.insert(args.begin(), "--delay=300");
    return HelperProcess::Start("trayhost.exe", args);
  };
  HelperProcess tray = trayHost(false, false);
  const auto buttonHidden = [&] { return SendMessageA(tray.Window(0), TB_ISBUTTONHIDDEN, 711, 0) != 0; };
  const auto hide = [&](HWND w) {
    ASSERT_TRUE(fixtures::FocusWindow(w));
    ASSERT_TRUE(fixtures::KeyTo(w, "super+Escape"));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(w); }, 10s)) << "Win + Esc did not hide";
    // Its own hide goes on for a while under Wine; once it answers, the hide is over.
    ASSERT_TRUE(apptest::Answers(w));
  };
  hide(target.Window(0));
  ASSERT_TRUE(WaitUntil(buttonHidden, 5s)) << "the program's icon was not hidden with it";

  // From here on the notification area answers too late, its button still hidden.
  tray.End();
  tray = trayHost(true, true);
  ASSERT_TRUE(app_.ChooseFromTrayMenu(3, "p Return"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(target.Window(0)) != 0; }, 10s)) << "not shown";
  ASSERT_TRUE(apptest::HandledPosts(settings_));

  hide(target.Window(1));
  ASSERT_TRUE(app_.ChooseFromTrayMenu(3, "p Down Return"));  // its item, below the icon's
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(target.Window(1)) != 0; }, 10s))
      << "the picked window stays hidden";

  ASSERT_TRUE(apptest::HandledPosts(settings_));

  // Quick again, the notification area takes the icon at the pick of its own item.
  tray.End();
  tray = trayHost(false, true);
  ASSERT_TRUE(app_.ChooseFromTrayMenu(3, "p Return"));
  EXPECT_TRUE(WaitUntil([&] { return !buttonHidden(); }, 5s)) << "the icon stays hidden";
}

constexpr char ShowSettingsKeys[] = "Home Return";  // the first item

TEST_F(TrayPaths, ShutdownShowsTheGroupsProgramsByName) {
  file_.Write("[Group0]\r\nAlpha Editor=C:\\alpha.exe\r\nBeta Viewer=C:\\beta.exe\r\nGamma Tool=C:\\gamma.exe\r\n");
  StartInBackground();
  ASSERT_TRUE(app_.ChooseFromTrayMenu(3, ShutdownKeys));
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = app_.MessageBoxWindow()) != nullptr; }, 5s)) << "no close question";
  ASSERT_TRUE(Visible(settings_));
  HWND list = FindChild(settings_, "SysListView32", "");
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> names{"Alpha Editor", "Beta Viewer", "Gamma Tool"};
  // Still inside the icon's handler, behind the question.
  EXPECT_EQ(ListTexts(app_.Pid(), list), names);
  fixtures::SaveScreenshot(settings_, "tray-shutdown-question");
  HWND cancel = GetDlgItem(box, IDCANCEL);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(ClickWindow(cancel));
  ASSERT_TRUE(WaitUntil([&] { return app_.MessageBoxWindow() == nullptr; }, 5s));
  EXPECT_TRUE(Visible(settings_));
  EXPECT_EQ(ListTexts(app_.Pid(), list), names) << "blank after Cancel";
}

TEST_F(TrayPaths, TheGateOpenedFromTheTrayHasItsGlyphs) {
  file_.Write("[Main]\r\nProtectProgram=1\r\nPasswordHash=5EBE2294ECD0E0F08EAB7690D2A6EE69\r\n");
  StartInBackground();
  ASSERT_TRUE(app_.ChooseFromTrayMenu(3, ShowSettingsKeys));
  HWND gate = app_.WaitForForm("Checking Access", 5s);
  ASSERT_NE(gate, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Visible(gate); }, 5s));
  fixtures::SaveScreenshot(gate, "tray-checking-access");
  for (const char* caption : {"OK", "Cancel"}) {
    SCOPED_TRACE(caption);
    HWND button = FindChild(gate, "Button", caption);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(HasGlyph(app_.Pid(), button));
    const bool green = caption == std::string("OK");
    EXPECT_TRUE(WaitUntil([&] { return GlyphPixels(button, green) > 10; }, 5s)) << "no glyph on screen";
  }
  ASSERT_TRUE(ClickWindow(FindChild(gate, "Button", "Cancel")));
  EXPECT_TRUE(WaitUntil([&] { return !Visible(gate); }, 5s));
  EXPECT_FALSE(apptest::VisibleOnceSettled(settings_));
}

// The group of the tab chosen is the one OK stores, whether a user clicks OK or an
// automation tool presses it from its own process.
TEST_F(TrayPaths, OkStoresTheChosenTabsGroup) {
  for (bool userClick : {true, false}) {
    SCOPED_TRACE(userClick ? "a user's click" : "BM_CLICK from another process");
    StartInBackground();
    ASSERT_TRUE(app_.ChooseFromTrayMenu(3, ShowSettingsKeys));
    ASSERT_TRUE(WaitUntil([&] { return Visible(settings_); }, 5s));
    ASSERT_TRUE(fixtures::FocusWindow(settings_));
    // A click on the selected first tab gives the tab control the focus; the arrow keys
    // then move to the fourth.
    HWND tabs = FindChild(settings_, "SysTabControl32", "");
    ASSERT_NE(tabs, nullptr);
    RECT r;
    GetWindowRect(tabs, &r);
    ASSERT_TRUE(fixtures::XClick(r.left + 20, r.top + 10, 1));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == settings_; }, 5s));
    ASSERT_TRUE(fixtures::XKey("Right Right Right"));
    HWND name = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (name = FindChild(settings_, "Edit", "Group 4")) != nullptr; }, 5s))
        << "the tab did not load its group";
    ASSERT_TRUE(ClickWindow(name));
    ASSERT_TRUE(fixtures::KeyTo(settings_, "End x"));
    ASSERT_TRUE(WaitUntil([&] { return apptest::ControlText(name) == "Group 4x"; }, 5s));
    HWND ok = FindChild(settings_, "Button", "OK");
    ASSERT_NE(ok, nullptr);
    if (userClick)
      ASSERT_TRUE(ClickWindow(ok));
    else
      Send(ok, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Visible(settings_); }, 5s));
    const std::string text = file_.Read().value_or("");
    for (const char* line : {"Group0Name=Group 1\r\n", "Group0Shortcut=49,9,Ctrl + Win + 1\r\n",
                             "Group3Name=Group 4x\r\n", "Group3Shortcut=52,9,Ctrl + Win + 4\r\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    app_.End();
    file_.Remove();
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s));
  }
}

// A second start while the user has a tray menu open: the menu ends and the request is
// carried out.
TEST_F(TrayPaths, ASecondStartEndsAnOpenTrayMenu) {
  for (bool shutdown : {true, false}) {
    SCOPED_TRACE(shutdown ? "-shutdown" : "a plain second start");
    StartInBackground();
    ASSERT_NE(OpenTrayMenu(), nullptr) << "no tray menu";
    ASSERT_NE(MenuOf(app_.Pid()), nullptr) << "the menu closed by itself";
    VelmoraProcess second = VelmoraProcess::Start(shutdown ? std::vector<std::string>{"-shutdown"} : std::vector<std::string>{});
    ASSERT_TRUE(second.WaitForExit(10s).has_value()) << "the second start did not end";
    if (shutdown) {
      EXPECT_TRUE(app_.WaitForExit(10s).has_value()) << "the running instance did not end";
    } else {
      EXPECT_TRUE(WaitUntil([&] { return Visible(settings_); }, 5s)) << "the settings window stayed hidden";
      EXPECT_TRUE(WaitUntil([&] { return MenuOf(app_.Pid()) == nullptr; }, 5s)) << "the menu stayed open";
      app_.End();
    }
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s));
  }
}

}  // namespace
