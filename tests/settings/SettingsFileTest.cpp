// The INI object over the private-profile routines, on a file of its own in %TEMP%.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "CommonFolders.h"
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
