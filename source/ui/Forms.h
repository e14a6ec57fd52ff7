// Forms, the application object and its application-level window.
//
// The rules the program relies on:
// - The application window is a top-level window of class "TApplication" whose title is the
//   application title; forms are owned by it, and it carries the taskbar button.
// - The first form whose creation through CreateForm completes becomes the main form. A form
//   created inside another's construction can therefore become main before its creator.
// - Closing the main form (close allowed) terminates the application, and from then on the
//   application window carries a mark that another process can read (ApplicationEnding).
// - Every message the thread's loops take from the queue (also inside ShowModal) passes the
//   OnMessage handlers of the TApplicationEvents objects before it is dispatched. A private
//   message (WM_USER to 0xBFFF) that reaches the application window while a popup menu is
//   open ends the menu and passes them once it has closed.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Control.h"

namespace ui {

class TButton;
class TForm;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseQueryEvent = std::function<void(TComponent* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TComponent* Sender, TCloseAction& Action)>;
using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;

constexpr int mrNone = 0;
constexpr int mrOk = IDOK;
constexpr int mrCancel = IDCANCEL;

enum class TBorderStyle { bsDialog, bsSingle, bsSizeable };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
enum class TPosition { poDesigned, poScreenCenter };

struct TFormParams {
  std::string Caption;
  int ClientWidth = 300;
  int ClientHeight = 200;
  int Left = 0;  // with poDesigned
  int Top = 0;
  TPosition Position = TPosition::poDesigned;
  TBorderStyle BorderStyle = TBorderStyle::bsDialog;
  unsigned BorderIcons = biSystemMenu;
  bool StayOnTop = false;
  TFont Font;
};

class TForm : public TWinControl {
 public:
  // The window exists when the constructor returns, hidden.
  TForm(TComponent* Owner, const TFormParams& params);
  ~TForm() override;

  // Visible is the form's own flag; SetVisible(true) shows the window (and, for the main form,
  // the application window), SetVisible(false) hides it.
  void Show();  // visible and in front
  void Hide() { SetVisible(false); }
  void BringToFront();

  // Asks OnCloseQuery (CanClose preset true) and, when allowed, OnClose (Action preset
  // caHide); then hides, frees or, for the main form, terminates the application. Inside
  // ShowModal it ends the modal loop instead.
  void Close();
  bool CloseQuery();

  // Runs a modal loop, with the thread's other windows disabled, until ModalResult is set.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }

  void SetIcon(HICON icon);  // not owned
  HICON Icon() const { return icon_; }

  // The control that gets the focus when the form is activated.
  void SetActiveControl(TWinControl* control);

  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

  // Enter and Escape on behalf of the focused control; Alt+letter (or a letter while a
  // button has the focus). True when the key was used.
  bool DialogKey(const MSG& msg);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Changed(Change what) override;

 private:
  bool DialogChar(char ch);
  TButton* FindButton(bool isDefault) const;
  int modalResult_ = mrNone;
  bool modal_ = false;
  bool releasing_ = false;
  HICON icon_ = nullptr;
  HWND focus_ = nullptr;
};

class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* Owner);
  ~TApplicationEvents() override;
  TMessageEvent OnMessage;
};

class TApplication {
 public:
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates the application window; forms call it for themselves when needed.
  void Initialize();
  HWND Handle();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  // The program's icon resource "MAINICON", once the window exists; nullptr without one.
  HICON Icon() const { return icon_; }
  void SetIcon(HICON icon) { icon_ = icon; }  // not owned

  // Whether Run shows the main form.
  bool ShowMainForm = true;
  TForm* MainForm() const { return mainForm_; }

  // Constructs a form owned by the application; when it completes and there is no main form
  // yet, it becomes the main form.
  template <class T, class... Args>
  T* CreateForm(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    forms_.emplace_back(form);
    if (!mainForm_) mainForm_ = form;
    return form;
  }

  // The message loop; returns when the application terminates. The forms it owns are freed
  // on return, newest first.
  void Run();
  // Ends the message loop. From here on the application window carries the ending mark
  // (ApplicationEnding): the application takes no more requests, and another start of it
  // must not take it for a running one.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The ending mark alone, for an application that still has something to say before it
  // ends: from here on another start waits for it to go instead of handing it a request.
  void MarkEnding();
  // Dispatches every waiting message, then returns.
  void ProcessMessages();
  // Dispatches one message, waiting for it when none is there.
  void HandleMessage();

  void ShowException(const std::exception& error);
  // MessageBoxA with the active form as owner.
  int MessageBox(const std::string& text, const std::string& caption, UINT flags);

 private:
  friend TApplication& Application();
  friend class TForm;
  friend class TApplicationEvents;
  friend class TPopupMenu;
  TApplication() = default;
  bool ProcessMessage(MSG& msg);
  void MenuOpened() { ++menus_; }
  void MenuClosed();
  void FormDestroyed(TForm* form);
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND handle_ = nullptr;
  std::string title_;
  HICON icon_ = nullptr;
  TForm* mainForm_ = nullptr;
  std::vector<std::unique_ptr<TForm>> forms_;
  std::vector<TApplicationEvents*> events_;
  bool terminated_ = false;
  bool quitPosted_ = false;  // by Terminate, until the loop takes the quit
  int menus_ = 0;
  std::vector<MSG> deferred_;  // the program's requests that ended a menu
};

// The one application object of the process.
TApplication& Application();

// The window property that marks an application window from Terminate on, and whether an
// application window, of this process or another, carries it: its application is ending.
constexpr char ApplicationEndingProperty[] = "ui.ApplicationEnding";
bool ApplicationEnding(HWND window);

// A plain message box: the message, an OK button, no icon, centred on the screen.
void ShowMessage(const std::string& text);

}  // namespace ui
