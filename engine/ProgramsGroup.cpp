#include "ProgramsGroup.h"

#include <memory>
#include <utility>

#include "IniFiles.h"
#include "HotkeyEx.h"

namespace {

std::string Key(int index, const char* part) { return "Group" + std::to_string(index) + part; }

std::string DefaultName(int index) { return "Group " + std::to_string(index + 1); }

// Ctrl + Win + the digit keys 1 to 9; group 10 gets code 58, which no key sends.
std::string DefaultShortcut(int index) {
  return std::to_string(49 + index) + ",9,Ctrl + Win + " + std::to_string(index + 1);
}

}  // namespace

TProgramsGroup::TProgramsGroup(int Index) : Index(Index) {}

TProgramsGroup::~TProgramsGroup() {
  while (HiddenApps.Count() > 0) delete HiddenApps.Pop();
}

std::string TProgramsGroup::SectionName() const { return "Group" + std::to_string(Index); }

void TProgramsGroup::Assign(const TProgramsGroup& Source) {
  Index = Source.Index;
  Name = Source.Name;
  HotKeyText = Source.HotKeyText;
  HotKey = Source.HotKey;
  MuteSound = Source.MuteSound;
  HideTray = Source.HideTray;
  PreventShowUp = Source.PreventShowUp;
  Programs = Source.Programs;
}

void TProgramsGroup::LoadFromIni(const std::string& FileName) {
  const TIniFile ini(FileName);
  // One read of the section: a call per program made a group of thousands take seconds.
  auto programs = ini.ReadSectionValues(SectionName(), ".exe");
  if (programs.empty() && Index == 0) programs = ini.ReadSectionValues(OldGroupSection, ".exe");

  Name = ini.ReadString(GroupsSettingsSection, Key(Index, "Name"), DefaultName(Index));
  HotKeyText = ini.ReadString(GroupsSettingsSection, Key(Index, "Shortcut"), DefaultShortcut(Index));
  MuteSound = ini.ReadBool(GroupsSettingsSection, Key(Index, "MuteSound"), false);
  HideTray = ini.ReadBool(GroupsSettingsSection, Key(Index, "HideTray"), false);
  PreventShowUp = ini.ReadBool(GroupsSettingsSection, Key(Index, "PreventShowUp"), false);

  Programs.clear();
  Programs.reserve(programs.size() * 2);
  for (auto& [name, path] : programs) {
    Programs.push_back(std::move(name));
    Programs.push_back(std::move(path));
  }
  HotKey = HotKeyValueOf(HotKeyText);
}

void TProgramsGroup::SaveToIni(const std::string& FileName) const {
  TIniFile ini(FileName);
  ini.WriteString(GroupsSettingsSection, Key(Index, "Name"), Name);
  ini.WriteString(GroupsSettingsSection, Key(Index, "Shortcut"), HotKeyText);
  ini.WriteBool(GroupsSettingsSection, Key(Index, "MuteSound"), MuteSound);
  ini.WriteBool(GroupsSettingsSection, Key(Index, "HideTray"), HideTray);
  ini.WriteBool(GroupsSettingsSection, Key(Index, "PreventShowUp"), PreventShowUp);

  // Rewritten from scratch, so programs taken off the list leave the file too.
  const std::string section = SectionName();
  ini.EraseSection(section);
  for (std::size_t k = 0; k + 1 < Programs.size(); k += 2) ini.WriteString(section, Programs[k], Programs[k + 1]);
}

TProgramsGroups CreateProgramsGroups() {
  TProgramsGroups groups;
  for (int i = 0; i < GroupCount; ++i) groups[static_cast<std::size_t>(i)] = std::make_unique<TProgramsGroup>(i);
  return groups;
}

void CopyGroups(const TProgramsGroups& Src, TProgramsGroups& Dest) {
  for (std::size_t i = 0; i < Src.size(); ++i) Dest[i]->Assign(*Src[i]);
}
