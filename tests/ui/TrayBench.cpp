// What the tray upkeep costs, each figure beside its floor measured in the same run. Not a
// test: figures depend on the machine.
//   tray_bench [idle seconds]
//
//   idle          CPU of velmora.exe -background with nothing hidden, beside a plain window
//                 program, over the same seconds; then the same while another program holds
//                 the settings file, so that velmora.exe waits to read it again
//   keep-hidden   one tick of the timer over 100 hidden windows, beside the same 100
//                 IsWindowVisible calls
//   right menu    building the right-button menu with 50 windows of helper programs and 20
//                 hidden entries, beside one GetTopLevelWindows and one WM_GETICON per
//                 listed window
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "Fixtures.h"
#include "MainFrm.h"

namespace {

using fixtures::HelperProcess;

// CPU seconds of the programs of this Wine prefix named velmora.exe and winhost.exe, all
// their threads, read from Linux (in nanoseconds): Wine's GetProcessTimes answers for the calling process whatever it is asked.
std::pair<double, double> CpuSeconds() {
  const std::string base = "/tmp/velmora-bench-" + std::to_string(GetCurrentProcessId());
  auto windows = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return "Z:" + path;
  };
  fixtures::WriteWholeFile(windows(base + ".sh"),
                           "for n in velmora.exe winhost.exe; do\n"
                           "  for p in $(pgrep -x $n); do\n"
                           "    tr '\\0' '\\n' < /proc/$p/environ | grep -qx \"WINEPREFIX=$WINEPREFIX\" &&\n"
                           "      cat /proc/$p/task/*/schedstat | awk -v n=$n '{s += $1} END {print n, s / 1e9}'\n"
                           "  done\n"
                           "done > " + base + ".out\n");
  fixtures::RunUnix("sh " + base + ".sh");
  double app = -1, plain = -1;
  const std::string out = fixtures::ReadWholeFile(windows(base + ".out")).value_or("");
  char name[32];
  double seconds = 0;
  for (const char* line = out.c_str(); std::sscanf(line, "%31s %lf", name, &seconds) == 2;) {
    (std::string(name) == "velmora.exe" ? app : plain) = seconds;
    line = std::strchr(line, '\n');
    if (!line) break;
    ++line;
  }
  DeleteFileA(windows(base + ".sh").c_str());
  DeleteFileA(windows(base + ".out").c_str());
  return {app, plain};
}

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The shortest time of one call of each, run alternately so that both see the same machine;
// the shortest, because other work on the machine only ever adds time.
std::pair<double, double> SideBySide(const std::function<void()>& measured, const std::function<void()>& floor,
                                     int rounds) {
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i) {
    double start = Now();
    measured();
    a.push_back(Now() - start);
    start = Now();
    floor();
    b.push_back(Now() - start);
  }
  return {*std::min_element(a.begin(), a.end()), *std::min_element(b.begin(), b.end())};
}

void Report(const char* what, double measured, double floor, const char* unit, double limit) {
  const double ratio = floor > 0 ? measured / floor : 0;
  std::printf("%-14s %10.3f %s   floor %10.3f %s   ratio %5.2f   (goal <= %.2f)  %s\n", what, measured, unit,
              floor, unit, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

bool StartProcess(const std::string& commandLine, PROCESS_INFORMATION& info) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string line = commandLine;
  return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info) != 0;
}

HWND InstanceWindowOf(DWORD pid) {
  for (HWND w = FindWindowA("TApplication", "Velmora"); w; w = FindWindowExA(nullptr, w, "TApplication", "Velmora")) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

// The shared block names the program once its settings window has bound the hooks: after
// any wait for the settings file.
bool BlockNames(DWORD pid) {
  bool named = false;
  if (HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, HookRecordName)) {
    if (const auto* block =
            static_cast<const THookRecord*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(THookRecord)))) {
      named = block->MainProcessId == pid;
      UnmapViewOfFile(block);
    }
    CloseHandle(mapping);
  }
  return named;
}

// The settings file held open with no sharing while it lives, as a backup tool holds it; a
// file made for the purpose goes with it.
class HeldSettingsFile {
 public:
  HeldSettingsFile() : path_(GetSettingsFileName()), made_(GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (made_) fixtures::WriteWholeFile(path_, "");
    file_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  HeldSettingsFile(const HeldSettingsFile&) = delete;
  HeldSettingsFile& operator=(const HeldSettingsFile&) = delete;
  ~HeldSettingsFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (made_) DeleteFileA(path_.c_str());
  }
  bool Held() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  std::string path_;
  bool made_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

void Idle(int seconds, bool fileHeld) {
  const char* what = fileHeld ? "idle, settings file held" : "idle";
  const std::string folder = fixtures::ExeFolder();
  std::optional<HeldSettingsFile> held;
  if (fileHeld && !held.emplace().Held()) {
    std::printf("%s: the settings file could not be held\n", what);
    return;
  }
  PROCESS_INFORMATION app{};
  if (!StartProcess("\"" + folder + "velmora.exe\" -background", app)) {
    std::printf("%s: velmora.exe did not start\n", what);
    return;
  }
  HelperProcess plain = HelperProcess::WinHost({"visible|Plain window program"});
  if (!fixtures::WaitUntil([&] { return InstanceWindowOf(app.dwProcessId) != nullptr && BlockNames(app.dwProcessId); },
                           std::chrono::seconds(30))) {
    std::printf("%s: velmora.exe did not finish its start\n", what);
  } else {
    fixtures::PumpFor(std::chrono::milliseconds(1500));  // start-up work is over
    const auto [appStart, plainStart] = CpuSeconds();
    if (appStart < 0 || plainStart < 0) std::printf("%s: the processes are not found under Linux\n", what);
    const double start = Now();
    fixtures::PumpFor(std::chrono::seconds(seconds));
    const double wall = Now() - start;
    const auto [appEnd, plainEnd] = CpuSeconds();
    const double appCpu = appEnd - appStart, plainCpu = plainEnd - plainStart;
    std::printf("%s over %.1f s: velmora.exe -background %.4f%% of a core, plain window program %.4f%% "
                "(goal: velmora <= 0.100%%)  %s\n",
                what, wall, 100 * appCpu / wall, 100 * plainCpu / wall, 100 * appCpu / wall <= 0.1 ? "ok" : "OVER");
  }
  PROCESS_INFORMATION shutdown{};
  if (StartProcess("\"" + folder + "velmora.exe\" -shutdown", shutdown)) {
    WaitForSingleObject(shutdown.hProcess, 10000);
    CloseHandle(shutdown.hProcess);
    CloseHandle(shutdown.hThread);
  }
  if (WaitForSingleObject(app.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(app.hProcess, 1);
  CloseHandle(app.hProcess);
  CloseHandle(app.hThread);
}

std::vector<std::string> Shapes(const char* kind, const std::string& prefix, int count) {
  std::vector<std::string> shapes;
  for (int i = 0; i < count; ++i) shapes.push_back(std::string(kind) + "|" + prefix + std::to_string(i));
  return shapes;
}

void PushEntry(TMainForm& form, HWND wnd, DWORD pid) {
  THiddenAppInfo* entry = THiddenAppInfo::CreateForWindow(wnd, pid, "actionhost.exe");
  entry->Caption = "Bench entry";
  entry->Wnd = Handle32(wnd);
  form.HiddenApps->Push(entry);
}

void KeepHiddenTick(TMainForm& form) {
  std::vector<HelperProcess> hosts;
  for (int h = 0; h < 2; ++h) hosts.push_back(actions_test::Host(Shapes("hidden", "Hidden ", 50)));
  std::vector<HWND> windows;
  for (const HelperProcess& host : hosts) {
    for (HWND wnd : host.Windows()) {
      windows.push_back(wnd);
      PushEntry(form, wnd, host.Pid());
    }
  }
  form.PreventHiddenShow = true;
  int visible = 0;
  const auto [tick, floor] = SideBySide([&] { form.Timer1Timer(form.Timer1); },
                                        [&] {
                                          for (HWND wnd : windows) visible += IsWindowVisible(wnd);
                                        },
                                        300);
  Report("keep-hidden", tick * 1e6, floor * 1e6, "us", 1.3);
  form.PreventHiddenShow = false;
  while (form.HiddenApps->Count() > 0) delete form.HiddenApps->Pop();
  if (visible) std::printf("(%d visible)\n", visible);
}

void RightMenu(TMainForm& form) {
  std::vector<HelperProcess> hosts;
  for (int h = 0; h < 5; ++h)
    hosts.push_back(actions_test::Host(Shapes("visible", "Listed " + std::to_string(h) + ".", 10)));
  HelperProcess hidden = actions_test::Host(Shapes("hidden", "Entry ", 20));
  for (HWND wnd : hidden.Windows()) PushEntry(form, wnd, hidden.Pid());
  std::size_t listed = 0;
  const auto [open, floor] = SideBySide([&] { form.pmTrayPopup(form.pmTray); },
                                        [&] {
                                          TWinRecArray list;
                                          GetTopLevelWindows(list, form.Handle(), ui::Application().Handle());
                                          listed = list.size();
                                          DWORD_PTR icon = 0;
                                          for (const TWinRec& rec : list)
                                            SendMessageTimeoutA(rec.Wnd, WM_GETICON, ICON_SMALL2, 0, SMTO_ABORTIFHUNG,
                                                                40, &icon);
                                          for (int i = 0; i < form.HiddenApps->Count(); ++i)
                                            SendMessageTimeoutA(HandleOf<HWND>((*form.HiddenApps)[i]->Wnd), WM_GETICON,
                                                                ICON_SMALL2, 0, SMTO_ABORTIFHUNG, 40, &icon);
                                        },
                                        100);
  std::printf("right menu: %zu windows listed, %d hidden entries, %d items under \"Hide Program\"\n", listed,
              form.HiddenApps->Count(), form.Hideprogram1->Count());
  Report("right menu", open * 1e3, floor * 1e3, "ms", 1.3);
  while (form.HiddenApps->Count() > 0) delete form.HiddenApps->Pop();
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
  // Before this program has an application window, which velmora.exe could take for a
  // running instance.
  Idle(idleSeconds, false);
  Idle(idleSeconds, true);
  ui::Application().Initialize();
  {
    TMainForm form(nullptr);
    KeepHiddenTick(form);
    RightMenu(form);
  }
  return 0;
}
