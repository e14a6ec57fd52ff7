// Process paths, the process list and the list of running programs, with helper processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Fixtures.h"
#include "HookRecord.h"
#include "JCLUtils.h"
#include "WinAPIUtils.h"

namespace {

using fixtures::ExeFolder;
using fixtures::HelperProcess;

// Windows paths compare without regard to letter case, so lstrcmpiA is used instead of ==.
bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

std::string OwnPath() {
  char path[MAX_PATH] = {};
  // The path of the running test executable; a path longer than MAX_PATH is cut off.
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// Counts the case-blind matches, so a test can check that a program is listed exactly once.
size_t CountOf(const std::vector<std::string>& list, const std::string& path) {
  return std::count_if(list.begin(), list.end(), [&](const std::string& p) { return SamePath(p, path); });
}

std::vector<std::string> RunningPrograms() {
  // Seeded with one entry that is not the path of any program, so the counts the tests take do not
  // include it.
  std::vector<std::string> list{"replaced"};
  GetRunningPrograms(list);
  return list;
}

// A copy of winhost.exe under another name: another program with the same windows.
class ExeCopy {
 public:
  // The copy overwrites any file left over under that name and is deleted in the destructor.
  // Because the tests declare it before the HelperProcess objects, it is destroyed after them,
  // once the processes started from it have ended.
  explicit ExeCopy(const std::string& name) : name_(name), path_(ExeFolder() + name) {
    CopyFileA((ExeFolder() + "winhost.exe").c_str(), path_.c_str(), FALSE);
  }
  ~ExeCopy() { DeleteFileA(path_.c_str()); }
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }

 private:
  std::string name_, path_;
};

TEST(ProcessPath, OfAHelperOfThisProcessAndOfAnEndedOne) {
  HelperProcess helper = HelperProcess::WinHost({"visible|Path"});
  EXPECT_TRUE(SamePath(ProcessPathFromPid(helper.Pid()), ExeFolder() + "winhost.exe"))
      << ProcessPathFromPid(helper.Pid());
  EXPECT_TRUE(SamePath(ProcessPathFromPid(GetCurrentProcessId()), OwnPath()));
  const DWORD pid = helper.Pid();
  // The pid is kept before End, so it can be looked up again once the process has gone.
  helper.End();
  // A pid whose process has ended gives an empty path.
  EXPECT_EQ(ProcessPathFromPid(pid), "");
}

TEST(ProcessPath, FromWindow) {
  HelperProcess helper = HelperProcess::WinHost({"visible|Path", "hidden|Hidden too"});
  // Hidden windows lead to their process just as visible ones do; a stale handle and nullptr both
  // give an empty path.
  EXPECT_TRUE(SamePath(ProcessPathFromWindow(helper.Window(0)), ExeFolder() + "winhost.exe"));
  EXPECT_TRUE(SamePath(ProcessPathFromWindow(helper.Window(1)), ExeFolder() + "winhost.exe"));
  const HWND stale = helper.Window(0);
  helper.End();
  EXPECT_EQ(ProcessPathFromWindow(stale), "");
  EXPECT_EQ(ProcessPathFromWindow(nullptr), "");
}

// ListRunningProcesses appends: the entry that was already there stays at index 0. There are more
// than 3 entries because the list holds that entry plus at least both helpers and this process,
// each exactly once and each with a non-empty path.
TEST(ListRunningProcesses, AppendsEveryProcessWithItsPath) {
  HelperProcess one = HelperProcess::WinHost({"hidden|one"});
  HelperProcess two = HelperProcess::WinHost({"hidden|two"});
  TProcessList list{{"kept", 12345}};
  ASSERT_TRUE(ListRunningProcesses(list));
  ASSERT_GT(list.size(), 3u);
  EXPECT_EQ(list[0].Text, "kept");
  EXPECT_EQ(list[0].ProcessId, 12345u);
  for (DWORD pid : {one.Pid(), two.Pid(), GetCurrentProcessId()}) {
    const auto entries = std::count_if(list.begin(), list.end(), [&](const TProcessEntry& e) { return e.ProcessId == pid; });
    EXPECT_EQ(entries, 1) << pid;
  }
  for (const TProcessEntry& e : list) {
    if (e.ProcessId == one.Pid() || e.ProcessId == two.Pid()) {
      EXPECT_TRUE(SamePath(e.Text, ExeFolder() + "winhost.exe")) << e.Text;
    }
    if (e.ProcessId == GetCurrentProcessId()) {
      EXPECT_TRUE(SamePath(e.Text, OwnPath())) << e.Text;
    }
    EXPECT_FALSE(e.Text.empty()) << e.ProcessId;
  }
}

TEST(RunningPrograms, AProgramWithAnApplicationWindowIsListedOnce) {
  HelperProcess one = HelperProcess::WinHost({"visible|First", "visible|Second"});
  HelperProcess two = HelperProcess::WinHost({"visible|Third", "tool|Fourth"});
  const auto list = RunningPrograms();
  // Two processes of the same executable, each with several application windows, still make one
  // entry.
  EXPECT_EQ(CountOf(list, ExeFolder() + "winhost.exe"), 1u);
}

// The folder of the test exes as Unix sees it (Wine maps it to drive Z:).
std::string UnixFolder() {
  // Drops the drive letter and colon and turns backslashes into slashes: "Z:\tests\" becomes
  // "/tests/".
  std::string folder = ExeFolder().substr(2);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}

TEST(RunningPrograms, PathsThatDifferOnlyInLetterCaseAreOneProgram) {
  // Two files to Unix, one path to Windows: Wine reports each by the exact name it was started by.
  const std::string unix = UnixFolder();
  // The copies are made through Unix, where the two names are two separate files.
  ASSERT_EQ(fixtures::RunUnix("cp '" + unix + "winhost.exe' '" + unix + "CaseTwin.exe' && cp '" + unix +
                              "winhost.exe' '" + unix + "casetwin.exe'"),
            0);
  {
    HelperProcess upper = HelperProcess::Start("CaseTwin.exe", {"visible|upper"});
    HelperProcess lower = HelperProcess::Start("casetwin.exe", {"visible|lower"});
    // Each process reports the exact name it was started by, so the two paths differ as strings
    // yet are equal case-blind, and the list must hold them as one.
    const std::string upperPath = ProcessPathFromPid(upper.Pid()), lowerPath = ProcessPathFromPid(lower.Pid());
    ASSERT_NE(upperPath, lowerPath);
    ASSERT_TRUE(SamePath(upperPath, lowerPath));
    EXPECT_EQ(CountOf(RunningPrograms(), upperPath), 1u);
  }
  // The files are removed only after the inner block has ended both processes.
  fixtures::RunUnix("rm -f '" + unix + "CaseTwin.exe' '" + unix + "casetwin.exe'");
}

TEST(RunningPrograms, SortedCaseBlindAndEachOnce) {
  ExeCopy upper("ZZUPPER.EXE"), lower("aalower.exe");
  HelperProcess one = HelperProcess::Start(upper.Name(), {"visible|upper"});
  HelperProcess two = HelperProcess::Start(lower.Name(), {"visible|lower"});
  HelperProcess three = HelperProcess::WinHost({"visible|middle"});
  const auto list = RunningPrograms();
  ASSERT_GE(list.size(), 3u);
  for (size_t i = 1; i < list.size(); ++i) {
    // Requiring strictly increasing order under a case-blind comparison checks the sorting and the
    // absence of duplicates together.
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, list[i - 1].c_str(), -1, list[i].c_str(), -1),
              CSTR_LESS_THAN)
        << list[i - 1] << " / " << list[i];
  }
  const auto at = [&](const std::string& path) {
    // Gives the index of the first match, or list.size() if there is none. The last check below
    // therefore proves that all three programs are present.
    return std::find_if(list.begin(), list.end(), [&](const std::string& p) { return SamePath(p, path); }) - list.begin();
  };
  EXPECT_LT(at(lower.Path()), at(ExeFolder() + "winhost.exe"));
  EXPECT_LT(at(ExeFolder() + "winhost.exe"), at(upper.Path()));
  EXPECT_LT(at(upper.Path()), static_cast<std::ptrdiff_t>(list.size()));
}

TEST(RunningPrograms, AProgramWithOnlyANotificationIconIsListedUntilItsIconsAreHidden) {
  ExeCopy iconOnly("icononly.exe"), nothing("nothing.exe");
  HelperProcess icons = HelperProcess::Start(iconOnly.Name(), {"hidden|icon owner", "tool|a tool window"});
  HelperProcess silent = HelperProcess::Start(nothing.Name(), {"hidden|no icon", "tool|no icon either"});
  // The tray buttons are tied to the first window of the icon-only helper.
  ASSERT_EQ(icons.Windows().size(), 2u);
  HelperProcess tray = HelperProcess::Start(
      "trayhost.exe",
      {fixtures::TrayButtonSpec(icons.Window(0), 1, 201), fixtures::TrayButtonSpec(icons.Window(0), 2, 202, true)});
  ASSERT_TRUE(tray.Running());

  auto list = RunningPrograms();
  EXPECT_EQ(CountOf(list, iconOnly.Path()), 1u);
  EXPECT_EQ(CountOf(list, nothing.Path()), 0u);

  // Once icon 201 is hidden, the icon-only program is no longer counted.
  SetTrayButtonsVisible({201}, false);
  list = RunningPrograms();
  EXPECT_EQ(CountOf(list, iconOnly.Path()), 0u);
}

}  // namespace
