// Stored hotkey text to key, modifiers, shown text and value, and back to stored text.
#include <gtest/gtest.h>

#include <string>

#include "HotkeyEx.h"

namespace {

struct TextCase {
  const char* stored;
  std::uint16_t keyCode;
  THotKeyExModifiers modifiers;
  const char* shown;
  THotKeyValue value;      // HotKeyValueOf
  const char* display;     // DisplayPartOf
  const char* storedBack;  // GetHotKeyText after loading
};

constexpr THotKeyValue V(THotKeyExModifiers m, std::uint16_t k) { return (THotKeyValue{m} << 16) | k; }

const TextCase kTextCases[] = {
    {"27,8,Win + Esc", 27, hkmWin, "Win + Esc", V(8, 27), "Win + Esc", "27,8,Win + Esc"},
    {"82,3,Ctrl + Alt + R", 82, 3, "Ctrl + Alt + R", V(3, 82), "Ctrl + Alt + R", "82,3,Ctrl + Alt + R"},
    // Not three fields: no hotkey at all.
    {"", 0, 0, "None", 0, "", "0,0,None"},
    {"27,8", 0, 0, "None", 0, "", "0,0,None"},
    {"27,8,", 0, 0, "None", 0, "", "0,0,None"},
    {"Win + Esc", 0, 0, "None", 0, "", "0,0,None"},
    {",,", 0, 0, "None", 0, "", "0,0,None"},
    {"65,2,Alt + A,B", 0, 0, "None", 0, "", "0,0,None"},
    {"65,2,Alt + A,,", 0, 0, "None", 0, "", "0,0,None"},
    // Key code 0: shown as none, though the value keeps the modifiers.
    {"0,0,None", 0, 0, "None", 0, "None", "0,0,None"},
    {"0,2,Alt + ", 0, 0, "None", 0x20000, "Alt + ", "0,0,None"},
    {",,A", 0, 0, "None", 0, "A", "0,0,None"},
    // The comma key: its display text ends in the comma, which the split drops.
    {"188,2,Alt + ,", 188, hkmAlt, "Alt + ", V(2, 188), "Alt + ", "188,2,Alt + "},
    {"65,2,Alt + A,", 65, hkmAlt, "Alt + A", V(2, 65), "Alt + A", "65,2,Alt + A"},
    // Numbers keep their low bits.
    {"65601,2,Alt + A", 65, hkmAlt, "Alt + A", V(2, 65), "Alt + A", "65,2,Alt + A"},
    {"65,258,Alt + A", 65, hkmAlt, "Alt + A", V(2, 65), "Alt + A", "65,2,Alt + A"},
    {"-1,2,X", 65535, hkmAlt, "X", V(2, 65535), "X", "65535,2,X"},
    {"65,19,Odd", 65, 19, "Odd", V(19, 65), "Odd", "65,19,Odd"},
    // Blanks before a number are skipped; anything else that is not a number reads as 0.
    {"  65, 2,Alt + A", 65, hkmAlt, "Alt + A", V(2, 65), "Alt + A", "65,2,Alt + A"},
    {"65,,Alt + A", 65, 0, "Alt + A", V(0, 65), "Alt + A", "65,0,Alt + A"},
    {"65,2x,Alt + A", 65, 0, "Alt + A", V(0, 65), "Alt + A", "65,0,Alt + A"},
    {"65 ,2,Alt + A", 0, 0, "None", V(2, 0), "Alt + A", "0,0,None"},
    {"4294967361,2,Alt + A", 0, 0, "None", V(2, 0), "Alt + A", "0,0,None"},
    {"0x41,2,Alt + A", 0, 0, "None", V(2, 0), "Alt + A", "0,0,None"},
    {"-2147483648,1,Ctrl + ?", 0, 0, "None", V(1, 0), "Ctrl + ?", "0,0,None"},
    {"2147483648,1,Ctrl + ?", 0, 0, "None", V(1, 0), "Ctrl + ?", "0,0,None"},
    {"+66,1,Ctrl + B", 66, hkmControl, "Ctrl + B", V(1, 66), "Ctrl + B", "66,1,Ctrl + B"},
    // Blanks inside the display text are kept as stored.
    {"32,4, Shift +  Space ", 32, hkmShift, " Shift +  Space ", V(4, 32), " Shift +  Space ",
     "32,4, Shift +  Space "},
};

TEST(HotKeyText, LoadsValuesAndStoresBack) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(std::string("stored text \"") + c.stored + "\"");
    THotKey hotKey;
    hotKey.Text = "placeholder";
    hotKey.SetHotKeyText(c.stored);
    EXPECT_EQ(hotKey.KeyCode, c.keyCode);
    EXPECT_EQ(hotKey.KeyModifiers, c.modifiers);
    EXPECT_EQ(hotKey.Text, c.shown);
    EXPECT_EQ(hotKey.HotKeyValue(), V(c.modifiers, c.keyCode));
    EXPECT_EQ(HotKeyValueOf(c.stored), c.value);
    EXPECT_EQ(DisplayPartOf(c.stored), c.display);

    const std::string back = hotKey.GetHotKeyText();
    EXPECT_EQ(back, c.storedBack);
    // What was stored back loads as the same hotkey.
    THotKey reloaded;
    reloaded.SetHotKeyText(back);
    EXPECT_EQ(reloaded.KeyCode, hotKey.KeyCode);
    EXPECT_EQ(reloaded.KeyModifiers, hotKey.KeyModifiers);
    EXPECT_EQ(reloaded.Text, hotKey.Text);
  }
}

TEST(HotKeyText, ModifierTextInFixedOrder) {
  const struct {
    THotKeyExModifiers modifiers;
    const char* text;
  } cases[] = {
      {0, ""},
      {hkmAlt, "Alt + "},
      {hkmControl | hkmWin, "Ctrl + Win + "},
      {hkmWin | hkmShift | hkmAlt | hkmControl, "Ctrl + Alt + Shift + Win + "},
      {19, "Ctrl + Alt + "},
      {0xF0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModifiersToText(c.modifiers), c.text) << "modifiers " << int{c.modifiers};
  }
  EXPECT_EQ(ModifierName(hkmControl), "Ctrl");
  EXPECT_EQ(ModifierName(hkmAlt), "Alt");
  EXPECT_EQ(ModifierName(hkmShift), "Shift");
  EXPECT_EQ(ModifierName(hkmWin), "Win");
}

TEST(HotKeyText, CapturedStateStoresAsIs) {
  // A half-captured hotkey (modifier shown, no key) stores its text but reloads as none.
  THotKey waiting{hkmAlt, 0, "Shift + "};
  EXPECT_EQ(waiting.GetHotKeyText(), "0,2,Shift + ");
  EXPECT_EQ(waiting.HotKeyValue(), 0x20000u);
  THotKey reloaded;
  reloaded.SetHotKeyText(waiting.GetHotKeyText());
  EXPECT_EQ(reloaded.Text, "None");
  EXPECT_EQ(reloaded.HotKeyValue(), 0u);
}

}  // namespace
