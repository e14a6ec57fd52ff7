#include "WinAPIUtils.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "HookRecord.h"
#include "JCLUtils.h"
#include "ScopedWin.h"
#include "Version.h"

namespace {

using ProcessHandle = ui::ScopedHandle;

// Memory reserved inside another process, released when it goes.
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, SIZE_T size)
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  void* get() const { return address_; }
  explicit operator bool() const { return address_ != nullptr; }
  // Leaves the memory to the other process for good.
  void Abandon() { address_ = nullptr; }

 private:
  HANDLE process_;
  void* address_;
};

bool IsWindowHandle(HWND wnd) { return IsWindow(wnd) != FALSE; }

// Any program can make a window of the shell's classes and answer for the toolbar, so
// neither its count nor its speed is trusted. A real notification area has tens of
// buttons and answers each message in well under a millisecond.
constexpr int MaxTrayButtons = 1024;
constexpr DWORD TrayWalkMilliseconds = 1000;
constexpr DWORD TrayMessageMilliseconds = 250;

bool SendToToolbar(HWND toolbar, UINT message, WPARAM wParam, LPARAM lParam, DWORD wait, LRESULT& result) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(toolbar, message, wParam, lParam, SMTO_ABORTIFHUNG, wait, &answer)) return false;
  result = static_cast<LRESULT>(answer);
  return true;
}

// Collects the visible windows of the process that pass Accept, in enumeration order.
template <bool (*Accept)(HWND)>
BOOL CALLBACK CollectProcessWindow(HWND wnd, LPARAM param) {
  auto& data = *reinterpret_cast<TEnumData*>(param);
  DWORD pid = 0;
  if (Accept(wnd) && IsWindowShown(wnd)) {
    GetWindowThreadProcessId(wnd, &pid);
    if (pid == data.ProcessId) data.Windows.push_back(static_cast<std::int32_t>(Handle32(wnd)));
  }
  return TRUE;
}

template <bool (*Accept)(HWND)>
void CollectProcessWindows(DWORD processId, TIntegerDynArray& windows) {
  TEnumData data;
  data.ProcessId = processId;
  EnumWindows(CollectProcessWindow<Accept>, reinterpret_cast<LPARAM>(&data));
  windows = std::move(data.Windows);
}

void ShowAllBut(const TIntegerDynArray& windows, int command) {
  HWND progman = FindWindowA("Progman", nullptr);
  for (std::int32_t w : windows) {
    HWND wnd = HandleOf<HWND>(static_cast<std::uint32_t>(w));
    if (wnd != progman) ShowWindowNoWait(wnd, command);
  }
}

// The hides queued for windows of other threads that their thread has not carried out yet,
// by request number. User-interface thread only.
struct PendingHide {
  ULONG_PTR request;
  HWND wnd;
};
std::vector<PendingHide> PendingHides;
ULONG_PTR LastHideRequest = 0;

VOID CALLBACK HideCarriedOut(HWND, UINT, ULONG_PTR request, LRESULT) {
  std::erase_if(PendingHides, [request](const PendingHide& pending) { return pending.request == request; });
}

std::string TitleOf(HWND wnd) {
  char buffer[256] = {};
  const int length = GetWindowTextA(wnd, buffer, 256);
  return length > 0 ? std::string(buffer) : std::string();
}

// Ordinal: unsigned bytes, case-sensitive, a prefix before the longer text.
bool TitleGreater(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca > cb;
  }
  return a.size() > b.size();
}

// Finding the toolbar: the first descendant of a class, compared exactly.
struct ClassSearch {
  const char* className;
  HWND found;
};

BOOL CALLBACK FindChildOfClass(HWND wnd, LPARAM param) {
  auto& search = *reinterpret_cast<ClassSearch*>(param);
  char name[256] = {};
  GetClassNameA(wnd, name, 255);
  if (std::strcmp(name, search.className) == 0) {
    search.found = wnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindDescendant(HWND parent, const char* className) {
  ClassSearch search{className, nullptr};
  EnumChildWindows(parent, FindChildOfClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

IsWow64ProcessFn IsWow64ProcessEntry() {
  // Absent before XP SP2, where every process is 32-bit anyway.
  static const auto entry = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  return entry;
}

bool RunsUnderWow64(HANDLE process) {
  BOOL wow64 = FALSE;
  const IsWow64ProcessFn isWow64 = IsWow64ProcessEntry();
  return isWow64 && isWow64(process, &wow64) && wow64;
}

// Whether the shell lays out its records as a 64-bit process does.
bool IsShell64(HANDLE shell) {
#ifdef _WIN64
  return !RunsUnderWow64(shell);
#else
  // A 32-bit build sees a 64-bit shell only on 64-bit Windows, where it runs under WOW64 itself.
  return RunsUnderWow64(GetCurrentProcess()) && !RunsUnderWow64(shell);
#endif
}

// Reads another process's memory at an address of its own width.
bool ReadRemote(HANDLE process, std::uint64_t address, void* into, std::size_t size) {
#ifndef _WIN64
  if (address > 0xFFFFFFFFull) {
    // A 64-bit shell may keep its records above 4 GB, out of reach of ReadProcessMemory here.
    using ReadFn = LONG(NTAPI*)(HANDLE, ULONGLONG, PVOID, ULONGLONG, PULONGLONG);
    static const auto read64 = reinterpret_cast<ReadFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtWow64ReadVirtualMemory64")));
    ULONGLONG done = 0;
    return read64 && read64(process, address, into, size, &done) >= 0 && done == size;
  }
#endif
  SIZE_T done = 0;
  return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), into,
                           size, &done) &&
         done == size;
}

template <class T>
T Load(const std::uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Case-blind under the user's locale, as the program list compares paths.
int ComparePaths(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

// A sorted list without repeats; the first spelling of a path stays.
class ProgramList {
 public:
  void Add(const std::string& path) {
    if (path.empty()) return;
    auto at = LowerBound(path);
    if (at != paths_.end() && ComparePaths(*at, path) == 0) return;
    paths_.insert(at, path);
  }
  std::vector<std::string> Take() { return std::move(paths_); }

 private:
  std::vector<std::string>::const_iterator LowerBound(const std::string& path) const {
    return std::lower_bound(paths_.begin(), paths_.end(), path,
                            [](const std::string& a, const std::string& b) { return ComparePaths(a, b) < 0; });
  }
  std::vector<std::string> paths_;
};

// IsAppWindow with the window's style read already. Each question asks the window's process
// (a server round trip under Wine), so the cheapest answers come first. A window without
// WS_CHILD has a parent only as its owner, so the owner answers for both.
bool IsAppWindowStyled(HWND wnd, LONG style) {
  if (style & WS_CHILD) return false;
  const LONG exStyle = GetWindowLongA(wnd, GWL_EXSTYLE);
  if (exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) return false;
  return GetWindow(wnd, GW_OWNER) == nullptr;
}

// Visits every button of the notification-area toolbar, in toolbar order, with its command
// id, the process of the window its icon belongs to and whether it is shown, while the
// budget lasts. Reads the shell's memory in the shell's own layout, 32- or 64-bit.
template <class Visit>
void ForEachTrayButton(const TTrayBudget& budget, Visit&& visit) {
  HWND toolbar = FindTrayToolbar();
  if (!toolbar) return;
  DWORD shellPid = 0;
  GetWindowThreadProcessId(toolbar, &shellPid);
  // Only what the reads need: a buffer in the shell, reading it, and the shell's bitness.
  ProcessHandle shell(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, shellPid));
  if (!shell) return;
  const bool shell64 = IsShell64(shell.get());

  LRESULT answer = 0;
  if (budget.Spent() || !SendToToolbar(toolbar, TB_BUTTONCOUNT, 0, 0, TrayMessageMilliseconds, answer) ||
      answer <= 0)
    return;
  const int count = static_cast<int>(std::min<LRESULT>(answer, MaxTrayButtons));
  RemoteBuffer remote(shell.get(), trayLayout::ButtonSize(shell64));
  if (!remote) return;
  for (int index = 0; index < count && !budget.Spent(); ++index) {
    LRESULT fetched = 0;
    if (!SendToToolbar(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote.get()),
                       TrayMessageMilliseconds, fetched)) {
      // The message may still be waiting in the shell's queue, and the shell would then
      // write into memory given back: the buffer stays the shell's, and the walk ends.
      remote.Abandon();
      return;
    }
    if (!fetched) continue;
    std::uint8_t raw[32] = {};
    if (!ReadRemote(shell.get(), reinterpret_cast<std::uintptr_t>(remote.get()), raw,
                    trayLayout::ButtonSize(shell64)))
      continue;
    const trayLayout::TrayButton button = trayLayout::DecodeButton(raw, shell64);
    std::uint8_t icon[16] = {};
    if (!ReadRemote(shell.get(), button.dwData, icon, trayLayout::IconRecordSize(shell64))) continue;
    DWORD ownerPid = 0;
    // A vanished owner window gives 0: such a button belongs to no process.
    if (!GetWindowThreadProcessId(HandleOf<HWND>(trayLayout::DecodeIconOwner(icon, shell64)), &ownerPid)) continue;
    visit(button.idCommand, ownerPid, (button.fsState & TBSTATE_HIDDEN) == 0);
  }
}

// One process snapshot, one walk of the windows and at most one read of the toolbar, so the
// cost grows with windows plus processes, not with their product. A process is opened for
// its path only when one of its windows qualifies its program.
class RunningProgramsWalk {
 public:
  RunningProgramsWalk() {
    // Where the snapshot is not the way processes are listed, the list is read whole.
    lazy_ = !IsWindowsNT3() && !IsWindowsNT4();
    TProcessList processes;
    if (!(lazy_ ? SnapshotProcesses(processes) : ListRunningProcesses(processes))) return;
    // The first entry of a process id names it, as a lookup in the list would.
    for (TProcessEntry& entry : processes) processes_.emplace(entry.ProcessId, Process{std::move(entry.Text), !lazy_});
  }
  ProgramList programs;

  static BOOL CALLBACK Visit(HWND wnd, LPARAM param) {
    reinterpret_cast<RunningProgramsWalk*>(param)->Window(wnd);
    return TRUE;
  }

 private:
  struct Process {
    std::string text;  // the path once known; the bare executable name before
    bool known;
    bool listed = false;
  };

  void Window(HWND wnd) {
    DWORD pid = 0;
    // 0 for a window that has gone (or never was one).
    if (!GetWindowThreadProcessId(wnd, &pid)) return;
    const auto found = processes_.find(pid);
    // A program listed already gains nothing from another of its windows.
    if (found == processes_.end() || found->second.listed) return;
    // The toolbar is read once in any case, and a button answers without asking the window.
    if (!HasTrayButton(pid)) {
      // A top-level window is visible exactly when its own style says so.
      const LONG style = GetWindowLongA(wnd, GWL_STYLE);
      if (!(style & WS_VISIBLE) || !IsAppWindowStyled(wnd, style)) return;
    }
    Process& process = found->second;
    if (!process.known) process.text = ToolHelpProcessText(pid, process.text);
    process.known = process.listed = true;
    programs.Add(process.text);
  }
  bool HasTrayButton(DWORD pid) {
    if (!trayRead_) {
      ForEachTrayButton(TTrayBudget(), [&](std::int32_t, DWORD ownerPid, bool visible) {
        if (visible) trayOwners_.insert(ownerPid);
      });
      trayRead_ = true;
    }
    return trayOwners_.count(pid) != 0;
  }
  bool lazy_ = true;
  std::unordered_map<DWORD, Process> processes_;
  std::unordered_set<DWORD> trayOwners_;
  bool trayRead_ = false;
};

}  // namespace

void ShowWindowNoWait(HWND Wnd, int Command) {
  if (GetWindowThreadProcessId(Wnd, nullptr) == GetCurrentThreadId()) {
    ShowWindow(Wnd, Command);
    return;
  }
  ShowWindowAsync(Wnd, Command);
  if (Command != SW_HIDE) {
    // The thread carries out its requests in order: this one undoes any hide still on its way.
    std::erase_if(PendingHides, [Wnd](const PendingHide& pending) { return pending.wnd == Wnd; });
    return;
  }
  // A thread handles the messages sent to it in the order they came, so its answer to
  // this one means the hide is done. The answer comes back as a callback, without waiting.
  // Should a system carry out the queued show after the sends, the answer comes first and
  // the worst is one more hide at the next keep-hidden tick.
  const ULONG_PTR request = ++LastHideRequest;
  if (!SendMessageCallbackA(Wnd, WM_NULL, 0, 0, HideCarriedOut, request)) return;
  // A window that went before its thread answered leaves its record behind.
  std::erase_if(PendingHides, [](const PendingHide& pending) { return !IsWindow(pending.wnd); });
  PendingHides.push_back({request, Wnd});
}

bool HidePending(HWND Wnd) {
  return std::any_of(PendingHides.begin(), PendingHides.end(),
                     [Wnd](const PendingHide& pending) { return pending.wnd == Wnd; });
}

bool IsWindowShown(HWND Wnd) { return IsWindowVisible(Wnd) && !HidePending(Wnd); }

bool SetWindowsHidden(const TIntegerDynArray& Windows) {
  ShowAllBut(Windows, SW_HIDE);
  return true;
}

void SetWindowsShown(const TIntegerDynArray& Windows) { ShowAllBut(Windows, SW_SHOW); }

void EnumProcessWindows(DWORD ProcessId, TIntegerDynArray& Windows) {
  CollectProcessWindows<IsWindowHandle>(ProcessId, Windows);
}

void EnumProcessAppWindows(DWORD ProcessId, TIntegerDynArray& Windows) {
  CollectProcessWindows<IsAppWindow>(ProcessId, Windows);
}

bool IsAppWindow(HWND Wnd) { return IsAppWindowStyled(Wnd, GetWindowLongA(Wnd, GWL_STYLE)); }

void GetTopLevelWindows(TWinRecArray& Windows, HWND MainFormWnd, HWND ApplicationWnd) {
  Windows.clear();
  HWND wnd = MainFormWnd ? GetWindow(MainFormWnd, GW_HWNDFIRST) : GetTopWindow(nullptr);
  for (; wnd != nullptr; wnd = GetWindow(wnd, GW_HWNDNEXT)) {
    if (ApplicationWnd != nullptr && wnd == ApplicationWnd) continue;
    if (!IsWindowShown(wnd)) continue;
    if (GetWindow(wnd, GW_OWNER) != nullptr) continue;
    const std::string title = TitleOf(wnd);
    if (title.empty() || title == "Program Manager") continue;
    if (!IsAppWindow(wnd)) continue;
    // A window raised while the walk runs is met again further down: list it once.
    if (std::any_of(Windows.begin(), Windows.end(), [wnd](const TWinRec& rec) { return rec.Wnd == wnd; })) continue;
    Windows.push_back({wnd, TitleOf(wnd)});
  }
  // This exchange sort, not a library sort: equal titles keep the order it gives them.
  for (std::size_t i = 0; i < Windows.size(); ++i) {
    for (std::size_t j = i; j < Windows.size(); ++j) {
      if (TitleGreater(Windows[i].Title, Windows[j].Title)) std::swap(Windows[i], Windows[j]);
    }
  }
}

namespace trayLayout {

TrayButton DecodeButton(const std::uint8_t* bytes, bool shell64) {
  TrayButton button;
  button.idCommand = Load<std::int32_t>(bytes + 4);
  button.fsState = bytes[8];
  button.dwData = shell64 ? Load<std::uint64_t>(bytes + 16) : Load<std::uint32_t>(bytes + 12);
  return button;
}

std::uint32_t DecodeIconOwner(const std::uint8_t* bytes, bool) {
  // Window handles are 32-bit significant in either layout: the low word is the handle.
  return Load<std::uint32_t>(bytes);
}

}  // namespace trayLayout

HWND FindTrayToolbar() {
  HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
  if (!taskbar) return nullptr;
  HWND notify = FindDescendant(taskbar, "TrayNotifyWnd");
  if (!notify || !IsWindow(notify)) return nullptr;
  HWND toolbar = FindDescendant(notify, "ToolbarWindow32");
  return toolbar ? toolbar : notify;
}

TTrayBudget::TTrayBudget() : start_(GetTickCount()) {}

bool TTrayBudget::Spent() const { return GetTickCount() - start_ >= TrayWalkMilliseconds; }

void GetTrayButtons(DWORD ProcessId, TIntegerDynArray& Buttons, const TTrayBudget& Budget) {
  Buttons.clear();
  ForEachTrayButton(Budget, [&](std::int32_t id, DWORD ownerPid, bool visible) {
    if (ownerPid == ProcessId && visible) Buttons.push_back(id);
  });
}

void GetTrayButtonsByProcess(TTrayButtonsByProcess& Buttons, const TTrayBudget& Budget) {
  Buttons.clear();
  ForEachTrayButton(Budget, [&](std::int32_t id, DWORD ownerPid, bool visible) {
    if (visible) Buttons[ownerPid].push_back(id);
  });
}

TIntegerDynArray SetTrayButtonsVisible(const TIntegerDynArray& Buttons, bool Show, const TTrayBudget& Budget) {
  HWND toolbar = FindTrayToolbar();
  if (!toolbar) return {};
  for (std::size_t i = 0; i < Buttons.size(); ++i) {
    LRESULT ignored = 0;
    // A toolbar this slow would take as long again for each id left: the caller keeps them,
    // one that timed out included, since it may or may not have come through.
    if (Budget.Spent() ||
        !SendToToolbar(toolbar, TB_HIDEBUTTON, static_cast<WPARAM>(static_cast<std::uint32_t>(Buttons[i])),
                       MAKELPARAM(Show ? 0 : 1, 0), TrayMessageMilliseconds, ignored))
      return TIntegerDynArray(Buttons.begin() + static_cast<std::ptrdiff_t>(i), Buttons.end());
  }
  return {};
}

void GetRunningPrograms(std::vector<std::string>& List) {
  List.clear();
  RunningProgramsWalk walk;
  EnumWindows(RunningProgramsWalk::Visit, reinterpret_cast<LPARAM>(&walk));
  List = walk.programs.Take();
}

namespace fileIcon {

int IconIndexWith(const std::string& Path, TIconLookup Lookup, void* Context) {
  const DWORD attributes = GetFileAttributesA(Path.c_str());
  const DWORD attribute = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                              ? FILE_ATTRIBUTE_DIRECTORY
                              : FILE_ATTRIBUTE_NORMAL;
  if (const std::optional<int> index = Lookup(Path, attribute, Context)) return *index;
  if (Path.empty()) return 0;
  const std::string toggled = Path.back() == '\\' ? Path.substr(0, Path.size() - 1) : Path + "\\";
  return Lookup(toggled, attribute, Context).value_or(0);
}

}  // namespace fileIcon

int GetFileIconIndex(const std::string& Path) {
  // By name and attribute only: the shell neither opens nor waits for the file.
  const auto shell = [](const std::string& path, DWORD attribute, void*) -> std::optional<int> {
    SHFILEINFOA info{};
    if (!SHGetFileInfoA(path.c_str(), attribute, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES))
      return std::nullopt;
    return info.iIcon;
  };
  return fileIcon::IconIndexWith(Path, shell, nullptr);
}

std::string GetFileDisplayName(const std::string& Path) {
  const TVersionResource resource(Path);
  return GetFileDisplayName(Path, resource);
}

std::string GetFileDisplayName(const std::string& Path, const TVersionResource& Resource) {
  const std::string fileName = Path.substr(Path.find_last_of("\\:") + 1);
  const std::string translations = Resource.Translations();
  if (translations.size() < 4) return fileName;
  std::string language, codePage;
  BufferToHex(translations.data(), 2, language);
  BufferToHex(translations.data() + 2, 2, codePage);
  const std::string key = language + codePage;
  std::string name = Resource.Value(key, "FileDescription", false);
  if (name.empty()) name = Resource.Value(key, "InternalName", false);
  return name.empty() ? fileName : name;
}
