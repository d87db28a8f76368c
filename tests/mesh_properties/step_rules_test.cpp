/*
 * Tests the step-4 rules that need no window: reading a typed mesh width, the question asked
 * before a creation, the preview grid counts, the visible, fill and grid cell ranges, scroll
 * values for a cell, the fill colour for a class code, and how leaving the step writes the current
 * and furthest steps to the status file. The RecordLeavingTest fixture builds the small data set
 * in a temporary folder and creates its state folder so the status file can be written there.
 */
#include "mesh_properties/step_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/store_fixture.h"

namespace mesh_properties {
namespace {

TEST(WidthText, WholeNumbersAndRefusals) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> width;
  } cases[] = {{"25", 25},
               {" 7 ", 7},
               {"2.5", 2},
               {"3.5", 4},
               {"100", 100},
               {"", std::nullopt},
               {"abc", std::nullopt},
               {"0", std::nullopt},
               {"-3", std::nullopt},
               {"1e12", std::nullopt}};
  // Halves round to the even neighbour ("2.5" gives 2, "3.5" gives 4), while empty, non-numeric,
  // zero, negative and exponent-sized texts give no width.
  for (const Case& c : cases) EXPECT_EQ(MeshWidthOf(c.text, 2), c.width) << c.text;
  EXPECT_EQ(MeshWidthOf("2000000000", 2), std::nullopt);  // the cell side would not fit 32 bits
}

TEST(CreationQuestion, AskedBeforeACreationButNotDuringTheAutomaticCreation) {
  const common::Outcome asked = AskBeforeCreation(false);
  EXPECT_TRUE(asked.Notices.empty());
  EXPECT_EQ(asked.Ask, (common::Question{std::string(kCreateQuestion), "確認", common::QuestionButtons::OkCancel,
                                         common::NoticeIcon::Question}));
  const common::Outcome unattended = AskBeforeCreation(true);
  EXPECT_TRUE(unattended.Notices.empty());
  EXPECT_FALSE(unattended.Ask);
}

TEST(PreviewGrid, CountsOfAThousandBySevenHundredSixtyHolder) {
  // Each count is the holder side divided by the product of the last two arguments, plus one: 1000
  // / (2 × 10) + 1 = 51 and 760 / 20 + 1 = 39.
  EXPECT_EQ(PreviewGrid(1000, 760, 2, 10), (MeshGridSize{51, 39}));
  EXPECT_EQ(PreviewGrid(1000, 760, 2, 20), (MeshGridSize{26, 20}));
  EXPECT_EQ(PreviewGrid(1000, 760, 2, 5), (MeshGridSize{101, 77}));
}

TEST(VisibleCells, ScrollAtTheRightEdgeShiftsBackAndTheFillStaysInsideTheTables) {
  store::DataStore s;
  s.Zoom = 1.0f / 3.0f;
  s.ScrollX = 28;
  s.ScrollY = 0;
  const step_frame::ViewSizes sizes{204, 204, 584, 1000};
  // The resulting range is bounded by the mesh counts passed in, so the last column is 30.
  UpdateVisibleCells(s, sizes, step_frame::CellRangeRule::AfterScroll, 20, {30, 51});
  EXPECT_EQ(s.ViewFirstColumn, 0);
  EXPECT_EQ(s.ViewLastColumn, 30);

  // A range reaching past the mesh on both sides, with cell tables of 3 × 2.
  s.MeshClass.Resize(3, 2);
  s.ViewFirstColumn = -11;
  s.ViewLastColumn = 40;
  s.ViewFirstRow = 0;
  s.ViewLastRow = 9;
  // FillRange clamps the view range to the cell tables with 1-based indices, so columns −11 to 40
  // become 1 to 3 and rows 0 to 9 become 1 to 2.
  const map::CellRange fill = FillRange(s);
  EXPECT_EQ(fill.firstColumn, 1);
  EXPECT_EQ(fill.lastColumn, 3);
  EXPECT_EQ(fill.firstRow, 1);
  EXPECT_EQ(fill.lastRow, 2);
  // GridRange clamps to the given mesh counts instead of the tables, so row 9 stays inside the 51
  // rows.
  const map::CellRange grid = GridRange(s, {30, 51});
  EXPECT_EQ(grid.lastColumn, 30);
  EXPECT_EQ(grid.lastRow, 9);

  // No tables loaded: nothing to fill.
  s.MeshClass = {};
  // Empty tables give an empty range, with first greater than last, so callers loop over nothing.
  const map::CellRange none = FillRange(s);
  EXPECT_GT(none.firstColumn, none.lastColumn);
}

TEST(ScrollValueForCell, FirstViewMiddleAndEnd) {
  EXPECT_EQ(ScrollValueForCell(100, 449, 1004, 1, 555), 0);    // within the first view
  EXPECT_EQ(ScrollValueForCell(500, 449, 1004, 1, 555), 276);  // 500 / 1004 × 555 = 276.39
  EXPECT_EQ(ScrollValueForCell(900, 449, 1004, 1, 555), 555);  // beyond the scrollable range
  EXPECT_EQ(ScrollValueForCell(900, 449, 449, 1, 0), 0);       // a bar of maximum 0 stays at 0
}

TEST(CellAttributeFill, ClassColoursAndTheRest) {
  EXPECT_EQ(CellAttributeFill("N"), std::nullopt);
  EXPECT_EQ(CellAttributeFill("E"), common::ClassColour::E);
  EXPECT_EQ(CellAttributeFill("L"), common::ClassColour::L);
  // Every code other than "N", "E" and "L", the empty one included, falls to the Z colour.
  for (const char* other : {"Z2", "C", "", "Q"}) EXPECT_EQ(CellAttributeFill(other), common::ClassColour::Z) << other;
}

class RecordLeavingTest : public ::testing::Test {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  // The status file lives in the state folder, which must exist before RecordLeaving can write it.
  void SetUp() override { std::filesystem::create_directories(s.StateFolder); }
};

TEST_F(RecordLeavingTest, StepsWrittenToTheStatusFile) {
  struct Case {
    LeaveStep how;
    std::int16_t furthestBefore, current, furthest;
  } cases[] = {{LeaveStep::Next, 4, 5, 5},
               {LeaveStep::Next, 6, 5, 6},
               {LeaveStep::Back, 3, 3, 4},
               {LeaveStep::Back, 7, 3, 7},
               {LeaveStep::Exit, 6, 4, 6}};
  for (const Case& c : cases) {
    s.CurrentStep = 4;
    s.FurthestStep = c.furthestBefore;
    RecordLeaving(s, c.how);
    const common::DataStatus written = store::ReadStatusFile(s.StatusFilePath);
    EXPECT_EQ(written.CurrentStep, c.current) << static_cast<int>(c.how) << " from " << c.furthestBefore;
    EXPECT_EQ(written.FurthestStep, c.furthest) << static_cast<int>(c.how) << " from " << c.furthestBefore;
    EXPECT_EQ(s.CurrentStep, c.current);
  }
}

TEST_F(RecordLeavingTest, AFailedWriteKeepsTheSteps) {
  s.StatusFilePath = dir.Path() / "missing" / "データ作成状況.csv";
  s.CurrentStep = 4;
  s.FurthestStep = 4;
  // The status file's folder does not exist, so the write throws. The steps held in memory stay at
  // 4 because they change only after a write succeeds.
  EXPECT_THROW(RecordLeaving(s, LeaveStep::Next), store::DataFileError);
  EXPECT_EQ(s.CurrentStep, 4);
  EXPECT_EQ(s.FurthestStep, 4);
}

}  // namespace
}  // namespace mesh_properties
