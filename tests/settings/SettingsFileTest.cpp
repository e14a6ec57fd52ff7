// The INI object over the private-profile routines, on a file of its own in %TEMP%.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <string>

#include "CommonFolders.h"
#include "DamagedSettings.h"
#include "Fixtures.h"

namespace {

// A settings file that exists only for one test.
class IniFileTest : public ::testing::Test {
 protected:
  void Lay(const std::string& content) { file_.Write(content); }
  std::string Content() const { return file_.Content(); }
  fixtures::TempFile file_{"vlm"};
  const std::string path_ = file_.Path();
};

// The profile routines trim blanks around a value, so "5 " reads as "5".
TEST_F(IniFileTest, BooleansReadAsIntegers) {
  Lay("[Main]\r\nTwo=2\r\nMinus=-1\r\nZero=0\r\nHex=0x10\r\nHexUpper=0X0\r\nBlank= 5\r\nEmpty=\r\n"
      "Yes=yes\r\nTrailing=5 \r\nHexOnly=0x\r\nHuge=4294967296\r\nFullHex=0xFFFFFFFF\r\n");
  const TIniFile ini(path_);
  const struct {
    const char* key;
    bool whenDefaultFalse;
    bool whenDefaultTrue;
  } cases[] = {
      {"Two", true, true},       {"Minus", true, true},     {"Zero", false, false},
      {"Hex", true, true},       {"HexUpper", false, false}, {"Blank", true, true},
      {"Empty", false, true},    {"Yes", false, true},      {"Trailing", true, true},
      {"HexOnly", false, true},  {"Huge", false, true},     {"FullHex", true, true},
      {"Missing", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadBool("Main", c.key, false), c.whenDefaultFalse) << c.key;
    EXPECT_EQ(ini.ReadBool("Main", c.key, true), c.whenDefaultTrue) << c.key;
  }
  EXPECT_EQ(ini.ReadInteger("Main", "Minus", 7), -1);
  EXPECT_EQ(ini.ReadInteger("Main", "Hex", 7), 16);
  EXPECT_EQ(ini.ReadInteger("Main", "FullHex", 7), -1);
  EXPECT_EQ(ini.ReadInteger("Main", "Huge", 7), 7);
}

TEST_F(IniFileTest, WritesBooleansAsOneAndZero) {
  TIniFile ini(path_);
  ini.WriteBool("Main", "On", true);
  ini.WriteBool("Main", "Off", false);
  EXPECT_EQ(ini.ReadString("Main", "On", "?"), "1");
  EXPECT_EQ(ini.ReadString("Main", "Off", "?"), "0");
}

TEST_F(IniFileTest, EmptyValueIsNotMissing) {
  Lay("[Main]\r\nEmpty=\r\n");
  const TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("Main", "Empty", "default"), "");
  EXPECT_EQ(ini.ReadString("Main", "Missing", "default"), "default");
  EXPECT_EQ(ini.ReadString("Other", "Empty", "default"), "default");
  EXPECT_EQ(TIniFile(path_ + ".absent").ReadString("Main", "Empty", "default"), "default");
}

TEST_F(IniFileTest, NamesAreCaseBlind) {
  TIniFile ini(path_);
  ini.WriteString("GroupsSettings", "Group0Name", "Work");
  EXPECT_EQ(ini.ReadString("groupssettings", "GROUP0NAME", ""), "Work");
  ini.WriteString("GROUPSSETTINGS", "group0name", "Play");
  EXPECT_EQ(ini.ReadString("GroupsSettings", "Group0Name", ""), "Play");
  EXPECT_EQ(ini.ReadSection("GroupsSettings").size(), 1u);
}

TEST_F(IniFileTest, SectionKeysInFileOrder) {
  Lay("[Group0]\r\nZeta=z.exe\r\nAlpha=a.exe\r\nMid=m.exe\r\n[Group1]\r\nOther=o.exe\r\n");
  const TIniFile ini(path_);
  EXPECT_EQ(ini.ReadSection("Group0"), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
  EXPECT_TRUE(ini.ReadSection("Group2").empty());
}

TEST_F(IniFileTest, LongSectionIsReadWhole) {
  TIniFile ini(path_);
  std::string content = "[Big]\r\n";
  for (int i = 0; i < 3000; ++i) content += "Program number " + std::to_string(i) + "=x\r\n";
  Lay(content);
  const auto names = ini.ReadSection("Big");
  ASSERT_EQ(names.size(), 3000u);
  EXPECT_EQ(names.back(), "Program number 2999");
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A longer name cannot be looked up one key at a time: the system's counted strings end
// there (Wine crashes on it). An empty name is in no key list.
constexpr std::size_t LongestNameByKey = 32767;

Pairs ByKeyReadable(Pairs pairs) {
  std::erase_if(pairs, [](const auto& pair) { return pair.first.empty() || pair.first.size() >= LongestNameByKey; });
  return pairs;
}

// What the section's keys read as one by one; ReadSectionValues must give the same.
Pairs KeyByKey(const TIniFile& ini, const std::string& section, const std::string& fallback) {
  Pairs pairs;
  for (const std::string& name : ini.ReadSection(section))
    if (name.size() < LongestNameByKey) pairs.emplace_back(name, ini.ReadString(section, name, fallback));
  return pairs;
}

TEST_F(IniFileTest, SectionValuesReadAsEachKeyWould) {
  const std::string longValue(3000, 'v');
  Lay("[Group0]\r\nZeta=z.exe\r\nalpha=first\r\nALPHA=second\r\n;Note=comment\r\nNoEquals\r\n=nameless\r\n"
      "Empty=\r\n Padded = p.exe \r\nQuoted=\"q.exe\"\r\nOpen=\"o.exe\r\nSingle='s'\r\nInner=a=b\r\n"
      "Long=" + longValue + "\r\n[group0]\r\nLater=ignored\r\n");
  const TIniFile ini(path_);
  const Pairs expected = {{"Zeta", "z.exe"},   {"alpha", "first"},  {"ALPHA", "first"}, {"Empty", ""},
                          {"Padded", "p.exe"}, {"Quoted", "q.exe"}, {"Open", "\"o.exe"}, {"Single", "s"},
                          {"Inner", "a=b"},    {"Long", longValue.substr(0, 2047)}};
  EXPECT_EQ(KeyByKey(ini, "Group0", "?"), expected);
  Pairs withNameless = expected;
  withNameless.insert(withNameless.begin() + 3, {"", "nameless"});
  EXPECT_EQ(ini.ReadSectionValues("Group0", "?"), withNameless);
  EXPECT_TRUE(ini.ReadSectionValues("Group1", "?").empty());
}

// A NUL character cuts the key list of the reading one key at a time short, where the
// section read keeps the keys after it; so NULs become another control byte here, and
// UTF-16 files with one are left out.
std::optional<std::string> WithoutNul(std::string content) {
  const bool wide = content.rfind("\xFF\xFE", 0) == 0 || content.rfind("\xFE\xFF", 0) == 0;
  if (!wide) {
    std::replace(content.begin(), content.end(), '\0', '\x01');
    return content;
  }
  for (std::size_t i = 2; i + 1 < content.size(); i += 2)
    if (content[i] == '\0' && content[i + 1] == '\0') return std::nullopt;
  return content;
}

// The damaged files of the program's own test, thousands of keys in a section among them.
TEST_F(IniFileTest, SectionValuesMatchKeyByKeyOnDamagedFiles) {
  const TIniFile ini(path_);
  int compared = 0;
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const fixtures::DamagedSettings made = fixtures::MakeDamagedSettings(seed);
    const auto content = WithoutNul(made.Content);
    if (made.Kind == fixtures::DamagedSettings::TKind::Folder || !content) continue;
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + made.Damages);
    Lay(*content);
    ++compared;
    for (const char* section : {"Group0", "Group3", "Group9", "Group", "GroupsSettings", "Main", "Group10"})
      ASSERT_EQ(ByKeyReadable(ini.ReadSectionValues(section, ".exe")), KeyByKey(ini, section, ".exe")) << section;
  }
  EXPECT_GT(compared, 80);
}

TEST_F(IniFileTest, EraseSectionRemovesAllItsKeys) {
  Lay("[Group]\r\nA=a.exe\r\nB=b.exe\r\n[Main]\r\nKeep=1\r\n");
  TIniFile ini(path_);
  ini.EraseSection("group");
  EXPECT_TRUE(ini.ReadSection("Group").empty());
  EXPECT_EQ(ini.ReadString("Main", "Keep", ""), "1");
  ini.EraseSection("NeverThere");
}

// A read-only attribute does not stop root under Wine, so the file is made unwritable the
// way another program would: held open without write sharing.
TEST_F(IniFileTest, FailedWriteRaisesAndKeepsEarlierKeys) {
  TIniFile ini(path_);
  ini.WriteString("Main", "First", "kept");
  {
    const HANDLE lock = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    try {
      ini.WriteString("Main", "Second", "lost");
      ADD_FAILURE() << "the write to a locked file went through";
    } catch (const EIniFileException& e) {
      EXPECT_STREQ(e.what(), ("Unable to write to " + path_).c_str());
    }
    EXPECT_THROW(ini.WriteBool("Main", "Third", true), EIniFileException);
    EXPECT_THROW(ini.EraseSection("Main"), EIniFileException);
    CloseHandle(lock);
  }
  EXPECT_EQ(ini.ReadString("Main", "First", ""), "kept");
  EXPECT_EQ(ini.ReadString("Main", "Second", "missing"), "missing");
  EXPECT_EQ(Content().find("Second"), std::string::npos);
  EXPECT_NE(Content().find("First=kept"), std::string::npos);
}

// Reads count only when the file let them: a file held by another program when they began,
// or taken or given back while they ran, may have given any of them as missing.
TEST_F(IniFileTest, ReadsCountOnlyWhenTheFileWasReadableBeforeAndAfter) {
  Lay("[Main]\r\nKey=stored\r\n");
  enum class Hold { Never, Throughout, TakenDuring, GivenBackDuring };
  const struct {
    const char* what;
    Hold hold;
    bool readable;
  } cases[] = {
      {"never held", Hold::Never, true},
      {"held throughout", Hold::Throughout, false},
      {"taken during the reads", Hold::TakenDuring, false},
      {"given back during the reads", Hold::GivenBackDuring, false},
  };
  const auto take = [&] {
    return CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE lock = c.hold == Hold::Throughout || c.hold == Hold::GivenBackDuring ? take() : INVALID_HANDLE_VALUE;
    const TIniFile ini(path_);
    int runs = 0;
    std::string value;
    const bool readable = ini.ReadWhileReadable([&] {
      ++runs;
      value = ini.ReadString("Main", "Key", "default");
      if (c.hold == Hold::TakenDuring) lock = take();
      if (c.hold == Hold::GivenBackDuring) {
        CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
      }
    });
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    EXPECT_EQ(readable, c.readable);
    EXPECT_EQ(runs, 1);
    if (readable) {
      EXPECT_EQ(value, "stored");
    }
  }
  // A missing file is no file that cannot be read.
  int runs = 0;
  EXPECT_TRUE(TIniFile(path_ + ".missing").ReadWhileReadable([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

TEST_F(IniFileTest, WriteIntoMissingFolderRaises) {
  const std::string path = path_ + ".d\\sub\\quorval.cfg";
  TIniFile ini(path);
  try {
    ini.WriteBool("Main", "ProtectProgram", true);
    ADD_FAILURE() << "the write into a missing folder went through";
  } catch (const EIniFileException& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
  }
}

TEST(SettingsFileName, LiesInTheApplicationDataFolder) {
  std::string folder;
  ASSERT_TRUE(GetSpecialFolder(CSIDL_APPDATA, folder));
  EXPECT_FALSE(folder.empty());
  EXPECT_EQ(GetSettingsFileName(), folder + "\\quorval.cfg");
}

TEST(SettingsFileName, UnknownFolderGivesFalse) {
  std::string folder = "stale";
  EXPECT_FALSE(GetSpecialFolder(0x7F, folder));
  EXPECT_EQ(folder, "");
}

}  // namespace
