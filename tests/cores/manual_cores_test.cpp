// The manual core setting: the area thresholds of the list and of the map,
// the four boxes, choosing a building with recorded cores, and storing.
#include "cores/manual_cores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/hit_tests.h"
#include "cores/block_links.h"
#include "platform/files/folder_lock.h"
#include "store/data_store.h"
#include "tests/support/save_elsewhere.h"
#include "tests/support/store_fixture.h"

namespace cores {
namespace {

// Buildings of class "L" whose blocks have the given areas, numbered in order.
common::DistrictTables Town(const std::vector<std::vector<std::int32_t>>& areas) {
  common::DistrictTables t;
  t.SizeBuildings(static_cast<std::int32_t>(areas.size()));
  std::int32_t blocks = 0;
  for (const auto& a : areas) blocks += static_cast<std::int32_t>(a.size());
  t.SizeBlocks(blocks);
  std::int32_t b = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    t.BuildingClass[i + 1] = "L";
    for (std::int32_t area : areas[i]) {
      ++b;
      t.BlockBuildingNo[b] = static_cast<std::int32_t>(i) + 1;
      t.BlockArea[b] = area;
      t.BlockClass[b] = "L";
    }
  }
  return t;
}

// Squares of side 10 placed at the given corners, one block each.
void PlaceSquares(common::DistrictTables& t, const std::vector<std::pair<double, double>>& corners) {
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto k = static_cast<std::int32_t>(i) + 1;
    const auto [x, y] = corners[i];
    t.BlockVertexCount[k] = 4;
    const double xs[] = {x, x + 10, x + 10, x}, ys[] = {y, y, y + 10, y + 10};
    for (int v = 0; v < 4; ++v) {
      t.BlockX[k][v + 1] = xs[v];
      t.BlockY[k][v + 1] = ys[v];
    }
  }
}

TEST(ManualCores, TheBlockUnderAPointIsTheLowestNumberedThatHoldsIt) {
  auto t = Town({{50, 50}, {50}});
  PlaceSquares(t, {{0, 0}, {5, 0}, {40, 40}});  // blocks 1 and 2 overlap
  EXPECT_EQ(common::BlockAt(t, 2, 5), 1);
  EXPECT_EQ(common::BlockAt(t, 7, 5), 1);
  EXPECT_EQ(common::BlockAt(t, 12, 5), 2);
  EXPECT_EQ(common::BlockAt(t, 45, 45), 3);
  EXPECT_EQ(common::BlockAt(t, 30, 30), 0);
}

TEST(ManualCores, OnlyBuildingsWithBlocksCountAsUnresolved) {
  auto t = Town({{50}, {}, {20, 30}});
  EXPECT_EQ(CountBuildingsWithBlocks(t, {1, 2, 3}), 2);
  EXPECT_EQ(CountBuildingsWithBlocks(t, {2}), 0);
  EXPECT_EQ(CountBuildingsWithBlocks(t, {}), 0);
}

TEST(ManualCores, ListAndMapThresholdsWithMeshWidthTen) {
  struct Case {
    std::vector<std::int32_t> areas;  // the building's blocks; the first is the one clicked
    Judgement list;
    Judgement map;
  };
  const std::vector<Case> cases = {
      {{12, 38}, Judgement::Accepted, Judgement::RefusedSmall},          // share 0.24, 12 < 20
      {{10, 30, 30, 30}, Judgement::Accepted, Judgement::RefusedSmall},  // share 0.1, area 0.1 × 100
      {{20, 180}, Judgement::Accepted, Judgement::Accepted},             // 20 m² passes the map
      {{19, 21}, Judgement::Accepted, Judgement::RefusedSmall},
      {{9, 91}, Judgement::RefusedSmall, Judgement::RefusedSmall},  // share 0.09, below 10 m²
  };
  for (const Case& c : cases) {
    auto t = Town({c.areas});
    CoreChoice byList = ChooseBuilding(t, 1, 10);
    EXPECT_EQ(ClickListEntry(byList, t, 10, 0), c.list) << c.areas[0];
    EXPECT_EQ(byList.FirstBoxFilled(), c.list == Judgement::Accepted);
    EXPECT_EQ(byList.selected[0], c.list == Judgement::Accepted);
    CoreChoice byMap = ChooseBuilding(t, 1, 10);
    EXPECT_EQ(PickOnMap(byMap, t, 10, 1), c.map) << c.areas[0];
  }
}

TEST(ManualCores, AFifthCoreIsRefusedAndRemovalMovesTheLaterBoxesUp) {
  auto t = Town({{20, 20, 20, 20, 20, 15}});
  CoreChoice c = ChooseBuilding(t, 1, 10);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(ClickListEntry(c, t, 10, p), Judgement::Accepted);
  EXPECT_EQ(ClickListEntry(c, t, 10, 4), Judgement::RefusedFull);
  EXPECT_FALSE(c.selected[4]);
  EXPECT_EQ(PickOnMap(c, t, 10, 6), Judgement::RefusedFull);   // small, and four are set
  EXPECT_EQ(ClickListEntry(c, t, 10, 1), Judgement::Removed);  // block 2
  EXPECT_EQ(c.Cores(), (std::vector<std::int32_t>{1, 3, 4}));
  EXPECT_FALSE(c.boxes[3].has_value());
  // a core of 15 m² leaves by the list, not by the map
  EXPECT_EQ(ClickListEntry(c, t, 10, 5), Judgement::Accepted);
  EXPECT_EQ(PickOnMap(c, t, 10, 6), Judgement::RefusedFull);
  EXPECT_EQ(ClickListEntry(c, t, 10, 5), Judgement::Removed);
  EXPECT_EQ(PickOnMap(c, t, 10, 1), Judgement::Removed);  // 20 m² leaves by the map too
  EXPECT_EQ(c.Cores(), (std::vector<std::int32_t>{3, 4}));
}

TEST(ManualCores, StoringReplacesTheLinksAndFillsTheEmptyBoxesWithZero) {
  auto t = Town({{40, 5, 35, 20}, {50, 50}});
  BuildLinksWithoutCores(t);  // each block linked to itself, "なし"
  CoreChoice c = ChooseBuilding(t, 1, 10);
  // the self links name blocks of the building: they come in as cores where the list rule lets them
  EXPECT_EQ(c.Cores(), (std::vector<std::int32_t>{1, 3, 4}));
  EXPECT_EQ(ClickListEntry(c, t, 10, 3), Judgement::Removed);  // block 4
  StoreCores(t, c);
  const std::vector<common::BlockLinkSlots> expected = {
      {0, 3, 0, 0, 0}, {0, 1, 3, 0, 0}, {0, 1, 0, 0, 0}, {0, 1, 3, 0, 0}};
  for (int b = 1; b <= 4; ++b) {
    EXPECT_EQ(t.BlockLinks[b], expected[static_cast<std::size_t>(b - 1)]) << b;
    EXPECT_EQ(t.BlockLinkCheck[b], "True");
    EXPECT_EQ(t.BlockGroupNo[b], 1);
  }
  EXPECT_EQ(t.BlockLinkCheck[5], "なし");
  // the boxes left empty now hold 0 and count as filled
  EXPECT_EQ(c.boxes[2], std::optional<std::int32_t>(0));
  EXPECT_EQ(ClickListEntry(c, t, 10, 3), Judgement::RefusedFull);
  // choosing the building again shows the stored cores in the order of first appearance
  EXPECT_EQ(ChooseBuilding(t, 1, 10).Cores(), (std::vector<std::int32_t>{3, 1}));
}

TEST(ManualCores, OneBlockIsItsOwnCoreAndABuildingWithoutBlocksHoldsNothingBack) {
  auto t = Town({{30}, {}, {10, 10, 10, 10, 10, 10}});
  EXPECT_EQ(ChooseBuilding(t, 1, 10).Cores(), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(ChooseBuilding(t, 2, 10).blocks.empty());
  EXPECT_EQ(ChooseBuilding(t, 9, 10).building, 0);
  const BlockLinkResult r = BuildBlockLinks(t);
  EXPECT_EQ(r.unresolvedBuildings, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(FirstBuildingWithCheck(t, "False"), 3);
  CoreChoice c = ChooseBuilding(t, 3, 10);
  ClickListEntry(c, t, 10, 0);
  StoreCores(t, c);
  EXPECT_EQ(FirstBuildingWithCheck(t, "False"), 0);
  EXPECT_TRUE(LinksComplete(t));  // building 2 has no rows to finish
}

// Another program saving the state: the opening waits for it, and past the
// wait reads nothing and says so.
TEST(Step6Opening, WaitsForAnotherProgramsSaveAndPastTheWaitReadsNothing) {
  const store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  store_fixture::WriteAll(s);
  store::ClearDataTables(s);
  test_support::ExpectOpeningWaitsForAnotherSave(s, [](store::DataStore& d) { return OpenStep6(d).problem; });
}

}  // namespace
}  // namespace cores
