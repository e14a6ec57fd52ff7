// Version strings, display names and icon lookups of program files built with version
// resources of every kind: two translations, a missing string, none, a damaged one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Version.h"
#include "WinAPIUtils.h"

namespace {

using fixtures::ExeFolder;

std::string Exe(const char* name) { return ExeFolder() + name; }

std::vector<std::string> Fields(const TAppVersion& v) {
  return {v.FileVersion, v.ProductVersion, v.LegalCopyright, v.CompanyName,
          v.FileDescription, v.InternalName, v.OriginalFilename, v.ProductName};
}

TEST(BufferToHex, ReadsTheBytesAsOneLittleEndianNumber) {
  const unsigned char bytes[] = {0x09, 0x04, 0xB0, 0x04, 0xFF, 0x00};
  std::string text = "old";
  BufferToHex(bytes, 4, text);
  EXPECT_EQ(text, "04B00409");
  BufferToHex(bytes, 6, text);
  EXPECT_EQ(text, "00FF04B00409");
  BufferToHex(bytes, 0, text);
  EXPECT_EQ(text, "");
}

TEST(ReadVersionStrings, ResourcesOfEveryKind) {
  // The system reads the half-entry resource: what follows is this code's handling of it.
  ASSERT_EQ(TVersionResource(Exe("version_short.exe")).Translations().size(), 2u);
  const std::vector<std::string> none(8, "");
  struct Case {
    const char* exe;
    std::vector<std::string> fields;
  } cases[] = {
      // The last translation wins.
      {"version_two.exe",
       {"2.0.0.1", "2.0.0.2", "Second copyright", "Second company", "Second Description", "second-internal",
        "second.exe", "Second product"}},
      {"version_nocopyright.exe",
       {"3.0", "3.0 beta", "", "Third company", "", "Internal = only", "third.exe", "Third product"}},
      {"winhost.exe", none},
      {"version_short.exe", none},
      {"version_damaged.exe", none},
      {"version_garbage.exe", none},
      {"version_overlong.exe", none},
      {"version_longvalue.exe", none},
      {"version_signedkey.exe", none},
      {"no such file.exe", none},
  };
  for (const Case& c : cases) {
    TAppVersion info;
    info.CompanyName = "left over";
    ReadVersionStrings(Exe(c.exe), info);
    EXPECT_EQ(Fields(info), c.fields) << c.exe;
  }
}

TEST(GetFileDisplayName, DescriptionOfTheFirstTranslationElseInternalNameElseFileName) {
  const fixtures::TempFile text("txt");
  text.Write("no program at all\r\n");
  struct Case {
    std::string path;
    std::string name;
  } cases[] = {
      {Exe("version_two.exe"), "First Description"},
      {Exe("version_nocopyright.exe"), "Internal = only"},
      {Exe("winhost.exe"), "winhost.exe"},
      {Exe("version_short.exe"), "version_short.exe"},
      {Exe("version_damaged.exe"), "version_damaged.exe"},
      {Exe("version_garbage.exe"), "version_garbage.exe"},
      {Exe("version_overlong.exe"), "version_overlong.exe"},
      {Exe("version_longvalue.exe"), "version_longvalue.exe"},
      {text.Path(), text.Path().substr(text.Path().find_last_of('\\') + 1)},
      {"C:\\Tools\\app.exe", "app.exe"},
      {"D:app.exe", "app.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileDisplayName(c.path), c.name) << c.path;
}

// A file's resource as GetFileVersionInfoA leaves it, in memory that ends where pages no
// access may touch begin: a read or a write past the buffer faults.
class GuardedResource {
 public:
  explicit GuardedResource(const std::string& path) {
    DWORD handle = 0;
    size_ = GetFileVersionInfoSizeA(path.c_str(), &handle);
    const std::size_t page = 4096, committed = (size_ + page - 1) / page * page;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, committed + 16 * page, MEM_RESERVE, PAGE_NOACCESS));
    if (!base_ || !size_ || !VirtualAlloc(base_, committed, MEM_COMMIT, PAGE_READWRITE)) return;
    buffer_ = base_ + ((committed - size_) & ~std::size_t{3});
    if (!GetFileVersionInfoA(path.c_str(), 0, size_, buffer_)) buffer_ = nullptr;
  }
  ~GuardedResource() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedResource(const GuardedResource&) = delete;
  GuardedResource& operator=(const GuardedResource&) = delete;
  char* Buffer() const { return buffer_; }
  std::size_t Size() const { return size_; }

 private:
  DWORD size_ = 0;
  char* base_ = nullptr;
  char* buffer_ = nullptr;
};

// The system takes a resource's lengths as they stand and converts each string it is asked
// for into the space that the top-level length says follows the resource.
TEST(TVersionResource, ADamagedResourceIsNoneAndNothingReachesPastItsBuffer) {
  struct Case {
    const char* exe;
    bool loaded;
    const char* description;  // of ReadVersionStrings
    const char* name;         // of GetFileDisplayName
  } cases[] = {
      {"version_overlong.exe", false, "", "version_overlong.exe"},
      {"version_halfclaim.exe", false, "", "version_halfclaim.exe"},
      {"version_signedkey.exe", false, "", "version_signedkey.exe"},
      {"version_longvalue.exe", false, "", "version_longvalue.exe"},
      {"version_damaged.exe", false, "", "version_damaged.exe"},
      {"version_garbage.exe", false, "", "version_garbage.exe"},
      {"version_two.exe", true, "Second Description", "First Description"},
      {"version_explorer.exe", true, "Windows Explorer", "Windows Explorer"},
      {"version_nocopyright.exe", true, "", "Internal = only"},
      {"version_short.exe", true, "", "version_short.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    const GuardedResource guarded(Exe(c.exe));
    ASSERT_NE(guarded.Buffer(), nullptr);
    const TVersionResource resource(guarded.Buffer(), guarded.Size());
    EXPECT_EQ(resource.Loaded(), c.loaded);
    TAppVersion info;
    ReadVersionStrings(resource, info);
    EXPECT_EQ(info.FileDescription, c.description);
    EXPECT_EQ(GetFileDisplayName(Exe(c.exe), resource), c.name);
  }
}

// A shell stand-in that answers only for the paths it knows, each with its index, and
// records what it was asked.
struct Shell {
  std::vector<std::pair<std::string, int>> known;
  std::vector<std::pair<std::string, DWORD>> asked;
  static std::optional<int> Lookup(const std::string& path, DWORD attribute, void* context) {
    auto& self = *static_cast<Shell*>(context);
    self.asked.emplace_back(path, attribute);
    for (const auto& [name, index] : self.known)
      if (name == path) return index;
    return std::nullopt;
  }
};

TEST(GetFileIconIndex, FolderAttributeAndTheTrailingBackslashRetry) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string folder = windows, missing = "C:\\no such folder\\nothing.exe";
  using Asked = std::vector<std::pair<std::string, DWORD>>;
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, int>> known;
    int index;
    Asked asked;
  } cases[] = {
      // A folder is asked as a folder, also on the retry.
      {folder + "\\", {{folder, 7}}, 7,
       {{folder + "\\", FILE_ATTRIBUTE_DIRECTORY}, {folder, FILE_ATTRIBUTE_DIRECTORY}}},
      {folder, {{folder + "\\", 7}}, 7,
       {{folder, FILE_ATTRIBUTE_DIRECTORY}, {folder + "\\", FILE_ATTRIBUTE_DIRECTORY}}},
      {missing, {{missing, 7}}, 7, {{missing, FILE_ATTRIBUTE_NORMAL}}},
      // The first image of the list is an answer like any other.
      {missing, {{missing, 0}, {missing + "\\", 9}}, 0, {{missing, FILE_ATTRIBUTE_NORMAL}}},
      {missing, {{missing + "\\", 0}}, 0, {{missing, FILE_ATTRIBUTE_NORMAL}, {missing + "\\", FILE_ATTRIBUTE_NORMAL}}},
      {missing, {}, 0, {{missing, FILE_ATTRIBUTE_NORMAL}, {missing + "\\", FILE_ATTRIBUTE_NORMAL}}},
      {"", {}, 0, {{"", FILE_ATTRIBUTE_NORMAL}}},
  };
  for (const Case& c : cases) {
    Shell shell{c.known, {}};
    EXPECT_EQ(fileIcon::IconIndexWith(c.path, &Shell::Lookup, &shell), c.index) << c.path;
    EXPECT_EQ(shell.asked, c.asked) << c.path;
  }
}

TEST(GetFileIconIndex, TheShellKnowsFoldersAndFilesThatDoNotExist) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const int folder = GetFileIconIndex(windows);
  EXPECT_GT(folder, 0);
  EXPECT_EQ(GetFileIconIndex(std::string(windows) + "\\"), folder);
  // Looked up by name only, a file that does not exist still has a file's icon.
  EXPECT_NE(GetFileIconIndex("C:\\no such folder\\tool.exe"), folder);
  EXPECT_EQ(GetFileIconIndex("C:\\no such folder\\tool.exe"), GetFileIconIndex(fixtures::ExeFolder() + "winhost.exe"));
}

}  // namespace
