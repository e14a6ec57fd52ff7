#include "IniFiles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

constexpr DWORD ValueBufferSize = 2048;

// Decimal, or hexadecimal after "0x"; a sign and blanks before it allowed; 32 bits.
std::optional<int> ParseInteger(const std::string& text) {
  std::string::size_type i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  std::uint64_t limit = negative ? std::uint64_t{INT32_MAX} + 1 : INT32_MAX;
  int base = 10;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
    limit = UINT32_MAX;  // a hexadecimal number is the 32-bit pattern
  }
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
  return static_cast<int>(static_cast<std::int32_t>(bits));
}

// The block of null-terminated strings that read(buffer, size) fills. A full buffer may
// have cut it, so the buffer grows until the block fits.
template <class Read>
std::vector<std::string> ReadStrings(Read read) {
  std::vector<char> buffer(16384);
  DWORD length;
  for (;;) {
    length = read(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length + 2 < buffer.size()) break;
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::string> strings;
  for (DWORD start = 0; start < length;) {
    std::string text(buffer.data() + start);
    start += static_cast<DWORD>(text.size()) + 1;
    strings.push_back(std::move(text));
  }
  return strings;
}

}  // namespace

bool TIniFile::Unreadable() const {
  // Opened as the private-profile routines open it, so that it fails where they do.
  HANDLE file = CreateFileA(fileName_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  char buffer[ValueBufferSize];
  const DWORD length = GetPrivateProfileStringA(Section.c_str(), Ident.c_str(), Default.c_str(), buffer,
                                                ValueBufferSize, fileName_.c_str());
  return std::string(buffer, length);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  return ParseInteger(ReadString(Section, Ident, "")).value_or(Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
  std::vector<std::string> names = ReadStrings([&](char* buffer, DWORD size) {
    return GetPrivateProfileStringA(Section.c_str(), nullptr, "", buffer, size, fileName_.c_str());
  });
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  return names;
}

namespace {

std::wstring Widened(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                         static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  return wide;
}

std::string Narrowed(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                      nullptr);
  return narrow;
}

std::wstring Folded(std::wstring name) {
  if (!name.empty()) CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

// What GetPrivateProfileString hands out for a stored value: a pair of like quotes around
// it goes, and it is cut to the buffer of ReadString.
std::wstring AsReadString(std::wstring_view value) {
  constexpr std::size_t room = ValueBufferSize;
  bool quoted = false;
  if (value.size() > 1 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0]) {
    quoted = true;
    value.remove_prefix(1);
  }
  std::wstring text(value.substr(0, room - 1));
  if (quoted && room >= value.size() && !text.empty()) text.pop_back();
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(const std::string& Section,
                                                                             const std::string& Default) const {
  // Read wide, as the system keeps the file: a name that does not survive the code page
  // then finds no value, as it would with ReadString.
  const std::wstring section = Widened(Section), file = Widened(fileName_);
  std::vector<wchar_t> buffer(65536);
  DWORD length;
  for (;;) {
    length = GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                       file.c_str());
    if (length + 2 < buffer.size()) break;
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::pair<std::wstring, std::wstring_view>> lines;
  std::unordered_map<std::wstring, std::wstring_view> first;
  for (DWORD start = 0; start < length;) {
    const std::wstring_view line(buffer.data() + start);
    start += static_cast<DWORD>(line.size()) + 1;
    // Lines without "=" are no keys. An empty name is one, though the system's key list
    // leaves it out (and ends at it when it comes first): older files hold such lines.
    const auto equals = line.find(L'=');
    if (equals == std::wstring_view::npos) continue;
    std::wstring name(line.substr(0, equals));
    first.emplace(Folded(name), line.substr(equals + 1));
    lines.emplace_back(std::move(name), line.substr(equals + 1));
  }
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(lines.size());
  for (const auto& [wideName, value] : lines) {
    std::string name = Narrowed(wideName);
    // ReadString looks the name up as the code page gives it back.
    const auto found = first.find(Folded(Widened(name)));
    std::string text = found == first.end() ? Default : Narrowed(AsReadString(found->second));
    values.emplace_back(std::move(name), std::move(text));
  }
  return values;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  if (!WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), Value.c_str(), fileName_.c_str()))
    RaiseWriteError();
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& Section) {
  if (!WritePrivateProfileStringA(Section.c_str(), nullptr, nullptr, fileName_.c_str())) RaiseWriteError();
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), nullptr, fileName_.c_str());
}

void TIniFile::RaiseWriteError() const { throw EIniFileException("Unable to write to " + fileName_); }
