// The exact clip that cuts outlines the corner walk cannot, the division of
// changed buildings, and the all-or-nothing replacement of a division's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "mesh_division/finish.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/temp_folder.h"

namespace mesh_division {
namespace {

namespace fs = std::filesystem;
using common::DistrictTables;
using common::VertexRow;

// Pixels per metre for the tests that do not pick their own; with the 10 m cells of District one
// cell is 20 px wide, which is why the U test's cell (2, 1) spans x 20 to 40 and y 0 to 20.
constexpr int kPpm = 2;
// Every table file written or loaded here uses these options, so files written by one step read
// back the same in the next.
const auto kOptions = store::FormatOptions::DataProgram();

// Tables with a mesh of 10 m cells at 2 px/m, every cell "L" at 0.5, and the
// given buildings.
DistrictTables District(int columns, int rows, const std::vector<std::vector<Point>>& buildings,
                        const std::vector<std::string>& classes = {}) {
  // Mesh cells get the rates 0.2, 0.3 and 0.5, which add up to 1 in every cell.
  DistrictTables t;
  t.MeshColumns = columns;
  t.MeshRows = rows;
  t.MeshWidth = 10;
  t.MeshClass.Resize(columns, rows, "L");
  t.MeshCoverage.Resize(columns, rows, 0.5);
  t.MeshRateA.Resize(columns, rows, 0.2);
  t.MeshRateB.Resize(columns, rows, 0.3);
  t.MeshRateC.Resize(columns, rows, 0.5);
  // The tables are indexed from 1, so input building b goes to record b + 1.
  t.BuildingCount = static_cast<int>(buildings.size());
  common::SizeTable(t.BuildingVertexCount, buildings.size());
  common::SizeTable(t.BuildingX, buildings.size(), VertexRow{});
  common::SizeTable(t.BuildingY, buildings.size(), VertexRow{});
  common::SizeTable(t.BuildingClass, buildings.size(), std::string("A"));
  for (std::size_t b = 0; b < buildings.size(); ++b) {
    t.BuildingVertexCount[b + 1] = static_cast<int>(buildings[b].size());
    // When fewer classes than buildings are given, the remaining buildings keep the default "A".
    if (b < classes.size()) t.BuildingClass[b + 1] = classes[b];
    for (std::size_t v = 0; v < buildings[b].size(); ++v) {
      t.BuildingX[b + 1][v + 1] = buildings[b][v].X;
      t.BuildingY[b + 1][v + 1] = buildings[b][v].Y;
    }
  }
  // Runs after the buildings are in place, so the block tables start over for the division that
  // follows.
  ResetBlocks(t);
  return t;
}

// Reads vertices 1 to BlockVertexCount[b] of block b; a block with no vertices gives an empty
// list.
std::vector<Point> BlockPoints(const DistrictTables& t, int b) {
  std::vector<Point> out;
  for (int v = 1; v <= t.BlockVertexCount[b]; ++v) out.push_back({t.BlockX[b][v], t.BlockY[b][v]});
  return out;
}

// Reads building i as it now stands in the tables, so after a division it includes any vertex the
// division moved.
std::vector<Point> Outline(const DistrictTables& t, int i) {
  std::vector<Point> out;
  for (int v = 1; v <= t.BuildingVertexCount[i]; ++v) out.push_back({t.BuildingX[i][v], t.BuildingY[i][v]});
  return out;
}

// Adds the areas of the blocks whose building number is building; it is 0 when no block belongs to
// it.
double BlockAreaSum(const DistrictTables& t, int building) {
  double sum = 0;
  for (int b = 1; b <= t.BlockCount; ++b)
    if (t.BlockBuildingNo[b] == building) sum += PolygonArea(BlockPoints(t, b));
  return sum;
}

TEST(ClipOutlineToCells, AnOutlineEnteringACellTwiceGivesOnePiecePerCellAddingUpToIt) {
  // A U open at the top: its two arms enter the cell (2, 1) from below.
  const std::vector<Point> u = {{25, 5}, {28, 5}, {28, 24}, {32, 24}, {32, 5}, {35, 5}, {35, 30}, {25, 30}};
  std::vector<double> xs, ys;
  for (const Point& p : u) xs.push_back(p.X), ys.push_back(p.Y);
  const auto grid = MakeDivisionGrid(kPpm, 10, 3, 2);
  const auto pieces = ClipOutlineToCells(static_cast<int>(u.size()), xs.data(), ys.data(), grid);
  // The two arms lie apart in cell (2, 1) yet give a single piece there; the second piece is the
  // cross bar in cell (2, 2). Total area is 10 × 25 − 4 × 19 = 174, split as 90 and 84.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].column, 2);
  EXPECT_EQ(pieces[0].row, 1);
  EXPECT_EQ(pieces[1].row, 2);
  double sum = 0;
  for (const auto& p : pieces) {
    EXPECT_LE(p.points.size(), 25u);
    sum += PolygonArea(p.points);
  }
  EXPECT_NEAR(sum, PolygonArea(u), 1e-9);
  // Each arm is 3 px wide and runs 15 px from y 5 to the row line at 20: 2 × 3 × 15 = 90.
  EXPECT_NEAR(PolygonArea(pieces[0].points), 2 * 3 * 15.0, 1e-9);
}

TEST(ClipOutlineToCells, APieceOfMoreThanTwentyFivePointsIsSplitWithinItsCell) {
  // A comb of 8 teeth inside one cell of 40 px: 34 vertices in one cell.
  std::vector<Point> comb = {{2, 38}, {2, 2}};
  for (int k = 0; k < 8; ++k) {
    comb.push_back({3.0 + 4 * k + 2, 2});
    comb.push_back({3.0 + 4 * k + 2, 30});
    comb.push_back({3.0 + 4 * k + 4, 30});
    comb.push_back({3.0 + 4 * k + 4, 2});
  }
  comb.push_back({38, 38});
  std::vector<double> xs, ys;
  for (const Point& p : comb) xs.push_back(p.X), ys.push_back(p.Y);
  // At 4 px/m and 10 m a cell is 40 px, so every comb vertex, between 2 and 38, lies in cell (1,
  // 1) and any split must stay inside it.
  const auto grid = MakeDivisionGrid(4, 10, 2, 2);
  const auto pieces = ClipOutlineToCells(static_cast<int>(comb.size()), xs.data(), ys.data(), grid);
  // More than one piece shows the comb was split even though no grid line crosses it.
  ASSERT_GT(pieces.size(), 1u);
  double sum = 0;
  for (const auto& p : pieces) {
    EXPECT_EQ(p.column, 1);
    EXPECT_EQ(p.row, 1);
    EXPECT_LE(p.points.size(), 25u);
    sum += PolygonArea(p.points);
  }
  // The split pieces must still cover exactly the comb's area, up to rounding.
  EXPECT_NEAR(sum, PolygonArea(comb), 1e-6);
}

// Random star-shaped outlines whose vertices lie on grid lines and corners
// (the nudge then makes some of them touch themselves): every building of at
// least 1 m² gets blocks, each in one cell, and the blocks add up to it.
TEST(DivideBuildingProperty, EveryOutlineWithAreaGetsBlocksThatAddUpToIt) {
  // A fixed seed makes every round, and any failing outline, repeat from run to run.
  std::mt19937 rng(1212);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int clipped = 0, tested = 0;
  for (int round = 0; round < 4000; ++round) {
    const int ppm = pick(1, 3), width = pick(2, 6), cols = pick(2, 6), rows = pick(2, 6);
    const auto grid = MakeDivisionGrid(ppm, width, cols, rows);
    const double s = grid.s;
    const int n = pick(3, 25);
    // The centre is kept at least s from the mesh edges and the radius lies between half s and 3
    // s, so outlines often cross grid lines.
    const double cx = uni(s, s * cols - s), cy = uni(s, s * rows - s);
    const double rmax = uni(s * 0.5, 3 * s);
    std::vector<double> angles(static_cast<std::size_t>(n));
    for (double& a : angles) a = uni(0, 2 * common::kPi);
    // Sorting the angles takes the vertices round the centre in order, so the outline is
    // star-shaped around it.
    std::sort(angles.begin(), angles.end());
    std::vector<Point> outline;
    for (double a : angles) {
      const double r = uni(0.3 * rmax, rmax);
      // Clamping keeps every vertex at least 1 px inside the mesh.
      double x = std::clamp(cx + r * std::cos(a), 1.0, s * cols - 1);
      double y = std::clamp(cy + r * std::sin(a), 1.0, s * rows - 1);
      const int snap = pick(0, 3);  // 0 free, 1 on a column line, 2 on a row line, 3 on a corner
      if (snap == 1 || snap == 3) x = s * std::round(x / s);
      if (snap == 2 || snap == 3) y = s * std::round(y / s);
      // Vertices are rounded to whole pixels after snapping, as stored outlines are.
      outline.push_back({std::round(x), std::round(y)});
    }
    DistrictTables t = District(cols, rows, {outline});
    // District fixes the mesh width at 10; the random width replaces it to match the grid.
    t.MeshWidth = width;
    const BuildingDivision d = DivideBuilding(t, grid, 1, ppm);
    // The area is measured on the outline after the division, since the division may have moved
    // vertices.
    const std::vector<Point> moved = Outline(t, 1);
    const double area = PolygonArea(moved);
    // ppm × ppm square pixels is 1 m²; smaller outlines are not checked.
    if (area < ppm * ppm) continue;
    ++tested;
    std::string text;
    // The moved vertices go into every failure message so a failing outline can be rebuilt by
    // hand.
    for (const Point& q : moved) text += "{" + std::to_string(q.X) + "," + std::to_string(q.Y) + "},";
    ASSERT_NE(d.outcome, DivisionOutcome::Failed) << text;
    if (d.outcome == DivisionOutcome::Clipped) ++clipped;
    ASSERT_GT(t.BlockCount, 0) << text;
    for (int b = 1; b <= t.BlockCount; ++b) {
      // Blocks with no vertices are passed over; each other block must register with Make_B_No.
      if (t.BlockVertexCount[b] == 0) continue;
      ASSERT_EQ(Make_B_No(t, b, ppm), SlotResult::Registered) << "block " << b << " of " << text;
    }
    // Rounding to a tenth of a pixel and the one-pixel corner moves of the cut
    // bound the difference.
    ASSERT_NEAR(BlockAreaSum(t, 1), area, n * (s + 1) + 0.01 * area) << text;
  }
  // Most rounds must give an outline of at least 1 m², and at least one must have taken the
  // Clipped path.
  EXPECT_GT(tested, 2000);
  EXPECT_GT(clipped, 0);  // the fallback was exercised
}

// ---------------------------------------------------------- file sets ----

std::string Bytes(const fs::path& p) {
  // The file is read in binary so comparisons are byte for byte, with line ends included.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FinishDivision, ReplacesTheThreeFilesAndRemovesTheStaleLinkFile) {
  test_support::TempFolder dir;
  // The square from x 12 to 27 crosses the column line at 20 within row 1, giving two blocks.
  auto t = District(3, 2, {{{12, 2}, {27, 2}, {27, 16}, {12, 16}}});
  DivideAllBuildings(t, kPpm, dir.Path());
  // A links file sized to the first division's blocks is written, so the next division has a stale
  // file to remove.
  store::WriteTableFile(
      dir.Path(), common::DataFileCode::File_BlockLinks,
      [&] {
        auto copy = t;
        copy.SizeBlockLinks(copy.BlockCount);
        return copy;
      }(),
      kOptions);
  ASSERT_TRUE(fs::exists(dir.Path() / "建物＿ブロック.csv"));
  // Moving the right edge to x 47 stretches the building across all three columns, hence three
  // blocks below.
  t.BuildingX[1][2] = 47;
  t.BuildingX[1][3] = 47;
  const auto report = DivideAllBuildings(t, kPpm, dir.Path());
  EXPECT_TRUE(report.buildingFaults.empty());
  EXPECT_FALSE(fs::exists(dir.Path() / "建物＿ブロック.csv"));
  EXPECT_EQ(t.BlockCount, 3);
  EXPECT_EQ(store::DataRowCount(dir.Path() / "ブロック＿形態.csv"), 3);
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename());
  // Only the three division files remain, with neither the links file nor any working folder.
  EXPECT_EQ(left.size(), 3u);  // no working folder left behind
}

TEST(FinishDivision, AFailedWriteLeavesTheOldSetWholeAndTheTablesToBeReadAgain) {
  test_support::TempFolder dir;
  auto t = District(3, 2, {{{12, 2}, {27, 2}, {27, 16}, {12, 16}}});
  DivideAllBuildings(t, kPpm, dir.Path());
  t.SizeBlockLinks(t.BlockCount);
  store::WriteTableFile(dir.Path(), common::DataFileCode::File_BlockLinks, t, kOptions);
  // The bytes of all four files are kept to prove the failed division changed none of them.
  std::vector<std::string> before;
  for (const char* f : {"ブロック＿形態.csv", "メッシュ＿ブロック.csv", "メッシュ＿性質.csv", "建物＿ブロック.csv"})
    before.push_back(Bytes(dir.Path() / f));
  // The cell-property file is the last of the three; a class text it cannot
  // hold makes it fail after the other two were written.
  t.BuildingX[1][2] = 47;
  t.BuildingX[1][3] = 47;
  t.MeshClass(2, 1) = "L\"";
  // The write fails after two of the three files were prepared, yet the check below finds every
  // old file unchanged.
  EXPECT_THROW(DivideAllBuildings(t, kPpm, dir.Path()), store::DataFileError);
  int k = 0;
  for (const char* f : {"ブロック＿形態.csv", "メッシュ＿ブロック.csv", "メッシュ＿性質.csv", "建物＿ブロック.csv"})
    EXPECT_EQ(Bytes(dir.Path() / f), before[static_cast<std::size_t>(k++)]) << f;
  // The block tables are left empty, so they must be read again from the files.
  EXPECT_EQ(t.BlockCount, 0);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
  // Exactly the four old files remain, with nothing left over from the failed write.
  EXPECT_EQ(entries, 4u);
}

// ------------------------------------------------ changed buildings ----

// An initial state of three buildings on a 3 x 2 mesh, divided, with its
// status and layout files; and a derived state folder beside it.
struct DataSet {
  // Members initialise in declaration order, so base exists before the two paths are built from
  // it.
  test_support::TempFolder base;
  fs::path initial = base.Path() / "Town" / "初期状態";
  fs::path derived = base.Path() / "Town" / "耐火化";
  DistrictTables initialTables;

  explicit DataSet(std::vector<std::vector<Point>> outlines = {{{3, 3}, {15, 3}, {15, 15}, {3, 15}},
                                                               {{12, 22}, {27, 22}, {27, 36}, {12, 36}},
                                                               {{44, 4}, {58, 4}, {58, 18}, {44, 18}}}) {
    // The status, layout and building files are written first; the division then adds the block
    // files of the initial state.
    fs::create_directories(initial);
    fs::create_directories(derived);
    initialTables = District(3, 2, outlines, {"A", "L", "M"});
    WriteStatus(initial, kPpm);
    store::WriteTableFile(initial, common::DataFileCode::File_MeshLayout, initialTables, kOptions);
    store::WriteTableFile(initial, common::DataFileCode::File_Buildings, initialTables, kOptions);
    DivideAllBuildings(initialTables, kPpm, initial);
    // the division moved no vertex (none lies on a grid line): the stored
    // outlines are those of the table
  }
  // Writes the status with the given scale; the refusal test calls it with 3 to make the initial
  // state's scale differ from kPpm.
  void WriteStatus(const fs::path& folder, int ppm) {
    store::WriteStatusFile(folder / "データ作成状況.csv", common::DataStatus{"Town", folder.filename().string(), ".png",
                                                                             5, 5, static_cast<std::int16_t>(ppm)});
  }
  // The derived state: the initial outlines (as they were written) with the
  // given edits, on the same mesh.
  DistrictTables Derived() const {
    // Starts from the mesh alone and loads the buildings from the initial folder, so the outlines
    // are exactly those written there.
    DistrictTables t = District(3, 2, {});
    store::LoadTableFile(initial, common::DataFileCode::File_Buildings, t, kOptions);
    return t;
  }
};

std::vector<std::vector<Point>> BlocksOf(const DistrictTables& t, int building) {
  std::vector<std::vector<Point>> out;
  for (int b = 1; b <= t.BlockCount; ++b)
    if (t.BlockBuildingNo[b] == building) out.push_back(BlockPoints(t, b));
  return out;
}

TEST(DivideChangedBuildings, UnchangedOutlinesTakeTheirInitialBlocksWithTheirNewClass) {
  DataSet set;
  DistrictTables t = set.Derived();
  t.BuildingClass[2] = "B";  // made fire-resistant
  const auto report = DivideChangedBuildings(t, kPpm, set.derived, set.initial);
  // Entry 0 is the unused slot of the 1-based tables; buildings 1 to 3 each match the initial
  // building of the same number.
  EXPECT_EQ(report.matched, (std::vector<std::int32_t>{0, 1, 2, 3}));
  ASSERT_EQ(t.BlockCount, set.initialTables.BlockCount);
  for (int b = 1; b <= t.BlockCount; ++b) {
    EXPECT_EQ(BlockPoints(t, b), BlockPoints(set.initialTables, b));
    EXPECT_EQ(t.BlockArea[b], set.initialTables.BlockArea[b]);
    EXPECT_EQ(t.BlockBuildingNo[b], set.initialTables.BlockBuildingNo[b]);
    // Points, areas and building numbers are copied from the initial blocks; only the class of
    // building 2's blocks follows its new class.
    EXPECT_EQ(t.BlockClass[b], t.BlockBuildingNo[b] == 2 ? "B" : set.initialTables.BlockClass[b]);
  }
  // With every building matched, the cell-to-block file is written byte for byte as in the initial
  // state.
  EXPECT_EQ(Bytes(set.derived / "メッシュ＿ブロック.csv"), Bytes(set.initial / "メッシュ＿ブロック.csv"));
}

TEST(DivideChangedBuildings, ARemovalRenumbersAndAMovedOrAddedOutlineIsCutAnew) {
  DataSet set;
  DistrictTables init = set.Derived();
  // Building 1 removed; the old building 3 is now 2; a moved copy of the old
  // building 2 becomes 3 (traced from another first vertex).
  DistrictTables t =
      District(3, 2, {Outline(init, 2), Outline(init, 3), {{27, 22}, {27, 36}, {12, 36}, {12, 22}}}, {"L", "M", "A"});
  const auto report = DivideChangedBuildings(t, kPpm, set.derived, set.initial);
  // New 1 and 2 match initial 2 and 3; new 3 has the old building 2's corners from another first
  // vertex and gets 0, so it is divided again.
  EXPECT_EQ(report.matched, (std::vector<std::int32_t>{0, 2, 3, 0}));
  EXPECT_EQ(BlocksOf(t, 1), BlocksOf(set.initialTables, 2));
  EXPECT_EQ(BlocksOf(t, 2), BlocksOf(set.initialTables, 3));
  EXPECT_FALSE(BlocksOf(t, 3).empty());
  // The re-cut building is 15 × 14 = 210 square pixels; its blocks must add up to that within 1.
  EXPECT_NEAR(BlockAreaSum(t, 3), 15.0 * 14.0, 1.0);
  for (int b = 1; b <= t.BlockCount; ++b) EXPECT_NE(t.BlockBuildingNo[b], 0);
}

TEST(DivideChangedBuildings, EqualOutlinesTakeTheLowerInitialOneAndBothCopiesGetItsBlocks) {
  const std::vector<Point> square = {{3, 3}, {15, 3}, {15, 15}, {3, 15}};
  DataSet set({square, square, {{44, 4}, {58, 4}, {58, 18}, {44, 18}}});
  DistrictTables t = District(3, 2, {square, square}, {"A", "A"});
  const auto report = DivideChangedBuildings(t, kPpm, set.derived, set.initial);
  // Both copies match initial building 1, the lower of the two equal initial outlines.
  EXPECT_EQ(report.matched, (std::vector<std::int32_t>{0, 1, 1}));
  EXPECT_EQ(BlocksOf(t, 1), BlocksOf(set.initialTables, 1));
  EXPECT_EQ(BlocksOf(t, 2), BlocksOf(set.initialTables, 1));
}

TEST(DivideChangedBuildings, AnotherLayoutOrScaleOrABrokenInitialFileIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    std::function<void(DataSet&, DistrictTables&)> edit;
  };
  const std::vector<Case> cases = {
      {"mesh width", [](DataSet&, DistrictTables& t) { t.MeshWidth = 5; }},
      {"columns", [](DataSet&, DistrictTables& t) { t.MeshColumns = 4; }},
      {"scale", [](DataSet& s, DistrictTables&) { s.WriteStatus(s.initial, 3); }},
      {"block file",
       [](DataSet& s, DistrictTables&) {
         // Appends a row with too few fields, so the initial block file no longer reads.
         std::ofstream(s.initial / "ブロック＿形態.csv", std::ios::app) << "1,2,3\r\n";
       }},
      {"no layout", [](DataSet& s, DistrictTables&) { fs::remove(s.initial / "メッシュ＿構成.csv"); }},
  };
  for (const Case& c : cases) {
    DataSet set;
    DistrictTables t = set.Derived();
    c.edit(set, t);
    // Every case must be found by the check alone, then refused by the division with nothing
    // written to the derived folder and the outlines left untouched.
    EXPECT_TRUE(ChangedDivisionObstacle(t, kPpm, set.initial).has_value()) << c.name;
    EXPECT_THROW(DivideChangedBuildings(t, kPpm, set.derived, set.initial), ChangedDivisionRefused) << c.name;
    EXPECT_TRUE(fs::is_empty(set.derived)) << c.name;
    EXPECT_EQ(Outline(t, 1), Outline(set.Derived(), 1)) << c.name;
  }
  DataSet set;
  // An untouched data set raises no obstacle, so the cases above fail only through their edits.
  EXPECT_FALSE(ChangedDivisionObstacle(set.Derived(), kPpm, set.initial).has_value());
}

TEST(DivideChangedBuildings, NoBuildingsWritesEmptyBlockFiles) {
  DataSet set;
  DistrictTables t = District(3, 2, {});
  const auto report = DivideChangedBuildings(t, kPpm, set.derived, set.initial);
  EXPECT_EQ(t.BlockCount, 0);
  EXPECT_EQ(store::DataRowCount(set.derived / "ブロック＿形態.csv"), 0);
  // The cell-to-block file still has one row per cell: 3 × 2 = 6.
  EXPECT_EQ(store::DataRowCount(set.derived / "メッシュ＿ブロック.csv"), 6);
}

}  // namespace
}  // namespace mesh_division
