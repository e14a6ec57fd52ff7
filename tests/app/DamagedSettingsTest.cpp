// The real velmora.exe on damaged settings files made from seeds: each start must run,
// answer, end on "-shutdown" and leave the file exactly as it was.
//
//   VELMORA_DAMAGED_SEED=<n>      replays the one case of seed n
//   VELMORA_DAMAGED_CASES=<count> how many cases, from seed 1 (default 300)
//   VELMORA_DAMAGED_PART=<i>/<k>  of those, the seeds s with s % k == i - 1 (set by CTest,
//                                 whose k entries of this test share the cases among worlds)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

#include "AppHarness.h"
#include "DamagedSettings.h"
#include "Fixtures.h"

namespace {

using namespace std::chrono_literals;
using apptest::VelmoraProcess;
using fixtures::DamagedSettings;
using fixtures::WaitUntil;

std::uint32_t EnvNumber(const char* name, std::uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Lays the case where the settings file lies; the handle holds a locked file open.
HANDLE Lay(const DamagedSettings& made, const apptest::SettingsFileGuard& file) {
  const std::string path = apptest::SettingsFilePath();
  if (made.Kind == DamagedSettings::TKind::Folder) {
    CreateDirectoryA(path.c_str(), nullptr);
    return INVALID_HANDLE_VALUE;
  }
  file.Write(made.Content);
  if (made.Kind != DamagedSettings::TKind::Locked) return INVALID_HANDLE_VALUE;
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

void Clear(const apptest::SettingsFileGuard& file) {
  RemoveDirectoryA(apptest::SettingsFilePath().c_str());
  file.Remove();
}

class DamagedSettingsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return apptest::FindInstanceWindow() == nullptr; }, 5s))
        << "a Velmora instance is running";
  }
  void TearDown() override { Clear(settings_); }

  // One case. A process that has let go of its windows, and the "-shutdown" start, are
  // left to end in `ending_` and checked a few cases later, so their ends overlap the next.
  void RunCase(std::uint32_t seed) {
    const DamagedSettings made = fixtures::MakeDamagedSettings(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: VELMORA_DAMAGED_SEED=" + std::to_string(seed) +
                 "): " + made.Damages +
                 (made.Arguments.empty() ? "" : "args(" + std::to_string(made.Arguments.size()) + ")"));
    Clear(settings_);
    const HANDLE lock = Lay(made, settings_);
    struct Unlock {
      HANDLE handle;
      ~Unlock() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
      }
    } unlock{lock};
    if (made.Kind == DamagedSettings::TKind::Locked) {
      ASSERT_NE(lock, INVALID_HANDLE_VALUE) << "cannot lock the file";
    }

    VelmoraProcess app = VelmoraProcess::Start({"-background" + made.Arguments});
    HWND form = app.WaitForForm("Velmora", 30s);
    ASSERT_NE(form, nullptr) << "no settings window; running: " << app.Running();
    // It answers: its message loop runs.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer), 0) << "it does not answer";
    const HWND box = app.MessageBoxWindow();
    EXPECT_EQ(box, nullptr) << "it shows a message: " << apptest::MessageBoxText(box);

    VelmoraProcess shutdown = VelmoraProcess::Start({"-shutdown"});
    // Wine ends a program seconds after its windows; the process is left to end later.
    EXPECT_TRUE(WaitUntil([&] { return !app.Running() || (!IsWindow(form) && !apptest::FindInstanceWindow()); }, 20s))
        << "it did not end on -shutdown";

    if (made.Kind == DamagedSettings::TKind::Folder) {
      EXPECT_TRUE(IsFolder(apptest::SettingsFilePath()));
    } else {
      if (lock != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(unlock.handle, INVALID_HANDLE_VALUE));
      const auto now = settings_.Read();
      ASSERT_TRUE(now.has_value()) << "the file is gone";
      EXPECT_TRUE(*now == made.Content) << "the file changed: " << now->size() << " bytes, were "
                                        << made.Content.size();
    }
    ending_.push_back({seed, std::move(app)});
    ending_.push_back({seed, std::move(shutdown)});
    while (ending_.size() > 8) CheckEnded();
  }

  // The oldest process left to end ends with exit code 0.
  void CheckEnded() {
    auto& [seed, app] = ending_.front();
    EXPECT_EQ(app.WaitForExit(20s), std::optional<DWORD>(0)) << "seed " << seed << ": a process did not end well";
    ending_.pop_front();
  }

  apptest::SettingsFileGuard settings_;
  std::deque<std::pair<std::uint32_t, VelmoraProcess>> ending_;
};

TEST_F(DamagedSettingsRun, StartsRunsAndEndsOnAnyFileAndLeavesItAsItWas) {
  const auto started = std::chrono::steady_clock::now();
  const std::uint32_t only = EnvNumber("VELMORA_DAMAGED_SEED", 0);
  const std::uint32_t first = only ? only : 1;
  const std::uint32_t last = only ? only : EnvNumber("VELMORA_DAMAGED_CASES", 300);
  std::uint32_t part = 1, parts = 1;
  if (const char* text = std::getenv("VELMORA_DAMAGED_PART")) std::sscanf(text, "%u/%u", &part, &parts);
  ASSERT_TRUE(parts >= 1 && part >= 1 && part <= parts) << "VELMORA_DAMAGED_PART is i/k with 1 <= i <= k";
  std::uint32_t cases = 0;
  for (std::uint32_t seed = first; seed <= last; ++seed) {
    if (seed % parts != part - 1) continue;
    RunCase(seed);
    ++cases;
  }
  while (!ending_.empty()) CheckEnded();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%u cases (of seeds %u to %u, part %u of %u) in %.1f s\n", cases, first, last, part, parts, seconds);
}

}  // namespace
