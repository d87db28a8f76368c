// Helpers shared by the polygon cutting and the block registration of the
// mesh division; not part of the module's interface.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh_division/polygon_cutting.h"

namespace mesh_division::internal {

// Twice the signed shoelace area; positive for an outline that runs clockwise
// on screen (y downward).
double SignedArea2(const std::vector<Point>& pts);

// Drops repeated points and points that continue or turn back on the line of
// their neighbours: none of them changes the enclosed area.
std::vector<Point> Simplified(std::vector<Point> p);

// The cell side in pixels, the whole-number product of the scale and the
// width, formed without overflow.
std::int64_t CellSide(int pixelsPerMetre, int meshWidth);

}  // namespace mesh_division::internal
