/*
 * Tests block linking. It covers the overwrite question, the fill without cores in which each
 * block links to itself, and the core rule that takes blocks holding at least a fifth of their
 * building's block area. It also covers the nearest-four choice when more than four blocks
 * qualify, area centroids, refusal of tables shorter than their counts, and the link file round
 * trip. Make builds 1-based tables with row 0 unused. Row reads back link slots 1 to 4 of a block.
 */
#include "cores/block_links.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/temp_folder.h"

namespace cores {
namespace {

using common::DistrictTables;
using Links = std::array<std::int32_t, 4>;

// The default outline is a small triangle, so every block has one even where its shape does not
// matter.
struct BlockSpec {
  int building;
  int area;
  std::vector<std::pair<double, double>> pts = {{0, 0}, {1, 0}, {1, 1}};
};

// Each building gets a vertex count of 4, but its vertex rows are left as default VertexRow
// values. Only Plus gives a building a real outline. Entry j of each argument lands in row j + 1.
DistrictTables Make(const std::vector<std::string>& classes, const std::vector<BlockSpec>& blocks) {
  DistrictTables t;
  t.BuildingCount = static_cast<int>(classes.size());
  common::SizeTable(t.BuildingClass, classes.size());
  common::SizeTable(t.BuildingVertexCount, classes.size(), 4);
  common::SizeTable(t.BuildingX, classes.size(), common::VertexRow{});
  common::SizeTable(t.BuildingY, classes.size(), common::VertexRow{});
  for (std::size_t j = 0; j < classes.size(); ++j) t.BuildingClass[j + 1] = classes[j];
  t.BlockCount = static_cast<int>(blocks.size());
  common::SizeTable(t.BlockBuildingNo, blocks.size());
  common::SizeTable(t.BlockArea, blocks.size());
  common::SizeTable(t.BlockVertexCount, blocks.size());
  common::SizeTable(t.BlockX, blocks.size(), common::VertexRow{});
  common::SizeTable(t.BlockY, blocks.size(), common::VertexRow{});
  common::SizeTable(t.BlockClass, blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    t.BlockBuildingNo[b + 1] = blocks[b].building;
    t.BlockArea[b + 1] = blocks[b].area;
    t.BlockVertexCount[b + 1] = static_cast<int>(blocks[b].pts.size());
    for (std::size_t v = 0; v < blocks[b].pts.size(); ++v) {
      t.BlockX[b + 1][v + 1] = blocks[b].pts[v].first;
      t.BlockY[b + 1][v + 1] = blocks[b].pts[v].second;
    }
  }
  return t;
}

// Slot 0 of BlockLinks is skipped; the four links live in slots 1 to 4.
Links Row(const DistrictTables& t, int b) {
  return {t.BlockLinks[b][1], t.BlockLinks[b][2], t.BlockLinks[b][3], t.BlockLinks[b][4]};
}

TEST(BlockLinks, TheOverwriteIsAskedBeforeARunButNotDuringTheAutomaticCreation) {
  // Without autoCreation the caller gets an OK/Cancel question with an exclamation icon and no
  // notices. With autoCreation the question is dropped, so an automatic run overwrites without
  // asking.
  const common::Outcome asked = AskBeforeLinks({});
  EXPECT_TRUE(asked.Notices.empty());
  EXPECT_EQ(asked.Ask, (common::Question{std::string(kOverwriteQuestion), "注意！", common::QuestionButtons::OkCancel,
                                         common::NoticeIcon::Exclamation}));
  BlockLinkOptions automatic;
  automatic.autoCreation = true;
  const common::Outcome unattended = AskBeforeLinks(automatic);
  EXPECT_TRUE(unattended.Notices.empty());
  EXPECT_FALSE(unattended.Ask);
}

TEST(BlockLinks, WithoutCoresEveryBlockLinksToItself) {
  // Without cores every block gets group 1, the check "なし" and its own number in the first slot.
  DistrictTables t = Make({"A"}, {{1, 5}, {1, 5}, {1, 5}});
  BuildLinksWithoutCores(t);
  for (int b = 1; b <= 3; ++b) {
    EXPECT_EQ(t.BlockGroupNo[b], 1);
    EXPECT_EQ(t.BlockLinkCheck[b], "なし");
    EXPECT_EQ(Row(t, b), (Links{b, 0, 0, 0}));
  }
}

TEST(BlockLinks, CoresAreTheBlocksWithAFifthOfTheArea) {
  // Building 2 ("L"): blocks 11..14 of 40, 5, 35 and 20 m²; shares 0.4, 0.05, 0.35, 0.2.
  std::vector<BlockSpec> blocks;
  // Worked case for building 2: its blocks total 100 m², giving shares 0.4, 0.05, 0.35 and 0.2.
  // Blocks 11, 13 and 14 become cores, with 0.2 counting as enough. Each core links to the other
  // cores, and the non-core block 12 links to all three.
  for (int b = 1; b <= 10; ++b) blocks.push_back({1, 10});
  for (int area : {40, 5, 35, 20}) blocks.push_back({2, area});
  blocks.push_back({3, 50});  // "B": no cores
  blocks.push_back({3, 50});
  blocks.push_back({4, 7});   // a single block: its only core, no link
  blocks.push_back({5, 50});  // 50 / 30 / 20: three cores, the last at exactly 0.2
  blocks.push_back({5, 30});
  blocks.push_back({5, 20});
  blocks.push_back({99, 20});  // names no building
  DistrictTables t = Make({"A", "L", "B", "A", "M"}, blocks);
  // Building 5 is set to "L" after Make, so blocks 18 to 20 (50/30/20) give three cores that each
  // link to the other two.
  t.BuildingClass[5] = "L";
  const BlockLinkResult r = BuildBlockLinks(t);
  // unresolved counts buildings, not blocks. Block 21 names building 99, which is absent, so it is
  // marked "False" yet does not add to the count.
  EXPECT_EQ(r.unresolved, 1);  // building 1: ten blocks of a tenth each
  EXPECT_EQ(r.unresolvedBuildings, std::vector<std::int32_t>{1});
  EXPECT_EQ(t.BlockLinkCheck[1], "False");
  EXPECT_EQ(Row(t, 1), (Links{0, 0, 0, 0}));
  EXPECT_EQ(Row(t, 11), (Links{13, 14, 0, 0}));
  EXPECT_EQ(Row(t, 12), (Links{11, 13, 14, 0}));
  EXPECT_EQ(Row(t, 13), (Links{11, 14, 0, 0}));
  EXPECT_EQ(Row(t, 14), (Links{11, 13, 0, 0}));
  for (int b : {11, 12, 13, 14, 15, 16, 17, 18}) EXPECT_EQ(t.BlockLinkCheck[b], "True") << b;
  EXPECT_EQ(Row(t, 15), (Links{0, 0, 0, 0}));
  EXPECT_EQ(Row(t, 17), (Links{0, 0, 0, 0}));
  EXPECT_EQ(Row(t, 18), (Links{19, 20, 0, 0}));
  EXPECT_EQ(Row(t, 20), (Links{18, 19, 0, 0}));
  EXPECT_EQ(t.BlockLinkCheck[21], "False");
  for (int b = 1; b <= t.BlockCount; ++b) EXPECT_EQ(t.BlockGroupNo[b], 1);
}

// A plus-shaped building of five 10 x 10 squares; the arms are listed first.
DistrictTables Plus(const std::string& cls, int centreArea) {
  // The corners of each square run clockwise on screen, starting top-left.
  auto sq = [](double x, double y) {
    return std::vector<std::pair<double, double>>{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
  };
  DistrictTables t = Make({cls}, {{1, 100, sq(10, 0)},
                                  {1, 100, sq(0, 10)},
                                  {1, 100, sq(20, 10)},
                                  {1, centreArea, sq(10, 10)},
                                  {1, 100, sq(10, 20)}});
  // The building outline traces the twelve outer corners of the plus. Its centroid (15, 15) is
  // also the centre of the middle block, block 4.
  const double xs[] = {10, 20, 20, 30, 30, 20, 20, 10, 10, 0, 0, 10};
  const double ys[] = {0, 0, 10, 10, 20, 20, 30, 30, 20, 20, 10, 10};
  t.BuildingVertexCount[1] = 12;
  for (int v = 0; v < 12; ++v) {
    t.BuildingX[1][v + 1] = xs[v];
    t.BuildingY[1][v + 1] = ys[v];
  }
  return t;
}

// Each of the five blocks holds exactly a fifth, so five qualify, which is more than the four
// slots. By default the building stays unresolved with every block "False".
TEST(BlockLinks, FiveEqualBlocksAwaitTheManualSettingOrTakeTheNearestFour) {
  DistrictTables t = Plus("A", 100);
  EXPECT_EQ(BuildBlockLinks(t).unresolved, 1);
  for (int b = 1; b <= 5; ++b) EXPECT_EQ(t.BlockLinkCheck[b], "False");

  // Automatic: the centre (distance 0), then the arms at equal distances in
  // list order; the last arm links to all four cores.
  EXPECT_EQ(NearestFourBlocks(t, 1, {1, 2, 3, 4, 5}), (std::vector<std::int32_t>{4, 1, 2, 3}));
  // With the first option set, NearestFourBlocks orders blocks by distance from the building
  // centroid: block 4 first at distance 0, then the equally distant arms in list order. Block 5 is
  // left out and links to all four; each core links to the other three.
  EXPECT_EQ(BuildBlockLinks(t, {true, false}).unresolved, 0);
  EXPECT_EQ(Row(t, 5), (Links{4, 1, 2, 3}));
  EXPECT_EQ(Row(t, 4), (Links{1, 2, 3, 0}));
  EXPECT_EQ(Row(t, 1), (Links{4, 2, 3, 0}));
  for (int b = 1; b <= 5; ++b) EXPECT_EQ(t.BlockLinkCheck[b], "True");
}

TEST(BlockLinks, NoCandidateIsUnresolvedOrResolvedWithoutCores) {
  // Six blocks of 10 m² give each a share of 1/6, below a fifth, so none qualifies. Building 2 has
  // no blocks and is still reported.
  std::vector<BlockSpec> six(6, BlockSpec{1, 10});
  DistrictTables t = Make({"L", "A"}, six);  // building 2 has no block
  const BlockLinkResult r = BuildBlockLinks(t);
  EXPECT_EQ(r.unresolvedBuildings, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(BuildBlockLinks(t, {true, false}).unresolved, 0);
  for (int b = 1; b <= 6; ++b) {
    EXPECT_EQ(t.BlockLinkCheck[b], "True");
    EXPECT_EQ(Row(t, b), (Links{0, 0, 0, 0}));
  }
  // The simulator's rebuild leaves cleared buildings alone.
  t.BuildingClass[1] = "N";
  // With both options set, building 1, now of class "N", reports nothing unresolved, and its block
  // 1 ends up marked "False".
  EXPECT_EQ(BuildBlockLinks(t, {true, true}).unresolved, 0);
  EXPECT_EQ(t.BlockLinkCheck[1], "False");
}

TEST(BlockLinks, CentroidsOfDegenerateOutlinesFallBackToTheVertexMean) {
  // The three points are collinear, so the area is zero and the centroid falls back to the mean of
  // the vertices, (4, 4). The 6 by 2 rectangle gives (3, 1) whichever way it is wound.
  const double xs[] = {0, 4, 8}, ys[] = {0, 4, 8};
  const Centroid c = AreaCentroid(3, xs, ys);
  EXPECT_DOUBLE_EQ(c.x, 4);
  EXPECT_DOUBLE_EQ(c.y, 4);
  const double sx[] = {0, 6, 6, 0}, sy[] = {0, 0, 2, 2};
  EXPECT_DOUBLE_EQ(AreaCentroid(4, sx, sy).x, 3);
  const double rx[] = {0, 0, 6, 6}, ry[] = {0, 2, 2, 0};  // other orientation
  EXPECT_DOUBLE_EQ(AreaCentroid(4, rx, ry).y, 1);
  // A five-block building whose outline has no area still gets four cores.
  DistrictTables t = Plus("A", 100);
  // Two vertices enclose no area, yet the five-block building is still resolved with four cores.
  t.BuildingVertexCount[1] = 2;
  EXPECT_EQ(BuildBlockLinks(t, {true, false}).unresolved, 0);
  EXPECT_EQ(t.BlockLinkCheck[5], "True");
}

TEST(BlockLinks, TablesSmallerThanTheirCountsAreRefused) {
  // Tables sized for one block but a count of 3 are refused before any linking. NearestFourBlocks
  // refuses a building or a block past the tables.
  DistrictTables t = Make({"A"}, {{1, 5}});
  t.BlockCount = 3;
  EXPECT_THROW(BuildBlockLinks(t), std::invalid_argument);
  t.BlockCount = 1;
  EXPECT_THROW(NearestFourBlocks(t, 2, {1}), std::out_of_range);
  EXPECT_THROW(NearestFourBlocks(t, 1, {1, 2}), std::out_of_range);
}

TEST(BlockLinks, FileHoldsTheRowsInBlockOrder) {
  const test_support::TempFolder temp;
  const std::filesystem::path& dir = temp.Path();
  DistrictTables t = Make({"L"}, {{1, 40}, {1, 5}, {1, 35}, {1, 20}});
  BuildBlockLinks(t);
  WriteBlockLinkFile(dir, t);
  DistrictTables back;
  // The reader is given the four rows to expect, matching what was written.
  back.BlockCount = 4;
  store::ReadTableFile(dir, common::DataFileCode::File_BlockLinks, back, store::FormatOptions::DataProgram());
  EXPECT_EQ(back.BlockLinks, t.BlockLinks);
  EXPECT_EQ(back.BlockLinkCheck, t.BlockLinkCheck);
}

}  // namespace
}  // namespace cores
