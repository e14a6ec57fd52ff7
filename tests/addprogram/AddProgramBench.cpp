// What opening the add-program dialog costs, beside its floor: one process list (the
// snapshot with every process's path, as the program lists processes), one walk of the
// top-level windows that asks each window's process, and one read of the notification-area
// toolbar, measured side by side in one run, with a hundred processes (ten programs) and
// two hundred top-level windows running. Not a test: figures depend on the machine.
//   addprog_bench [processes] [windows] [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AddProgramFrm.h"
#include "Fixtures.h"
#include "HookRecord.h"
#include "JCLUtils.h"
#include "WinAPIUtils.h"

using fixtures::ExeFolder;
using fixtures::HelperProcess;

namespace {

BOOL CALLBACK CountWindow(HWND, LPARAM param) {
  ++*reinterpret_cast<int*>(param);
  return TRUE;
}

// The least a walk must learn of a window to tell whose program it is.
BOOL CALLBACK AskWindowProcess(HWND wnd, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  *reinterpret_cast<DWORD*>(param) ^= pid;
  return TRUE;
}

int TopLevelWindows() {
  int count = 0;
  EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

int RunningProcesses() {
  TProcessList list;
  ListRunningProcesses(list);
  return static_cast<int>(list.size());
}

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Ten programs, so the dialog has rows to name and draw.
constexpr int Programs = 10;
std::string ProgramCopy(int i) { return "benchhost" + std::to_string(i) + ".exe"; }

}  // namespace

int main(int argc, char** argv) {
  const int wantProcesses = argc > 1 ? std::atoi(argv[1]) : 100;
  const int wantWindows = argc > 2 ? std::atoi(argv[2]) : 200;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
  ui::Application().Initialize();
  for (int i = 0; i < Programs; ++i)
    CopyFileA((ExeFolder() + "winhost.exe").c_str(), (ExeFolder() + ProgramCopy(i)).c_str(), FALSE);

  // Helpers up to the process count (the toolbar stand-in is one). As on a desktop, a third
  // of them run in the background without a window; the others hold the windows up to the
  // window count: application windows and tool windows, which make the walk look at the
  // toolbar. Every Wine process brings windows of its own besides.
  std::vector<HelperProcess> helpers;
  const int helperCount = std::max(1, wantProcesses - RunningProcesses() - 1);
  const auto background = [](int i) { return i % 3 == 2; };
  const auto toolsOnly = [](int i) { return i % 7 == 6; };
  int windowsLeft = wantWindows - TopLevelWindows();
  int windowedLeft = 0;
  for (int i = 0; i < helperCount; ++i) windowedLeft += background(i) ? 0 : 1;
  std::vector<std::string> buttons;
  for (int i = 0; i < helperCount; ++i) {
    const int shown = TopLevelWindows();
    std::vector<std::string> shapes;
    if (!background(i)) {
      // Less what the process brings along, as the first one showed.
      const int mine = std::max(1, windowsLeft / windowedLeft--);
      for (int w = 0; w < mine; ++w)
        shapes.push_back(std::string(w % 2 == 0 && !toolsOnly(i) ? "visible" : "tool") + "|bench " +
                         std::to_string(i) + "." + std::to_string(w) + "||");
    }
    helpers.push_back(HelperProcess::Start(ProgramCopy(i % Programs), shapes));
    if (!helpers.back().Running()) {
      std::printf("helper %d did not start\n", i);
      return 1;
    }
    windowsLeft -= TopLevelWindows() - shown;
    // Some programs without an application window show a notification-area icon.
    if (!background(i) && toolsOnly(i) && i % 2 == 0)
      buttons.push_back(std::to_string(Handle32(helpers.back().Window(0))) + ",1," + std::to_string(300 + i) + ",0");
  }
  HelperProcess tray = HelperProcess::Start("trayhost.exe", buttons);

  std::printf("%d processes (%d helpers with windows, %d without), %d top-level windows, %zu notification-area "
              "buttons, %d rounds\n",
              RunningProcesses(), helperCount - helperCount / 3, helperCount / 3, TopLevelWindows(), buttons.size(), rounds);

  // New Wine processes keep the server busy for a while after they report ready.
  Sleep(3000);
  const auto timesOf = [rounds](void (*work)()) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(Milliseconds(work));
    return Median(times);
  };
  const double bareSnapshot = timesOf([] {
    TProcessList processes;
    SnapshotProcesses(processes);
  });
  const double bareWalk = timesOf([] { TopLevelWindows(); });
  const auto floorParts = [] {
    double list = Milliseconds([] {
      TProcessList processes;
      ListRunningProcesses(processes);
    });
    double walk = Milliseconds([] {
      DWORD any = 0;
      EnumWindows(AskWindowProcess, reinterpret_cast<LPARAM>(&any));
    });
    double toolbar = Milliseconds([] {
      TIntegerDynArray found;
      GetTrayButtons(0, found);
    });
    return std::vector<double>{list, walk, toolbar};
  };
  int rows = 0;
  const auto openDialog = [&] {
    TfrmAddProgram* dialog = nullptr;
    const double ms = Milliseconds([&] { dialog = new TfrmAddProgram(nullptr, [](const std::string&) { return false; }); });
    rows = dialog->lvRunningPrograms->Count();
    delete dialog;
    return ms;
  };
  // The first of each fills the caches: the system's (loaded libraries) and the dialog's (the
  // system image list, the programs' version strings).
  const auto firstFloor = floorParts();
  const double firstDialog = openDialog();

  std::vector<double> list, walk, toolbar, floor, dialog, running, ratio;
  for (int r = 0; r < rounds; ++r) {
    const auto parts = floorParts();
    list.push_back(parts[0]);
    walk.push_back(parts[1]);
    toolbar.push_back(parts[2]);
    floor.push_back(parts[0] + parts[1] + parts[2]);
    dialog.push_back(openDialog());
    // Each round's own pair, so that the machine's load drifting between rounds cancels.
    ratio.push_back(dialog.back() / floor.back());
    running.push_back(Milliseconds([] {
      std::vector<std::string> programs;
      GetRunningPrograms(programs);
    }));
  }
  const double floorMs = Median(floor), dialogMs = Median(dialog);
  std::printf("%-62s %8.2f ms\n", "(a bare process snapshot: names only, no process opened)", bareSnapshot);
  std::printf("%-62s %8.2f ms\n", "(a bare window walk: handles only)", bareWalk);
  std::printf("%-62s %8.2f ms\n", "floor: one process list (snapshot and paths)", Median(list));
  std::printf("%-62s %8.2f ms\n", "floor: one window walk, asking each window's process", Median(walk));
  std::printf("%-62s %8.2f ms\n", "floor: one read of the notification-area toolbar", Median(toolbar));
  std::printf("%-62s %8.2f ms\n", "floor, the three together", floorMs);
  std::printf("%-62s %8.2f ms  = %.2fx the floor\n", "the list of running programs alone", Median(running),
              Median(running) / floorMs);
  std::printf("%-62s %8.2f ms  = %.2fx the floor (goal: at most 1.30x)\n",
              ("opening the add-program dialog (" + std::to_string(rows) + " rows)").c_str(), dialogMs,
              dialogMs / floorMs);
  std::printf("%-62s %8.2fx\n", "the same, median of each round's dialog over its floor", Median(ratio));
  std::printf("%-62s %8.2f ms  = %.2fx its own floor of %.2f ms\n", "(the first opening in the process, nothing known yet)",
              firstDialog, firstDialog / (firstFloor[0] + firstFloor[1] + firstFloor[2]),
              firstFloor[0] + firstFloor[1] + firstFloor[2]);

  tray.End();
  for (HelperProcess& helper : helpers) helper.End();
  for (int i = 0; i < Programs; ++i) DeleteFileA((ExeFolder() + ProgramCopy(i)).c_str());
  return 0;
}
