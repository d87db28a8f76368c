// The buildings of a state paired with those of the initial state it was made
// from, by their outlines. A state's building table need not follow the
// initial one row by row: a cleared building may be left out of the file, so
// every building after it moves up a row. The outline, not the row, says
// which initial building a building is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/district.h"

namespace common {

// The outlines of the buildings of a table, kept in the room their corners
// take (a building table holds 25 corners for each). Buildings 1..Count().
class BuildingOutlines {
 public:
  BuildingOutlines() = default;
  // The outlines of buildings 1..BuildingCount of the tables.
  explicit BuildingOutlines(const DistrictTables& tables);

  std::int32_t Count() const { return static_cast<std::int32_t>(vertexCount_.size()) - 1; }
  // Building k's vertex count as the table held it.
  std::int32_t VertexCount(std::int32_t k) const { return vertexCount_[static_cast<std::size_t>(k)]; }
  // Its corners 1..n, n being the vertex count within 0..25.
  int Corners(std::int32_t k) const {
    return static_cast<int>(start_[static_cast<std::size_t>(k) + 1] - start_[static_cast<std::size_t>(k)]);
  }
  double X(std::int32_t k, int corner) const { return xy_[2 * At(k, corner)]; }
  double Y(std::int32_t k, int corner) const { return xy_[2 * At(k, corner) + 1]; }

 private:
  std::size_t At(std::int32_t k, int corner) const {
    return start_[static_cast<std::size_t>(k)] + static_cast<std::size_t>(corner) - 1;
  }
  std::vector<std::int32_t> vertexCount_{0};  // [building], element 0 unused
  std::vector<std::size_t> start_{0, 0};      // [building]: its first corner; [Count() + 1]: the end
  std::vector<double> xy_;                    // the corners' X and Y, building after building
};

struct BuildingPairing {
  // Per building 1..BuildingCount of the state: the initial building it
  // pairs with, 0 when none has its outline. Element 0 holds no record.
  Table<std::int32_t> InitialOf;
  // The initial buildings no building of the state pairs with, ascending.
  std::vector<std::int32_t> UnpairedInitial;
};

// Pairs each building of `state` with an initial building whose outline is
// the same: the same vertex count and, vertex by vertex in their order,
// exactly the same X and Y. Each initial building pairs with one building at
// most: buildings with the same outline pair in order, the first of the state
// with the first of the initial state, the second with the second, and so on.
// Classes play no part. Hashes the outlines, so it takes time in proportion
// to the two counts.
BuildingPairing PairBuildingsByOutline(const DistrictTables& state, const BuildingOutlines& initial);

}  // namespace common
