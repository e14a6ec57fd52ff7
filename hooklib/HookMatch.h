// Hotkey matching over a hook block. Header-only and free of the C and C++ runtimes:
// it is compiled into kestrin.dll, which runs inside every process on the desktop,
// and into the tests, which drive it with a block and a notifier of their own.
#pragma once

#include "HookRecord.h"

namespace kestrin {

// Bits 24..31 are ignored: only key code and modifier byte count.
constexpr bool SameHotKey(THotKeyValue a, THotKeyValue b) {
  return ((a ^ b) & 0x00FFFFFFu) == 0;
}

// The order in which the slots are tested: the single actions, the groups, show-all last.
constexpr int SlotTestOrder[HotKeySlotCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0};

// The modifier byte from the keys held now. KeyState answers like GetAsyncKeyState.
// The generic codes cover both keys of a pair; the right Windows key is asked for only
// when the left one is up.
template <class KeyState>
inline THotKeyExModifiers HeldModifiers(KeyState keyState) {
  auto held = [&](int vk) { return (static_cast<unsigned short>(keyState(vk)) & 0x8000u) != 0; };
  THotKeyExModifiers mods = 0;
  if (held(VK_MENU)) mods |= hkmAlt;
  if (held(VK_CONTROL)) mods |= hkmControl;
  if (held(VK_SHIFT)) mods |= hkmShift;
  if (held(VK_LWIN) || held(VK_RWIN)) mods |= hkmWin;
  return mods;
}

// True when some slot holds this key code. A press whose key is in no slot cannot match,
// so the hook can skip asking for the modifiers.
inline bool AnySlotHasKey(const THookRecord& rec, WORD vk) {
  for (THotKeyValue slot : rec.HotKeys) {
    if ((slot & 0xFFFFu) == vk) return true;
  }
  return false;
}

// Compares Value with the slots in test order and notifies the first that equals it; a
// value with key code 0 matches nothing.
// TargetWindow is cleared on every call: a key press replaces the window of a mouse or
// menu event that velmora has not handled yet. Notify(action) is called after every
// other field of the event is in the block.
template <class Notify>
inline bool MatchHotKey(THookRecord& rec, THotKeyValue value, Notify notify) {
  rec.TargetWindow = 0;
  // Key code 0 is no key, and every empty slot holds it: a synthesized event with code 0
  // (keybd_event(0, scan, ...)) would otherwise fire whichever empty slot comes first.
  if ((value & 0xFFFFu) == 0) return false;
  for (int slot : SlotTestOrder) {
    if (!SameHotKey(value, rec.HotKeys[slot])) continue;
    if (slot == 0) {
      notify(haShowAll);
    } else if (slot < FirstGroupSlot) {
      notify(static_cast<THookAction>(slot - 1));
    } else {
      rec.GroupIndex = slot - FirstGroupSlot;
      notify(haToggleGroup);
    }
    return true;
  }
  return false;
}

// Stores the file name part (after the last backslash or colon) of Path, cut to 255
// characters, as the block's length-prefixed ExeName.
inline void StoreExeName(THookRecord& rec, const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == ':') name = p + 1;
  }
  int length = 0;
  while (length < 255 && name[length]) {
    rec.ExeName[1 + length] = static_cast<std::uint8_t>(name[length]);
    ++length;
  }
  rec.ExeName[0] = static_cast<std::uint8_t>(length);
}

// Stores the file name of the main module's path, which moduleFileName gives like
// GetModuleFileNameA(nullptr, buffer, size). A path cut short by the buffer ends in some
// other name (a folder's, or a part of the file's), so then no name is stored at all.
template <class ModuleFileName>
inline void StoreModuleExeName(THookRecord& rec, char* buffer, DWORD size, ModuleFileName moduleFileName) {
  const DWORD length = moduleFileName(buffer, size);
  if (length == 0 || length >= size) {
    rec.ExeName[0] = 0;
    return;
  }
  buffer[length] = '\0';
  StoreExeName(rec, buffer);
}

}  // namespace kestrin
