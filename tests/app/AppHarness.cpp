/*
 * Sets up and tears down what one run of the real program depends on, and drives that program from
 * outside. The two guards read the current settings file or Run value when built, remove it for
 * the test and put it back when destroyed. The free helpers find windows by process, title, class
 * or control text and send real clicks and keys through xdotool. VelmoraProcess owns the process
 * handle and pid, lists Wine's tray icons just before the launch so the program's own icon is the
 * one that appears afterwards, and reads the shared hook block to tell when the hooks run.
 */
#include "AppHarness.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>

#include "Fixtures.h"
#include "HookRecord.h"
#include "WinHostProtocol.h"

namespace apptest {

using namespace std::chrono;

namespace {

// WM_SHUTDOWNINSTANCE of the program.
constexpr UINT ShutdownInstanceMessage = 0x111E;
constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string ClassOf(HWND hwnd) {
  char name[256] = {};
  // The buffer starts zeroed, so a failed call gives an empty string; longer class names are cut
  // at 255 characters.
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

}  // namespace

std::string SettingsFilePath() {
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, folder);
  return std::string(folder) + "\\quorval.cfg";
}

SettingsFileGuard::SettingsFileGuard() {
  // Read must come before Remove, or the user's file would be gone before it was saved.
  saved_ = Read();
  Remove();
}

SettingsFileGuard::~SettingsFileGuard() {
  // With nothing saved, whatever the test wrote is deleted, so the file is absent again as it was
  // before.
  if (saved_) Write(*saved_);
  else Remove();
}

void SettingsFileGuard::Write(const std::string& text) const { fixtures::WriteWholeFile(SettingsFilePath(), text); }

std::optional<std::string> SettingsFileGuard::Read() const { return fixtures::ReadWholeFile(SettingsFilePath()); }

void SettingsFileGuard::Remove() const {
  // DeleteFileA fails on a read-only file, so the attributes are cleared first.
  SetFileAttributesA(SettingsFilePath().c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(SettingsFilePath().c_str());
}

RunValueGuard::RunValueGuard() : saved_(Read()) { Remove(); }

RunValueGuard::~RunValueGuard() {
  if (saved_) Write(*saved_);
  else Remove();
}

std::optional<std::string> RunValueGuard::Read() {
  char data[2048] = {};
  // One byte less than the buffer, so the zeroed last byte always ends the string; a value that
  // does not fit makes RegGetValueA fail and reads as absent.
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  if (RegGetValueA(HKEY_CURRENT_USER, RunKey, "Velmora", RRF_RT_REG_SZ, &type, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(data);
}

void RunValueGuard::Write(const std::string& data) {
  // The size counts the terminating zero, as REG_SZ data needs.
  RegSetKeyValueA(HKEY_CURRENT_USER, RunKey, "Velmora", REG_SZ, data.c_str(), static_cast<DWORD>(data.size() + 1));
}

void RunValueGuard::Remove() {
  HKEY key = nullptr;
  // When the Run key cannot be opened for writing, there is nothing to remove and the call does
  // nothing.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, "Velmora");
  RegCloseKey(key);
}

HWND FindInstanceWindow() { return FindWindowA("TApplication", "Velmora"); }

bool Visible(HWND hwnd) { return hwnd && IsWindowVisible(hwnd); }

DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

std::vector<HWND> TopLevelWindows(DWORD pid, const std::string& title, const std::string& className) {
  std::vector<HWND> found;
  // Walks the top-level windows in z-order from the top, so the result lists the topmost match
  // first; an empty className matches any class.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (ProcessOf(w) != pid || WindowText(w) != title) continue;
    if (!className.empty() && ClassOf(w) != className) continue;
    found.push_back(w);
  }
  return found;
}

std::string WindowText(HWND hwnd) {
  char text[1024] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string MessageBoxText(HWND box) {
  // The message is the box's static control with the id of 0xFFFF.
  return WindowText(GetDlgItem(box, 0xFFFF));
}

HICON MessageBoxIcon(HWND box) {
  // Wine's box holds its icon in the static control stc1; Windows' in control 20.
  for (int id : {0x0440, 20})
    if (HWND icon = GetDlgItem(box, id)) return reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0));
  return nullptr;
}

std::string ControlText(HWND w) {
  char text[256] = {};
  DWORD_PTR result = 0;
  // Times out after 5 seconds, or at once for a hung window, and then returns the still-empty
  // buffer.
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &result);
  return text;
}

namespace {

struct ChildSearch {
  std::string cls, text;
  HWND found = nullptr;
};

BOOL CALLBACK MatchChild(HWND w, LPARAM p) {
  auto& s = *reinterpret_cast<ChildSearch*>(p);
  // The class is compared case-insensitively, but the text exactly; returning FALSE stops
  // EnumChildWindows at the first match, nested children included.
  if (lstrcmpiA(ClassOf(w).c_str(), s.cls.c_str()) == 0 && IsWindowVisible(w) && ControlText(w) == s.text) {
    s.found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindChild(HWND parent, const std::string& className, const std::string& text) {
  ChildSearch search{className, text};
  EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool ClickWindow(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  // Screen coordinates of the window's centre, clicked with button 1.
  return fixtures::XClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1);
}

HWND MenuOf(DWORD pid) {
  // "#32768" is the class of popup menus; each one after the previous is checked until one of this
  // process is visible.
  for (HWND w = FindWindowA("#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
    if (ProcessOf(w) == pid && IsWindowVisible(w)) return w;
  return nullptr;
}

bool MenuKeys(HWND menu, const std::string& keys) {
  // Success is the shell command's exit code 0; the --sync focus finishes before any key is sent.
  return fixtures::RunUnix("xdotool windowfocus --sync " + std::to_string(fixtures::XWindowOf(menu)) + " key " + keys) ==
         0;
}

int SystemMenuItems(HWND window, UINT id) {
  DWORD_PTR count = 0;
  // -1 keeps a window that did not answer apart from one that has no such item.
  if (!SendMessageTimeoutA(window, WinHostSystemMenuItems, id, 0, SMTO_ABORTIFHUNG, 5000, &count)) return -1;
  return static_cast<int>(count);
}

bool TypeInto(HWND form, const std::string& text) {
  // Each step runs only if the previous one succeeded, so Return is pressed only after the typing.
  return fixtures::FocusWindow(form) && fixtures::RunUnix("xdotool type --delay 30 '" + text + "'") == 0 &&
         fixtures::XKey("Return");
}

// The new object starts with no process, so End inside the assignment does nothing.
VelmoraProcess::VelmoraProcess(VelmoraProcess&& other) noexcept { *this = std::move(other); }

VelmoraProcess& VelmoraProcess::operator=(VelmoraProcess&& other) noexcept {
  if (this != &other) {
    // The process this object already held is ended first; std::exchange empties other, so its
    // destructor ends nothing.
    End();
    process_ = std::exchange(other.process_, nullptr);
    pid_ = std::exchange(other.pid_, 0);
    iconsBefore_ = std::move(other.iconsBefore_);
  }
  return *this;
}

VelmoraProcess::~VelmoraProcess() { End(); }

VelmoraProcess VelmoraProcess::Start(const std::vector<std::string>& args, const std::string& exe) {
  VelmoraProcess started;
  const std::string path = exe.empty() ? fixtures::ExeFolder() + "velmora.exe" : exe;
  std::string commandLine = "\"" + path + "\"";
  for (const std::string& arg : args) commandLine += " " + arg;
  // The current folder stays the test's (bin), where the real kestrin.dll lies: a library
  // there must not stand in for a missing one beside the program.
  started.iconsBefore_ = fixtures::WineTrayIcons();
  // The tray icons were listed just before the launch, so TrayIcon later finds the program's icon
  // as the one missing from that list.
  const fixtures::Launched launched = fixtures::Launch(commandLine);
  if (!launched.started) {
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
    // The returned object holds no process: Running is false and End does nothing.
    return started;
  }
  started.process_ = launched.process;
  started.pid_ = launched.pid;
  return started;
}

bool VelmoraProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

HWND VelmoraProcess::WaitForAppWindow(milliseconds timeout) const {
  HWND found = nullptr;
  fixtures::WaitUntil(
      [&] {
        // Of several application windows, the topmost is taken.
        const auto windows = TopLevelWindows(pid_, "Velmora", "TApplication");
        found = windows.empty() ? nullptr : windows.front();
        return found != nullptr;
      },
      timeout);
  return found;
}

HWND VelmoraProcess::FormWindow(const std::string& title) const {
  for (HWND w : TopLevelWindows(pid_, title)) {
    const std::string cls = ClassOf(w);
    // Skips the application window and dialog-class windows such as message boxes, so only a form
    // is returned.
    if (cls != "TApplication" && cls != "#32770") return w;
  }
  return nullptr;
}

HWND VelmoraProcess::MessageBoxWindow() const { return fixtures::MessageBoxOf(pid_); }

HWND VelmoraProcess::WaitForForm(const std::string& title, milliseconds timeout) const {
  HWND found = nullptr;
  fixtures::WaitUntil([&] { return (found = FormWindow(title)) != nullptr; }, timeout);
  return found;
}

bool VelmoraProcess::WaitUntilReady(bool TrayIcon, milliseconds timeout) const {
  // The parameter hides the member function of the same name, hence this->TrayIcon().
  return fixtures::WaitUntil([&] { return Hooked() && (!TrayIcon || this->TrayIcon()); }, timeout);
}

bool VelmoraProcess::Hooked() const {
  const std::optional<THookRecord> block = Block();
  return block && block->KeyboardHook != 0;
}

std::optional<THookRecord> VelmoraProcess::Block() const {
  // The block exists only while a process holds the hook library, so this program perhaps
  // not yet: it is opened anew on each look.
  std::optional<THookRecord> copy;
  if (HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, HookRecordName)) {
    if (const auto* block =
            static_cast<const THookRecord*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(THookRecord)))) {
      // A block naming another process is left uncopied, so the result stays empty even though the
      // mapping exists.
      if (block->MainProcessId == pid_) copy = *block;
      UnmapViewOfFile(block);
    }
    CloseHandle(mapping);
  }
  return copy;
}

HWND VelmoraProcess::TrayIcon() const {
  for (HWND icon : fixtures::WineTrayIcons())
    if (std::find(iconsBefore_.begin(), iconsBefore_.end(), icon) == iconsBefore_.end()) return icon;
  return nullptr;
}

HWND VelmoraProcess::OpenTrayMenu(int button) const {
  const HWND icon = TrayIcon();
  if (!icon) return nullptr;
  RECT r;
  GetWindowRect(icon, &r);
  HWND menu = nullptr;
  // Under Wine the first menu after the program took the foreground from another one is
  // often cancelled at once by the focus change that reaches it late; a user clicks again.
  for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
    fixtures::RunUnix("xdotool mousemove 700 500");
    if (!fixtures::XClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, button)) return nullptr;
    fixtures::WaitUntil([&] { return (menu = MenuOf(pid_)) != nullptr; }, seconds(2));
  }
  return menu;
}

testing::AssertionResult VelmoraProcess::ChooseFromTrayMenu(int button, const std::string& keys) const {
  if (!TrayIcon()) return testing::AssertionFailure() << "no tray icon";
  const HWND menu = OpenTrayMenu(button);
  if (!menu) return testing::AssertionFailure() << "no tray menu";
  if (!MenuKeys(menu, keys)) return testing::AssertionFailure() << "cannot send " << keys << " to the tray menu";
  // A key sequence that chooses nothing leaves the menu open, and that is reported as a failure.
  if (!fixtures::WaitUntil([&] { return MenuOf(pid_) == nullptr; }, seconds(5)))
    return testing::AssertionFailure() << "the tray menu stayed open after " << keys;
  return testing::AssertionSuccess();
}

std::optional<DWORD> VelmoraProcess::WaitForExit(milliseconds timeout) const {
  // The exit code is read only after the process has ended; no process or a timeout gives nothing.
  if (!process_) return std::nullopt;
  if (!fixtures::WaitUntil([&] { return !Running(); }, timeout)) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

void VelmoraProcess::End() {
  if (!process_) return;
  // Asked to end, the program stops its hooks; a killed one may leave them for a moment,
  // and the next program started would load the library through them.
  if (Running()) {
    // Each application window is asked to shut down, and the process gets up to 5 seconds to do so
    // before it is terminated with exit code 1.
    for (HWND w : TopLevelWindows(pid_, "Velmora", "TApplication")) PostMessageA(w, ShutdownInstanceMessage, 0, 0);
    WaitForSingleObject(process_, 5000);
  }
  if (Running()) TerminateProcess(process_, 1);
  // Waits up to 10 seconds for a terminated process to be gone; clearing the handle and pid
  // afterwards makes a later End or the destructor do nothing.
  WaitForSingleObject(process_, 10000);
  CloseHandle(process_);
  process_ = nullptr;
  pid_ = 0;
}

}  // namespace apptest
