// The ten groups against a settings file of their own in %TEMP%.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "IniFiles.h"
#include "Fixtures.h"
#include "HiddenAppInfo.h"
#include "ProgramsGroup.h"

namespace {

using Programs = std::vector<std::string>;

class ProgramsGroupTest : public ::testing::Test {
 protected:
  void Lay(const std::string& content) { file_.Write(content); }
  std::string Content() const { return file_.Content(); }
  TProgramsGroups Loaded() const {
    TProgramsGroups groups = CreateProgramsGroups();
    for (auto& g : groups) g->LoadFromIni(path_);
    return groups;
  }
  // What the saving of the settings does with the groups.
  void SaveAll(const TProgramsGroups& groups) {
    TIniFile(path_).EraseSection(OldGroupSection);
    for (const auto& g : groups) g->SaveToIni(path_);
  }
  fixtures::TempFile file_{"vlg"};
  const std::string path_ = file_.Path();
};

TEST_F(ProgramsGroupTest, EmptyFileGivesTheDefaultsOfAllTen) {
  const TProgramsGroups groups = Loaded();
  for (int n = 0; n < GroupCount; ++n) {
    const TProgramsGroup& g = *groups[n];
    SCOPED_TRACE("group index " + std::to_string(n));
    EXPECT_EQ(g.Index, n);
    EXPECT_EQ(g.Name, "Group " + std::to_string(n + 1));
    EXPECT_EQ(g.HotKeyText, std::to_string(49 + n) + ",9,Ctrl + Win + " + std::to_string(n + 1));
    EXPECT_EQ(g.HotKey, (9u << 16) | (49u + n));
    EXPECT_FALSE(g.MuteSound);
    EXPECT_FALSE(g.HideTray);
    EXPECT_FALSE(g.PreventShowUp);
    EXPECT_FALSE(g.Hidden);
    EXPECT_TRUE(g.Programs.empty());
  }
  EXPECT_EQ(groups[9]->HotKeyText, "58,9,Ctrl + Win + 10");
  EXPECT_EQ(groups[9]->HotKey, (9u << 16) | 58u);
}

TEST_F(ProgramsGroupTest, ReadsItsKeysAndPrograms) {
  Lay("[GroupsSettings]\r\nGroup3Name=Chat\r\nGroup3Shortcut=\r\nGroup3MuteSound=1\r\nGroup3HideTray=yes\r\n"
      "Group3PreventShowUp=2\r\nGroup4Shortcut=27,8,Win + Esc\r\n"
      "[Group3]\r\nIrc=C:\\irc\\irc.exe\r\nMail=\r\n");
  const TProgramsGroups groups = Loaded();
  const TProgramsGroup& g = *groups[3];
  EXPECT_EQ(g.Name, "Chat");
  EXPECT_EQ(g.HotKeyText, "");  // present but empty: no hotkey, not the default
  EXPECT_EQ(g.HotKey, 0u);
  EXPECT_TRUE(g.MuteSound);
  EXPECT_FALSE(g.HideTray);
  EXPECT_TRUE(g.PreventShowUp);
  EXPECT_EQ(g.Programs, (Programs{"Irc", "C:\\irc\\irc.exe", "Mail", ""}));
  EXPECT_EQ(groups[4]->HotKey, (8u << 16) | 27u);
  EXPECT_TRUE(groups[2]->Programs.empty());
}

TEST_F(ProgramsGroupTest, OlderGroupSectionIsTakenOverAndErasedBySave) {
  Lay("[Group]\r\nEditor=C:\\ed\\ed.exe\r\nViewer=C:\\v.exe\r\n");
  TProgramsGroups groups = Loaded();
  EXPECT_EQ(groups[0]->Programs, (Programs{"Editor", "C:\\ed\\ed.exe", "Viewer", "C:\\v.exe"}));
  EXPECT_TRUE(groups[1]->Programs.empty());
  EXPECT_EQ(TIniFile(path_).ReadSection("Group").size(), 2u);  // untouched by loading

  SaveAll(groups);
  const TIniFile ini(path_);
  EXPECT_TRUE(ini.ReadSection("Group").empty());
  EXPECT_EQ(ini.ReadSection("Group0"), (Programs{"Editor", "Viewer"}));
  EXPECT_EQ(Loaded()[0]->Programs, groups[0]->Programs);
}

TEST_F(ProgramsGroupTest, OlderGroupSectionIsIgnoredBesideGroup0) {
  Lay("[Group]\r\nOld=C:\\old.exe\r\n[Group0]\r\nNew=C:\\new.exe\r\n[Group1]\r\n");
  TProgramsGroups groups = Loaded();
  EXPECT_EQ(groups[0]->Programs, (Programs{"New", "C:\\new.exe"}));
  EXPECT_TRUE(groups[1]->Programs.empty());  // only group 0 takes over
  SaveAll(groups);
  EXPECT_TRUE(TIniFile(path_).ReadSection("Group").empty());
}

TEST_F(ProgramsGroupTest, SaveAndReloadRoundTrip) {
  TProgramsGroups groups = Loaded();
  TProgramsGroup& g = *groups[7];
  g.Name = "Games, old and new";
  g.HotKeyText = "188,2,Alt + ,";
  g.MuteSound = true;
  g.PreventShowUp = true;
  g.Programs = {"Chess", "C:\\Games\\chess.exe", "Go", "D:\\go.exe", "Orphan"};
  groups[2]->Programs = {"Only", "C:\\only.exe"};
  SaveAll(groups);

  // Twice, as a Cancel reloads: each group has exactly the programs of its section.
  for (int round = 0; round < 2; ++round) {
    for (auto& group : groups) group->LoadFromIni(path_);
    EXPECT_EQ(g.Name, "Games, old and new");
    EXPECT_EQ(g.HotKeyText, "188,2,Alt + ,");
    EXPECT_EQ(g.HotKey, (2u << 16) | 188u);
    EXPECT_TRUE(g.MuteSound);
    EXPECT_FALSE(g.HideTray);
    EXPECT_TRUE(g.PreventShowUp);
    EXPECT_EQ(g.Programs, (Programs{"Chess", "C:\\Games\\chess.exe", "Go", "D:\\go.exe"}));
    EXPECT_EQ(groups[2]->Programs, (Programs{"Only", "C:\\only.exe"}));
  }
  EXPECT_NE(Content().find("Group7MuteSound=1"), std::string::npos);
  EXPECT_NE(Content().find("Group7HideTray=0"), std::string::npos);

  // A list emptied by the user leaves no section behind.
  groups[2]->Programs.clear();
  SaveAll(groups);
  EXPECT_EQ(Content().find("[Group2]"), std::string::npos);
  EXPECT_TRUE(Loaded()[2]->Programs.empty());
}

// The reader trims blanks and a pair of quotes around a value; a group's name is such a
// value and comes back as it was typed.
TEST_F(ProgramsGroupTest, GroupNamesComeBackAsTyped) {
  const std::string names[] = {"  Padded \t", "\"Quoted\"", "'Single'", "\"Half", "Plain", ""};
  TProgramsGroups groups = Loaded();
  for (std::size_t i = 0; i < std::size(names); ++i) groups[i]->Name = names[i];
  SaveAll(groups);
  const TProgramsGroups reloaded = Loaded();
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(reloaded[i]->Name, names[i]) << Content();
}

TEST_F(ProgramsGroupTest, NamesDifferingOnlyInCaseShareOneKey) {
  TProgramsGroups groups = Loaded();
  groups[1]->Programs = {"Notes", "C:\\first.exe", "NOTES", "C:\\second.exe"};
  SaveAll(groups);
  EXPECT_EQ(TIniFile(path_).ReadSection("Group1").size(), 1u);
  const TProgramsGroups reloaded = Loaded();
  ASSERT_EQ(reloaded[1]->Programs.size(), 2u);
  EXPECT_EQ(reloaded[1]->Programs[1], "C:\\second.exe");
}

// A name of 64 KB and more is beyond what a key can be looked up by (under Wine the
// lookup crashed the program); names that differ only in letter case share the first value.
TEST_F(ProgramsGroupTest, DamagedProgramLinesLoadAsTheyRead) {
  const std::string longName(100000, 'N');
  Lay("[Group0]\r\n" + longName + "=long.exe\r\nMail=first.exe\r\nNo line of a key\r\nMAIL=second.exe\r\n"
      "Irc=irc.exe\r\n[Group0]\r\nLater=later.exe\r\n");
  const TProgramsGroups groups = Loaded();
  EXPECT_EQ(groups[0]->Programs,
            (Programs{longName, "long.exe", "Mail", "first.exe", "MAIL", "first.exe", "Irc", "irc.exe"}));
}

// Two lines whose names differ only in letter case are one key of the file: loaded and
// saved again, they stay one.
TEST_F(ProgramsGroupTest, CaseTwinsOfAHandEditedFileStayOneProgram) {
  Lay("[Group2]\r\nNotes=C:\\first.exe\r\nnotes=C:\\second.exe\r\n");
  TProgramsGroups groups = Loaded();
  EXPECT_EQ(groups[2]->Programs, (Programs{"Notes", "C:\\first.exe", "notes", "C:\\first.exe"}));
  SaveAll(groups);
  EXPECT_EQ(TIniFile(path_).ReadSection("Group2").size(), 1u) << Content();
  EXPECT_EQ(Loaded()[2]->Programs, (Programs{"Notes", "C:\\first.exe"}));
}

// Ten thousand programs load from one read of the section, in the order of the file.
TEST_F(ProgramsGroupTest, ThousandsOfProgramsLoadInOrder) {
  std::string content = "[Group4]\r\n";
  for (int k = 0; k < 10000; ++k) content += "Program " + std::to_string(k) + "=C:\\p" + std::to_string(k) + ".exe\r\n";
  Lay(content);
  const TProgramsGroups groups = Loaded();
  const Programs& programs = groups[4]->Programs;
  ASSERT_EQ(programs.size(), 20000u);
  EXPECT_EQ(programs[0], "Program 0");
  EXPECT_EQ(programs[19998], "Program 9999");
  EXPECT_EQ(programs[19999], "C:\\p9999.exe");
}

// Counts this process's calls of the profile routines that read, through its own import
// table: the program's code calls them there, so no seam in it is needed.
class ProfileReads {
 public:
  ProfileReads() {
    calls_ = 0;
    Patch("GetPrivateProfileStringA", &StringA, &stringA_);
    Patch("GetPrivateProfileStringW", &StringW, &stringW_);
    Patch("GetPrivateProfileSectionA", &SectionA, &sectionA_);
    Patch("GetPrivateProfileSectionW", &SectionW, &sectionW_);
  }
  ProfileReads(const ProfileReads&) = delete;
  ProfileReads& operator=(const ProfileReads&) = delete;
  ~ProfileReads() {
    for (auto [slot, original] : patched_) Write(slot, original);
  }
  // Whether the routines the program reads with were found.
  bool Patched() const { return patched_.size() >= 2; }
  int Count() const { return calls_; }

 private:
  static void** ImportSlot(const char* name) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::string(reinterpret_cast<const char*>(byName->Name)) == name) return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
    return nullptr;
  }
  static void Write(void** slot, void* value) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
  }
  template <class F>
  void Patch(const char* name, F counted, F* original) {
    void** slot = ImportSlot(name);
    if (!slot) return;
    *original = reinterpret_cast<F>(*slot);
    patched_.emplace_back(slot, *slot);
    Write(slot, reinterpret_cast<void*>(counted));
  }

  static DWORD WINAPI StringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR r, DWORD n, LPCSTR f) {
    ++calls_;
    return stringA_(s, k, d, r, n, f);
  }
  static DWORD WINAPI StringW(LPCWSTR s, LPCWSTR k, LPCWSTR d, LPWSTR r, DWORD n, LPCWSTR f) {
    ++calls_;
    return stringW_(s, k, d, r, n, f);
  }
  static DWORD WINAPI SectionA(LPCSTR s, LPSTR r, DWORD n, LPCSTR f) {
    ++calls_;
    return sectionA_(s, r, n, f);
  }
  static DWORD WINAPI SectionW(LPCWSTR s, LPWSTR r, DWORD n, LPCWSTR f) {
    ++calls_;
    return sectionW_(s, r, n, f);
  }
  static inline decltype(&StringA) stringA_;
  static inline decltype(&StringW) stringW_;
  static inline decltype(&SectionA) sectionA_;
  static inline decltype(&SectionW) sectionW_;
  static inline int calls_ = 0;
  std::vector<std::pair<void**, void*>> patched_;
};

// Each read of a key parses the whole file again under Wine while the file is young, and
// searches the section where it is not: a group read key by key took seconds to load.
TEST_F(ProgramsGroupTest, LoadingReadsTheFileAsOftenForThreeProgramsAsForThreeHundred) {
  std::vector<int> reads;
  for (int count : {3, 300}) {
    std::string content = "[Group0]\r\n";
    for (int k = 0; k < count; ++k) content += "P" + std::to_string(k) + "=C:\\p" + std::to_string(k) + ".exe\r\n";
    Lay(content);
    TProgramsGroup group(0);
    const ProfileReads counted;
    ASSERT_TRUE(counted.Patched());
    group.LoadFromIni(path_);
    reads.push_back(counted.Count());
    ASSERT_EQ(group.Programs.size(), 2u * count);
  }
  EXPECT_GT(reads[0], 0);
  EXPECT_EQ(reads[1], reads[0]) << "profile reads for 300 programs against 3";
}

TEST_F(ProgramsGroupTest, AssignKeepsHiddenStateAndEntries) {
  TProgramsGroups live = CreateProgramsGroups();
  TProgramsGroups edit = CreateProgramsGroups();
  TProgramsGroup& target = *live[1];
  target.Hidden = true;
  target.Programs = {"Old", "C:\\old.exe"};
  THiddenAppInfo* entry = THiddenAppInfo::CreateForWindows({0x1234}, 42, "");
  target.HiddenApps.Push(entry);

  TProgramsGroup& source = *edit[1];
  source.Name = "Renamed";
  source.HotKeyText = "82,3,Ctrl + Alt + R";
  source.HotKey = (3u << 16) | 82u;
  source.HideTray = true;
  source.Programs = {"B", "C:\\b.exe", "A", "C:\\a.exe"};
  CopyGroups(edit, live);

  EXPECT_EQ(target.Index, 1);
  EXPECT_EQ(target.Name, "Renamed");
  EXPECT_EQ(target.HotKeyText, "82,3,Ctrl + Alt + R");
  EXPECT_EQ(target.HotKey, (3u << 16) | 82u);
  EXPECT_TRUE(target.HideTray);
  EXPECT_EQ(target.Programs, source.Programs);
  EXPECT_TRUE(target.Hidden);
  ASSERT_EQ(target.HiddenApps.Count(), 1);
  EXPECT_EQ(target.HiddenApps.Peek(), entry);
  EXPECT_FALSE(source.Hidden);
  EXPECT_EQ(source.HiddenApps.Count(), 0);

  // The other way round the edit copy keeps its own (empty) hidden state.
  CopyGroups(live, edit);
  EXPECT_FALSE(source.Hidden);
  EXPECT_EQ(source.HiddenApps.Count(), 0);
}

TEST_F(ProgramsGroupTest, FailedSaveReachesTheCaller) {
  TProgramsGroups groups = Loaded();
  groups[0]->Programs = {"A", "C:\\a.exe"};
  const std::string folderless = path_ + ".d\\quorval.cfg";
  EXPECT_THROW(groups[0]->SaveToIni(folderless), EIniFileException);
}

}  // namespace

// Names the file cannot hold as keys are given a form it can; the form is a fixed point and
// every program comes back with its path, also paths the reader would otherwise trim.
TEST_F(ProgramsGroupTest, EveryProgramComesBackWithItsNameAndPath) {
  struct Case {
    std::string name, storable, path;
  };
  const Case cases[] = {
      {"Foo=Bar", "Foo-Bar", "C:\\foo.exe"},
      {"[Beta] Tool", "(Beta) Tool", "C:\\beta.exe"},
      {";Commented", "Commented", "C:\\semi.exe"},
      {"", "Program", "C:\\empty.exe"},
      {"  Padded \t", "Padded", "C:\\padded.exe"},
      {"Two\r\nLines", "Two  Lines", "C:\\lines.exe"},
      // What the file holds as it is.
      {"Tab\tinside", "Tab\tinside", "C:\\tab.exe"},
      {"Bell\x07 and \x7f", "Bell\x07 and \x7f", "C:\\control.exe"},
      {"[Beta Tool", "[Beta Tool", "C:\\open.exe"},
      // The "]" that makes the line a section may stand in the path.
      {"[y.exe", "(y.exe", "Z:\\w\\d]3\\[y.exe"},
      {"  [Lead", "(Lead", "C:\\x]\\lead.exe"},
      {"x[y] and ]z", "x[y] and ]z", "C:\\brackets.exe"},
      {"#hash;semi", "#hash;semi", "C:\\hash.exe"},
      {"Internal = only", "Internal - only", "C:\\internal.exe"},
      {"\v\x1a Trimmed \f", "Trimmed", "C:\\trimmed.exe"},
      {"; [x]=y", "(x)-y", "C:\\mixed.exe"},
      {"\"Quoted\"", "\"Quoted\"", "\"C:\\quoted.exe\""},
      {"Single", "Single", "'C:\\single.exe'"},
      {"Blanks", "Blanks", " C:\\blank.exe "},
      {"Plain # name; a [b]", "Plain # name; a [b]", "C:\\a=b\\plain.exe"},
  };
  TProgramsGroups groups = Loaded();
  Programs expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StorableProgramName(c.name, c.path), c.storable);
    EXPECT_EQ(StorableProgramName(c.storable, c.path), c.storable);
    expected.push_back(c.storable);
    expected.push_back(c.path);
  }
  groups[4]->Programs = expected;
  SaveAll(groups);
  EXPECT_EQ(Loaded()[4]->Programs, expected) << Content();
}

// The line "[y.exe=Z:\w\d]3\[y.exe" is a section to the reader: the program and those
// after it in the group would be gone at the next start.
TEST_F(ProgramsGroupTest, ANameThatWouldOpenASectionWithItsPathIsSavedAsAKey) {
  TProgramsGroups groups = Loaded();
  groups[2]->Programs = {"[y.exe", "Z:\\w\\d]3\\[y.exe", "After", "C:\\after.exe"};
  SaveAll(groups);
  EXPECT_EQ(Loaded()[2]->Programs, (Programs{"(y.exe", "Z:\\w\\d]3\\[y.exe", "After", "C:\\after.exe"}))
      << Content();
}

TEST_F(ProgramsGroupTest, UniqueNamesAreNumberedBlindToCaseOnlyForAnotherPath) {
  const Programs programs = {"Notes", "C:\\a.exe", "notes (2)", "C:\\b.exe", "Other-", "C:\\c.exe"};
  const std::string fresh = "C:\\new.exe";
  EXPECT_EQ(UniqueProgramName(programs, "NOTES", fresh), "NOTES (3)");
  EXPECT_EQ(UniqueProgramName(programs, "Fresh", fresh), "Fresh");
  EXPECT_EQ(UniqueProgramName(programs, "C:\\a.exe", fresh), "C:\\a.exe");  // paths are no names
  // Compared as the file stores them, shown as they came.
  EXPECT_EQ(UniqueProgramName(programs, " Other=", fresh), " Other= (2)");
  EXPECT_EQ(UniqueProgramName(programs, "Other", fresh), "Other");
  // The program itself, added again, shares its own key.
  EXPECT_EQ(UniqueProgramName(programs, "NOTES", "C:\\a.exe"), "NOTES");
  EXPECT_EQ(UniqueProgramName(programs, "Notes", "C:\\b.exe"), "Notes (2)");
  EXPECT_EQ(UniqueProgramName(programs, "Notes", "C:\\A.exe"), "Notes (3)");
  // Stored as "(y.exe", beside a program already on that key.
  const Programs bracket = {"(y.exe", "C:\\y.exe"};
  EXPECT_EQ(UniqueProgramName(bracket, "[y.exe", "Z:\\d]\\y.exe"), "[y.exe (2)");
  EXPECT_EQ(UniqueProgramName(bracket, "[y.exe", "C:\\other.exe"), "[y.exe");
}

// Older versions wrote an empty name as it was; the system's key list ends at it when it
// comes first, which would have emptied the group at the next save.
TEST_F(ProgramsGroupTest, EmptyNamesOfOlderFilesKeepTheirPrograms) {
  Lay("[Group0]\r\n=C:\\first.exe\r\nProgram=C:\\second.exe\r\n;note=C:\\comment.exe\r\n"
      "[Group1]\r\nA=C:\\a.exe\r\n=C:\\middle.exe\r\n");
  TProgramsGroups groups = Loaded();
  EXPECT_EQ(groups[0]->Programs, (Programs{"", "C:\\first.exe", "Program", "C:\\second.exe"}));
  EXPECT_EQ(groups[1]->Programs, (Programs{"A", "C:\\a.exe", "", "C:\\middle.exe"}));
  SaveAll(groups);
  // Stored under a name the key list gives back, clear of the other programs' keys.
  const TProgramsGroups reloaded = Loaded();
  EXPECT_EQ(reloaded[0]->Programs, (Programs{"Program (2)", "C:\\first.exe", "Program", "C:\\second.exe"}))
      << Content();
  EXPECT_EQ(reloaded[1]->Programs, (Programs{"A", "C:\\a.exe", "Program", "C:\\middle.exe"}));
  SaveAll(reloaded);
  EXPECT_EQ(Loaded()[0]->Programs, reloaded[0]->Programs);
}
