// Where things lie on the simulator's map (map pixels at scale 1): the side of
// a mesh cell and the building under a point, for the map's drawing and
// clicks as for the evacuees.
#pragma once

#include <cstdint>

#include "simulator/scenario/model.h"

namespace simulator {

// Side of a mesh cell in map pixels (MeshWidth × PixelsPerMetre), by
// common::CellSidePixels; the loader refuses a layout it would not hold.
std::int32_t CellSidePixels(const Model& model);

// First building, in index order, whose outline contains the point; 0 for none.
std::int32_t BuildingAt(const Model& model, double x, double y);

}  // namespace simulator
