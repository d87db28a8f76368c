// Heat-influence distances of the marked cells: every minute, for every marked
// cell that burns, the distance up to which the heat of the burning zone around
// it stays above 2050, in four wind-relative directions, with the largest
// distance reached in each compass direction.
#pragma once

#include "simulator/fire/heat_flame.h"
#include "simulator/scenario/model.h"

namespace simulator {

inline constexpr double kHeatInfluenceLimit = 2050;

// BurningFrontWidth(mode, I, J): −1 when the straight-downwind neighbour burns;
// mode 1 the burning depth (1 + consecutive burning cells straight upwind),
// mode 2 the burning width (2·min(m, n) + 1 over the two cross-wind walks),
// other modes 0. Cells outside MeshFireStates (beyond the last row or column)
// read as not burning, like row 0 and column 0.
int BurningFrontWidth(const Model& model, int mode, int i, int j);

// Distance search of direction j (1 downwind, 2 and 3 across, 4 upwind) for the
// zone `width` × `depth` at (I, J); `treeCorrection` is the point's TreeCorr of
// that direction (used and raised while tree shielding is on). Whole metres, at
// least 1. Where the search would walk outward without end (tree
// shielding on and the neighbour in that direction outside the grid, so that the
// heat is 0 while the tree heat is not; or any correction that keeps the
// compared value above the limit up to 100 km) the distance is the one found
// without trees: 1 m where the heat is 0. A walk that can no longer end is
// recognised as soon as that is certain, not walked out to 100 km.
int HeatInfluenceDistance(const Model& model, const TreeScreenIndex& trees, int i, int j, int direction, int width,
                          int depth, float& treeCorrection);

// The per-minute computation for every marked cell (HeatPoints), after the
// building pass of the minute.
void UpdateHeatDistances(Model& model, const TreeScreenIndex& trees);

}  // namespace simulator
