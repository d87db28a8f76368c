// Which building, block or tree polygon of the district tables a point of the
// background (in background pixels) lies in. Both programs pick the shape
// under the mouse with these, by the angle-sum rule of PolygonHitTest: the
// point and the corners are taken in single precision, a polygon of no
// corners holds nothing, and more than kMaxVertices corners count as that many.
#pragma once

#include <cstdint>

#include "common/district.h"

namespace common {

// Whether the outline of record k holds (x, y); false for a record outside its
// tables (row 0 included).
bool PointInBuilding(const DistrictTables& t, std::int32_t k, double x, double y);
bool PointInBlock(const DistrictTables& t, std::int32_t k, double x, double y);
bool PointInTree(const DistrictTables& t, std::int32_t k, double x, double y);

// The lowest-numbered record, 1 up to the count of its file, whose outline
// holds (x, y); 0 when none does. Where shapes overlap the first one wins.
std::int32_t BuildingAt(const DistrictTables& t, double x, double y);
std::int32_t BlockAt(const DistrictTables& t, double x, double y);
std::int32_t TreeAt(const DistrictTables& t, double x, double y);

}  // namespace common
