// An engine context of the tests' own: a settings window in this process that records the
// mute command, a block of its own, and a password gate that counts its questions.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EngineContext.h"
#include "Fixtures.h"
#include "HiddenAppInfo.h"
#include "HookActions.h"
#include "HookMatch.h"
#include "HookRecord.h"
#include "ProgramsGroup.h"
#include "Settle.h"
#include "WinAPIUtils.h"

namespace actions_test {

using fixtures::HelperProcess;
using fixtures::VisibleOnceSettled;
using fixtures::WaitUntil;

inline std::int32_t Id(HWND wnd) { return static_cast<std::int32_t>(Handle32(wnd)); }
inline HWND WndOf(std::int32_t id) { return HandleOf<HWND>(static_cast<std::uint32_t>(id)); }
inline bool Visible(HWND wnd) { return IsWindowVisible(wnd) != 0; }
// Another program's window changes when that program gets to it, not when the engine asks.
inline bool Hides(HWND wnd) { return WaitUntil([wnd] { return !Visible(wnd) && !HidePending(wnd); }); }
inline bool Shows(HWND wnd) { return WaitUntil([wnd] { return Visible(wnd); }); }

inline std::set<std::int32_t> AsSet(const TIntegerDynArray& list) { return {list.begin(), list.end()}; }

inline std::set<std::int32_t> IdsOf(const HelperProcess& helper, const std::vector<size_t>& indexes) {
  std::set<std::int32_t> ids;
  for (size_t i : indexes) ids.insert(Id(helper.Window(i)));
  return ids;
}

// A winhost.exe under the name exe (a copy made by the build). Without a window manager
// Wine waits 2 s for one to withdraw each hidden managed window; the copies' windows are
// unmanaged, so a hide costs milliseconds. What the engine sees of them is the same.
inline HelperProcess Host(const std::vector<std::string>& shapes, const char* exe = "actionhost.exe") {
  static const bool configured = [] {
    for (const char* name : {"actionhost.exe", "groupone.exe", "grouptwo.exe"}) {
      const std::string key = std::string("Software\\Wine\\AppDefaults\\") + name + "\\X11 Driver";
      HKEY handle = nullptr;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
          ERROR_SUCCESS)
        continue;
      RegSetValueExA(handle, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
      RegCloseKey(handle);
    }
    return true;
  }();
  (void)configured;
  return HelperProcess::Start(exe, shapes);
}

// Registers a window class of this program's own; once per class, by the caller's static.
inline bool RegisterTestClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

// A window of the test's thread that counts the sends it handles and, at each, runs what
// the test gave it: a stand-in for a tray click that arrives while the engine is at work.
class SendCatcher {
 public:
  SendCatcher() {
    static const bool registered = RegisterTestClass("ActionsTestCatcher", Proc);
    (void)registered;
    wnd_ = CreateWindowExA(0, "ActionsTestCatcher", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  SendCatcher(const SendCatcher&) = delete;
  SendCatcher& operator=(const SendCatcher&) = delete;
  ~SendCatcher() { DestroyWindow(wnd_); }

  // Queues a send from another thread, as Wine's notification area sends a click; it is
  // handled at this thread's next dispatch of sent messages.
  void QueueSend() const {
    std::thread([wnd = wnd_] { SendNotifyMessageA(wnd, WM_APP, 0, 0); }).join();
  }
  int Handled = 0;
  std::function<void()> OnSend;

 private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
      auto* self = reinterpret_cast<SendCatcher*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
      ++self->Handled;
      if (self->OnSend) self->OnSend();
      return 0;
    }
    return DefWindowProcA(wnd, message, wParam, lParam);
  }
  HWND wnd_ = nullptr;
};

// A visible trayhost.exe button of icon 1.
inline std::string TrayButton(HWND owner, int command) { return fixtures::TrayButtonSpec(owner, 1, command); }

inline bool ButtonHidden(HWND toolbar, int command) {
  return SendMessageA(toolbar, TB_ISBUTTONHIDDEN, command, 0) != 0;
}

// The settings window: visible, so that only its identity can refuse it. One for the whole
// run: destroying a window costs Wine a 2 s wait for a window manager that is not there.
class SettingsWindow {
 public:
  SettingsWindow() {
    Mutes = Other = 0;
    if (wnd_) return;
    static const bool registered = RegisterTestClass("ActionsTestSettings", Proc);
    (void)registered;
    wnd_ = CreateWindowExA(0, "ActionsTestSettings", "Settings", WS_OVERLAPPEDWINDOW, 600, 500, 200, 100, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(wnd_, SW_SHOWNOACTIVATE);
  }
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;
  HWND Handle() const { return wnd_; }

  // WM_APPCOMMAND with this window as sender and the volume-mute command; anything else.
  static inline int Mutes = 0;
  static inline int Other = 0;
  static inline int Posted = 0;  // WM_APP messages dispatched

 private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APPCOMMAND) {
      if (wParam == reinterpret_cast<WPARAM>(wnd) && lParam == 0x80000)
        ++Mutes;
      else
        ++Other;
      return TRUE;  // the tests' sound stays as it is
    }
    if (message == WM_APP) {
      ++Posted;
      return 0;
    }
    return DefWindowProcA(wnd, message, wParam, lParam);
  }
  static inline HWND wnd_ = nullptr;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&block_, 0, sizeof block_);
    context_.MainWindow = settings_.Handle();
    context_.HiddenApps = &hidden_;
    context_.Groups = &groups_;
    context_.HookRec = &block_;
    context_.CheckHiddenPassword = [this] {
      ++questions_;
      if (duringQuestion_) duringQuestion_();
      return answer_;
    };
    SetEngineContext(&context_);
    SoundMuted = false;
  }
  void TearDown() override {
    SetEngineContext(nullptr);
    SoundMuted = false;
    while (hidden_.Count() > 0) delete hidden_.Pop();
  }

  // What a hook event leaves in the block.
  void Target(HWND wnd, const std::string& exeName = "actionhost.exe") {
    block_.TargetWindow = Handle32(wnd);
    kestrin::StoreExeName(block_, exeName.c_str());
  }

  THiddenAppInfo& Top() { return *hidden_.Peek(); }

  SettingsWindow settings_;
  THookRecord block_{};
  TOwnedObjectStack hidden_;
  TProgramsGroups groups_ = CreateProgramsGroups();
  TEngineContext context_;
  int questions_ = 0;
  bool answer_ = true;
  std::function<void()> duringQuestion_;
};

}  // namespace actions_test
