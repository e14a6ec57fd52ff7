// Not a test: how soon a "-background" start of velmora.exe answers and ends on
// "-shutdown" with thousands of programs in one group, next to the same start without a
// settings file (the floor: what any Wine program takes to start and end here).
//
//   startup_bench [rounds] [programs]   (default 3 rounds, 10000 programs)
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
  VelmoraProcess shutdown = VelmoraProcess::Start({"-shutdown"});
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(form, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer);
  timing.answers = duration<double>(steady_clock::now() - start).count();
  shutdown.WaitForExit(seconds(30));
  if (!app.WaitForExit(seconds(120))) std::printf("  velmora.exe did not end\n");
  timing.ends = duration<double>(steady_clock::now() - start).count();
  return timing;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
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
    const Timing full = OneStart();
    floorAnswers.push_back(none.answers);
    floorEnds.push_back(none.ends);
    manyAnswers.push_back(full.answers);
    manyEnds.push_back(full.ends);
  }
  settings.Remove();

  const double ratio = Median(manyEnds) / Median(floorEnds);
  std::printf("velmora.exe -background, then -shutdown; median of %d rounds\n", rounds);
  std::printf("  answers after start:  %6.2f s with %d programs in [Group0]   (floor, no settings file: %6.2f s)\n",
              Median(manyAnswers), programs, Median(floorAnswers));
  std::printf("  ends after start:     %6.2f s with %d programs in [Group0]   (floor, no settings file: %6.2f s)\n",
              Median(manyEnds), programs, Median(floorEnds));
  std::printf("  ratio %.2f (goal: at most 1.30): %s\n", ratio, ratio <= 1.3 ? "met" : "NOT met");
  return 0;
}
