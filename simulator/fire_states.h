// Block and building fire states after the spread step of a minute, and the
// figures of the minute (FireTally): cell states are carried over to the blocks
// that lie in the cells and from the blocks to their buildings; a building
// counts as burnt once one of its burnt blocks has no burning block among its
// links before the first empty link slot.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "simulator/model.h"

namespace simulator {

// Tallies, block pass and building pass of minute model.ElapsedMinutes, in this
// order. `litCells` are the flat indices (CellGrid layout) of the burning and
// burnt cells in visiting order (column I outer, row J inner). Sets
// model.LastTally. Block, building and link numbers outside their tables are
// passed over.
void UpdateFireStates(Model& model, const std::vector<std::size_t>& litCells);

// The same, finding the burning and burnt cells by a scan of MeshFireStates.
void UpdateFireStates(Model& model);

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
