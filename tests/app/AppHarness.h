// The real velmora.exe under Wine: its settings file, its Run value and the process itself.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "HookRecord.h"
#include "Settle.h"

namespace apptest {

// C:\users\<user>\AppData\Roaming\quorval.cfg of this prefix, as the program finds it.
std::string SettingsFilePath();

// Keeps the user's settings file: removes it for the test and puts it back afterwards.
class SettingsFileGuard {
 public:
  SettingsFileGuard();
  SettingsFileGuard(const SettingsFileGuard&) = delete;
  SettingsFileGuard& operator=(const SettingsFileGuard&) = delete;
  ~SettingsFileGuard();

  void Write(const std::string& text) const;
  std::optional<std::string> Read() const;
  void Remove() const;

 private:
  std::optional<std::string> saved_;
};

// Keeps the value "Velmora" of the current user's Run key in the same way.
class RunValueGuard {
 public:
  RunValueGuard();
  RunValueGuard(const RunValueGuard&) = delete;
  RunValueGuard& operator=(const RunValueGuard&) = delete;
  ~RunValueGuard();

  static std::optional<std::string> Read();
  static void Write(const std::string& data);
  static void Remove();

 private:
  std::optional<std::string> saved_;
};

// The top-level window of class "TApplication" titled "Velmora", whoever owns it.
HWND FindInstanceWindow();

// A window that exists and is visible.
bool Visible(HWND hwnd);

// The process id behind a window.
DWORD ProcessOf(HWND hwnd);

// The top-level windows of a process with this title (and class, when given).
std::vector<HWND> TopLevelWindows(DWORD pid, const std::string& title, const std::string& className = "");

// A window's text; for a message box, the text of its message.
std::string WindowText(HWND hwnd);
std::string MessageBoxText(HWND box);
// The icon a message box shows, nullptr when none.
HICON MessageBoxIcon(HWND box);

// A control's text as the control itself reports it (WM_GETTEXT crosses processes; the
// window title an edit was created with does not follow its text).
std::string ControlText(HWND w);
// The first visible descendant of parent of this class and text.
HWND FindChild(HWND parent, const std::string& className, const std::string& text);
// A real click in the middle of a window.
bool ClickWindow(HWND w);

// The process's visible popup menu, or 0.
HWND MenuOf(DWORD pid);
// Keys for a popup menu: its own X window takes the focus first (see wine-notes.md).
bool MenuKeys(HWND menu, const std::string& keys);
// The keys that choose "Shutdown Velmora", the tray menu's last item but one.
inline constexpr char ShutdownKeys[] = "End Up Return";

// How many items of the window's system menu have this command id, as its program (a
// winhost) sees it; -1 when it does not answer.
int SystemMenuItems(HWND window, UINT id);

// Checks that an action did not change another program's window wait for its thread first.
using fixtures::Answers;
using fixtures::HandledPosts;
using fixtures::VisibleOnceSettled;

// Types text into a form and presses Enter, the form given the X focus first: a window that
// activated itself is the foreground one for Windows, yet keys may still go to another X window.
bool TypeInto(HWND form, const std::string& text);

// A started velmora.exe, terminated (and waited for) when the object goes.
class VelmoraProcess {
 public:
  VelmoraProcess() = default;
  VelmoraProcess(const VelmoraProcess&) = delete;
  VelmoraProcess& operator=(const VelmoraProcess&) = delete;
  VelmoraProcess(VelmoraProcess&& other) noexcept;
  VelmoraProcess& operator=(VelmoraProcess&& other) noexcept;
  ~VelmoraProcess();

  // Starts exe (default: velmora.exe beside the test) with the arguments, unquoted.
  static VelmoraProcess Start(const std::vector<std::string>& args = {}, const std::string& exe = "");

  DWORD Pid() const { return pid_; }
  bool Running() const;
  // Waits for this process's application window; 0 on timeout.
  HWND WaitForAppWindow(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
  // This process's top-level window of the title that is neither the application window
  // nor a message box.
  HWND FormWindow(const std::string& title = "Velmora") const;
  // This process's message box, 0 when none is open.
  HWND MessageBoxWindow() const;
  HWND WaitForForm(const std::string& title, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
  // Waits until the program has finished starting: the shared block names it and holds its
  // keyboard hook and, when it shows one, Wine's notification area shows its icon.
  //
  // Under Wine a program whose thread ran before a global hook was set misses the hook on
  // its first key, and the notification area's window takes the focus when it appears for
  // the first icon: so a test starts the programs it types into, and focuses them, only
  // after this.
  bool WaitUntilReady(bool TrayIcon = true, std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) const;
  // The shared block names this process and holds its keyboard hook: its hooks run.
  bool Hooked() const;
  // A copy of the shared block while it names this process, else nothing.
  std::optional<THookRecord> Block() const;
  // The program's icon in Wine's notification area, or null: other processes of the world
  // hold icons too (the desktop keeper always does), so it is one that was not there before
  // the start.
  HWND TrayIcon() const;
  // Clicks the program's tray icon with this button (1 left, 3 right) and gives the popup menu
  // it opens, or 0 when none came.
  HWND OpenTrayMenu(int button) const;
  // Chooses an item of that menu with the keys a user presses, and waits until the menu is
  // gone.
  testing::AssertionResult ChooseFromTrayMenu(int button, const std::string& keys) const;
  // Waits for the process to end and gives its exit code, or nothing on timeout.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
  void End();

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  std::vector<HWND> iconsBefore_;  // of Wine's notification area, before the start
};

}  // namespace apptest
