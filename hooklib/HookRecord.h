// The block of shared memory through which velmora and every hooked process talk.
//
// Its layout is a file format: every process that loads kestrin.dll maps the same
// 368 bytes, whatever its bitness, so handles and ids travel as 32-bit values and the
// struct is packed. Window and hook handles are 32-bit significant on 64-bit Windows too.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// A hotkey as one 32-bit value: key code in bits 0..15, modifier byte in bits 16..23.
using THotKeyValue = std::uint32_t;

// The modifier byte of a THotKeyValue.
enum THotKeyExModifier : std::uint8_t {
  hkmControl = 1,
  hkmAlt = 2,
  hkmShift = 4,
  hkmWin = 8,
};
using THotKeyExModifiers = std::uint8_t;

// What the last hook event asks velmora to do. Code 8 is never sent.
enum THookAction : std::uint8_t {
  haHide = 0,
  haShowLastHidden = 1,
  haTerminateHidden = 2,
  haRunScreensaver = 3,
  haTurnOffMonitor = 4,
  haMuteSound = 5,
  haMinimizeActive = 6,
  haToggleGroup = 7,
  haShowAll = 9,
};

constexpr UINT WM_HOOKEVENT = 8094;
constexpr UINT IDM_HIDE_SEPARATOR = 65432;
constexpr UINT IDM_HIDE = 65433;

constexpr char HookRecordName[] = "Local\\DZHookRecMemBlock";
constexpr int HotKeySlotCount = 18;
constexpr int GroupCount = 10;
// Slot 0 is "show all", slots 1..7 the single actions, 8..17 the ten groups.
constexpr int FirstGroupSlot = 8;

#pragma pack(push, 1)
struct THookRecord {
  std::uint32_t KeyboardHook;
  std::uint32_t MouseHook;
  std::uint32_t CallWndProcHook;
  std::uint32_t GetMessageHook;
  std::uint32_t MainWindow;
  std::uint32_t MainProcessId;
  std::uint8_t AddHideSystemCommand;
  std::uint8_t HideWithMouse;
  THotKeyValue HotKeys[HotKeySlotCount];
  std::uint8_t Reserved[5];
  std::uint8_t Action;
  std::uint32_t TargetWindow;
  std::uint8_t ExeName[256];  // length byte, then up to 255 characters, no terminator
  std::int32_t GroupIndex;
};
#pragma pack(pop)

static_assert(sizeof(THookRecord) == 368);
static_assert(offsetof(THookRecord, KeyboardHook) == 0);
static_assert(offsetof(THookRecord, MouseHook) == 4);
static_assert(offsetof(THookRecord, CallWndProcHook) == 8);
static_assert(offsetof(THookRecord, GetMessageHook) == 12);
static_assert(offsetof(THookRecord, MainWindow) == 16);
static_assert(offsetof(THookRecord, MainProcessId) == 20);
static_assert(offsetof(THookRecord, AddHideSystemCommand) == 24);
static_assert(offsetof(THookRecord, HideWithMouse) == 25);
static_assert(offsetof(THookRecord, HotKeys) == 26);
static_assert(offsetof(THookRecord, Reserved) == 98);
static_assert(offsetof(THookRecord, Action) == 103);
static_assert(offsetof(THookRecord, TargetWindow) == 104);
static_assert(offsetof(THookRecord, ExeName) == 108);
static_assert(offsetof(THookRecord, GroupIndex) == 364);

// Handles cross the block as 32-bit values; these are the only two conversions.
template <class H>
inline std::uint32_t Handle32(H handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

template <class H>
inline H HandleOf(std::uint32_t value) {
  // Sign extension keeps the rare negative-looking handle values valid on 64-bit.
  return reinterpret_cast<H>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}

// The exports of kestrin.dll, bound by name.
using TGetHookRecPointer = THookRecord*(WINAPI*)();
using THookSwitch = void(WINAPI*)();
