// Step 3's map: which buildings are drawn and where, the marks of the outline
// under entry, and picking by colour and point test.
#include "outlines/outline_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/outlines/outline_fixture.h"

namespace {

using outline_fixture::AddBuilding;
using step_frame::PointD;

class OutlineMapTest : public ::testing::Test {
 protected:
  store::DataStore s;
  step_frame::MapViewport view{s};
  void SetUp() override { view.ResetView({400, 400, 4004, 4004}); }

  std::vector<int> Drawn(const char* edited = "") {
    std::vector<int> out;
    const auto window = view.ExtendedViewWindow();
    for (int i = 1; i <= s.BuildingCount; ++i) {
      if (outlines::DrawnOnMap(s, window, outlines::ParseNumber(edited), i)) out.push_back(i);
    }
    return out;
  }
};

TEST_F(OutlineMapTest, BuildingsDrawnByTheirFirstVertexInTheWidenedView) {
  AddBuilding(s, {{10, 10}, {20.5, 10}, {20.5, 30}}, "A");
  AddBuilding(s, {{501, 10}, {0, 10}, {0, 300}}, "B");  // first vertex beyond the quarter view
  AddBuilding(s, {{500, 500}, {510, 500}, {510, 510}}, "Z1");
  AddBuilding(s, {{-100, -100}, {10, 0}, {0, 10}}, "N");  // on the bound: drawn
  EXPECT_EQ(Drawn(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(Drawn("1"), (std::vector<int>{3, 4}));  // the building under entry is left out
  EXPECT_EQ(Drawn("3.0"), (std::vector<int>{1, 4}));
  s.ScrollX = 1;  // scrolled one pixel: building 2 comes in, building 4 goes
  EXPECT_EQ(Drawn(), (std::vector<int>{1, 2, 3}));

  view.ZoomIn();  // zoom 2 halves the margin
  s.ScrollX = 20;
  EXPECT_EQ(Drawn(), (std::vector<int>{1}));
}

TEST_F(OutlineMapTest, AnOutlineWithoutVerticesIsNeverPicked) {
  AddBuilding(s, {}, "A");
  s.CursorX = 0;
  s.CursorY = 0;
  EXPECT_FALSE(outlines::PickBuilding(s, view, common::ClassColour::A));
}

TEST_F(OutlineMapTest, EntryMarks) {
  outlines::EntryPanel panel;
  panel.X[0] = "10";
  panel.Y[0] = "20";
  panel.X[1] = "30.5";
  panel.Y[1] = "20";
  panel.X[2] = "30";
  panel.Y[2] = "40";
  panel.NextVertexText = "1";
  EXPECT_TRUE(outlines::EntryToDraw(panel, view).empty());
  panel.NextVertexText = "2";
  auto marks = outlines::EntryToDraw(panel, view);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].at, (PointD{10, 20}));
  EXPECT_FALSE(marks[0].lineTo);
  panel.NextVertexText = "4";
  view.ZoomIn();
  s.ScrollX = 5;
  marks = outlines::EntryToDraw(panel, view);
  ASSERT_EQ(marks.size(), 3u);                   // lines 1–2 and 2–3, none back to the first
  EXPECT_EQ(marks[0].lineTo, (PointD{51, 40}));  // not rounded
  EXPECT_EQ(marks[1].lineTo, (PointD{50, 80}));
  EXPECT_FALSE(marks[2].lineTo);
  panel.X[1] = "abc";  // a vertex that is no number drops out with its lines
  marks = outlines::EntryToDraw(panel, view);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_FALSE(marks[0].lineTo || marks[1].lineTo);
}

TEST_F(OutlineMapTest, PickTakesTheLowestNumberedBuildingByColourAndPoint) {
  AddBuilding(s, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, "L");
  AddBuilding(s, {{50, 50}, {150, 50}, {150, 150}, {50, 150}}, "M");
  s.CursorX = 75;
  s.CursorY = 75;
  EXPECT_EQ(outlines::PickBuilding(s, view, common::ClassColour::M), 1);  // whatever colour was on top
  s.CursorX = 125;
  EXPECT_EQ(outlines::PickBuilding(s, view, common::ClassColour::M), 2);
  struct NoPick {
    const char* what;
    common::Rgb colour;
  };
  const std::vector<NoPick> nothing = {{"outline", {0, 0, 0}},
                                       {"mark", step_frame::kMarkColour},
                                       {"green", common::ClassColour::Z},
                                       {"background", {255, 255, 255}},
                                       {"almost a class colour", {174, 124, 30}}};
  for (const NoPick& n : nothing) EXPECT_FALSE(outlines::PickBuilding(s, view, n.colour)) << n.what;
  s.CursorX = 300;  // a building colour but no outline there
  EXPECT_FALSE(outlines::PickBuilding(s, view, common::ClassColour::L));

  // A point far outside the widened view is rejected before the angle sum.
  AddBuilding(s, {{5000, 0}, {9000, 0}, {9000, 4000}}, "B");
  EXPECT_FALSE(outlines::get_a1(s, view, 3, 7200, 1000));
  s.ScrollX = 7000;
  s.ScrollY = 800;
  EXPECT_TRUE(outlines::get_a1(s, view, 3, 7200, 1000));
}

}  // namespace
