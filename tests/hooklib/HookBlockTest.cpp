// The block's layout and the library's attach, against a copy of kestrin.dll that opens
// a block of its own name ("isolated\kestrin.dll"), so that no other process holds it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Fixtures.h"
#include "HookRecord.h"

namespace {

using namespace std::chrono_literals;

constexpr char IsolatedBlockName[] = "Local\\VelmoraIsolatedBlock";

struct Library {
  HMODULE module = nullptr;
  explicit Library(const std::string& path) : module(LoadLibraryA(path.c_str())) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  THookRecord* Block() const { return Get<TGetHookRecPointer>("GETHOOKRECPOINTER")(); }
};

std::string IsolatedPath() { return fixtures::ExeFolder() + "isolated\\kestrin.dll"; }

TEST(HookRecordLayout, FieldsSitAtTheirOffsetsInMemory) {
  THookRecord rec;
  std::memset(&rec, 0, sizeof rec);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
  rec.MainWindow = 0x11223344;
  rec.HideWithMouse = 1;
  rec.HotKeys[0] = 0x00081B00;  // Win+something, little-endian
  rec.HotKeys[17] = 0xAABBCCDD;
  rec.Action = haShowAll;
  rec.TargetWindow = 0x01020304;
  rec.ExeName[0] = 3;
  rec.GroupIndex = -2;
  EXPECT_EQ(sizeof rec, 368u);
  EXPECT_EQ(bytes[16], 0x44);
  EXPECT_EQ(bytes[19], 0x11);
  EXPECT_EQ(bytes[25], 1);
  EXPECT_EQ(bytes[27], 0x1B);
  EXPECT_EQ(bytes[28], 0x08);
  EXPECT_EQ(bytes[26 + 4 * 17], 0xDD);
  EXPECT_EQ(bytes[26 + 4 * 17 + 3], 0xAA);
  EXPECT_EQ(bytes[103], 9);
  EXPECT_EQ(bytes[104], 0x04);
  EXPECT_EQ(bytes[108], 3);
  EXPECT_EQ(bytes[364], 0xFE);
  EXPECT_EQ(bytes[367], 0xFF);
  for (int i = 98; i < 103; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(HookBlock, ANewBlockIsAllZeroAndReservedBytesStayUntouched) {
  Library kestrin(IsolatedPath());
  ASSERT_NE(kestrin.module, nullptr);
  THookRecord* block = kestrin.Block();
  ASSERT_NE(block, nullptr);
  const auto* bytes = reinterpret_cast<const unsigned char*>(block);
  for (size_t i = 0; i < sizeof(THookRecord); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

  // Hook procedures writing an event leave the reserved bytes alone.
  block->HotKeys[7] = VK_F13;
  auto keyboard = kestrin.Get<HOOKPROC>("KEYBOARDPROC");
  keyboard(HC_ACTION, VK_F13, 0);  // matches slot 7: posts to MainWindow 0, this thread
  keyboard(HC_ACTION, 'A', 0);
  for (int i = 98; i < 103; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(block->Action, haMinimizeActive);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_HOOKEVENT, WM_HOOKEVENT, PM_REMOVE)) {
  }
}

// With the mapping's name taken by an object of another kind, the block is absent: one
// message box, and every hook procedure lets its events through. The library shows its
// message while it is being attached, so a process of its own loads it.
TEST(HookBlock, AbsentBlockReportsOnceAndPassesEverythingOn) {
  HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, IsolatedBlockName);
  ASSERT_NE(squatter, nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the block is held by someone";

  const fixtures::Launched probe =
      fixtures::Launch("\"" + fixtures::ExeFolder() + "blockprobe.exe\" --absent \"" + IsolatedPath() + "\"");
  ASSERT_TRUE(probe.started);
  HWND box = nullptr;
  EXPECT_TRUE(fixtures::WaitUntil([&] { return (box = fixtures::MessageBoxOf(probe.pid)) != nullptr; }, 30s));
  if (box) {
    char caption[64] = {}, text[1024] = {};
    GetWindowTextA(box, caption, sizeof caption);
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    char system[766] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_INVALID_HANDLE, 0, system,
                   sizeof system, nullptr);
    std::string expected = std::string("Could not create file map object. Error: ") + system;
    expected = expected.substr(0, expected.size() - 2) + " (6)";
    EXPECT_EQ(std::string(caption), "Hook DLL");
    EXPECT_EQ(std::string(text), expected);
    fixtures::AnswerMessageBox(box, IDOK);
  }
  const bool ended = WaitForSingleObject(probe.process, 30000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended) << "a second message box, or a hook procedure that hangs";
  DWORD code = 99;
  if (ended) {
    GetExitCodeProcess(probe.process, &code);
  } else {
    TerminateProcess(probe.process, 1);
  }
  EXPECT_EQ(code, 0u) << "10: not loaded, 11: a block, 12: MOUSEPROC, 13: KEYBOARDPROC";
  CloseHandle(probe.process);
  CloseHandle(squatter);
}

// A 32-bit and a 64-bit kestrin share the block on 64-bit Windows. The blockprobe of the
// sibling build of the other bitness writes it (blockprobe.cpp, --event) through its own
// layout and library; this build's library must read every byte where it was written.
TEST(HookBlock, ABlockWrittenByTheOtherBitnessReadsTheSame) {
  const std::string probe = fixtures::OtherBitnessExe("blockprobe.exe");
  const std::string library = fixtures::ExeFolder() + fixtures::OtherBitnessExe("isolated\\kestrin.dll");
  if (probe.empty() || GetFileAttributesA((fixtures::ExeFolder() + probe).c_str()) == INVALID_FILE_ATTRIBUTES ||
      GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no build of the other bitness beside this one: " << probe;
  fixtures::HelperProcess writer = fixtures::HelperProcess::TryStart(probe, {"--event", library});
  if (!writer.Running()) GTEST_SKIP() << "this system does not run programs of the other bitness";

  Library kestrin(IsolatedPath());
  ASSERT_NE(kestrin.module, nullptr);
  const THookRecord* block = kestrin.Block();
  ASSERT_NE(block, nullptr);

  unsigned char expected[368] = {};
  auto put32 = [&](int offset, std::uint32_t value) { std::memcpy(expected + offset, &value, 4); };
  const std::uint32_t hooks[] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF01};
  for (int i = 0; i < 4; ++i) put32(4 * i, hooks[i]);
  put32(16, 0x00A1B2C3);
  put32(20, 0x00C0FFEE);
  expected[24] = expected[25] = 1;
  for (int slot = 0; slot < HotKeySlotCount; ++slot) put32(26 + 4 * slot, 0x00010000u | (0x41 + slot));
  put32(26 + 4 * (FirstGroupSlot + 6), VK_F13);
  expected[103] = haHide;  // the close-button press came last
  put32(104, 0x0012ABCD);
  const char name[] = "blockprobe.exe";
  expected[108] = sizeof name - 1;
  std::memcpy(expected + 109, name, sizeof name - 1);
  put32(364, 6);
  const auto* bytes = reinterpret_cast<const unsigned char*>(block);
  for (size_t i = 0; i < sizeof expected; ++i) ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;

  // Handles are 32-bit values whichever bitness reads them.
  EXPECT_EQ(HandleOf<HWND>(block->MainWindow), reinterpret_cast<HWND>(0x00A1B2C3));
  EXPECT_EQ(HandleOf<HWND>(block->TargetWindow), reinterpret_cast<HWND>(0x0012ABCD));
  EXPECT_EQ(block->GroupIndex, 6);
}

}  // namespace
