#include "map/district_painter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/gui_application.h"

namespace map {
namespace {

using common::Rgb;
namespace Colour = common::ClassColour;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};

struct Shape {
  std::string cls;
  std::vector<std::pair<double, double>> points;
};

void Put(const std::vector<Shape>& shapes, std::int32_t& count, common::Table<std::int32_t>& n,
         common::Table<common::VertexRow>& xs, common::Table<common::VertexRow>& ys, common::Table<std::string>& cls) {
  count = static_cast<std::int32_t>(shapes.size());
  common::SizeTable(n, shapes.size());
  common::SizeTable(xs, shapes.size(), common::VertexRow{});
  common::SizeTable(ys, shapes.size(), common::VertexRow{});
  common::SizeTable(cls, shapes.size());
  for (std::size_t k = 1; k <= shapes.size(); ++k) {
    cls[k] = shapes[k - 1].cls;
    n[k] = static_cast<std::int32_t>(shapes[k - 1].points.size());
    for (std::size_t v = 1; v <= shapes[k - 1].points.size(); ++v) {
      xs[k][v] = shapes[k - 1].points[v - 1].first;
      ys[k][v] = shapes[k - 1].points[v - 1].second;
    }
  }
}

std::vector<std::pair<double, double>> Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

class DistrictPainterTest : public ::testing::Test {
 protected:
  void SetUp() override { surface_.SetPictureSize(60, 40); }
  Rgb At(int x, int y) const { return *surface_.Point(x, y); }

  platform::DrawingSurface surface_;
  common::DistrictTables t_;
};

TEST(ClassFills, PolygonsAndCellsByClass) {
  struct Case {
    const char* code;
    Rgb polygon;
    std::optional<Rgb> cell;  // with no colour given for unknown codes
  };
  const Case cases[] = {
      {"A", Colour::A, Colour::A},    {"B", Colour::B, Colour::B},   {"L", Colour::L, Colour::L},
      {"M", Colour::M, Colour::M},    {"E", Colour::E, Colour::E},   {"Z1", Colour::Z, Colour::Z},
      {"Z2", Colour::Z, Colour::Z},   {"C", Colour::C, Colour::C},   {"D", Colour::D, Colour::D},
      {"N", Colour::Z, std::nullopt}, {"", Colour::Z, std::nullopt}, {"Q", Colour::Z, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(PolygonFill(c.code), c.polygon);
    EXPECT_EQ(CellFill(c.code, std::nullopt), c.cell);
  }
  EXPECT_EQ(CellFill("Q", Colour::Z), Colour::Z) << "a view that greens unknown codes";
  EXPECT_EQ(CellFill("N", Colour::Z), std::nullopt) << "open cells never filled";
}

// Buildings in their class colours with black outlines, through the zoom and
// scroll; a later building over an earlier one; skipped ones left out; the
// surface's own pen and fill are left as they were.
TEST_F(DistrictPainterTest, BuildingsThroughTheTransform) {
  Put({{"A", Square(12, 11, 20, 19)},
       {"B", Square(16, 15, 24, 23)},
       {"N", Square(26, 11, 30, 15)},
       {"L", Square(12, 22, 16, 26)}},
      t_.BuildingCount, t_.BuildingVertexCount, t_.BuildingX, t_.BuildingY, t_.BuildingClass);
  surface_.SetForeColor(Rgb{1, 2, 3});
  surface_.SetFillStyle(platform::FillStyle::Transparent);
  surface_.SetDrawWidth(4);
  DistrictPainter painter(surface_, MapTransform{2, 10, 10});
  painter.Buildings(t_, [](int k) { return k == 4; });

  EXPECT_EQ(At(10, 10), Colour::A);  // A spans view (4, 2) to (20, 18)
  EXPECT_EQ(At(4, 2), kBlack);       // its corner (12, 11)
  EXPECT_EQ(At(15, 15), Colour::B);  // B from (12, 10) over A
  EXPECT_EQ(At(36, 6), Colour::Z);   // "N" has no colour of its own
  EXPECT_EQ(At(8, 28), kWhite);      // L skipped
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_EQ(surface_.ForeColor(), (Rgb{1, 2, 3}));
  EXPECT_EQ(surface_.GetFillStyle(), platform::FillStyle::Transparent);
  EXPECT_EQ(surface_.DrawWidth(), 4);

  // The outline alone leaves the inside as it was.
  surface_.Cls();
  painter.Building(t_, 1, std::nullopt, Pen{common::MapColour::ChangedOutline, 1, platform::PenStyle::Solid});
  EXPECT_EQ(At(4, 2), common::MapColour::ChangedOutline);
  EXPECT_EQ(At(20, 18), common::MapColour::ChangedOutline);
  EXPECT_EQ(At(10, 10), kWhite);
  // Records outside the table draw nothing.
  painter.Building(t_, 9, Colour::A, kBlackPen);
  painter.Building(t_, 0, Colour::A, kBlackPen);
}

// Cell boxes include both corners; the grid outlines every box of the range,
// also past the mesh; the fills leave out cells outside the mesh and "N".
TEST_F(DistrictPainterTest, CellsAndTheGrid) {
  t_.MeshClass.Resize(3, 2);
  t_.MeshClass(1, 1) = "A";
  t_.MeshClass(2, 1) = "N";
  t_.MeshClass(3, 1) = "Q";
  t_.MeshClass(1, 2) = "E";
  DistrictPainter painter(surface_, MapTransform{});
  painter.CellFills(t_, CellRange{0, 9, 0, 9}, 10, [](const std::string& c) { return CellFill(c, std::nullopt); });
  EXPECT_EQ(At(0, 0), Colour::A);
  EXPECT_EQ(At(10, 10), Colour::E) << "the corner (10, 10) belongs to both boxes; the later one wins";
  EXPECT_EQ(At(15, 5), kWhite) << "open cell";
  EXPECT_EQ(At(25, 5), kWhite) << "unknown code without a colour";
  EXPECT_EQ(At(15, 15), kWhite);

  surface_.Cls();
  painter.Grid(CellRange{0, 7, 0, 5}, 10);
  for (int v : {0, 10, 20, 30, 40, 50}) EXPECT_EQ(At(v, 5), kRed) << v;
  EXPECT_EQ(At(5, 5), kWhite);

  surface_.Cls();
  DistrictPainter(surface_, MapTransform{2, 5, 0}).Cell(2, 1, 10, common::MapColour::Arrival, false, 2);
  EXPECT_EQ(At(10, 10), common::MapColour::Arrival);  // (10 − 5) × 2
  EXPECT_EQ(At(15, 10), kWhite);
}

// Blocks are outlined in their fill colour, trees are green with black edges,
// roads are lines of the pen's width and intersections filled circles.
TEST_F(DistrictPainterTest, BlocksTreesAndRoads) {
  Put({{"L", Square(2, 2, 12, 12)}}, t_.BlockCount, t_.BlockVertexCount, t_.BlockX, t_.BlockY, t_.BlockClass);
  Put({{"Z1", Square(20, 2, 30, 12)}}, t_.TreeCount, t_.TreeVertexCount, t_.TreeX, t_.TreeY, t_.TreeClass);
  DistrictPainter painter(surface_, MapTransform{});
  painter.Blocks(t_);
  painter.Trees(t_);
  EXPECT_EQ(At(2, 2), Colour::L);
  EXPECT_EQ(At(7, 7), Colour::L);
  EXPECT_EQ(At(20, 2), kBlack);
  EXPECT_EQ(At(25, 7), Colour::Z);

  painter.Road(common::IntersectionRow{5, 30}, common::IntersectionRow{55, 30},
               Pen{common::MapColour::RoadLine, 3, platform::PenStyle::Solid});
  for (int y : {29, 30, 31}) EXPECT_EQ(At(30, y), common::MapColour::RoadLine) << y;
  EXPECT_EQ(At(30, 33), kWhite);
  painter.Circle(45, 20, 4, common::MapColour::Intersection, kBlackPen);
  EXPECT_EQ(At(45, 20), common::MapColour::Intersection);
  EXPECT_EQ(At(45, 16), kBlack);
}

// Shapes given by their points land where the table's shapes do: a polygon
// from points equals the table's polygon, both through a zoom and pre-scaled
// by it at zoom 1 (a zoom made in double precision, such as an overview's
// scale, is used as it is); an open line leaves its ends unjoined.
TEST_F(DistrictPainterTest, ShapesFromPointsDrawAsTheTableShapes) {
  surface_.SetPictureSize(120, 100);
  // At zoom 0.3 every corner falls on a half pixel in double precision (15 × 0.3
  // is 4.5, to even 4) but not in single (4.5000002, to 5).
  const std::vector<std::pair<double, double>> corners{{15, 35}, {95, 15}, {75, 95}, {35, 75}};
  Put({{"A", corners}}, t_.BuildingCount, t_.BuildingVertexCount, t_.BuildingX, t_.BuildingY, t_.BuildingClass);
  const Pen pen{common::MapColour::ChangedOutline, 2, platform::PenStyle::Solid};
  for (double zoom : {1.0, 0.3, 1.0 / 3.0}) {
    SCOPED_TRACE(zoom);
    surface_.Cls();
    DistrictPainter(surface_, MapTransform{zoom}).Building(t_, 1, Colour::A, pen);
    const QImage fromTable = surface_.Image();
    std::vector<QPointF> scaled;
    for (const auto& [x, y] : corners) scaled.emplace_back(x * zoom, y * zoom);
    surface_.Cls();
    DistrictPainter(surface_, MapTransform{}).Polygon(scaled, Colour::A, pen);
    EXPECT_EQ(surface_.Image(), fromTable);
  }

  surface_.Cls();
  DistrictPainter painter(surface_, MapTransform{});
  painter.Polyline({{10, 10}, {50, 10}, {50, 40}}, Pen{kRed, 1, platform::PenStyle::Solid});
  EXPECT_EQ(At(30, 10), kRed);
  EXPECT_EQ(At(50, 25), kRed);
  EXPECT_EQ(At(30, 25), kWhite);
  EXPECT_EQ(At(10, 25), kWhite) << "not closed";
  surface_.Cls();
  painter.Polyline({{10, 10}, {50, 10}}, Pen{kRed, 1, platform::PenStyle::Dot});
  int red = 0;
  for (int x = 10; x <= 50; ++x) red += At(x, 10) == kRed;
  EXPECT_GT(red, 5);
  EXPECT_LT(red, 35) << "dotted";
}

// Boxes include both corners, filled or outlined by the pen's width; text is
// drawn in its colour. The surface's pen and fill are left as they were.
TEST_F(DistrictPainterTest, BoxesAndText) {
  surface_.SetFillStyle(platform::FillStyle::Solid);
  surface_.SetFillColor(Rgb{9, 9, 9});
  surface_.SetForeColor(Rgb{1, 2, 3});
  DistrictPainter painter(surface_, MapTransform{2, 0, 0});
  painter.Box(2, 2, 5, 4, Colour::L, true);  // view (4, 4) to (10, 8)
  EXPECT_EQ(At(4, 4), Colour::L);
  EXPECT_EQ(At(10, 8), Colour::L);
  EXPECT_EQ(At(11, 8), kWhite);
  painter.Box(10, 2, 20, 12, kRed, false, 3);  // view (20, 4) to (40, 24)
  EXPECT_EQ(At(20, 14), kRed);
  EXPECT_EQ(At(21, 14), kRed);
  EXPECT_EQ(At(30, 14), kWhite) << "outlined, not filled";
  EXPECT_EQ(At(40, 24), kRed);

  test_support::EnsureGuiApplication();
  surface_.Cls();
  surface_.SetFontSize(12);
  painter.Text(2, 2, "延焼", kRed);
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) red += At(x, y) == kRed;
  EXPECT_GT(red, 20);
  EXPECT_EQ(surface_.ForeColor(), (Rgb{1, 2, 3}));
  EXPECT_EQ(surface_.FillColor(), (Rgb{9, 9, 9}));
  EXPECT_EQ(surface_.GetFillStyle(), platform::FillStyle::Solid);
  EXPECT_EQ(surface_.DrawWidth(), 1);
}

}  // namespace
}  // namespace map
