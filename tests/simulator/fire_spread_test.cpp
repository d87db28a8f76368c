// The spread step: visiting order, the downwind jump, scheduling rules, cells
// that never ignite by spread, the green-area switch, the fire-start hold,
// distances by the wind-relative index, and sound behaviour where the
// formulas have no value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fire_test_model.h"
#include "simulator/fire/heat_received.h"
#include "simulator/fire/spread_step.h"

namespace {

using fire_test::AddFireStart;
using fire_test::CellProperties;
using fire_test::MakeModel;
using fire_test::SetCell;
using simulator::Model;
using simulator::SpreadWork;

// Runs the spread step for minutes 0..last.
void RunMinutes(Model& m, SpreadWork& work, int last) {
  for (int t = 0; t <= last; ++t) {
    m.ElapsedMinutes = static_cast<std::int16_t>(t);
    work.Run(m);
  }
}

// Inputs that make spread times exact: wind 0 m/s (K = 1), gap 0 and size 8,
// so that a pair spreads across the wind at 8·a′·8 / 6 m/min.
void ExactInputs(Model& m, double wood) {
  m.MeshWoodEquivalent.Fill(wood);
  m.MeshBuildingSize.Fill(8);
  m.MeshBuildingGap.Fill(0);
}

TEST(FireSpread, DownwindJumpOverOpenGroundOnly) {
  // Wind 北: straight downwind is the cell below. Source (2, 2); open ground
  // below it and to its right.
  Model m = MakeModel(4, 5, 10, {}, "北", 5);
  SetCell(m, 2, 3, {"N", 0, 0, 0, 0});
  SetCell(m, 3, 2, {"N", 0, 0, 0, 0});
  simulator::PrepareCellInputs(m);
  AddFireStart(m, 2, 2);
  SpreadWork work;
  RunMinutes(m, work, 1);  // the fire start spreads in minute 1
  EXPECT_NE(m.MeshFireStates(2, 4), 0) << "the jump cell two rows below takes the fire";
  EXPECT_EQ(m.MeshFireStates(2, 3), 0) << "open ground never burns";
  EXPECT_EQ(m.MeshFireStates(3, 2), 0);
  EXPECT_EQ(m.MeshFireStates(4, 2), 0) << "no jump across the wind";
}

TEST(FireSpread, SpreadTimesRoundHalfToEven) {
  // Across the wind (k = 4, east under 北) with exact speed 8 m/min: the width
  // decides the spread time w / 8.
  struct Case {
    int width;
    std::int32_t codeAfterMinute1;  // target after the spread step of minute 1
  } cases[] = {
      {8, -1},   // 1.0 minute: ignites in the same minute (burning, checked below)
      {12, 37},  // 1.5 rounds to 2: pending at minute 3
      {20, 37},  // 2.5 rounds to 2 (halves to even)
      {28, 57},  // 3.5 rounds to 4: pending at minute 5
  };
  for (const Case& c : cases) {
    Model m = MakeModel(2, 1, c.width, {}, "北", 0);
    ExactInputs(m, 6);
    AddFireStart(m, 1, 1);
    SpreadWork work;
    RunMinutes(m, work, 1);
    if (c.codeAfterMinute1 < 0) {
      EXPECT_TRUE(simulator::IsBurning(m.MeshFireStates(2, 1))) << c.width;
      EXPECT_EQ(m.MeshIgnitionMinute(2, 1), 1);
    } else {
      EXPECT_EQ(m.MeshFireStates(2, 1), c.codeAfterMinute1) << c.width;
    }
  }
}

TEST(FireSpread, ScheduledMinuteKeptAgainstLaterFasterSource) {
  // Row of three cells under 北: (1,1) and (3,1) burn, (2,1) between them is
  // reached by (1,1) first (east, k = 4) and then by (3,1) (west, k = 8).
  // Width 8, exact speeds: spread time 6 / a′ with a′ the mean wood equivalent.
  struct Case {
    double secondWood;
    std::int32_t expected;
  } cases[] = {
      {5.5, 77},  // second source 2 minutes: the scheduled minute 7 stays
      {11.5, 6},  // second source 1 minute: ignites at once (code 6 until the update pass)
  };
  for (const Case& c : cases) {
    Model m = MakeModel(3, 1, 8, {}, "北", 0);
    ExactInputs(m, 0);
    m.MeshWoodEquivalent(1, 1) = 1.5;  // with the target's 0.5: a′ = 1, 6 minutes
    m.MeshWoodEquivalent(2, 1) = 0.5;
    m.MeshWoodEquivalent(3, 1) = c.secondWood;
    AddFireStart(m, 1, 1);
    AddFireStart(m, 3, 1);
    SpreadWork work;
    RunMinutes(m, work, 1);
    if (c.expected == 6)  // set to 6 in the spread pass, burning after the update pass
      EXPECT_TRUE(simulator::IsBurning(m.MeshFireStates(2, 1)));
    else
      EXPECT_EQ(m.MeshFireStates(2, 1), c.expected);
  }
  // The first source alone schedules the same minute.
  Model m = MakeModel(3, 1, 8, {}, "北", 0);
  ExactInputs(m, 0);
  m.MeshWoodEquivalent(1, 1) = 1.5;
  m.MeshWoodEquivalent(2, 1) = 0.5;
  AddFireStart(m, 1, 1);
  SpreadWork work;
  RunMinutes(m, work, 1);
  EXPECT_EQ(m.MeshFireStates(2, 1), 77);
}

TEST(FireSpread, ResistantCellsNeverIgniteBySpread) {
  Model m = MakeModel(3, 3, 10, {}, "北", 5);
  SetCell(m, 1, 2, {"B", 0.4, 0, 0.2, 0.8});
  SetCell(m, 3, 2, {"M", 0.4, 0, 0.35, 0.65});
  SetCell(m, 2, 1, {"E", 0.4, 0.3, 0.39, 0.31});
  SetCell(m, 2, 3, {"E", 0.4, 0.4, 0.3, 0.3});
  simulator::PrepareCellInputs(m);
  AddFireStart(m, 2, 2);
  SpreadWork work;
  RunMinutes(m, work, 40);
  EXPECT_EQ(m.MeshFireStates(1, 2), 0);
  EXPECT_EQ(m.MeshFireStates(3, 2), 0);
  EXPECT_EQ(m.MeshFireStates(2, 1), 0) << "fire-resistant share above 0.3";
  EXPECT_NE(m.MeshFireStates(2, 3), 0) << "exactly 0.3 can burn";
  // A fire start on a "B" cell still burns.
  Model b = MakeModel(1, 1, 10, {"B", 0.4, 0, 0.2, 0.8}, "北", 5);
  AddFireStart(b, 1, 1);
  SpreadWork w2;
  RunMinutes(b, w2, 0);
  EXPECT_TRUE(simulator::IsBurning(b.MeshFireStates(1, 1)));
}

TEST(FireSpread, GreenSwitchKeepsJumpIntoGreen) {
  // Source (1,1); green cell beside it (2,1); open ground below (1,2) and a
  // green cell beyond it (1,3). With "従来通り" the green neighbour is never a
  // target, but the jump still reaches the green cell beyond open ground.
  for (int rule : {0, 1}) {
    Model m = MakeModel(2, 4, 10, {}, "北", 5);
    SetCell(m, 2, 1, {"Z2", 0.4, 0.5, 0.5, 0});
    SetCell(m, 1, 2, {"N", 0, 0, 0, 0});
    SetCell(m, 2, 2, {"N", 0, 0, 0, 0});
    SetCell(m, 1, 3, {"Z2", 0.4, 0.5, 0.5, 0});
    simulator::PrepareCellInputs(m);
    m.GreenSpreadRule = static_cast<std::int16_t>(rule);
    AddFireStart(m, 1, 1);
    SpreadWork work;
    RunMinutes(m, work, 30);
    EXPECT_EQ(m.MeshFireStates(2, 1) != 0, rule == 1) << rule;
    EXPECT_NE(m.MeshFireStates(1, 3), 0) << rule;
  }
}

TEST(FireSpread, GreenTargetsNeedMoreHeat) {
  // Diagonally downwind (k = 5) at 14 m the received temperature is 483.86 °C
  // for a built target and 445.26 °C for a green-area target (received at 4 m):
  // above 400, below 500.
  struct Case {
    const char* cls;
    bool reached;
  } cases[] = {{"A", true}, {"Z2", false}};
  for (const Case& c : cases) {
    Model m = MakeModel(3, 3, 10, {}, "北", 3);
    SetCell(m, 3, 3, {c.cls, 0.4, 0.5, 0.5, 0});
    simulator::PrepareCellInputs(m);
    m.SpreadJudgement = simulator::kSpeedAndHeat;
    AddFireStart(m, 2, 2);
    SpreadWork work;
    RunMinutes(m, work, 1);
    EXPECT_EQ(m.MeshFireStates(3, 3) != 0, c.reached) << c.cls;
  }
}

TEST(FireSpread, FireStartHoldOnABurningCell) {
  // Coverage 0: burn duration 0, so the cell would burn out at minute 1.
  for (bool second : {false, true}) {
    Model m = MakeModel(2, 1, 8, {"A", 0, 0.9, 0.1, 0}, "北", 0);
    ExactInputs(m, 12);  // 0.5 minutes across the wind
    AddFireStart(m, 1, 1, 0);
    if (second) AddFireStart(m, 1, 1, 1);
    SpreadWork work;
    RunMinutes(m, work, 1);
    if (second) {
      EXPECT_TRUE(simulator::IsBurning(m.MeshFireStates(1, 1)));
      EXPECT_EQ(m.MeshFireStates(2, 1), 0);
    } else {
      EXPECT_EQ(m.MeshFireStates(1, 1), 9);
      EXPECT_TRUE(simulator::IsBurning(m.MeshFireStates(2, 1)));
    }
  }
}

TEST(FireSpread, BurnOutResetsPendingNeighbours) {
  // The source burns out at minute 1 (coverage 0) before its slow target ignites.
  Model m = MakeModel(2, 1, 8, {"A", 0, 0.9, 0.1, 0}, "北", 0);
  ExactInputs(m, 1);  // 6 minutes across the wind
  AddFireStart(m, 1, 1);
  SpreadWork work;
  RunMinutes(m, work, 1);
  EXPECT_EQ(m.MeshFireStates(1, 1), 9);
  EXPECT_EQ(m.MeshFireStates(2, 1), 0);
}

TEST(FireSpread, DistanceByIndexUnderDiagonalWind) {
  // Wind 北東: straight downwind (k = 6) is the south-west corner cell, at w;
  // k = 5 is the cell to the south, at w·√2. The log shows the received
  // temperature at the whole-metre distance of each.
  Model m = MakeModel(3, 3, 10, {}, "北東", 3);
  m.SpreadJudgement = simulator::kSpeedAndHeat;
  m.TreesEnabled = simulator::kTrue;
  m.SaveResults = true;
  AddFireStart(m, 2, 2);
  SpreadWork work;
  RunMinutes(m, work, 1);
  const auto& log = work.HeatLog();
  ASSERT_FALSE(log.empty());
  bool sawCorner = false, sawSouth = false;
  for (const auto& row : log) {
    if (row.targetI == 1 && row.targetJ == 3) {
      EXPECT_EQ(row.k, 6);
      EXPECT_EQ(row.value, simulator::ReceivedTemperatureValue({6, 10, false, false}, 10, 3, 0, nullptr));
      sawCorner = true;
    }
    if (row.targetI == 2 && row.targetJ == 3) {
      EXPECT_EQ(row.k, 5);
      EXPECT_EQ(row.value, simulator::ReceivedTemperatureValue({5, 14, false, false}, 10, 3, 0, nullptr));
      sawSouth = true;
    }
    EXPECT_EQ(row.minute, 1);
  }
  EXPECT_TRUE(sawCorner);
  EXPECT_TRUE(sawSouth);
}

TEST(FireSpread, NoValueMeansNoSpread) {
  // Cells without wood (wood equivalent 0) and winds below 2 m/s from an old
  // condition file: every code stays a valid state and nothing spreads from a
  // pair without wood.
  for (int speed : {0, 1, 2}) {
    for (int judgement = 0; judgement <= 4; ++judgement) {
      Model m = MakeModel(5, 5, 10, {}, "北", speed);
      m.SpreadJudgement = static_cast<std::int16_t>(judgement);
      m.MeshWoodEquivalent.Fill(0);
      m.MeshWoodEquivalent(3, 3) = 0.8;  // the fire start has wood, its neighbours none
      AddFireStart(m, 3, 3);
      SpreadWork work;
      RunMinutes(m, work, 10);
      for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
          const std::int32_t code = m.MeshFireStates(i, j);
          EXPECT_TRUE(code == 0 || code == 6 || code == 9 || code % 10 == 7 || code % 10 == 8) << code;
        }
      // Pairs with the fire start have a′ = 0.4: they spread; pairs of two cells
      // without wood never do.
      EXPECT_EQ(m.MeshFireStates(1, 1), 0) << speed << " " << judgement;
    }
  }
}

TEST(FireSpread, TablesThatDoNotFitTheLayout) {
  // The spread step only reads the sizes of the model's tables (the load and
  // the run start make them): per-cell inputs missing leave no cell to burn,
  // and no table is resized.
  Model missing = MakeModel(5, 5, 10, {}, "北", 5);
  missing.MeshWoodEquivalent = {};
  missing.MeshBuildingSize = {};
  missing.MeshBuildingGap = {};
  AddFireStart(missing, 3, 3);
  {
    SpreadWork work;
    RunMinutes(missing, work, 20);
  }
  EXPECT_TRUE(missing.MeshWoodEquivalent.Empty());
  EXPECT_EQ(missing.MeshFireStates.Columns(), 5);
  EXPECT_TRUE(std::all_of(missing.MeshFireStates.begin(), missing.MeshFireStates.end(),
                          [](std::int32_t code) { return code == 0; }));

  // Cell tables smaller than the layout and fire starts or marked cells
  // outside the mesh: nothing burns and nothing is read out of bounds.
  Model broken = MakeModel(3, 3, 10, {}, "北", 5);
  broken.MeshColumns = 6;
  AddFireStart(broken, 2, 2);
  AddFireStart(broken, 9, -1);
  SpreadWork work;
  RunMinutes(broken, work, 3);
  EXPECT_EQ(broken.MeshFireStates.Columns(), 3);
  EXPECT_TRUE(std::all_of(broken.MeshFireStates.begin(), broken.MeshFireStates.end(),
                          [](std::int32_t code) { return code == 0; }));
}

TEST(FireSpread, WindOfTheMinuteFromTheTable) {
  Model m = MakeModel(3, 3, 10, {}, "北", 3);
  m.WindTable[2] = {simulator::kSouthEast, 7, -1};
  AddFireStart(m, 2, 2);
  SpreadWork work;
  RunMinutes(m, work, 2);
  EXPECT_EQ(m.WindDirection, 3);
  EXPECT_EQ(m.WindSpeed, 7);
  EXPECT_EQ(m.WindDirectionBox, simulator::kSouthEast);
  EXPECT_EQ(m.WindSpeedBox, 7);
  EXPECT_DOUBLE_EQ(m.DownwindK, 1 + 0.7 + 0.007 * 49);
}

}  // namespace
