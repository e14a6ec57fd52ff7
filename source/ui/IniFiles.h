// The INI object every reader and writer of a settings file opens: the private-profile
// routines one key at a time, with nothing held open between calls.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A failed write to an INI file ("Unable to write to <path>"), or a file that is there but
// cannot be read.
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An INI file read and written one key at a time through the private-profile routines,
// so their rules hold: names are case-blind, a missing file, section or key reads as the
// caller's default, a present but empty value reads as "". Nothing is held open.
class TIniFile {
 public:
  explicit TIniFile(std::string FileName) : fileName_(std::move(FileName)) {}

  const std::string& FileName() const { return fileName_; }

  // The file is there but cannot be opened for reading now (another program holds it
  // without sharing it, or access is denied). The private-profile routines cannot tell this
  // from a missing file: every read gives the caller's default.
  bool Unreadable() const;
  // Runs Reads, which read this file, and tells whether the file was readable (or missing)
  // both before and after them. A file that another program takes or gives back meanwhile
  // may have given any of them as missing, and then they hold defaults, not the file.
  template <class TReads>
  bool ReadWhileReadable(TReads&& Reads) const {
    const bool readableBefore = !Unreadable();
    Reads();
    const bool readableAfter = !Unreadable();
    return readableBefore && readableAfter;
  }

  // At most 2047 characters of the value.
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  // Decimal, or hexadecimal after "0x"/"0X", blanks before it allowed; else Default.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  // Any integer but 0 is true; a missing key, an empty value or no integer give Default.
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  // The key names of a section in the order of the file; empty when it has none.
  std::vector<std::string> ReadSection(const std::string& Section) const;
  // Every key of a section with its value, in the order of the file, from one read of the
  // file: the same as ReadString of each name of ReadSection, and of an empty name, which
  // ReadSection leaves out. So a key whose name differs from an earlier one only in letter
  // case gets the earlier one's value, and one that cannot be found again by its name in
  // the code page gets Default.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& Section,
                                                                     const std::string& Default) const;

  // Each write raises EIniFileException when the system refuses it.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  // "1" or "0".
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void EraseSection(const std::string& Section);
  // A key that is not there is no error.
  void DeleteKey(const std::string& Section, const std::string& Ident);

 private:
  [[noreturn]] void RaiseWriteError() const;

  std::string fileName_;
};
