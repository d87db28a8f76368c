// Block and building fire states after the spread step of a minute, and the
// figures of the minute (FireTally): cell states are carried over to the blocks
// that lie in the cells and from the blocks to their buildings; a building
// counts as burnt once one of its burnt blocks has no burning block among its
// links before the first empty link slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/scenario/model.h"

namespace simulator {

// Tallies, block pass and building pass of minute model.ElapsedMinutes, in this
// order. `litCells` are the flat indices (CellGrid layout) of the burning and
// burnt cells in visiting order (column I outer, row J inner). Sets
// model.LastTally. Block, building and link numbers outside their tables are
// passed over.
void UpdateFireStates(Model& model, const std::vector<std::size_t>& litCells);

// The same, finding the burning and burnt cells by a scan of MeshFireStates.
void UpdateFireStates(Model& model);

// UpdateFireStates for the minutes of a run, one after another: the same
// states, figures and order of effects, but the building pass visits only the
// blocks that can take part in it (the blocks of buildings with a burning or
// burnt block, in block order) instead of every block, and the buildings
// burning or burnt are counted as they turn. The blocks to visit are found
// again by a full scan whenever the minute does not follow the one before on
// the same model (a new run, a run resumed at an earlier minute, other
// tables), so a model changed between runs is always seen afresh.
class FireStateTracker {
 public:
  void Update(Model& model, const std::vector<std::size_t>& litCells);

  // Buildings whose class changed in the last Update, ascending; after a full
  // scan every building is listed (AllChanged() is true then).
  const std::vector<std::int32_t>& ChangedBuildings() const { return changed_; }
  bool AllChanged() const { return allChanged_; }

  // The buildings changed by the updates since the last call, ascending, into
  // `buildings`; false (and `buildings` empty) when any building may have
  // changed since then: no call yet or a full scan in between.
  bool TakeChangedSince(std::vector<std::int32_t>& buildings);

 private:
  void Rebuild(const Model& model);
  void ActivateBuilding(std::int32_t building);

  const Model* model_ = nullptr;
  int lastMinute_ = 0;
  std::int32_t blockCount_ = -1;
  std::int32_t buildingCount_ = -1;
  std::vector<std::int32_t> firstBlock_;  // per building: start in blocksOf_ (CSR)
  std::vector<std::int32_t> blocksOf_;    // blocks of each building, ascending
  std::vector<char> buildingActive_;      // building's blocks are in active_
  std::vector<std::uint64_t> active_;     // bit per block: visit in the building pass
  std::int32_t buildingsOnFire_ = 0;      // buildings "C" or "D"
  std::vector<std::int32_t> changed_;
  bool allChanged_ = true;
  std::vector<std::int32_t> pending_;  // changed since the last take, unordered
  std::vector<char> pendingMark_;      // per building: in pending_
  bool pendingAll_ = true;
};

// Texts of the progress frame and the legend for a displayed minute.
struct MinuteDisplayTexts {
  std::string burntBuildings;     // Label22: BuildingCount
  std::string burntBuildingArea;  // Label12: BuildingArea
  std::string elapsedMinutes;     // Label5: the minute
  std::string burntCellArea;      // Label6: MeshArea rounded to 2 decimals
  std::string burningLegend;      // Label2(5): BurningMeshArea rounded to 2 decimals & " (㎡)"
  std::string burningCells;       // Label9(7): BurningMeshCount
  std::string litCells;           // Label9(8): MeshCount
};
MinuteDisplayTexts DisplayTexts(const FireTally& tally, int minute);

}  // namespace simulator
