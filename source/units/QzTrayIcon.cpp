/*
 * Runs a single notification-area icon from one record and a hidden top-level window. Property
 * setters write into that record and send it with NIM_MODIFY; the icon-changing ones do so only
 * while the icon is visible. The hidden window's procedure sends the animation timer to
 * AnimateTimer and every other message to TrayWndProc. TrayWndProc turns the shell's callback into
 * mouse, click and menu events, adds the icon again when a new taskbar appears, and removes it
 * when the session ends. Title, icon, window, message pumping and error display come from the
 * process binding, with the UI layer's application as fallback. A handler may free the icon, so
 * callbacks check a weak pointer to alive_ after firing.
 */
#include "QzTrayIcon.h"

#include <algorithm>
#include <cstring>

#include "Forms.h"
#include "HookRecord.h"

// Runs during static initialization. The same name gives the same id in every process, which is
// how TrayWndProc recognizes the shell's broadcast.
const UINT TaskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");

namespace {

constexpr char kWindowClass[] = "TQzTrayIconWindow";
constexpr UINT_PTR kAnimationTimerId = 1;

// Zero-fills the fixed field and copies at most size-1 bytes, so the last byte stays a terminator.
// A 200-character tip in the 128-byte szTip keeps its first 127 characters.
void CopyText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// These helpers ask the binding first and fall back to the UI layer's application only when that
// member is empty.
std::string ApplicationTitle() {
  const auto& app = QzTrayApplication();
  if (app.Title) return app.Title();
  ui::Application().Handle();  // the title is settled once the application window exists
  return ui::Application().Title();
}

// Tries, in order, the binding, the application's icon, the exe's MAINICON resource, then the
// system application icon. The caller does not own the handle; TQzIcon::Assign copies it.
HICON ApplicationIcon() {
  const auto& app = QzTrayApplication();
  if (app.Icon) return app.Icon();
  if (HICON set = ui::Application().Icon()) return set;
  if (HICON own = LoadIconA(GetModuleHandleA(nullptr), "MAINICON")) return own;
  return LoadIconA(nullptr, IDI_APPLICATION);
}

HWND ApplicationWindow() {
  const auto& app = QzTrayApplication();
  return app.Handle ? app.Handle() : ui::Application().Handle();
}

void ProcessMessages() {
  const auto& app = QzTrayApplication();
  if (app.ProcessMessages) return app.ProcessMessages();
  ui::Application().ProcessMessages();
}

// WindowProc calls this so that a handler's exception is displayed instead of unwinding into the
// system's dispatch.
void ShowError(const std::exception& error) {
  const auto& app = QzTrayApplication();
  if (app.ShowException) return app.ShowException(error);
  ui::Application().ShowException(error);
}

// The static local registers the class once per process, with the first icon's proc. A failed
// registration is not tried again.
void RegisterWindowClass(WNDPROC proc) {
  static const bool registered = [proc] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
}

// Calls an event through a copy of it: the handler may free the icon, and its own event with it.
template <class Event, class... Args>
void Fire(const Event& event, Args... args) {
  if (!event) return;
  const Event handler = event;
  handler(args...);
}

}  // namespace

// Constructed on its first call, so a binding set at start-up is in place before any icon reads
// it.
TQzTrayApplication& QzTrayApplication() {
  static TQzTrayApplication binding;
  return binding;
}

// CopyIcon gives this object a handle of its own, and the caller keeps and frees theirs. nullptr
// empties it.
void TQzIcon::Assign(HICON icon) { handle_.reset(icon ? CopyIcon(icon) : nullptr); }

void TQzMenuPopup::Popup(int X, int Y) {
  if (!menu_) return;
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu_, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, X, Y, 0, owner_, nullptr));
  // Without a message after the menu, its next opening may close at once.
  PostMessageA(owner_, WM_NULL, 0, 0);
  // TPM_RETURNCMD makes TrackPopupMenu return the chosen id, or 0 when the menu is dismissed,
  // instead of posting WM_COMMAND. OnCommand therefore runs only for a real choice.
  if (command && OnCommand) OnCommand(command);
}

TQzCustomTrayIcon::TQzCustomTrayIcon(ui::TComponent* Owner) : ui::TComponent(Owner) {
  RegisterWindowClass(&TQzCustomTrayIcon::WindowProc);
  // Top-level, never shown: a message-only window would miss the "TaskbarCreated" broadcast.
  window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  // The messages of its creation go to DefWindowProc; only then does the icon take over.
  if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // This is the size of the balloon-capable layout, which tells the shell which fields it may
  // read.
  notifyData_.cbSize = sizeof notifyData_;
  notifyData_.hWnd = window_;
  notifyData_.uID = Handle32(window_);
  // The balloon timeout in milliseconds, until SetBalloonTimeout changes it.
  notifyData_.uTimeout = 3000;
  // currentIcon_ is still empty at this point. ResetCurrentIcon loads the static or application
  // icon when the icon first becomes visible.
  notifyData_.hIcon = currentIcon_.Handle();
  notifyData_.uFlags = NIF_MESSAGE | NIF_ICON;
  notifyData_.uCallbackMessage = TrayIconCallbackMsg;
  const std::string title = ApplicationTitle();
  CopyText(notifyData_.szTip, sizeof notifyData_.szTip, title);
  // NIF_TIP is set only for a non-empty title, so the shell gets no empty tip.
  if (!title.empty()) notifyData_.uFlags |= NIF_TIP;
  // visible_ is false here, so this only updates the record. Nothing reaches the shell until
  // SetVisible(true).
  RefreshIcon();
}

TQzCustomTrayIcon::~TQzCustomTrayIcon() {
  // Removed while the window and id it names still exist. Unlike in SetVisible, the result is
  // ignored here.
  NotifyIcon(NIM_DELETE);
  SetTimerEnabled(false);
  if (window_) {
    // Clearing the pointer first sends the destruction messages to DefWindowProc instead of to
    // this object.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

bool TQzCustomTrayIcon::NotifyIcon(DWORD Message) { return ShellNotifyIconA(Message, &notifyData_) != FALSE; }

void TQzCustomTrayIcon::RefreshIcon() {
  notifyData_.hIcon = currentIcon_.Handle();
  // While hidden, only the record changes; the next NIM_ADD carries it.
  if (visible_) NotifyIcon(NIM_MODIFY);
}

void TQzCustomTrayIcon::ResetCurrentIcon() {
  // An empty static icon falls back to the application icon. Either way, currentIcon_ holds its
  // own copy.
  currentIcon_.Assign(icon_.Empty() ? ApplicationIcon() : icon_.Handle());
  RefreshIcon();
}

bool TQzCustomTrayIcon::ShowBalloon() {
  // NIF_INFO stays set until TrayCallback sees the balloon hidden or timed out. Until then, every
  // NIM_MODIFY carries szInfo again.
  notifyData_.uFlags |= NIF_INFO;
  notifyData_.dwInfoFlags = BalloonFlags;
  return NotifyIcon(NIM_MODIFY);
}

ui::TShiftState TQzCustomTrayIcon::ShiftStateFromKeys() {
  ui::TShiftState shift = 0;
  // A negative GetKeyState means the key is down, as of the message now being handled.
  if (GetKeyState(VK_SHIFT) < 0) shift |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) shift |= MK_CONTROL;
  if (GetKeyState(VK_MENU) < 0) shift |= MK_ALT;  // the UI layer's bit for a held Alt key
  return shift;
}

void TQzCustomTrayIcon::SetVisible(bool Value) {
  // A repeated value makes no shell call, so it cannot throw.
  if (Value == visible_) return;
  visible_ = Value;
  // While animating, a frame already shown is kept. Otherwise the static or application icon is
  // loaded.
  if (!animate_ || currentIcon_.Empty()) ResetCurrentIcon();
  if (Value) {
    if (!NotifyIcon(NIM_ADD)) throw EOutOfResources("Cannot create tray icon");
  } else {
    if (!NotifyIcon(NIM_DELETE)) throw EOutOfResources("Cannot remove tray icon");
  }
  // The frame timer runs only while the icon is visible.
  if (animate_) SetTimerEnabled(Value);
}

void TQzCustomTrayIcon::SetIcon(HICON Value) {
  icon_.Assign(Value);
  // Both copies change, so an animation frame on show is replaced at once.
  currentIcon_.Assign(Value);
  RefreshIcon();
}

void TQzCustomTrayIcon::SetIcons(HIMAGELIST Value) {
  if (Value == icons_) return;
  icons_ = Value;
  // ImageList_GetIcon creates a new handle, which SetHandle hands to currentIcon_ to free.
  // Clearing the list falls back to the static or application icon.
  if (icons_)
    currentIcon_.SetHandle(ImageList_GetIcon(icons_, iconIndex_, ILD_NORMAL));
  else
    ResetCurrentIcon();
  RefreshIcon();
}

void TQzCustomTrayIcon::SetIconIndex(int Value) {
  if (Value == iconIndex_) return;
  iconIndex_ = Value;
  // An index outside the list leaves the icon empty.
  if (icons_) currentIcon_.SetHandle(ImageList_GetIcon(icons_, Value, ILD_NORMAL));
  RefreshIcon();
}

void TQzCustomTrayIcon::CopyTip(const std::string& text) {
  CopyText(notifyData_.szTip, sizeof notifyData_.szTip, text);
  if (text.empty())
    notifyData_.uFlags &= ~NIF_TIP;
  else
    notifyData_.uFlags |= NIF_TIP;
}

void TQzCustomTrayIcon::SetHint(const std::string& Value) {
  if (Value == hint_) return;
  hint_ = Value;
  CopyTip(Value);
  RefreshIcon();
}

void TQzCustomTrayIcon::SetAnimate(bool Value) {
  if (Value == animate_) return;
  animate_ = Value;
  // The timer follows Animate here only when the list is non-empty and the icon is visible.
  // Otherwise SetVisible starts it later.
  if (icons_ && ImageList_GetImageCount(icons_) > 0 && visible_) SetTimerEnabled(Value);
  // The frame shown last becomes the static icon.
  if (!Value && !currentIcon_.Empty()) icon_ = currentIcon_;
}

void TQzCustomTrayIcon::SetAnimateInterval(unsigned Value) {
  timerInterval_ = Value;
  // A running timer is restarted so the new interval takes effect.
  if (timerEnabled_) {
    SetTimerEnabled(false);
    SetTimerEnabled(true);
  }
}

void TQzCustomTrayIcon::SetBalloonHint(const std::string& Value) {
  if (Value == balloonHint_) return;
  balloonHint_ = Value;
  CopyText(notifyData_.szInfo, sizeof notifyData_.szInfo, Value);
  // The result is ignored, so a hidden icon simply keeps the text in its record. The balloon
  // appears only through ShowBalloon's NIF_INFO.
  NotifyIcon(NIM_MODIFY);
}

void TQzCustomTrayIcon::SetBalloonTitle(const std::string& Value) {
  if (Value == balloonTitle_) return;
  balloonTitle_ = Value;
  CopyText(notifyData_.szInfoTitle, sizeof notifyData_.szInfoTitle, Value);
  NotifyIcon(NIM_MODIFY);
}

void TQzCustomTrayIcon::SetTimerEnabled(bool enabled) {
  if (!window_) return;
  if (enabled && timerInterval_ > 0)
    SetTimer(window_, kAnimationTimerId, timerInterval_, nullptr);
  else
    KillTimer(window_, kAnimationTimerId);
  // Records the request even when an interval of 0 left no timer running.
  timerEnabled_ = enabled;
}

void TQzCustomTrayIcon::AnimateTimer(ui::TComponent* /*Sender*/) {
  if (OnAnimate) {
    const std::weak_ptr<bool> alive = alive_;
    Fire(OnAnimate, this);
    // An expired pointer means the handler destroyed the icon, so no member may be touched.
    if (alive.expired()) return;
  }
  // Steps one frame forward and wraps after the last: with 4 images the index runs 0, 1, 2, 3, 0.
  // Without a list it stays at 0.
  if (icons_ && iconIndex_ < ImageList_GetImageCount(icons_) - 1)
    SetIconIndex(iconIndex_ + 1);
  else
    SetIconIndex(0);
  // Covers the case where the index does not change, such as a single-image list going from 0 to
  // 0. In that case SetIconIndex returns before refreshing.
  RefreshIcon();
}

LRESULT CALLBACK TQzCustomTrayIcon::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TQzCustomTrayIcon*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  // Messages that arrive before the constructor sets the pointer, or after the destructor clears
  // it, go to DefWindowProc.
  if (!self) return DefWindowProcA(wnd, msg, wParam, lParam);
  // Once the pointer is set, no message reaches DefWindowProc. Each returns Result, which is 0
  // unless TrayWndProc sets it.
  TMessage message{msg, wParam, lParam, 0};
  // An exception must not unwind through the system's code that called us.
  try {
    if (msg == WM_TIMER && wParam == kAnimationTimerId)
      self->AnimateTimer(self);
    else
      self->TrayWndProc(message);
  } catch (const std::exception& error) {
    ShowError(error);
  }
  return message.Result;
}

void TQzCustomTrayIcon::TrayWndProc(TMessage& Message) {
  Message.Result = 0;
  if (Message.Msg == TrayIconCallbackMsg) {
    TrayCallback(static_cast<UINT>(Message.LParam));
  } else if (Message.Msg == WM_QUERYENDSESSION) {
    // 1 lets the session end.
    Message.Result = 1;
  } else if (Message.Msg == WM_ENDSESSION) {
    // A non-zero WParam means the session really ends, so the icon is removed.
    if (Message.WParam) NotifyIcon(NIM_DELETE);
  } else if (Message.Msg == TaskbarCreatedMsg) {
    // A new taskbar knows no icons, so a visible one is added again from the same record.
    if (visible_) NotifyIcon(NIM_ADD);
  }
}

void TQzCustomTrayIcon::TrayCallback(UINT mouseMessage) {
  // Everything is read now, when the message is handled, not when the user acted.
  const auto cursor = [] {
    POINT p{};
    GetCursorPos(&p);
    return p;
  };
  const std::weak_ptr<bool> alive = alive_;
  const auto gone = [&] { return alive.expired(); };
  POINT p;
  switch (mouseMessage) {
    case WM_MOUSEMOVE:
      p = cursor();
      Fire(OnMouseMove, this, ShiftStateFromKeys(), p.x, p.y);
      break;
    case WM_LBUTTONDOWN:
      p = cursor();
      // clickPending_ is armed only if the icon survived OnMouseDown. OnClick then fires on the
      // next left release.
      Fire(OnMouseDown, this, ui::TMouseButton::mbLeft, ShiftStateFromKeys() | MK_LBUTTON, p.x, p.y);
      if (gone()) return;
      clickPending_ = true;
      break;
    case WM_LBUTTONUP: {
      const ui::TShiftState shift = ShiftStateFromKeys() | MK_LBUTTON;
      p = cursor();
      if (clickPending_ && OnClick) {
        Fire(OnClick, this);
        if (gone()) return;
        clickPending_ = false;
      }
      Fire(OnMouseUp, this, ui::TMouseButton::mbLeft, shift, p.x, p.y);
      break;
    }
    // Double-clicks of all three buttons raise the same OnDblClick, which carries no button.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      Fire(OnDblClick, this);
      break;
    case WM_RBUTTONDOWN:
      p = cursor();
      Fire(OnMouseDown, this, ui::TMouseButton::mbRight, ShiftStateFromKeys() | MK_RBUTTON, p.x, p.y);
      break;
    case WM_RBUTTONUP:
      p = cursor();
      Fire(OnMouseUp, this, ui::TMouseButton::mbRight, ShiftStateFromKeys() | MK_RBUTTON, p.x, p.y);
      // The menu shows at the cursor read before OnMouseUp ran, and only if that handler left both
      // the icon and the menu in place.
      if (gone() || !PopupMenu) return;
      {
        // A menu of a window that is not in the foreground stays open when the user clicks elsewhere.
        SetForegroundWindow(ApplicationWindow());
        // Handlers that run while messages are pumped may free the icon or clear PopupMenu, hence
        // the second check.
        ProcessMessages();
        if (gone() || !PopupMenu) return;
        PopupMenu->SetAutoPopup(false);
        // Records the icon's owner as the component the menu was popped up for.
        PopupMenu->SetPopupComponent(Owner());
        PopupMenu->Popup(p.x, p.y);
      }
      break;
    case WM_MBUTTONDOWN:
      p = cursor();
      Fire(OnMouseDown, this, ui::TMouseButton::mbMiddle, ShiftStateFromKeys() | MK_MBUTTON, p.x, p.y);
      break;
    case WM_MBUTTONUP:
      p = cursor();
      Fire(OnMouseUp, this, ui::TMouseButton::mbMiddle, ShiftStateFromKeys() | MK_MBUTTON, p.x, p.y);
      break;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
      // The balloon is gone, so later NIM_MODIFY calls no longer carry it.
      notifyData_.uFlags &= ~NIF_INFO;
      break;
    // Other callback messages are ignored.
    default:
      break;
  }
}
