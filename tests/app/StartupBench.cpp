// Not a test: how soon a "-background" start of velmora.exe answers with thousands of
// programs in one group, next to the same start without a settings file (the floor: what
// any Wine program takes to start here). The headline is the answer; the time until the
// process has ended on "-shutdown" follows, which adds Wine's 2 s exit to both sides.
//
//   startup_bench [rounds] [programs]   (default 5 rounds, 10000 programs)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"

namespace {

using namespace std::chrono;
using apptest::VelmoraProcess;

struct Timing {
  double answers = 0;  // start to the settings window's first answer
  double ends = 0;     // start to the end of the process, "-shutdown" sent as soon as it can be found
};

Timing OneStart() {
  Timing timing;
  const auto start = steady_clock::now();
  VelmoraProcess app = VelmoraProcess::Start({"-background"});
  HWND form = app.WaitForForm("Velmora", seconds(120));
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(form, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer);
  timing.answers = duration<double>(steady_clock::now() - start).count();
  VelmoraProcess shutdown = VelmoraProcess::Start({"-shutdown"});
  shutdown.WaitForExit(seconds(30));
  if (!app.WaitForExit(seconds(120))) std::printf("  velmora.exe did not end\n");
  timing.ends = duration<double>(steady_clock::now() - start).count();
  return timing;
}

// For about 2 s after a profile file was last written, Wine parses the whole file again at
// every read of a key (35 ms each for 10,000 programs here). A user's settings file was
// written long before the program starts, so the file is dated back an hour.
void DateBack(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
  time.QuadPart -= 3600ull * 10000000ull;
  const FILETIME earlier{time.LowPart, time.HighPart};
  SetFileTime(file, nullptr, nullptr, &earlier);
  CloseHandle(file);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int programs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  std::string many = "[Group0]\r\n";
  for (int k = 0; k < programs; ++k)
    many += "Program " + std::to_string(k) + "=C:\\Program Files\\Vendor " + std::to_string(k) + "\\program.exe\r\n";

  apptest::SettingsFileGuard settings;
  std::vector<double> floorAnswers, floorEnds, manyAnswers, manyEnds;
  // Rounds interleave the two starts, so a machine that slows down slows both.
  for (int round = 0; round < rounds; ++round) {
    settings.Remove();
    const Timing none = OneStart();
    settings.Write(many);
    DateBack(apptest::SettingsFilePath());
    const Timing full = OneStart();
    std::printf("  round %d: answers %.2f s / %.2f s, ends %.2f s / %.2f s (programs / floor)\n", round + 1,
                full.answers, none.answers, full.ends, none.ends);
    floorAnswers.push_back(none.answers);
    floorEnds.push_back(none.ends);
    manyAnswers.push_back(full.answers);
    manyEnds.push_back(full.ends);
  }
  settings.Remove();

  const double ratio = Median(manyAnswers) / Median(floorAnswers);
  std::printf("velmora.exe -background; median of %d rounds\n", rounds);
  std::printf("  answers after start:  %6.2f s with %d programs in [Group0]   (floor, no settings file: %6.2f s)\n",
              Median(manyAnswers), programs, Median(floorAnswers));
  std::printf("  answer ratio %.2f (goal: at most 1.30): %s\n", ratio, ratio <= 1.3 ? "met" : "NOT met");
  std::printf("  ends on -shutdown:    %6.2f s with %d programs in [Group0]   (floor, no settings file: %6.2f s;"
              " both with Wine's 2 s exit)\n",
              Median(manyEnds), programs, Median(floorEnds));
  return 0;
}
