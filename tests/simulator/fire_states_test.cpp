// Block and building fire states and the figures of a minute.
#include <gtest/gtest.h>

#include "fire_test_model.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/fire/fire_states.h"

namespace {

using fire_test::MakeModel;
using simulator::Model;

// One block as the test lays it out; AddBlocks numbers the blocks from 1 in list order, so a
// spec's place in the vector decides its block number.
struct BlockSpec {
  int building;
  const char* cls;
  int area;
  std::array<int, 5> links;  // slots 1..4 in elements 1..4
  int cellI, cellJ;          // the cell the block lies in
};

// Buildings 1..buildings of class "A"; blocks as given, each listed in its cell.
void AddBlocks(Model& m, int buildings, const std::vector<BlockSpec>& blocks) {
  // Every building starts as class "A" with ignition minute 0, and the block tables are sized to
  // the number of specs.
  m.BuildingCount = buildings;
  common::SizeTable(m.BuildingClass, buildings, std::string("A"));
  common::SizeTable(m.BuildingIgnitionMinute, buildings, 0);
  m.BlockCount = static_cast<std::int32_t>(blocks.size());
  common::SizeTable(m.BlockBuildingNo, blocks.size());
  common::SizeTable(m.BlockClass, blocks.size());
  common::SizeTable(m.BlockArea, blocks.size());
  common::SizeTable(m.BlockLinks, blocks.size());
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    const BlockSpec& b = blocks[n];
    // The tables are indexed from 1, so the spec at position n (from 0) becomes block n + 1.
    const std::size_t i = n + 1;
    m.BlockBuildingNo[i] = b.building;
    m.BlockClass[i] = b.cls;
    m.BlockArea[i] = b.area;
    for (int s = 1; s <= 4; ++s) m.BlockLinks[i][s] = b.links[s];
    // Cell keys run down each column as (cellI - 1) · MeshRows + cellJ; in a one-row mesh, cell
    // (2, 1) is key 2.
    auto& slots = m.MeshBlocks[static_cast<std::size_t>((b.cellI - 1) * m.MeshRows + b.cellJ)];
    // The block goes into the first empty slot of its cell; if all ten slots are taken, it is
    // listed in no cell.
    for (int s = 1; s <= 10; ++s)
      if (slots[s] == 0) {
        slots[s] = static_cast<std::int32_t>(i);
        break;
      }
  }
}

constexpr std::int32_t kBurning = 508;  // burns out at minute 50

TEST(FireStates, LinksBeforeTheFirstEmptySlot) {
  // Block 1 burnt, links (5, 0, 7, 0): block 5 not burning, block 7 burning.
  // Only slot 1 lies before the first empty slot, so building 1 turns "D".
  Model m = MakeModel(7, 1);
  AddBlocks(m, 3,
            {{1, "A", 10, {0, 5, 0, 7, 0}, 1, 1},
             {2, "A", 10, {0, 2, 0, 0, 0}, 2, 1},
             {2, "A", 10, {0, 3, 0, 0, 0}, 3, 1},
             {2, "A", 10, {0, 4, 0, 0, 0}, 4, 1},
             {3, "A", 10, {0, 5, 0, 0, 0}, 5, 1},
             {3, "A", 10, {0, 6, 0, 0, 0}, 6, 1},
             {3, "A", 10, {0, 7, 0, 0, 0}, 7, 1}});
  // Cell (1,1), which holds block 1, is burnt out (9); cell (7,1), which holds block 7, is
  // burning.
  m.MeshFireStates(1, 1) = 9;
  m.MeshFireStates(7, 1) = kBurning;
  m.ElapsedMinutes = 4;
  simulator::UpdateFireStates(m);
  EXPECT_EQ(m.BlockClass[1], "D");
  EXPECT_EQ(m.BlockClass[7], "C");
  EXPECT_EQ(m.BuildingClass[1], "D");
  // Links (7, 0, 0, 0) with block 7 burning keep the building burning.
  m.BuildingClass[1] = "A";
  m.BlockLinks[1] = {0, 7, 0, 5, 0};
  simulator::UpdateFireStates(m);
  EXPECT_EQ(m.BuildingClass[1], "A");
}

TEST(FireStates, SelfLinkedBlockBurnsOutItsBuilding) {
  Model m = MakeModel(2, 1);
  AddBlocks(m, 1, {{1, "A", 30, {0, 1, 0, 0, 0}, 1, 1}, {1, "A", 40, {0, 2, 0, 0, 0}, 2, 1}});
  m.MeshFireStates(1, 1) = kBurning;
  m.MeshFireStates(2, 1) = kBurning;
  m.ElapsedMinutes = 3;
  simulator::UpdateFireStates(m);
  EXPECT_EQ(m.BuildingClass[1], "C");
  EXPECT_EQ(m.BuildingIgnitionMinute[1], 3);
  // Block 1's cell burns out at minute 4 while block 2's cell keeps burning.
  m.MeshFireStates(1, 1) = 9;
  m.ElapsedMinutes = 4;
  simulator::UpdateFireStates(m);
  EXPECT_EQ(m.BlockClass[1], "D");
  EXPECT_EQ(m.BuildingClass[1], "D") << "turns burnt while another block still burns";
  EXPECT_EQ(m.BuildingIgnitionMinute[1], 3);
  // A burnt building never goes back to burning.
  m.ElapsedMinutes = 5;
  // Nothing changes after minute 4, and the update must keep the burnt class.
  simulator::UpdateFireStates(m);
  EXPECT_EQ(m.BuildingClass[1], "D");
}

TEST(FireStates, ResistantBlockKeepsItsClassAndCountsOnceTheBuildingBurns) {
  // Building 1: block 1 "B" in cell (1,1) listed first, block 2 "A" in cell (2,1).
  Model m = MakeModel(2, 1, 10, {"A", 0.5, 0.9, 0.1, 0});
  // Block 1 is listed first in cell (1,1), so its 30 is passed over before block 2 turns the
  // building "C"; the minute-1 area is 40, not 70.
  AddBlocks(m, 1, {{1, "B", 30, {0, 2, 0, 0, 0}, 1, 1}, {1, "A", 40, {0, 1, 0, 0, 0}, 2, 1}});
  m.MeshFireStates(1, 1) = kBurning;
  m.MeshFireStates(2, 1) = kBurning;
  m.ElapsedMinutes = 1;
  simulator::UpdateFireStates(m);
  EXPECT_EQ(m.BlockClass[1], "B");
  EXPECT_EQ(m.BuildingClass[1], "C");
  EXPECT_EQ(m.LastTally.BuildingArea, 40) << "the B block came before its building turned C";
  EXPECT_EQ(m.LastTally.BuildingCount, 1);
  EXPECT_EQ(m.LastTally.MeshCount, 2);
  EXPECT_EQ(m.LastTally.BurningMeshCount, 2);
  // These figures match cell area times coverage: two lit cells give 2 × 100 × 0.5 = 100, and one
  // burning cell gives 50.
  EXPECT_DOUBLE_EQ(m.LastTally.MeshArea, 100.0);
  m.ElapsedMinutes = 2;
  m.MeshFireStates(1, 1) = 9;
  simulator::UpdateFireStates(m);
  // With the building already burning, block 1's 30 now counts too: 30 + 40 = 70.
  EXPECT_EQ(m.LastTally.BuildingArea, 70);
  EXPECT_EQ(m.LastTally.BurningMeshCount, 1);
  EXPECT_DOUBLE_EQ(m.LastTally.BurningMeshArea, 50.0);
  EXPECT_DOUBLE_EQ(m.LastTally.MeshArea, 100.0);
}

TEST(FireStates, FireStartAtMinuteZeroReadsMinuteOne) {
  Model m = MakeModel(2, 1, 10, {"A", 0.9, 0.9, 0.1, 0});
  AddBlocks(m, 1, {{1, "A", 50, {0, 1, 0, 0, 0}, 1, 1}});
  // This fire start at minute 0 names block 1 and runs through the engine's whole spread step, not
  // only the update.
  fire_test::AddFireStart(m, 1, 1, 0, 1);
  simulator::FireEngine engine;
  for (int t = 0; t <= 2; ++t) {
    m.ElapsedMinutes = static_cast<std::int16_t>(t);
    engine.SpreadStep(m);
    EXPECT_EQ(m.BuildingClass[1], "C") << t;
    EXPECT_EQ(m.BuildingIgnitionMinute[1], t == 0 ? 0 : 1) << t;
  }
}

TEST(FireStates, DisplayTexts) {
  simulator::FireTally tally;
  tally.BuildingCount = 3;
  tally.BuildingArea = 212;
  tally.MeshArea = 123.456;
  tally.BurningMeshArea = 40.125;  // halves to even on the decimal value
  tally.BurningMeshCount = 2;
  tally.MeshCount = 5;
  const auto texts = simulator::DisplayTexts(tally, 35);
  EXPECT_EQ(texts.burntBuildings, "3");
  EXPECT_EQ(texts.burntBuildingArea, "212");
  EXPECT_EQ(texts.elapsedMinutes, "35");
  // 123.456 is shown with two decimals as 123.46.
  EXPECT_EQ(texts.burntCellArea, "123.46");
  EXPECT_EQ(texts.burningLegend, "40.12 (㎡)");
  EXPECT_EQ(texts.burningCells, "2");
  EXPECT_EQ(texts.litCells, "5");
}

TEST(FireStates, NumbersOutsideTheTablesArePassedOver) {
  Model m = MakeModel(2, 1);
  // Block 1 links to 99, beyond the two-block table; block 2 names building 7 in a one-building
  // table and has a negative link.
  AddBlocks(m, 1, {{1, "A", 10, {0, 99, 0, 0, 0}, 1, 1}, {7, "A", 10, {0, -3, 0, 0, 0}, 2, 1}});
  m.MeshBlocks[1][2] = 42;  // a block number beyond the table
  m.MeshFireStates(1, 1) = 9;
  m.MeshFireStates(2, 1) = 9;
  simulator::UpdateFireStates(m);
  EXPECT_EQ(m.BuildingClass[1], "D");
  // Building 1 is counted once, and block 2's out-of-table building is passed over.
  EXPECT_EQ(m.LastTally.BuildingCount, 1);
}

}  // namespace
