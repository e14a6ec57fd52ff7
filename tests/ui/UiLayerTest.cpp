// The behaviours of the UI layer that the program's forms rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CommonControls.h"
#include "Fixtures.h"
#include "Forms.h"
#include "Menus.h"
#include "MessageBoxCloser.h"
#include "StdControls.h"
#include "Timer.h"

using namespace ui;
using namespace std::chrono_literals;

namespace {

TFormParams Params(const std::string& caption) {
  TFormParams params;
  params.Caption = caption;
  params.ClientWidth = 300;
  params.ClientHeight = 200;
  params.Position = TPosition::poScreenCenter;
  return params;
}

// A form that records what happens to it.
class RecordingForm : public TForm {
 public:
  explicit RecordingForm(TComponent* owner = nullptr, const std::string& caption = "Recording")
      : TForm(owner, Params(caption)) {
    OnCloseQuery = [this](TComponent*, bool& canClose) {
      log.push_back("query");
      canClose = allowClose;
    };
    OnClose = [this](TComponent*, TCloseAction& action) {
      log.push_back("close");
      action = closeAction;
    };
  }
  bool allowClose = true;
  TCloseAction closeAction = TCloseAction::caHide;
  std::vector<std::string> log;
};

// A row's text as anyone reads it, with a buffer in this process.
std::string ShownText(HWND list, int row, int column) {
  char text[64] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

// A report list with a name and a path column, holding its rows or asking for them.
class NameAndPathList : public TListView {
 public:
  NameAndPathList(TWinControl* parent, bool ownerData)
      : TListView(nullptr, parent, 0, 0, 200, 100, Params(ownerData)) {
    AddColumn("Name", 100);
    AddColumn("Path", 100);
  }

 private:
  static TListViewParams Params(bool ownerData) {
    TListViewParams params;
    params.OwnerData = ownerData;
    return params;
  }
};

// Ends Application().Run() from inside the loop.
void TerminateSoon() {
  static TTimer* timer = nullptr;
  delete timer;
  timer = new TTimer(nullptr, 50, true);
  timer->OnTimer = [](TComponent*) {
    timer->SetEnabled(false);
    Application().Terminate();
  };
}

}  // namespace

TEST(ApplicationWindow, IsFoundByClassAndTitle) {
  Application().Initialize();
  Application().SetTitle("UiLayerTest title");
  HWND found = FindWindowA("TApplication", "UiLayerTest title");
  EXPECT_EQ(found, Application().Handle());
  RecordingForm form;
  // Forms belong to the application window, which carries the taskbar button.
  EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), Application().Handle());
}

TEST(Edit, OnChangeRunsForEveryChangeOfTextAndNeverForTheSameText) {
  RecordingForm form;
  TEdit edit(nullptr, &form, 10, 10, 100, 22);
  int changes = 0;
  edit.OnChange = [&](TComponent* sender) {
    EXPECT_EQ(sender, &edit);
    ++changes;
  };
  struct Step {
    const char* text;
    int expected;
  } steps[] = {{"one", 1}, {"one", 1}, {"two", 2}, {"", 3}, {"", 3}};
  for (const Step& step : steps) {
    edit.SetText(step.text);
    EXPECT_EQ(changes, step.expected) << step.text;
    EXPECT_EQ(edit.Text(), step.text);
  }
  // Typing goes the same way.
  SendMessageA(edit.Handle(), WM_CHAR, 'x', 0);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(edit.Text(), "x");
}

TEST(CheckBox, OnClickRunsWhenTheStateChangesByCodeOrByUser) {
  RecordingForm form;
  TCheckBox box(nullptr, &form, 10, 10, 100, 17, "&Box");
  int clicks = 0;
  box.OnClick = [&](TComponent*) { ++clicks; };
  box.SetChecked(false);
  EXPECT_EQ(clicks, 0);
  box.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  box.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  SendMessageA(box.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box.Checked());
}

TEST(CheckBox, DetachedHandlerDoesNotRun) {
  RecordingForm form;
  TCheckBox box(nullptr, &form, 10, 10, 100, 17, "Box");
  int clicks = 0;
  box.OnClick = [&](TComponent*) { ++clicks; };
  TNotifyEvent saved = box.OnClick;
  box.OnClick = nullptr;
  box.SetChecked(true);
  box.OnClick = saved;
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(box.Checked());
}

TEST(FormClose, AsksTheQueryFirstAndClosesOnlyWhenAllowed) {
  struct Case {
    bool allow;
    TCloseAction action;
    std::vector<std::string> log;
    bool visibleAfter;
  } cases[] = {
      {false, TCloseAction::caHide, {"query"}, true},
      {true, TCloseAction::caHide, {"query", "close"}, false},
      {true, TCloseAction::caNone, {"query", "close"}, true},
  };
  for (const Case& c : cases) {
    RecordingForm form;
    form.Show();
    form.allowClose = c.allow;
    form.closeAction = c.action;
    SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(form.log, c.log);
    EXPECT_EQ(form.Visible(), c.visibleAfter);
    EXPECT_EQ(IsWindowVisible(form.Handle()) != FALSE, c.visibleAfter);
  }
}

TEST(FormClose, EndSessionQueryGoesThroughTheCloseQuery) {
  RecordingForm form;
  form.allowClose = false;
  EXPECT_EQ(SendMessageA(form.Handle(), WM_QUERYENDSESSION, 0, 0), 0);
  form.allowClose = true;
  EXPECT_NE(SendMessageA(form.Handle(), WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(form.log, (std::vector<std::string>{"query", "query"}));
}

TEST(FormClose, ClosingTheMainFormEndsTheApplication) {
  auto* form = Application().CreateForm<RecordingForm>();
  ASSERT_EQ(Application().MainForm(), form);
  Application().ShowMainForm = false;
  TTimer closer(nullptr, 50, true);
  closer.OnTimer = [&](TComponent*) {
    closer.SetEnabled(false);
    form->Close();
  };
  Application().Run();  // returns only because the close terminated it
  EXPECT_EQ(Application().MainForm(), nullptr);  // Run freed its forms
}

// The form whose construction creates another through the application object.
class OuterForm : public TForm {
 public:
  explicit OuterForm(bool innerThroughApplication) : TForm(nullptr, Params("Outer")) {
    if (innerThroughApplication) {
      inner = Application().CreateForm<RecordingForm>(nullptr, "Inner");
      mainDuringCreation = Application().MainForm();
    } else {
      inner = new RecordingForm(this, "Inner");  // owned by this form, not the application
    }
  }
  TForm* inner = nullptr;
  TForm* mainDuringCreation = nullptr;
};

TEST(MainForm, IsTheFirstFormWhoseCreationCompletes) {
  {
    auto* outer = Application().CreateForm<OuterForm>(true);
    EXPECT_EQ(outer->mainDuringCreation, outer->inner);
    EXPECT_EQ(Application().MainForm(), outer->inner);
    Application().ShowMainForm = false;
    TerminateSoon();
    Application().Run();
  }
  {
    auto* outer = Application().CreateForm<OuterForm>(false);
    EXPECT_EQ(Application().MainForm(), outer);
    Application().ShowMainForm = false;
    TerminateSoon();
    Application().Run();
  }
}

TEST(MainForm, ShowMainFormSwitchDecidesWhetherRunShowsIt) {
  for (bool show : {false, true}) {
    auto* form = Application().CreateForm<RecordingForm>();
    Application().ShowMainForm = show;
    bool visibleInLoop = false;
    TTimer probe(nullptr, 50, true);
    probe.OnTimer = [&](TComponent*) {
      probe.SetEnabled(false);
      visibleInLoop = IsWindowVisible(form->Handle()) != FALSE;
      Application().Terminate();
    };
    Application().Run();
    EXPECT_EQ(visibleInLoop, show);
  }
  Application().ShowMainForm = true;
}

TEST(ApplicationEvents, OnMessageSeesQueuedMessagesBeforeDispatchAndCanStopThem) {
  const UINT probe = RegisterWindowMessageA("UiLayerTest.probe");
  TApplicationEvents events(nullptr);
  std::vector<HWND> seen;
  events.OnMessage = [&](MSG& msg, bool& handled) {
    if (msg.message != probe) return;
    seen.push_back(msg.hwnd);
    handled = msg.wParam == 1;
  };
  RecordingForm form;
  PostMessageA(Application().Handle(), probe, 0, 0);
  PostMessageA(form.Handle(), probe, 1, 0);
  PostThreadMessageA(GetCurrentThreadId(), probe, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(seen, (std::vector<HWND>{Application().Handle(), form.Handle(), nullptr}));
}

TEST(ShowModal, KeepsDispatchingAndEndsWithTheModalResult) {
  RecordingForm owner(nullptr, "Owner");
  owner.Show();
  RecordingForm dialog(nullptr, "Dialog");
  const UINT probe = RegisterWindowMessageA("UiLayerTest.modal");
  TApplicationEvents events(nullptr);
  int probes = 0;
  events.OnMessage = [&](MSG& msg, bool&) {
    if (msg.message == probe) ++probes;
  };
  int ticks = 0;
  bool ownerDisabled = false;
  TTimer timer(nullptr, 20, true);
  timer.OnTimer = [&](TComponent*) {
    if (++ticks == 1) PostMessageA(owner.Handle(), probe, 0, 0);
    if (ticks == 3) {
      ownerDisabled = !IsWindowEnabled(owner.Handle());
      dialog.SetModalResult(mrOk);
    }
  };
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(probes, 1);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"query", "close"}));
}

TEST(ShowModal, CloseEndsTheLoopWithCancelAndARefusedQueryKeepsItRunning) {
  RecordingForm dialog(nullptr, "Dialog");
  dialog.allowClose = false;
  int ticks = 0;
  TTimer timer(nullptr, 20, true);
  timer.OnTimer = [&](TComponent*) {
    ++ticks;
    if (ticks == 1) dialog.Close();  // refused by the query: stays open
    if (ticks == 3) {
      dialog.allowClose = true;
      PostMessageA(dialog.Handle(), WM_CLOSE, 0, 0);
    }
  };
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"query", "query", "close"}));
}

TEST(ShowModal, NestedLoopsEachReturnTheirOwnResult) {
  RecordingForm outer(nullptr, "Outer");
  RecordingForm inner(nullptr, "Inner");
  int innerResult = 0;
  TTimer timer(nullptr, 20, true);
  int ticks = 0;
  timer.OnTimer = [&](TComponent*) {
    ++ticks;
    if (ticks == 1) {
      inner.SetModalResult(mrNone);
      innerResult = inner.ShowModal();  // re-entered from the outer loop
      outer.SetModalResult(mrOk);
    } else if (ticks >= 2 && inner.Visible()) {
      inner.SetModalResult(mrCancel);
    }
  };
  EXPECT_EQ(outer.ShowModal(), mrOk);
  EXPECT_EQ(innerResult, mrCancel);
  timer.SetEnabled(false);
}

TEST(Timer, TicksAndRestartsWhenEnabled) {
  TTimer timer(nullptr, 30, false);
  int ticks = 0;
  timer.OnTimer = [&](TComponent*) { ++ticks; };
  fixtures::PumpFor(100ms);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(fixtures::WaitUntil([&] { return ticks >= 2; }, 2000ms));
  timer.SetEnabled(false);
  int stopped = ticks;
  fixtures::PumpFor(100ms);
  EXPECT_EQ(ticks, stopped);
}

TEST(PopupMenu, GivesFreeAccessKeysAndDropsSurplusSeparators) {
  TPopupMenu menu(nullptr);
  struct Item {
    const char* caption;
    bool visible;
  } items[] = {
      {"-", true},           {"Show &Settings", true}, {"-", true},       {"Hidden", false},
      {"-", true},           {"Additional", true},     {"&Share", true},  {"Save", true},
      {"-", true},           {"-", true},              {"Exit && go", true}, {"-", true},
  };
  for (const Item& item : items) {
    auto* menuItem = new TMenuItem(&menu, item.caption);
    menuItem->Visible = item.visible;
    menu.Items()->Add(menuItem);
  }
  EXPECT_EQ(menu.DisplayedCaptions(),
            (std::vector<std::string>{"Show &Settings", "", "&Additional", "S&hare", "Sa&ve", "",
                                      "&Exit && go"}));
}

// A menu's own loop dispatches what is posted to the application window straight to it: a
// request of the program's (a second start's) must not be lost while a menu is open. It
// ends the menu, no item is chosen, and the program's loop hears it once the menu has gone.
TEST(PopupMenu, APrivateMessageToTheApplicationEndsTheMenuAndIsHeardAfter) {
  const UINT request = WM_USER + 0x100;
  TApplicationEvents events(nullptr);
  std::vector<std::pair<WPARAM, LPARAM>> heard;
  events.OnMessage = [&](MSG& msg, bool&) {
    if (msg.message == request && msg.hwnd == Application().Handle()) heard.emplace_back(msg.wParam, msg.lParam);
  };
  TPopupMenu menu(nullptr);
  bool clicked = false;
  auto* item = new TMenuItem(&menu, "Item");
  item->OnClick = [&](TComponent*) { clicked = true; };
  menu.Items()->Add(item);
  bool gaveUp = false;
  TTimer poster(nullptr, 20, true);
  poster.OnTimer = [&](TComponent*) {
    for (HWND w = FindWindowA("#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) continue;
      poster.SetEnabled(false);
      PostMessageA(Application().Handle(), request, 7, 9);
      return;
    }
  };
  TTimer giveUp(nullptr, 10000, true);
  giveUp.OnTimer = [&](TComponent*) {
    gaveUp = true;
    EndMenu();
  };
  menu.Popup(100, 100);
  EXPECT_FALSE(poster.Enabled()) << "the menu never showed";
  EXPECT_FALSE(gaveUp) << "the request did not end the menu";
  EXPECT_FALSE(clicked);
  EXPECT_TRUE(heard.empty()) << "heard inside the menu";
  Application().ProcessMessages();
  EXPECT_EQ(heard, (std::vector<std::pair<WPARAM, LPARAM>>{{7, 9}}));
}

TEST(PopupMenu, ClearFreesTheItems) {
  TPopupMenu menu(nullptr);
  auto* parent = new TMenuItem(&menu, "Parent");
  menu.Items()->Add(parent);
  parent->Add(new TMenuItem(&menu, "A"));
  parent->Add(new TMenuItem(&menu, "B"));
  EXPECT_EQ(menu.Components().size(), 3u);
  parent->Clear();
  EXPECT_EQ(parent->Count(), 0);
  EXPECT_EQ(menu.Components().size(), 1u);
}

TEST(GraphicControls, ReceiveMouseEventsThroughTheirParent) {
  RecordingForm form;
  form.Show();
  TLabel label(nullptr, &form, 20, 20, "Label");
  std::vector<std::string> events;
  label.OnMouseEnter = [&](TComponent*) { events.push_back("enter"); };
  label.OnMouseLeave = [&](TComponent*) { events.push_back("leave"); };
  label.OnMouseDown = [&](TComponent* sender, TMouseButton button, TShiftState, int x, int y) {
    EXPECT_EQ(sender, &label);
    events.push_back(button == TMouseButton::mbRight ? "right" : "left");
    events.push_back(std::to_string(x) + "," + std::to_string(y));
  };
  auto at = [](int x, int y) { return MAKELPARAM(x, y); };
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, at(5, 5));
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, at(22, 24));
  SendMessageA(form.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, at(23, 25));
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, at(250, 150));
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "right", "3,5", "leave"}));
  // Windowless: help over it finds the form.
  EXPECT_EQ(TWinControl::FindControl(form.Handle()), &form);
}

TEST(GraphicControls, AFreedControlUnderTheMouseIsForgottenByItsParent) {
  RecordingForm form;
  std::vector<std::string> events;
  auto* label = new TLabel(nullptr, &form, 20, 20, "Label");
  label->OnMouseEnter = [&](TComponent*) { events.push_back("enter"); };
  label->OnMouseLeave = [&](TComponent*) { events.push_back("leave"); };
  label->OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, int, int) { events.push_back("down"); };
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(22, 24));
  SendMessageA(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(22, 24));
  delete label;
  // Neither the leave nor the release may reach the freed label.
  SendMessageA(form.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(250, 150));
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(250, 150));
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "down"}));
}

TEST(Label, AcceleratorFocusesItsControlAndDoesNothingWithoutOne) {
  RecordingForm form;
  TLabel withControl(nullptr, &form, 10, 10, "&Name");
  TLabel without(nullptr, &form, 10, 40, "&Other");
  TEdit nameEdit(nullptr, &form, 100, 10, 100, 22);
  TEdit otherEdit(nullptr, &form, 100, 40, 100, 22);
  withControl.FocusControl = &nameEdit;
  form.Show();
  ASSERT_TRUE(fixtures::WaitUntil([&] { return GetActiveWindow() == form.Handle(); }, 2000ms));
  otherEdit.SetFocus();
  MSG msg{otherEdit.Handle(), WM_SYSCHAR, 'n', 0, 0, {}};
  EXPECT_TRUE(form.DialogKey(msg));
  EXPECT_TRUE(nameEdit.Focused());
  msg.wParam = 'o';
  EXPECT_FALSE(form.DialogKey(msg));
  EXPECT_TRUE(nameEdit.Focused());
}

TEST(PageControl, ShowsOnlyTheActivePage) {
  RecordingForm form;
  TPageControl pages(nullptr, &form, 0, 0, 300, 200);
  TTabSheet first(nullptr, &pages, "First");
  TTabSheet second(nullptr, &pages, "Second");
  EXPECT_EQ(pages.ActivePage(), &first);
  pages.SetActivePageIndex(1);
  EXPECT_EQ(pages.ActivePageIndex(), 1);
  // The form is not shown, so the windows' own style tells what would be on screen.
  const auto styled = [](const TTabSheet& sheet) { return (GetWindowLongA(sheet.Handle(), GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_TRUE(second.Visible());
  EXPECT_FALSE(first.Visible());
  EXPECT_TRUE(styled(second));
  EXPECT_FALSE(styled(first));
}

// An owner-data list must look the same to the program and the control as one that holds
// its rows: texts, selection, deletion and images asked for only when read.
TEST(ListView, OwnerDataRowsBehaveLikeHeldRows) {
  for (bool ownerData : {false, true}) {
    SCOPED_TRACE(ownerData ? "owner data" : "held rows");
    RecordingForm form;
    NameAndPathList list(&form, ownerData);
    int asked = 0;
    list.OnGetImageIndex = [&](const TListItem& item) {
      ++asked;
      return item.Caption() == "b" ? 7 : 3;
    };
    std::vector<const TListItem*> changed;
    list.OnChange = [&](TComponent*, TListItem* item, TItemChange) { changed.push_back(item); };
    {
      TRedrawSuspended quiet(list);
      for (const char* name : {"a", "b", "c", "d"})
        list.Add(name, {std::string("C:\\") + name + ".exe"}, TListView::kImageOnDemand);
    }
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(SendMessageA(list.Handle(), LVM_GETITEMCOUNT, 0, 0), 4);
    const auto shown = [&](int row, int column) { return ShownText(list.Handle(), row, column); };
    EXPECT_EQ(shown(2, 0), "c");
    EXPECT_EQ(shown(2, 1), "C:\\c.exe");

    // Typing a row's first letters finds it.
    LVFINDINFOA find{};
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = "C";
    EXPECT_EQ(SendMessageA(list.Handle(), LVM_FINDITEMA, -1, reinterpret_cast<LPARAM>(&find)), 2);
    find.psz = "e";
    EXPECT_EQ(SendMessageA(list.Handle(), LVM_FINDITEMA, -1, reinterpret_cast<LPARAM>(&find)), -1);

    EXPECT_EQ(asked, 0);
    EXPECT_EQ(list.Item(1)->ImageIndex(), 7);
    EXPECT_EQ(list.Item(1)->ImageIndex(), 7);
    EXPECT_EQ(asked, 1);

    changed.clear();
    list.Item(2)->SetSelected(true);
    EXPECT_EQ(list.Selected(), list.Item(2));
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back(), list.Item(2));

    list.Delete(1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(1)->Caption(), "c");
    EXPECT_EQ(list.Item(1)->Index(), 1);
    EXPECT_EQ(list.Selected(), list.Item(1));
    EXPECT_EQ(shown(2, 0), "d");
    EXPECT_EQ(list.Item(3), nullptr);
    list.Delete(7);
    EXPECT_EQ(list.Count(), 3);

    // Cleared at once, as a click below the rows does: an owner-data list tells of no row.
    changed.clear();
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED;
    SendMessageA(list.Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    EXPECT_EQ(list.Selected(), nullptr);
    ASSERT_FALSE(changed.empty());
    if (ownerData) {
      EXPECT_EQ(changed.back(), nullptr);
    }

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Selected(), nullptr);
  }
}

namespace {

struct ForeignMessage {
  const char* name;
  HWND target;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Dispatches what is waiting the way a loop the layer does not own (a message box's, a
// menu's) does: no filter of the application on the way.
void DispatchLikeTheSystem() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// A window of the layer with common controls, which any program can post to.
struct ControlsForm {
  RecordingForm form;
  TListView list{nullptr, &form, 0, 0, 200, 100};
  TTabControl tabs{nullptr, &form, 0, 100, 200, 60};
  ControlsForm() {
    list.AddColumn("Name", 100);
    list.Add("one");
    tabs.AddTab("First");
    tabs.AddTab("Second");
  }
  std::vector<ForeignMessage> Hostile(LPARAM address) {
    return {{"WM_NOTIFY to the form", form.Handle(), WM_NOTIFY, 0, address},
            {"WM_NOTIFY to the list view", list.Handle(), WM_NOTIFY, 0, address},
            {"WM_HELP", form.Handle(), WM_HELP, 0, address},
            {"WM_GETMINMAXINFO", form.Handle(), WM_GETMINMAXINFO, 0, address},
            {"WM_WINDOWPOSCHANGING", form.Handle(), WM_WINDOWPOSCHANGING, 0, address},
            {"WM_NCCALCSIZE", form.Handle(), WM_NCCALCSIZE, 0, address},
            {"WM_SETTEXT", form.Handle(), WM_SETTEXT, 0, address},
            {"WM_GETTEXT", form.Handle(), WM_GETTEXT, 100, address},
            {"WM_DRAWITEM", form.Handle(), WM_DRAWITEM, 0, address},
            {"WM_MEASUREITEM", form.Handle(), WM_MEASUREITEM, 0, address},
            {"WM_COPYDATA", form.Handle(), WM_COPYDATA, 0, address},
            {"LVM_INSERTITEMA", list.Handle(), LVM_INSERTITEMA, 0, address},
            {"LVM_GETITEMA", list.Handle(), LVM_GETITEMA, 0, address},
            {"TCM_GETITEMA", tabs.Handle(), TCM_GETITEMA, 0, address}};
  }
  void ExpectUnchanged() {
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(tabs.TabCount(), 2);
    EXPECT_EQ(form.Caption(), "Recording");
    char title[64] = {};
    GetWindowTextA(form.Handle(), title, sizeof title);
    EXPECT_STREQ(title, "Recording");
  }
};

}  // namespace

// A message from another program holds no address of ours: posted, whatever loop takes
// it from the queue, it is dropped unread.
TEST(ForeignMessages, PostedPointersAreNeverRead) {
  ControlsForm window;
  for (LPARAM address : {LPARAM{0}, LPARAM{0x10}, static_cast<LPARAM>(0xDEAD0000u)}) {
    for (const ForeignMessage& m : window.Hostile(address)) {
      SCOPED_TRACE(m.name);
      // The system itself refuses to post some of them; those that it posts are the test.
      PostMessageA(m.target, m.message, m.wParam, m.lParam);
      Application().ProcessMessages();
      PostMessageA(m.target, m.message, m.wParam, m.lParam);
      DispatchLikeTheSystem();
    }
  }
  window.ExpectUnchanged();
  // What the controls send themselves still arrives: a tab change by the user's key.
  int changes = 0;
  window.tabs.OnChange = [&](TComponent*) { ++changes; };
  NMHDR header{window.tabs.Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(window.tabs.Handle())),
               static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageA(window.form.Handle(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(changes, 1);
}

namespace {

// Runs work on a thread of its own while this one dispatches what arrives; true when the
// thread has ended.
bool OnAnotherThread(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    work();
    done = true;
  });
  const bool ended = fixtures::WaitUntil([&] { return done.load(); }, 30s);
  thread.join();
  return ended;
}

// A form that runs a piece of work when kRunWork reaches it, however it was delivered.
class WorkForm : public RecordingForm {
 public:
  static constexpr UINT kRunWork = WM_APP + 1;
  std::function<void()> work;
  bool ran = false;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != kRunWork) return RecordingForm::WndProc(msg, wParam, lParam);
    ran = true;
    if (work) work();
    return 0;
  }
};

}  // namespace

// Wine's notification area calls an icon's handler through SendNotifyMessage from its own
// thread, and the handler runs menus and dialogs: everything the layer sends itself inside
// it (rows, notifications, tab index) must work as anywhere else.
TEST(SentMessages, TheLayerWorksInsideANotificationFromAnotherThread) {
  for (bool ownerData : {false, true}) {
    SCOPED_TRACE(ownerData ? "owner data" : "held rows");
    WorkForm form;
    NameAndPathList list(&form, ownerData);
    TTabControl tabs(nullptr, &form, 0, 100, 280, 60);
    for (const char* caption : {"Group 1", "Group 2", "Group 3", "Group 4"}) tabs.AddTab(caption);
    std::vector<std::string> log;
    list.OnChange = [&](TComponent*, TListItem* item, TItemChange) {
      if (item && item->Selected()) log.push_back("selected " + item->Caption());
    };
    tabs.OnChanging = [&](TComponent*, bool&) { log.push_back("leaving " + std::to_string(tabs.TabIndex())); };
    tabs.OnChange = [&](TComponent*) { log.push_back("entered " + std::to_string(tabs.TabIndex())); };

    DWORD delivery = 0;
    int count = -1;
    std::string name, path;
    form.work = [&] {
      delivery = InSendMessageEx(nullptr);
      list.Add("alpha", {"C:\\alpha.exe"});
      list.Add("beta", {"C:\\beta.exe"});
      list.Item(1)->SetSelected(true);
      count = static_cast<int>(SendMessageA(list.Handle(), LVM_GETITEMCOUNT, 0, 0));
      name = ShownText(list.Handle(), 1, 0);
      path = ShownText(list.Handle(), 1, 1);
      // The user's click on the fourth tab, as the control receives it.
      RECT r{};
      SendMessageA(tabs.Handle(), TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
      const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      SendMessageA(tabs.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageA(tabs.Handle(), WM_LBUTTONUP, 0, at);
    };
    ASSERT_TRUE(OnAnotherThread([&] { SendNotifyMessageA(form.Handle(), WorkForm::kRunWork, 0, 0); }));
    ASSERT_TRUE(fixtures::WaitUntil([&] { return form.ran; }, 10s));
    EXPECT_NE(delivery & ISMEX_NOTIFY, 0u) << "not delivered as Wine delivers a tray callback";
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(name, "beta");
    EXPECT_EQ(path, "C:\\beta.exe");
    EXPECT_EQ(list.Selected(), list.Item(1));
    EXPECT_EQ(tabs.TabIndex(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"selected beta", "leaving 0", "entered 3"}));
  }
}

// Another thread or program reads the lists of the layer with buffers placed in the
// program's memory (accessibility and automation tools do), and may send a notification:
// each is answered as if the program had sent it.
TEST(SentMessages, AnotherThreadsSendsAreAnswered) {
  for (bool ownerData : {false, true}) {
    SCOPED_TRACE(ownerData ? "owner data" : "held rows");
    RecordingForm form;
    NameAndPathList list(&form, ownerData);
    for (const char* name : {"one", "two", "three", "four"}) list.Add(name, {std::string("C:\\") + name + ".exe"});
    TTabControl tabs(nullptr, &form, 0, 100, 200, 60);
    tabs.AddTab("First");
    tabs.AddTab("Second");
    tabs.SetTabIndex(1);
    int changes = 0;
    tabs.OnChange = [&](TComponent*) { ++changes; };

    const auto send = [](HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
      DWORD_PTR result = 0;
      SendMessageTimeoutA(target, message, wParam, lParam, SMTO_NORMAL, 5000, &result);
      return static_cast<LRESULT>(result);
    };
    LRESULT count = 0, tab = -1;
    std::string name, path;
    ASSERT_TRUE(OnAnotherThread([&] {
      count = send(list.Handle(), LVM_GETITEMCOUNT, 0, 0);
      char text[64] = {};
      LVITEMA item{};
      item.pszText = text;
      item.cchTextMax = sizeof text;
      send(list.Handle(), LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&item));
      name = text;
      item.iSubItem = 1;
      send(list.Handle(), LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&item));
      path = text;
      tab = send(tabs.Handle(), TCM_GETCURSEL, 0, 0);
      NMHDR header{tabs.Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(tabs.Handle())), static_cast<UINT>(TCN_SELCHANGE)};
      send(form.Handle(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(name, "three");
    EXPECT_EQ(path, "C:\\three.exe");
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(changes, 1);
  }
}

// The registered message by which a form that closed with caFree is freed can be posted
// by anyone: only the form's own close frees it.
TEST(ForeignMessages, AStrayReleaseMessageFreesNoForm) {
  RecordingForm form;
  const UINT release = RegisterWindowMessageA("ui.ReleaseForm");
  ASSERT_TRUE(PostMessageA(form.Handle(), release, 0, 0));
  Application().ProcessMessages();
  EXPECT_TRUE(IsWindow(form.Handle()));
  EXPECT_EQ(form.Caption(), "Recording");
}

// The accelerator of a button or check box runs its click from the application's loop, not
// from a window procedure, and F1 asks for help from there: a handler that throws (a
// settings file it cannot write) gets the error box a mouse click's would get, once, and
// the loop goes on with what comes next.
TEST(ApplicationLoop, AnExceptionOfAKeyboardCommandIsShownOnceAndTheLoopGoesOn) {
  const struct {
    const char* what;
    UINT message;
    WPARAM key;
  } cases[] = {{"button accelerator", WM_SYSCHAR, 'g'},
               {"check box accelerator", WM_SYSCHAR, 'c'},
               {"context help", WM_KEYDOWN, VK_F1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    class HelpForm : public WorkForm {
     protected:
      LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_HELP) throw std::runtime_error("Unable to write to help.ini");
        return WorkForm::WndProc(msg, wParam, lParam);
      }
    } form;
    TButton go(nullptr, &form, 10, 10, 80, 24, "&Go");
    TCheckBox check(nullptr, &form, 10, 40, 100, 17, "&Check");
    int clicks = 0;
    const auto fail = [&](TComponent*) {
      ++clicks;
      throw std::runtime_error("Unable to write to settings.ini");
    };
    go.OnClick = fail;
    check.OnClick = fail;
    form.Show();
    ASSERT_TRUE(fixtures::WaitUntil([&] { return GetActiveWindow() == form.Handle(); }, 2000ms));
    MessageBoxCloser closer;
    ASSERT_TRUE(PostMessageA(form.Handle(), c.message, c.key, 0));
    ASSERT_TRUE(PostMessageA(form.Handle(), WorkForm::kRunWork, 0, 0));
    EXPECT_NO_THROW(Application().ProcessMessages());
    EXPECT_EQ(closer.count, 1) << "error boxes shown";
    EXPECT_EQ(clicks, c.message == WM_SYSCHAR ? 1 : 0);
    EXPECT_TRUE(form.ran) << "the loop stopped at the failed command";
  }
}
