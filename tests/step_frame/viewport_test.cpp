// Map viewport: zoom ladder and refusals, offsets kept in proportion over a
// zoom step, bars of extreme sizes, the widened view window, bringing a point
// into view and the visible cell range.
#include "step_frame/viewport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using step_frame::MapViewport;
using step_frame::ViewSizes;

struct Fixture {
  store::DataStore store;
  MapViewport view{store};
  explicit Fixture(const ViewSizes& sizes) { view.ResetView(sizes); }
};

TEST(MapViewportTest, ResetSetsZoomOneOffsetsZeroAndBars) {
  Fixture f({449, 441, 1004, 304});
  f.store.Zoom = 3;
  f.store.ScrollX = 7;
  f.view.ResetView({449, 441, 1004, 304});
  EXPECT_EQ(f.store.Zoom, 1.0f);
  EXPECT_EQ(f.view.ZoomLabel(), "倍率×1");
  EXPECT_EQ(f.store.ScrollX, 0);
  EXPECT_EQ(f.store.ScrollY, 0);
  EXPECT_EQ(f.view.HScroll(), (step_frame::ScrollBarState{0, 555, 0, 20, 200}));
  EXPECT_EQ(f.view.VScroll().Max, 137);  // |304 − 441|: the frame is larger than the picture
}

TEST(MapViewportTest, ZoomLadderAndLabels) {
  Fixture f({400, 400, 4000, 4000});
  struct Press {
    bool in;
    float zoom;
    std::string label;
  };
  const std::vector<Press> presses = {
      {true, 2.0f, "倍率×2"},           {true, 3.0f, "倍率×3"},           {false, 2.0f, "倍率×2"},
      {false, 1.0f, "倍率×1"},          {false, 1.0f / 2.0f, "倍率×1/2"}, {false, 1.0f / 3.0f, "倍率×1/3"},
      {false, 1.0f / 4.0f, "倍率×1/4"}, {true, 1.0f / 3.0f, "倍率×1/3"},  {true, 1.0f / 2.0f, "倍率×1/2"},
      {true, 1.0f, "倍率×1"},
  };
  for (const Press& p : presses) {
    if (p.in) {
      f.view.ZoomIn();
    } else {
      EXPECT_TRUE(f.view.ZoomOut());
    }
    EXPECT_EQ(f.store.Zoom, p.zoom) << p.label;
    EXPECT_EQ(f.view.ZoomLabel(), p.label);
  }
  for (int k = 0; k < 20; ++k) f.view.ZoomIn();  // no upper limit
  EXPECT_EQ(f.view.ZoomLabel(), "倍率×21");
}

TEST(MapViewportTest, ZoomOutRefusedOnlyWhenSmallerInBothDirections) {
  struct Case {
    const char* name;
    ViewSizes sizes;
    int zoomInsFirst;
    int zoomOutsStanding;  // how many zoom-outs stand before the first refusal
    std::string labelAfter;
  };
  const std::vector<Case> cases = {
      {"half smaller both ways at x1", {449, 441, 600, 600}, 0, 0, "倍率×1"},
      {"x1 already smaller at x2", {449, 441, 300, 300}, 1, 0, "倍率×2"},
      {"narrower but taller", {449, 441, 300, 1500}, 0, 2, "倍率×1/3"},
      {"just as wide at half", {400, 400, 800, 100}, 0, 1, "倍率×1/2"},
  };
  for (const Case& c : cases) {
    Fixture f(c.sizes);
    for (int k = 0; k < c.zoomInsFirst; ++k) f.view.ZoomIn();
    int standing = 0;
    while (f.view.ZoomOut()) ++standing;
    EXPECT_EQ(standing, c.zoomOutsStanding) << c.name;
    EXPECT_EQ(f.view.ZoomLabel(), c.labelAfter) << c.name;
  }
}

TEST(MapViewportTest, RefusedZoomOutKeepsOffsets) {
  Fixture f({449, 441, 600, 600});
  f.view.SetHorizontalValue(151);
  const auto x = f.store.ScrollX;
  EXPECT_FALSE(f.view.ZoomOut());
  EXPECT_EQ(f.store.ScrollX, x);
  EXPECT_EQ(f.store.Zoom, 1.0f);
}

TEST(MapViewportTest, OffsetKeepsBarProportionOverZoomSteps) {
  Fixture f({449, 441, 1004, 2004});  // bar maxima 555 and 1563
  EXPECT_TRUE(f.view.SetHorizontalValue(555));
  EXPECT_EQ(f.store.ScrollX, 555);  // at Max the edge lies at |W_img − W_view|
  f.view.ZoomIn();                  // x2: |1004 − 224.5| = 779.5, halves to even
  EXPECT_EQ(f.view.HScroll().Value, 555);
  EXPECT_EQ(f.view.HScroll().Max, 555);
  EXPECT_EQ(f.store.ScrollX, 780);
  f.view.ZoomIn();  // x3: |1004 − 149.67| = 854.33
  EXPECT_EQ(f.store.ScrollX, 854);

  EXPECT_TRUE(f.view.SetVerticalValue(521));  // a third of 1563
  EXPECT_EQ(f.store.ScrollX, 854);            // the other axis is not touched
  EXPECT_EQ(f.store.ScrollY, 619);            // round(|2004 − 147| / 3) = round(619)
  EXPECT_TRUE(f.view.SetHorizontalValue(111));
  EXPECT_EQ(f.store.ScrollY, 619);
  EXPECT_EQ(f.store.ScrollX, 171);               // round(854.333 × 111 / 555) = round(170.87)
  EXPECT_FALSE(f.view.SetHorizontalValue(111));  // same value: no change, no repaint

  // Zoomed out beyond the picture the window moves off it as the bar advances.
  Fixture g({400, 400, 300, 1200});
  EXPECT_TRUE(g.view.ZoomOut());                // 1/2: 150 x 600, narrower than the frame
  EXPECT_TRUE(g.view.SetHorizontalValue(100));  // Max |300 − 400| = 100
  EXPECT_EQ(g.store.ScrollX, 500);              // |300 − 800|
}

TEST(MapViewportTest, BarsOfNoRangeAndOfRangesBeyondSixteenBits) {
  Fixture equal({449, 441, 449, 1441});
  EXPECT_EQ(equal.view.HScroll().Max, 0);
  EXPECT_FALSE(equal.view.SetHorizontalValue(5));  // held at 0
  equal.view.ZoomIn();
  EXPECT_EQ(equal.store.ScrollX, 0);  // no 0 / 0 on an axis without range
  EXPECT_EQ(step_frame::ScrollOffset(449, 449, 2.0f, 0, 0), 0);

  Fixture huge({449, 441, 100004, 441.4});
  EXPECT_EQ(huge.view.HScroll().Max, 32767);
  EXPECT_EQ(huge.view.VScroll().Max, 0);
  EXPECT_TRUE(huge.view.SetHorizontalValue(32767));
  EXPECT_EQ(huge.store.ScrollX, 99555);  // the bar still reaches the far edge
  EXPECT_TRUE(huge.view.SetHorizontalValue(16384));
  EXPECT_EQ(huge.store.ScrollX, 49779);  // round(99555 × 16384 / 32767)
  EXPECT_TRUE(huge.view.ScrollToPoint(99900, 0));
  EXPECT_EQ(huge.view.HScroll().Value, 32767);
  EXPECT_TRUE(huge.view.ScrollToPoint(50000, 0));
  EXPECT_EQ(huge.view.HScroll().Value, 16383);  // round(16382.69)
}

TEST(MapViewportTest, MappingBetweenViewAndBackground) {
  Fixture f({400, 400, 4000, 4000});
  f.view.ZoomIn();
  f.store.ScrollX = 10;
  f.store.ScrollY = 20;
  f.view.TrackCursor(101.4, 50.5);  // halves to even
  EXPECT_EQ(f.store.CursorX, 101);
  EXPECT_EQ(f.store.CursorY, 50);
  f.store.CursorY = 51;
  EXPECT_EQ(f.view.CursorPoint(), (step_frame::PointD{60.5, 45.5}));
  EXPECT_EQ(f.view.ToView(60.5, 45.5), (step_frame::PointD{101, 51}));
  EXPECT_EQ(f.view.BackgroundSource(), (step_frame::RectD{10, 20, 200, 200}));
  EXPECT_EQ(f.view.SurfaceWidth(), 400);
}

TEST(MapViewportTest, ExtendedViewWindowWidensByAQuarterView) {
  Fixture f({400, 300, 4000, 4000});
  EXPECT_TRUE(f.view.ZoomOut());  // 1/2
  f.store.ScrollX = 100;
  f.store.ScrollY = 50;
  const step_frame::ViewWindow w = f.view.ExtendedViewWindow();
  EXPECT_EQ(w, (step_frame::ViewWindow{-100, 1100, -100, 800}));
  EXPECT_TRUE(w.Contains(-100, 800));  // bounds included
  EXPECT_FALSE(w.Contains(-100.5, 0));
  EXPECT_FALSE(w.Contains(0, 800.5));

  Fixture g({449, 441, 4000, 4000});  // halves to even: 112.25 and 561.25 at zoom 1
  g.store.ScrollX = 0;
  EXPECT_EQ(g.view.ExtendedViewWindow().left, -112);
  EXPECT_EQ(g.view.ExtendedViewWindow().right, 561);
  g.view.ZoomIn();  // zoom 2, 441 / 4 / 2 = 55.125
  EXPECT_EQ(g.view.ExtendedViewWindow().top, -55);
}

TEST(MapViewportTest, ScrollToPointPerAxis) {
  Fixture f({400, 400, 2000, 2000});  // maxima 1600
  EXPECT_TRUE(f.view.ScrollToPoint(500, 1900));
  EXPECT_EQ(f.view.HScroll().Value, 400);   // round(500 / 2000 × 1600)
  EXPECT_EQ(f.view.VScroll().Value, 1600);  // within the last half view
  EXPECT_EQ(f.store.ScrollX, 400);
  EXPECT_FALSE(f.view.ScrollToPoint(500, 1900));  // nothing changes the second time
  EXPECT_TRUE(f.view.ScrollToPoint(200, 1900));   // exactly half a view: value 0
  EXPECT_EQ(f.view.HScroll().Value, 0);
  f.view.ZoomIn();  // at zoom 2 half a view is 100 pixels
  EXPECT_TRUE(f.view.ScrollToPoint(150, 1900));
  EXPECT_EQ(f.view.HScroll().Value, 120);
}

// A coordinate that is not a number names no place: its bar stays where it
// was, the other axis still follows its coordinate; an endless one goes to
// its end.
TEST(MapViewportTest, ScrollToPointKeepsTheBarOfACoordinateThatIsNotANumber) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double x, y;
    bool changed;
    std::int16_t h, v;
  } cases[] = {
      {kNaN, kNaN, false, 400, 800}, {kNaN, 1900, true, 400, 1600}, {500, -kNaN, false, 400, 800},
      {kInf, kNaN, true, 1600, 800}, {-kInf, kNaN, true, 0, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Fixture f({400, 400, 2000, 2000});  // maxima 1600
    ASSERT_TRUE(f.view.ScrollToPoint(500, 1000));
    ASSERT_EQ(f.view.HScroll().Value, 400);
    ASSERT_EQ(f.view.VScroll().Value, 800);
    EXPECT_EQ(f.view.ScrollToPoint(c.x, c.y), c.changed);
    EXPECT_EQ(f.view.HScroll().Value, c.h);
    EXPECT_EQ(f.view.VScroll().Value, c.v);
    EXPECT_EQ(f.store.ScrollX, c.h);
  }
}

TEST(MapViewportTest, VisibleCellRangeRules) {
  // Holder 584 wide (30 columns of 20 pixels), view 204, tall enough to zoom out.
  Fixture f({204, 204, 584, 2000});
  f.store.MeshColumns = 30;
  f.store.MeshRows = 100;
  f.view.UpdateCellRange(step_frame::CellRangeRule::Opening, 20);
  EXPECT_EQ(f.store.ViewFirstColumn, 0);
  EXPECT_EQ(f.store.ViewLastColumn, 11);  // 204 \ 20 + 1
  ASSERT_TRUE(f.view.ZoomOut());
  ASSERT_TRUE(f.view.ZoomOut());  // 1/3
  ASSERT_TRUE(f.view.SetHorizontalValue(380));
  EXPECT_EQ(f.store.ScrollX, 28);
  f.view.UpdateCellRange(step_frame::CellRangeRule::AfterScroll, 20);
  EXPECT_EQ(f.store.ViewFirstColumn, 0);  // 1 .. 31 shifted back by 1
  EXPECT_EQ(f.store.ViewLastColumn, 30);
  ASSERT_TRUE(f.view.ZoomOut());  // 1/4: offset 232
  f.view.UpdateCellRange(step_frame::CellRangeRule::AfterScroll, 20);
  EXPECT_EQ(f.store.ViewFirstColumn, -11);  // 11 .. 52 shifted back by 22
  EXPECT_EQ(f.store.ViewLastColumn, 30);
  EXPECT_EQ(step_frame::ClampToMesh({-11, 30}, 30), (step_frame::CellRange{0, 30}));
  EXPECT_EQ(step_frame::ClampToMesh({31, 40}, 30).first, 1);  // empty: first above last
  EXPECT_EQ(step_frame::ClampToMesh({31, 40}, 30).last, 0);

  // After a zoom there is no shift back; a holder narrower than the view
  // counts by the zoomed holder.
  f.view.UpdateCellRange(step_frame::CellRangeRule::AfterZoom, 20);
  EXPECT_EQ(f.store.ViewFirstColumn, 11);
  EXPECT_EQ(f.store.ViewLastColumn, 52);
  EXPECT_EQ(step_frame::CellRangeAfterZoom(0, 300, 449, 1.0f, 20), (step_frame::CellRange{0, 16}));
  EXPECT_EQ(step_frame::CellRangeAfterZoom(0, 2000, 449, 2.0f, 20), (step_frame::CellRange{0, 12}));
  EXPECT_EQ(step_frame::CellRangeAtOpening(300, 449, 1.0f, 20), (step_frame::CellRange{0, 16}));
  // A cell side of 0 and cells below one view pixel do not divide by zero.
  EXPECT_EQ(step_frame::CellRangeAtOpening(300, 449, 1.0f, 0), (step_frame::CellRange{0, 0}));
  EXPECT_EQ(step_frame::CellRangeAfterScroll(0, 400, 0.1f, 2, 1000), (step_frame::CellRange{0, 401}));
}

}  // namespace
