#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HookMatch.h"

namespace {

constexpr THotKeyValue Key(WORD vk, THotKeyExModifiers mods = 0) { return (THotKeyValue{mods} << 16) | vk; }

struct Recorder {
  THookRecord& rec;
  std::vector<THookAction> actions;
  std::vector<int> groupAtNotify;
  void operator()(THookAction action) {
    actions.push_back(action);
    groupAtNotify.push_back(rec.GroupIndex);
  }
};

THookRecord EmptyBlock() {
  THookRecord rec;
  std::memset(&rec, 0, sizeof rec);
  return rec;
}

// For every slot alone: which action it sends, and the group it names.
TEST(MatchHotKey, EachSlotSendsItsAction) {
  struct Case {
    int slot;
    THookAction action;
    int group;
  };
  const Case cases[] = {{0, haShowAll, -1},         {1, haHide, -1},           {2, haShowLastHidden, -1},
                        {3, haTerminateHidden, -1}, {4, haRunScreensaver, -1}, {5, haTurnOffMonitor, -1},
                        {6, haMuteSound, -1},       {7, haMinimizeActive, -1}, {8, haToggleGroup, 0},
                        {12, haToggleGroup, 4},     {17, haToggleGroup, 9}};
  for (const Case& c : cases) {
    THookRecord rec = EmptyBlock();
    rec.GroupIndex = -1;
    rec.HotKeys[c.slot] = Key('H', hkmControl | hkmAlt);
    Recorder notify{rec, {}, {}};
    EXPECT_TRUE(kestrin::MatchHotKey(rec, Key('H', hkmControl | hkmAlt), std::ref(notify))) << c.slot;
    ASSERT_EQ(notify.actions.size(), 1u) << c.slot;
    EXPECT_EQ(notify.actions[0], c.action) << c.slot;
    // The group is in the block before the notification goes out.
    EXPECT_EQ(notify.groupAtNotify[0], c.group) << c.slot;
  }
}

// Two slots with one hotkey: the one earlier in the test order wins; show-all loses to all.
TEST(MatchHotKey, EarlierSlotInTestOrderWins) {
  struct Case {
    int first, second;
    THookAction winner;
    int group;  // GroupIndex afterwards; the block starts with -1
  };
  const Case cases[] = {{1, 8, haHide, -1},         {8, 1, haHide, -1},          {0, 7, haMinimizeActive, -1},
                        {0, 17, haToggleGroup, 9},  {2, 3, haShowLastHidden, -1}, {9, 8, haToggleGroup, 0},
                        {7, 10, haMinimizeActive, -1}};
  for (const Case& c : cases) {
    THookRecord rec = EmptyBlock();
    rec.GroupIndex = -1;
    rec.HotKeys[c.first] = rec.HotKeys[c.second] = Key(VK_F9, hkmWin);
    Recorder notify{rec, {}, {}};
    ASSERT_TRUE(kestrin::MatchHotKey(rec, Key(VK_F9, hkmWin), std::ref(notify)));
    ASSERT_EQ(notify.actions.size(), 1u);
    EXPECT_EQ(notify.actions[0], c.winner) << c.first << " vs " << c.second;
    EXPECT_EQ(rec.GroupIndex, c.group);
  }
}

TEST(MatchHotKey, ComparesKeyAndModifiersOnly) {
  struct Case {
    THotKeyValue slot, press;
    bool same;
  };
  const Case cases[] = {
      {0x5A000000u | Key('A', hkmControl), Key('A', hkmControl), true},  // byte 3 ignored
      {Key('A', hkmControl), Key('A', hkmControl | hkmShift), false},
      {Key('A', hkmControl), Key('B', hkmControl), false},
      {Key(0x1A41, hkmControl), Key('A', hkmControl), false},  // all 16 key bits count
      {Key(VK_SHIFT, hkmShift), Key(VK_SHIFT, hkmShift), true},  // a modifier alone
      {Key(VK_SHIFT), Key(VK_SHIFT, hkmShift), false},
  };
  for (const Case& c : cases) {
    THookRecord rec = EmptyBlock();
    rec.HotKeys[3] = c.slot;
    Recorder notify{rec, {}, {}};
    EXPECT_EQ(kestrin::MatchHotKey(rec, c.press, std::ref(notify)), c.same) << std::hex << c.slot << " " << c.press;
  }
}

TEST(MatchHotKey, EveryExaminedPressClearsTheTargetWindow) {
  THookRecord rec = EmptyBlock();
  rec.HotKeys[1] = Key(VK_ESCAPE, hkmWin);
  Recorder notify{rec, {}, {}};
  for (THotKeyValue press : {Key('X'), Key(VK_ESCAPE, hkmWin)}) {
    rec.TargetWindow = 0x1234;  // a close-button event not yet handled
    kestrin::MatchHotKey(rec, press, std::ref(notify));
    EXPECT_EQ(rec.TargetWindow, 0u);
  }
  EXPECT_EQ(notify.actions.size(), 1u);
  // Empty slots hold 0, which no key press produces.
  EXPECT_FALSE(kestrin::MatchHotKey(rec, Key('X', hkmAlt), std::ref(notify)));
}

// Key code 0 is what every empty slot holds; an event with that code (keybd_event(0, ...))
// must not fire one, nor a slot that was stored with code 0 and some modifiers.
TEST(MatchHotKey, KeyCodeZeroNeverMatches) {
  struct Case {
    const char* name;
    int slot;
    THotKeyValue held;  // -1 slot: every slot empty
  };
  const Case cases[] = {{"all slots empty", -1, 0},          {"terminate slot empty", 1, Key(VK_ESCAPE, hkmWin)},
                        {"a slot of code 0 with Win", 3, Key(0, hkmWin)}, {"a group slot of code 0", 12, Key(0, hkmAlt)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THookRecord rec = EmptyBlock();
    if (c.slot >= 0) rec.HotKeys[c.slot] = c.held;
    for (THotKeyValue press : {Key(0), Key(0, hkmWin), Key(0, hkmAlt), 0xFF000000u}) {
      rec.TargetWindow = 0x1234;
      Recorder notify{rec, {}, {}};
      EXPECT_FALSE(kestrin::MatchHotKey(rec, press, std::ref(notify))) << std::hex << press;
      EXPECT_TRUE(notify.actions.empty());
      EXPECT_EQ(rec.TargetWindow, 0u) << "still an examined press";
    }
  }
}

TEST(HeldModifiers, GenericKeysAndTheRightWindowsKeyOnlyWhenLeftIsUp) {
  struct Case {
    std::vector<int> down;
    THotKeyExModifiers expected;
    bool rwinAsked;
  };
  const Case cases[] = {
      {{}, 0, true},
      {{VK_MENU}, hkmAlt, true},
      {{VK_CONTROL, VK_SHIFT}, hkmControl | hkmShift, true},
      {{VK_RWIN}, hkmWin, true},
      {{VK_LWIN}, hkmWin, false},
      {{VK_LWIN, VK_RWIN}, hkmWin, false},
      {{VK_MENU, VK_CONTROL, VK_SHIFT, VK_LWIN}, hkmAlt | hkmControl | hkmShift | hkmWin, false},
  };
  for (const Case& c : cases) {
    std::vector<int> asked;
    auto state = [&](int vk) -> SHORT {
      asked.push_back(vk);
      for (int d : c.down)
        if (d == vk) return static_cast<SHORT>(0x8000);
      return 1;  // "pressed since the last call" alone does not count as held
    };
    EXPECT_EQ(kestrin::HeldModifiers(state), c.expected);
    std::vector<int> expectedOrder{VK_MENU, VK_CONTROL, VK_SHIFT, VK_LWIN};
    if (c.rwinAsked) expectedOrder.push_back(VK_RWIN);
    EXPECT_EQ(asked, expectedOrder);
  }
}

TEST(StoreExeName, KeepsTheNameAfterTheLastSeparatorCutTo255) {
  struct Case {
    std::string path, name;
  };
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"C:\\Program Files\\Tool\\tool.exe", "tool.exe"},
      {"C:tool.exe", "tool.exe"},
      {"\\\\server\\share\\a.b.exe", "a.b.exe"},
      {"plain.exe", "plain.exe"},
      {"C:\\dir\\", ""},
      {"C:\\x\\" + longName, longName.substr(0, 255)},
  };
  for (const Case& c : cases) {
    THookRecord rec = EmptyBlock();
    std::memset(rec.ExeName, 'z', sizeof rec.ExeName);
    kestrin::StoreExeName(rec, c.path.c_str());
    ASSERT_EQ(rec.ExeName[0], c.name.size()) << c.path;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.ExeName + 1), rec.ExeName[0]), c.name);
    EXPECT_EQ(rec.GroupIndex, 0) << "nothing is written past the name field";
  }
}

// The main module's path as GetModuleFileNameA gives it into a buffer too small: cut to
// the buffer (terminated or not, as systems differ) and the buffer's size returned.
TEST(StoreModuleExeName, APathLongerThanTheBufferGivesNoName) {
  struct Case {
    std::string path;
    bool terminated;  // what the system does with a cut path
    std::string name;
  };
  const std::string deep = "C:\\" + std::string(56, 'd') + "\\";
  const Case cases[] = {
      {"C:\\Tools\\tool.exe", true, "tool.exe"},
      {deep + "tool.exe", true, ""},   // the cut ends inside "tool.exe"
      {deep + "tool.exe", false, ""},
      {deep + "sub\\tool.exe", true, ""},  // the cut ends inside a folder's name
      {std::string(63, 'x'), true, std::string(63, 'x')},  // exactly what fits with its terminator
      {"", true, ""},  // the call failed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    THookRecord rec = EmptyBlock();
    kestrin::StoreExeName(rec, "previous.exe");
    char buffer[64];
    std::memset(buffer, 'z', sizeof buffer);
    kestrin::StoreModuleExeName(rec, buffer, sizeof buffer, [&](char* out, DWORD size) -> DWORD {
      if (c.path.size() < size) {
        std::memcpy(out, c.path.c_str(), c.path.size() + 1);
        return static_cast<DWORD>(c.path.size());
      }
      std::memcpy(out, c.path.data(), size);
      if (c.terminated) out[size - 1] = '\0';
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return size;
    });
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.ExeName + 1), rec.ExeName[0]), c.name);
  }
}

TEST(AnySlotHasKey, LooksAtTheKeyCodeOfEverySlot) {
  THookRecord rec = EmptyBlock();
  EXPECT_FALSE(kestrin::AnySlotHasKey(rec, 'A'));
  EXPECT_TRUE(kestrin::AnySlotHasKey(rec, 0)) << "empty slots hold key code 0";
  for (int slot : {0, 9, 17}) {
    rec = EmptyBlock();
    rec.HotKeys[slot] = Key('A', hkmAlt) | 0xFF000000u;
    EXPECT_TRUE(kestrin::AnySlotHasKey(rec, 'A')) << slot;
    EXPECT_FALSE(kestrin::AnySlotHasKey(rec, 'B')) << slot;
  }
}

}  // namespace
