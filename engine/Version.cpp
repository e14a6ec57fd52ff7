#include "Version.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

TVersionResource::TVersionResource(const std::string& FileName) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(FileName.c_str(), &handle);
  if (size == 0) return;
  std::string data(size, '\0');
  if (GetFileVersionInfoA(FileName.c_str(), 0, size, data.data())) data_ = std::move(data);
}

bool TVersionResource::Query(const std::string& SubBlock, const char*& Value, unsigned& Length) const {
  if (data_.empty()) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data_.data(), SubBlock.c_str(), &value, &length) || !value) return false;
  // A damaged resource may point or reach past its own end: keep to what was read.
  const char* begin = data_.data();
  const char* end = begin + data_.size();
  const char* at = static_cast<const char*>(value);
  if (at < begin || at >= end) return false;
  Value = at;
  Length = static_cast<unsigned>(std::min<std::size_t>(length, static_cast<std::size_t>(end - at)));
  return true;
}

std::string TVersionResource::Translations() const {
  const char* value = nullptr;
  unsigned length = 0;
  if (!Query("\\VarFileInfo\\Translation", value, length)) return {};
  return std::string(value, length);
}

std::string TVersionResource::Value(const std::string& Key, const char* Name, bool ByLength) const {
  const char* value = nullptr;
  unsigned length = 0;
  if (!Query("\\StringFileInfo\\" + Key + "\\" + Name, value, length)) return {};
  const std::size_t available = static_cast<std::size_t>(data_.data() + data_.size() - value);
  if (ByLength) {
    std::string text(value, length > 0 ? length - 1 : 0);
    // The stated length may run past the string's own end.
    return text.substr(0, std::min(text.find('\0'), text.size()));
  }
  return std::string(value, strnlen(value, available));
}

void BufferToHex(const void* Buffer, int Count, std::string& Text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const unsigned char*>(Buffer);
  const std::size_t count = Count > 0 ? static_cast<std::size_t>(Count) : 0;
  Text.assign(2 * count, '0');
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 * (count - 1 - i);
    Text[at] = Digits[bytes[i] >> 4];
    Text[at + 1] = Digits[bytes[i] & 0x0F];
  }
}

void ReadVersionStrings(const std::string& FileName, TAppVersion& Info) {
  Info = TAppVersion{};
  const TVersionResource resource(FileName);
  const std::string translations = resource.Translations();
  if (translations.empty()) return;
  std::string hex;
  BufferToHex(translations.data(), static_cast<int>(translations.size()), hex);
  // Reversed bytes: the last entry's language, then its code page, lead the text.
  const std::string key = hex.substr(std::min<std::size_t>(4, hex.size()), 4) + hex.substr(0, 4);
  struct Field {
    const char* name;
    std::string TAppVersion::*field;
  } static constexpr Fields[] = {
      {"FileVersion", &TAppVersion::FileVersion},         {"ProductVersion", &TAppVersion::ProductVersion},
      {"LegalCopyright", &TAppVersion::LegalCopyright},   {"CompanyName", &TAppVersion::CompanyName},
      {"FileDescription", &TAppVersion::FileDescription}, {"InternalName", &TAppVersion::InternalName},
      {"OriginalFilename", &TAppVersion::OriginalFilename}, {"ProductName", &TAppVersion::ProductName},
  };
  for (const Field& f : Fields) Info.*f.field = resource.Value(key, f.name, true);
}
