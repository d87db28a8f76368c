#include "mesh_division/division.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/geometry.h"

namespace mesh_division {
namespace {

using common::DistrictTables;
using common::VertexRow;

std::vector<Point> Pts(std::initializer_list<std::pair<double, double>> list) {
  std::vector<Point> out;
  for (auto [x, y] : list) out.push_back({x, y});
  return out;
}

OutlineCut Cut(const std::vector<Point>& outline, const DivisionGrid& grid) {
  std::vector<double> xs, ys;
  for (const Point& p : outline) {
    xs.push_back(p.X);
    ys.push_back(p.Y);
  }
  return CutOutline(static_cast<int>(outline.size()), xs.data(), ys.data(), grid);
}

double ValidArea(const OutlineCut& cut) {
  double sum = 0;
  for (const Piece& p : cut.pieces)
    if (p.valid) sum += PolygonArea(p.points);
  return sum;
}

// Tables with one mesh and the given buildings (class "A" unless given).
DistrictTables Tables(int columns, int rows, int meshWidth, const std::vector<std::vector<Point>>& buildings,
                      const std::string& cls = "A") {
  DistrictTables t;
  t.MeshColumns = columns;
  t.MeshRows = rows;
  t.MeshWidth = meshWidth;
  t.BuildingCount = static_cast<int>(buildings.size());
  common::SizeTable(t.BuildingVertexCount, buildings.size());
  common::SizeTable(t.BuildingX, buildings.size(), VertexRow{});
  common::SizeTable(t.BuildingY, buildings.size(), VertexRow{});
  common::SizeTable(t.BuildingClass, buildings.size(), cls);
  for (std::size_t b = 0; b < buildings.size(); ++b) {
    t.BuildingVertexCount[b + 1] = static_cast<int>(buildings[b].size());
    for (std::size_t v = 0; v < buildings[b].size(); ++v) {
      t.BuildingX[b + 1][v + 1] = buildings[b][v].X;
      t.BuildingY[b + 1][v + 1] = buildings[b][v].Y;
    }
  }
  ResetBlocks(t);
  return t;
}

std::vector<Point> BlockPoints(const DistrictTables& t, int b) {
  std::vector<Point> out;
  for (int v = 1; v <= t.BlockVertexCount[b]; ++v) out.push_back({t.BlockX[b][v], t.BlockY[b][v]});
  return out;
}

TEST(MeshDivision, BuildingInsideOneCellIsOneBlockWithItsOwnVertices) {
  auto t = Tables(3, 3, 10, {Pts({{22.04, 23}, {28, 23.06}, {27, 28.25}})}, "L");
  const auto grid = MakeDivisionGrid(2, 10, 3, 3);
  ASSERT_EQ(MeshDivision(t, grid, 1, 2), DivisionFault::None);
  ASSERT_EQ(t.BlockCount, 1);
  EXPECT_EQ(t.BlockBuildingNo[1], 1);
  EXPECT_EQ(t.BlockClass[1], "L");
  EXPECT_EQ(BlockPoints(t, 1), Pts({{22.0, 23}, {28, 23.1}, {27, 28.2}}));  // one decimal, halves to even
}

TEST(MeshDivision, ClampAndNudgeMoveVerticesIntoTheMeshAndOffTheLines) {
  const auto grid = MakeDivisionGrid(1, 10, 4, 3);  // right edge 40, bottom edge 30
  struct Case {
    double x, y, wantX, wantY;
  } cases[] = {
      {0, 5, 1, 5},   {-7, -2, 1, 1}, {40, 5, 39, 5},   {55, 31, 39, 29},
      {20, 5, 21, 5}, {5, 10, 5, 11}, {20, 30, 21, 29}, {12.5, 7.5, 12.5, 7.5},
  };
  for (const Case& c : cases) {
    VertexRow xs{}, ys{};
    xs[1] = c.x;
    ys[1] = c.y;
    ClampAndNudge(1, xs, ys, grid);
    EXPECT_EQ(xs[1], c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(ys[1], c.wantY) << c.x << "," << c.y;
  }
  // A vertex moved onto another line moves again (cells of one pixel).
  const auto fine = MakeDivisionGrid(1, 1, 10, 10);
  VertexRow xs{}, ys{};
  xs[1] = 3.5;
  ys[1] = 8;
  ClampAndNudge(1, xs, ys, fine, EdgeClamp::NearOnly);
  EXPECT_EQ(ys[1], 11);
  // The division of changed buildings leaves the far limits alone.
  xs[1] = 45.5;
  ys[1] = 2.5;
  ClampAndNudge(1, xs, ys, grid, EdgeClamp::NearOnly);
  EXPECT_EQ(xs[1], 45.5);
}

TEST(MeshDivision, RectangleAcrossOneLineGivesAnEmptySlotThenRightAndLeftParts) {
  // V1 top left, V2 top right, V3 bottom right, V4 bottom left; line x = 20.
  auto t = Tables(3, 2, 10, {Pts({{12, 4}, {27, 4}, {27, 16}, {12, 16}})});
  const auto grid = MakeDivisionGrid(2, 10, 3, 2);
  ASSERT_EQ(MeshDivision(t, grid, 1, 2), DivisionFault::None);
  ASSERT_EQ(t.BlockCount, 3);
  EXPECT_EQ(t.BlockVertexCount[1], 0);
  EXPECT_EQ(t.BlockBuildingNo[1], 0);
  EXPECT_EQ(t.BlockClass[1], "");
  EXPECT_EQ(BlockPoints(t, 2), Pts({{20, 4}, {27, 4}, {27, 16}, {20, 16}}));
  EXPECT_EQ(BlockPoints(t, 3), Pts({{20, 16}, {12, 16}, {12, 4}, {20, 4}}));
  EXPECT_EQ(t.BlockArea[2], 21);  // 84 px² at 2 px/m
  EXPECT_EQ(t.BlockArea[3], 24);
}

TEST(MeshDivision, CoveredCellGetsASquareAfterTheCutPieces) {
  // 3 x 3 cells of 20 px; the building covers the middle cell (2, 2) entirely.
  const auto grid = MakeDivisionGrid(2, 10, 3, 3);
  const auto cut = Cut(Pts({{15, 15}, {45, 15}, {45, 45}, {15, 45}}), grid);
  ASSERT_EQ(cut.fault, DivisionFault::None);
  const Piece& square = cut.pieces.back();
  EXPECT_TRUE(square.valid);
  EXPECT_EQ(square.column, 2);
  EXPECT_EQ(square.row, 2);
  EXPECT_EQ(square.points, Pts({{40, 20}, {20, 20}, {20, 40}, {40, 40}}));  // TR, TL, BL, BR
  int squares = 0;
  for (const Piece& p : cut.pieces) squares += (p.column == 2 && p.row == 2) ? 1 : 0;
  EXPECT_EQ(squares, 1);
  EXPECT_DOUBLE_EQ(ValidArea(cut), 900);
}

TEST(MeshDivision, EdgeThroughAGridCornerGetsTwoCrossingsOnePixelApart) {
  // The edge from (10, 30) to (30, 10) passes the corner (20, 20) going right
  // and up: crossings (19, 20) and (20, 19), and a half-pixel sliver closed
  // over the corner.
  const auto grid = MakeDivisionGrid(1, 20, 2, 2);
  const auto cut = Cut(Pts({{10, 30}, {30, 10}, {35, 35}}), grid);
  ASSERT_EQ(cut.fault, DivisionFault::None);
  EXPECT_EQ(cut.cornerCrossings, 1);
  bool sliver = false;
  for (const Piece& p : cut.pieces) {
    if (!p.valid || p.points.size() != 3) continue;
    if (p.points == Pts({{19, 20}, {20, 19}, {20, 20}})) {
      sliver = true;
      EXPECT_EQ(p.column, 1);
      EXPECT_EQ(p.row, 1);
    }
  }
  EXPECT_TRUE(sliver);
  const double exact = PolygonArea(Pts({{10, 30}, {30, 10}, {35, 35}}));
  EXPECT_NEAR(ValidArea(cut), exact, grid.s + 1);
}

TEST(MeshDivision, ConcavePentagonJoinsTheNearestEntryAndKeepsItsArea) {
  // Joining entries in crossing-list order gave 641 px² here.
  const auto grid = MakeDivisionGrid(2, 10, 3, 3);
  const auto outline = Pts({{19, 27}, {22, 9}, {35, 5}, {36, 36}, {25, 15}});
  ASSERT_DOUBLE_EQ(PolygonArea(outline), 241);
  const auto cut = Cut(outline, grid);
  ASSERT_EQ(cut.fault, DivisionFault::None);
  EXPECT_EQ(cut.cornerCrossings, 0);
  EXPECT_NEAR(ValidArea(cut), 241, 1e-9);
}

TEST(MeshDivision, SteepEdgeThroughACornerKeepsItsCrossingsInTravelOrder) {
  // The right edge (39, 30) -> (41, 130) passes the corner (40, 80) and meets
  // y = 120 at x = 40.8, left of where the corner's vertical crossing moves
  // (x = 41): the crossings go in the order the edge meets the lines.
  const auto grid = MakeDivisionGrid(1, 40, 2, 4);
  const auto outline = Pts({{30, 30}, {39, 30}, {41, 130}, {30, 130}});
  const auto cut = Cut(outline, grid);
  ASSERT_EQ(cut.fault, DivisionFault::None);
  EXPECT_EQ(cut.cornerCrossings, 1);
  for (const Piece& p : cut.pieces) {
    if (!p.valid) continue;
    for (const Point& q : p.points) {
      EXPECT_GE(q.X, grid.GridX[p.column]);
      EXPECT_LE(q.X, grid.GridX[p.column + 1]);
      EXPECT_GE(q.Y, grid.GridY[p.row]);
      EXPECT_LE(q.Y, grid.GridY[p.row + 1]);
    }
  }
  EXPECT_NEAR(ValidArea(cut), PolygonArea(outline), grid.s + 1);
}

TEST(MeshDivision, PieceThatRoundsToALineLeavesAnEmptySlot) {
  // The vertex (19.98, 10) reaches 0.02 px past x = 20 into cell (1, 1); that
  // piece rounds to three points on the line x = 20. It becomes no block
  // (a 1 m² block of no area, lying on the line, in no cell's slots).
  auto t = Tables(3, 2, 10, {Pts({{20.04, 5}, {35, 5}, {35, 15}, {20.04, 15}, {19.98, 10}})});
  const auto grid = MakeDivisionGrid(2, 10, 3, 2);
  ASSERT_EQ(MeshDivision(t, grid, 1, 2), DivisionFault::None);
  ASSERT_EQ(t.BlockCount, 3);
  EXPECT_EQ(t.BlockVertexCount[1], 0);  // the opening stretch
  EXPECT_EQ(t.BlockVertexCount[2], 0);  // the sliver in cell (1, 1)
  EXPECT_EQ(t.BlockBuildingNo[2], 0);
  EXPECT_EQ(t.BlockArea[2], 0);
  EXPECT_EQ(t.BlockVertexCount[3], 6);
  EXPECT_EQ(t.BlockArea[3], 38);  // 150 px² at 2 px/m: 37.5 to even
  const auto report = RegisterAllBlocks(t, 2);
  EXPECT_TRUE(report.unregisteredBlocks.size() == 2 && report.unregisteredBlocks[1] == 2);
  EXPECT_EQ(t.MeshBlocks[common::CellNo(2, 1, 2)][1], 3);
}

TEST(MeshDivision, OutlinesThatCannotBeCutGiveNoBlocksAndAreReported) {
  const auto grid = MakeDivisionGrid(1, 20, 3, 3);
  EXPECT_EQ(Cut(Pts({{5, 5}, {30, 5}, {50, 5}}), grid).fault, DivisionFault::ZeroArea);
  EXPECT_EQ(Cut(Pts({{5, 5}, {30, 5}}), grid).fault, DivisionFault::TooFewVertices);
  EXPECT_EQ(Cut(Pts({{5, 5}, {NAN, 5}, {30, 30}}), grid).fault, DivisionFault::NotFinite);
  EXPECT_EQ(Cut(Pts({{5, 5}, {90, 5}, {30, 30}}), grid).fault, DivisionFault::OutsideMesh);
  // A bow tie: its walk cannot close the pieces.
  const auto bowTie = Cut(Pts({{5, 5}, {55, 55}, {55, 5}, {5, 55}, {5, 30}}), grid);
  EXPECT_TRUE(bowTie.pieces.empty());

  auto t = Tables(3, 3, 20,
                  {Pts({{5, 5}, {30, 5}, {50, 5}}), Pts({{5, 5}, {10, 5}, {10, 10}}),
                   Pts({{5, 5}, {NAN, 20}, {40, 40}}), Pts({{-3, 20}, {70, 20}})});
  EXPECT_EQ(MeshDivision(t, grid, 1, 1), DivisionFault::ZeroArea);
  EXPECT_EQ(t.BlockCount, 0);
  EXPECT_EQ(MeshDivision(t, grid, 2, 1), DivisionFault::None);
  EXPECT_EQ(t.BlockCount, 1);
  // A coordinate that is not a number is reported, not nudged for ever; the
  // other vertices of the building still move off the lines.
  EXPECT_EQ(MeshDivision(t, grid, 3, 1), DivisionFault::NotFinite);
  EXPECT_EQ(t.BuildingY[3][2], 21);
  EXPECT_EQ(t.BuildingX[3][3], 41);
  EXPECT_EQ(t.BlockCount, 1);
  // Too few vertices: reported, its vertices moved into the mesh all the same.
  EXPECT_EQ(MeshDivision(t, grid, 4, 1), DivisionFault::TooFewVertices);
  EXPECT_EQ(t.BuildingX[4][1], 1);
  EXPECT_EQ(t.BuildingX[4][2], 59);
  EXPECT_EQ(t.BuildingY[4][2], 21);
  // A scale and width whose product does not fit a 32-bit side are refused.
  EXPECT_THROW(MakeDivisionGrid(30000, 100000, 3, 3), std::invalid_argument);
}

TEST(MeshDivision, AnticlockwiseOutlineIsCutAsItsReversal) {
  const auto grid = MakeDivisionGrid(2, 10, 3, 3);
  const auto cut = Cut(Pts({{19, 27}, {25, 15}, {36, 36}, {35, 5}, {22, 9}}), grid);
  ASSERT_EQ(cut.fault, DivisionFault::None);
  EXPECT_NEAR(ValidArea(cut), 241, 1e-9);
}

TEST(MeshDivision, PieceOfMoreThan25PointsIsSplitWithinItsCell) {
  // A comb whose teeth cross x = 100 twenty times: the left cell's piece
  // collects 33 points.
  std::vector<Point> outline = Pts({{10, 5}});
  for (int i = 0; i <= 20; ++i) outline.push_back({i % 2 == 0 ? 90.0 : 110.0, 5.0 + 4 * i});
  outline.push_back({10, 85});
  const auto grid = MakeDivisionGrid(1, 100, 2, 1);
  const auto cut = Cut(outline, grid);
  ASSERT_EQ(cut.fault, DivisionFault::None);
  int leftParts = 0;
  for (const Piece& p : cut.pieces) {
    if (!p.valid) continue;
    EXPECT_LE(p.points.size(), 25u);
    leftParts += p.column == 1 ? 1 : 0;
    for (const Point& q : p.points) {
      EXPECT_GE(q.X, grid.GridX[p.column]);
      EXPECT_LE(q.X, grid.GridX[p.column + 1]);
    }
  }
  EXPECT_GE(leftParts, 2);
  EXPECT_NEAR(ValidArea(cut), PolygonArea(outline), 1e-6);
}

TEST(BlockArea, SquareMetresRoundHalfToEvenAndNeverBelowOne) {
  struct Case {
    double baseX;  // right triangle (0,0), (baseX,0), (0,1) at 1 px/m: area baseX / 2
    double want;
  } cases[] = {{0.8, 1}, {3, 2}, {5, 2}, {7, 4}, {0, 1}};
  for (const Case& c : cases) {
    DistrictTables t;
    t.BlockCount = 1;
    common::SizeTable(t.BlockVertexCount, 1, 3);
    common::SizeTable(t.BlockX, 1, VertexRow{});
    common::SizeTable(t.BlockY, 1, VertexRow{});
    t.BlockX[1][2] = c.baseX;
    t.BlockY[1][3] = 1;
    EXPECT_EQ(get_BArea(t, 1, 1), c.want) << c.baseX / 2 << " m²";
  }
}

TEST(CellSlots, BlocksGoToTheFirstFreeSlotOfTheCellHoldingTheirMean) {
  // 2 x 2 cells of 20 px (10 m at 2 px/m).
  auto t = Tables(2, 2, 10, {});
  auto addBlock = [&](std::vector<Point> pts) {
    ++t.BlockCount;
    t.BlockVertexCount.push_back(static_cast<int>(pts.size()));
    t.BlockX.push_back({});
    t.BlockY.push_back({});
    t.BlockArea.push_back(1);
    for (std::size_t v = 0; v < pts.size(); ++v) {
      t.BlockX.back()[v + 1] = pts[v].X;
      t.BlockY.back()[v + 1] = pts[v].Y;
    }
    return t.BlockCount;
  };
  for (int i = 0; i < 11; ++i) addBlock(Pts({{22, 2}, {30, 2}, {30, 8}}));  // cell (2, 1)
  const int onLine = addBlock(Pts({{18, 2}, {22, 2}, {22, 8}, {18, 8}}));   // mean x = 20
  const int lower = addBlock(Pts({{2, 22}, {8, 22}, {8, 30}}));             // cell (1, 2)
  const auto report = RegisterAllBlocks(t, 2);
  const int cell21 = common::CellNo(2, 1, 2);
  for (int s = 1; s <= 10; ++s) EXPECT_EQ(t.MeshBlocks[cell21][s], s);
  EXPECT_EQ(report.overflowedCells, std::vector<std::int32_t>{cell21});
  EXPECT_EQ(report.overflowBlocks, std::vector<std::int32_t>{11});
  EXPECT_EQ(report.unregisteredBlocks, std::vector<std::int32_t>{onLine});
  EXPECT_EQ(t.MeshBlocks[common::CellNo(1, 2, 2)][1], lower);
}

TEST(CellSlots, CoverageFromBlockAreasTurnsSparseCellsOpen) {
  auto t = Tables(2, 1, 10, {});
  t.MeshClass.Resize(2, 1, "L");
  t.MeshCoverage.Resize(2, 1, 0.7);
  t.MeshRateA.Resize(2, 1, 0.1);
  t.MeshRateB.Resize(2, 1, 0.8);
  t.MeshRateC.Resize(2, 1, 0.1);
  t.BlockCount = 3;
  common::SizeTable(t.BlockArea, 3);
  t.BlockArea = {0, 6, 4, 9};
  t.MeshBlocks[1][1] = 1;
  t.MeshBlocks[1][2] = 2;  // 10 m² of 100: coverage 0.1, keeps "L"
  t.MeshBlocks[2][1] = 3;  // 9 m²: "N"
  UpdateMeshCoverage(t);
  EXPECT_DOUBLE_EQ(t.MeshCoverage(1, 1), 0.1);
  EXPECT_EQ(t.MeshClass(1, 1), "L");
  EXPECT_EQ(t.MeshRateB(1, 1), 0.8);
  EXPECT_DOUBLE_EQ(t.MeshCoverage(2, 1), 0.09);
  EXPECT_EQ(t.MeshClass(2, 1), "N");
  EXPECT_EQ(t.MeshRateA(2, 1) + t.MeshRateB(2, 1) + t.MeshRateC(2, 1), 0);
}

// ------------------------------------------------------------ property ----

bool SegmentsCross(const Point& a, const Point& b, const Point& c, const Point& d) {
  auto cross = [](const Point& o, const Point& p, const Point& q) {
    return (p.X - o.X) * (q.Y - o.Y) - (p.Y - o.Y) * (q.X - o.X);
  };
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0) != (d2 > 0) || d1 == 0 || d2 == 0) && ((d3 > 0) != (d4 > 0) || d3 == 0 || d4 == 0)) {
    auto within = [](const Point& p, const Point& q, const Point& r) {
      return std::min(p.X, q.X) <= r.X && r.X <= std::max(p.X, q.X) && std::min(p.Y, q.Y) <= r.Y &&
             r.Y <= std::max(p.Y, q.Y);
    };
    if (d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0) return true;
    return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) || (d3 == 0 && within(a, b, c)) ||
           (d4 == 0 && within(a, b, d));
  }
  return false;
}

bool IsSimple(const std::vector<Point>& poly) {
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      if (SegmentsCross(poly[i], poly[(i + 1) % n], poly[j], poly[(j + 1) % n])) return false;
    }
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += poly[i].X * poly[(i + 1) % n].Y - poly[(i + 1) % n].X * poly[i].Y;
  return s > 0;  // clockwise on screen
}

double SegmentDistance(const Point& a, const Point& b, const Point& p) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double t = std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(a.X + t * dx - p.X, a.Y + t * dy - p.Y);
}

// True when an edge passes through a grid corner and another edge passes
// within a pixel and a half of that corner: the one-pixel moves of the
// corner's crossings can then cross the other edge.
bool CrowdedCorner(const std::vector<Point>& outline, const DivisionGrid& grid) {
  const std::size_t n = outline.size();
  for (std::size_t e = 0; e < n; ++e) {
    const Point& a = outline[e];
    const Point& b = outline[(e + 1) % n];
    for (int i = 1; i <= grid.columns + 1; ++i)
      for (int j = 1; j <= grid.rows + 1; ++j) {
        const Point g{grid.GridX[i], grid.GridY[j]};
        if (SegmentDistance(a, b, g) > 1e-6) continue;
        for (std::size_t f = 0; f < n; ++f)
          if (f != e && SegmentDistance(outline[f], outline[(f + 1) % n], g) <= 1.5) return true;
      }
  }
  return false;
}

TEST(MeshDivisionProperty, RandomClockwiseOutlinesCutIntoTheirCellsAndKeepTheirArea) {
  std::mt19937 rng(20261212);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int outlines = 0, corners = 0, squares = 0, concave = 0, faults = 0;
  while (outlines < 2000) {
    const int ppm = pick(1, 4), width = pick(3, 15);
    const int cols = pick(2, 12), rows = pick(2, 12);
    const auto grid = MakeDivisionGrid(ppm, width, cols, rows);
    const double s = grid.s;
    const double right = s * cols, bottom = s * rows;
    // A star-shaped outline around a random centre: angles ascend, which runs
    // clockwise on screen; equal radii give a convex one.
    const int n = pick(3, 25);
    const bool convex = pick(0, 3) == 0;
    const double cx = uni(2, right - 2), cy = uni(2, bottom - 2);
    const double rmax = uni(2, 5 * s);
    std::vector<double> angles(n);
    for (double& a : angles) a = uni(0, 2 * common::kPi);
    std::sort(angles.begin(), angles.end());
    std::vector<Point> outline;
    const bool whole = pick(0, 1) == 0;  // whole pixels meet grid corners more often
    for (double a : angles) {
      const double r = convex ? rmax : uni(0.2 * rmax, rmax);
      double x = std::clamp(cx + r * std::cos(a), 1.0, right - 1);
      double y = std::clamp(cy + r * std::sin(a), 1.0, bottom - 1);
      if (whole)
        x = std::round(x), y = std::round(y);
      else
        x = std::round(x * 10) / 10, y = std::round(y * 10) / 10;
      outline.push_back({x, y});
    }
    DistrictTables t = Tables(cols, rows, width, {outline});
    ClampAndNudge(n, t.BuildingX[1], t.BuildingY[1], grid);
    std::vector<Point> moved;
    for (int v = 1; v <= n; ++v) moved.push_back({t.BuildingX[1][v], t.BuildingY[1][v]});
    if (!IsSimple(moved) || PolygonArea(moved) < 0.5) continue;
    ++outlines;
    concave += convex ? 0 : 1;

    OutlineCut cut;
    ASSERT_NO_THROW(cut = CutOutline(n, t.BuildingX[1], t.BuildingY[1], grid));
    std::string text;
    for (const Point& q : moved) text += "{" + std::to_string(q.X) + "," + std::to_string(q.Y) + "},";
    if (cut.fault != DivisionFault::None) {
      // Only an edge through a grid corner with another edge within a pixel or
      // so of it may defeat the one-pixel corner moves; it is reported, not cut.
      ASSERT_TRUE(cut.fault == DivisionFault::WalkStuck || cut.fault == DivisionFault::AreaMismatch);
      ASSERT_GT(cut.cornerCrossings, 0) << text;
      ASSERT_TRUE(CrowdedCorner(moved, grid))
          << text << " fault " << static_cast<int>(cut.fault) << " s=" << s << " " << cols << "x" << rows;
      ASSERT_TRUE(cut.pieces.empty());
      ++faults;
      continue;
    }
    corners += cut.cornerCrossings;
    double sum = 0;
    for (const Piece& p : cut.pieces) {
      if (!p.valid) continue;
      ASSERT_GE(p.points.size(), 3u);
      ASSERT_LE(p.points.size(), 25u);
      for (const Point& q : p.points) {
        ASSERT_GE(q.X, grid.GridX[p.column]);
        ASSERT_LE(q.X, grid.GridX[p.column + 1]);
        ASSERT_GE(q.Y, grid.GridY[p.row]);
        ASSERT_LE(q.Y, grid.GridY[p.row + 1]);
      }
      if (p.points.size() == 4 && PolygonArea(p.points) == s * s) ++squares;
      sum += PolygonArea(p.points);
    }
    const double exact = PolygonArea(moved);
    ASSERT_NEAR(sum, exact, cut.cornerCrossings * (s + 1) + 1e-6 * exact)
        << "outline " << outlines << " s=" << s << " cols " << cols << " rows " << rows << ": " << text;

    // The same building through the tables: blocks in their cells, every
    // block of more than two points registered in exactly one slot.
    ASSERT_EQ(MeshDivision(t, grid, 1, ppm), DivisionFault::None);
    const auto report = RegisterAllBlocks(t, ppm);
    // Empty slots (the opening stretch, joined pieces) are dropped by the
    // block file; only blocks with points count.
    for (int b : report.unregisteredBlocks) {
      std::string pts;
      for (int v = 1; v <= t.BlockVertexCount[b]; ++v)
        pts += "(" + std::to_string(t.BlockX[b][v]) + "," + std::to_string(t.BlockY[b][v]) + ") ";
      std::string ol;
      for (const Point& q : moved) ol += "(" + std::to_string(q.X) + "," + std::to_string(q.Y) + ") ";
      ASSERT_LE(t.BlockVertexCount[b], 2) << "block " << b << " s=" << s << " " << pts << "\n outline " << ol;
    }
    std::vector<int> seen(static_cast<std::size_t>(t.BlockCount) + 1, 0);
    std::vector<std::size_t> cellOf(static_cast<std::size_t>(t.BlockCount) + 1, 0);
    for (std::size_t c = 1; c < t.MeshBlocks.size(); ++c)
      for (int slot = 1; slot <= 10; ++slot)
        if (const int b = t.MeshBlocks[c][slot]; b != 0) {
          ++seen[b];
          cellOf[b] = c;
        }
    for (int b = 1; b <= t.BlockCount; ++b) {
      if (t.BlockVertexCount[b] <= 2) continue;
      const bool overflowed =
          std::find(report.overflowBlocks.begin(), report.overflowBlocks.end(), b) != report.overflowBlocks.end();
      ASSERT_EQ(seen[b], overflowed ? 0 : 1) << "block " << b;
      if (overflowed) continue;
      const int i = static_cast<int>((cellOf[b] - 1) / rows) + 1;
      const int j = static_cast<int>((cellOf[b] - 1) % rows) + 1;
      for (int v = 1; v <= t.BlockVertexCount[b]; ++v) {
        ASSERT_GE(t.BlockX[b][v], grid.GridX[i] - 0.05);
        ASSERT_LE(t.BlockX[b][v], grid.GridX[i + 1] + 0.05);
        ASSERT_GE(t.BlockY[b][v], grid.GridY[j] - 0.05);
        ASSERT_LE(t.BlockY[b][v], grid.GridY[j + 1] + 0.05);
      }
    }
  }
  // The sample really exercised concave outlines, corners and covered cells.
  EXPECT_GT(concave, 500);
  EXPECT_GT(corners, 10);
  EXPECT_GT(squares, 100);
  EXPECT_LE(faults, outlines / 200);
}

}  // namespace
}  // namespace mesh_division
