#include "Version.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A block of a version resource: a WORD length (of the block with all it holds), a WORD
// value length, in a 32-bit resource a WORD type (non-zero: the value counts WCHARs), a key
// up to its zero, then at the next DWORD the value, then at the next DWORD the children.
// A 16-bit resource has no type and 8-bit keys. Offsets are from the resource's start.
struct Block {
  std::size_t length;
  std::size_t children;
};

std::size_t Aligned(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

unsigned Word(const unsigned char* at) { return at[0] | (at[1] << 8u); }

// The block at At when it fits, with its key and value, in the bytes up to End.
bool ReadBlock(const unsigned char* data, std::size_t at, std::size_t end, bool wide, Block& block) {
  const std::size_t header = wide ? 6 : 4, unit = wide ? 2 : 1;
  if (end - at < header + unit) return false;
  block.length = Word(data + at);
  if (block.length < header + unit || block.length > end - at) return false;
  const std::size_t blockEnd = at + block.length;
  std::size_t key = at + header;
  while (key + unit <= blockEnd && (data[key] || data[key + unit - 1])) key += unit;
  if (key + unit > blockEnd) return false;
  const std::size_t value = at + Aligned(key + unit - at);
  const std::size_t valueBytes = Word(data + at + 2) * (wide && Word(data + at + 4) ? 2u : 1u);
  if (valueBytes > 0 && (value > blockEnd || valueBytes > blockEnd - value)) return false;
  block.children = value + Aligned(valueBytes);
  return true;
}

// Whether every block the system may walk to, reading the resource in the one form or the
// other, lies inside its parent and the buffer. The system steps from child to child by
// their lengths until its parent's end, so a run of children must fill the parent up to
// its last DWORD.
bool HoldsTogether(const unsigned char* data, std::size_t size, bool wide) {
  Block block{};
  if (!ReadBlock(data, 0, size, wide, block)) return false;
  // The system converts the strings of a 32-bit resource into the bytes after it, as far
  // as twice its stated length and the 4-byte mark: a length that claims more than the
  // resource holds but less than the buffer would still send those writes past the end.
  if (wide && 2 * block.length + 4 > size) return false;
  struct Run {
    std::size_t from, to;
  };
  std::vector<Run> runs{{block.children, block.length}};
  while (!runs.empty()) {
    const Run run = runs.back();
    runs.pop_back();
    for (std::size_t at = run.from; at < run.to; at += Aligned(block.length)) {
      if (!ReadBlock(data, at, run.to, wide, block)) return false;
      if (block.children < at + block.length) runs.push_back({block.children, at + block.length});
    }
  }
  return true;
}

bool HoldsTogether(const char* buffer, std::size_t size) {
  const auto* data = reinterpret_cast<const unsigned char*>(buffer);
  if (size < 6) return false;
  // The system tells the forms apart by the first key byte of a 16-bit resource: text.
  // Whether 0x80 to 0xFF count as text depends on the sign of a char (the system's is
  // signed: not text), so a resource that starts so must hold in either form.
  const unsigned char first = data[4];
  if (first < ' ') return HoldsTogether(data, size, true);
  if (first < 0x80) return HoldsTogether(data, size, false);
  return HoldsTogether(data, size, true) && HoldsTogether(data, size, false);
}

}  // namespace

TVersionResource::TVersionResource(const std::string& FileName) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(FileName.c_str(), &handle);
  if (size == 0) return;
  // Zeros past what the system fills in: no block can be read into them.
  storage_.assign(size, '\0');
  if (GetFileVersionInfoA(FileName.c_str(), 0, size, storage_.data())) Take(storage_.data(), storage_.size());
}

TVersionResource::TVersionResource(void* Buffer, std::size_t Size) { Take(static_cast<char*>(Buffer), Size); }

void TVersionResource::Take(char* Buffer, std::size_t Size) {
  if (!Buffer || !HoldsTogether(Buffer, Size)) return;
  data_ = Buffer;
  size_ = Size;
}

bool TVersionResource::Query(const std::string& SubBlock, const char*& Value, unsigned& Length) const {
  if (!data_) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data_, SubBlock.c_str(), &value, &length) || !value) return false;
  // Still kept to the buffer: a value may end where its resource does.
  const char* begin = data_;
  const char* end = begin + size_;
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
  const std::size_t available = static_cast<std::size_t>(data_ + size_ - value);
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
  const TVersionResource resource(FileName);
  ReadVersionStrings(resource, Info);
}

void ReadVersionStrings(const TVersionResource& Resource, TAppVersion& Info) {
  Info = TAppVersion{};
  const std::string translations = Resource.Translations();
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
  for (const Field& f : Fields) Info.*f.field = Resource.Value(key, f.name, true);
}
