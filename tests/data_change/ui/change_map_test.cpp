// The data-change window's map drawing on the small loaded state: changed
// buildings outlined in red, cleared buildings and unused trees dotted, and
// the detail view's cell classes, grid, chosen cells and the tree itself.
#include <gtest/gtest.h>

#include <QImage>

#include "data_change/change_editor.h"
#include "data_change/picture_cells.h"
#include "data_change/ui/change_map.h"
#include "platform/pictures/drawing_surface.h"
#include "tests/data_change/rebuild_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using common::Rgb;
using data_change::EditTarget;

constexpr Rgb kGround{10, 20, 30};
constexpr Rgb kChanged{200, 0, 0};
constexpr Rgb kUnusedTree{0, 200, 0};
constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kBlack{0, 0, 0};

// Mesh 4 x 3 cells of 20 px. Buildings: 1 "A" (4,4)-(16,16); 3 "B"
// (64,24)-(76,36). Tree 1 "Z1" (24,44)-(36,56).
class ChangeMapTest : public ::testing::Test {
 protected:
  ChangeMapTest() : loaded(rebuild_fixture::LoadedState(temp.Path())), editor(loaded) {
    QImage ground(80, 60, QImage::Format_RGB32);
    ground.fill(qRgb(kGround.r, kGround.g, kGround.b));
    surface.SetPicture(ground);
  }
  void Draw() { varmo::DrawChangeMap(surface, editor, data_change::LoadedMeshClasses(loaded)); }
  Rgb At(int x, int y) const { return surface.Point(x, y).value_or(Rgb{1, 2, 3}); }
  // How many pixels of the row from x0 to x1 have the colour.
  int CountOnRow(int y, int x0, int x1, Rgb colour) const {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += At(x, y) == colour;
    return n;
  }

  test_support::TempFolder temp;
  simulator::Model loaded;
  data_change::ChangeEditor editor;
  platform::DrawingSurface surface;
};

TEST_F(ChangeMapTest, ChangedBuildingIsOutlinedRedUntilItsClassIsBackAgain) {
  Draw();
  EXPECT_EQ(At(10, 10), common::ClassColour::A);
  EXPECT_EQ(At(4, 10), kBlack);

  editor.SelectBuilding(1);
  editor.ChooseBuildingClass(1);  // "B"
  editor.ConfirmBuilding();
  Draw();
  EXPECT_EQ(At(10, 10), common::ClassColour::B);
  EXPECT_EQ(At(4, 10), kChanged);

  editor.SelectBuilding(1);
  editor.UndoOrDeleteBuilding();
  editor.SelectBuilding(5);
  Draw();
  EXPECT_EQ(At(10, 10), common::ClassColour::A);
  EXPECT_EQ(At(4, 10), kBlack);
}

// After the reset to the initial state, which holds a building 2 the loaded
// state left out, the buildings after it keep the loaded classes: only the
// left-out one is outlined as changed.
TEST_F(ChangeMapTest, AfterResetToTheInitialStateOnlyTheLeftOutBuildingIsOutlinedRed) {
  ASSERT_FALSE(editor
                   .ResetFrom(rebuild_fixture::InitialWithLeftOutBuilding(loaded, temp.Path() / "initial"),
                              loaded.BackgroundPath, loaded.ImageType)
                   .refusal);
  Draw();
  EXPECT_EQ(At(24, 30), kChanged);  // the left-out building, (24,24)-(36,36)
  EXPECT_EQ(At(24, 10), kBlack);    // the loaded 2, now building 3
  EXPECT_EQ(At(64, 30), kBlack);    // the loaded 3, now building 4
}

TEST_F(ChangeMapTest, ClearedBuildingAndUnusedTreeAreDottedOutlinesOnly) {
  editor.SelectBuilding(3);
  editor.ChooseBuildingClass(4);  // "N：空地化"
  editor.ConfirmBuilding();
  editor.SetTarget(EditTarget::Trees);
  editor.SelectTree(1);
  editor.ChooseTreeClass(2);  // "N：使用しない"
  editor.ConfirmTree();
  Draw();
  struct Case {
    int inX, inY, edgeY, x0, x1;
    Rgb colour;
  };
  for (const Case& c : {Case{70, 30, 24, 64, 76, kChanged}, Case{30, 50, 44, 24, 36, kUnusedTree}}) {
    EXPECT_EQ(At(c.inX, c.inY), kGround) << c.inX;
    const int on = CountOnRow(c.edgeY, c.x0, c.x1, c.colour);
    EXPECT_GT(on, 2) << c.inX;                    // drawn in its colour,
    EXPECT_LT(on, c.x1 - c.x0 + 1 - 2) << c.inX;  // with gaps: dotted
  }
}

TEST_F(ChangeMapTest, DetailViewShowsCellClassesGridChosenCellsAndTheTree) {
  const auto cells = data_change::LoadedMeshClasses(loaded);
  editor.SetTarget(EditTarget::Trees);
  for (auto [x, y] : {std::pair{42.f, 22.f}, {58.f, 22.f}, {58.f, 36.f}}) editor.MapDoubleClick(x, y);
  editor.ChooseTreeClass(0);
  editor.ConfirmTree();
  // Two cells of the new belt: (1, 1) and then (2, 1), which the list shows.
  editor.ToggleCellAt(10, 10);
  editor.ToggleCellAt(30, 10);
  Draw();

  // Cell (1, 1): hatched green, framed green; cell (2, 1): framed yellow.
  EXPECT_EQ(At(1, 10), kGreen);
  const int hatch = CountOnRow(10, 4, 16, kGreen);
  EXPECT_GT(hatch, 0);
  EXPECT_LT(hatch, 13);
  EXPECT_EQ(At(30, 1), (Rgb{255, 255, 0}));
  // The tree itself: green with a black outline, over everything.
  EXPECT_EQ(At(54, 28), kGreen);
  EXPECT_EQ(At(50, 22), kBlack);
  // An open cell shows the picture under the red grid; a built one its class.
  bool sawOpen = false;
  for (int i = 1; i <= loaded.MeshColumns; ++i)
    for (int j = 1; j <= loaded.MeshRows; ++j) {
      if ((i <= 3 && j == 1) || (i == 3 && j == 2)) continue;  // under the chosen cells or the tree
      const int x = (i - 1) * 20 + 10, y = (j - 1) * 20 + 3;
      const auto fill = common::ClassColourTable(cells.Class(i, j));
      if (cells.Class(i, j) == "N") {
        sawOpen = true;
        EXPECT_EQ(At(x, y), kGround) << i << "," << j;
        EXPECT_EQ(At((i - 1) * 20, y), (Rgb{255, 0, 0})) << i << "," << j;
      } else if (fill) {
        EXPECT_EQ(At(x, y), *fill) << i << "," << j;
      }
    }
  EXPECT_TRUE(sawOpen);
}

TEST_F(ChangeMapTest, GreenAreaCellsAreFilledInsideTheirThickFrame) {
  editor.SetTarget(EditTarget::Trees);
  for (auto [x, y] : {std::pair{42.f, 22.f}, {58.f, 22.f}, {58.f, 36.f}}) editor.MapDoubleClick(x, y);
  editor.ChooseTreeClass(1);  // "Z2：緑地"
  editor.ConfirmTree();
  editor.ToggleCellAt(10, 10);
  editor.ToggleCellAt(30, 30);  // shown in the list: framed yellow
  Draw();
  EXPECT_EQ(CountOnRow(10, 1, 17, kGreen), 17);
  EXPECT_EQ(At(10, 21), kGreen);  // the three-pixel frame reaches past the cell's edge
  EXPECT_EQ(At(30, 21), (Rgb{255, 255, 0}));
}

}  // namespace
