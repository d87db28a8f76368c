// The derived files of the rebuild, step by step on small tables: blocks and
// cell properties, block links, and the tree files.
#include <gtest/gtest.h>

#include "data_change/rebuild.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/view/panel_state.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "tests/support/sim_fixture.h"

namespace data_change {
namespace {

namespace fs = std::filesystem;
using Outline = std::vector<std::pair<double, double>>;

// Fixture for the rebuild steps. Each test fills the model's building or block tables, runs one
// step, then checks the model and the files that step writes into the temporary folder.
class StepsTest : public ::testing::Test {
 protected:
  // 3 x 2 cells of 10 m at 2 px per metre (20 px cells).
  StepsTest() {
    // The mesh spans 60 x 40 px. A 10 x 10 px box covers 25 m², and each cell holds 100 m², so the
    // district is 600 m².
    model.PixelsPerMetre = 2;
    model.MeshColumns = 3;
    model.MeshRows = 2;
    model.MeshWidth = 10;
    // The steps write their CSV files into the context folder, so pointing it at the temporary
    // folder lets Text and DataRowCount read back what the step under test just wrote.
    context.folder = folder.Path();
  }
  // The tables are 1-based with slot 0 unused, so building k of the list lands at index k + 1. An
  // empty list sizes the tables to no buildings.
  void SetBuildings(const std::vector<std::pair<Outline, std::string>>& buildings) {
    model.SizeBuildings(static_cast<std::int32_t>(buildings.size()));
    for (std::size_t k = 0; k < buildings.size(); ++k) {
      model.BuildingVertexCount[k + 1] = static_cast<std::int32_t>(buildings[k].first.size());
      for (std::size_t v = 0; v < buildings[k].first.size(); ++v) {
        model.BuildingX[k + 1][v + 1] = buildings[k].first[v].first;
        model.BuildingY[k + 1][v + 1] = buildings[k].first[v].second;
      }
      model.BuildingClass[k + 1] = buildings[k].second;
    }
  }
  // Decodes the written file from CP932 to UTF-8 so the expectations can use UTF-8 literals. The
  // CRLF line ends are kept, and the row searches below depend on them.
  std::string Text(const char* name) { return platform::Cp932ToUtf8(platform::ReadWholeFile(folder.Path() / name)); }

  sim_fixture::TempFolder folder;
  simulator::Model model;
  RebuildContext context;
};

// Corners run top-left, top-right, bottom-right, bottom-left. With y growing downward this is
// clockwise on screen, the order OrientClockwise keeps.
Outline Box(double left, double top, double right, double bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

TEST_F(StepsTest, ABuildingInOneCellGivesOneBlockWithVerticesToATenth) {
  SetBuildings({{{{4.26, 3.14}, {15.56, 3.14}, {15.56, 12.04}, {4.26, 12.04}}, "A"}});
  BuildBlocksAndMeshProperties(model, context);
  ASSERT_EQ(model.BlockCount, 1);
  EXPECT_EQ(model.BlockVertexCount[1], 4);
  std::vector<std::pair<double, double>> points;
  for (int v = 1; v <= 4; ++v) points.emplace_back(model.BlockX[1][v], model.BlockY[1][v]);
  std::sort(points.begin(), points.end());
  // The points are sorted because only the rounded corner set is checked, not the order or start
  // vertex of the block. Each coordinate is rounded to a tenth: 4.26 → 4.3, 3.14 → 3.1, 15.56 →
  // 15.6, 12.04 → 12.
  EXPECT_EQ(points, (Outline{{4.3, 3.1}, {4.3, 12}, {15.6, 3.1}, {15.6, 12}}));
  EXPECT_EQ(model.BlockArea[1], 25);  // 11.3 x 8.9 px / 4 = 25.1 m²
  // CellNo takes the mesh row count (2) as its third argument. Slot 1 of cell (1, 1) holds block 1
  // because the whole outline lies inside x 0..20, y 0..20.
  EXPECT_EQ(model.MeshBlocks[common::CellNo(1, 1, 2)][1], 1);
  EXPECT_EQ(model.BlockBuildingNo[1], 1);
}

TEST_F(StepsTest, VerticesAreClampedIntoTheMeshAndMovedOffGridLines) {
  // Each building's first vertex sits on a boundary: X = 0 on the mesh edge, X = 20 on the first
  // vertical grid line, and Y = 20 on the first horizontal grid line.
  SetBuildings({{Box(0, 4, 10, 14), "A"}, {Box(20, 24, 30, 34), "A"}, {Box(44, 20, 50, 30), "B"}});
  BuildBlocksAndMeshProperties(model, context);
  EXPECT_EQ(model.BuildingX[1][1], 1);   // X = 0 becomes 1
  EXPECT_EQ(model.BuildingX[2][1], 21);  // on a vertical line: one pixel right
  EXPECT_EQ(model.BuildingY[3][1], 21);  // on a horizontal line: one pixel down
  // After the nudges each outline lies inside a single cell (x 21..30 in column 2, y 21..30 in row
  // 2), so each building gives exactly one block.
  EXPECT_EQ(model.BlockCount, 3);
  // The block is built from the adjusted outline, so its smallest X is the clamped 1, not the
  // original 0.
  EXPECT_EQ(*std::min_element(model.BlockX[1].begin() + 1, model.BlockX[1].begin() + 5), 1);
}

TEST_F(StepsTest, CellPropertiesAreDerivedFromTheBlocksAndWrittenAsComputed) {
  SetBuildings({
      {Box(4, 4, 16, 16), "L"},    // cell (1, 1): 36 m² of L
      {Box(22, 2, 38, 17), "A"},   // cell (2, 1): 60 m² of A ...
      {Box(22, 3, 38, 13), "B"},   // ... and 40 m² of B
      {Box(44, 24, 50, 30), "A"},  // cell (3, 2): 9 m²
      {Box(2, 22, 18, 38), "M"},   // cell (1, 2): 64 m² of M ...
      {Box(3, 23, 17, 37), "M"},   // ... overlapped by 49 m² more
  });
  // Areas are px² / 4. For cell (1, 2), the M boxes give 16 x 16 / 4 = 64 and 14 x 14 / 4 = 49, so
  // 113 m² in a 100 m² cell. That yields coverage 1.13, with the overlap counted twice.
  BuildBlocksAndMeshProperties(model, context);
  struct Expect {
    int i, j;
    CellProperty p;
  } cells[] = {{1, 1, {"L", 0.36, 0.1, 0.8, 0.1}}, {2, 1, {"E", 1, 0.54, 0.14, 0.32}}, {3, 2, {"N", 0.09, 0, 0, 0}},
               {1, 2, {"M", 1.13, 0, 0.35, 0.65}}, {3, 1, {"N", 0, 0, 0, 0}},          {2, 2, {"N", 0, 0, 0, 0}}};
  // Cells (3, 1) and (2, 2) hold no building and must come out open with all shares zero.
  for (const Expect& c : cells) {
    SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j));
    EXPECT_EQ(model.MeshClass(c.i, c.j), c.p.Class);
    EXPECT_DOUBLE_EQ(model.MeshCoverage(c.i, c.j), c.p.Coverage);
    EXPECT_DOUBLE_EQ(model.MeshRateA(c.i, c.j), c.p.RateA);
    EXPECT_DOUBLE_EQ(model.MeshRateB(c.i, c.j), c.p.RateB);
    EXPECT_DOUBLE_EQ(model.MeshRateC(c.i, c.j), c.p.RateC);
  }
  const std::string properties = Text("メッシュ＿性質.csv");
  // Rows end in CRLF, the class is quoted, and the numbers appear as computed (0.09, not rounded
  // to a tenth).
  EXPECT_NE(properties.find("\"N\",0.09,0,0,0\r\n"), std::string::npos);
  EXPECT_NE(properties.find("\"E\",1,0.54,0.14,0.32\r\n"), std::string::npos);
  // Skips the header line and compares the first nine characters of the first data row.
  EXPECT_EQ(Text("メッシュ＿ブロック.csv").substr(Text("メッシュ＿ブロック.csv").find("\r\n") + 2, 9), "\"False\",1");
  // Class-area shares of a 600 m² district: A 60 + 9, L 36, M 64 + 49, B 40.
  EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea)[0], "11.5 ％");
  EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea)[1], "6 ％");
  EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea)[2], "18.83 ％");
  EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea)[3], "6.67 ％");
  EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea)[4], "57 ％");
}

TEST_F(StepsTest, WithoutBuildingsEveryCellIsOpenAndTheWholeDistrictIsRemainder) {
  SetBuildings({});
  BuildBlocksAndMeshProperties(model, context);
  EXPECT_EQ(model.BlockCount, 0);
  // With no buildings the block-outline file has no data rows, but the mesh-block file still has
  // one row per cell (3 x 2 = 6).
  EXPECT_EQ(store::DataRowCount(folder.Path() / "ブロック＿形態.csv"), 0);
  EXPECT_EQ(store::DataRowCount(folder.Path() / "メッシュ＿ブロック.csv"), 6);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(model.MeshClass(i, j), "N");
  // With nothing built, the remainder takes the whole district.
  EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea)[4], "100 ％");
}

TEST_F(StepsTest, BlockLinksFollowTheCoresOfEachBuilding) {
  // The outlines are irrelevant here: only each building's class is read, through the blocks set
  // up below.
  SetBuildings({{Box(1, 1, 2, 2), "A"}, {Box(1, 1, 2, 2), "L"}, {Box(1, 1, 2, 2), "B"}, {Box(1, 1, 2, 2), "A"}});
  const std::vector<std::pair<int, int>> blocks = {{1, 50}, {1, 30}, {1, 20}, {2, 90}, {2, 5},  {2, 5},  {3, 40},
                                                   {3, 40}, {4, 10}, {4, 10}, {4, 10}, {4, 10}, {4, 10}, {4, 10}};
  model.SizeBlocks(static_cast<std::int32_t>(blocks.size()));
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    model.BlockBuildingNo[b + 1] = blocks[b].first;
    model.BlockArea[b + 1] = blocks[b].second;
    // Each block takes its building's class so the link step sees per-block classes without the
    // division step having run.
    model.BlockClass[b + 1] = model.BuildingClass[blocks[b].first];
  }
  BuildBlockLinks(model, context);
  using Slots = common::BlockLinkSlots;
  // Each of building 1's three blocks lists the other two. Building 2's 90 m² block lists none,
  // and its two 5 m² blocks list that block. The blocks of building 3 ("B") and of the six-block
  // building 4 list none.
  const std::vector<Slots> expected = {{0, 2, 3, 0, 0},
                                       {0, 1, 3, 0, 0},
                                       {0, 1, 2, 0, 0},
                                       {0, 0, 0, 0, 0},
                                       {0, 4, 0, 0, 0},
                                       {0, 4, 0, 0, 0},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {}};
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE(b + 1);
    EXPECT_EQ(model.BlockLinks[b + 1], expected[b]);
    EXPECT_EQ(model.BlockLinkCheck[b + 1], "True");
    EXPECT_EQ(model.BlockGroupNo[b + 1], 1);
  }
  EXPECT_EQ(store::DataRowCount(folder.Path() / "建物＿ブロック.csv"), 14);
  // A row holds the block number, the quoted check and four link slots. Block 1 links to blocks 2
  // and 3.
  EXPECT_NE(Text("建物＿ブロック.csv").find("\r\n1,\"True\",2,3,0,0\r\n"), std::string::npos);
}

TEST(RemoveFireStarts, OnlyThoseInClearedBuildingsGo) {
  // Loaded blocks 1..3 of buildings 1, 2, 2; the window cleared building 2.
  simulator::Model loaded;
  // Block 1 belongs to building 1, and blocks 2 and 3 belong to building 2. Only building 2's edit
  // class is "N", so it is the only cleared building.
  loaded.SizeBlocks(3);
  loaded.BlockBuildingNo = {0, 1, 2, 2};
  EditTables e;
  e.SizeBuildings(3);
  e.EditBuildingClass = {"", "A", "N", ""};
  struct Case {
    const char* name;
    std::vector<std::int32_t> blocks, kept;
  } cases[] = {{"none cleared", {1, 1}, {1, 1}},
               {"all cleared", {2, 3}, {}},
               {"mixed, order kept", {2, 1, 3, 1}, {1, 1}},
               {"a block the loaded state does not hold stays", {0, 9, 2}, {0, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulator::Model m;
    // Fire starts are 1-based with an empty slot 0, which is why the vector stays one longer than
    // the count.
    m.FireStarts.assign(c.blocks.size() + 1, simulator::FireStart{});
    for (std::size_t k = 0; k < c.blocks.size(); ++k) {
      m.FireStarts[k + 1].BlockNo = c.blocks[k];
      m.FireStarts[k + 1].IgnitionMinute = static_cast<std::int32_t>(k);
    }
    const std::int32_t removed = RemoveFireStartsInClearedBuildings(m, loaded, e);
    EXPECT_EQ(removed, static_cast<std::int32_t>(c.blocks.size() - c.kept.size()));
    ASSERT_EQ(m.FireStartCount(), static_cast<std::int32_t>(c.kept.size()));
    // The vector itself shrinks to the kept rows plus slot 0; the count alone dropping is not
    // enough.
    ASSERT_EQ(m.FireStarts.size(), c.kept.size() + 1);
    for (std::size_t k = 0; k < c.kept.size(); ++k) EXPECT_EQ(m.FireStarts[k + 1].BlockNo, c.kept[k]);
  }
}

// Every cell starts as "A". Trees 1 ("Z1") and 2 ("Z2") share the box (2,2)-(12,12) px inside cell
// (1, 1). Tree slot 3 stays empty for the refusal test.
class TreeFilesTest : public StepsTest {
 protected:
  TreeFilesTest() {
    model.MeshClass.Resize(3, 2, "A");
    edits.SizeBuildings(1);
    edits.SizeTrees(3);
    for (int t = 1; t <= 2; ++t) {
      edits.EditTreeVertexCount[t] = 4;
      const Outline box = Box(2, 2, 12, 12);
      for (int v = 0; v < 4; ++v) edits.EditTreeX[t][v + 1] = box[v].first, edits.EditTreeY[t][v + 1] = box[v].second;
    }
    edits.EditTreeClass[1] = "Z1";
    edits.EditTreeClass[2] = "Z2";
  }
  void AddRow(int tree, int k, int l, double height, double width, double distance, int rate) {
    const std::int32_t r = edits.EditTreePosCount + 1;
    for (auto* t :
         {&edits.EditTreePosTreeNo, &edits.EditTreePosK, &edits.EditTreePosL, &edits.EditTreePosI, &edits.EditTreePosJ})
      t->resize(r + 1);
    for (auto* t : {&edits.EditTreePosHeight, &edits.EditTreePosWidth, &edits.EditTreePosDistance}) t->resize(r + 1);
    edits.EditTreePosShieldRate.resize(r + 1);
    edits.EditTreePosCount = r;
    edits.EditTreePosTreeNo[r] = tree;
    edits.EditTreePosK[r] = k;
    edits.EditTreePosL[r] = l;
    edits.EditTreePosHeight[r] = height;
    edits.EditTreePosWidth[r] = width;
    edits.EditTreePosDistance[r] = distance;
    edits.EditTreePosShieldRate[r] = static_cast<std::int16_t>(rate);
  }
  EditTables edits;
};

TEST_F(TreeFilesTest, BeltCellsGetTheirFireSourcesAndGreenCellsThemselves) {
  model.MeshClass(2, 1) = "N";  // the right neighbour of (1, 1) is open, (3, 1) is not
  // Walking from (1, 1), the open (2, 1) lets the rightward direction reach (3, 1). The downward
  // directions give (2, 2) and (1, 2), so this one row becomes three.
  AddRow(1, 1, 1, 3, 2.5, 5, 80);
  // Green-area rows keep their own cell as the fire source: (2, 2) and (3, 2) map to themselves.
  AddRow(2, 2, 2, 6, 10, 1, 70);
  AddRow(2, 3, 2, 6, 10, 1, 70);
  // The copy goes through CheckEditTables first, and that checked copy is what WriteTreeFiles
  // consumes.
  EditTables e = edits;
  CheckEditTables(e, model);
  WriteTreeFiles(model, e, context);
  struct Row {
    int tree, k, l, i, j, rate;
  };
  const std::vector<Row> expected = {
      {1, 1, 1, 3, 1, 80}, {1, 1, 1, 2, 2, 80}, {1, 1, 1, 1, 2, 80}, {2, 2, 2, 2, 2, 70}, {2, 3, 2, 3, 2, 70}};
  ASSERT_EQ(model.TreePositionCount, static_cast<std::int32_t>(expected.size()));
  for (std::size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r + 1);
    EXPECT_EQ(model.TreePosTreeNo[r + 1], expected[r].tree);
    EXPECT_EQ(model.TreePosK[r + 1], expected[r].k);
    EXPECT_EQ(model.TreePosL[r + 1], expected[r].l);
    EXPECT_EQ(model.TreePosI[r + 1], expected[r].i);
    EXPECT_EQ(model.TreePosJ[r + 1], expected[r].j);
    EXPECT_EQ(model.TreePosShieldRate[r + 1], expected[r].rate);
  }
  EXPECT_EQ(model.TreePosWidth[1], 2.5);
  EXPECT_EQ(model.TreePosDistance[1], 5);
  EXPECT_EQ(model.TreeCount, 2);
  EXPECT_EQ(model.TreeArea[1], 25);  // 10 x 10 px at 2 px per metre
  EXPECT_TRUE(model.TreesAvailable);
  // The file's column order is tree, K, L, I, J, then distance (5), height (3), width (2.5) and
  // rate. This differs from the order AddRow takes.
  EXPECT_NE(Text("植樹＿位置.csv").find("\r\n1,1,1,3,1,5,3,2.5,80\r\n"), std::string::npos);
}

TEST_F(TreeFilesTest, ACellOpenInEveryDirectionGivesNoRowAndNoTreesWriteNoFile) {
  model.MeshClass.Fill("N");
  AddRow(1, 2, 1, 3, 2, 5, 80);
  // From (2, 1) every direction runs open to the mesh edge, so no fire source and no row result.
  // The two tree outlines are still written.
  WriteTreeFiles(model, edits, context);
  EXPECT_EQ(model.TreeCount, 2);
  EXPECT_EQ(model.TreePositionCount, 0);

  edits.SizeTrees(1);
  edits.SizeTreePositions(0);
  // The files from the first write are removed so the check below shows the second write creates
  // none.
  fs::remove(folder.Path() / "植樹＿形態.csv");
  fs::remove(folder.Path() / "植樹＿位置.csv");
  WriteTreeFiles(model, edits, context);
  EXPECT_FALSE(fs::exists(folder.Path() / "植樹＿形態.csv"));
  EXPECT_FALSE(fs::exists(folder.Path() / "植樹＿位置.csv"));
  EXPECT_EQ(model.TreeCount, 0);
  EXPECT_EQ(model.TreePositionCount, 0);
  EXPECT_FALSE(model.TreesAvailable);
}

TEST_F(TreeFilesTest, RowsNamingNoTreeOrACellOutsideTheMeshAreRefused) {
  // The mesh size is set again here because CheckEditTables tests K and L against these values: K
  // = 4 falls outside the 3 columns, while K = 3 passes.
  model.MeshColumns = 3;
  model.MeshRows = 2;
  AddRow(3, 1, 1, 3, 2, 5, 80);  // tree 3 is the empty slot
  EXPECT_THROW(CheckEditTables(edits, model), RebuildError);
  edits.EditTreePosTreeNo[1] = 1;
  edits.EditTreePosK[1] = 4;
  EXPECT_THROW(CheckEditTables(edits, model), RebuildError);
  edits.EditTreePosK[1] = 3;
  EXPECT_NO_THROW(CheckEditTables(edits, model));
  // A shield rate above 100 is refused.
  edits.EditTreePosShieldRate[1] = 101;
  EXPECT_THROW(CheckEditTables(edits, model), RebuildError);
  // A rate column shorter than the row count is refused rather than read past its end.
  edits.EditTreePosShieldRate.resize(1);
  EXPECT_THROW(CheckEditTables(edits, model), RebuildError);
}

}  // namespace
}  // namespace data_change
