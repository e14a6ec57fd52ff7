// Hotkeys: the modifier set, the 32-bit value the hook library compares, the stored
// hotkey text ("82,3,Ctrl + Alt + R"), and the edit that captures a hotkey.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "HookRecord.h"  // THotKeyExModifier, THotKeyExModifiers, THotKeyValue

// "Ctrl", "Alt", "Shift" or "Win".
std::string ModifierName(THotKeyExModifier Modifier);
// The names of the members in the order Ctrl, Alt, Shift, Win, each followed by " + ";
// bits 4 to 7 are ignored, the empty set gives "".
std::string ModifiersToText(THotKeyExModifiers Modifiers);

// The value of a hotkey text; 0 for a text that is not exactly three fields.
THotKeyValue HotKeyValueOf(const std::string& HotKeyText);
// The display field of a hotkey text; "" for a text that is not exactly three fields.
std::string DisplayPartOf(const std::string& HotKeyText);

constexpr char NoHotKeyText[] = "None";

// What a capture edit holds: the key, its modifiers and the text shown for them.
struct THotKey {
  THotKeyExModifiers KeyModifiers = hkmAlt;
  std::uint16_t KeyCode = 0;
  std::string Text;

  // "<KeyCode>,<KeyModifiers>,<Text>".
  std::string GetHotKeyText() const;
  // Loads a stored hotkey text; an invalid one, or one with key code 0, gives "None".
  void SetHotKeyText(const std::string& HotKeyText);
  THotKeyValue HotKeyValue() const;
};

// Posted by the capture hook to the focused edit: wParam the virtual-key code, lParam the
// keystroke flags as the hook got them (bit 31 set for a release).
constexpr UINT WM_HOTKEYEX_KEY = WM_USER + 1001;

// The eleven codes of Ctrl, Alt, Shift (each generic, left, right) and the two Win keys.
bool IsModifierKey(std::uint16_t Key);

// The thread keyboard hook of the capture edits: one for the whole program, installed
// while an edit has the focus, forwarding every key event to that edit's window.
void InstallKeyboardHook(HWND Wnd);
void RemoveKeyboardHook();

// An edit that captures a hotkey instead of text, over a real Win32 EDIT: while it has the
// focus, pressing Ctrl, Alt, R shows "Ctrl + Alt + R"; Delete or Backspace clears it to
// "None"; a key pressed alone gets DefaultModifier. Typing never inserts characters.
class THotKeyEx {
 public:
  THotKeyEx() = default;
  // Destroys a window it created; gives an attached one its own procedure back.
  ~THotKeyEx();
  THotKeyEx(const THotKeyEx&) = delete;
  THotKeyEx& operator=(const THotKeyEx&) = delete;

  // A new child EDIT of Parent at Bounds (client coordinates of Parent), with Parent's font.
  bool Create(HWND Parent, const RECT& Bounds, int Id = 0, const std::string& Text = "");
  // Takes over an existing EDIT window, which keeps its text until a hotkey is set.
  bool Attach(HWND Edit);
  HWND Handle() const { return handle_; }

  THotKeyExModifier DefaultModifier() const { return defaultModifier_; }
  void SetDefaultModifier(THotKeyExModifier Value) { defaultModifier_ = Value; }
  THotKeyExModifiers KeyModifiers() const { return hotKey_.KeyModifiers; }
  std::uint16_t KeyCode() const { return hotKey_.KeyCode; }
  // What the edit shows.
  std::string Text() const;

  // The hotkey text of the key, the modifiers and the text shown now.
  std::string GetHotKeyText() const;
  // Loads a hotkey text; fires OnChange when the shown text changes.
  void SetHotKeyText(const std::string& HotKeyText);
  THotKeyValue HotKeyValue() const { return hotKey_.HotKeyValue(); }

  static THotKeyValue HotKeyValueOf(const std::string& HotKeyText) { return ::HotKeyValueOf(HotKeyText); }
  static std::string DisplayPartOf(const std::string& HotKeyText) { return ::DisplayPartOf(HotKeyText); }

  // Runs after every change of the shown text, by capture or by SetHotKeyText; a captured
  // key fires it twice (the modifier text, then with the key name).
  std::function<void(THotKeyEx& Sender)> OnChange;

 private:
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT CallOld(UINT message, WPARAM wParam, LPARAM lParam);
  bool Subclass(HWND edit);
  void Unsubclass();
  void HandleKey(WPARAM wParam, LPARAM lParam);
  void SetText(const std::string& text);

  HWND handle_ = nullptr;
  bool owned_ = false;
  WNDPROC oldProc_ = nullptr;
  THotKey hotKey_;  // its Text follows the window's text
  THotKeyExModifier defaultModifier_ = hkmAlt;
};
