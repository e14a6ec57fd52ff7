#include "HotkeyEx.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Every piece between commas is a field; the piece after the last comma only when it is
// not empty. So a display text may end in a comma (the comma key) but hold none elsewhere.
std::vector<std::string> SplitHotKeyText(const std::string& text) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    if (comma == std::string::npos) break;
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  if (start < text.size()) fields.push_back(text.substr(start));
  return fields;
}

// A signed 32-bit decimal with blanks before it; anything else is no number.
std::optional<std::int32_t> ReadInt32(const std::string& field) {
  std::string::size_type i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  if (i == field.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    value = value * 10 + (field[i] - '0');
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::uint32_t FieldBits(const std::string& field, std::uint32_t mask) {
  return static_cast<std::uint32_t>(ReadInt32(field).value_or(0)) & mask;
}

std::uint16_t KeyCodeOf(const std::string& field) { return static_cast<std::uint16_t>(FieldBits(field, 0xFFFF)); }
THotKeyExModifiers ModifiersOf(const std::string& field) {
  return static_cast<THotKeyExModifiers>(FieldBits(field, 0xFF));
}

constexpr THotKeyValue MakeValue(std::uint16_t keyCode, THotKeyExModifiers modifiers) {
  return (THotKeyValue{modifiers} << 16) | keyCode;
}

}  // namespace

std::string ModifierName(THotKeyExModifier Modifier) {
  switch (Modifier) {
    case hkmControl: return "Ctrl";
    case hkmAlt: return "Alt";
    case hkmShift: return "Shift";
    case hkmWin: return "Win";
  }
  return {};
}

std::string ModifiersToText(THotKeyExModifiers Modifiers) {
  std::string text;
  for (THotKeyExModifier m : {hkmControl, hkmAlt, hkmShift, hkmWin}) {
    if (Modifiers & m) text += ModifierName(m) + " + ";
  }
  return text;
}

THotKeyValue HotKeyValueOf(const std::string& HotKeyText) {
  const auto fields = SplitHotKeyText(HotKeyText);
  if (fields.size() != 3) return 0;
  return MakeValue(KeyCodeOf(fields[0]), ModifiersOf(fields[1]));
}

std::string DisplayPartOf(const std::string& HotKeyText) {
  const auto fields = SplitHotKeyText(HotKeyText);
  return fields.size() == 3 ? fields[2] : std::string();
}

std::string THotKey::GetHotKeyText() const {
  return std::to_string(KeyCode) + "," + std::to_string(KeyModifiers) + "," + Text;
}

void THotKey::SetHotKeyText(const std::string& HotKeyText) {
  KeyModifiers = 0;
  KeyCode = 0;
  Text = NoHotKeyText;
  const auto fields = SplitHotKeyText(HotKeyText);
  if (fields.size() != 3) return;
  KeyCode = KeyCodeOf(fields[0]);
  if (KeyCode == 0) return;
  KeyModifiers = ModifiersOf(fields[1]);
  // Shown as stored, not rebuilt: the key name came from the system that captured it.
  Text = fields[2];
}

THotKeyValue THotKey::HotKeyValue() const { return MakeValue(KeyCode, KeyModifiers); }

// ---- The capture edit ----

namespace {

// One set for the program; only the focused edit uses it, all on the UI thread.
HHOOK HotKeyExHook = nullptr;
HWND HotKeyExTarget = nullptr;
THotKeyExModifiers HeldModifiers = 0;

constexpr char InstanceProperty[] = "VelmoraHotKeyEx";
// Kept apart from the instance: when a later subclass sits on top of ours, the window keeps
// our procedure after the object is gone, which then passes everything on.
constexpr char OldProcProperty[] = "VelmoraHotKeyExProc";

THotKeyExModifiers ModifierOfKey(WPARAM key) {
  switch (key) {
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return hkmControl;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return hkmAlt;
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return hkmShift;
    case VK_LWIN: case VK_RWIN: return hkmWin;
    default: return 0;
  }
}

bool IsRelease(LPARAM flags) { return (static_cast<std::uint32_t>(flags) & 0x80000000u) != 0; }

LRESULT CALLBACK HotKeyExKeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code != HC_ACTION) return CallNextHookEx(HotKeyExHook, code, wParam, lParam);
  if (const THotKeyExModifiers modifier = ModifierOfKey(wParam)) {
    if (IsRelease(lParam)) HeldModifiers &= static_cast<THotKeyExModifiers>(~modifier);
    else HeldModifiers |= modifier;
  }
  PostMessageA(HotKeyExTarget, WM_HOTKEYEX_KEY, wParam, lParam);
  // With no modifier held the form never sees the key (Tab, Enter and Esc included); with
  // one held it goes on, so Shift+Tab still moves the focus.
  if (HeldModifiers == 0) return 1;
  return CallNextHookEx(HotKeyExHook, code, wParam, lParam);
}

// The system's name of the key, in its language.
std::string KeyNameText(LPARAM flags) {
  char buffer[256] = {};
  const int length = GetKeyNameTextA(static_cast<LONG>(flags), buffer, 255);
  std::string name(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
  const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!name.empty() && isSpace(name.back())) name.pop_back();
  std::size_t start = 0;
  while (start < name.size() && isSpace(name[start])) ++start;
  return name.substr(start);
}

}  // namespace

bool IsModifierKey(std::uint16_t Key) { return ModifierOfKey(Key) != 0; }

void InstallKeyboardHook(HWND Wnd) {
  HeldModifiers = 0;
  if (HotKeyExHook) RemoveKeyboardHook();
  HotKeyExTarget = Wnd;
  // A failed hook goes unreported: the edit then simply captures nothing.
  HotKeyExHook = SetWindowsHookExA(WH_KEYBOARD, &HotKeyExKeyboardProc, GetModuleHandleA(nullptr), GetCurrentThreadId());
}

void RemoveKeyboardHook() {
  if (!HotKeyExHook) return;
  UnhookWindowsHookEx(HotKeyExHook);
  HotKeyExHook = nullptr;
}

THotKeyEx::~THotKeyEx() {
  if (!handle_) return;
  if (owned_) DestroyWindow(handle_);  // WM_NCDESTROY undoes the subclass
  else Unsubclass();
}

bool THotKeyEx::Create(HWND Parent, const RECT& Bounds, int Id, const std::string& Text) {
  if (handle_) return false;
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", Text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                              Bounds.left, Bounds.top, Bounds.right - Bounds.left, Bounds.bottom - Bounds.top, Parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleA(nullptr), nullptr);
  if (!edit) return false;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(Parent, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (!Subclass(edit)) {
    DestroyWindow(edit);
    return false;
  }
  owned_ = true;
  return true;
}

bool THotKeyEx::Attach(HWND Edit) {
  if (handle_ || !IsWindow(Edit)) return false;
  owned_ = false;
  return Subclass(Edit);
}

bool THotKeyEx::Subclass(HWND edit) {
  if (GetPropA(edit, InstanceProperty) || !SetPropA(edit, InstanceProperty, this)) return false;
  handle_ = edit;
  if (HANDLE old = GetPropA(edit, OldProcProperty)) {
    oldProc_ = reinterpret_cast<WNDPROC>(old);  // our procedure is still in the chain
  } else {
    oldProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&THotKeyEx::EditProc)));
    SetPropA(edit, OldProcProperty, reinterpret_cast<HANDLE>(oldProc_));
  }
  hotKey_.Text = Text();
  return true;
}

void THotKeyEx::Unsubclass() {
  if (!handle_) return;
  if (HotKeyExTarget == handle_) {
    RemoveKeyboardHook();
    HotKeyExTarget = nullptr;
  }
  hotKey_.Text = Text();
  RemovePropA(handle_, InstanceProperty);
  // Restored only while nobody subclassed after us, or their chain would break.
  if (GetWindowLongPtrA(handle_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&THotKeyEx::EditProc)) {
    SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
    RemovePropA(handle_, OldProcProperty);
  }
  handle_ = nullptr;
  oldProc_ = nullptr;
}

std::string THotKeyEx::Text() const {
  if (!handle_) return hotKey_.Text;
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(handle_)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(handle_, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string THotKeyEx::GetHotKeyText() const {
  THotKey now = hotKey_;
  now.Text = Text();
  return now.GetHotKeyText();
}

void THotKeyEx::SetHotKeyText(const std::string& HotKeyText) {
  THotKey loaded;
  loaded.SetHotKeyText(HotKeyText);
  hotKey_.KeyCode = loaded.KeyCode;
  hotKey_.KeyModifiers = loaded.KeyModifiers;
  SetText(loaded.Text);
}

void THotKeyEx::SetText(const std::string& text) {
  if (text == Text()) return;
  hotKey_.Text = text;
  if (handle_) SetWindowTextA(handle_, text.c_str());
  if (OnChange) OnChange(*this);
}

// The state is always set before the text, so a change handler reads the hotkey that
// goes with the text it sees.
void THotKeyEx::HandleKey(WPARAM wParam, LPARAM lParam) {
  const auto vk = static_cast<std::uint16_t>(wParam);
  const bool pressed = !IsRelease(lParam);
  const bool modifier = IsModifierKey(vk);

  if (vk == VK_DELETE || vk == VK_BACK || (!pressed && modifier && hotKey_.KeyCode == 0)) {
    hotKey_.KeyModifiers = 0;
    hotKey_.KeyCode = 0;
    SetText(NoHotKeyText);
    return;
  }
  if (!pressed) return;  // a release after a completed hotkey leaves it alone

  if (!modifier) {
    hotKey_.KeyModifiers = HeldModifiers ? HeldModifiers : static_cast<THotKeyExModifiers>(defaultModifier_);
    hotKey_.KeyCode = vk;
  } else {
    hotKey_.KeyCode = 0;
  }

  if (HeldModifiers) {
    SetText(ModifiersToText(HeldModifiers));
  } else if (hotKey_.KeyCode != 0 || vk != 0) {
    hotKey_.KeyModifiers = defaultModifier_;
    SetText(ModifiersToText(defaultModifier_));
  } else {
    hotKey_.KeyCode = 0;
    SetText(NoHotKeyText);
  }
  if (!modifier) SetText(Text() + KeyNameText(lParam));

  if (handle_) {
    const auto end = static_cast<WPARAM>(GetWindowTextLengthA(handle_));
    SendMessageA(handle_, EM_SETSEL, end, static_cast<LPARAM>(end));
  }
}

LRESULT THotKeyEx::CallOld(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(oldProc_, handle_, message, wParam, lParam);
}

LRESULT THotKeyEx::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
      InstallKeyboardHook(handle_);
      return CallOld(message, wParam, lParam);
    case WM_KILLFOCUS:
      RemoveKeyboardHook();
      return CallOld(message, wParam, lParam);
    case WM_LBUTTONDOWN:
      // Only the focus: no caret placement, no selection.
      SetFocus(handle_);
      return 0;
    case WM_HOTKEYEX_KEY:
      // Tab goes to the default handling, which leaves hotkey and text alone.
      if (wParam == VK_TAB && !IsRelease(lParam)) return CallOld(message, wParam, lParam);
      HandleKey(wParam, lParam);
      return 0;
    // Keys reach the edit only as WM_HOTKEYEX_KEY, and its text comes only from capture.
    // The releases stop here too: a lone Alt release would put the form into menu mode.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case WM_CONTEXTMENU:
      return 0;
    case WM_NCDESTROY: {
      const WNDPROC old = oldProc_;
      HWND hwnd = handle_;
      Unsubclass();
      RemovePropA(hwnd, OldProcProperty);
      return CallWindowProcA(old, hwnd, message, wParam, lParam);
    }
    default:
      return CallOld(message, wParam, lParam);
  }
}

LRESULT CALLBACK THotKeyEx::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto* self = static_cast<THotKeyEx*>(GetPropA(hwnd, InstanceProperty)))
    return self->HandleMessage(message, wParam, lParam);
  const auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, OldProcProperty));
  if (message == WM_NCDESTROY) RemovePropA(hwnd, OldProcProperty);
  return old ? CallWindowProcA(old, hwnd, message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
}
