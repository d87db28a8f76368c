// What the wizard's window tests share beyond the window-test base: a host
// that records what the windows ask of the program, a folder outside the
// program folder, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/dialogs.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "step_frame/host.h"
#include "store/data_store.h"
#include "tests/support/store_fixture.h"
#include "tests/support/window_test.h"

namespace wizard_ui_test {

// Records every request; opens nothing.
class RecordingHost : public varmodata::WizardHost {
 public:
  void OpenStep(int step) override { steps.push_back(step); }
  void OpenHelp(QWidget*) override { helpPages.push_back(currentStep ? *currentStep : -1); }
  void RestartStartScreen() override { ++restarts; }
  void End() override { ++ends; }

  const std::int16_t* currentStep = nullptr;  // CurrentStep when the help was asked for
  std::vector<int> steps;
  std::vector<int> helpPages;
  int restarts = 0;
  int ends = 0;
};

class WizardUiTest : public test_support::WindowTest {
 protected:
  WizardUiTest();

  const std::filesystem::path& Program() const { return programFolder.Path(); }
  std::filesystem::path Data() const { return Program() / "Data"; }
  // A picture file of the given size, one colour.
  std::filesystem::path WritePicture(const std::filesystem::path& file, int width, int height);
  // A status file in `stateFolder` (created).
  void WriteStatus(const std::filesystem::path& stateFolder, const std::string& dataName, const std::string& stateName,
                   std::int16_t step, std::int16_t furthest = 0, const std::string& imageType = ".png",
                   std::int16_t ppm = 2);
  // The status file's fields, as read by the store's reader.
  common::DataStatus ReadStatus(const std::filesystem::path& stateFolder);

  store_fixture::TempDir tmp;  // files outside the program folder
  const platform::ProgramFolder& programFolder = programFolder_;
  platform::ScriptedPrompter& prompter = prompter_;
  platform::ScriptedFileDialogs& dialogs = dialogs_;
  const platform::Services& services = services_;
  RecordingHost host;
  store::DataStore store;
};

void Touch(const std::filesystem::path& file, const std::string& bytes = "x");
std::vector<std::string> Texts(const std::vector<platform::Prompt>& prompts);

}  // namespace wizard_ui_test
