// The password gates and the change of password in this process, driven inside their modal
// loops; and a screenshot of each password dialog (<build>/screenshots/pass*.png).
// This exe lies beside a hook library without STOPHOOKS, so the settings window binds no hooks.
// Every gate hides its dialog, and without a window manager Wine waits 2 s for one to
// withdraw each hidden managed window: scripts/wine-env makes this program's windows
// unmanaged (what the program sees is the same).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"
#include "MainFrm.h"
#include "PassChange.h"
#include "PassQuery.h"
#include "PassQuery2.h"
#include "Timer.h"
#include "md5.h"

namespace {

using namespace std::chrono_literals;
using apptest::SettingsFileGuard;

// A visible top-level form of this process with this caption, as the layer knows it.
template <class T>
T* OpenForm(const char* caption) {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (apptest::ProcessOf(w) != GetCurrentProcessId() || !IsWindowVisible(w) || apptest::WindowText(w) != caption)
      continue;
    if (auto* form = dynamic_cast<T*>(ui::TWinControl::FindControl(w))) return form;
  }
  return nullptr;
}

// This process's visible message box, 0 when none is open.
HWND OpenMessageBox() {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (apptest::ProcessOf(w) == GetCurrentProcessId() && std::string(cls) == "#32770" && IsWindowVisible(w))
      return w;
  }
  return nullptr;
}

// Keys as the message loop gets them from the keyboard.
void Type(const ui::TEdit* edit, const std::string& text) {
  for (char c : text) PostMessageA(edit->Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
}
void PressKey(const ui::TWinControl* focused, WPARAM key) { PostMessageA(focused->Handle(), WM_KEYDOWN, key, 1); }
// A click on a button as its parent hears it.
void Click(const ui::TForm* form, const ui::TButton* button) {
  PostMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button->Handle()), BN_CLICKED),
               reinterpret_cast<LPARAM>(button->Handle()));
}

// Acts inside a modal loop that the test then starts: a timer of this thread runs the steps
// one after the other, each once its condition holds. A script that stalls closes every
// dialog it can find, so the test ends with a failure instead of hanging.
class Script {
 public:
  Script() : timer_(nullptr, 20, true), giveUp_(nullptr, 15000, true) {
    timer_.OnTimer = [this](ui::TComponent*) { Tick(); };
    giveUp_.OnTimer = [this](ui::TComponent*) {
      giveUp_.SetEnabled(false);
      ADD_FAILURE() << "the script stalled at step " << next_;
      next_ = steps_.size();
      if (HWND box = OpenMessageBox()) PostMessageA(box, WM_COMMAND, IDOK, 0);
      for (const char* caption : {"Checking Access", "Change Password"})
        if (auto* form = OpenForm<ui::TForm>(caption)) PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
    };
  }
  Script& When(std::function<bool()> condition, std::function<void()> action) {
    steps_.push_back({std::move(condition), std::move(action)});
    return *this;
  }
  bool Finished() const { return next_ == steps_.size(); }

 private:
  void Tick() {
    if (next_ >= steps_.size() || !steps_[next_].condition()) return;
    // The action may open a loop of its own, in which this timer fires again.
    auto action = steps_[next_++].action;
    action();
  }
  struct Step {
    std::function<bool()> condition;
    std::function<void()> action;
  };
  std::vector<Step> steps_;
  size_t next_ = 0;
  ui::TTimer timer_;
  ui::TTimer giveUp_;
};

class Passwords : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::Application().Initialize();
    ui::Application().SetTitle("Velmora");
  }
  void SetUp() override { form_.reset(new TMainForm(nullptr)); }
  void TearDown() override { form_.reset(); }

  TfrmPassQuery2* Dialog() const { return OpenForm<TfrmPassQuery2>("Checking Access"); }

  SettingsFileGuard settings_;
  std::unique_ptr<TMainForm> form_;
};

// The two gates differ only in their flag.
struct Gate {
  const char* name;
  bool TMainForm::*flag;
  bool (TMainForm::*check)();
};
const Gate kGates[] = {{"settings", &TMainForm::ProtectProgram, &TMainForm::CheckSettingsPassword},
                       {"hidden", &TMainForm::ProtectHidden, &TMainForm::CheckHiddenPassword}};

TEST_F(Passwords, GateWithItsFlagOffAnswersYesAtOnce) {
  form_->PasswordHash = "";  // would match nothing
  for (const Gate& gate : kGates) {
    SCOPED_TRACE(gate.name);
    form_->ProtectProgram = form_->ProtectHidden = true;
    (*form_).*gate.flag = false;
    // No dialog, so no loop: nothing could answer one.
    EXPECT_TRUE(((*form_).*gate.check)());
    EXPECT_EQ(Dialog(), nullptr);
  }
}

TEST_F(Passwords, GateAnswersOnlyTheRightPassword) {
  enum Act { TypeSecret, TypeWrong, Ok, Enter, Cancel, Escape, CloseButton, WrongAnswered };
  struct Case {
    const char* name;
    std::string storedHash;
    std::vector<Act> acts;
    bool expected;
  };
  const std::string secret = PasswordHashOf("secret");
  const std::string lower = [&] {
    std::string text = secret;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }();
  const Case cases[] = {
      {"right password, OK", secret, {TypeSecret, Ok}, true},
      {"right password, Enter", secret, {TypeSecret, Enter}, true},
      {"wrong password, then the right one", secret, {TypeWrong, Ok, WrongAnswered, TypeSecret, Ok}, true},
      {"wrong password, then Cancel", secret, {TypeWrong, Enter, WrongAnswered, Cancel}, false},
      {"Cancel", secret, {TypeSecret, Cancel}, false},
      {"Escape", secret, {TypeSecret, Escape}, false},
      {"close button", secret, {TypeSecret, CloseButton}, false},
      {"empty stored hash, empty entry", "", {Ok, WrongAnswered, Cancel}, false},
      {"empty stored hash, some entry", "", {TypeSecret, Ok, WrongAnswered, Escape}, false},
      {"stored hash in lower case", lower, {TypeSecret, Ok, WrongAnswered, Cancel}, false},
  };
  for (const Gate& gate : kGates) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(gate.name) + " gate, " + c.name);
      form_->ProtectProgram = form_->ProtectHidden = false;
      (*form_).*gate.flag = true;
      form_->PasswordHash = c.storedHash;
      Script script;
      script.When([&] { return Dialog() != nullptr; }, [] {});
      for (Act act : c.acts) {
        switch (act) {
          case TypeSecret:
          case TypeWrong: {
            const std::string text = act == TypeSecret ? "secret" : "Secret";
            script.When([] { return true; }, [this, text] { Type(Dialog()->Edit1, text); });
            break;
          }
          case Ok:
            script.When([] { return true; }, [this] { Click(Dialog(), Dialog()->BitBtn1); });
            break;
          case Cancel:
            script.When([] { return true; }, [this] { Click(Dialog(), Dialog()->BitBtn2); });
            break;
          case Enter:
          case Escape:
            script.When([] { return true; }, [this, act] { PressKey(Dialog()->Edit1, act == Enter ? VK_RETURN : VK_ESCAPE); });
            break;
          case CloseButton:
            script.When([] { return true; }, [this] { PostMessageA(Dialog()->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); });
            break;
          case WrongAnswered:
            script.When([] { return OpenMessageBox() != nullptr; }, [this] {
              HWND box = OpenMessageBox();
              EXPECT_EQ(apptest::MessageBoxText(box), "Error! Password incorrect!");
              EXPECT_EQ(apptest::WindowText(box), "Velmora");
              EXPECT_EQ(GetWindow(box, GW_OWNER), Dialog()->Handle());
              EXPECT_EQ(apptest::MessageBoxIcon(box), LoadIconA(nullptr, IDI_ERROR));
              PostMessageA(box, WM_COMMAND, IDOK, 0);
            });
            // The dialog stays, with its entry emptied and focused.
            script.When([] { return OpenMessageBox() == nullptr; }, [this] {
              ASSERT_NE(Dialog(), nullptr);
              EXPECT_EQ(Dialog()->Edit1->Text(), "");
              EXPECT_TRUE(Dialog()->Edit1->Focused());
            });
            break;
        }
      }
      EXPECT_EQ(((*form_).*gate.check)(), c.expected);
      EXPECT_TRUE(script.Finished());
      EXPECT_EQ(Dialog(), nullptr);
    }
  }
}

// A hook event while the dialog is open asks again: a second dialog on top of the first.
// Each call gets its own dialog's answer, and the outer one still works after the inner.
TEST_F(Passwords, NestedGatesKeepTheirOwnAnswers) {
  form_->ProtectHidden = true;
  form_->PasswordHash = PasswordHashOf("secret");
  auto dialogs = [] {
    int count = 0;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
      count += apptest::ProcessOf(w) == GetCurrentProcessId() && IsWindowVisible(w) &&
               apptest::WindowText(w) == "Checking Access";
    return count;
  };
  TfrmPassQuery2* outer = nullptr;
  int inner = -1;
  Script script;
  script.When([&] { return Dialog() != nullptr; }, [&] {
    outer = Dialog();
    inner = form_->CheckHiddenPassword();
  });
  script.When([&] { return dialogs() == 2; }, [&] {
    ASSERT_NE(Dialog(), outer);
    Type(Dialog()->Edit1, "secret");
    PressKey(Dialog()->Edit1, VK_RETURN);
  });
  script.When([&] { return inner != -1; }, [&] {
    ASSERT_EQ(Dialog(), outer);
    EXPECT_EQ(dialogs(), 1);
    Type(outer->Edit1, "secret");
    Click(outer, outer->BitBtn2);
  });
  EXPECT_FALSE(form_->CheckHiddenPassword());
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(dialogs(), 0);
}

TEST_F(Passwords, AccessDialogIsCentredAndOnTop) {
  form_->ProtectHidden = true;
  Script script;
  script.When([&] { return Dialog() != nullptr; }, [&] {
    HWND dialog = Dialog()->Handle();
    RECT client, window, work;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(client.right, 321);
    EXPECT_EQ(client.bottom, 87);
    EXPECT_NEAR((window.left + window.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, (work.top + work.bottom) / 2, 1);
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(Dialog()->Edit1->Focused());
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(fixtures::SaveScreenshot(dialog, "passquery2"));
    PressKey(Dialog()->Edit1, VK_ESCAPE);
  });
  EXPECT_FALSE(form_->CheckHiddenPassword());
  EXPECT_TRUE(script.Finished());
}

// The change dialog: Enter is no OK button, different entries are refused, and the accepted
// password's hash reaches the settings file at once, to stay there whatever the settings
// window does next. The password itself is never written.
TEST_F(Passwords, ChangedPasswordIsStoredAtOnceAsItsHash) {
  settings_.Write("[Main]\r\nPasswordHash=" + PasswordHashOf("old") + "\r\nProtectHidden=1\r\n");
  form_.reset(new TMainForm(nullptr));
  auto changeDialog = [] { return OpenForm<TfrmPaswordCh>("Change Password"); };
  Script script;
  script.When([&] { return changeDialog() != nullptr; }, [&] {
    TfrmPaswordCh* d = changeDialog();
    EXPECT_TRUE(d->Edit1->Focused());
    RedrawWindow(d->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(fixtures::SaveScreenshot(d->Handle(), "passchange"));
    Type(d->Edit1, "Secret");
    Type(d->Edit2, "secre");
    PressKey(d->Edit2, VK_RETURN);
    Type(d->Edit2, "t");  // handled after the Enter: the queue keeps the order
  });
  script.When([&] { return changeDialog()->Edit2->Text() == "secret"; }, [&] {
    EXPECT_EQ(OpenMessageBox(), nullptr) << "Enter pressed OK";
    EXPECT_FALSE(changeDialog()->Accepted);
    Click(changeDialog(), changeDialog()->BitBtn1);
  });
  script.When([] { return OpenMessageBox() != nullptr; }, [&] {
    HWND box = OpenMessageBox();
    EXPECT_EQ(apptest::MessageBoxText(box), "Passwords are not equal");
    EXPECT_EQ(apptest::WindowText(box), "Velmora");
    EXPECT_EQ(GetWindow(box, GW_OWNER), changeDialog()->Handle());
    EXPECT_EQ(apptest::MessageBoxIcon(box), LoadIconA(nullptr, IDI_ERROR));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  });
  script.When([] { return OpenMessageBox() == nullptr; }, [&] {
    TfrmPaswordCh* d = changeDialog();
    EXPECT_EQ(d->Edit1->Text(), "Secret");
    EXPECT_EQ(d->Edit2->Text(), "secret");
    d->Edit2->SetText("Secret");
    Click(d, d->BitBtn1);
  });
  form_->btnChangePasswordClick(form_->btnChangePassword);
  ASSERT_TRUE(script.Finished());

  const std::string hash = PasswordHashOf("Secret");
  auto stored = [] {
    char value[64] = {};
    GetPrivateProfileStringA("Main", "PasswordHash", "", value, sizeof value, GetSettingsFileName().c_str());
    return std::string(value);
  };
  EXPECT_EQ(stored(), hash);
  EXPECT_EQ(form_->PasswordHash, hash);
  EXPECT_FALSE(form_->btnApply->Enabled());
  // Cancelling the settings window reloads the settings, the new hash among them.
  form_->btnCancelClick(form_->btnCancel);
  EXPECT_EQ(form_->PasswordHash, hash);
  EXPECT_EQ(stored(), hash);
  EXPECT_TRUE(form_->ProtectHidden) << "changing the password switched the protection";
  form_->SaveSettings();
  EXPECT_EQ(settings_.Read().value_or("").find("Secret"), std::string::npos) << "the password itself was written";

  // Escape leaves the stored password alone.
  Script escape;
  escape.When([&] { return changeDialog() != nullptr; }, [&] {
    Type(changeDialog()->Edit1, "other");
    Type(changeDialog()->Edit2, "other");
    PressKey(changeDialog()->Edit2, VK_ESCAPE);
  });
  form_->btnChangePasswordClick(form_->btnChangePassword);
  EXPECT_TRUE(escape.Finished());
  EXPECT_EQ(stored(), hash);
  EXPECT_EQ(form_->PasswordHash, hash);
}

// A log-off while a dialog of the shown settings window is open: the close question is
// asked over the dialog, which owns it, so that its closing enables the dialog again and
// leaves the settings window held beneath; No lets the log-off go.
TEST_F(Passwords, ALogOffWhileADialogIsOpenIsAskedOverTheDialog) {
  form_->Show();
  ASSERT_TRUE(IsWindowVisible(form_->Handle()));
  auto changeDialog = [] { return OpenForm<TfrmPaswordCh>("Change Password"); };
  LRESULT allowed = -1;
  Script script;
  script.When([&] { return changeDialog() != nullptr; },
              [&] { allowed = SendMessageA(form_->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF); });
  script.When([] { return OpenMessageBox() != nullptr; }, [&] {
    HWND box = OpenMessageBox();
    EXPECT_EQ(GetWindow(box, GW_OWNER), changeDialog()->Handle());
    EXPECT_FALSE(IsWindowEnabled(form_->Handle()));
    PostMessageA(box, WM_COMMAND, IDNO, 0);
  });
  script.When([] { return OpenMessageBox() == nullptr; }, [&] {
    EXPECT_FALSE(IsWindowEnabled(form_->Handle())) << "the settings window is usable under its dialog";
    EXPECT_TRUE(IsWindowEnabled(changeDialog()->Handle()));
    PostMessageA(changeDialog()->Handle(), WM_CLOSE, 0, 0);
  });
  form_->btnChangePasswordClick(form_->btnChangePassword);
  ASSERT_TRUE(script.Finished());
  EXPECT_NE(allowed, 0) << "the log-off was refused without a question";
  EXPECT_EQ(form_->CloseAnswer, IDNO);
}

// A log-off while the shown settings window is held with no modal of its own in sight: the
// question is asked all the same, and its closing leaves the window held.
TEST_F(Passwords, ALogOffWhileTheWindowIsHeldWithNoModalInSightIsStillAsked) {
  form_->Show();
  ASSERT_TRUE(IsWindowVisible(form_->Handle()));
  EnableWindow(form_->Handle(), FALSE);
  Script script;
  script.When([] { return OpenMessageBox() != nullptr; }, [&] {
    EXPECT_FALSE(IsWindowEnabled(form_->Handle()));
    PostMessageA(OpenMessageBox(), WM_COMMAND, IDNO, 0);
  });
  const LRESULT allowed = SendMessageA(form_->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  EXPECT_TRUE(script.Finished());
  EXPECT_NE(allowed, 0) << "the log-off was refused without a question";
  EXPECT_EQ(form_->CloseAnswer, IDNO);
  EXPECT_FALSE(IsWindowEnabled(form_->Handle())) << "the box enabled the held window";
}

// Two empty entries are equal: the empty password is a password like any other, and from
// then on an empty entry opens the gates. Saving the settings leaves the stored hash to the
// change of password alone, even when the window's own copy differs from the file's.
TEST_F(Passwords, EmptyNewPasswordIsStoredAndSavingNeverWritesTheHash) {
  settings_.Write("[Main]\r\nPasswordHash=" + PasswordHashOf("old") + "\r\nProtectHidden=1\r\n");
  form_.reset(new TMainForm(nullptr));
  Script change;
  change.When([] { return OpenForm<TfrmPaswordCh>("Change Password") != nullptr; }, [&] {
    TfrmPaswordCh* d = OpenForm<TfrmPaswordCh>("Change Password");
    Click(d, d->BitBtn1);
  });
  form_->btnChangePasswordClick(form_->btnChangePassword);
  ASSERT_TRUE(change.Finished());
  const std::string empty = PasswordHashOf("");
  EXPECT_EQ(empty, "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(form_->PasswordHash, empty);
  EXPECT_NE(settings_.Read().value_or("").find("PasswordHash=" + empty), std::string::npos);

  Script gate;
  gate.When([&] { return Dialog() != nullptr; }, [&] { Click(Dialog(), Dialog()->BitBtn1); });
  EXPECT_TRUE(form_->CheckHiddenPassword());
  EXPECT_TRUE(gate.Finished());

  form_->PasswordHash = PasswordHashOf("not in the file");
  form_->SaveSettings();
  const std::string file = settings_.Read().value_or("");
  EXPECT_NE(file.find("PasswordHash=" + empty), std::string::npos) << file;
  EXPECT_EQ(file.find(form_->PasswordHash), std::string::npos) << "saving wrote the window's hash";
}

TEST_F(Passwords, ScreenshotOfTheStartUpForm) {
  // Protected, so that its creation only waits for the password.
  form_.reset();
  settings_.Write("[Main]\r\nProtectProgram=1\r\n");
  std::unique_ptr<TfrmPassQuery> startUp(new TfrmPassQuery(nullptr));
  startUp->Show();
  ASSERT_TRUE(fixtures::WaitUntil([&] { return IsWindowVisible(startUp->Handle()) != FALSE; }));
  fixtures::PumpFor(200ms);
  RECT window;
  GetWindowRect(startUp->Handle(), &window);
  EXPECT_EQ(window.left, 541);
  EXPECT_EQ(window.top, 353);
  EXPECT_TRUE(fixtures::SaveScreenshot(startUp->Handle(), "passquery"));
}

}  // namespace
