// Heat-influence distances of the marked cells: every minute, for every marked
// cell that burns, the distance up to which the heat of the burning zone around
// it stays above 2050, in four wind-relative directions, with the largest
// distance reached in each compass direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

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

// The searches of a run, kept for the minutes after. A search's distance and
// tree correction (from a correction of 0) depend only on its direction, its
// zone, the cell width, the wind speed, tree shielding, whether the
// neighbour in that direction lies in the grid, and the tree screen met along
// it, not on the cell nor the minute: a search met again, in any cell, takes
// the result found the first time, to the bit.
class HeatSearches {
 public:
  void Clear() { found_.clear(); }

  struct Found {
    int distance = 0;
    float treeCorrection = 0;
  };
  // The search of direction `direction` for the zone `width` × `depth` at
  // (I, J), for marked cell `point`.
  struct Request {
    std::int32_t point = 0;
    int i = 0, j = 0, direction = 0, width = 0, depth = 0;
    Found found;
  };

  // Fills in every request's result: from the searches kept, or searched now
  // (on the work threads, each search once) and kept.
  void Search(const Model& model, const TreeScreenIndex& trees, std::vector<Request>& requests);

 private:
  struct Key {
    int direction = 0, width = 0, depth = 0;
    std::int32_t meshWidth = 0;
    std::int16_t windSpeed = 0;
    bool withTrees = false, neighbourInMesh = false, screened = false;
    // Bit patterns of the screen's figures (0 without one).
    std::uint64_t from = 0, distance = 0, height = 0, screenWidth = 0, transmission = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  static Key KeyOf(const Model& model, const TreeScreenIndex& trees, const Request& r);

  std::unordered_map<Key, Found, KeyHash> found_;
};

// The per-minute computation for every marked cell (HeatPoints), after the
// building pass of the minute; `searches` are the run's searches so far.
void UpdateHeatDistances(Model& model, const TreeScreenIndex& trees, HeatSearches& searches);
void UpdateHeatDistances(Model& model, const TreeScreenIndex& trees);  // with no searches kept

}  // namespace simulator
