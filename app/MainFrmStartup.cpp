// How the running instance hears a second start, and how it ends.
#include "HiddenAppInfo.h"
#include "MainFrm.h"
#include "PassQuery.h"
#include "ProgramsGroup.h"
#include "SingleInstance.h"

void TMainForm::AppEvents1Message(MSG& Msg, bool& Handled) {
  if (Msg.message == WM_SHUTDOWNINSTANCE) {
    Handled = true;
    WMShutdownInstance();
  }
  if (Msg.message == WM_SHOWINSTANCE) {
    if (!Visible() && !CheckSettingsPassword()) return;
    Show();
  }
}

void TMainForm::WMShutdownInstance() {
  Closing = true;
  Close();
}

void TMainForm::WMShowWindow(WPARAM wParam) {
  // Called after the platform's own handling: enabled exactly while shown.
  SetEnabled(wParam != 0);
}

namespace {

// Shown and enabled while everything else of the thread is disabled: the window of a modal
// loop. Neither the held window nor the application window.
bool HoldsModal(HWND w, HWND held) {
  return w && w != held && w != ui::Application().Handle() && IsWindowVisible(w) && IsWindowEnabled(w) &&
         GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId();
}

struct ModalSearch {
  HWND held;
  HWND found;
};

BOOL CALLBACK FindModal(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<ModalSearch*>(data);
  if (!HoldsModal(w, search->held)) return TRUE;
  search->found = w;
  return FALSE;
}

// The window of this thread that holds the others while a modal loop runs, the active one
// first; 0 when there is none.
HWND HoldingModal(HWND held) {
  if (HWND active = GetActiveWindow(); HoldsModal(active, held)) return active;
  ModalSearch search{held, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindModal, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

void TMainForm::FormCloseQuery(ui::TComponent*, bool& CanClose) {
  if (Closing) {
    CanClose = true;
    return;
  }
  if (!IsWindowVisible(Handle())) {
    CanClose = true;
    return;
  }
  // Shown but held by a modal of its own (its close question, the password asked after it,
  // one of its dialogs): a box owned by this window would enable it again as it closes,
  // under the modal still open and without the password. The modal owns the question then.
  HWND owner = Handle();
  UINT modality = MB_APPLMODAL;
  if (!IsWindowEnabled(owner)) {
    owner = HoldingModal(Handle());
    // None in sight (one still on its way): a box of the whole thread enables again only
    // the windows it disabled itself, so the held window stays held, and a log-off is
    // still asked rather than refused.
    if (!owner) modality = MB_TASKMODAL;
  }
  const auto hasHiddenPrograms = [this] {
    if (HiddenApps && HiddenApps->Count() > 0) return true;
    for (const TProgramsGroup* group : Groups)
      if (group && group->Hidden) return true;
    return false;
  };
  std::string text = "Do you want to keep Velmora running in background?\n\rRecommened answer: Yes";
  if (hasHiddenPrograms())
    text += "\n\rWARNING: the hidden programs will be unavailable. To show hidden programs, click Cancel";
  CloseAnswer = MessageBoxA(owner, text.c_str(), ui::Application().Title().c_str(), MB_YESNOCANCEL | MB_ICONQUESTION | modality);
  switch (CloseAnswer) {
    case IDYES:
      ShowWindow(ui::Application().Handle(), SW_HIDE);
      ShowWindow(Handle(), SW_HIDE);
      SetVisible(false);
      CanClose = false;
      break;
    case IDNO:
      CanClose = true;
      break;
    case IDCANCEL:
      CanClose = false;
      break;
    default:
      // The box could not be shown: the close goes ahead.
      break;
  }
}

void TMainForm::FormClose(ui::TComponent*, ui::TCloseAction&) {
  if (frmPassQuery) frmPassQuery->Close();
}

void TMainForm::Close1Click(ui::TComponent*) {
  // Chosen again while its question or the password after it is still open: the window is
  // visible then only to ask, and that question is the one the user answers.
  if (AskingToClose) return;
  AskingToClose = true;
  const bool wasVisible = Visible();
  ShowWindow(ui::Application().Handle(), SW_SHOW);
  ShowWindow(Handle(), SW_SHOW);
  SetVisible(true);
  CloseAnswer = 0;
  Close();
  if (CloseAnswer == IDCANCEL && !wasVisible && !CheckSettingsPassword()) {
    ShowWindow(ui::Application().Handle(), SW_HIDE);
    ShowWindow(Handle(), SW_HIDE);
    SetVisible(false);
  }
  AskingToClose = false;
}
