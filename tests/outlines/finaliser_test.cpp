// Outline finaliser: bounds clean-up, repeated vertices, clockwise order,
// renumbering, the order of the three files and failed writes.
#include "outlines/finaliser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "outlines/building_file.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "store/data_files.h"
#include "store/set_rules.h"
#include "store/table_files.h"
#include "tests/outlines/outline_fixture.h"
#include "tests/support/folder_tree.h"

namespace {

namespace fs = std::filesystem;
using outline_fixture::AddBuilding;
using outline_fixture::Outline;

// Collects building i's vertices from slot 1 up to its vertex count, so slots beyond the count are
// ignored.
std::vector<std::pair<double, double>> Vertices(const common::DistrictTables& t, int i) {
  std::vector<std::pair<double, double>> v;
  for (int k = 1; k <= t.BuildingVertexCount[i]; ++k) v.emplace_back(t.BuildingX[i][k], t.BuildingY[i][k]);
  return v;
}

// The bounds are inclusive: x from 0 to 104 and y from 0 to 84 stay, and anything beyond, even
// 104.5, goes. Example: (105, 40) is dropped, so 3 vertices become 2, (20, 30) moves to slot 2,
// and slot 3 is cleared to 0.
TEST(FinaliserTest, VerticesOnTheImageEdgeStayOnePixelBeyondGoes) {
  // Holder 104 x 84 (a picture of 100 x 80).
  struct Case {
    double x, y;
    bool stays;
  };
  const std::vector<Case> cases = {{0, 40, true},   {104, 40, true}, {50, 0, true},
                                   {50, 84, true},  {-1, 40, false}, {105, 40, false},
                                   {50, -1, false}, {50, 85, false}, {104.5, 0, false}};
  for (const Case& c : cases) {
    common::DistrictTables t;
    AddBuilding(t, {{10, 10}, {c.x, c.y}, {20, 30}}, "A");
    outlines::DropVerticesOutside(t, 104, 84);
    EXPECT_EQ(t.BuildingVertexCount[1], c.stays ? 3 : 2) << c.x << "," << c.y;
    if (!c.stays) {
      EXPECT_EQ(t.BuildingX[1][2], 20);  // the later vertex moved down
      EXPECT_EQ(t.BuildingX[1][3], 0);
    }
  }
}

// OrientClockwise writes its result to ox and oy; clockwise is judged on screen, where y grows
// downwards. A counter-clockwise input comes back with its whole order reversed, and a tie
// (collinear points or only two vertices) is reversed too.
TEST(FinaliserTest, ClockwiseVote) {
  struct Case {
    const char* name;
    Outline in;
    std::vector<std::pair<double, double>> out;
  };
  const std::vector<Case> cases = {
      {"clockwise on screen stays", {{0, 0}, {10, 0}, {0, 10}}, {{0, 0}, {10, 0}, {0, 10}}},
      {"counter-clockwise reversed", {{0, 0}, {0, 10}, {10, 0}}, {{10, 0}, {0, 10}, {0, 0}}},
      {"collinear: tie, reversed", {{0, 0}, {5, 5}, {10, 10}, {20, 20}}, {{20, 20}, {10, 10}, {5, 5}, {0, 0}}},
      {"two vertices reversed", {{1, 2}, {3, 4}}, {{3, 4}, {1, 2}}},
      {"square clockwise", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
  };
  for (const Case& c : cases) {
    common::DistrictTables t;
    AddBuilding(t, c.in, "L");
    // Zero-initialised; only slots 1 up to the expected count are compared.
    common::VertexRow ox{}, oy{};
    outlines::OrientClockwise(t.BuildingVertexCount[1], t.BuildingX[1], t.BuildingY[1], ox, oy);
    std::vector<std::pair<double, double>> got;
    for (std::size_t k = 1; k <= c.out.size(); ++k) got.emplace_back(ox[k], oy[k]);
    EXPECT_EQ(got, c.out) << c.name;
  }
}

// Of two equal vertices the earlier one goes. Building 1: (0,0) at 1 and 3 drops slot 1, and
// (10,10) at 4 and 6 drops slot 4. Building 2: (10,0) at 2 and 4 drops slot 2, while (10,0.5)
// differs and stays.
TEST(FinaliserTest, RepeatedVerticesLoseTheEarlierOne) {
  common::DistrictTables t;
  AddBuilding(t, {{0, 0}, {10, 0}, {0, 0}, {10, 10}, {0, 10}, {10, 10}}, "A");
  AddBuilding(t, {{0, 0}, {10, 0}, {10, 0.5}, {10, 0}}, "A");
  outlines::DropRepeatedVertices(t);
  EXPECT_EQ(Vertices(t, 1), (std::vector<std::pair<double, double>>{{10, 0}, {0, 0}, {0, 10}, {10, 10}}));
  EXPECT_EQ(Vertices(t, 2), (std::vector<std::pair<double, double>>{{0, 0}, {10, 0.5}, {10, 0}}));
}

// A reversed outline is turned clockwise, one left with 2 vertices is left out, one that loses a
// vertex outside keeps the other 3, and the survivors are numbered 1 and 2 with their classes.
TEST(FinaliserTest, FinalOutlinesDropShortOnesAndRenumber) {
  common::DistrictTables t;
  AddBuilding(t, {{0, 0}, {0, 10}, {10, 0}}, "A");              // reversed
  AddBuilding(t, {{20, 20}, {30, 20}, {20, 20}}, "B");          // keeps 2 vertices: left out
  AddBuilding(t, {{40, 0}, {50, 0}, {50, 10}, {200, 5}}, "M");  // loses the vertex outside
  const common::DistrictTables out = outlines::FinalOutlines(t, outlines::ImageBounds{104, 84});
  ASSERT_EQ(out.BuildingCount, 2);
  EXPECT_EQ(Vertices(out, 1), (std::vector<std::pair<double, double>>{{10, 0}, {0, 10}, {0, 0}}));
  EXPECT_EQ(out.BuildingClass[1], "A");
  EXPECT_EQ(Vertices(out, 2), (std::vector<std::pair<double, double>>{{40, 0}, {50, 0}, {50, 10}}));
  EXPECT_EQ(out.BuildingClass[2], "M");
  EXPECT_EQ(out.BuildingX[2][4], 0);  // slots beyond the count are 0

  // Without a background picture nothing counts as outside.
  common::DistrictTables far;
  AddBuilding(far, {{-50, -50}, {5000, 0}, {0, 5000}}, "L");
  // With no bounds, vertices far outside any picture are kept.
  EXPECT_EQ(outlines::FinalOutlines(far, std::nullopt).BuildingVertexCount[1], 3);
}

// A step-3 state in a temporary folder; WriteBuildings stores three buildings, the second with
// only two vertices.
class FinaliseFilesTest : public ::testing::Test {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = outline_fixture::StepThreeState(dir.Path());

  void WriteBuildings() {
    AddBuilding(s, {{0, 0}, {10, 0}, {0, 10}}, "A");
    AddBuilding(s, {{20, 20}, {30, 20}}, "B");
    AddBuilding(s, {{40, 0}, {40, 10}, {50, 0}}, "L");
    store::WriteDataFile(s, common::DataFileCode::File_Buildings);
  }
};

// B has only two vertices, so 2 buildings are written. The table ends empty with BuildingX holding
// only slot 0, the backup keeps all three as they were read, and L comes back reversed as
// clockwise.
TEST_F(FinaliseFilesTest, WritesBackupBuildingsAndStatusAndEmptiesTheTable) {
  WriteBuildings();
  const auto result = outlines::FinaliseOutlines(s, outlines::ImageBounds{104, 84});
  EXPECT_EQ(result.written, 2);
  EXPECT_FALSE(result.renumbered);  // no file of a later step yet
  EXPECT_EQ(s.BuildingCount, 0);
  EXPECT_EQ(s.BuildingX.size(), 1u);

  const auto backup = outline_fixture::ReadBuildings(s.StateFolder, "建物＿形態(元ファイル).csv");
  EXPECT_EQ(backup.BuildingCount, 3);
  EXPECT_EQ(backup.BuildingVertexCount[2], 2);
  const auto rewritten = outline_fixture::ReadBuildings(s.StateFolder);
  ASSERT_EQ(rewritten.BuildingCount, 2);
  EXPECT_EQ(rewritten.BuildingClass[2], "L");
  EXPECT_EQ(Vertices(rewritten, 2), (std::vector<std::pair<double, double>>{{50, 0}, {40, 10}, {40, 0}}));

  const auto status = store::ReadStatusFile(s.StatusFilePath);
  EXPECT_EQ(status.CurrentStep, 4);
  EXPECT_EQ(status.FurthestStep, 4);
}

// With no buildings, both files are still written with headers only; FurthestStep stays 6 because
// finalising only raises it.
TEST_F(FinaliseFilesTest, NoBuildingWritesHeadersAndStillRecordsStepFour) {
  s.FurthestStep = 6;
  outlines::FinaliseOutlines(s, std::nullopt);
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder).BuildingCount, 0);
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder, "建物＿形態(元ファイル).csv").BuildingCount, 0);
  EXPECT_EQ(store::ReadStatusFile(s.StatusFilePath).FurthestStep, 6);  // only raised
}

// A blocks file from a later step plus a left-out outline means numbers change under later files,
// so FurthestStep falls from 7 to 4.
TEST_F(FinaliseFilesTest, LeftOutOutlinesUnderLaterFilesBringTheFurthestStepBack) {
  WriteBuildings();
  s.FurthestStep = 7;
  std::ofstream(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Blocks)) << "blocks";
  const auto result = outlines::FinaliseOutlines(s, outlines::ImageBounds{104, 84});
  EXPECT_TRUE(result.renumbered);
  EXPECT_EQ(store::ReadStatusFile(s.StatusFilePath).FurthestStep, 4);
}

TEST_F(FinaliseFilesTest, AFailedBuildingWriteLeavesTheStatusAtStepThree) {
  WriteBuildings();
  fs::remove(outline_fixture::BuildingFile(s));
  // A non-empty folder at the building file's path cannot be replaced, so the write throws.
  fs::create_directories(outline_fixture::BuildingFile(s) / "blocker");  // cannot be replaced
  EXPECT_ANY_THROW(outlines::FinaliseOutlines(s, outlines::ImageBounds{104, 84}));
  EXPECT_EQ(store::ReadStatusFile(s.StatusFilePath).CurrentStep, 3);
  EXPECT_EQ(s.CurrentStep, 3);
  EXPECT_EQ(s.BuildingCount, 3);  // the table is kept for another try
}

// FileSizeLimit(64) makes a write fail partway. The building file stays byte-identical, the backup
// still holds the first run's 3 buildings, and the table keeps the one added building.
TEST_F(FinaliseFilesTest, AFullDiskLeavesEveryOldFileWhole) {
  WriteBuildings();
  outlines::FinaliseOutlines(s, outlines::ImageBounds{104, 84});  // a first backup
  AddBuilding(s, {{1, 1}, {9, 1}, {1, 9}}, "M");
  const std::string before = platform::ReadWholeFile(outline_fixture::BuildingFile(s));
  {
    outline_fixture::FileSizeLimit limit(64);
    EXPECT_ANY_THROW(outlines::FinaliseOutlines(s, outlines::ImageBounds{104, 84}));
  }
  EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), before);
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder, "建物＿形態(元ファイル).csv").BuildingCount, 3);
  EXPECT_EQ(s.BuildingCount, 1);
  for (const auto& entry : fs::directory_iterator(s.StateFolder)) {
    EXPECT_EQ(entry.path().filename().string().find(".outline-work"), std::string::npos);  // no work folder left
    // No hidden entry, such as a staging folder or journal, may be left behind.
    EXPECT_NE(entry.path().filename().string()[0], '.');
  }
}

// The backup, the building file and the status are replaced as one set.
TEST_F(FinaliseFilesTest, AFileThatCannotBeReplacedLeavesAllThreeAsTheyWere) {
  // Each case makes one of the three files unreplaceable; the folder tree must then be left
  // exactly as it was.
  struct Case {
    const char* file;
    bool folder;  // a folder in place of the file, else the file read-only
  };
  const Case cases[] = {{"建物＿形態(元ファイル).csv", true},
                        {"建物＿形態.csv", false},
                        {"データ作成状況.csv", true},
                        {"データ作成状況.csv", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(s.StateFolder);
    s = outline_fixture::StepThreeState(dir.Path());
    WriteBuildings();
    // Finalising once leaves a backup and step 4; resetting the status to step 3 lets the second
    // run replace all three files.
    outlines::FinaliseOutlines(s, std::nullopt);  // an earlier backup, status at step 4
    s.CurrentStep = 3;
    store::WriteDataFile(s, common::DataFileCode::File_Status);
    AddBuilding(s, {{1, 1}, {9, 1}, {1, 9}}, "M");
    const fs::path file = s.StateFolder / c.file;
    if (c.folder) {
      fs::remove(file);
      fs::create_directory(file);
    } else {
      // Owner read-only, so the file cannot be written in place.
      fs::permissions(file, fs::perms::owner_read);
    }
    const auto before = test_support::FolderTree(s.StateFolder);
    EXPECT_THROW(outlines::FinaliseOutlines(s, std::nullopt), store::DataFileError);
    EXPECT_EQ(test_support::FolderTree(s.StateFolder), before);
    EXPECT_EQ(s.CurrentStep, 3);
    EXPECT_EQ(s.BuildingCount, 1);
  }
}

// A full run first counts its steps; then, for each k below that count, the run is killed after
// step k and recovered as an opening would do, and the tree must equal the old one or the new one.
TEST_F(FinaliseFilesTest, AKillAtAnyStepLeavesTheOldOrTheNewFilesAfterTheNextOpening) {
  auto reset = [&] {
    fs::remove_all(s.StateFolder);
    s = outline_fixture::StepThreeState(dir.Path());
    WriteBuildings();
    outlines::FinaliseOutlines(s, std::nullopt);
    s.CurrentStep = 3;
    store::WriteDataFile(s, common::DataFileCode::File_Status);
    AddBuilding(s, {{1, 1}, {9, 1}, {1, 9}}, "M");
  };
  reset();
  const auto oldTree = test_support::FolderTree(s.StateFolder);
  // -1 disables the kill, so this run completes and StepsForTesting gives the full count.
  platform::FileSet::StopAfterStepsForTesting(-1);
  outlines::FinaliseOutlines(s, std::nullopt);
  const int steps = platform::FileSet::StepsForTesting();
  const auto newTree = test_support::FolderTree(s.StateFolder);
  ASSERT_NE(oldTree, newTree);
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    reset();
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(outlines::FinaliseOutlines(s, std::nullopt), platform::SimulatedKill);
    platform::FileSet::Recover(
        s.StateFolder, store::StateFolderRule(),
        std::chrono::steady_clock::now() + platform::FolderLock::Wait());  // as the next opening of the data set does
    const auto after = test_support::FolderTree(s.StateFolder);
    EXPECT_TRUE(after == oldTree || after == newTree);
  }
  // Turns the kill off, so the last k does not affect tests that run later.
  platform::FileSet::StopAfterStepsForTesting(-1);
}

}  // namespace
