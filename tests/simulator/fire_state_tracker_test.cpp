// The run-long fire-state update gives the same states, figures and order of
// area sums as the one-minute update, and names the buildings that changed.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "fire_test_model.h"
#include "simulator/fire/fire_states.h"
#include "simulator/fire/spread_step.h"

namespace {

using simulator::Model;

constexpr std::int32_t kBurning = 508;
constexpr int kCols = 30, kRows = 20, kBuildings = 150, kBlocks = 700;

// A district of random blocks and buildings: building numbers and links that
// may lie outside their tables, every block class, buildings already burning
// or burnt, and areas whose sums depend on their order.
Model RandomDistrict(std::mt19937& rng) {
  Model m = fire_test::MakeModel(kCols, kRows);
  const char* buildingClasses[] = {"A", "A", "A", "L", "N", "C", "D", "B"};
  const char* blockClasses[] = {"A", "A", "L", "M", "B", "C2", "N", "A"};
  m.BuildingCount = kBuildings;
  common::SizeTable(m.BuildingClass, kBuildings, std::string("A"));
  common::SizeTable(m.BuildingIgnitionMinute, kBuildings, 0);
  for (int b = 1; b <= kBuildings; ++b) m.BuildingClass[b] = rng() % 10 == 0 ? buildingClasses[rng() % 8] : "A";
  m.BlockCount = kBlocks;
  common::SizeTable(m.BlockBuildingNo, kBlocks);
  common::SizeTable(m.BlockClass, kBlocks);
  common::SizeTable(m.BlockArea, kBlocks);
  common::SizeTable(m.BlockLinks, kBlocks);
  for (int i = 1; i <= kBlocks; ++i) {
    m.BlockBuildingNo[i] = static_cast<std::int32_t>(rng() % (kBuildings + 2));  // 0 and count+1 outside
    m.BlockClass[i] = blockClasses[rng() % 8];
    m.BlockArea[i] = static_cast<double>(rng() % 100000) / 7.0;
    const int links = static_cast<int>(rng() % 5);
    for (int s = 1; s <= links; ++s) m.BlockLinks[i][s] = static_cast<std::int32_t>(rng() % (kBlocks + 2));
    auto& slots = m.MeshBlocks[rng() % static_cast<std::size_t>(kCols * kRows) + 1];
    for (int s = 1; s <= common::kCellBlockSlots; ++s)
      if (slots[s] == 0) {
        slots[s] = i;
        break;
      }
  }
  return m;
}

// Lights a few cells and burns out a few burning ones.
void AdvanceCells(Model& m, std::mt19937& rng) {
  for (int i = 1; i <= kCols; ++i)
    for (int j = 1; j <= kRows; ++j) {
      std::int32_t& code = m.MeshFireStates(i, j);
      if (code == 0 && rng() % 40 == 0)
        code = kBurning;
      else if (code == kBurning && rng() % 4 == 0)
        code = 9;
    }
}

std::vector<std::size_t> LitCells(const Model& m) {
  std::vector<std::size_t> lit;
  for (int i = 1; i <= kCols; ++i)
    for (int j = 1; j <= kRows; ++j) {
      const std::int32_t code = m.MeshFireStates(i, j);
      if (code == 9 || simulator::IsBurning(code)) lit.push_back(m.MeshFireStates.KeyOf(i, j));
    }
  return lit;
}

std::vector<std::int32_t> BuildingsChanged(const Model& before, const Model& after) {
  std::vector<std::int32_t> changed;
  for (int b = 1; b <= kBuildings; ++b)
    if (before.BuildingClass[b] != after.BuildingClass[b] ||
        before.BuildingIgnitionMinute[b] != after.BuildingIgnitionMinute[b])
      changed.push_back(b);
  return changed;
}

// The changes since the tracker's changes were last taken.
struct Taking {
  std::set<std::int32_t> since;
  bool scanned = true;
};

// Runs minutes [from, to] on both models and expects the same outcome.
void RunBoth(Model& expected, Model& actual, simulator::FireStateTracker& tracker, int from, int to, std::mt19937& rng,
             bool expectFullScanFirst, Taking& taking) {
  for (int t = from; t <= to; ++t) {
    SCOPED_TRACE("minute " + std::to_string(t));
    AdvanceCells(expected, rng);
    actual.MeshFireStates = expected.MeshFireStates;
    expected.ElapsedMinutes = actual.ElapsedMinutes = static_cast<std::int16_t>(t);
    const Model before = expected;
    simulator::UpdateFireStates(expected);
    tracker.Update(actual, LitCells(actual));
    ASSERT_EQ(actual.BlockClass, expected.BlockClass);
    ASSERT_EQ(actual.BuildingClass, expected.BuildingClass);
    ASSERT_EQ(actual.BuildingIgnitionMinute, expected.BuildingIgnitionMinute);
    ASSERT_EQ(actual.LastTally, expected.LastTally);  // doubles bit for bit: same sum order
    EXPECT_EQ(tracker.AllChanged(), t == from && expectFullScanFirst);
    if (!tracker.AllChanged()) {
      EXPECT_EQ(tracker.ChangedBuildings(), BuildingsChanged(before, expected));
    }
    // Every third minute the changes since the last take are taken (as the
    // map does at each displayed minute); they are known unless a full scan
    // came between.
    std::set<std::int32_t>& since = taking.since;
    bool& scanned = taking.scanned;
    if (tracker.AllChanged()) {
      scanned = true;
      since.clear();
    } else {
      for (const std::int32_t b : BuildingsChanged(before, expected)) since.insert(b);
    }
    if (t % 3 == 0) {
      std::vector<std::int32_t> taken;
      EXPECT_EQ(tracker.TakeChangedSince(taken), !scanned);
      if (!scanned) {
        EXPECT_EQ(taken, std::vector<std::int32_t>(since.begin(), since.end()));
      }
      scanned = false;
      since.clear();
    }
  }
}

TEST(FireStateTracker, MatchesTheOneMinuteUpdateThroughRunsAndRestarts) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Model initial = RandomDistrict(rng);
    Model expected = initial;
    Model actual = initial;
    simulator::FireStateTracker tracker;
    Taking taking;
    RunBoth(expected, actual, tracker, 0, 25, rng, true, taking);
    ASSERT_GT(expected.LastTally.BuildingCount, 0);
    // A fire start set while paused, then the run goes on.
    expected.BlockClass[5] = actual.BlockClass[5] = "C2";
    RunBoth(expected, actual, tracker, 26, 30, rng, false, taking);
    // A new run on the same model from an earlier minute, the states reset.
    expected = initial;
    actual = initial;
    RunBoth(expected, actual, tracker, 3, 12, rng, true, taking);
    // The run goes on with a model of the same sizes in another place.
    Model moved = actual;
    RunBoth(expected, moved, tracker, 13, 20, rng, true, taking);
  }
}

}  // namespace
