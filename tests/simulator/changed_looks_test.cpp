// The changed pieces of the building view found from the buildings the fire
// engine names equal those of comparing every building's look.
#include <gtest/gtest.h>

#include "simulator/scenario/model.h"
#include "simulator/view/building_looks.h"
#include "simulator/view/map_render.h"

namespace {

using simulator::Model;

// Buildings of the given classes, squares of 8 pixels side by side, during a run.
Model Row(const std::vector<std::string>& classes, bool showIgnitionTime) {
  // Builds a model in which building b is an 8-pixel square from x = 10b to 10b + 8 and y 10 to
  // 18, so building 3 spans x 30 to 38, with a 2-pixel gap to the next.
  Model m;
  const auto n = static_cast<std::int32_t>(classes.size());
  m.BuildingCount = n;
  common::SizeTable(m.BuildingClass, n, std::string());
  common::SizeTable(m.BuildingIgnitionMinute, n, 0);
  common::SizeTable(m.BuildingVertexCount, n, 4);
  common::SizeTable(m.BuildingX, n);
  common::SizeTable(m.BuildingY, n);
  for (std::int32_t b = 1; b <= n; ++b) {
    const auto k = static_cast<std::size_t>(b);
    m.BuildingClass[k] = classes[k - 1];
    // Class D buildings start with ignition minute 3 and the others with 0.
    m.BuildingIgnitionMinute[k] = m.BuildingClass[k] == "D" ? 3 : 0;
    const double x = 10.0 * b;
    // Index 0 holds a placeholder because vertices are numbered from 1.
    m.BuildingX[k] = {0, x, x + 8, x + 8, x};
    m.BuildingY[k] = {0, 10, 10, 18, 18};
  }
  m.RedrawEnabled = simulator::kTrue;
  m.SimState = simulator::SimStage::Running;
  m.Phase = simulator::RunPhase::Running;
  m.DisplayedMinute = 5;
  m.ShowIgnitionTime = showIgnitionTime;
  return m;
}

// One building's new class and ignition minute, applied after both views are remembered.
struct Change {
  std::int32_t building;
  const char* cls;
  std::int32_t ignitionMinute;
};

TEST(ChangedLooks, NamedBuildingsGiveThePiecesOfAFullComparison) {
  const std::vector<std::string> classes = {"A", "C", "D", "N", "C", "L", "C", "D", "A", "D", "M", "C"};
  struct Case {
    const char* name;
    bool showIgnitionTime;
    std::vector<Change> changes;
  };
  const std::vector<Case> cases = {
      {"a building with a fill of its own catches fire: those after it take another fill", false, {{1, "C", 6}}},
      {"two buildings, one carrying the fill on", false, {{6, "C", 6}, {7, "D", 0}}},
      {"a burnt building's ignition minute shows in its colour", true, {{3, "D", 4}, {9, "C", 6}}},
      {"the last building", false, {{12, "D", 0}, {11, "C", 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = Row(classes, c.showIgnitionTime);
    // Both views are remembered from the same unchanged model, so they start equal. One is then
    // compared over every building, the other only over the named ones.
    simulator::StoredBuildingView full, named;
    simulator::RememberBuildingView(m, 200, 40, full);
    simulator::RememberBuildingView(m, 200, 40, named);
    std::vector<std::int32_t> candidates;
    for (const Change& change : c.changes) {
      m.BuildingClass[static_cast<std::size_t>(change.building)] = change.cls;
      m.BuildingIgnitionMinute[static_cast<std::size_t>(change.building)] = change.ignitionMinute;
      candidates.push_back(change.building);
    }
    // The last case lists 12 before 11, and sorting passes them in ascending order.
    std::sort(candidates.begin(), candidates.end());
    const auto expected = simulator::ChangedBuildingAreas(m, 200, 40, full);
    const auto actual = simulator::ChangedBuildingAreas(m, 200, 40, named, &candidates);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(actual.has_value());
    // A non-empty expected result shows that each case really changes a piece, so the next check
    // never compares two empty lists.
    EXPECT_FALSE(expected->empty());
    EXPECT_EQ(*actual, *expected);
    // Both stored views must come out updated to the same looks, and those must match looks
    // computed afresh from the changed model.
    EXPECT_EQ(named.Looks, full.Looks);
    EXPECT_EQ(named.Looks, simulator::BuildingLooks(m));
  }
}

}  // namespace
