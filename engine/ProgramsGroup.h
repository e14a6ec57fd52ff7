// The ten program groups: each a named list of programs hidden and shown as a whole,
// with its own hotkey and options, kept in its sections of the settings file.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "HiddenAppInfo.h"
#include "HookRecord.h"  // THotKeyValue, GroupCount

// The section of every group's five keys ("Group<n>Name", ...).
constexpr char GroupsSettingsSection[] = "GroupsSettings";
// The single-group section of older settings files; group 0 takes it over while its own
// section is empty, and every save of the settings erases it.
constexpr char OldGroupSection[] = "Group";

class TProgramsGroup {
 public:
  explicit TProgramsGroup(int Index);
  // Frees the group's hidden entries without showing them: its windows stay hidden.
  ~TProgramsGroup();
  TProgramsGroup(const TProgramsGroup&) = delete;
  TProgramsGroup& operator=(const TProgramsGroup&) = delete;

  // The stored settings of Source; Hidden and HiddenApps stay this group's own.
  void Assign(const TProgramsGroup& Source);

  // FileName: the settings file. Errors of the file reach the caller.
  void LoadFromIni(const std::string& FileName);
  void SaveToIni(const std::string& FileName) const;

  // "Group<Index>", the section of the group's programs.
  std::string SectionName() const;

  int Index;
  std::string Name;
  std::string HotKeyText;  // stored form, "49,9,Ctrl + Win + 1"
  THotKeyValue HotKey = 0;
  bool MuteSound = false;
  bool HideTray = false;
  bool PreventShowUp = false;
  bool Hidden = false;  // never stored
  // Flat pairs: item 2k the display name of program k, item 2k + 1 its path.
  std::vector<std::string> Programs;
  // The entries of the group's processes hidden now; the group owns them. Never stored.
  TOwnedObjectStack HiddenApps;
};

// The ten groups of one set (the live groups or the edit copies), by index.
using TProgramsGroups = std::array<std::unique_ptr<TProgramsGroup>, GroupCount>;

// Groups 0 to 9, empty until loaded.
TProgramsGroups CreateProgramsGroups();

// Dest[i].Assign(Src[i]) for every i: settings and programs go over, hidden state stays.
void CopyGroups(const TProgramsGroups& Src, TProgramsGroups& Dest);

// A display name is the key of its program's line in the group's section, and SaveToIni
// writes it in a form the file gives back unchanged: a line break becomes a blank, "=" becomes
// "-", blanks around it go, a leading ";" (a comment) goes, a leading "[" (a section) becomes
// "(" when a "]" follows in the name, and that "]" ")", or when one follows in Path, the rest
// of the line; an empty name is "Program". A name the file holds comes back as it is. Names
// are loaded and shown as they are.
std::string StorableProgramName(const std::string& Name, const std::string& Path = "");

// Name, numbered " (2)", " (3)", ... while a program of another path in Programs (flat name,
// path pairs) would be stored under the same key: keys are blind to letter case, and two
// programs on one key would leave one of them behind. The same path shares its key.
std::string UniqueProgramName(const std::vector<std::string>& Programs, const std::string& Name,
                              const std::string& Path);
