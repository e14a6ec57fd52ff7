// The add-program dialog with real running programs: what it lists and leaves out, in
// which order, the OK button's state, the browse button through the system's open dialog,
// names the settings file keeps, and a screenshot (<build>/screenshots/addprogram.png).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddProgramFrm.h"
#include "CommonFolders.h"
#include "Fixtures.h"
#include "JCLUtils.h"
#include "ProgramsGroup.h"
#include "Timer.h"
#include "Version.h"

using namespace std::chrono_literals;
using fixtures::ExeFolder;
using fixtures::HelperProcess;

namespace {

// Compares case-insensitively, so "C:\WINDOWS\X.EXE" and "c:\windows\x.exe" count as the same
// path.
bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Collects every row whose first sub-item (the path column) matches. Zero rows means the program
// was left out, and more than one means it was listed twice.
std::vector<ui::TListItem*> RowsOf(const TfrmAddProgram& dialog, const std::string& path) {
  std::vector<ui::TListItem*> rows;
  for (int i = 0; i < dialog.lvRunningPrograms->Count(); ++i)
    if (SamePath(dialog.lvRunningPrograms->Item(i)->SubItem(0), path)) rows.push_back(dialog.lvRunningPrograms->Item(i));
  return rows;
}

// Compares each adjacent pair of captions with lstrcmpA and fails on the first pair out of order.
// An empty list or a one-row list passes, because the loop never runs.
bool SortedByCaption(const TfrmAddProgram& dialog) {
  for (int i = 1; i < dialog.lvRunningPrograms->Count(); ++i)
    if (lstrcmpA(dialog.lvRunningPrograms->Item(i - 1)->Caption().c_str(),
                 dialog.lvRunningPrograms->Item(i)->Caption().c_str()) > 0)
      return false;
  return true;
}

// A visible application window of this process, so that the program itself is running.
class OwnWindow : public ui::TForm {
 public:
  // Shown from the constructor, so this test process owns a visible application window and can
  // appear among the running programs.
  OwnWindow() : ui::TForm(nullptr, Params()) { Show(); }

 private:
  static ui::TFormParams Params() {
    ui::TFormParams params;
    params.Caption = "Own window";
    params.Left = 700;
    params.Top = 500;
    return params;
  }
};

// Initializes the application once, before any test of the suite creates a form.
class AddProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::Application().Initialize(); }
};

TEST_F(AddProgramTest, ListsEachRunningProgramOnceSortedLeavingOutItselfAndTheGroupsPrograms) {
  // Two processes of the same exe with several windows between them, so the expectation below of
  // one row checks that a program is listed once.
  HelperProcess plain1 = HelperProcess::WinHost({"visible|first", "visible|second"});
  HelperProcess plain2 = HelperProcess::WinHost({"visible|third", "tool|a tool"});
  HelperProcess described = HelperProcess::Start("version_two.exe", {"visible|described"});
  HelperProcess internal = HelperProcess::Start("version_nocopyright.exe", {"visible|internal"});
  HelperProcess grouped = HelperProcess::Start("version_garbage.exe", {"visible|in a group"});
  OwnWindow own;
  ASSERT_TRUE(fixtures::WaitUntil([&] { return IsWindowVisible(own.Handle()) != FALSE; }));
  // The path is taken as the running process reports it, so the callback compares against the same
  // text the dialog passes when it asks.
  const std::string groupedPath = ProcessPathFromPid(grouped.Pid());
  ASSERT_FALSE(groupedPath.empty());

  std::vector<std::string> asked;
  // Records every path the dialog asks about and answers true only for the grouped program, which
  // should then be left out.
  TfrmAddProgram dialog(nullptr, [&](const std::string& path) {
    asked.push_back(path);
    return path == groupedPath;
  });

  struct Expected {
    std::string path;
    const char* caption;  // nullptr: not listed
  } expected[] = {
      {ExeFolder() + "winhost.exe", "winhost.exe"},
      // A running program is named from its last translation.
      {ExeFolder() + "version_two.exe", "Second Description"},
      // Shown as it is; only the settings file stores it in a form it can hold.
      {ExeFolder() + "version_nocopyright.exe", "Internal = only"},
      {groupedPath, nullptr},
      {ProgramPath(), nullptr},
  };
  // A listed program needs exactly one row, unchecked and with an icon (image index 0 or more). A
  // left-out one needs no row at all, including this test process itself.
  for (const Expected& e : expected) {
    const auto rows = RowsOf(dialog, e.path);
    ASSERT_EQ(rows.size(), e.caption ? 1u : 0u) << e.path;
    if (!e.caption) continue;
    EXPECT_EQ(rows[0]->Caption(), e.caption);
    EXPECT_FALSE(rows[0]->Checked());
    EXPECT_GE(rows[0]->ImageIndex(), 0);
  }
  EXPECT_TRUE(SortedByCaption(dialog));
  // The groups are asked about every program but the dialog's own, before its version is read.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), groupedPath), 1);
  EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const std::string& p) { return SamePath(p, ProgramPath()); }));
}

// A copy of a fixture exe under another folder and name, deleted when the object goes.
class ExeCopy {
 public:
  // The folder is created if it is missing, and the copy overwrites an existing file, since FALSE
  // means "do not fail if it exists".
  ExeCopy(const char* from, const std::string& folder, const std::string& name) : relative_(folder + "\\" + name) {
    CreateDirectoryA((ExeFolder() + folder).c_str(), nullptr);
    CopyFileA((ExeFolder() + from).c_str(), (ExeFolder() + relative_).c_str(), FALSE);
  }
  // Deletes only the file and leaves the folder in place.
  ~ExeCopy() { DeleteFileA((ExeFolder() + relative_).c_str()); }
  const std::string& Relative() const { return relative_; }
  std::string Path() const { return ExeFolder() + relative_; }

 private:
  std::string relative_;
};

// Each opening of the dialog asks for the versions of the same running programs: a file read
// once answers from memory while it is unchanged, and is read again once it changed.
TEST(ReadProgramVersion, ReadsAFileAgainOnlyOnceItChanged) {
  // The copy gives a path of its own, so this first read has to come from the file.
  ExeCopy copy("version_two.exe", "cached", "tool.exe");
  const std::string path = copy.Path();
  TAppVersion version;
  ReadProgramVersion(path, version);
  EXPECT_EQ(version.FileDescription, "Second Description");
  {
    // Locked, the file itself gives no version any more.
    const HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    TAppVersion direct;
    ReadVersionStrings(path, direct);
    EXPECT_EQ(direct.FileDescription, "");
    ReadProgramVersion(path, version);
    CloseHandle(lock);
    EXPECT_EQ(version.FileDescription, "Second Description");
  }
  // Another program written in its place.
  ASSERT_TRUE(CopyFileA((ExeFolder() + "version_nocopyright.exe").c_str(), path.c_str(), FALSE));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // SetFileTime's last argument is the last-write time. Stamping it with now makes the file look
  // changed, even if the copy kept the source's write time.
  const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetFileTime(file, nullptr, nullptr, &now);
  CloseHandle(file);
  // The new contents have no description but an internal name, so these two fields tell a fresh
  // read from the remembered one.
  ReadProgramVersion(path, version);
  EXPECT_EQ(version.FileDescription, "");
  EXPECT_EQ(version.InternalName, "Internal = only");
}

// Both fields compare without regard to case. A drive-relative path still counts. A different
// description, an empty one, another file name or an extra extension each make the program not the
// shell.
TEST(IsShellProgram, NeedsTheShellsNameAndItsDescriptionTogether) {
  struct Case {
    const char* path;
    const char* description;
    bool shell;
  } cases[] = {
      {"C:\\Windows\\explorer.exe", "Windows Explorer", true},
      {"C:\\WINDOWS\\EXPLORER.EXE", "windows explorer", true},
      {"D:explorer.exe", "Windows Explorer", true},
      {"C:\\Windows\\explorer.exe", "Windows-Explorer", false},
      {"C:\\Windows\\explorer.exe", "", false},
      {"C:\\Tools\\browser.exe", "Windows Explorer", false},
      {"C:\\Tools\\explorer.exe.bak", "Windows Explorer", false},
  };
  // Only FileDescription is set; the rest of the version stays default.
  for (const Case& c : cases) {
    TAppVersion version;
    version.FileDescription = c.description;
    EXPECT_EQ(IsShellProgram(c.path, version), c.shell) << c.path << " / " << c.description;
  }
}

// Wine runs its own explorer for any file of that name, so only the other half runs here.
TEST_F(AddProgramTest, AProgramDescribedAsTheShellUnderAnotherNameIsListed) {
  const std::string folder = ExeFolder() + "alike";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string path = folder + "\\browser.exe";
  ASSERT_TRUE(CopyFileA((ExeFolder() + "version_explorer.exe").c_str(), path.c_str(), FALSE));
  {
    HelperProcess alike = HelperProcess::Start("alike\\browser.exe", {"visible|alike"});
    // No group callback is given, so only the description decides whether the row is shown.
    TfrmAddProgram dialog(nullptr, {});
    const auto rows = RowsOf(dialog, path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Caption(), "Windows Explorer");
  }
  // Deleted after the block, once the helper process has ended; a running executable's file cannot
  // be deleted.
  DeleteFileA(path.c_str());
}

// Each step is followed by a 20 ms pump, so the list view's notifications reach the dialog before
// its checked count and OK state are read.
TEST_F(AddProgramTest, OkIsEnabledExactlyWhileARowIsChecked) {
  HelperProcess plain = HelperProcess::WinHost({"visible|plain"});
  HelperProcess described = HelperProcess::Start("version_two.exe", {"visible|described"});
  TfrmAddProgram dialog(nullptr, {});
  dialog.Show();
  const auto a = RowsOf(dialog, ExeFolder() + "winhost.exe"), b = RowsOf(dialog, ExeFolder() + "version_two.exe");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_FALSE(dialog.btnOK->Enabled());

  struct Step {
    const char* what;
    std::function<void()> act;
    int checked;
  } steps[] = {
      {"check one", [&] { a[0]->SetChecked(true); }, 1},
      {"check it again", [&] { a[0]->SetChecked(true); }, 1},
      {"check another", [&] { b[0]->SetChecked(true); }, 2},
      {"move the selection", [&] { b[0]->SetSelected(true); a[0]->SetSelected(true); a[0]->SetFocused(true); }, 2},
      {"uncheck one", [&] { a[0]->SetChecked(false); }, 1},
      {"select the unchecked", [&] { a[0]->SetSelected(true); }, 1},
      {"uncheck the other", [&] { b[0]->SetChecked(false); }, 0},
      {"a key on a row", [&] {
         // Space on the focused row of a check-box list view toggles that row's check; b is
         // unchecked at this point, so the count goes from 0 to 1.
         b[0]->SetSelected(true);
         b[0]->SetFocused(true);
         dialog.lvRunningPrograms->SetFocus();
         SendMessageA(dialog.lvRunningPrograms->Handle(), WM_KEYDOWN, VK_SPACE, 0);
         SendMessageA(dialog.lvRunningPrograms->Handle(), WM_KEYUP, VK_SPACE, 0);
       }, 1},
  };
  for (const Step& s : steps) {
    s.act();
    fixtures::PumpFor(20ms);
    EXPECT_EQ(dialog.CheckedCount, s.checked) << s.what;
    EXPECT_EQ(dialog.btnOK->Enabled(), s.checked > 0) << s.what;
  }
}

// Answers the next open-file dialog of this process with a file name, as a user would.
class OpenDialogAnswer {
 public:
  // The timer fires while the modal open-file dialog pumps messages. It looks for a "#32770"
  // dialog window, accepts it only if this process owns it, and answers it once.
  explicit OpenDialogAnswer(std::string file) : file_(std::move(file)), timer_(nullptr, 50, true) {
    timer_.OnTimer = [this](ui::TComponent*) {
      HWND box = FindWindowA("#32770", nullptr);
      DWORD pid = 0;
      if (box) GetWindowThreadProcessId(box, &pid);
      if (!box || pid != GetCurrentProcessId() || answered) return;
      answered = true;
      // The file name is set in both edt1 and cmb13, because either control can hold the name box
      // depending on the dialog's style. IDOK is then posted, not sent, so the timer returns
      // before the dialog closes.
      SendMessageA(box, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(file_.c_str()));
      SendMessageA(box, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(file_.c_str()));
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    };
  }
  // Lets the test see that a dialog really appeared, and keeps a later tick from answering a
  // second one.
  bool answered = false;

 private:
  std::string file_;
  ui::TTimer timer_;
};

TEST_F(AddProgramTest, BrowsingChecksTheRowOfAFileOrAddsOneForAnyFile) {
  HelperProcess described = HelperProcess::Start("version_two.exe", {"visible|described"});
  TfrmAddProgram dialog(nullptr, {});
  dialog.Show();
  const int rows = dialog.lvRunningPrograms->Count();
  // The path is taken as the dialog stored it, so the first two browses name the running row
  // exactly.
  const std::string running = RowsOf(dialog, ExeFolder() + "version_two.exe").at(0)->SubItem(0);
  const fixtures::TempFile text("txt");
  text.Write("no program at all\r\n");
  // The text file has no version, so its caption is expected to be its bare file name, the part
  // after the last backslash.
  const std::string textName = text.Path().substr(text.Path().find_last_of('\\') + 1);

  struct Step {
    std::string file;
    int rows;           // rows after it
    const char* caption;
  } steps[] = {
      // The row of a running program: checked, not added again; twice counts once.
      {running, rows, "Second Description"},
      {running, rows, "Second Description"},
      // Any other file is added, checked, named from its first translation; by its file
      // name when it holds no usable version.
      {ExeFolder() + "version_nocopyright.exe", rows + 1, "Internal = only"},
      {ExeFolder() + "version_damaged.exe", rows + 2, "version_damaged.exe"},
      {text.Path(), rows + 3, textName.c_str()},
  };
  for (const Step& s : steps) {
    // The answer lives for one step only. btnBrowseClick blocks inside the open-file dialog until
    // the posted OK closes it.
    OpenDialogAnswer answer(s.file);
    dialog.btnBrowseClick(dialog.btnBrowse);
    ASSERT_TRUE(answer.answered) << s.file;
    EXPECT_EQ(dialog.lvRunningPrograms->Count(), s.rows) << s.file;
    const int index = dialog.FindItemByPath(s.file);
    ASSERT_GE(index, 0) << s.file;
    ui::TListItem* row = dialog.lvRunningPrograms->Item(index);
    EXPECT_EQ(row->Caption(), s.caption);
    EXPECT_TRUE(row->Checked());
    EXPECT_TRUE(row->Selected());
    EXPECT_TRUE(dialog.btnOK->Enabled());
    EXPECT_TRUE(SortedByCaption(dialog)) << s.file;
  }
  // Four checked rows: the running program, counted once despite two browses, plus the three added
  // files.
  EXPECT_EQ(dialog.CheckedCount, 4);
  // Cancelled: nothing changes.
  {
    OpenDialogAnswer cancel("");
    ui::TTimer press(nullptr, 50, true);
    // Posts IDCANCEL to whatever dialog window it finds. Afterwards the row count and the checked
    // count must stay as they were before.
    press.OnTimer = [&](ui::TComponent*) {
      HWND box = FindWindowA("#32770", nullptr);
      if (box) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    };
    dialog.btnBrowseClick(dialog.btnBrowse);
  }
  EXPECT_EQ(dialog.lvRunningPrograms->Count(), rows + 3);
  EXPECT_EQ(dialog.CheckedCount, 4);
}

TEST_F(AddProgramTest, EscapeCancelsAndEnterPressesOkOnlyWhileItIsEnabled) {
  HelperProcess plain = HelperProcess::WinHost({"visible|plain"});
  struct Case {
    bool check;
    std::vector<WPARAM> keys;
    int result;
  } cases[] = {
      {false, {VK_RETURN, VK_ESCAPE}, ui::mrCancel},
      {true, {VK_RETURN}, ui::mrOk},
  };
  // A fresh dialog per case. Without a check, Enter must not close it because OK is disabled, so
  // Escape then gives mrCancel; with a row checked, Enter alone gives mrOk.
  for (const Case& c : cases) {
    TfrmAddProgram dialog(nullptr, {});
    if (c.check) RowsOf(dialog, ExeFolder() + "winhost.exe").at(0)->SetChecked(true);
    ui::TTimer keys(nullptr, 200, true);
    size_t next = 0;
    // Every 200 ms, once the modal dialog is visible, the next key is posted to the focused
    // window, or to the dialog when nothing has focus. The timer stops after the last key.
    keys.OnTimer = [&](ui::TComponent*) {
      if (next >= c.keys.size() || !IsWindowVisible(dialog.Handle())) return;
      PostMessageA(GetFocus() ? GetFocus() : dialog.Handle(), WM_KEYDOWN, c.keys[next++], 0);
    };
    EXPECT_EQ(dialog.ShowModal(), c.result) << c.check;
  }
}

TEST_F(AddProgramTest, TheListNeverShowsAHorizontalScrollBar) {
  TfrmAddProgram dialog(nullptr, {});
  dialog.Show();
  const HWND list = dialog.lvRunningPrograms->Handle();
  // Forty rows are more than the list's height shows, hence the vertical bar. The column is then
  // forced to 2000 pixels, far wider than the view, and the horizontal bar must stay off even
  // then.
  for (int i = 0; i < 40; ++i)
    dialog.lvRunningPrograms->Add("A caption far wider than the list view can show in its one column " + std::to_string(i),
                                  {"C:\\p" + std::to_string(i) + ".exe"});
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, 2000);
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
  fixtures::PumpFor(100ms);
  const LONG style = GetWindowLongA(list, GWL_STYLE);
  EXPECT_NE(style & WS_VSCROLL, 0);
  EXPECT_EQ(style & WS_HSCROLL, 0);
}

TEST_F(AddProgramTest, NamesItMakesComeBackFromTheSettingsFile) {
  // Each name holds something the settings file's format treats specially: '=' as a separator,
  // brackets as section headers, ';' as a comment, quotes, surrounding or inner whitespace, line
  // breaks, or nothing at all.
  const char* names[] = {"Foo=Bar", "[Beta] Tool", ";Commented", "", "  padded  ", "Tab\there", "Line\r\nbreak",
                         "\"Quoted\"", "= leading", "[;[ nested", "Plain"};
  TProgramsGroup group(3);
  std::vector<std::string> storable;
  for (size_t i = 0; i < std::size(names); ++i) {
    storable.push_back(StorableProgramName(names[i]));
    group.Programs.push_back(storable.back());
    group.Programs.push_back("C:\\Programs\\p" + std::to_string(i) + ".exe");
  }
  // Shown here: '=' becomes '-', brackets become parentheses, an empty name becomes "Program", and
  // surrounding spaces are trimmed.
  EXPECT_EQ(storable[0], "Foo-Bar");
  EXPECT_EQ(storable[1], "(Beta) Tool");
  EXPECT_EQ(storable[3], "Program");
  EXPECT_EQ(storable[4], "padded");
  EXPECT_EQ(storable[10], "Plain");
  const fixtures::TempFile written("ini"), copy("ini");
  group.SaveToIni(written.Path());
  // Passing null section, key and value flushes the system's cached copy of the file, so Content
  // reads what was actually written.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, written.Path().c_str());
  // A file of its own, so the system parses the text rather than answering from its cache.
  copy.Write(written.Content());
  TProgramsGroup loaded(3);
  loaded.LoadFromIni(copy.Path());
  // Names and paths alternate in Programs, so this equality checks each stored name round-trips
  // together with the order.
  EXPECT_EQ(loaded.Programs, group.Programs);
}

TEST_F(AddProgramTest, Screenshot) {
  HelperProcess plain = HelperProcess::WinHost({"visible|plain"});
  HelperProcess described = HelperProcess::Start("version_two.exe", {"visible|described"});
  HelperProcess internal = HelperProcess::Start("version_nocopyright.exe", {"visible|internal"});
  TfrmAddProgram dialog(nullptr, {});
  dialog.Show();
  // One checked row shows the check box in the picture. The redraw with all children and the 300
  // ms pump let painting finish before the capture.
  RowsOf(dialog, ExeFolder() + "version_two.exe").at(0)->SetChecked(true);
  RedrawWindow(dialog.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  fixtures::PumpFor(300ms);
  EXPECT_TRUE(fixtures::SaveScreenshot(dialog.Handle(), "addprogram"));
}

}  // namespace
