// A settings window of this process for each test, with no settings file before or after.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "Fixtures.h"
#include "MainFrm.h"

// The command that writes the screen's rectangle r to <build>/screenshots/<file>.
inline std::string ScreenshotCommand(const RECT& r, const std::string& file) {
  const std::string folder = fixtures::ExeFolder() + "..\\screenshots";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string unixFolder = folder.substr(2);  // the build tree lies on Z:
  for (char& c : unixFolder)
    if (c == '\\') c = '/';
  return "import -window root -crop " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
         "+" + std::to_string(r.left) + "+" + std::to_string(r.top) + " +repage '" + unixFolder + "/" + file + "'";
}

class MainFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA(GetSettingsFileName().c_str());
    ui::Application().Initialize();
    ui::Application().SetTitle("Velmora");
    form = new TMainForm(nullptr);
  }
  void TearDown() override {
    delete form;
    DeleteFileA(GetSettingsFileName().c_str());
  }
  TMainForm* form = nullptr;
};
