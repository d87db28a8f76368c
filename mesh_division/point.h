// A point of the mesh division's polygons, in background pixels.
#pragma once

namespace mesh_division {

struct Point {
  double X = 0;
  double Y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace mesh_division
