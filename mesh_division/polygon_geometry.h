// Plane geometry shared by the polygon cutting, the cell clip and the block
// registration of the mesh division; not part of the module's interface.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh_division/point.h"

namespace mesh_division::internal {

// The cross product of (a − o) and (b − o): its sign tells on which side of the
// line o-a the point b lies, 0 on it.
double Cross(const Point& o, const Point& a, const Point& b);

// Twice the signed shoelace area; positive for an outline that runs clockwise
// on screen (y downward).
double SignedArea2(const std::vector<Point>& pts);

// Drops repeated points and points that continue or turn back on the line of
// their neighbours: none of them changes the enclosed area.
std::vector<Point> Simplified(std::vector<Point> p);

// The cell side in pixels, the whole-number product of the scale and the
// width, formed without overflow.
std::int64_t CellSide(int pixelsPerMetre, int meshWidth);

// Drops repeated consecutive points and points in the middle of a straight run.
std::vector<Point> WithoutRedundantPoints(const std::vector<Point>& pts);

// Splits a simple polygon along inner diagonals into polygons of at most 25
// points; the parts cover the polygon exactly. False when no diagonal can be
// found.
bool SplitPolygon(const std::vector<Point>& poly, std::vector<std::vector<Point>>& out);

}  // namespace mesh_division::internal
