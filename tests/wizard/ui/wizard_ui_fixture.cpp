/*
 * Implements the wizard window tests' shared helpers. The fixture ties its recording host to the
 * store's current step. It writes one-colour pictures and status files, creating folders as
 * needed. WriteStatus and ReadStatus go through the same status file name in the state folder.
 */
#include "tests/wizard/ui/wizard_ui_fixture.h"

#include <QImage>
#include <fstream>

#include "store/data_files.h"
#include "store/table_files.h"

namespace wizard_ui_test {

namespace fs = std::filesystem;

// Pointing at the store's field rather than copying it lets each help request record the step
// current at that moment.
WizardUiTest::WizardUiTest() { host.currentStep = &store.CurrentStep; }

fs::path WizardUiTest::WritePicture(const fs::path& file, int width, int height) {
  fs::create_directories(file.parent_path());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 220, 240));
  // Saved as PNG whatever the file's extension; a failed save fails the test, yet the path is
  // still returned.
  EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
  return file;
}

void WizardUiTest::WriteStatus(const fs::path& stateFolder, const std::string& dataName, const std::string& stateName,
                               std::int16_t step, std::int16_t furthest, const std::string& imageType,
                               std::int16_t ppm) {
  fs::create_directories(stateFolder);
  // A furthest of 0 means the step itself, e.g. step 4 with furthest 0 writes 4 for both.
  store::WriteStatusFile(stateFolder / "データ作成状況.csv",
                         {dataName, stateName, imageType, step, furthest != 0 ? furthest : step, ppm});
}

common::DataStatus WizardUiTest::ReadStatus(const fs::path& stateFolder) {
  return store::ReadStatusFile(stateFolder / "データ作成状況.csv");
}

void Touch(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> Texts(const std::vector<platform::Prompt>& prompts) {
  std::vector<std::string> texts;
  // Each entry reads "title: text", so a test can compare title and text together.
  for (const auto& p : prompts) texts.push_back(p.title + ": " + p.text);
  return texts;
}

}  // namespace wizard_ui_test
