/*
 * Tests the mesh cell editor. It checks typed coverage and shares, loads a stored cell into the
 * editor's boxes and tells whether an edit is pending. It also commits an edit to the store and
 * the property file, and answers the question asked when leaving with an edit. A fixture writes a
 * small data set to a temporary folder and can read the property file back to see what a commit
 * wrote. Refused and failed commits must leave both memory and file as they were.
 */
#include "mesh_properties/cell_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/data_files.h"
#include "tests/support/store_fixture.h"

namespace mesh_properties {
namespace {

// Builds editor boxes in the field order coverage, option, then the three shares; the option
// defaults to 0, so most cases need not give it.
CellEditorBoxes Boxes(std::string coverage, std::string a, std::string b, std::string c, int option = 0) {
  return {std::move(coverage), option, std::move(a), std::move(b), std::move(c)};
}

TEST(CheckCellEdit, CoverageSharesAndTexts) {
  const std::string ok;
  // Coverage is checked before the shares, so 1.5 with shares summing to 0.3 reports the coverage.
  // Share sums are judged in thousandths, so 0.1234 + 0.3766 + 0.5 becomes 123 + 377 + 500 = 1000
  // and passes, while three near-thirds give 999 and fail.
  struct Case {
    CellEditorBoxes boxes;
    std::string message;  // empty: accepted
  } cases[] = {
      {Boxes("0", "1", "0", "0"), ok},
      {Boxes("1", "0.9", "0.1", "0"), ok},
      {Boxes("1.5", "0.3", "0", "0"), std::string(kCoverageMessage)},  // coverage first
      {Boxes("-0.1", "1", "0", "0"), std::string(kCoverageMessage)},
      {Boxes("0.5", "0", "0", "0"), ok},
      {Boxes("0.5", "0.3", "0", "0"), std::string(kShareSumMessage)},
      {Boxes("0.5", "0.7", "0.2", "0.1"), ok},  // the double sum is just below 1
      {Boxes("0.5", "0.1", "0.2", "0.7"), ok},
      {Boxes("0.5", "0.1234", "0.3766", "0.5"), ok},                                // 123 + 377 + 500 thousandths
      {Boxes("0.5", "0.3334", "0.3333", "0.3333"), std::string(kShareSumMessage)},  // 999
      {Boxes("0.5", "1.2", "-0.2", "0"), std::string(kShareRangeMessage)},
      {Boxes("", "1", "0", "0"), std::string(kNotNumberMessage)},
      {Boxes("0.5", "1", "abc", "0"), std::string(kNotNumberMessage)},
      {Boxes("0.5", "1", "0", "."), std::string(kNotNumberMessage)},
  };
  for (const Case& c : cases) {
    // CheckCellEdit gives nullopt on acceptance; value_or turns that into the empty string, so
    // accepted and refused cases compare in one expectation.
    EXPECT_EQ(CheckCellEdit(c.boxes).value_or(""), c.message)
        << c.boxes.coverage << " / " << c.boxes.rateA << ", " << c.boxes.rateB << ", " << c.boxes.rateC;
  }
}

// Each test gets a fresh temporary folder holding the small data set, written to disk in SetUp so
// the property file exists before any commit.
class CellEditorTest : public ::testing::Test {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  void SetUp() override { store_fixture::WriteAll(s); }

  // Reads only the mesh property file into a new store that shares the state folder and mesh size,
  // so the result shows what was written rather than what is in memory.
  store::DataStore ReadBack() {
    store::DataStore r;
    r.StateFolder = s.StateFolder;
    r.MeshColumns = s.MeshColumns;
    r.MeshRows = s.MeshRows;
    store::ReadDataFile(r, common::DataFileCode::File_MeshProperties);
    return r;
  }
};

TEST_F(CellEditorTest, EditorShowsTheCellAndTheDirtyTestFollowsIt) {
  // The last argument is the boxes as they were; their option is kept when the stored class has
  // none, as the end of this test shows.
  CellEditorBoxes boxes = CellInEditor(s, 2, 1, {});
  EXPECT_EQ(boxes, Boxes("0.45", "0.333", "0.334", "0.333", 5));
  EXPECT_FALSE(IsMeshEditDirty(s, 2, 1, boxes));
  EXPECT_EQ(EditStateAfterChange(s, 2, 1, boxes, false), EditState::Idle);

  // Changing only the class option is enough to make the edit Pending.
  boxes.classOption = 6;  // "Z2"
  EXPECT_EQ(EditStateAfterChange(s, 2, 1, boxes, false), EditState::Pending);
  boxes.classOption = 5;
  // Boxes are compared to the cell as numbers, so "0.3330" equals the stored 0.333 and the state
  // stays Idle.
  boxes.rateA = "0.3330";  // the same number
  EXPECT_EQ(EditStateAfterChange(s, 2, 1, boxes, false), EditState::Idle);
  boxes.rateA = "";
  EXPECT_EQ(EditStateAfterChange(s, 2, 1, boxes, true), EditState::Emptied);
  boxes.rateA = "x";
  // Text that is not a number counts as a change.
  EXPECT_TRUE(IsMeshEditDirty(s, 2, 1, boxes));

  EXPECT_EQ(CellInEditor(s, 3, 2, {}).classOption, 6);  // "Z2" loads Option3

  // A stored code without an option leaves the option as it was and is not compared.
  s.MeshClass(1, 2) = "Q";
  // Class "Q" maps to no option, so the option 2 of the boxes passed in survives the load.
  boxes = CellInEditor(s, 1, 2, Boxes("9", "9", "9", "9", 2));
  EXPECT_EQ(boxes.classOption, 2);
  boxes.classOption = 3;
  // With no option stored for the class, a different option alone does not make the edit dirty.
  EXPECT_FALSE(IsMeshEditDirty(s, 1, 2, boxes));
}

TEST_F(CellEditorTest, ChosenCellWithinTheTablesOnly) {
  // Indices are parsed from text with spaces trimmed and "1.0" taken as 1; they are 1-based and
  // limited to the 3 x 2 mesh, so 0, column 4, row 3, empty, letters and negatives give nullopt.
  EXPECT_EQ(ChosenCell(s, "3", "2"), (CellIndex{3, 2}));
  EXPECT_EQ(ChosenCell(s, " 1 ", "1.0"), (CellIndex{1, 1}));
  for (auto [i, j] : {std::pair{"0", "1"}, {"4", "1"}, {"1", "3"}, {"", "1"}, {"a", "1"}, {"-1", "1"}}) {
    EXPECT_EQ(ChosenCell(s, i, j), std::nullopt) << i << "," << j;
  }
}

TEST_F(CellEditorTest, CommitStoresAndRewritesThePropertyFile) {
  // AsTyped keeps 0.1234 in memory, but the file keeps thousandths, so reading back gives 0.123.
  EXPECT_EQ(CommitCellEdit(s, "2", "1", Boxes("0.6", "0.1234", "0.3766", "0.5", 6), ShareForm::AsTyped), std::nullopt);
  EXPECT_EQ(s.MeshClass(2, 1), "Z2");
  EXPECT_EQ(s.MeshRateA(2, 1), 0.1234);  // as typed in memory
  const store::DataStore r = ReadBack();
  EXPECT_EQ(r.MeshClass(2, 1), "Z2");
  EXPECT_EQ(r.MeshCoverage(2, 1), 0.6);
  EXPECT_EQ(r.MeshRateA(2, 1), 0.123);  // the reader rounds the shares
  EXPECT_EQ(r.MeshClass(1, 1), "A");    // other cells untouched

  // Leaving the window with the edit kept stores the shares rounded.
  EXPECT_EQ(CommitCellEdit(s, "1", "2", Boxes("0.2", "0.1234", "0.3766", "0.5", 1), ShareForm::Rounded), std::nullopt);
  // Rounded stores 0.1234 as 0.123 and 0.3766 as 0.377 in memory as well as in the file.
  EXPECT_EQ(s.MeshRateA(1, 2), 0.123);
  EXPECT_EQ(s.MeshRateB(1, 2), 0.377);

  // No option chosen: the class stays.
  EXPECT_EQ(CommitCellEdit(s, "3", "1", Boxes("0", "0", "0", "0", -1), ShareForm::AsTyped), std::nullopt);
  // Option -1 means none chosen, so cell (3, 1) keeps its class N.
  EXPECT_EQ(s.MeshClass(3, 1), "N");
}

TEST_F(CellEditorTest, RefusalsStoreAndWriteNothing) {
  // The file's write time and a copy of the store are taken first, so the refusals below can be
  // shown to change neither.
  const auto before =
      std::filesystem::last_write_time(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshProperties));
  const store::DataStore old = s;
  EXPECT_EQ(CommitCellEdit(s, "4", "1", Boxes("0.5", "1", "0", "0"), ShareForm::AsTyped), CellOutsideMeshMessage(s));
  EXPECT_EQ(CommitCellEdit(s, "1", "1", Boxes("1.5", "1", "0", "0"), ShareForm::AsTyped),
            std::string(kCoverageMessage));
  EXPECT_EQ(CommitCellEdit(s, "1", "1", Boxes("0.5", "0.3", "0", "0"), ShareForm::AsTyped),
            std::string(kShareSumMessage));
  EXPECT_EQ(s.MeshCoverage, old.MeshCoverage);
  EXPECT_EQ(s.MeshRateA, old.MeshRateA);
  EXPECT_EQ(
      std::filesystem::last_write_time(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshProperties)),
      before);
}

TEST_F(CellEditorTest, LeavingWithAnEditAsksToKeepItAndEachReplyDoesItsPart) {
  // Expected question: yes/no/cancel with a question icon; Next has its own text, while Back and
  // Exit share one.
  const auto asks = [](std::string_view text) {
    return std::optional<common::Question>(common::Question{
        std::string(text), "確認", common::QuestionButtons::YesNoCancel, common::NoticeIcon::Question});
  };
  EXPECT_FALSE(AskKeepEdit(EditState::Idle, LeaveStep::Next).Ask);
  EXPECT_EQ(AskKeepEdit(EditState::Pending, LeaveStep::Next).Ask, asks(kKeepEditNextQuestion));
  EXPECT_EQ(AskKeepEdit(EditState::Emptied, LeaveStep::Back).Ask, asks(kKeepEditBackQuestion));
  EXPECT_EQ(AskKeepEdit(EditState::Pending, LeaveStep::Exit).Ask, asks(kKeepEditBackQuestion));
  EXPECT_EQ(AskUndoEdit().Ask, (common::Question{std::string(kUndoQuestion), "確認", common::QuestionButtons::OkCancel,
                                                 common::NoticeIcon::Question}));

  const CellEditorBoxes kept = Boxes("0.2", "0.1234", "0.3766", "0.5", 1);
  const CellEditorBoxes refused = Boxes("0.5", "0.3", "0", "0");
  // The cases run in order against one store, and each expected rateA is captured before any runs,
  // so only the last kept Yes may change the cell. Cancel stays, No leaves without storing, and
  // Yes with a refused edit stays and returns the refusal.
  struct Case {
    common::Reply reply;
    const CellEditorBoxes& boxes;
    bool leave, stored;
    std::optional<std::string> refusal;
    double rateA;  // cell (1, 2) afterwards
  } cases[] = {
      {common::Reply::Cancel, kept, false, false, std::nullopt, s.MeshRateA(1, 2)},
      {common::Reply::No, kept, true, false, std::nullopt, s.MeshRateA(1, 2)},
      {common::Reply::Yes, refused, false, false, std::string(kShareSumMessage), s.MeshRateA(1, 2)},
      {common::Reply::Yes, kept, true, true, std::nullopt, 0.123},  // the shares rounded
  };
  for (const Case& c : cases) {
    const KeepEditAnswer answer = AnswerKeepEdit(s, "1", "2", c.boxes, c.reply);
    EXPECT_EQ(answer.leave, c.leave) << static_cast<int>(c.reply);
    EXPECT_EQ(answer.stored, c.stored) << static_cast<int>(c.reply);
    EXPECT_EQ(answer.refusal, c.refusal) << static_cast<int>(c.reply);
    EXPECT_EQ(s.MeshRateA(1, 2), c.rateA) << static_cast<int>(c.reply);
  }
  // The kept Yes also rewrote the file, which reads back as 0.123.
  EXPECT_EQ(ReadBack().MeshRateA(1, 2), 0.123);
}

TEST_F(CellEditorTest, AFailedWriteLeavesTheCellAsItWas) {
  // Removing the state folder makes the write fail; the commit must throw and leave class,
  // coverage and share C in memory as before.
  std::filesystem::remove_all(s.StateFolder);
  EXPECT_THROW(CommitCellEdit(s, "1", "1", Boxes("0.5", "0", "0", "1", 1), ShareForm::AsTyped), store::DataFileError);
  EXPECT_EQ(s.MeshClass(1, 1), "A");
  EXPECT_EQ(s.MeshCoverage(1, 1), 0.1234);
  EXPECT_EQ(s.MeshRateC(1, 1), 0);
}

}  // namespace
}  // namespace mesh_properties
