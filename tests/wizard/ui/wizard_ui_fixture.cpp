#include "tests/wizard/ui/wizard_ui_fixture.h"

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <fstream>

#include "store/data_files.h"

namespace wizard_ui_test {

namespace fs = std::filesystem;

void EnsureApp() {
  if (QCoreApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "wizard_ui_tests";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends; tearing Qt down during static destruction is not safe.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

WizardUiTest::WizardUiTest()
    : programFolder((EnsureApp(), tmp.Path() / "program")), services{prompter, dialogs, programFolder, host, {}} {
  fs::create_directories(programFolder.Path());
  host.currentStep = &store.CurrentStep;
}

void WizardUiTest::TearDown() {
  EXPECT_NO_THROW(prompter.ExpectNoMore()) << "prompts: " << ::testing::PrintToString(Texts(prompter.Asked()));
  EXPECT_NO_THROW(dialogs.ExpectNoMore());
}

fs::path WizardUiTest::WritePicture(const fs::path& file, int width, int height) {
  fs::create_directories(file.parent_path());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 220, 240));
  EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
  return file;
}

void WizardUiTest::WriteStatus(const fs::path& stateFolder, const std::string& dataName, const std::string& stateName,
                               std::int16_t step, std::int16_t furthest, const std::string& imageType,
                               std::int16_t ppm) {
  fs::create_directories(stateFolder);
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
  for (const auto& p : prompts) texts.push_back(p.title + ": " + p.text);
  return texts;
}

}  // namespace wizard_ui_test
