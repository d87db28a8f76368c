/*
 * Tests the wizard's automatic-creation helpers against real folders in a temporary directory.
 * They cover choosing a free data name, judging what the extraction program left in an initial
 * state folder, copying a source initial state and naming the files each replay step must leave.
 * Touch and WriteStatus lay out the files, and each test makes its own TempDir, so tests share no
 * state on disk. CheckNewInitialState is expected to fill the DataStore only when its verdict is
 * Ok.
 */
#include "wizard/auto_creation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using store_fixture::TempDir;
using wizard::AutoCheck;
using wizard::AutoCreationMode;

// Parent folders are made first, so a file can be laid anywhere under the temporary root. The
// unnamed ofstream is closed at the end of the statement, so the bytes are on disk before the next
// line runs.
void Touch(const fs::path& file, const std::string& bytes = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The status record gets step as both its current and its furthest step, so one argument sets
// both.
void WriteStatus(const fs::path& stateFolder, const std::string& dataName, const std::string& stateName,
                 const std::string& imageType = ".png", std::int16_t step = 0, std::int16_t ppm = 2) {
  fs::create_directories(stateFolder);
  store::WriteStatusFile(stateFolder / "データ作成状況.csv", {dataName, stateName, imageType, step, step, ppm});
}

TEST(FreeDataName, TakesTheNameOrTheFirstFreeNumberAfterIt) {
  TempDir tmp;
  EXPECT_EQ(wizard::FreeDataName(tmp.Path(), "Town"), "Town");
  fs::create_directories(tmp.Path() / "Town");
  fs::create_directories(tmp.Path() / "Town1");
  fs::create_directories(tmp.Path() / "Town3");
  // Town and Town1 are taken and Town2 is free, so Town2 is expected even though Town3 exists: the
  // first gap after the name wins, not one past the highest number.
  EXPECT_EQ(wizard::FreeDataName(tmp.Path(), "Town"), "Town2");
}

// What the extraction program left in <folder>/初期状態, and the check's verdict.
struct ToolCase {
  const char* what;
  const char* statusDataName;  // nullptr: no status file
  const char* statusStateName;
  const char* imageType;
  bool outlines;
  bool picture;  // "背景.png"
  AutoCheck expected;
};

class ExtractionResult : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ExtractionResult, IsCheckedBeforeAnythingIsTaken) {
  const ToolCase& c = GetParam();
  TempDir tmp;
  const fs::path dataNameFolder = tmp.Path() / "町 A";
  const fs::path state = dataNameFolder / "初期状態";
  fs::create_directories(state);
  // Scale 3 is written so the Ok branch can show that PixelsPerMetre came from the status file.
  if (c.statusDataName != nullptr) WriteStatus(state, c.statusDataName, c.statusStateName, c.imageType, 0, 3);
  if (c.outlines) Touch(state / "建物＿形態.csv");
  if (c.picture) Touch(state / "背景.png");

  store::DataStore store;
  // A known earlier name shows whether the check wrote into the store: on any verdict but Ok it
  // must stay as it is.
  store.DataName = "前のデータ";
  EXPECT_EQ(wizard::CheckNewInitialState(store, dataNameFolder, AutoCreationMode::ExtractionTool), c.expected)
      << c.what;
  if (c.expected == AutoCheck::Ok) {
    EXPECT_EQ(store.DataName, "町 A");
    EXPECT_EQ(store.StateName, "初期状態");
    // BaseFolder is the parent of the data-name folder, which here is the temporary root itself.
    EXPECT_EQ(store.BaseFolder, tmp.Path());
    EXPECT_EQ(store.StateFolder, state);
    EXPECT_EQ(store.StatusFilePath, state / "データ作成状況.csv");
    EXPECT_EQ(store.ImageType, ".png");
    EXPECT_EQ(store.PixelsPerMetre, 3);
  } else {
    EXPECT_EQ(store.DataName, "前のデータ") << c.what;  // nothing taken
  }
}

// The status file must name this data-name folder and the initial state, or the verdict is
// InitialStateMissing; a wrong image type or no picture gives BackgroundMissing instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractionResult,
    ::testing::Values(
        ToolCase{"complete", "町 A", "初期状態", ".png", true, true, AutoCheck::Ok},
        ToolCase{"no outlines", "町 A", "初期状態", ".png", false, true, AutoCheck::InitialStateMissing},
        ToolCase{"no status", nullptr, nullptr, nullptr, true, true, AutoCheck::InitialStateMissing},
        ToolCase{"another data set", "Other", "初期状態", ".png", true, true, AutoCheck::InitialStateMissing},
        ToolCase{"another state", "町 A", "耐火化", ".png", true, true, AutoCheck::InitialStateMissing},
        ToolCase{"wrong image type", "町 A", "初期状態", ".jpg", true, true, AutoCheck::BackgroundMissing},
        ToolCase{"no picture", "町 A", "初期状態", ".png", true, false, AutoCheck::BackgroundMissing}));

TEST(CopySourceInitialState, CopiesTheThreeFilesAndKeepsTheSourcesScale) {
  TempDir tmp;
  const fs::path source = tmp.Path() / "Old" / "耐火化";
  // Status step 7 and scale 4: after the copy and PrepareReplay, the steps written are 3 and 3,
  // while the scale 4 and the type .bmp are kept.
  WriteStatus(source, "Old", "耐火化", ".bmp", 7, 4);
  Touch(source / "建物＿形態.csv", "outlines");
  Touch(source / "背景.bmp", "picture");
  const wizard::AutoCreationSource from{source / "データ作成状況.csv", source, ".bmp", 4};
  const fs::path target = tmp.Path() / "New";
  fs::create_directories(target);

  ASSERT_EQ(wizard::CopySourceInitialState(from, target), AutoCheck::Ok);
  EXPECT_EQ(platform::ReadWholeFile(target / "初期状態" / "建物＿形態.csv"), "outlines");
  EXPECT_EQ(platform::ReadWholeFile(target / "初期状態" / "背景.bmp"), "picture");

  store::DataStore store;
  // The source passed in supplies the image type and scale, while DataName comes from the target
  // folder's name New, not from Old.
  ASSERT_EQ(wizard::CheckNewInitialState(store, target, AutoCreationMode::ExistingOutlines, &from), AutoCheck::Ok);
  wizard::PrepareReplay(store, 25);
  const common::DataStatus written = store::ReadStatusFile(target / "初期状態" / "データ作成状況.csv");
  EXPECT_EQ(written.DataName, "New");
  EXPECT_EQ(written.StateName, "初期状態");
  EXPECT_EQ(written.ImageType, ".bmp");
  EXPECT_EQ(written.CurrentStep, 3);
  EXPECT_EQ(written.FurthestStep, 3);
  EXPECT_EQ(written.PixelsPerMetre, 4);
  EXPECT_EQ(store.AutoCreationMeshWidth, 25);
}

TEST(CopySourceInitialState, ABackgroundSharedInTheDataNameFolderIsNotLookedForAndNothingIsCopied) {
  TempDir tmp;
  const fs::path source = tmp.Path() / "Old" / "初期状態";
  WriteStatus(source, "Old", "初期状態");
  Touch(source / "建物＿形態.csv");
  // The picture lies in the data-name folder Old, not in the state folder, so the source counts as
  // missing and the empty target shows nothing was copied before the check.
  Touch(tmp.Path() / "Old" / "背景.png");
  const fs::path target = tmp.Path() / "New";
  fs::create_directories(target);
  EXPECT_EQ(wizard::CopySourceInitialState({source / "データ作成状況.csv", source, ".png", 2}, target),
            AutoCheck::SourceMissing);
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_EQ(wizard::AutoCheckTitle(AutoCheck::SourceMissing), "確認0");
}

TEST(ReplaySteps, NameTheFilesEachStepMustLeaveAndTheFirstMissingOne) {
  TempDir tmp;
  const auto& steps = wizard::ReplaySteps();
  ASSERT_EQ(steps.size(), 4u);
  // Index 1 holds the step numbered 4, so step numbers and indices differ.
  EXPECT_EQ(steps[1].step, 4);
  Touch(tmp.Path() / "メッシュ＿構成.csv");
  // With only メッシュ＿構成.csv present, the file still missing from the step is reported by name.
  EXPECT_EQ(wizard::MissingStepFile(tmp.Path(), steps[1]), "メッシュ＿性質.csv");
  Touch(tmp.Path() / "メッシュ＿性質.csv");
  EXPECT_EQ(wizard::MissingStepFile(tmp.Path(), steps[1]), std::nullopt);
  EXPECT_EQ(wizard::MissingFileMessage(steps[1], "メッシュ＿性質.csv"),
            "データの自動作成を中止しました。\r\nStep4 で メッシュ＿性質.csv が作成されませんでした。");
}

}  // namespace
