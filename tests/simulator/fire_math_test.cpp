// Worked numbers of the flame and spread formulas: burn duration, green-area
// spread time, received temperature, radiant heat at a distance and the
// heat-influence distances, with the limiting values taken where a formula
// has none.
#include <gtest/gtest.h>

#include <cmath>

#include "fire_test_model.h"
#include "simulator/fire/fire_burn.h"
#include "simulator/fire/heat_distance.h"
#include "simulator/fire/heat_radiant.h"
#include "simulator/fire/heat_received.h"

namespace {

using fire_test::MakeModel;
using simulator::Model;

TEST(FireBurnDuration, WorkedValues) {
  struct Case {
    double w, coverage, b;
    int duration;
  } cases[] = {
      {10, 0.4, 0.1, 21},  // a = 6.3246, 21.078
      {10, 0.4, 0.8, 20},  // 20.980: the protected share shortens it only slightly
      {10, 0.0, 0.5, 0},   // a taken as 0.250001
      {10, -0.2, 0.1, 0},  // a negative coverage has no root: taken like coverage 0
      {1, 0.01, 0.1, 0},   // a = 0.1 ≤ 0.25
  };
  for (const Case& c : cases)
    EXPECT_EQ(simulator::BurnDuration(c.w, c.coverage, c.b), c.duration) << c.coverage << " " << c.b;
}

TEST(FireBurnDuration, SetBurnEndWritesTheBurningCode) {
  Model m = MakeModel(2, 2, 10, {"A", 0.4, 0.9, 0.1, 0});
  m.ElapsedMinutes = 0;
  simulator::SetBurnEnd(m, 1, 2);
  EXPECT_EQ(m.MeshFireStates(1, 2), 218);
  m.ElapsedMinutes = 7;
  m.MeshCoverage(2, 1) = 0;
  simulator::SetBurnEnd(m, 2, 1);
  EXPECT_EQ(m.MeshFireStates(2, 1), 78);  // duration 0: burns out in the next update pass
}

TEST(FireGreenSpreadTime, WorkedValuesAtThreeMetresPerSecond) {
  // Green source in the middle of a 5 × 5 mesh, wind 北 (downwind is south).
  Model m = MakeModel(5, 5, 10, {"Z2", 0.4, 0.5, 0.5, 0}, "北", 3);
  m.ElapsedMinutes = 0;
  EXPECT_NEAR(simulator::GreenSpreadTime(m, 6, 3, 3, 3, 4), 25.28, 0.005);
  EXPECT_NEAR(simulator::GreenSpreadTime(m, 2, 3, 3, 3, 2), 15.55, 0.005);
  EXPECT_NEAR(simulator::GreenSpreadTime(m, 4, 3, 3, 4, 3), 15.07, 0.005);
  m.MeshClass(3, 4) = "N";  // open ground below: the jump to (3, 5)
  EXPECT_NEAR(simulator::GreenSpreadTime(m, 6, 3, 3, 3, 4), 14.00, 0.005);
  m.MeshClass(3, 5) = "B";  // the jump cell cannot take the fire
  EXPECT_EQ(simulator::GreenSpreadTime(m, 6, 3, 3, 3, 4), -1);
  // A green pair never uses the cells' own inputs.
  m.MeshWoodEquivalent.Fill(0);
  m.MeshBuildingSize.Fill(0);
  EXPECT_NEAR(simulator::GreenSpreadTime(m, 2, 3, 3, 3, 2), 15.55, 0.005);
}

struct HeatCase {
  int k, x, rule, speed;
  double expected;
};

TEST(FireReceivedTemperature, WorkedValues) {
  const HeatCase cases[] = {
      {6, 10, 0, 3, 783.4139}, {2, 10, 0, 3, 110.9349},
      {5, 14, 0, 3, 483.8631}, {4, 10, 1, 3, 554.3963},  // "風横時火炎面高さ2/3"
      {6, 10, 0, 2, 540.6174},                           // V = 2: upright flame, no root of zero taken
  };
  for (const HeatCase& c : cases) {
    simulator::ReceivedHeatPair pair{c.k, c.x, false, false};
    EXPECT_NEAR(simulator::ReceivedTemperatureValue(pair, 10, c.speed, c.rule, nullptr), c.expected, 5e-5)
        << "k=" << c.k;
  }
  EXPECT_NEAR(simulator::FlameHeight(10, 3), 15.0161, 5e-5);
  EXPECT_NEAR(simulator::FlameTilt(3) * 180 / M_PI, 67.2362, 5e-5);
}

TEST(FireReceivedTemperature, WindBelowTwoIsTakenAsTwo) {
  simulator::ReceivedHeatPair pair{6, 10, false, false};
  const double atTwo = simulator::ReceivedTemperatureValue(pair, 10, 2, 0, nullptr);
  for (int speed : {1, 0, -3}) {
    const double v = simulator::ReceivedTemperatureValue(pair, 10, speed, 0, nullptr);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(v, atTwo) << speed;
  }
}

TEST(FireReceivedTemperature, TreeScreenFromTheTreeTables) {
  Model m = MakeModel(3, 3, 10);
  fire_test::SetTreeClasses(m, {"Z1", "Z2"});
  // A green-area row first (never screens), then the belt protecting (2, 3)
  // from the fire source (2, 2): x_s = 10 − 5 = 5, h_s 8, b_s 2, 50 %.
  fire_test::AddTreeRow(m, {2, 2, 3, 2, 2, 1, 20, 20, 100});
  fire_test::AddTreeRow(m, {1, 2, 3, 2, 2, 5, 8, 2, 50});
  m.TreesEnabled = simulator::kTrue;
  EXPECT_NEAR(simulator::ReceivedTemperature(m, 6, 2, 2, 2, 3, 10), 123.3677, 5e-5);
  // Seen from the protected cell the screen stands at the row's distance.
  simulator::TreeScreen screen{5, 8, 2, 0.5};
  EXPECT_EQ(simulator::ReceivedTemperature(m, 2, 2, 3, 2, 2, 10),
            simulator::ReceivedTemperatureValue({2, 10, false, false}, 10, 3, 0, &screen));
  // Tree shielding off: no screen.
  m.TreesEnabled = simulator::kFalse;
  EXPECT_NEAR(simulator::ReceivedTemperature(m, 6, 2, 2, 2, 3, 10), 783.4139, 5e-5);
}

TEST(FireReceivedTemperature, ScreenWithoutGeometryIsLeftOut) {
  simulator::ReceivedHeatPair pair{6, 10, false, false};
  const double open = simulator::ReceivedTemperatureValue(pair, 10, 3, 0, nullptr);
  const double theta = simulator::FlameTilt(3);
  // x_s·sin θ − 6·cos θ = 0: the screen seen edge-on (searched among the
  // doubles next to 6 / tan θ).
  double xs = 6 / std::tan(theta);
  for (int n = 0; n < 8 && xs * std::sin(theta) - 6 * std::cos(theta) != 0; ++n) xs = std::nextafter(xs, 0.0);
  if (xs * std::sin(theta) - 6 * std::cos(theta) == 0) {
    simulator::TreeScreen edgeOn{xs, 8, 2, 0.5};
    EXPECT_EQ(simulator::ReceivedTemperatureValue(pair, 10, 3, 0, &edgeOn), open);
  }
  // ρ = 0: the screen top at the receiving point.
  simulator::TreeScreen atPoint{0, 6, 2, 0.5};
  EXPECT_EQ(simulator::ReceivedTemperatureValue(pair, 10, 3, 0, &atPoint), open);
}

TEST(FireRadiantHeat, FallsWithDistanceAndIsHighestDownwind) {
  Model m = MakeModel(9, 9, 10, {}, "北", 3);
  for (double x = 5; x <= 40; x += 1) {
    const double down = simulator::RadiantHeatAt(m, 5, 5, 1, 1, 1, x);
    const double side = simulator::RadiantHeatAt(m, 5, 5, 2, 1, 1, x);
    const double up = simulator::RadiantHeatAt(m, 5, 5, 4, 1, 1, x);
    EXPECT_GT(down, side) << x;
    EXPECT_GT(side, up) << x;
    EXPECT_LT(simulator::RadiantHeatAt(m, 5, 5, 1, 1, 1, x + 1), down) << x;
    EXPECT_LT(simulator::RadiantHeatAt(m, 5, 5, 4, 1, 1, x + 1), up) << x;
  }
  for (int j : {1, 2, 4}) {
    EXPECT_LT(simulator::RadiantHeatAt(m, 5, 5, j, 1, 1, 30), simulator::kHeatInfluenceLimit) << j;
    EXPECT_GT(simulator::RadiantHeatAt(m, 5, 5, j, 1, 1, 5), simulator::kHeatInfluenceLimit) << j;
  }
  // Downwind of a cell in the bottom row lies outside the grid.
  EXPECT_EQ(simulator::RadiantHeatAt(m, 5, 9, 1, 1, 1, 10), 0);
}

TEST(FireRadiantHeat, TreeVariant) {
  Model m = MakeModel(9, 9, 10, {}, "北", 3);
  simulator::TreeScreenIndex none(m);
  for (double x : {3.0, 10.0, 25.0})
    EXPECT_EQ(simulator::RadiantHeatWithTrees(m, none, 5, 5, 1, 1, 1, x),
              simulator::RadiantHeatAt(m, 5, 5, 1, 1, 1, x));

  // A belt two cells away along a diagonal: wind 北東 sends downwind (j = 1)
  // toward the south-west.
  m.WindDirection = 1;
  fire_test::SetTreeClasses(m, {"Z1"});
  fire_test::AddTreeRow(m, {1, 3, 7, 5, 5, 4, 8, 2, 50});
  m.TreesEnabled = simulator::kTrue;
  simulator::TreeScreenIndex index(m);
  const double xs = 2 * 10 * std::sqrt(2.0) - 4;  // 24.28 m
  // Nearer than the screen: not screened.
  EXPECT_EQ(simulator::RadiantHeatWithTrees(m, index, 5, 5, 1, 1, 1, 20),
            simulator::RadiantHeatAt(m, 5, 5, 1, 1, 1, 20));
  // Beyond it: screened, lower.
  const double screened = simulator::RadiantHeatWithTrees(m, index, 5, 5, 1, 1, 1, 26);
  EXPECT_LT(screened, simulator::RadiantHeatAt(m, 5, 5, 1, 1, 1, 26));
  EXPECT_GT(xs, 24);
  // A screen 1 m high takes the limit of its correction term: finite.
  m.TreePosHeight = {0, 1};
  simulator::TreeScreenIndex low(m);
  for (double x : {25.0, 26.0, 40.0}) {
    const double v = simulator::RadiantHeatWithTrees(m, low, 5, 5, 1, 1, 1, x);
    EXPECT_TRUE(std::isfinite(v)) << x;
    EXPECT_GE(v, 0) << x;
  }
  // Wind below 2 m/s from an old condition file: finite everywhere.
  m.WindSpeed = 0;
  for (int j = 1; j <= 4; ++j) {
    EXPECT_TRUE(std::isfinite(simulator::RadiantHeatAt(m, 5, 5, j, 1, 1, 10)));
    EXPECT_TRUE(std::isfinite(simulator::RadiantHeatWithTrees(m, low, 5, 5, j, 1, 1, 30)));
  }
}

// Sets the given cells burning (until minute 100).
void Burn(Model& m, std::initializer_list<std::pair<int, int>> cells) {
  for (auto [i, j] : cells) m.MeshFireStates(i, j) = 1008;
}

// The heat-influence distances of the minute, with the run's tree-screen index.
void Distances(Model& m) {
  simulator::TreeScreenIndex trees(m);
  simulator::UpdateHeatDistances(m, trees);
}

// Marks (I, J) as the one cell of the heat-influence distances.
void Mark(Model& m, int i, int j) {
  simulator::HeatDistancePoint p;
  p.MeshI = i;
  p.MeshJ = j;
  m.HeatPoints = {simulator::HeatDistancePoint{}, p};
}

TEST(FireHeatDistance, WorkedDistances) {
  struct Case {
    std::initializer_list<std::pair<int, int>> burning;
    float down, side, up;
  };
  // Wind 北: upwind north, across east and west, downwind south.
  const Case cases[] = {
      {{{5, 5}}, 23, 18, 11}, {{{5, 5}, {4, 5}, {6, 5}, {5, 4}}, 39, 30, 17},  // 3 wide, 2 deep
  };
  for (const Case& c : cases) {
    Model m = MakeModel(9, 9, 10, {}, "北", 3);
    Burn(m, c.burning);
    Mark(m, 5, 5);
    Distances(m);
    const auto& p = m.HeatPoints[1];
    EXPECT_EQ(p.DownwindM, c.down);
    EXPECT_EQ(p.SideM, c.side);
    EXPECT_EQ(p.UpwindM, c.up);
    EXPECT_EQ(p.MaxS, c.down);
    EXPECT_EQ(p.MaxE, c.side);
    EXPECT_EQ(p.MaxW, c.side);
    EXPECT_EQ(p.MaxN, c.up);
    EXPECT_EQ(p.MaxNE + p.MaxNW + p.MaxSE + p.MaxSW, 0);
  }
}

TEST(FireHeatDistance, DiagonalWindRaisesDiagonalMaxima) {
  Model m = MakeModel(9, 9, 10, {}, "北東", 3);
  Burn(m, {{5, 5}});
  Mark(m, 5, 5);
  Distances(m);
  const auto& p = m.HeatPoints[1];
  EXPECT_EQ(p.MaxSW, 23);
  EXPECT_EQ(p.MaxSE, 18);
  EXPECT_EQ(p.MaxNW, 18);
  EXPECT_EQ(p.MaxNE, 11);
  EXPECT_EQ(p.MaxN + p.MaxS + p.MaxE + p.MaxW, 0);
}

TEST(FireHeatDistance, DownwindNeighbourBurningKeepsMaxima) {
  Model m = MakeModel(9, 9, 10, {}, "北", 3);
  Burn(m, {{5, 5}});
  Mark(m, 5, 5);
  Distances(m);
  Burn(m, {{5, 6}});
  Distances(m);
  const auto& p = m.HeatPoints[1];
  EXPECT_EQ(p.DownwindM + p.SideM + p.UpwindM, 0);
  EXPECT_EQ(p.MaxS, 23);
  m.MeshFireStates(5, 5) = 9;  // burnt out: not burning
  Distances(m);
  EXPECT_EQ(m.HeatPoints[1].MaxS, 23);
}

TEST(FireHeatDistance, TopRowUnderSouthWindGetsOneMetreDownwind) {
  // With tree shielding on as well: the tree heat has no grid test, so the
  // correction would push the compared value above the limit for ever
  // (the old search stopped at 100 km); the distance is the one without trees.
  for (bool withTrees : {false, true}) {
    Model m = MakeModel(5, 5, 10, {}, "南", 3);
    m.TreesEnabled = withTrees ? simulator::kTrue : simulator::kFalse;
    Burn(m, {{3, 1}});
    Mark(m, 3, 1);
    Distances(m);
    const auto& p = m.HeatPoints[1];
    EXPECT_EQ(p.DownwindM, 1) << withTrees;
    EXPECT_EQ(p.MaxN, 1) << withTrees;
    EXPECT_EQ(p.SideM, 18) << withTrees;
    EXPECT_EQ(p.UpwindM, 11) << withTrees;
  }
  // A corner cell under 北東 with trees: downwind (south-west) and one side
  // (north-west) point out of the grid.
  Model m = MakeModel(5, 5, 10, {}, "北東", 3);
  m.TreesEnabled = simulator::kTrue;
  Burn(m, {{1, 1}});
  Mark(m, 1, 1);
  Distances(m);
  const auto& p = m.HeatPoints[1];
  EXPECT_EQ(p.DownwindM, 1);
  EXPECT_EQ(p.MaxSW, 1);
  EXPECT_EQ(p.MaxNW, 1);
  EXPECT_EQ(p.MaxSE, 18);
  EXPECT_EQ(p.UpwindM, 1);  // north-east lies outside the grid too
}

TEST(FireHeatDistance, FrontWidthAtTheGridEdges) {
  // Cells on the bottom and right edges: the walks and the downwind test point
  // beyond the grid and read there as not burning.
  struct Case {
    const char* wind;
    int i, j;
    int depth, width;
  };
  const Case cases[] = {
      {"北", 3, 3, 3, 1},    // downwind (south) beyond the bottom row; east walk beyond the right column
      {"北", 2, 3, 3, 3},    // one burning cell each side, then the edge
      {"西", 3, 3, 3, 1},    // downwind (east) beyond the right column; south walk beyond the bottom row
      {"南", 3, 1, 3, 1},    // downwind (north) into row 0
      {"北東", 3, 3, 1, 1},  // downwind (south-west) and the upwind walk beyond the edges
  };
  for (const Case& c : cases) {
    Model m = MakeModel(3, 3, 10, {}, c.wind, 3);
    m.MeshFireStates.Fill(0);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m.MeshFireStates(i, j) = 1008;
    const int depth = simulator::BurningFrontWidth(m, 1, c.i, c.j);
    const int width = simulator::BurningFrontWidth(m, 2, c.i, c.j);
    EXPECT_EQ(depth, c.depth) << c.wind;
    EXPECT_EQ(width, c.width) << c.wind;
    EXPECT_EQ(simulator::BurningFrontWidth(m, 3, c.i, c.j), 0);
  }
}

TEST(FireHeatDistance, TreeCorrectionKeepsTheSearchFinite) {
  Model m = MakeModel(9, 9, 10, {}, "北", 3);
  fire_test::SetTreeClasses(m, {"Z1"});
  fire_test::AddTreeRow(m, {1, 5, 7, 5, 5, 3, 1, 2, 80});  // height 1 zeroes h_s − 1
  m.TreesEnabled = simulator::kTrue;
  Burn(m, {{5, 5}});
  Mark(m, 5, 5);
  Distances(m);
  const auto& p = m.HeatPoints[1];
  EXPECT_GE(p.DownwindM, 1);
  EXPECT_LE(p.DownwindM, 23);
  EXPECT_EQ(p.SideM, 18);
  EXPECT_EQ(p.UpwindM, 11);
}

TEST(FireHeatDistance, CloseScreenKeepsTheResultsOfTheFullWalk) {
  // A low, wide screen close downwind of the burning cell: the screened heat
  // exceeds the heat, the correction turns negative and the compared value can
  // stay above the limit far beyond any heat of the zone. The expected values
  // are those of walking out the whole 100 km: where that walk never turns,
  // the distance without trees (23 m and 39 m); where the correction wears off
  // on the way, the distance at which it does.
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int, int>> burning;
    double distance, height;
    float down;
  };
  const Case cases[] = {
      {"never turns", {{5, 5}}, 5, 2, 23},
      {"never turns, higher correction", {{5, 5}}, 8, 1.5, 23},
      {"never turns, 3 wide and 2 deep", {{5, 5}, {4, 5}, {6, 5}, {5, 4}}, 8, 1.2, 39},
      {"turns at 377 m", {{5, 5}}, 8, 2, 377},
      {"turns at 865 m, 3 wide and 2 deep", {{5, 5}, {4, 5}, {6, 5}, {5, 4}}, 8, 1.5, 865},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = MakeModel(9, 9, 10, {}, "北", 3);
    fire_test::SetTreeClasses(m, {"Z1"});
    fire_test::AddTreeRow(m, {1, 5, 6, 5, 5, c.distance, c.height, 10, 20});
    m.TreesEnabled = simulator::kTrue;
    Burn(m, c.burning);
    Mark(m, 5, 5);
    Distances(m);
    EXPECT_EQ(m.HeatPoints[1].DownwindM, c.down);
    EXPECT_EQ(m.HeatPoints[1].MaxS, c.down);
  }
}

}  // namespace
