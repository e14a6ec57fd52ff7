// A settings window of this process for each test, with no settings file before or after.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "Fixtures.h"
#include "MainFrm.h"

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
