// The standard strings of a program file's version resource.
#pragma once

#include <cstddef>
#include <string>

// The eight strings of a version resource, "" where the file has none.
struct TAppVersion {
  std::string FileVersion;
  std::string ProductVersion;
  std::string LegalCopyright;
  std::string CompanyName;
  std::string FileDescription;
  std::string InternalName;
  std::string OriginalFilename;
  std::string ProductName;
};

class TVersionResource;

// Overwrites all eight fields from the string table of the LAST translation of the file's
// resource; a file without one (or with a damaged one) leaves them empty.
void ReadVersionStrings(const std::string& FileName, TAppVersion& Info);
void ReadVersionStrings(const TVersionResource& Resource, TAppVersion& Info);

// 2 * Count upper-case hex digits, the bytes read as one little-endian number: the bytes
// 09 04 B0 04 give "04B00409".
void BufferToHex(const void* Buffer, int Count, std::string& Text);

// The version resource of a file, read once; every value it hands out lies inside it. A
// resource whose blocks do not fit in each other and in what was read counts as none: the
// system trusts their lengths, and converts strings to a place it works out from them.
class TVersionResource {
 public:
  explicit TVersionResource(const std::string& FileName);
  // Over Size bytes as GetFileVersionInfoA leaves them; the buffer outlives the object.
  TVersionResource(void* Buffer, std::size_t Size);
  TVersionResource(const TVersionResource&) = delete;
  TVersionResource& operator=(const TVersionResource&) = delete;
  bool Loaded() const { return data_ != nullptr; }
  // The translation array ("\VarFileInfo\Translation"), its bytes; "" when there is none.
  std::string Translations() const;
  // The value of a string of table Key ("040904B0"): with the length the resource states
  // (ByLength, less its terminating zero) or up to the zero; "" when missing.
  std::string Value(const std::string& Key, const char* Name, bool ByLength) const;

 private:
  // The value at a sub-block path cut to the buffer; false when the query fails.
  bool Query(const std::string& SubBlock, const char*& Value, unsigned& Length) const;
  void Take(char* Buffer, std::size_t Size);
  std::string storage_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};
