// Which mesh cells can be the fire source of a protected cell. Fire is taken
// to reach a protected cell along a straight line of cells (a column, a row or
// a 45-degree diagonal of the mesh) and only across open cells (class "N").
#pragma once

#include <string>

#include "common/grid.h"

namespace trees {

// True when the cell (I, J) qualifies as a fire source of the protected cell
// (K, L): it is not open itself, lies on the protected cell's column, row or
// diagonal, and every cell strictly between the two is open. Direct neighbours
// (and the protected cell itself) qualify whenever they are not open; the
// protected cell's own class and the cells beyond the candidate are never
// read. A cell is open when its class is exactly "N"; "n", "E", "Z2" and an
// empty class are not. Any cell outside the table gives false.
bool IsClearMeshLine(const common::CellGrid<std::string>& meshClass, int K, int L, int I, int J);

}  // namespace trees
