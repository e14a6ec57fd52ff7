#include "Forms.h"

#include <algorithm>

#include "StdControls.h"

namespace ui {

namespace {

constexpr char kApplicationClass[] = "TApplication";
// Posted to a form that freed itself from its close (caFree): it is deleted once its own
// message handling has unwound.
const UINT kReleaseMessage = RegisterWindowMessageA("ui.ReleaseForm");

std::string ExeBaseName() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  name = name.substr(name.find_last_of("\\/") + 1);
  return name.substr(0, name.find_last_of('.'));
}

// Every control below parent, windowed and windowless, in creation order.
template <class F>
bool ForEachControl(const TWinControl& parent, F&& visit) {
  for (TControl* child : parent.Controls()) {
    if (visit(child)) return true;
    if (auto* container = dynamic_cast<TWinControl*>(child))
      if (ForEachControl(*container, visit)) return true;
  }
  return false;
}

// The thread's windows that a modal loop disables, and enables again at its end.
class DisabledWindows {
 public:
  explicit DisabledWindows(HWND except) : except_(except) {
    EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
  }
  DisabledWindows(const DisabledWindows&) = delete;
  DisabledWindows& operator=(const DisabledWindows&) = delete;
  ~DisabledWindows() {
    for (HWND wnd : windows_)
      if (IsWindow(wnd)) EnableWindow(wnd, TRUE);
  }

 private:
  static BOOL CALLBACK Collect(HWND wnd, LPARAM param) {
    auto* self = reinterpret_cast<DisabledWindows*>(param);
    if (wnd != self->except_ && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
      EnableWindow(wnd, FALSE);
      self->windows_.push_back(wnd);
    }
    return TRUE;
  }
  HWND except_;
  std::vector<HWND> windows_;
};

}  // namespace

void ShowException(const std::exception& error) { Application().ShowException(error); }

// ---- TForm

TForm::TForm(TComponent* Owner, const TFormParams& params) : TWinControl(Owner, nullptr) {
  TControl::SetVisible(false);
  SetCaption(params.Caption);
  SetFont(params.Font);
  SetColor(clBtnFace);

  TCreateParams create;
  create.Style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  create.ExStyle = WS_EX_CONTROLPARENT;
  if (params.BorderIcons & biSystemMenu) create.Style |= WS_SYSMENU;
  switch (params.BorderStyle) {
    case TBorderStyle::bsDialog:
      // A dialog frame shows neither minimize nor maximize box, which leaves room for help.
      create.ExStyle |= WS_EX_DLGMODALFRAME;
      if (params.BorderIcons & biHelp) create.ExStyle |= WS_EX_CONTEXTHELP;
      break;
    case TBorderStyle::bsSizeable:
      create.Style |= WS_THICKFRAME;
      [[fallthrough]];
    case TBorderStyle::bsSingle:
      if (params.BorderIcons & biMinimize) create.Style |= WS_MINIMIZEBOX;
      if (params.BorderIcons & biMaximize) create.Style |= WS_MAXIMIZEBOX;
      break;
  }
  if (params.StayOnTop) create.ExStyle |= WS_EX_TOPMOST;
  create.ParentWindow = Application().Handle();

  RECT frame{0, 0, params.ClientWidth, params.ClientHeight};
  AdjustWindowRectEx(&frame, create.Style, FALSE, create.ExStyle);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  int left = params.Left;
  int top = params.Top;
  if (params.Position == TPosition::poScreenCenter) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    left = work.left + (work.right - work.left - width) / 2;
    top = work.top + (work.bottom - work.top - height) / 2;
  }
  CreateHandle(create, left, top, width, height);
  if (Application().Icon()) SetIcon(Application().Icon());
}

TForm::~TForm() { Application().FormDestroyed(this); }

void TForm::Changed(Change what) {
  if (what != Change::Visible || !Handle()) {
    TWinControl::Changed(what);
    return;
  }
  if (Visible()) {
    if (Application().MainForm() == this) ShowWindow(Application().Handle(), SW_SHOWNA);
    ShowWindow(Handle(), SW_SHOWNORMAL);
  } else {
    ShowWindow(Handle(), SW_HIDE);
  }
}

void TForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TForm::BringToFront() {
  if (!Handle()) return;
  SetForegroundWindow(Handle());
  BringWindowToTop(Handle());
}

void TForm::SetIcon(HICON icon) {
  icon_ = icon;
  SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void TForm::SetActiveControl(TWinControl* control) {
  focus_ = control ? control->Handle() : nullptr;
  if (control && GetActiveWindow() == Handle()) control->SetFocus();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (Application().MainForm() == this) {
    Application().Terminate();
  } else if (action == TCloseAction::caHide) {
    Hide();
  } else if (action == TCloseAction::caMinimize) {
    ShowWindow(Handle(), SW_MINIMIZE);
  } else {
    releasing_ = true;
    PostMessageA(Handle(), kReleaseMessage, 0, 0);
  }
}

int TForm::ShowModal() {
  HWND previous = GetActiveWindow();
  if (GetCapture()) ReleaseCapture();
  modal_ = true;
  modalResult_ = mrNone;
  {
    DisabledWindows disabled(Handle());
    Show();
    while (modalResult_ == mrNone) {
      Application().HandleMessage();
      if (Application().Terminated()) {
        modalResult_ = mrCancel;
        break;
      }
      if (modalResult_ == mrNone) continue;
      // The loop's own close: the form may still refuse it, or keep it from ending.
      TCloseAction action = CloseQuery() ? TCloseAction::caHide : TCloseAction::caNone;
      if (action != TCloseAction::caNone && OnClose) OnClose(this, action);
      if (action == TCloseAction::caNone) modalResult_ = mrNone;
    }
    // Re-enable the others before hiding, so the system activates one of them.
  }
  Hide();
  modal_ = false;
  if (previous && IsWindow(previous)) SetActiveWindow(previous);
  return modalResult_;
}

TButton* TForm::FindButton(bool isDefault) const {
  TButton* found = nullptr;
  ForEachControl(*this, [&](TControl* control) {
    auto* button = dynamic_cast<TButton*>(control);
    if (button && (isDefault ? button->Default() : button->Cancel)) found = button;
    return found != nullptr;
  });
  return found;
}

bool TForm::DialogChar(char ch) {
  ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ForEachControl(*this, [&](TControl* control) {
    if (!control->Showing() || !control->Enabled() || AcceleratorOf(control->Caption()) != ch)
      return false;
    if (auto* label = dynamic_cast<TLabel*>(control)) {
      if (!label->FocusControl || !label->FocusControl->Showing()) return false;
      label->FocusControl->SetFocus();
      return true;
    }
    if (auto* check = dynamic_cast<TCheckBox*>(control)) {
      check->SetFocus();
      check->SetChecked(!check->Checked());
      return true;
    }
    if (auto* button = dynamic_cast<TButton*>(control)) {
      button->SetFocus();
      button->Click();
      return true;
    }
    return false;
  });
}

bool TForm::DialogKey(const MSG& msg) {
  if (msg.message == WM_SYSCHAR) {
    // A control this layer does not know (a hotkey capture edit) gets Alt+letter itself.
    if (GetFocus() && !FindControl(GetFocus())) return false;
    return DialogChar(static_cast<char>(msg.wParam));
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
    // Context help for the focused control, as the system's F1 handling would ask for it.
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = GetFocus() ? GetFocus() : Handle();
    info.iCtrlId = GetDlgCtrlID(static_cast<HWND>(info.hItemHandle));
    GetCursorPos(&info.MousePos);
    SendMessageA(Handle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return true;
  }
  return IsDialogMessageA(Handle(), const_cast<MSG*>(&msg)) != FALSE;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_QUERYENDSESSION:
      return CloseQuery();
    case DM_GETDEFID:
      return FindButton(true) ? MAKELRESULT(IDOK, DC_HASDEFID) : 0;
    case WM_COMMAND:
      // Enter and Escape, as the dialog manager reports them.
      if (lParam == 0 || !FindControl(reinterpret_cast<HWND>(lParam))) {
        WORD id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
          TButton* button = FindButton(id == IDOK);
          if (button && button->Showing() && button->Enabled()) button->Click();
          return 0;
        }
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle(), focus)) focus_ = focus;
      } else {
        if (!focus_ || !IsWindow(focus_) || !IsChild(Handle(), focus_) ||
            !IsWindowVisible(focus_) || !IsWindowEnabled(focus_))
          focus_ = GetNextDlgTabItem(Handle(), nullptr, FALSE);
        if (focus_) ::SetFocus(focus_);
      }
      return 0;
    default:
      if (msg == kReleaseMessage) {
        // Any program can post the registered message: only the form's own close frees it.
        if (releasing_) delete this;
        return 0;
      }
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

// ---- TApplicationEvents

TApplicationEvents::TApplicationEvents(TComponent* Owner) : TComponent(Owner) {
  Application().events_.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  auto& events = Application().events_;
  events.erase(std::remove(events.begin(), events.end(), this), events.end());
}

// ---- TApplication

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::Initialize() { Handle(); }

HWND TApplication::Handle() {
  if (handle_) return handle_;
  static const ATOM atom = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kApplicationClass;
    return RegisterClassExA(&wc);
  }();
  (void)atom;
  if (title_.empty()) title_ = ExeBaseName();
  if (!icon_) icon_ = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  // No size of its own: it exists for the taskbar button and to be found by a second start.
  handle_ = CreateWindowExA(0, kApplicationClass, title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  return handle_;
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title_.c_str());
}

LRESULT CALLBACK TApplication::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A menu's own loop dispatches what is posted here straight to this procedure, past
  // OnMessage: a request of another start would be lost while the user looks at a menu.
  TApplication& app = Application();
  if (app.menus_ > 0 && msg >= WM_USER && msg < 0xC000) {
    MSG request{};
    request.hwnd = wnd;
    request.message = msg;
    request.wParam = wParam;
    request.lParam = lParam;
    app.deferred_.push_back(request);
    EndMenu();
    return 0;
  }
  if (msg == WM_CLOSE) {
    if (TForm* main = Application().mainForm_) main->Close();
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

void TApplication::MenuClosed() {
  if (--menus_ > 0) return;
  for (const MSG& msg : deferred_) PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  deferred_.clear();
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    quitPosted_ = false;
    MarkEnding();
    return true;
  }
  try {
    bool handled = false;
    // A handler may free its events object: walk a copy.
    std::vector<TApplicationEvents*> events = events_;
    for (TApplicationEvents* e : events) {
      if (std::find(events_.begin(), events_.end(), e) != events_.end() && e->OnMessage)
        e->OnMessage(msg, handled);
    }
    if (handled) return true;
    // An accelerator runs a button's or check box's click right here, outside any window
    // procedure: what it throws is shown like a mouse click's.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.hwnd) {
      auto* form = dynamic_cast<TForm*>(TWinControl::FindControl(GetAncestor(msg.hwnd, GA_ROOT)));
      if (form && form->DialogKey(msg)) return true;
    }
  } catch (const std::exception& error) {
    ShowException(error);
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg) && !terminated_) WaitMessage();
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::Run() {
  terminated_ = false;
  Handle();
  // A loop run again (tests do) serves again; one terminated before it began does not.
  if (!quitPosted_) RemovePropA(handle_, ApplicationEndingProperty);
  if (ShowMainForm && mainForm_) mainForm_->Show();
  while (!terminated_) HandleMessage();
  while (!forms_.empty()) {
    std::unique_ptr<TForm> form = std::move(forms_.back());
    forms_.pop_back();
    form.reset();
  }
  // The loop can be run again (tests do).
  terminated_ = false;
}

void TApplication::Terminate() {
  // At once: a request posted from now on comes before the quit and would be lost.
  MarkEnding();
  quitPosted_ = true;
  PostQuitMessage(0);
}

void TApplication::MarkEnding() {
  if (handle_) SetPropA(handle_, ApplicationEndingProperty, reinterpret_cast<HANDLE>(1));
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->get() == form) {
      (void)it->release();  // it is being destroyed already
      forms_.erase(it);
      break;
    }
  }
}

void TApplication::ShowException(const std::exception& error) {
  ::MessageBoxA(GetActiveWindow(), error.what(), title_.c_str(), MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return ::MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(), flags);
}

bool ApplicationEnding(HWND window) { return GetPropA(window, ApplicationEndingProperty) != nullptr; }

void ShowMessage(const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), Application().Title().c_str(), MB_OK);
}

}  // namespace ui
