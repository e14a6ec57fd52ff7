// The settings window's settings in this process: the file, the Run value and the controls.
// This exe lies beside a hook library without STOPHOOKS, so the window binds no hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppHarness.h"
#include "Fixtures.h"
#include "HotkeyEx.h"
#include "IniFiles.h"
#include "MainFrm.h"

namespace {

using namespace std::chrono_literals;
using apptest::RunValueGuard;
using apptest::SettingsFileGuard;

std::string ProgramPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// Records and dismisses every message box of this process (a restart notice would
// otherwise hold the test).
class MessageBoxWatcher {
 public:
  MessageBoxWatcher()
      : thread_([this] {
          while (!stop_) {
            if (HWND box = fixtures::MessageBoxOf(GetCurrentProcessId())) {
              ++count;
              fixtures::AnswerMessageBox(box, IDOK);
              Sleep(100);
            }
            Sleep(20);
          }
        }) {}
  ~MessageBoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  std::atomic<int> count{0};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class MainFormSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::Application().Initialize(); }

  // A new settings window: its creation loads the settings.
  void Create() {
    form_.reset();
    form_.reset(new TMainForm(nullptr));
  }
  void TearDown() override { form_.reset(); }

  SettingsFileGuard settings_;
  RunValueGuard run_;
  MessageBoxWatcher boxes_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainFormSettings, NoFileGivesTheDefaults) {
  Create();
  TMainForm& f = *form_;
  EXPECT_EQ(f.hkHide->Text(), "Win + Esc");
  EXPECT_EQ(f.hkShow->Text(), "Win + Enter");
  EXPECT_EQ(f.hkRunScreensaver->Text(), "Ctrl + Alt + R");
  EXPECT_EQ(f.hkTurnOffMonitor->Text(), "Ctrl + Alt + M");
  EXPECT_EQ(f.hkMuteSound->Text(), "Ctrl + Alt + U");
  for (THotKeyEx* none : {f.hkMinimize, f.hkTerminate, f.hkShowAll}) {
    EXPECT_EQ(none->Text(), "None");
    EXPECT_EQ(none->HotKeyValue(), 0u);
  }
  EXPECT_EQ(f.hkHide->HotKeyValue(), (THotKeyValue{hkmWin} << 16) | VK_ESCAPE);
  EXPECT_TRUE(f.chkHideWithMouse->Checked());
  EXPECT_TRUE(f.chkHideWindowTrayIcon->Checked());
  EXPECT_FALSE(f.chkMuteWindowSound->Checked());
  EXPECT_FALSE(f.chkPreventHiddenShow->Checked());
  EXPECT_FALSE(f.chkProtectHidden->Checked());
  EXPECT_FALSE(f.chkProtectProgram->Checked());
  EXPECT_TRUE(f.chkAddHideSystemCommand->Checked());
  EXPECT_FALSE(f.cbRunAutomatically->Checked());
  EXPECT_EQ(f.PasswordHash, "");
  // The option fields follow the loaded boxes also without hooks.
  EXPECT_TRUE(f.HideTrayIcons);
  EXPECT_FALSE(f.MuteOnHide);
  EXPECT_FALSE(f.ProtectHidden);
  EXPECT_FALSE(f.ProtectProgram);
  EXPECT_FALSE(f.btnApply->Enabled());
  EXPECT_FALSE(f.SettingsUnread) << "a missing file is no file that cannot be read";
  EXPECT_EQ(boxes_.count, 0) << "loading showed a message";
}

TEST_F(MainFormSettings, FirstSaveWritesEveryKeyInOrder) {
  Create();
  form_->SaveSettings();
  std::string expected =
      "[WindowsHiding]\r\n"
      "HideWindow=27,8,Win + Esc\r\n"
      "ShowWindow=13,8,Win + Enter\r\n"
      "HideWithMouse=1\r\n"
      "MuteSound=0\r\n"
      "HideTrayIcons=1\r\n"
      "PreventHiddenShow=0\r\n"
      "[Main]\r\n"
      "ProtectHidden=0\r\n"
      "ProtectProgram=0\r\n"
      "ShowTrayIcon=1\r\n"
      "AddHideSystemMenuCommand=1\r\n"
      "[Shortcuts]\r\n"
      "RunScreensaver=82,3,Ctrl + Alt + R\r\n"
      "TurnOffMonitor=77,3,Ctrl + Alt + M\r\n"
      "MuteSound=85,3,Ctrl + Alt + U\r\n"
      "Minimize=0,0,None\r\n"
      "ShowAll=0,0,None\r\n"
      "TerminateHidden=0,0,None\r\n"
      "[GroupHiding]\r\n"
      "HideTrayIcons=0\r\n"
      "MuteSound=0\r\n"
      "HideGroup=49,9,Ctrl + Win + 1\r\n"
      "[GroupsSettings]\r\n";
  for (int n = 0; n < 10; ++n) {
    const std::string g = "Group" + std::to_string(n);
    expected += g + "Name=Group " + std::to_string(n + 1) + "\r\n" + g + "Shortcut=" + std::to_string(49 + n) +
                ",9,Ctrl + Win + " + std::to_string(n + 1) + "\r\n" + g + "MuteSound=0\r\n" + g + "HideTray=0\r\n" +
                g + "PreventShowUp=0\r\n";
  }
  EXPECT_EQ(settings_.Read().value_or("<no file>"), expected);
}

// A hotkey's stored text: key code, modifiers and the display text built from both.
std::string HotKeyTextOf(WORD vk, THotKeyExModifiers mods) {
  std::string text;
  if (mods & hkmControl) text += "Ctrl + ";
  if (mods & hkmAlt) text += "Alt + ";
  if (mods & hkmShift) text += "Shift + ";
  if (mods & hkmWin) text += "Win + ";
  return std::to_string(vk) + "," + std::to_string(mods) + "," + text + static_cast<char>(vk);
}

// Every key of the file, saved and loaded by a new window, comes back with its own value.
// Values that equal another key's (or its default) would hide two keys swapped in the save
// or the load, so each hotkey differs from all others in every round, and each Boolean has
// its own pattern of values over the rounds: no two of them are equal in all six.
TEST_F(MainFormSettings, EveryKeyComesBackWithItsOwnValue) {
  struct Flag {
    std::string what;
    const char* section;  // where it is stored; nullptr: the Run value
    std::string key;
    std::function<void(TMainForm&, bool)> set;
    std::function<bool(TMainForm&)> loaded;  // nullptr: not loaded by the window
  };
  std::vector<Flag> flags;
  auto addBox = [&](const char* section, const char* key, ui::TCheckBox* TMainForm::*box) {
    flags.push_back({key, section, key, [box](TMainForm& f, bool on) { (f.*box)->SetChecked(on); },
                     [box](TMainForm& f) { return (f.*box)->Checked(); }});
  };
  addBox("WindowsHiding", "HideWithMouse", &TMainForm::chkHideWithMouse);
  addBox("WindowsHiding", "MuteSound", &TMainForm::chkMuteWindowSound);
  addBox("WindowsHiding", "HideTrayIcons", &TMainForm::chkHideWindowTrayIcon);
  addBox("WindowsHiding", "PreventHiddenShow", &TMainForm::chkPreventHiddenShow);
  addBox("Main", "ProtectHidden", &TMainForm::chkProtectHidden);
  addBox("Main", "ProtectProgram", &TMainForm::chkProtectProgram);
  addBox("Main", "AddHideSystemMenuCommand", &TMainForm::chkAddHideSystemCommand);
  addBox(nullptr, "Run value", &TMainForm::cbRunAutomatically);
  // Read at start-up by the tray icon, not by the window.
  flags.push_back({"ShowTrayIcon", "Main", "ShowTrayIcon", [](TMainForm& f, bool on) { f.ShowTrayIcon = on; }, nullptr});
  for (int n = 0; n < GroupCount; ++n) {
    const std::string g = "Group" + std::to_string(n);
    flags.push_back({g + "MuteSound", "GroupsSettings", g + "MuteSound",
                     [n](TMainForm& f, bool on) { f.EditGroups[n]->MuteSound = on; },
                     [n](TMainForm& f) { return f.EditGroups[n]->MuteSound; }});
    flags.push_back({g + "HideTray", "GroupsSettings", g + "HideTray",
                     [n](TMainForm& f, bool on) { f.EditGroups[n]->HideTray = on; },
                     [n](TMainForm& f) { return f.EditGroups[n]->HideTray; }});
    flags.push_back({g + "PreventShowUp", "GroupsSettings", g + "PreventShowUp",
                     [n](TMainForm& f, bool on) { f.EditGroups[n]->PreventShowUp = on; },
                     [n](TMainForm& f) { return f.EditGroups[n]->PreventShowUp; }});
  }
  struct Hotkey {
    const char* section;
    const char* key;
    THotKeyEx* TMainForm::*edit;
  };
  const Hotkey hotkeys[] = {
      {"WindowsHiding", "HideWindow", &TMainForm::hkHide},     {"WindowsHiding", "ShowWindow", &TMainForm::hkShow},
      {"Shortcuts", "RunScreensaver", &TMainForm::hkRunScreensaver},
      {"Shortcuts", "TurnOffMonitor", &TMainForm::hkTurnOffMonitor},
      {"Shortcuts", "MuteSound", &TMainForm::hkMuteSound},     {"Shortcuts", "Minimize", &TMainForm::hkMinimize},
      {"Shortcuts", "TerminateHidden", &TMainForm::hkTerminate}, {"Shortcuts", "ShowAll", &TMainForm::hkShowAll},
  };
  constexpr int Rounds = 6;
  ASSERT_LT(flags.size() + 1, std::size_t{1} << Rounds);
  // Flag i takes bit r of i + 1 in round r: never all on or all off.
  auto value = [](std::size_t flag, int round) { return (((flag + 1) >> round) & 1) != 0; };
  // Hotkey j of round r: key 'A' + j (the groups after the page's), modifiers by round.
  auto hotkeyText = [](int j, int round) {
    return HotKeyTextOf(static_cast<WORD>('A' + j), static_cast<THotKeyExModifiers>(1 + round % 7));
  };
  auto groupHotkey = [&](int n, int round) { return hotkeyText(static_cast<int>(std::size(hotkeys)) + n, round); };
  auto valueOf = [&](const std::string& what, int round) {
    for (std::size_t i = 0; i < flags.size(); ++i)
      if (flags[i].what == what) return value(i, round);
    ADD_FAILURE() << "no flag " << what;
    return false;
  };
  auto tag = [](int n, int round) { return std::to_string(round) + "." + std::to_string(n); };

  settings_.Write("[Main]\r\nPasswordHash=0CC175B9C0F1B6A831C399E269772661\r\n");
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Create();
    TMainForm& f = *form_;
    for (std::size_t j = 0; j < std::size(hotkeys); ++j) (f.*hotkeys[j].edit)->SetHotKeyText(hotkeyText(int(j), round));
    for (int n = 0; n < GroupCount; ++n) {
      TProgramsGroup& g = *f.EditGroups[n];
      g.Name = "Name " + tag(n, round);
      g.HotKeyText = groupHotkey(n, round);
      g.Programs = {"Tool " + tag(n, round), "C:\\tools\\" + tag(n, round) + ".exe"};
    }
    for (std::size_t i = 0; i < flags.size(); ++i) flags[i].set(f, value(i, round));
    f.tcGroupsChange(nullptr);  // the page shows the edited group of its tab, as after a user's edit
    f.SaveSettings();

    Create();
    const TIniFile ini(apptest::SettingsFilePath());
    for (std::size_t j = 0; j < std::size(hotkeys); ++j) {
      EXPECT_EQ((form_.get()->*hotkeys[j].edit)->GetHotKeyText(), hotkeyText(int(j), round)) << hotkeys[j].key;
      EXPECT_EQ(ini.ReadString(hotkeys[j].section, hotkeys[j].key, "<missing>"), hotkeyText(int(j), round))
          << hotkeys[j].section << " " << hotkeys[j].key;
    }
    for (int n = 0; n < GroupCount; ++n) {
      const TProgramsGroup& g = *form_->Groups[n];
      EXPECT_EQ(g.Name, "Name " + tag(n, round)) << n;
      EXPECT_EQ(g.HotKeyText, groupHotkey(n, round)) << n;
      EXPECT_EQ(g.Programs, (std::vector<std::string>{"Tool " + tag(n, round), "C:\\tools\\" + tag(n, round) + ".exe"})) << n;
    }
    for (std::size_t i = 0; i < flags.size(); ++i) {
      const Flag& flag = flags[i];
      const bool expected = value(i, round);
      if (flag.loaded) {
        EXPECT_EQ(flag.loaded(*form_), expected) << flag.what << " loaded";
      }
      if (flag.section) {
        EXPECT_EQ(ini.ReadString(flag.section, flag.key, "<missing>"), expected ? "1" : "0") << flag.what;
      } else {
        EXPECT_EQ(RunValueGuard::Read().has_value(), expected) << flag.what;
      }
    }
    // Written from the page's group, never read.
    EXPECT_EQ(ini.ReadString("GroupHiding", "HideGroup", "<missing>"), groupHotkey(0, round));
    EXPECT_EQ(ini.ReadString("GroupHiding", "MuteSound", "<missing>"), valueOf("Group0MuteSound", round) ? "1" : "0");
    EXPECT_EQ(ini.ReadString("GroupHiding", "HideTrayIcons", "<missing>"), valueOf("Group0HideTray", round) ? "1" : "0");
    EXPECT_EQ(form_->PasswordHash, "0CC175B9C0F1B6A831C399E269772661");
  }
}

// Every key of the first three pages stored with a value other than its default, in the
// file's form: a load shows each in its control, a Cancel while another program holds the
// file puts each back over an edit, and a save into a new file writes each again, in the
// same sections and order, byte for byte.
TEST_F(MainFormSettings, EveryPageKeyIsLoadedPutBackByCancelAndSaved) {
  using Get = std::function<std::string(const TMainForm&)>;
  using Set = std::function<void(TMainForm&, const std::string&)>;
  struct Key {
    std::string section, key;
    std::string stored;  // in the file; not the default
    std::string edited;  // what the window holds before the Cancel
    Get get;
    Set set;
    bool loaded = true;  // false: only saved from the window, which takes it from elsewhere
  };
  // Each hotkey a key of its own, so that no two keys hold the same text.
  const auto hotkey = [](const char* section, const char* key, THotKeyEx* TMainForm::*edit, char vk) {
    return Key{section, key, HotKeyTextOf(vk, hkmControl | hkmShift), HotKeyTextOf(vk, hkmAlt | hkmWin),
               [edit](const TMainForm& f) { return (f.*edit)->GetHotKeyText(); },
               [edit](TMainForm& f, const std::string& text) { (f.*edit)->SetHotKeyText(text); }};
  };
  const auto box = [](const char* section, const char* key, ui::TCheckBox* TMainForm::*box, bool byDefault) {
    return Key{section, key, byDefault ? "0" : "1", byDefault ? "1" : "0",
               [box](const TMainForm& f) { return std::string((f.*box)->Checked() ? "1" : "0"); },
               [box](TMainForm& f, const std::string& text) { (f.*box)->SetChecked(text == "1"); }};
  };
  // In the order of a file that SaveSettings makes.
  const Key keys[] = {
      hotkey("WindowsHiding", "HideWindow", &TMainForm::hkHide, 'H'),
      hotkey("WindowsHiding", "ShowWindow", &TMainForm::hkShow, 'S'),
      box("WindowsHiding", "HideWithMouse", &TMainForm::chkHideWithMouse, true),
      box("WindowsHiding", "MuteSound", &TMainForm::chkMuteWindowSound, false),
      box("WindowsHiding", "HideTrayIcons", &TMainForm::chkHideWindowTrayIcon, true),
      box("WindowsHiding", "PreventHiddenShow", &TMainForm::chkPreventHiddenShow, false),
      box("Main", "ProtectHidden", &TMainForm::chkProtectHidden, false),
      box("Main", "ProtectProgram", &TMainForm::chkProtectProgram, false),
      // The tray icon reads it at start-up; the window saves its field.
      {"Main", "ShowTrayIcon", "0", "", [](const TMainForm& f) { return std::string(f.ShowTrayIcon ? "1" : "0"); },
       [](TMainForm& f, const std::string& text) { f.ShowTrayIcon = text == "1"; }, false},
      box("Main", "AddHideSystemMenuCommand", &TMainForm::chkAddHideSystemCommand, true),
      hotkey("Shortcuts", "RunScreensaver", &TMainForm::hkRunScreensaver, 'R'),
      hotkey("Shortcuts", "TurnOffMonitor", &TMainForm::hkTurnOffMonitor, 'M'),
      hotkey("Shortcuts", "MuteSound", &TMainForm::hkMuteSound, 'U'),
      hotkey("Shortcuts", "Minimize", &TMainForm::hkMinimize, 'N'),
      hotkey("Shortcuts", "ShowAll", &TMainForm::hkShowAll, 'A'),
      hotkey("Shortcuts", "TerminateHidden", &TMainForm::hkTerminate, 'T'),
  };
  std::string pages;
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    if (k == 0 || keys[k].section != keys[k - 1].section) pages += "[" + keys[k].section + "]\r\n";
    pages += keys[k].key + "=" + keys[k].stored + "\r\n";
  }
  settings_.Write(pages);

  Create();
  TMainForm& f = *form_;
  for (const Key& k : keys) {
    if (k.loaded) {
      EXPECT_EQ(k.get(f), k.stored) << "loaded " << k.section << " " << k.key;
    } else {
      k.set(f, k.stored);
    }
  }
  EXPECT_EQ(boxes_.count, 0) << "loading showed a message";

  for (const Key& k : keys)
    if (k.loaded) k.set(f, k.edited);
  ASSERT_EQ(boxes_.count, 1) << "the edit of AddHideSystemMenuCommand showed no restart notice";
  const HANDLE lock = CreateFileA(apptest::SettingsFilePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_THROW(f.btnCancelClick(nullptr), EIniFileException);
  CloseHandle(lock);
  for (const Key& k : keys) {
    if (!k.loaded) continue;
    EXPECT_EQ(k.get(f), k.stored) << "put back by Cancel " << k.section << " " << k.key;
  }
  EXPECT_EQ(boxes_.count, 1) << "the Cancel showed the restart notice";
  EXPECT_EQ(settings_.Read().value_or("<no file>"), pages);

  // Into a new file, so that no key can stand there from before.
  settings_.Remove();
  f.SaveSettings();
  const std::string saved = settings_.Read().value_or("<no file>");
  EXPECT_EQ(saved.substr(0, saved.find("[GroupHiding]\r\n")), pages);
}

TEST_F(MainFormSettings, SaveKeepsThePasswordAndDropsTheOldGroupSection) {
  settings_.Write(
      "[Main]\r\nPasswordHash=0CC175B9C0F1B6A831C399E269772661\r\nProtectHidden=1\r\n"
      "[Group]\r\nNotepad=C:\\windows\\notepad.exe\r\n");
  Create();
  EXPECT_EQ(form_->PasswordHash, "0CC175B9C0F1B6A831C399E269772661");
  EXPECT_TRUE(form_->chkProtectHidden->Checked());
  EXPECT_TRUE(form_->ProtectHidden);
  form_->SaveSettings();
  const std::string text = settings_.Read().value_or("");
  EXPECT_NE(text.find("PasswordHash=0CC175B9C0F1B6A831C399E269772661\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("[Group]"), std::string::npos) << text;
  EXPECT_NE(text.find("[Group0]\r\nNotepad=C:\\windows\\notepad.exe\r\n"), std::string::npos) << text;
}

TEST_F(MainFormSettings, EmptyHotkeyKeyLoadsAsNone) {
  settings_.Write("[WindowsHiding]\r\nHideWindow=\r\n[Shortcuts]\r\nRunScreensaver=\r\n");
  Create();
  EXPECT_EQ(form_->hkHide->Text(), "None");
  EXPECT_EQ(form_->hkHide->HotKeyValue(), 0u);
  EXPECT_EQ(form_->hkRunScreensaver->Text(), "None");
  EXPECT_EQ(form_->hkShow->Text(), "Win + Enter");
  form_->SaveSettings();
  const std::string text = settings_.Read().value_or("");
  EXPECT_NE(text.find("HideWindow=0,0,None\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RunScreensaver=0,0,None\r\n"), std::string::npos) << text;
}

TEST_F(MainFormSettings, LoadedValuesReachTheControls) {
  settings_.Write(
      "[WindowsHiding]\r\nHideWindow=120,3,Ctrl + Alt + F9\r\nHideWithMouse=0\r\nMuteSound=2\r\n"
      "HideTrayIcons=0\r\nPreventHiddenShow=1\r\n"
      "[Main]\r\nProtectProgram=1\r\nAddHideSystemMenuCommand=0\r\n"
      "[Shortcuts]\r\nShowAll=65,1,Ctrl + A\r\n"
      "[GroupHiding]\r\nHideTrayIcons=1\r\nMuteSound=1\r\n");
  Create();
  TMainForm& f = *form_;
  EXPECT_EQ(f.hkHide->Text(), "Ctrl + Alt + F9");
  EXPECT_EQ(f.hkShowAll->HotKeyValue(), (THotKeyValue{hkmControl} << 16) | 'A');
  EXPECT_FALSE(f.chkHideWithMouse->Checked());
  EXPECT_TRUE(f.chkMuteWindowSound->Checked());
  EXPECT_FALSE(f.chkHideWindowTrayIcon->Checked());
  EXPECT_TRUE(f.chkPreventHiddenShow->Checked());
  EXPECT_TRUE(f.chkProtectProgram->Checked());
  EXPECT_TRUE(f.ProtectProgram);
  EXPECT_TRUE(f.MuteOnHide);
  EXPECT_FALSE(f.chkAddHideSystemCommand->Checked());
  // GroupHiding is written, never read.
  EXPECT_FALSE(f.chkHideGropTrayIcons->Checked());
  EXPECT_FALSE(f.chkMuteGroupSound->Checked());
  EXPECT_EQ(boxes_.count, 0) << "loading AddHideSystemMenuCommand showed the restart notice";
}

// Booleans that are no integer get their defaults; hotkey texts that are no hotkey load as
// "None"; numbers are cut to their bits; a value is read up to 2047 characters.
TEST_F(MainFormSettings, DamagedValuesFallBack) {
  const std::string ones(70000, '1'), display(3000, 'x');
  settings_.Write("[WindowsHiding]\r\nHideWindow=27,8\r\nShowWindow=13,8,Win + Enter,more\r\nHideWithMouse=yes\r\n"
                  "MuteSound=1e3\r\nHideTrayIcons=0x\r\nPreventHiddenShow=4294967296\r\nMuteSound=1\r\n"
                  "[Main]\r\nProtectHidden=\x01" "1\r\nProtectProgram=" + ones + "\r\nAddHideSystemMenuCommand=--1\r\n"
                  "[Shortcuts]\r\nRunScreensaver=99999999999,3,Huge\r\nTurnOffMonitor=65536,3,Wrapped to 0\r\n"
                  "MuteSound=\x02,\x03,\x04\r\nMinimize=65601,258,Alt + A\r\nShowAll=66,2," + display + "\r\n"
                  "[GroupsSettings]\r\nGroup0Shortcut=49,9\r\nGroup0MuteSound=on\r\nGroup1Name=" + ones + "\r\n");
  Create();
  TMainForm& f = *form_;
  for (THotKeyEx* none : {f.hkHide, f.hkShow, f.hkRunScreensaver, f.hkTurnOffMonitor, f.hkMuteSound}) {
    EXPECT_EQ(none->Text(), "None");
    EXPECT_EQ(none->HotKeyValue(), 0u);
  }
  EXPECT_EQ(f.hkMinimize->Text(), "Alt + A");
  EXPECT_EQ(f.hkMinimize->HotKeyValue(), (THotKeyValue{hkmAlt} << 16) | 'A');
  EXPECT_EQ(f.hkShowAll->Text(), display.substr(0, 2047 - 5));
  EXPECT_TRUE(f.chkHideWithMouse->Checked());
  EXPECT_FALSE(f.chkMuteWindowSound->Checked()) << "the first of two keys counts";
  EXPECT_TRUE(f.chkHideWindowTrayIcon->Checked());
  EXPECT_FALSE(f.chkPreventHiddenShow->Checked());
  EXPECT_FALSE(f.chkProtectHidden->Checked());
  EXPECT_FALSE(f.chkProtectProgram->Checked());
  EXPECT_TRUE(f.chkAddHideSystemCommand->Checked());
  EXPECT_EQ(f.Groups[0]->HotKey, 0u);
  EXPECT_FALSE(f.Groups[0]->MuteSound);
  EXPECT_EQ(f.Groups[1]->Name, ones.substr(0, 2047));
  EXPECT_EQ(boxes_.count, 0) << "loading showed a message";
}

TEST_F(MainFormSettings, RunValueIsReadQuotedOrUnquoted) {
  const std::string path = ProgramPath();
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string data;
    bool set;
  };
  const Case cases[] = {
      {"\"" + path + "\" -background", true},
      {path + " -background", true},
      {"\"" + lower + "\" -background", lower == path},
      {"\"" + path + "\" -Background", false},
      {"\"" + path + "\"", false},
      {"\"" + path + "\" -background -x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    RunValueGuard::Write(c.data);
    Create();
    EXPECT_EQ(form_->cbRunAutomatically->Checked(), c.set);
  }
  RunValueGuard::Remove();
  Create();
  EXPECT_FALSE(form_->cbRunAutomatically->Checked());
}

TEST_F(MainFormSettings, SavingWritesOrDeletesTheRunValue) {
  RunValueGuard::Write(ProgramPath() + " -background");  // the unquoted form counts as set
  Create();
  ASSERT_TRUE(form_->cbRunAutomatically->Checked());
  form_->SaveSettings();
  EXPECT_EQ(RunValueGuard::Read().value_or("<none>"), "\"" + ProgramPath() + "\" -background");

  form_->cbRunAutomatically->SetChecked(false);
  form_->SaveSettings();
  EXPECT_FALSE(RunValueGuard::Read().has_value());
  // Again, with the value already gone: no error.
  EXPECT_NO_THROW(form_->SaveSettings());
  EXPECT_FALSE(RunValueGuard::Read().has_value());
}

// A read-only attribute does not stop root under Wine: the file is held open without write
// sharing instead, as another program would.
TEST_F(MainFormSettings, UnwritableFileStopsTheSaveAtTheFirstKey) {
  settings_.Write("[Main]\r\nPasswordHash=X\r\n");
  Create();
  form_->cbRunAutomatically->SetChecked(true);
  const HANDLE lock = CreateFileA(apptest::SettingsFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  try {
    form_->SaveSettings();
    ADD_FAILURE() << "the save went through";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + apptest::SettingsFilePath());
  }
  CloseHandle(lock);
  EXPECT_FALSE(RunValueGuard::Read().has_value()) << "the Run value was written after the failing key";
  EXPECT_EQ(settings_.Read().value_or(""), "[Main]\r\nPasswordHash=X\r\n");
}

// A file that another program held open without sharing while the window loaded reads as
// missing: the window holds the defaults, and saving them would replace the user's settings.
TEST_F(MainFormSettings, AFileThatCouldNotBeReadIsNotSavedOverUntilReadAgain) {
  const std::string content =
      "[WindowsHiding]\r\nHideWindow=72,8,Win + H\r\n[Main]\r\nShowTrayIcon=0\r\n"
      "[GroupsSettings]\r\nGroup0Name=Work\r\n[Group0]\r\nEditor=C:\\editor.exe\r\n";
  settings_.Write(content);
  const HANDLE lock = CreateFileA(apptest::SettingsFilePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Create();
  EXPECT_TRUE(form_->SettingsUnread);
  EXPECT_EQ(form_->hkHide->Text(), "Win + Esc");
  // Still held: the window is not to be shown, and the user is told why.
  EXPECT_FALSE(form_->CheckSettingsRead());
  EXPECT_TRUE(fixtures::WaitUntil([&] { return boxes_.count == 1; }, 5s));
  CloseHandle(lock);

  EXPECT_THROW(form_->SaveSettings(), EIniFileException);
  EXPECT_EQ(settings_.Read().value_or("<no file>"), content);
  EXPECT_FALSE(RunValueGuard::Read().has_value());

  EXPECT_TRUE(form_->CheckSettingsRead());
  EXPECT_FALSE(form_->SettingsUnread);
  EXPECT_EQ(form_->hkHide->Text(), "Win + H");
  EXPECT_EQ(form_->edGroupName->Text(), "Work");
  EXPECT_FALSE(form_->ShowTrayIcon);
  form_->SaveSettings();
  TIniFile saved(apptest::SettingsFilePath());
  EXPECT_EQ(saved.ReadString("WindowsHiding", "HideWindow", ""), "72,8,Win + H");
  EXPECT_EQ(saved.ReadString("Main", "ShowTrayIcon", ""), "0");
  EXPECT_EQ(saved.ReadString("Group0", "Editor", ""), "C:\\editor.exe");
  EXPECT_EQ(boxes_.count, 1);
}

// What a start that could not read the file did not learn, the hidden programs' password
// among it, comes from the file at the next gate once the file is free; and a Cancel while
// another program holds a file that was read raises its error with what was read back in
// the window and in force, the edits of every page gone.
TEST_F(MainFormSettings, AHeldFileNeitherDropsTheHiddenProgramsPasswordNorWhatWasRead) {
  const std::string content = "[WindowsHiding]\r\nHideWindow=72,8,Win + H\r\n[Main]\r\nProtectHidden=1\r\n"
                              "PasswordHash=0123456789ABCDEF0123456789ABCDEF\r\n"
                              "[GroupsSettings]\r\nGroup0Name=Work\r\n";
  settings_.Write(content);
  const auto hold = [] {
    return CreateFileA(apptest::SettingsFilePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  };
  HANDLE lock = hold();
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Create();
  ASSERT_TRUE(form_->SettingsUnread);
  EXPECT_FALSE(form_->ProtectHidden);
  CloseHandle(lock);
  // The gate asks: its dialog is closed unanswered, as the close button does.
  std::atomic<bool> asked{false};
  std::thread closer([&] {
    HWND dialog = nullptr;
    if (fixtures::WaitUntil([&] { return (dialog = FindWindowA(nullptr, "Checking Access")) != nullptr; }, 10s)) {
      asked = true;
      PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
  });
  EXPECT_FALSE(form_->CheckHiddenPassword());
  closer.join();
  EXPECT_TRUE(asked) << "the hidden programs were shown without their password";
  EXPECT_TRUE(form_->ProtectHidden);
  EXPECT_FALSE(form_->SettingsUnread);

  form_->hkHide->SetHotKeyText("0,0,None");
  form_->chkProtectHidden->SetChecked(false);
  form_->edGroupName->SetText("Play");
  lock = hold();
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_THROW(form_->btnCancelClick(nullptr), EIniFileException);
  CloseHandle(lock);
  EXPECT_FALSE(form_->SettingsUnread);
  EXPECT_EQ(form_->hkHide->Text(), "Win + H");
  EXPECT_TRUE(form_->chkProtectHidden->Checked());
  EXPECT_TRUE(form_->ProtectHidden);
  EXPECT_EQ(form_->edGroupName->Text(), "Work");
  EXPECT_EQ(form_->PasswordHash, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(settings_.Read().value_or("<no file>"), content);
  form_->SaveSettings();
  TIniFile saved(apptest::SettingsFilePath());
  EXPECT_EQ(saved.ReadString("WindowsHiding", "HideWindow", ""), "72,8,Win + H");
  EXPECT_EQ(saved.ReadString("Main", "ProtectHidden", ""), "1");
  EXPECT_EQ(saved.ReadString("GroupsSettings", "Group0Name", ""), "Work");
  EXPECT_EQ(boxes_.count, 0);
}

// Display names the settings file cannot hold as keys, added on the groups page, saved with
// Apply, then loaded by a new start of the program, which saves what it loaded with OK:
// every program is back with its path, under the name the page showed as far as a key can
// hold it.
TEST_F(MainFormSettings, ProgramsComeBackFromANewStartUnderTheNamesShown) {
  struct Program {
    const char* name;
    const char* path;
  };
  const Program added[] = {
      {"", "C:\\empty.exe"},  // first: Wine reports a section whose first key is empty as empty
      {"Foo=Bar", "C:\\foo.exe"},
      {"[Beta] Tool", "C:\\beta.exe"},
      {";Commented", "C:\\semi.exe"},
      {"  Padded  ", "C:\\padded.exe"},
      {"Notes", "C:\\one\\notes.exe"},
      {"NOTES", "C:\\two\\notes.exe"},
      {"Quoted path", "\"C:\\quoted.exe\""},
      {"Blank path", " C:\\blank.exe "},
  };
  Create();
  for (const Program& program : added) form_->AddProgram(program.name, program.path);
  std::vector<std::string> shown;
  for (int r = 0; r < form_->lvPrograms->Count(); ++r) {
    shown.push_back(form_->lvPrograms->Item(r)->Caption());
    shown.push_back(form_->lvPrograms->Item(r)->SubItem(0));
  }
  ASSERT_EQ(shown.size(), 2 * std::size(added));
  for (std::size_t k = 0; k < std::size(added); ++k) EXPECT_EQ(shown[2 * k + 1], added[k].path);
  form_->btnApplyClick(nullptr);
  form_.reset();

  apptest::VelmoraProcess app = apptest::VelmoraProcess::Start();
  const HWND settings = app.WaitForForm("Velmora");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(fixtures::WaitUntil([&] { return IsWindowVisible(settings) != FALSE; }));
  const HWND ok = FindWindowExA(settings, nullptr, "Button", "OK");
  ASSERT_NE(ok, nullptr);
  // Clicked as a user clicks it, once Wine's tray window, which takes the focus when it
  // appears, is there.
  ASSERT_TRUE(fixtures::WaitUntil([] { return !fixtures::WineTrayIcons().empty(); }, 10s));
  ASSERT_TRUE(fixtures::FocusWindow(settings));
  ASSERT_TRUE(apptest::ClickWindow(ok));
  ASSERT_TRUE(fixtures::WaitUntil([&] { return IsWindowVisible(settings) == FALSE; }));
  app.End();

  EXPECT_EQ(shown[0], "");
  EXPECT_EQ(shown[2], "Foo=Bar");
  EXPECT_EQ(shown[12], "NOTES (2)");
  const std::vector<std::string> stored = {
      "Program",   "C:\\empty.exe",     "Foo-Bar",     "C:\\foo.exe",        "(Beta) Tool", "C:\\beta.exe",
      "Commented", "C:\\semi.exe",      "Padded",      "C:\\padded.exe",     "Notes",       "C:\\one\\notes.exe",
      "NOTES (2)", "C:\\two\\notes.exe", "Quoted path", "\"C:\\quoted.exe\"", "Blank path",  " C:\\blank.exe "};
  TProgramsGroup reloaded(0);
  reloaded.LoadFromIni(apptest::SettingsFilePath());
  EXPECT_EQ(reloaded.Programs, stored) << settings_.Read().value_or("<no file>");
}

}  // namespace
