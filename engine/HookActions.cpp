#include "HookActions.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineContext.h"
#include "HiddenAppInfo.h"
#include "HookRecord.h"
#include "JCLUtils.h"
#include "ProgramsGroup.h"
#include "ScopedWin.h"
#include "WinAPIUtils.h"

bool SoundMuted = false;

namespace {

using EntryPtr = std::unique_ptr<THiddenAppInfo>;

bool IsBlank(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of("\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The block stores the name as a length byte followed by the characters.
std::string BlockExeName(const THookRecord& block) {
  return std::string(reinterpret_cast<const char*>(block.ExeName + 1), block.ExeName[0]);
}

// What the hook library stores: a file name, without folders or control characters. Any
// program on the desktop can write the block, so anything else is not taken as a name.
bool IsPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

// As the platform's string lists compare: the user's locale, letter case ignored.
bool SameText(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool ListsProgram(const TProgramsGroup& group, const std::string& name) {
  for (const std::string& item : group.Programs)
    if (SameText(item, name)) return true;
  return false;
}

// What a group compares with its list: the full path where the process can be opened,
// else the snapshot's file name.
std::string GroupProcessName(const PROCESSENTRY32& process) {
  if (process.th32ProcessID == 0) return "Idle process";
  const std::string exeFile(process.szExeFile, strnlen(process.szExeFile, MAX_PATH));
  if (!IsWindows2000OrLater()) return exeFile;
  std::string path = ProcessPathFromPid(process.th32ProcessID);
  return path.empty() ? exeFile : path;
}

bool IsRefusedTarget(const TEngineContext& context, HWND wnd) {
  // A control inside the settings window is no hook event's window, but would take the
  // whole program with it.
  return wnd == nullptr || wnd == context.MainWindow ||
         (context.MainWindow && GetAncestor(wnd, GA_ROOT) == context.MainWindow) || wnd == GetDesktopWindow() ||
         wnd == FindWindowA("Progman", nullptr);
}

void HideTrayButtons(THiddenAppInfo& entry) {
  // Ids the budget leaves unsent stay on the entry: showing a button that was never hidden
  // does no harm.
  const TTrayBudget budget;
  GetTrayButtons(entry.ProcessId, entry.TrayButtons, budget);
  SetTrayButtonsVisible(entry.TrayButtons, false, budget);
}

void CaptionOr(THiddenAppInfo& entry, HWND captionWindow) {
  // No owner means no title; Wine answers a title for window 0.
  entry.Caption = captionWindow ? WindowCaptionText(captionWindow) : std::string();
  if (IsBlank(entry.Caption)) entry.Caption = entry.ExeName;
}

void NotifyEntriesAdded() {
  TEngineContext* context = EngineContext();
  if (context && context->EntriesAdded) context->EntriesAdded();
}

// The newest entry of the stack that holds the window.
THiddenAppInfo* EntryHolding(const TOwnedObjectStack& stack, std::int32_t window) {
  for (int i = stack.Count() - 1; i >= 0; --i)
    for (std::int32_t w : stack[i]->HiddenWindows)
      if (w == window) return stack[i];
  return nullptr;
}

// Appends the ids of from that list lacks, in their order.
void AddMissing(TIntegerDynArray& list, const TIntegerDynArray& from) {
  for (std::int32_t id : from)
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// What differs between a hide asked by a hook event and one picked in the tray menu.
struct HideRequest {
  HWND Wnd;
  std::string ExeName;
  bool FromHookEvent;
};

// What may wait, and handle sends that arrive meanwhile (a tray click), comes before the
// first window is hidden: the toolbar's answers and a window's title. From the hide to the
// push nothing waits, so whatever runs next finds the windows either shown or in their entry.
void PushHidden(TEngineContext& context, const HideRequest& request) {
  HWND wnd = request.Wnd;
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);

  const bool windowBranch =
      IsAppWindow(wnd) && (!request.FromHookEvent || GetWindowClassName(wnd) != "TApplication");
  HWND captionWindow = wnd;
  if (!windowBranch) {
    const HWND owner = GetWindow(wnd, GW_OWNER);
    captionWindow = owner;
    if (request.FromHookEvent) {
      if (owner != nullptr && owner != GetDesktopWindow()) wnd = owner;
      captionWindow = wnd;
    }
  }
  EntryPtr entry(windowBranch ? THiddenAppInfo::CreateForWindow(wnd, pid, request.ExeName)
                              : THiddenAppInfo::CreateForWindows({}, pid, request.ExeName));
  // From here on the id cannot pass to another program while the entry lives.
  entry->Process = ui::ScopedHandle(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  entry->Wnd = Handle32(wnd);
  CaptionOr(*entry, captionWindow);
  const unsigned serial = EngineContextSerial();
  // Hiding a folder window must not take the whole shell's icons with it.
  if (context.HideTrayIcons && !(windowBranch && request.FromHookEvent && ContainsExplorerExe(request.ExeName)))
    HideTrayButtons(*entry);
  // A shut-down handled meanwhile takes the stack away, and nothing would show the buttons.
  if (EngineContextSerial() != serial) {
    SetTrayButtonsVisible(entry->TrayButtons, true);
    return;
  }

  // Taken right before the hide, so that it holds what is visible now.
  if (!windowBranch) EnumProcessWindows(pid, entry->HiddenWindows);
  // A hide of the same window that came first (handled during the toolbar's answers, or
  // while the tray menu was open) has its entry already. A second one would outlive the
  // first show on a window back on screen, and have it hidden again; the buttons this hide
  // took go to that entry, which shows them with the window. A process's windows that the
  // first hide left on screen still get an entry of their own.
  if (!IsWindowShown(request.Wnd) && (windowBranch || entry->HiddenWindows.empty()))
    if (THiddenAppInfo* holder = EntryHolding(*context.HiddenApps, static_cast<std::int32_t>(Handle32(request.Wnd)))) {
      AddMissing(holder->TrayButtons, entry->TrayButtons);
      return;
    }
  SetWindowsHidden(entry->HiddenWindows);
  context.HiddenApps->Push(entry.release());
  NotifyEntriesAdded();
  if (context.MuteOnHide && !SoundMuted) ToggleMute();
}

// Whether the entry's process still owns one of the windows hidden with it.
bool OwnsWindowOf(const THiddenAppInfo& entry) {
  for (std::int32_t id : entry.HiddenWindows) {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(HandleOf<HWND>(static_cast<std::uint32_t>(id)), &pid) && pid == entry.ProcessId)
      return true;
  }
  return false;
}

// False when the toolbar did not take all the entry's buttons in time (see
// ReleaseHiddenEntry): kept beneath the entries still hidden, so that no loop over the
// stack meets it twice.
bool ShowEntry(EntryPtr entry, TOwnedObjectStack& stack, const TTrayBudget& budget) {
  SetWindowsShown(entry->HiddenWindows);
  return ReleaseHiddenEntry(std::move(entry), stack, budget);
}

// The dialog it may open dispatches messages, so the caller looks at the context afresh
// once it returns. The settings window may have gone meanwhile (a "-shutdown" start): then
// the answer is no, and nothing the caller held before may be touched.
bool PassHiddenGate() {
  TEngineContext* context = EngineContext();
  if (!context || !context->CheckHiddenPassword) return false;
  const unsigned serial = EngineContextSerial();
  return context->CheckHiddenPassword() && EngineContextSerial() == serial;
}

TOwnedObjectStack* SingleEntries() {
  TEngineContext* context = EngineContext();
  return context ? context->HiddenApps : nullptr;
}

void ShowTopEntry(const TTrayBudget& budget) {
  TOwnedObjectStack* stack = SingleEntries();
  if (!stack || stack->Count() == 0) return;
  ShowEntry(EntryPtr(stack->Pop()), *stack, budget);
}

// An entry the toolbar left its buttons to has no windows (see ReleaseHiddenEntry).
bool KeptForButtons(const THiddenAppInfo& entry) { return entry.HiddenWindows.empty(); }

// What a pick of the process shows, taken out of the stack before the first wait on the
// toolbar, so that nothing handled meanwhile shows it too: its oldest entry that holds
// windows, first, then every entry of it kept for buttons. These never stand in for one
// with windows, and their buttons come back along with it.
std::vector<EntryPtr> TakeProcessEntries(TOwnedObjectStack& stack, DWORD pid) {
  std::vector<EntryPtr> taken;
  bool windowsTaken = false;
  for (int i = 0; i < stack.Count();) {
    const bool kept = KeptForButtons(*stack[i]);
    if (stack[i]->ProcessId != pid || (!kept && windowsTaken)) {
      ++i;
      continue;
    }
    EntryPtr entry(stack[i]);
    stack.Delete(i);
    taken.insert(kept ? taken.end() : taken.begin(), std::move(entry));
    windowsTaken = windowsTaken || !kept;
  }
  return taken;
}

// Where a show of a whole stack goes next: the newest entry that holds windows, pushed
// meanwhile or not; when none is left, the newest entry kept for buttons above the kept
// ones it tried (those go to the bottom). -1 when nothing is left to try.
int NextToShow(const TOwnedObjectStack& stack, int keptByIt) {
  for (int i = stack.Count() - 1; i >= 0; --i)
    if (!KeptForButtons(*stack[i])) return i;
  return stack.Count() > keptByIt ? stack.Count() - 1 : -1;
}

bool HoldsWindows(const TOwnedObjectStack& stack) {
  for (int i = 0; i < stack.Count(); ++i)
    if (!KeptForButtons(*stack[i])) return true;
  return false;
}

// What Show All shows: the single entries, and those of each group marked hidden. A hide of
// a group still under way (its waits handle sends) has pushed entries before it marks the
// group: it is left to finish, and another pass would find the same entries again.
bool ShowAllHasWindowsLeft(const TEngineContext& context) {
  if (context.HiddenApps && HoldsWindows(*context.HiddenApps)) return true;
  if (context.Groups)
    for (const auto& group : *context.Groups)
      if (group && group->Hidden && HoldsWindows(group->HiddenApps)) return true;
  return false;
}

// Show All's and a group's show: entries until none with windows is left on the stack,
// those that hides handled during the toolbar's waits push included, since a count taken at
// the start would leave them hidden. An entry kept for buttons is tried once. False when
// the context, and the stack with it, went during the toolbar's waits.
bool ShowUntilNoWindowsLeft(TOwnedObjectStack& stack, const TTrayBudget& budget) {
  const unsigned serial = EngineContextSerial();
  int kept = 0;
  for (int next = NextToShow(stack, kept); next >= 0; next = NextToShow(stack, kept)) {
    EntryPtr entry(stack[next]);
    stack.Delete(next);
    if (!ShowEntry(std::move(entry), stack, budget)) ++kept;
    if (EngineContextSerial() != serial) return false;
  }
  return true;
}

// Past the gate the context is the one from before, so the group still exists; its stack
// is read only now, another show may have emptied it meanwhile. False when the context, and
// the group with it, went during the toolbar's waits.
bool ShowGroupEntries(TProgramsGroup& group, const TTrayBudget& budget) {
  if (!ShowUntilNoWindowsLeft(group.HiddenApps, budget)) return false;
  // Decided by the stack alone: a show of the group handled meanwhile may have cleared the
  // mark before this one's last entry came back kept, and a hide may have set it for entries
  // the loop has shown since. Buttons still hidden keep the group on offer for showing.
  group.Hidden = group.HiddenApps.Count() > 0;
  return true;
}

// One entry per process with visible windows or, read from the toolbar, visible buttons,
// in the order given. The toolbar is read once for all of them, and only when its answer
// counts: for the buttons to hide, or for a process without windows, whose entry would hold
// only its buttons. False when the context went while the toolbar was asked, and the
// group may have gone with it.
bool HideGroupProcesses(TProgramsGroup& group, const std::vector<DWORD>& processes, bool hideTray) {
  const unsigned serial = EngineContextSerial();
  bool readTray = hideTray;
  for (std::size_t i = 0; i < processes.size() && !readTray; ++i) {
    TIntegerDynArray windows;
    EnumProcessWindows(processes[i], windows);
    readTray = windows.empty();
  }
  // The toolbar's waits handle sends that arrive, so they come first, as in PushHidden.
  const TTrayBudget budget;
  TTrayButtonsByProcess buttons;
  if (readTray) GetTrayButtonsByProcess(buttons, budget);
  const auto buttonsOf = [&buttons](DWORD pid) {
    const auto found = buttons.find(pid);
    return found == buttons.end() ? TIntegerDynArray() : found->second;
  };
  if (hideTray)
    for (DWORD pid : processes) SetTrayButtonsVisible(buttonsOf(pid), false, budget);
  if (EngineContextSerial() != serial) {
    // Nothing else would show them again: that is worth a budget of its own.
    const TTrayBudget restore;
    if (hideTray)
      for (DWORD pid : processes) SetTrayButtonsVisible(buttonsOf(pid), true, restore);
    return false;
  }
  for (DWORD pid : processes) {
    EntryPtr entry(THiddenAppInfo::CreateForWindows({}, pid, ""));
    EnumProcessWindows(pid, entry->HiddenWindows);
    const TIntegerDynArray tray = buttonsOf(pid);
    if (entry->HiddenWindows.empty() && tray.empty()) continue;
    if (hideTray) entry->TrayButtons = tray;
    SetWindowsHidden(entry->HiddenWindows);
    group.HiddenApps.Push(entry.release());
    NotifyEntriesAdded();
  }
  return true;
}

void ProcessWaitingMessages() {
  TEngineContext* context = EngineContext();
  if (context && context->ProcessMessages) {
    context->ProcessMessages();
    return;
  }
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Gives the hotkey's key-up and the menu's closing time to settle before the broadcast,
// which would otherwise end the screen saver or wake the monitor at once.
void SettleBeforeBroadcast() {
  for (int i = 0; i < 11; ++i) {
    Sleep(50);
    ProcessWaitingMessages();
  }
}

}  // namespace

// Without a copy: the keep-hidden timer asks this of every entry a hundred times a second.
bool ContainsExplorerExe(const std::string& Text) {
  static constexpr char kName[] = "explorer.exe";
  constexpr std::size_t kLength = sizeof kName - 1;
  if (Text.size() < kLength) return false;
  for (std::size_t start = 0; start + kLength <= Text.size(); ++start) {
    std::size_t i = 0;
    for (; i < kLength; ++i) {
      char c = Text[start + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kName[i]) break;
    }
    if (i == kLength) return true;
  }
  return false;
}

std::string GetWindowClassName(HWND Wnd) {
  char buffer[256] = {};
  if (GetClassNameA(Wnd, buffer, 256) == 0) return "";
  return buffer;
}

bool ReleaseHiddenEntry(std::unique_ptr<THiddenAppInfo> Entry, TOwnedObjectStack& Stack, const TTrayBudget& Budget) {
  if (!Entry) return true;
  const unsigned serial = EngineContextSerial();
  Entry->TrayButtons = SetTrayButtonsVisible(Entry->TrayButtons, true, Budget);
  if (Entry->TrayButtons.empty()) return true;
  // Its windows are done with (shown, ended, or back by themselves): the timer must not
  // hide them again, and ending the hidden programs must spare whatever owns them now.
  Entry->HiddenWindows.clear();
  Entry->Process = ui::ScopedHandle();
  if (EngineContextSerial() == serial) Stack.Insert(0, Entry.release());
  return false;
}

void HideActiveWindow() {
  TEngineContext* context = EngineContext();
  if (!context || !context->HiddenApps) return;
  HWND wnd = nullptr;
  if (context->HookRec) wnd = HandleOf<HWND>(context->HookRec->TargetWindow);
  if (wnd == nullptr) wnd = GetForegroundWindow();
  // A window whose hide is on its way is hidden already, by an earlier press perhaps.
  if (!IsWindowShown(wnd) || IsRefusedTarget(*context, wnd)) return;

  std::string exeName;
  if (context->HookRec) exeName = BlockExeName(*context->HookRec);
  if (!IsPlainFileName(exeName)) {
    // No block, no name from the hook library, or a value it never writes: the process
    // itself names the entry.
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    exeName = FileNamePart(ProcessPathFromPid(pid));
  }
  PushHidden(*context, {wnd, exeName, true});
}

void HideGivenWindow(HWND Wnd) {
  TEngineContext* context = EngineContext();
  if (!context || !context->HiddenApps) return;
  // A menu item can outlive its window; such an entry could never be shown or purged.
  if (IsRefusedTarget(*context, Wnd) || !IsWindow(Wnd)) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  PushHidden(*context, {Wnd, FileNamePart(ProcessPathFromPid(pid)), false});
}

void ShowLastHidden(bool AskPassword) {
  if (AskPassword && !PassHiddenGate()) return;
  ShowTopEntry(TTrayBudget());
}

void ShowHiddenByProcess(DWORD ProcessId, bool AskPassword) {
  if (AskPassword && !PassHiddenGate()) return;
  TOwnedObjectStack* stack = SingleEntries();
  if (!stack) return;
  const TTrayBudget budget;
  const unsigned serial = EngineContextSerial();
  for (EntryPtr& entry : TakeProcessEntries(*stack, ProcessId)) {
    if (EngineContextSerial() != serial) return;
    ShowEntry(std::move(entry), *stack, budget);
  }
}

void ShowAllHidden() {
  if (!PassHiddenGate()) return;
  // One budget for the whole action: what a slow toolbar leaves waits for a later show.
  const TTrayBudget budget;
  const unsigned serial = EngineContextSerial();
  // Past the gate only the context it let through is shown. A hide handled during one
  // stack's toolbar waits may push onto a stack passed already: the passes go on until no
  // stack that Show All shows holds an entry with windows.
  for (;;) {
    TEngineContext* context = EngineContext();
    if (EngineContextSerial() != serial || !context) return;
    if (context->HiddenApps && !ShowUntilNoWindowsLeft(*context->HiddenApps, budget)) return;
    if (context->Groups)
      for (const auto& group : *context->Groups)
        if (group && group->Hidden && !ShowGroupEntries(*group, budget)) return;
    if (!ShowAllHasWindowsLeft(*context)) return;
  }
}

void TerminateHidden() {
  TOwnedObjectStack* stack = SingleEntries();
  if (!stack) return;
  // Every program is ended before any button is shown: showing them waits for the toolbar,
  // and a hide handled meanwhile is no program the user asked to end.
  std::vector<EntryPtr> entries;
  while (stack->Count() > 0) entries.emplace_back(stack->Pop());
  // Our own process goes last, so that ending it leaves no other hidden program running.
  bool terminateSelf = false;
  for (const EntryPtr& entry : entries) {
    if (entry->ExeName.size() == sizeof "explorer.exe" - 1 && ContainsExplorerExe(entry->ExeName)) {
      // Ending the shell would take the desktop with it; its window is only closed. The
      // system names the shell's module "Explorer.EXE" as often as "explorer.exe", so the
      // name is compared without regard to case.
      if (!entry->HiddenWindows.empty())
        PostMessageA(HandleOf<HWND>(static_cast<std::uint32_t>(entry->HiddenWindows.front())),
                     WM_CLOSE, 0, 0);
    } else if (entry->ProcessId == GetCurrentProcessId()) {
      terminateSelf = true;
    } else if (entry->Process) {
      // Held since the hide, so it is that program whatever windows it has now.
      TerminateProcess(entry->Process.get(), 0);
    } else {
      // Windows reuses process ids: without a handle from the hide the id ends a process
      // only while that process still owns a window of the entry. The handle, opened
      // first, keeps the id from passing on between the check and the end.
      ui::ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry->ProcessId));
      if (process && OwnsWindowOf(*entry)) TerminateProcess(process.get(), 0);
    }
  }
  // A shell that stays, a program that could not be ended or one shown again while its
  // buttons waited would otherwise keep its icons hidden for good.
  const unsigned serial = EngineContextSerial();
  const TTrayBudget budget;
  for (EntryPtr& entry : entries) {
    if (EngineContextSerial() != serial) break;
    ReleaseHiddenEntry(std::move(entry), *stack, budget);
  }
  if (terminateSelf) TerminateProcess(GetCurrentProcess(), 0);
}

void ToggleMute() {
  TEngineContext* context = EngineContext();
  if (!context || !context->MainWindow) return;
  // The settings window leaves WM_APPCOMMAND to its default procedure, which hands the
  // command to the system.
  SendMessageA(context->MainWindow, WM_APPCOMMAND, reinterpret_cast<WPARAM>(context->MainWindow),
               MAKELPARAM(0, APPCOMMAND_VOLUME_MUTE));
}

void RunScreensaver() {
  SettleBeforeBroadcast();
  PostMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
}

void TurnOffMonitor() {
  SettleBeforeBroadcast();
  PostMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
  Sleep(300);
}

void MinimizeActiveWindow() {
  PostMessageA(GetForegroundWindow(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void ToggleGroup(TProgramsGroup& Group) {
  if (Group.Hidden)
    ShowGroup(Group, true);
  else
    HideGroup(Group);
}

void HideGroup(TProgramsGroup& Group) {
  std::vector<DWORD> matching;
  {
    ui::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32 process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32First(snapshot.get(), &process); more; more = Process32Next(snapshot.get(), &process))
      if (ListsProgram(Group, GroupProcessName(process))) matching.push_back(process.th32ProcessID);
  }
  if (!matching.empty()) {
    if (!HideGroupProcesses(Group, matching, Group.HideTray)) return;
    Group.Hidden = true;
  }
  if (Group.MuteSound && !SoundMuted) ToggleMute();
}

void HideGroupProcess(TProgramsGroup& Group, DWORD ProcessId, bool HideTray) {
  HideGroupProcesses(Group, {ProcessId}, HideTray);
}

void ShowGroup(TProgramsGroup& Group, bool AskPassword) {
  if (AskPassword && !PassHiddenGate()) return;
  ShowGroupEntries(Group, TTrayBudget());
}
