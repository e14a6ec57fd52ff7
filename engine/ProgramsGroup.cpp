#include "ProgramsGroup.h"

#include <windows.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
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

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The reader strips blanks and one pair of quotes around a value: a value that has them (a
// path, a group's name) is written inside a pair of double quotes, which the reader takes off.
std::string StorableValue(const std::string& value) {
  if (value.empty()) return value;
  auto quote = [](char c) { return c == '"' || c == '\''; };
  if (IsBlank(value.front()) || IsBlank(value.back()) || quote(value.front()) || quote(value.back()))
    return '"' + value + '"';
  return value;
}

// Names blind to letter case, as the keys of the file are.
std::string Folded(std::string name) {
  if (!name.empty()) CharLowerBuffA(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

// What the reader takes off both ends of a key.
bool IsKeyBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == 0x1A;
}

std::string KeyTrimmed(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsKeyBlank(text[first])) ++first;
  while (last > first && IsKeyBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The key of each program as SaveToIni writes it. A name the file holds is its own key; one
// made storable must not land on the key of a program of another path, or the file would
// keep only one of the two.
std::vector<std::string> StoredKeys(const std::vector<std::string>& Programs) {
  const std::size_t count = Programs.size() / 2;
  std::vector<std::string> keys(count);
  std::unordered_map<std::string, const std::string*> holders;  // folded key -> path
  for (std::size_t k = 0; k < count; ++k) {
    keys[k] = StorableProgramName(Programs[2 * k], Programs[2 * k + 1]);
    if (keys[k] == Programs[2 * k]) holders.emplace(Folded(keys[k]), &Programs[2 * k + 1]);
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (keys[k] == Programs[2 * k]) continue;
    const std::string& path = Programs[2 * k + 1];
    const std::string base = keys[k];
    for (int n = 2;; ++n) {
      const auto [holder, fresh] = holders.emplace(Folded(keys[k]), &path);
      if (fresh || *holder->second == path) break;
      keys[k] = base + " (" + std::to_string(n) + ")";
    }
  }
  return keys;
}

}  // namespace

std::string StorableProgramName(const std::string& Name, const std::string& Path) {
  std::string name = Name;
  for (char& c : name) {
    if (c == '\r' || c == '\n') c = ' ';
    else if (c == '=') c = '-';
  }
  name = KeyTrimmed(name);
  while (!name.empty() && name[0] == ';') name = KeyTrimmed(name.substr(1));
  // The reader takes a line that starts with "[" for a section when a "]" follows anywhere
  // in it, and the line is the name, "=" and the path.
  if (!name.empty() && name[0] == '[') {
    const std::size_t close = name.find(']');
    if (close != std::string::npos) {
      name[0] = '(';
      name[close] = ')';
    } else if (Path.find(']') != std::string::npos) {
      name[0] = '(';
    }
  }
  // The system's list of a section's keys ends at an empty one.
  return name.empty() ? "Program" : name;
}

std::string UniqueProgramName(const std::vector<std::string>& Programs, const std::string& Name,
                              const std::string& Path) {
  std::unordered_set<std::string> others;
  for (std::size_t k = 0; k + 1 < Programs.size(); k += 2)
    if (Programs[k + 1] != Path) others.insert(Folded(StorableProgramName(Programs[k], Programs[k + 1])));
  std::string name = Name;
  for (int n = 2; others.count(Folded(StorableProgramName(name, Path))); ++n)
    name = Name + " (" + std::to_string(n) + ")";
  return name;
}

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
  ini.WriteString(GroupsSettingsSection, Key(Index, "Name"), StorableValue(Name));
  ini.WriteString(GroupsSettingsSection, Key(Index, "Shortcut"), HotKeyText);
  ini.WriteBool(GroupsSettingsSection, Key(Index, "MuteSound"), MuteSound);
  ini.WriteBool(GroupsSettingsSection, Key(Index, "HideTray"), HideTray);
  ini.WriteBool(GroupsSettingsSection, Key(Index, "PreventShowUp"), PreventShowUp);

  // Rewritten from scratch, so programs taken off the list leave the file too.
  const std::string section = SectionName();
  ini.EraseSection(section);
  const std::vector<std::string> keys = StoredKeys(Programs);
  for (std::size_t k = 0; k < keys.size(); ++k) ini.WriteString(section, keys[k], StorableValue(Programs[2 * k + 1]));
}

TProgramsGroups CreateProgramsGroups() {
  TProgramsGroups groups;
  for (int i = 0; i < GroupCount; ++i) groups[static_cast<std::size_t>(i)] = std::make_unique<TProgramsGroup>(i);
  return groups;
}

void CopyGroups(const TProgramsGroups& Src, TProgramsGroups& Dest) {
  for (std::size_t i = 0; i < Src.size(); ++i) Dest[i]->Assign(*Src[i]);
}
