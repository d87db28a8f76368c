// The protection rows, the storing and removal of tree polygons, the writing
// of the two tree files (all or nothing) and the opening of step 7.
#include "trees/tree_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/folder_lock.h"
#include "store/data_files.h"
#include "tests/support/save_elsewhere.h"
#include "tests/support/store_fixture.h"
#include "tests/trees/tree_test_helpers.h"

namespace trees {
namespace {

namespace fs = std::filesystem;

using tree_test::Bytes;
using tree_test::Rows;

// A 10 by 10 square from (x, y) to (x + 10, y + 10) as four vertices, a tree belt unless another
// class is given.
TreeShape Square(double x, double y, const char* cls = kTreeBelt) {
  return {{x, x + 10, x + 10, x}, {y, y, y + 10, y + 10}, cls};
}

// Writes the small data set (two polygons, three rows) to disk before each test.
class TreeFiles : public ::testing::Test {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  void SetUp() override { store_fixture::WriteAll(s); }
  fs::path File(int code) const { return store::DataFilePath(s.StateFolder, common::ToDataFileCode(code)); }
};

// Four squares at x 10, 20, 30 and 40, each with rows, and polygon 3's rows split around polygon
// 4's. Removing 2 drops its two rows, renumbers 3 to 2 and 4 to 3, and keeps the remaining rows in
// their order.
TEST(TreeRows, RemovingAPolygonRenumbersTheRowsAfterItAndKeepsTheirOrder) {
  common::DistrictTables t;
  for (int k = 1; k <= 4; ++k) AppendPolygon(t, Square(10.0 * k, 0));
  AppendBeltRows(t, 1, {1, 1}, {{2, 2}});
  AppendBeltRows(t, 2, {1, 2}, {{3, 3}, {4, 4}});
  AppendBeltRows(t, 3, {1, 3}, {{5, 5}});
  AppendGreenRows(t, 4, {{6, 6}}, 80, 10);
  AppendBeltRows(t, 3, {1, 4}, {{7, 7}});

  RemovePolygon(t, 2);

  EXPECT_EQ(t.TreeCount, 3);
  EXPECT_EQ(t.TreeX[1][1], 10);
  EXPECT_EQ(t.TreeX[2][1], 30);
  EXPECT_EQ(t.TreeX[3][1], 40);
  // Entries are read from index 1, so four slots hold the three polygons.
  EXPECT_EQ(t.TreeClass.size(), 4u);
  const std::vector<std::vector<int>> expected = {{1, 1, 1, 2, 2}, {2, 1, 3, 5, 5}, {3, 6, 6, 6, 6}, {2, 1, 4, 7, 7}};
  EXPECT_EQ(Rows(t), expected);
  EXPECT_EQ(t.TreePosShieldRate[3], 80);
  EXPECT_TRUE(t.CountMismatch().empty()) << t.CountMismatch();
}

// Half to even: 120.5 becomes 120, 121.5 becomes 122 and 2.5 becomes 2; vertex slots past the
// third hold 0.
TEST(TreeRows, PolygonVerticesAreRoundedHalfToEvenAndPaddedWithZeros) {
  common::DistrictTables t;
  AppendPolygon(t, {{120.5, 121.5, 10.25}, {0.5, 1.5, 2.5}, kGreenArea});
  EXPECT_EQ(t.TreeVertexCount[1], 3);
  EXPECT_EQ(t.TreeX[1][1], 120);
  EXPECT_EQ(t.TreeX[1][2], 122);
  EXPECT_EQ(t.TreeX[1][3], 10);
  EXPECT_EQ(t.TreeY[1][3], 2);
  EXPECT_EQ(t.TreeX[1][4], 0);
  EXPECT_EQ(t.TreeClass[1], "Z2");
}

// Each green row repeats its cell as both K, L and I, J, with distance 1, height 6, the given
// width of 10, and rate 29 from "0.29".
TEST(TreeRows, GreenAreaRowsNameTheCellTwiceWithFixedDimensions) {
  common::DistrictTables t;
  const auto rate = GreenRate("0.29");
  ASSERT_TRUE(rate);
  AppendGreenRows(t, 1, {{1, 1}, {2, 1}, {3, 2}}, *rate, 10);
  ASSERT_EQ(t.TreePositionCount, 3);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(t.TreePosK[r], t.TreePosI[r]);
    EXPECT_EQ(t.TreePosL[r], t.TreePosJ[r]);
    EXPECT_EQ(t.TreePosDistance[r], 1);
    EXPECT_EQ(t.TreePosHeight[r], 6);
    EXPECT_EQ(t.TreePosWidth[r], 10);
    EXPECT_EQ(t.TreePosShieldRate[r], 29);
  }
}

// The four texts are width, height, distance and shield rate. An empty or non-numeric text, a
// height of 0, a rate over 100, a negative distance or 1e9 is refused, while 2.5 is taken and
// rounded to 2. A density must lie above 0 and at most 1, and it becomes a percentage.
TEST(TreeRows, DetailAndDensityTextsMustBeNumbersInRange) {
  struct Case {
    std::array<std::string, 4> texts;
    bool valid;
  } cases[] = {
      {{"10", "3", "1", "100"}, true},   {{"2.5", "3", "1", "100"}, true}, {{"", "3", "1", "100"}, false},
      {{"abc", "3", "1", "100"}, false}, {{"10", "0", "1", "100"}, false}, {{"10", "3", "1", "101"}, false},
      {{"10", "3", "-1", "50"}, false},  {{"1e9", "3", "1", "50"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBeltDetails(c.texts).has_value(), c.valid) << c.texts[0] << c.texts[3];
  EXPECT_EQ(ParseBeltDetails({"2.5", "3", "1", "100"})->width, 2);  // half to even
  EXPECT_EQ(*GreenRate("0.8"), 80);
  EXPECT_EQ(*GreenRate("1"), 100);
  for (const char* bad : {"0", "1.5", "x", "", "-0.2"}) EXPECT_FALSE(GreenRate(bad)) << bad;
}

// Squares over (0,0)-(10,10) and (5,5)-(15,15): the overlap at (7,7) gives the lower number 1, 0
// means no polygon, and the narrower window leaves (7,7) outside.
TEST(TreeRows, PickFindsTheLowestNumberInsideTheViewWindow) {
  common::DistrictTables t;
  AppendPolygon(t, Square(0, 0));
  AppendPolygon(t, Square(5, 5));
  const step_frame::ViewWindow wide{-100, 100, -100, 100};
  EXPECT_EQ(TreeAt(t, 7, 7, wide), 1);  // both hold it
  EXPECT_EQ(TreeAt(t, 13, 13, wide), 2);
  EXPECT_EQ(TreeAt(t, 30, 30, wide), 0);
  EXPECT_EQ(TreeAt(t, 7, 7, step_frame::ViewWindow{8, 100, 0, 100}), 0);
}

// CommitTreeChange applies the change and writes both files; reading them into a copy with emptied
// tree tables gives the same vertices and rows, and row 4 carries the details.
TEST_F(TreeFiles, ACommittedChangeIsInBothFilesAndReadsBack) {
  CommitTreeChange(s, [](common::DistrictTables& t) {
    AppendPolygon(t, Square(1, 1));
    AppendBeltRows(t, 3, {1, 1}, {{1, 2}});
    SetLastRowDetails(t, 1, {4, 5, 6, 70});
  });
  store::DataStore back = s;
  back.SizeTrees(0);
  back.SizeTreePositions(0);
  store::LoadDataFile(back, common::DataFileCode::File_TreePolygons);
  store::LoadDataFile(back, common::DataFileCode::File_TreePositions);
  EXPECT_EQ(back.TreeCount, 3);
  EXPECT_EQ(back.TreeX, s.TreeX);
  EXPECT_EQ(Rows(back), Rows(s));
  EXPECT_EQ(back.TreePosShieldRate[4], 70);
  EXPECT_EQ(back.TreePosWidth[4], 4);
}

// With file 8 blocked by a folder the commit throws. The tables return to their state before the
// change and file 7 keeps its bytes, so neither file gets ahead of the other.
TEST_F(TreeFiles, AFailedPositionWriteLeavesTablesAndBothFilesAsTheyWere) {
  const std::string polygonsBefore = Bytes(File(7));
  fs::remove(File(8));
  fs::create_directories(File(8) / "blocker");  // a folder where the file should go
  const store::DataStore before = s;

  EXPECT_THROW(CommitTreeChange(s, [](common::DistrictTables& t) { AppendPolygon(t, Square(1, 1)); }),
               store::DataFileError);

  EXPECT_EQ(s.TreeCount, before.TreeCount);
  EXPECT_EQ(s.TreeX, before.TreeX);
  EXPECT_EQ(Rows(s), Rows(before));
  EXPECT_EQ(Bytes(File(7)), polygonsBefore);
}

// Even with no tree file there beforehand, a failed commit creates no polygon file and leaves the
// tables empty.
TEST_F(TreeFiles, AFailedFirstWriteOfANewStateLeavesNoPolygonFile) {
  fs::remove(File(7));
  fs::remove(File(8));
  fs::create_directories(File(8) / "blocker");
  s.SizeTrees(0);
  s.SizeTreePositions(0);
  EXPECT_THROW(CommitTreeChange(s, [](common::DistrictTables& t) { AppendPolygon(t, Square(1, 1)); }),
               store::DataFileError);
  EXPECT_FALSE(fs::exists(File(7)));
  EXPECT_EQ(s.TreeCount, 0);
}

// Each input file is removed alone in a folder of its own, and the opening reports it by name
// between full-width spaces.
TEST_F(TreeFiles, OpeningStopsAtTheFirstMissingInput) {
  const std::pair<int, const char*> cases[] = {{2, "建物＿形態.csv"},
                                               {1, "メッシュ＿構成.csv"},
                                               {3, "ブロック＿形態.csv"},
                                               {4, "メッシュ＿性質.csv"},
                                               {5, "メッシュ＿ブロック.csv"}};
  for (const auto& [code, name] : cases) {
    store_fixture::TempDir other;
    store::DataStore t = store_fixture::SmallDataSet(other.Path());
    store_fixture::WriteAll(t);
    fs::remove(store::DataFilePath(t.StateFolder, common::ToDataFileCode(code)));
    store::ClearDataTables(t);
    const Step7Opening opening = OpenStep7(t);
    ASSERT_TRUE(opening.problem) << name;
    EXPECT_EQ(*opening.problem, std::string("　") + name + "ファイルが見つかりません！　");
  }
}

TEST_F(TreeFiles, OpeningReadsTheTreeFilesOnlyWhenBothExistAndTheTablesAreEmpty) {
  store::ClearDataTables(s);
  // With both tree files present and the tables empty, the opening loads 2 polygons and 3 rows.
  Step7Opening opening = OpenStep7(s);
  EXPECT_FALSE(opening.problem);
  EXPECT_TRUE(opening.treeFiles);
  EXPECT_EQ(s.TreeCount, 2);
  EXPECT_EQ(s.TreePositionCount, 3);
  EXPECT_EQ(s.MeshClass(1, 1), "A");

  // Loaded tables are kept: the files are not read again, the cell classes are.
  s.TreeClass[1] = "Z2";
  s.MeshClass(1, 1) = "B";
  opening = OpenStep7(s);
  EXPECT_EQ(s.TreeClass[1], "Z2");
  EXPECT_EQ(s.MeshClass(1, 1), "A");

  fs::remove(File(8));
  // With one tree file gone the opening reports no problem, but it also reports no tree files and
  // empties both tables.
  opening = OpenStep7(s);
  EXPECT_FALSE(opening.problem);
  EXPECT_FALSE(opening.treeFiles);
  EXPECT_EQ(s.TreeCount, 0);
  EXPECT_EQ(s.TreePositionCount, 0);
}

// A polygon of class "N" is loaded as it is, not refused.
TEST_F(TreeFiles, OpeningTakesAPolygonTheSimulatorMarkedUnused) {
  // The simulator's data-change window writes "N" for a polygon no longer used.
  s.TreeClass[1] = "N";
  store_fixture::WriteAll(s);
  store::ClearDataTables(s);
  const Step7Opening opening = OpenStep7(s);
  EXPECT_FALSE(opening.problem) << *opening.problem;
  EXPECT_TRUE(opening.treeFiles);
  ASSERT_EQ(s.TreeCount, 2);
  EXPECT_EQ(s.TreeClass[1], "N");
}

// Comparing the bytes before and after shows that an unreadable file is reported and left
// untouched.
TEST_F(TreeFiles, AnUnreadableTreeFileStopsTheOpeningAndIsNotTouched) {
  std::ofstream(File(8), std::ios::binary) << "garbage\r\n1,2\r\n";
  const std::string bytes = Bytes(File(8));
  store::ClearDataTables(s);
  const Step7Opening opening = OpenStep7(s);
  ASSERT_TRUE(opening.problem);
  EXPECT_NE(opening.problem->find("植樹＿位置.csvファイルが読み込めません"), std::string::npos);
  EXPECT_EQ(Bytes(File(8)), bytes);
}

TEST_F(TreeFiles, DeletingRemovesBothFilesAndEmptiesTheTables) {
  DeleteTreeFiles(s);
  EXPECT_FALSE(fs::exists(File(7)));
  EXPECT_FALSE(fs::exists(File(8)));
  EXPECT_EQ(s.TreeCount, 0);
  EXPECT_EQ(s.TreePositionCount, 0);
}

TEST_F(TreeFiles, AFileThatCannotBeDeletedIsReportedInJapanese) {
  fs::remove(File(8));
  fs::create_directories(File(8) / "kept");  // a folder that is not empty stands in its place
  try {
    DeleteTreeFiles(s);
    ADD_FAILURE() << "deleted";
  } catch (const store::DataFileError& e) {
    // rfind from position 0 checks that the problem starts with the expected text.
    EXPECT_EQ(e.Problem().rfind("ファイルを削除できません: フォルダが空ではありません", 0), 0u) << e.what();
  }
  fs::remove_all(File(8));
}

// Another program saving the state: the opening waits for it, and past the
// wait reads nothing and says so.
TEST_F(TreeFiles, OpeningWaitsForAnotherProgramsSaveAndPastTheWaitReadsNothing) {
  // The tables are cleared so that the opening has to read the files, and so runs into the other
  // program's save.
  store::ClearDataTables(s);
  test_support::ExpectOpeningWaitsForAnotherSave(s, [](store::DataStore& d) { return OpenStep7(d).problem; });
}

}  // namespace
}  // namespace trees
