/*
 * Gives path helpers for the rest of the program: the special-folder lookup that the settings file
 * name builds on, and the program's own path read into a buffer that grows until it fits.
 */
#include "CommonFolders.h"

#include <shlobj.h>

bool GetSpecialFolder(int CSIDL, std::string& Path) {
  // The buffer starts zeroed, so Path is "" when the call writes nothing.
  char buffer[MAX_PATH] = {};
  const HRESULT result = SHGetFolderPathA(nullptr, CSIDL, nullptr, SHGFP_TYPE_CURRENT, buffer);
  buffer[MAX_PATH - 1] = '\0';
  Path = buffer;
  return result == S_OK;
}

std::string ProgramPath() {
  std::string path(MAX_PATH, '\0');
  while (true) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut short; the buffer then doubles, 260
    // to 520 to 1040, until the path fits.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string GetSettingsFileName() {
  std::string folder;
  GetSpecialFolder(CSIDL_APPDATA, folder);
  return folder + "\\quorval.cfg";
}

std::string SettingsUnreadText(const std::string& FileName, const std::string& Consequence) {
  return "Velmora cannot read its settings file\n" + FileName + "\nAnother program may be using it. " + Consequence;
}
