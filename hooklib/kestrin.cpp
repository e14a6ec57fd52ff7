// kestrin.dll: the global hooks of Velmora.
//
// Windows maps this library into every process that receives input, so it is built
// without the C and C++ runtimes, throws nothing, allocates nothing, and every hook
// procedure returns quickly and passes on what it does not take. Everything the
// processes share lives in the named block; the variables below are per process.
#include "HookMatch.h"

#include <sddl.h>

// The tests build a copy of the library under a name of its own, to see a block of theirs.
#ifndef KESTRIN_BLOCK_NAME
#define KESTRIN_BLOCK_NAME HookRecordName
#endif

namespace {

HINSTANCE Module;
HANDLE MapHandle;
THookRecord* HookRec;  // nullptr: the block is absent in this process
bool HideItemsAdded;
HMENU HideItemsMenu;

HHOOK Hook(std::uint32_t handle) { return HandleOf<HHOOK>(handle); }

// The system's text for the thread's last error, then " (code)": "%s (%d)".
void LastErrorText(char* out) {
  const DWORD code = GetLastError();
  char text[766];
  // Inserts are left as they stand: no arguments are passed, and a message with "%1"
  // must not make the loader of some unrelated process read through a null array.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, sizeof text, nullptr);
  length = length >= 2 ? length - 2 : 0;  // the system's texts end with CR LF
  text[length] = '\0';
  wsprintfA(out, "%s (%d)", text, static_cast<int>(code));
}

void ShowFailure(const char* message, const char* caption) {
  char error[800];
  LastErrorText(error);
  char text[900];
  wsprintfA(text, "%s%s", message, error);
  MessageBoxA(nullptr, text, caption, MB_OK);
}

bool NeedsLowIntegrityLabel() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&version);
#pragma GCC diagnostic pop
  return version.dwMajorVersion >= 6;
}

void OpenHookRecord(DWORD size) {
  // The low-integrity label lets sandboxed processes open and write the block too.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (NeedsLowIntegrityLabel() &&
      !ConvertStringSecurityDescriptorToSecurityDescriptorA("S:(ML;;NW;;;LW)", SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    ShowFailure("Cannot convert security descriptor.Error: ", "Velmora");
    return;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // An existing block (ERROR_ALREADY_EXISTS) is opened as it is, never cleared.
  MapHandle = CreateFileMappingA(INVALID_HANDLE_VALUE, descriptor ? &attributes : nullptr,
                                 PAGE_READWRITE, 0, size, KESTRIN_BLOCK_NAME);
  const DWORD createError = GetLastError();
  if (descriptor) LocalFree(descriptor);
  SetLastError(createError);
  if (!MapHandle) {
    ShowFailure("Could not create file map object. Error: ", "Hook DLL");
    return;
  }
  HookRec = static_cast<THookRecord*>(MapViewOfFile(MapHandle, FILE_MAP_WRITE, 0, 0, size));
  if (!HookRec) {
    const DWORD mapError = GetLastError();
    CloseHandle(MapHandle);
    MapHandle = nullptr;
    SetLastError(mapError);
    ShowFailure("Critical error: could not map file. Error: ", "Velmora");
  }
}

void CloseHookRecord() {
  if (HookRec) {
    UnmapViewOfFile(HookRec);
    HookRec = nullptr;
  }
  if (MapHandle) {
    CloseHandle(MapHandle);
    MapHandle = nullptr;
  }
}

using QueryImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);

// The path of the program that owns the event's window, like GetModuleFileNameA; 0 when it
// cannot be told. Asked for by name: the call is missing before Vista.
DWORD TargetProgramPath(HWND target, char* buffer, DWORD size) {
  DWORD pid = 0;
  if (!target || !GetWindowThreadProcessId(target, &pid)) return 0;
  if (pid == GetCurrentProcessId()) return GetModuleFileNameA(nullptr, buffer, size);
  const auto query = reinterpret_cast<QueryImageNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA")));
  HANDLE process = query ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
  if (!process) return 0;
  DWORD length = size;
  if (!query(process, 0, buffer, &length)) length = 0;
  CloseHandle(process);
  return length;
}

// Writes the event's action and the file name of the program it happened in, then tells velmora.
void NotifyMainWindow(THookAction action) {
  THookRecord& rec = *HookRec;
  rec.Action = action;
  // Under a page of stack, so the frame needs no probe on a foreign thread's stack; longer
  // paths (only with the long-path prefix) report no name rather than a wrong one.
  char path[2048];
  if (GetCurrentProcessId() == rec.MainProcessId) {
    // In velmora itself the event may be another program's: 64-bit Windows calls a 32-bit
    // hook for the windows of 64-bit programs on the thread that installed it. The name is
    // then that window's program's, or none, never velmora's.
    const HWND target = rec.TargetWindow ? HandleOf<HWND>(rec.TargetWindow) : GetForegroundWindow();
    kestrin::StoreModuleExeName(rec, path, sizeof path,
                                [target](char* buffer, DWORD size) { return TargetProgramPath(target, buffer, size); });
  } else {
    kestrin::StoreModuleExeName(rec, path, sizeof path,
                                [](char* buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); });
  }
  PostMessageA(HandleOf<HWND>(rec.MainWindow), WM_HOOKEVENT, 0, 0);
}

bool MatchHotKey(THotKeyValue value) { return kestrin::MatchHotKey(*HookRec, value, NotifyMainWindow); }

bool HasHideItem(HMENU menu) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_DATA;
  return GetMenuItemInfoA(menu, IDM_HIDE, FALSE, &info) != FALSE;
}

void AppendHideItems(HMENU menu) {
  AppendMenuA(menu, MF_SEPARATOR, IDM_HIDE_SEPARATOR, "");
  AppendMenuA(menu, MF_STRING | MF_BYPOSITION, IDM_HIDE, "Hide");
}

void RemoveHideItems(HMENU menu) {
  RemoveMenu(menu, IDM_HIDE_SEPARATOR, MF_BYCOMMAND);
  RemoveMenu(menu, IDM_HIDE, MF_BYCOMMAND);
}

LRESULT CALLBACK CallWndHookProc(int code, WPARAM wParam, LPARAM lParam) {
  THookRecord* rec = HookRec;
  if (!rec) return CallNextHookEx(nullptr, code, wParam, lParam);
  if (code < 0) return CallNextHookEx(Hook(rec->CallWndProcHook), code, wParam, lParam);

  // The pair put in at an activation lives only until the next message of this process:
  // it is there for the menu that the activation may open, and gone again after.
  if (HideItemsAdded && HideItemsMenu) {
    RemoveHideItems(HideItemsMenu);
    HideItemsAdded = false;
    HideItemsMenu = nullptr;
  }
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (message->message == WM_ACTIVATE) {
    HMENU menu = GetSystemMenu(message->hwnd, FALSE);
    if (IsMenu(menu)) {
      // Taken out and put back, so that the pair always stands at the end of the menu.
      RemoveHideItems(menu);
      if (!HasHideItem(menu) && rec->AddHideSystemCommand) {
        AppendHideItems(menu);
        HideItemsAdded = true;
        HideItemsMenu = menu;
      }
    }
  } else if (message->message == WM_INITMENUPOPUP && rec->AddHideSystemCommand &&
             IsMenu(reinterpret_cast<HMENU>(message->wParam)) && HIWORD(message->lParam) == 1) {
    // The popup handle may be a copy; the items belong in the window's own system menu.
    HMENU menu = GetSystemMenu(message->hwnd, FALSE);
    if (IsMenu(menu) && !HasHideItem(menu)) AppendHideItems(menu);
  }
  return CallNextHookEx(Hook(rec->CallWndProcHook), code, wParam, lParam);
}

LRESULT CALLBACK GetMsgHookProc(int code, WPARAM wParam, LPARAM lParam) {
  THookRecord* rec = HookRec;
  if (!rec) return CallNextHookEx(nullptr, code, wParam, lParam);
  if (code >= 0) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (message->message == WM_SYSCOMMAND && LOWORD(message->wParam) == IDM_HIDE) {
      rec->TargetWindow = Handle32(message->hwnd);
      NotifyMainWindow(haHide);
    }
  }
  return CallNextHookEx(Hook(rec->GetMessageHook), code, wParam, lParam);
}

}  // namespace

// Exported by kestrin.def, by name and ordinal, undecorated in both architectures.
extern "C" {

THookRecord* WINAPI GETHOOKRECPOINTER() { return HookRec; }

LRESULT CALLBACK KEYBOARDPROC(int code, WPARAM wParam, LPARAM lParam) {
  THookRecord* rec = HookRec;
  if (!rec) return CallNextHookEx(nullptr, code, wParam, lParam);
  const bool released = (static_cast<DWORD>(lParam) & 0x80000000u) != 0;
  if (code == HC_ACTION && !released) {
    const WORD vk = LOWORD(wParam);
    // A key in no slot cannot match: the press only clears the target window, as every
    // examined press does, without asking for the modifiers.
    if (!kestrin::AnySlotHasKey(*rec, vk)) {
      rec->TargetWindow = 0;
    } else {
      const THotKeyValue value = (THotKeyValue{kestrin::HeldModifiers(GetAsyncKeyState)} << 16) | vk;
      if (MatchHotKey(value)) return 1;
    }
  }
  return CallNextHookEx(Hook(rec->KeyboardHook), code, wParam, lParam);
}

LRESULT CALLBACK MOUSEPROC(int code, WPARAM wParam, LPARAM lParam) {
  THookRecord* rec = HookRec;
  if (!rec) return 0;
  const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
  if (code == HC_ACTION && wParam == WM_NCRBUTTONDOWN && rec->HideWithMouse == 1 &&
      mouse->wHitTestCode == HTCLOSE) {
    rec->TargetWindow = Handle32(mouse->hwnd);
    NotifyMainWindow(haHide);
    return 1;  // the window never sees the press; its release is not ours
  }
  return CallNextHookEx(Hook(rec->MouseHook), code, wParam, lParam);
}

void WINAPI STARTHOOKS() {
  THookRecord* rec = HookRec;
  if (!rec) return;
  auto install = [](std::uint32_t& field, int type, HOOKPROC proc) {
    if (field == 0) field = Handle32(SetWindowsHookExA(type, proc, Module, 0));
  };
  install(rec->KeyboardHook, WH_KEYBOARD, KEYBOARDPROC);
  install(rec->MouseHook, WH_MOUSE, MOUSEPROC);
  // Whether the menu hooks exist is decided here, once per run of velmora.
  if (!rec->AddHideSystemCommand) return;
  install(rec->CallWndProcHook, WH_CALLWNDPROC, CallWndHookProc);
  install(rec->GetMessageHook, WH_GETMESSAGE, GetMsgHookProc);
}

// Never raises: nothing in it can, and no exception crosses this library's boundary.
void WINAPI STOPHOOKS() {
  THookRecord* rec = HookRec;
  if (!rec) return;
  std::uint32_t* const fields[] = {&rec->KeyboardHook, &rec->MouseHook, &rec->CallWndProcHook, &rec->GetMessageHook};
  for (std::uint32_t* field : fields) {
    if (*field != 0 && UnhookWindowsHookEx(Hook(*field))) *field = 0;
  }
}

// The entry point: the library has no C runtime to start.
BOOL WINAPI DllEntryProc(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      Module = instance;
      MapHandle = nullptr;
      HookRec = nullptr;
      OpenHookRecord(sizeof(THookRecord));
      HideItemsAdded = false;
      HideItemsMenu = nullptr;
      break;
    case DLL_PROCESS_DETACH:
      CloseHookRecord();
      break;
    default:
      break;  // thread notifications
  }
  return TRUE;
}

}  // extern "C"
