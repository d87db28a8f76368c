// The data-change window's editing logic on a small loaded state: building
// class changes, clearing, outline entry, added buildings, tree belts and
// green areas with their cells, picking, change detection and what "適用"
// accepts; the provisional cell classes; the new state name's rules.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <fstream>
#include <string>

#include "data_change/change_editor.h"
#include "data_change/new_state_name.h"
#include "data_change/picture_cells.h"
#include "platform/files/folder_lock.h"
#include "tests/data_change/rebuild_fixture.h"
#include "tests/support/save_elsewhere.h"
#include "tests/support/temp_folder.h"

namespace data_change {
namespace {

namespace fs = std::filesystem;

// Mesh 4 x 3 cells of 20 px. Buildings: 1 "A" (4,4)-(16,16); 2 "A"
// (24,4)-(56,16); 3 "B" (64,24)-(76,36); 4 "L" (4,44)-(16,56). Trees: 1 "Z1"
// (24,44)-(36,56) protecting cell (1,2); 2 "Z2" (44,44)-(76,56) on cells
// (3,3) and (4,3).
class ChangeEditorTest : public ::testing::Test {
 protected:
  ChangeEditorTest() : loaded(rebuild_fixture::LoadedState(temp.Path())), editor(loaded) {}

  void Enter(const std::vector<std::pair<float, float>>& points) {
    for (const auto& [x, y] : points) editor.MapDoubleClick(x, y);
  }
  std::vector<TreePosRow> Rows() const { return TreePosRows(editor.Tables()); }
  // Opens the detail frame of a new tree of the option's class.
  void NewTree(int option) {
    editor.SetTarget(EditTarget::Trees);
    Enter({{42, 22}, {58, 22}, {58, 36}});
    editor.ChooseTreeClass(option);
    editor.ConfirmTree();
  }

  test_support::TempFolder temp;
  simulator::Model loaded;
  ChangeEditor editor;
};

TEST_F(ChangeEditorTest, OpensOnTheEmptySlotsWithNothingPending) {
  EXPECT_EQ(editor.Building(), 5);
  EXPECT_EQ(editor.Tree(), 3);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle);
  EXPECT_EQ(editor.BuildingOption(), 2);  // "L：防火木造"
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(editor.BuildingOptionEnabled(k));
  // Of the two loaded rows of tree 1 and cell (1,2) only the first is kept,
  // so the comparison finds the trees changed.
  EXPECT_EQ(editor.Tables().EditTreePosCount, 3);
  EXPECT_EQ(editor.Tag(), ChangeTag::Trees);
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::None);
}

TEST_F(ChangeEditorTest, ClassChangeIsConfirmedAndUndoneAgain) {
  editor.SelectBuilding(1);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle);
  EXPECT_EQ(editor.BuildingOption(), 0);
  editor.ChooseBuildingClass(1);  // "B"
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Changing);
  EXPECT_FALSE(editor.BuildingListEnabled());
  EXPECT_FALSE(editor.TargetButtonsEnabled());
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::BuildingsChanging);
  EXPECT_EQ(editor.SelectBuilding(2), Refusal::BuildingsChanging);
  EXPECT_EQ(editor.RouteMapClick(30, 10), Refusal::BuildingsChanging);
  EXPECT_EQ(editor.Building(), 1);

  editor.ConfirmBuilding();
  EXPECT_EQ(editor.Tables().EditBuildingClass[1], "B");
  EXPECT_EQ(editor.Building(), 5);
  EXPECT_EQ(editor.Tag(), ChangeTag::Buildings);
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::None);

  // Selected again it differs from the loaded class at once.
  editor.SelectBuilding(1);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Changing);
  EXPECT_FALSE(editor.BuildingButtonDeletes());
  editor.UndoOrDeleteBuilding();
  EXPECT_EQ(editor.Tables().EditBuildingClass[1], "A");
  EXPECT_EQ(editor.BuildingOption(), 0);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle);
  EXPECT_EQ(editor.Tag(), ChangeTag::Trees);  // only the dropped duplicate row is left
}

TEST_F(ChangeEditorTest, ClearedBuildingStaysInTheTableAsN) {
  editor.SelectBuilding(3);
  editor.ChooseBuildingClass(4);
  editor.ConfirmBuilding();
  EXPECT_EQ(editor.Tables().EditBuildingClass[3], "N");
  EXPECT_EQ(editor.Tables().EditBuildingVertexCount[3], 4);
  EXPECT_EQ(editor.Tables().EditBuildingCount, 5);
  // It can still be picked.
  EXPECT_EQ(editor.PickObjectAtCursor(70, 30), -3);
}

TEST_F(ChangeEditorTest, NewBuildingIsDrawnConfirmedAndDeleted) {
  Enter({{22, 24}, {38, 24}});
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Incomplete);
  EXPECT_FALSE(editor.BuildingOptionEnabled(0));
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::None);  // the slot is never written
  Enter({{38, 36}});
  EXPECT_EQ(editor.BuildingVertex(), 4);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Changing);
  EXPECT_TRUE(editor.BuildingOptionEnabled(0));
  EXPECT_EQ(editor.BuildingOption(), 2);
  Enter({{22, 36}});
  editor.ChooseBuildingClass(3);  // "M"
  editor.ConfirmBuilding();

  const auto& t = editor.Tables();
  ASSERT_EQ(t.EditBuildingCount, 6);
  EXPECT_EQ(t.EditBuildingVertexCount[5], 4);
  EXPECT_EQ(t.EditBuildingClass[5], "M");
  EXPECT_EQ(t.EditBuildingX[5][3], 38);
  EXPECT_EQ(t.EditBuildingVertexCount[6], 0);
  EXPECT_EQ(editor.Building(), 6);
  EXPECT_EQ(editor.Tag(), ChangeTag::Buildings);

  // A click inside selects it: an added building offers deletion.
  EXPECT_EQ(editor.RouteMapClick(30, 30), Refusal::None);
  EXPECT_EQ(editor.Building(), 5);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::IdleAdded);
  EXPECT_TRUE(editor.BuildingButtonDeletes());
  editor.UndoOrDeleteBuilding();
  EXPECT_EQ(editor.Tables().EditBuildingCount, 5);
  EXPECT_EQ(editor.Building(), 5);
  EXPECT_EQ(editor.Tables().EditBuildingVertexCount[5], 0);
}

TEST_F(ChangeEditorTest, DeletingAnAddedBuildingRenumbersTheOnesAfterIt) {
  for (float left : {20.f, 40.f}) {
    Enter({{left, 24}, {left + 10, 24}, {left + 10, 34}});
    editor.ConfirmBuilding();
  }
  ASSERT_EQ(editor.Tables().EditBuildingCount, 7);
  editor.SelectBuilding(5);
  editor.UndoOrDeleteBuilding();
  ASSERT_EQ(editor.Tables().EditBuildingCount, 6);
  EXPECT_EQ(editor.Tables().EditBuildingX[5][1], 40);
}

TEST_F(ChangeEditorTest, RedrawingFromVertexThreeDropsTheRestAndUndoRestores) {
  editor.SelectBuilding(2);
  editor.SelectBuildingVertex(2);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Incomplete);
  EXPECT_FALSE(editor.BuildingOutlineOpen());  // nothing entered yet: other choices stay free
  editor.SelectBuildingVertex(3);
  editor.ChooseBuildingClass(0);
  editor.MapDoubleClick(50, 30);
  const auto& t = editor.Tables();
  EXPECT_EQ(t.EditBuildingX[2][3], 50);
  EXPECT_EQ(t.EditBuildingX[2][4], 0);
  EXPECT_EQ(editor.BuildingVertex(), 4);
  EXPECT_EQ(editor.BuildingOption(), 2);  // "L" on the third vertex
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Changing);
  editor.UndoOrDeleteBuilding();
  EXPECT_EQ(t.EditBuildingX[2], loaded.BuildingX[2]);
  // Entered again from vertex 2 and left open: the damaged outline cannot be
  // left behind by a click, another selection or "適用".
  editor.SelectBuildingVertex(2);
  editor.MapDoubleClick(40, 10);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Incomplete);
  EXPECT_TRUE(editor.BuildingOutlineOpen());
  EXPECT_EQ(editor.RouteMapClick(90, 58), Refusal::BuildingsChanging);
  EXPECT_EQ(editor.SelectBuilding(1), Refusal::BuildingsChanging);
  EXPECT_FALSE(editor.TargetButtonsEnabled());
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::BuildingsChanging);
  editor.UndoOrDeleteBuilding();
  EXPECT_EQ(t.EditBuildingX[2], loaded.BuildingX[2]);
  EXPECT_EQ(editor.SelectBuilding(1), Refusal::None);
  EXPECT_EQ(t.EditBuildingClass[2], "A");
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle);
}

TEST_F(ChangeEditorTest, TwentyFiveVerticesStayIdleAndTheLastOneMovesAlone) {
  auto& t = editor.MutableTables();
  t.EditBuildingVertexCount[1] = loaded.BuildingVertexCount[1] = 25;
  for (int k = 1; k <= 25; ++k) {
    t.EditBuildingX[1][static_cast<std::size_t>(k)] = loaded.BuildingX[1][static_cast<std::size_t>(k)] = k;
    t.EditBuildingY[1][static_cast<std::size_t>(k)] = loaded.BuildingY[1][static_cast<std::size_t>(k)] = 1;
  }
  editor.ConfirmBuilding();  // nothing pending: ignored
  editor.SelectBuilding(1);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle);
  EXPECT_EQ(editor.BuildingVertex(), 25);
  EXPECT_EQ(editor.BuildingVertexEntries(), 25);
  editor.MapDoubleClick(99, 98);
  EXPECT_EQ(t.EditBuildingX[1][25], 99);
  EXPECT_EQ(t.EditBuildingX[1][24], 24);
  EXPECT_EQ(editor.BuildingVertex(), 25);
}

TEST_F(ChangeEditorTest, ClickOnEmptyGroundSelectsTheSlotAndPickSkipsTheSelected) {
  editor.SelectBuilding(2);
  EXPECT_EQ(editor.PickObjectAtCursor(30, 10), 0);  // building 2 itself is skipped
  editor.RouteMapClick(10, 10);
  EXPECT_EQ(editor.Building(), 1);
  editor.RouteMapClick(90, 58);
  EXPECT_EQ(editor.Building(), 5);
  editor.SetTarget(EditTarget::Trees);
  EXPECT_EQ(editor.PickObjectAtCursor(10, 10), 0);  // buildings are not picked for trees
  EXPECT_EQ(editor.PickObjectAtCursor(60, 50), 2);
}

TEST_F(ChangeEditorTest, NewTreeBeltGetsItsCellsAndJoinsTheTable) {
  editor.SetTarget(EditTarget::Trees);
  EXPECT_EQ(editor.TreeState(), TreeStage::Starting);
  EXPECT_TRUE(editor.TargetButtonsEnabled());  // nothing entered yet
  Enter({{42, 22}, {58, 22}});
  EXPECT_EQ(editor.TreeState(), TreeStage::Starting);
  EXPECT_FALSE(editor.TargetButtonsEnabled());
  Enter({{58, 36}});
  EXPECT_EQ(editor.TreeState(), TreeStage::Changing);
  EXPECT_EQ(editor.TreeOption(), 0);
  editor.ConfirmTree();
  ASSERT_EQ(editor.Detail(), DetailFrame::TreeBelt);
  EXPECT_EQ(editor.DetailState(), DetailStage::NothingToConfirm);
  EXPECT_EQ(editor.BoxWidth(), 10);  // MeshWidth
  EXPECT_EQ(editor.BoxHeight(), 6);
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::TreesChanging);

  editor.MapDoubleClick(70, 50);  // the outline is fixed in the detail view
  EXPECT_EQ(editor.Tables().EditTreeX[3][4], 0);
  editor.SetBox(ChangeEditor::Box::Height, 8);
  editor.RouteMapClick(50, 30);  // cell (3, 2)
  editor.RouteMapClick(60, 20);  // on a grid line: nothing
  editor.RouteMapClick(10, 50);  // cell (1, 3)
  EXPECT_EQ(editor.CellList(), (std::vector<std::string>{"3,2", "1,3"}));
  EXPECT_EQ(editor.DetailState(), DetailStage::Changed);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3], (TreePosRow{3, 3, 2, 0, 0, 8, 10, 1, 100}));
  editor.ConfirmDetails();
  EXPECT_EQ(editor.Detail(), DetailFrame::None);
  EXPECT_EQ(editor.Tables().EditTreeCount, 4);
  EXPECT_EQ(editor.Tables().EditTreeClass[3], "Z1");
  EXPECT_EQ(editor.Tree(), 4);
  EXPECT_EQ(editor.Tag(), ChangeTag::Trees);
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::None);
}

TEST_F(ChangeEditorTest, GreenAreaRowsCarryTheFixedValuesAndTheDensity) {
  NewTree(1);
  ASSERT_EQ(editor.Detail(), DetailFrame::GreenArea);
  for (double bad : {0.0, 101.0, -5.0, 1e12}) EXPECT_FALSE(editor.SetBox(ChangeEditor::Box::Density, bad)) << bad;
  EXPECT_FALSE(editor.SetBox(ChangeEditor::Box::Width, 20000));
  EXPECT_TRUE(editor.SetBox(ChangeEditor::Box::Density, 40));
  editor.ToggleCellAt(70, 10);  // cell (4, 1)
  EXPECT_EQ(Rows().back(), (TreePosRow{3, 4, 1, 0, 0, 6, 10, 1, 40}));
}

TEST_F(ChangeEditorTest, RemovingACellDropsOnlyThisTreesRow) {
  // Tree 1 protects (1, 2); a new belt protects it as well, then lets it go.
  NewTree(0);
  editor.ToggleCellAt(10, 30);
  editor.ToggleCellAt(30, 30);
  EXPECT_EQ(Rows().size(), 5u);
  editor.ToggleCellAt(10, 30);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].TreeNo, 1);
  EXPECT_EQ(rows[0].K, 1);
  EXPECT_EQ(editor.CellList(), std::vector<std::string>{"2,2"});
  EXPECT_EQ(editor.CurrentRow(), 4);
}

TEST_F(ChangeEditorTest, DetailUndoRestoresTheRowsOfTheOpeningInOrder) {
  editor.SetTarget(EditTarget::Trees);
  editor.SelectTree(2);
  EXPECT_EQ(editor.TreeState(), TreeStage::Idle);
  editor.ConfirmTree();
  ASSERT_EQ(editor.Detail(), DetailFrame::GreenArea);
  EXPECT_EQ(editor.CellList(), (std::vector<std::string>{"3,3", "4,3"}));
  EXPECT_EQ(editor.BoxDensity(), 80);
  EXPECT_EQ(editor.DetailState(), DetailStage::Unchanged);
  const auto opened = Rows();
  editor.ToggleCellAt(50, 50);  // removes (3, 3)
  editor.ToggleCellAt(10, 10);  // adds (1, 1)
  editor.SetBox(ChangeEditor::Box::Density, 20);
  EXPECT_NE(Rows(), opened);
  EXPECT_EQ(editor.DetailState(), DetailStage::Changed);
  editor.UndoDetails();
  EXPECT_EQ(Rows(), opened);
  EXPECT_EQ(editor.CellList(), (std::vector<std::string>{"3,3", "4,3"}));
  EXPECT_EQ(editor.DetailState(), DetailStage::Unchanged);
}

TEST_F(ChangeEditorTest, LoadedTreeSetToNotUsedOffersOnlyUndo) {
  editor.SetTarget(EditTarget::Trees);
  editor.SelectTree(1);
  EXPECT_TRUE(editor.TreeOptionEnabled(2));
  editor.ChooseTreeClass(2);
  editor.ConfirmTree();
  EXPECT_EQ(editor.Detail(), DetailFrame::None);
  EXPECT_EQ(editor.Tables().EditTreeClass[1], "N");
  EXPECT_EQ(editor.Tree(), 3);
  editor.SelectTree(1);
  EXPECT_EQ(editor.TreeState(), TreeStage::UndoOnly);
  EXPECT_EQ(editor.ApplyRefusal(), Refusal::None);
  editor.UndoOrDeleteTree();
  EXPECT_EQ(editor.Tables().EditTreeClass[1], "Z1");
  EXPECT_EQ(editor.TreeState(), TreeStage::Idle);
}

TEST_F(ChangeEditorTest, DeletingAnAddedTreeTakesItsRowsAndRenumbersLaterOnes) {
  for (int k = 0; k < 2; ++k) {
    NewTree(0);
    editor.ToggleCellAt(10 + 20.f * static_cast<float>(k), 10);
    editor.ConfirmDetails();
  }
  ASSERT_EQ(editor.Tables().EditTreeCount, 5);
  editor.SelectTree(3);
  ASSERT_TRUE(editor.TreeButtonDeletes());
  editor.UndoOrDeleteTree();
  EXPECT_EQ(editor.Tables().EditTreeCount, 4);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.back().TreeNo, 3);
  EXPECT_EQ(rows.back().K, 2);
}

TEST_F(ChangeEditorTest, ChosenPictureKeepsTheWindowChanged) {
  // Without the duplicate rows nothing differs.
  loaded.TreePositionCount = 3;
  for (auto* t : {&loaded.TreePosTreeNo, &loaded.TreePosK, &loaded.TreePosL, &loaded.TreePosI, &loaded.TreePosJ})
    t->erase(t->begin() + 1);
  for (auto* t : {&loaded.TreePosDistance, &loaded.TreePosHeight, &loaded.TreePosWidth}) t->erase(t->begin() + 1);
  loaded.TreePosShieldRate.erase(loaded.TreePosShieldRate.begin() + 1);
  ChangeEditor fresh(loaded);
  EXPECT_EQ(fresh.Tag(), ChangeTag::None);
  fresh.SetBackground(temp.Path() / "other.png");
  fresh.SelectBuilding(1);  // a refresh runs the comparison again
  EXPECT_EQ(fresh.Tag(), ChangeTag::Trees);
}

TEST_F(ChangeEditorTest, ResetReadsTheReferenceFolder) {
  editor.SelectBuilding(1);
  editor.ChooseBuildingClass(4);
  editor.ConfirmBuilding();
  const fs::path initial = loaded.StateFolder;
  EXPECT_FALSE(editor.ResetFrom(initial, loaded.BackgroundPath, loaded.ImageType).refusal);
  EXPECT_EQ(editor.Tables().EditBuildingClass[1], "A");
  // The reset takes every stored row, duplicates included.
  EXPECT_EQ(editor.Tables().EditTreePosCount, 4);
  EXPECT_EQ(editor.Building(), 5);
}

// The loaded state left out the initial state's building 2 (cleared), so
// after the reset to the initial state edit buildings 3..5 are the loaded
// 2..4: they are compared with and restored from those, and the left-out one
// counts as added.
TEST_F(ChangeEditorTest, AfterResetToTheInitialStateBuildingsMatchTheLoadedOnesByOutline) {
  ASSERT_FALSE(editor
                   .ResetFrom(rebuild_fixture::InitialWithLeftOutBuilding(loaded, temp.Path() / "initial"),
                              loaded.BackgroundPath, loaded.ImageType)
                   .refusal);
  const auto& t = editor.Tables();
  ASSERT_EQ(t.EditBuildingCount, 6);
  EXPECT_FALSE(editor.IsLoadedBuilding(2));
  for (const auto& [n, stage] :
       {std::pair{1, BuildingStage::Idle}, std::pair{2, BuildingStage::IdleAdded}, std::pair{3, BuildingStage::Idle},
        std::pair{4, BuildingStage::Idle}, std::pair{5, BuildingStage::Idle}}) {
    EXPECT_EQ(editor.SelectBuilding(n), Refusal::None) << n;
    EXPECT_EQ(editor.BuildingState(), stage) << n;
  }
  // Building 4 ("B", the loaded 3) entered again from vertex 3 and undone.
  editor.SelectBuilding(4);
  editor.SelectBuildingVertex(3);
  editor.MapDoubleClick(70, 40);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Changing);
  editor.UndoOrDeleteBuilding();
  EXPECT_EQ(t.EditBuildingVertexCount[4], loaded.BuildingVertexCount[3]);
  EXPECT_EQ(t.EditBuildingX[4], loaded.BuildingX[3]);
  EXPECT_EQ(t.EditBuildingY[4], loaded.BuildingY[3]);
  EXPECT_EQ(t.EditBuildingClass[4], "B");
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle);
  EXPECT_EQ(editor.Tag(), ChangeTag::Buildings);  // the left-out building is back
}

// Deleting the left-out building again: the buildings after it move down one
// number and still stand for the same loaded buildings.
TEST_F(ChangeEditorTest, DeletingABuildingKeepsTheOnesAfterItMatched) {
  ASSERT_FALSE(editor
                   .ResetFrom(rebuild_fixture::InitialWithLeftOutBuilding(loaded, temp.Path() / "initial"),
                              loaded.BackgroundPath, loaded.ImageType)
                   .refusal);
  editor.SelectBuilding(2);
  ASSERT_TRUE(editor.BuildingButtonDeletes());
  editor.UndoOrDeleteBuilding();
  const auto& t = editor.Tables();
  ASSERT_EQ(t.EditBuildingCount, 5);
  EXPECT_NE(editor.Tag(), ChangeTag::Buildings);  // the buildings are the loaded ones again
  for (std::int32_t n = 1; n <= 4; ++n) {
    editor.SelectBuilding(n);
    EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle) << n;
  }
  editor.SelectBuilding(3);
  editor.SelectBuildingVertex(2);
  editor.MapDoubleClick(70, 40);
  editor.MapDoubleClick(60, 40);
  editor.UndoOrDeleteBuilding();
  EXPECT_EQ(t.EditBuildingX[3], loaded.BuildingX[3]);
  EXPECT_EQ(t.EditBuildingY[3], loaded.BuildingY[3]);
  EXPECT_EQ(editor.BuildingState(), BuildingStage::Idle);
}

// While another program saves the reference state, the reset reads nothing of
// it and says so; the edits stay as they were.
TEST_F(ChangeEditorTest, ResetWaitsForASaveElsewhereAndReadsNothingWhileItLasts) {
  editor.SelectBuilding(1);
  editor.ChooseBuildingClass(4);
  editor.ConfirmBuilding();
  const std::string edited = editor.Tables().EditBuildingClass[1];
  {
    const test_support::SaveElsewhere save(loaded.StateFolder);
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(100));
    const auto reset = editor.ResetFrom(loaded.StateFolder, loaded.BackgroundPath, loaded.ImageType);
    ASSERT_TRUE(reset.refusal) << "the reset read a state being saved";
    EXPECT_NE(reset.refusal->find("他のプログラムがこのデータを保存しています"), std::string::npos);
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
    EXPECT_EQ(editor.Tables().EditBuildingClass[1], edited);
  }
  EXPECT_FALSE(editor.ResetFrom(loaded.StateFolder, loaded.BackgroundPath, loaded.ImageType).refusal);
  EXPECT_EQ(editor.Tables().EditBuildingClass[1], "A");
}

// ------------------------------------------------------- provisional cells ----

TEST(CountMeshClassesTest, CoverageAndClassesFromPixels) {
  // 2 x 1 cells of 10 px (5 m at 2 px/m); the counted squares are 11 x 11.
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(qRgb(255, 255, 255));
  const QRgb a = qRgb(204, 153, 102), b = qRgb(153, 153, 153);
  // Cell 1: 5 pixels of A (coverage 0.05, "N").
  for (int x = 0; x < 5; ++x) picture.setPixel(x, 0, a);
  // Cell 2: 20 pixels of A and 20 of B: "E".
  for (int x = 11; x < 15; ++x)
    for (int y = 0; y < 5; ++y) picture.setPixel(x, y, a);
  for (int x = 15; x < 19; ++x)
    for (int y = 0; y < 5; ++y) picture.setPixel(x, y, b);
  const ProvisionalCells p = CountMeshClasses(picture, 2, 1, 5, 2);
  EXPECT_EQ(p.Class(1, 1), "N");
  EXPECT_DOUBLE_EQ(p.Coverage(1, 1), 0.05);
  EXPECT_EQ(p.RateA(1, 1), 0);
  EXPECT_EQ(p.Class(2, 1), "E");
  EXPECT_DOUBLE_EQ(p.Coverage(2, 1), 0.4);
  EXPECT_DOUBLE_EQ(p.RateA(2, 1), 0.45);
  EXPECT_DOUBLE_EQ(p.RateB(2, 1), 0.15);
  EXPECT_DOUBLE_EQ(p.RateC(2, 1), 0.4);
}

// The size the refusal of a background names is the one the check takes: a
// picture of that size covers the mesh, one pixel less in either direction
// does not.
TEST(PictureCoversMeshTest, TheSmallestCoveringPictureIsTheBoundOfTheCheck) {
  struct Case {
    std::int32_t columns, rows, meshWidth;
    std::int16_t pixelsPerMetre;
    std::int64_t width, height;
  } cases[] = {
      {17, 19, 10, 6, 956, 1076},  // 60-pixel cells: 16 and 18 cell sides, less both frames
      {3, 2, 10, 2, 36, 16},
      {1, 1, 5, 2, 1, 1},  // one cell: any picture
  };
  for (const Case& c : cases) {
    simulator::Model m;
    m.MeshColumns = c.columns;
    m.MeshRows = c.rows;
    m.MeshWidth = c.meshWidth;
    m.PixelsPerMetre = c.pixelsPerMetre;
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const PictureSize smallest = SmallestPictureCoveringMesh(m);
    EXPECT_EQ(smallest.width, c.width);
    EXPECT_EQ(smallest.height, c.height);
    const int w = static_cast<int>(smallest.width), h = static_cast<int>(smallest.height);
    EXPECT_TRUE(PictureCoversMesh(w, h, m));
    EXPECT_TRUE(w == 1 || !PictureCoversMesh(w - 1, h, m));
    EXPECT_TRUE(h == 1 || !PictureCoversMesh(w, h - 1, m));
  }
}

// ----------------------------------------------------------- state names ----

TEST(NewStateNameTest, ProposesTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> folders, files;
    std::string expected;
  };
  for (const Case& c : {Case{{}, {}, "変更1"}, Case{{"変更1", "変更2"}, {}, "変更3"}, Case{{"変更2"}, {}, "変更1"},
                        Case{{}, {"変更1"}, "変更2"}}) {
    test_support::TempFolder temp;
    const fs::path parent = temp.Path() / "Sample";
    fs::create_directories(parent);
    for (const auto& f : c.folders) fs::create_directory(parent / f);
    for (const auto& f : c.files) std::ofstream(parent / f) << "x";
    EXPECT_EQ(ProposeStateName(temp.Path(), "Sample"), c.expected);
  }
}

TEST(NewStateNameTest, AcceptsNamesWithoutTheEightCharacters) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"変更1", true}, {"  変更5  ", true}, {"", false},    {"a?b", false}, {"a/b", false},
      {"a\\b", false}, {"x:y", false},      {"<x>", false}, {"a|b", false}, {"*", false}};
  for (const auto& [name, accepted] : cases) EXPECT_EQ(StateNameAccepted(name), accepted) << name;
}

}  // namespace
}  // namespace data_change
