/*
 * Answers questions about the running system: the platform and version, read once at start, and
 * the names and paths of processes. A process path comes from PSAPI's module name or, on 32-bit
 * builds, from the kernel's full image name when PSAPI gives none. Process lists come from a PSAPI
 * walk of ids on NT 3 and NT 4, and from a toolhelp snapshot otherwise. Both libraries are reached
 * through function pointers looked up at first use, so a missing entry point makes that call fail
 * rather than stopping the program from loading. ProcessPathFromWindow looks up a window's process
 * id in a fresh process list.
 */
#include "JCLUtils.h"
#include "ScopedWin.h"

#include <tlhelp32.h>

#include <cstring>

namespace {

using ProcessHandle = ui::ScopedHandle;

struct VersionFacts {
  DWORD platform = 0, major = 0, minor = 0;
};

VersionFacts ReadVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#elif defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
  // On failure every fact stays zero, so IsNT and each version test answer false.
  if (!GetVersionExA(&info)) return {};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  return {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

// Read once, when the program starts.
const VersionFacts Version = ReadVersion();

bool IsNT() { return Version.platform == VER_PLATFORM_WIN32_NT; }

template <class F>
F EntryOf(HMODULE module, const char* name) {
  // A null module yields a null pointer without a lookup; every caller tests the pointer before
  // calling through it.
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// PSAPI.dll, loaded at first use and kept for the life of the program.
class Psapi {
 public:
  using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
  using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

  static const Psapi& Get() {
    static const Psapi psapi;
    return psapi;
  }
  Psapi(const Psapi&) = delete;
  Psapi& operator=(const Psapi&) = delete;
  ~Psapi() {
    if (module_) FreeLibrary(module_);
  }

  BOOL EnumProcesses(DWORD* ids, DWORD bytes, DWORD* filled) const {
    // Without the library or its entry point, each wrapper answers as a failed call would: FALSE
    // or 0.
    return enumProcesses_ ? enumProcesses_(ids, bytes, filled) : FALSE;
  }
  DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR name, DWORD size) const {
    return getModuleFileNameEx_ ? getModuleFileNameEx_(process, module, name, size) : 0;
  }

 private:
  // Members start in declaration order, so module_ must stay declared before the two pointers read
  // from it.
  Psapi()
      : module_(LoadLibraryA("PSAPI.dll")),
        enumProcesses_(EntryOf<EnumProcessesFn>(module_, "EnumProcesses")),
        getModuleFileNameEx_(EntryOf<GetModuleFileNameExFn>(module_, "GetModuleFileNameExA")) {}

  HMODULE module_;
  EnumProcessesFn enumProcesses_;
  GetModuleFileNameExFn getModuleFileNameEx_;
};

// The snapshot functions of kernel32, looked up at first use.
struct ToolHelp {
  using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
  using WalkFn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);

  static const ToolHelp& Get() {
    static const ToolHelp toolHelp;
    return toolHelp;
  }

  CreateSnapshotFn createSnapshot;
  WalkFn first;
  WalkFn next;

 private:
  ToolHelp() {
    // kernel32 is loaded in every process, so no reference is taken and none is freed.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    createSnapshot = EntryOf<CreateSnapshotFn>(kernel, "CreateToolhelp32Snapshot");
    first = EntryOf<WalkFn>(kernel, "Process32First");
    next = EntryOf<WalkFn>(kernel, "Process32Next");
  }
};

#ifndef _WIN64
static_assert(sizeof(PROCESSENTRY32) == 296);
#endif

#ifndef _WIN64
// The image path through the kernel, for a 64-bit process whose modules PSAPI cannot walk
// from this 32-bit build. A process that has ended keeps its name while handles to it
// remain open, so only a running one is asked.
std::string FullImageName(HANDLE process) {
  using QueryFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
  static const auto query = EntryOf<QueryFn>(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA");
  DWORD exitCode = 0;
  if (!query || !GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE) return {};
  char path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  // size carries the buffer's capacity in and the written length out; a longer path fails and
  // yields an empty string.
  if (!query(process, 0, path, &size)) return {};
  return path;
}
#endif

}  // namespace

bool IsWindowsNT3() {
  // Only the three listed minor versions count; any other NT 3 minor answers false.
  return IsNT() && Version.major == 3 && (Version.minor == 1 || Version.minor == 5 || Version.minor == 51);
}
bool IsWindowsNT4() { return IsNT() && Version.major == 4; }
bool IsWindows2000OrLater() { return IsNT() && Version.major >= 5; }
bool IsWindowsXP() { return IsNT() && Version.major == 5 && Version.minor == 1; }

std::string ProcessPathFromPid(DWORD ProcessId) {
  // GetModuleFileNameExA needs both rights; a process that refuses them gets an empty path.
  ProcessHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ProcessId));
  if (!process.valid()) return {};
  char path[MAX_PATH] = {};
  // A null module asks for the main executable; the path is cut at MAX_PATH characters.
  if (Psapi::Get().GetModuleFileNameExA(process.get(), nullptr, path, MAX_PATH) > 0) return path;
#ifndef _WIN64
  return FullImageName(process.get());
#else
  return {};
#endif
}

bool SnapshotProcesses(TProcessList& List) {
  const ToolHelp& toolHelp = ToolHelp::Get();
  // Any missing entry point counts as failure, and List is left untouched.
  if (!toolHelp.createSnapshot || !toolHelp.first || !toolHelp.next) return false;
  ProcessHandle snapshot(toolHelp.createSnapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  // Appends to List without clearing it; strnlen keeps an unterminated name within its field.
  for (BOOL more = toolHelp.first(snapshot.get(), &entry); more; more = toolHelp.next(snapshot.get(), &entry))
    List.push_back({std::string(entry.szExeFile, strnlen(entry.szExeFile, sizeof entry.szExeFile)), entry.th32ProcessID});
  return true;
}

std::string ToolHelpProcessText(DWORD ProcessId, const std::string& ExeFile) {
  // The idle process has no image, so fixed text stands for it.
  if (ProcessId == 0) return "System Idle Process";
  // Before Windows 2000 the snapshot's file name is kept as it is; from then on a readable full
  // path replaces it.
  if (!IsWindows2000OrLater() && !IsWindowsXP()) return ExeFile;
  const std::string path = ProcessPathFromPid(ProcessId);
  return path.empty() ? ExeFile : path;
}

bool ListProcessesToolHelp(TProcessList& List) {
  TProcessList snapshot;
  if (!SnapshotProcesses(snapshot)) return false;
  for (TProcessEntry& entry : snapshot) List.push_back({ToolHelpProcessText(entry.ProcessId, entry.Text), entry.ProcessId});
  return true;
}

bool ListProcessesPsapi(TProcessList& List) {
  // filled counts bytes, hence the division below; processes beyond the array's room are left out.
  DWORD ids[1025] = {};
  DWORD filled = 0;
  if (!Psapi::Get().EnumProcesses(ids, sizeof ids, &filled)) return false;
  for (DWORD i = 0; i < filled / sizeof(DWORD); ++i) {
    std::string text;
    if (ids[i] == 0) {
      text = "System Idle Process";
    } else if (ids[i] == 2 && IsWindowsNT4()) {
      text = "System Process";
    } else {
      text = ProcessPathFromPid(ids[i]);
    }
    // Unlike the toolhelp list, a process whose path cannot be read is dropped rather than named
    // by its file.
    if (!text.empty()) List.push_back({text, ids[i]});
  }
  return true;
}

bool ListRunningProcesses(TProcessList& List) {
  return IsWindowsNT3() || IsWindowsNT4() ? ListProcessesPsapi(List) : ListProcessesToolHelp(List);
}

std::string ProcessPathFromWindow(HWND Wnd) {
  if (!IsWindow(Wnd)) return {};
  // Starts at all ones rather than 0, so that an unset id does not match the idle process entry.
  DWORD pid = 0xFFFFFFFF;
  GetWindowThreadProcessId(Wnd, &pid);
  TProcessList processes;
  if (!ListRunningProcesses(processes)) return {};
  for (const TProcessEntry& entry : processes) {
    if (entry.ProcessId == pid) return entry.Text;
  }
  return {};
}

std::string WindowCaptionText(HWND Wnd) {
  char buffer[128] = {};
  // Captions longer than 127 characters are cut; an empty or unreadable one gives "".
  if (GetWindowTextA(Wnd, buffer, 128) <= 0) return {};
  return buffer;
}
