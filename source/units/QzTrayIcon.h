// The notification-area icon: one icon in the shell's tray, its tip and balloon, the
// shell's mouse callbacks turned into events, and a popup menu on a right-button release.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "Control.h"
#include "Menus.h"
#include "QzShellAPI.h"

// The callback message the shell sends to the icon's window, the mouse message in lParam.
constexpr UINT TrayIconCallbackMsg = WM_USER + 1;

// RegisterWindowMessageA("TaskbarCreated"): the shell broadcasts it when its taskbar is new.
extern const UINT TaskbarCreatedMsg;

// What the icon raises when the shell refuses to add or remove it.
class EOutOfResources : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TBalloonFlags : std::uint8_t { bfNone = NIIF_NONE, bfInfo = NIIF_INFO, bfWarning = NIIF_WARNING, bfError = NIIF_ERROR };

using TMouseMoveEvent = std::function<void(ui::TComponent* Sender, ui::TShiftState Shift, int X, int Y)>;

// An icon handle that frees itself; copies are new handles.
class TQzIcon {
 public:
  TQzIcon() = default;
  TQzIcon(const TQzIcon& other) { Assign(other.Handle()); }
  TQzIcon& operator=(const TQzIcon& other) {
    if (this != &other) Assign(other.Handle());
    return *this;
  }
  HICON Handle() const { return handle_.get(); }
  bool Empty() const { return !handle_; }
  // Takes a copy of icon (empty for nullptr).
  void Assign(HICON icon);
  // Takes icon itself, which this object then frees.
  void SetHandle(HICON icon) { handle_.reset(icon); }

 private:
  ui::ScopedIcon handle_;
};

// The popup menu the icon shows on a right-button release. The settings window's menu
// implements it; TQzMenuPopup does so for a plain menu handle.
class TQzPopupMenu {
 public:
  virtual ~TQzPopupMenu() = default;
  virtual void SetAutoPopup(bool autoPopup) = 0;
  // The component the menu was popped up for (the tray icon's owner).
  virtual void SetPopupComponent(ui::TComponent* component) = 0;
  // Shows the menu at screen point (X, Y) and returns when it is closed.
  virtual void Popup(int X, int Y) = 0;
};

// A menu handle (not owned) tracked with the right button; the chosen command goes to OnCommand.
class TQzMenuPopup : public TQzPopupMenu {
 public:
  TQzMenuPopup(HMENU menu, HWND owner) : menu_(menu), owner_(owner) {}
  void SetAutoPopup(bool autoPopup) override { AutoPopup = autoPopup; }
  void SetPopupComponent(ui::TComponent* component) override { PopupComponent = component; }
  void Popup(int X, int Y) override;

  std::function<void(UINT command)> OnCommand;
  bool AutoPopup = true;
  ui::TComponent* PopupComponent = nullptr;

 private:
  HMENU menu_;
  HWND owner_;
};

// The UI layer's popup menu as the icon's menu (that menu has no PopupComponent: it is kept here).
class TQzUiPopupMenu : public TQzPopupMenu {
 public:
  explicit TQzUiPopupMenu(ui::TPopupMenu& menu) : menu_(menu) {}
  void SetAutoPopup(bool autoPopup) override { menu_.AutoPopup = autoPopup; }
  void SetPopupComponent(ui::TComponent* component) override { PopupComponent = component; }
  void Popup(int X, int Y) override { menu_.Popup(X, Y); }

  ui::TComponent* PopupComponent = nullptr;

 private:
  ui::TPopupMenu& menu_;
};

// What the icon needs of the application. A member left empty means the UI layer's
// application object (its icon, when it has none, the exe's "MAINICON" resource or the
// system's application icon); tests stand in here.
struct TQzTrayApplication {
  std::function<std::string()> Title;
  std::function<HICON()> Icon;  // not owned: the icon takes a copy
  std::function<HWND()> Handle;
  std::function<void()> ProcessMessages;
  std::function<void(const std::exception&)> ShowException;
};
// The process's one binding, set once at start-up (before the first icon is created).
TQzTrayApplication& QzTrayApplication();

class TQzCustomTrayIcon : public ui::TComponent {
 public:
  explicit TQzCustomTrayIcon(ui::TComponent* Owner);
  ~TQzCustomTrayIcon() override;

  bool Animate() const { return animate_; }
  void SetAnimate(bool Value);
  unsigned AnimateInterval() const { return timerInterval_; }
  void SetAnimateInterval(unsigned Value);

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& Value);
  const std::string& BalloonHint() const { return balloonHint_; }
  void SetBalloonHint(const std::string& Value);
  const std::string& BalloonTitle() const { return balloonTitle_; }
  void SetBalloonTitle(const std::string& Value);
  int BalloonTimeout() const { return static_cast<int>(notifyData_.uTimeout); }
  void SetBalloonTimeout(int Value) { notifyData_.uTimeout = static_cast<UINT>(Value); }
  TBalloonFlags BalloonFlags = bfNone;

  // The static icon. A change made to this object directly shows the next time the icon
  // becomes visible; SetIcon shows it at once.
  TQzIcon& Icon() { return icon_; }
  void SetIcon(HICON Value);
  // Animation frames; not owned: clear it before the list goes.
  HIMAGELIST Icons() const { return icons_; }
  void SetIcons(HIMAGELIST Value);
  int IconIndex() const { return iconIndex_; }
  virtual void SetIconIndex(int Value);

  // Not owned: clear it (or free the icon) before the menu goes.
  TQzPopupMenu* PopupMenu = nullptr;

  bool Visible() const { return visible_; }
  // Adds the icon (EOutOfResources "Cannot create tray icon" when the shell refuses) or
  // removes it ("Cannot remove tray icon").
  virtual void SetVisible(bool Value);

  ui::TNotifyEvent OnClick;
  ui::TNotifyEvent OnDblClick;
  TMouseMoveEvent OnMouseMove;
  ui::TMouseEvent OnMouseUp;
  ui::TMouseEvent OnMouseDown;
  ui::TNotifyEvent OnAnimate;

  // Shell_NotifyIconA(Message, NotifyData) succeeded.
  bool NotifyIcon(DWORD Message);
  void RefreshIcon();
  void ResetCurrentIcon();
  virtual bool ShowBalloon();
  static ui::TShiftState ShiftStateFromKeys();

  // The hidden window that receives the shell's callbacks; also the icon's id.
  HWND Handle() const { return window_; }
  const TNotifyIconDataA& NotifyData() const { return notifyData_; }
  const TQzIcon& CurrentIcon() const { return currentIcon_; }
  bool AnimationTimerEnabled() const { return timerEnabled_; }

 protected:
  struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
  };
  virtual void TrayWndProc(TMessage& Message);
  virtual void AnimateTimer(ui::TComponent* Sender);

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void TrayCallback(UINT mouseMessage);
  void SetTimerEnabled(bool enabled);
  void CopyTip(const std::string& text);

  bool animate_ = false;
  TNotifyIconDataA notifyData_{};
  bool clickPending_ = false;
  TQzIcon currentIcon_;
  TQzIcon icon_;
  HIMAGELIST icons_ = nullptr;
  std::string hint_;
  int iconIndex_ = 0;
  bool visible_ = false;
  std::string balloonHint_;
  std::string balloonTitle_;
  // The animation timer: a timer of the hidden window.
  bool timerEnabled_ = false;
  unsigned timerInterval_ = 1000;
  HWND window_ = nullptr;
  // Lets a callback notice that an event handler freed the icon.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

class TQzTrayIcon : public TQzCustomTrayIcon {
 public:
  using TQzCustomTrayIcon::TQzCustomTrayIcon;
};
