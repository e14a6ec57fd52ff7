// Where the settings file lies, and the program's own path.
#pragma once

#include <windows.h>

#include "IniFiles.h"  // every user of the settings file opens a TIniFile on it

#include <string>

// The folder of a CSIDL (CSIDL_APPDATA, ...). Path gets whatever the system wrote, "" at
// worst; the result tells whether the system returned the folder.
bool GetSpecialFolder(int CSIDL, std::string& Path);

// The user's application-data folder followed by "\quorval.cfg", worked out anew each
// time; "\quorval.cfg" alone when the folder cannot be had.
std::string GetSettingsFileName();

// The word to the user that the settings file is there but cannot be read, followed by what
// becomes of it.
std::string SettingsUnreadText(const std::string& FileName, const std::string& Consequence);

// The running program's own file, whatever the length of its path.
std::string ProgramPath();
