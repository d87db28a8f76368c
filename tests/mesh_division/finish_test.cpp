#include "mesh_division/finish.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/geometry.h"
#include "mesh_division/step5.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/set_rules.h"
#include "store/table_files.h"
#include "tests/support/folder_tree.h"
#include "tests/support/save_elsewhere.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_folder.h"

namespace mesh_division {
namespace {

namespace fs = std::filesystem;

using test_support::TempFolder;

// 3 x 2 cells of 10 m at 2 px/m (20 px), every cell estimated "L" at 0.9.
common::DistrictTables District(const std::vector<std::vector<std::pair<double, double>>>& outlines) {
  common::DistrictTables t;
  t.MeshColumns = 3;
  t.MeshRows = 2;
  t.MeshWidth = 10;
  t.MeshClass.Resize(3, 2, "L");
  t.MeshCoverage.Resize(3, 2, 0.9);
  t.MeshRateA.Resize(3, 2, 0.1);
  t.MeshRateB.Resize(3, 2, 0.8);
  t.MeshRateC.Resize(3, 2, 0.1);
  t.BuildingCount = static_cast<int>(outlines.size());
  common::SizeTable(t.BuildingVertexCount, outlines.size());
  common::SizeTable(t.BuildingX, outlines.size(), common::VertexRow{});
  common::SizeTable(t.BuildingY, outlines.size(), common::VertexRow{});
  common::SizeTable(t.BuildingClass, outlines.size(), std::string("A"));
  for (std::size_t k = 0; k < outlines.size(); ++k) {
    t.BuildingVertexCount[k + 1] = static_cast<int>(outlines[k].size());
    for (std::size_t v = 0; v < outlines[k].size(); ++v) {
      t.BuildingX[k + 1][v + 1] = outlines[k][v].first;
      t.BuildingY[k + 1][v + 1] = outlines[k][v].second;
    }
  }
  return t;
}

TEST(FinishDivision, FilesHoldTheBlocksWithoutEmptySlotsAndTheCoverageFromTheirAreas) {
  TempFolder dir;
  // Building 1 crosses x = 20 (two blocks and an empty slot); building 2 has
  // zero area (reported, no blocks); building 3 lies in cell (3, 2).
  auto t = District({{{12, 0}, {27, 0}, {27, 16}, {12, 16}},
                     {{5, 25}, {10, 25}, {15, 25}},
                     {{44, 24}, {58, 24}, {58, 38}, {44, 38}}});
  const DivisionRunReport report = DivideAllBuildings(t, 2, dir.Path());
  ASSERT_EQ(report.buildingFaults.size(), 1u);
  EXPECT_EQ(report.buildingFaults[0].first, 2);
  EXPECT_EQ(report.buildingFaults[0].second, DivisionFault::ZeroArea);
  EXPECT_TRUE(report.registration.unregisteredBlocks.empty());

  ASSERT_EQ(t.BlockCount, 3);
  EXPECT_EQ(store::DataRowCount(store::DataFilePath(dir.Path(), common::DataFileCode::File_Blocks)), 3);
  EXPECT_EQ(t.BlockBuildingNo[1], 1);  // the right part, then the left part
  EXPECT_EQ(t.BlockBuildingNo[3], 3);
  EXPECT_EQ(t.BlockArea[3], 49);  // 14 x 14 px at 2 px/m
  EXPECT_EQ(t.MeshBlocks[common::CellNo(2, 1, 2)][1], 1);
  EXPECT_EQ(t.MeshBlocks[common::CellNo(1, 1, 2)][1], 2);
  EXPECT_EQ(t.MeshBlocks[common::CellNo(3, 2, 2)][1], 3);
  EXPECT_DOUBLE_EQ(t.MeshCoverage(3, 2), 0.49);
  EXPECT_EQ(t.MeshClass(3, 2), "L");  // keeps the estimated class
  EXPECT_EQ(t.MeshClass(1, 2), "N");  // no block: open
  EXPECT_EQ(t.MeshRateB(1, 2), 0);
  // The vertices moved into the mesh and off its lines stay moved.
  EXPECT_EQ(t.BuildingY[1][1], 1);
  EXPECT_EQ(t.BlockArea[1], 26);  // 7 x 15 px: 26.25 m²

  // The tables are what the files hold.
  common::DistrictTables back;
  back.MeshColumns = 3;
  back.MeshRows = 2;
  store::LoadTableFile(dir.Path(), common::DataFileCode::File_Blocks, back, store::FormatOptions::DataProgram());
  store::ReadTableFile(dir.Path(), common::DataFileCode::File_MeshBlocks, back, store::FormatOptions::DataProgram());
  store::ReadTableFile(dir.Path(), common::DataFileCode::File_MeshProperties, back,
                       store::FormatOptions::DataProgram());
  EXPECT_EQ(back.BlockX, t.BlockX);
  EXPECT_EQ(back.MeshBlocks, t.MeshBlocks);
  EXPECT_EQ(back.MeshClass, t.MeshClass);
  EXPECT_EQ(back.MeshCoverage, t.MeshCoverage);
}

TEST(FinishDivision, NoBuildingsGiveAHeaderOnlyBlockFileAndAMissingFolderIsReported) {
  TempFolder dir;
  auto t = District({});
  DivideAllBuildings(t, 2, dir.Path());
  EXPECT_EQ(t.BlockCount, 0);
  EXPECT_EQ(store::DataRowCount(store::DataFilePath(dir.Path(), common::DataFileCode::File_Blocks)), 0);
  for (int j = 1; j <= 2; ++j) EXPECT_EQ(t.MeshClass(1, j), "N");

  auto u = District({{{12, 4}, {27, 4}, {27, 16}, {12, 16}}});
  EXPECT_THROW(DivideAllBuildings(u, 2, dir.Path() / "missing"), store::DataFileError);
}

TEST(FinishDivision, CellSlotsThatCannotBeWrittenLeaveNoNewBlockFileBesideTheOldSet) {
  TempFolder dir;
  // A folder in the way of "メッシュ＿ブロック.csv": nothing of the new set is
  // written and the folder is left alone.
  fs::create_directories(store::DataFilePath(dir.Path(), common::DataFileCode::File_MeshBlocks));
  auto t = District({{{12, 4}, {27, 4}, {27, 16}, {12, 16}}});
  EXPECT_THROW(DivideAllBuildings(t, 2, dir.Path()), store::DataFileError);
  EXPECT_FALSE(fs::exists(store::DataFilePath(dir.Path(), common::DataFileCode::File_Blocks)));
  EXPECT_TRUE(fs::is_directory(store::DataFilePath(dir.Path(), common::DataFileCode::File_MeshBlocks)));
}

// A kill at any step of the save, then the recovery the next opening of the
// data set runs: the old three files with the link file, or the new three.
TEST(FinishDivision, AKillAtAnyStepLeavesTheOldOrTheNewSetAfterTheNextOpening) {
  TempFolder dir;
  const fs::path links = store::DataFilePath(dir.Path(), common::DataFileCode::File_BlockLinks);
  auto reset = [&] {
    fs::remove_all(dir.Path());
    fs::create_directories(dir.Path());
    auto old = District({{{12, 4}, {27, 4}, {27, 16}, {12, 16}}});
    DivideAllBuildings(old, 2, dir.Path());
    platform::AtomicWriteFile(links, "old links");
  };
  auto divide = [&] {
    auto t = District({{{2, 2}, {18, 2}, {18, 18}, {2, 18}}, {{22, 22}, {38, 22}, {38, 38}, {22, 38}}});
    DivideAllBuildings(t, 2, dir.Path());
  };
  reset();
  const auto oldTree = test_support::FolderTree(dir.Path());
  platform::FileSet::StopAfterStepsForTesting(-1);
  divide();
  const int steps = platform::FileSet::StepsForTesting();
  const auto newTree = test_support::FolderTree(dir.Path());
  ASSERT_NE(oldTree, newTree);
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    reset();
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(divide(), platform::SimulatedKill);
    platform::FileSet::Recover(dir.Path(), store::StateFolderRule(),
                               std::chrono::steady_clock::now() + platform::FolderLock::Wait());
    const auto after = test_support::FolderTree(dir.Path());
    EXPECT_TRUE(after == oldTree || after == newTree);
  }
  platform::FileSet::StopAfterStepsForTesting(-1);
}

// Another program holding the state folder past the wait: the division
// fails as a file error the window tells (before, the staging folder's own
// error escaped it), and the files stay as they were.
TEST(FinishDivision, AFolderAnotherProgramHoldsFailsAsAFileErrorAndChangesNothing) {
  TempFolder dir;
  auto t = District({{{2, 2}, {18, 2}, {18, 18}, {2, 18}}});
  DivideAllBuildings(t, 2, dir.Path());
  const auto before = test_support::FolderTree(dir.Path());
  const test_support::SaveElsewhere save(dir.Path());
  platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(100));
  EXPECT_THROW(DivideAllBuildings(t, 2, dir.Path()), store::DataFileError);
  platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
  EXPECT_EQ(test_support::FolderTree(dir.Path()), before);
}

// Another program saving the state: the opening waits for it, and past the
// wait reads nothing and says so.
TEST(Step5Opening, WaitsForAnotherProgramsSaveAndPastTheWaitReadsNothing) {
  const store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  store_fixture::WriteAll(s);
  store::ClearDataTables(s);
  test_support::ExpectOpeningWaitsForAnotherSave(s, [](store::DataStore& d) { return OpenStep5(d).problem; });
}

}  // namespace
}  // namespace mesh_division
