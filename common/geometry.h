// Mesh cell addressing, the four-quadrant arc tangent and the angle-sum
// point-in-polygon test shared by every map window of both programs.
#pragma once

#include <cstdint>

#include "common/grid.h"

namespace common {

inline constexpr double kPi = 3.14159265358979;
inline constexpr double kHalfPi = 1.570796326794895;

// Angle of the vector (x, y) in radians, -pi < angle <= pi; |x| <= 1e-7 counts as vertical.
double ATan2(double y, double x);

// Angle-sum test: inside when the signed angles the edges subtend at the point
// add up to more than 1 radian in absolute value. Vertices 1..n of xs/ys; the
// coordinates and the point are taken in single precision, the products in
// double and the sum in single. A polygon of no vertices contains nothing.
bool PolygonHitTest(int n, const VertexRow& xs, const VertexRow& ys, float px, float py);

// Same test on plain arrays of n vertices (element 0 is vertex 1).
bool PolygonHitTest(int n, const double* xs, const double* ys, float px, float py);

struct Cell {
  std::int32_t I = 0;
  std::int32_t J = 0;
  bool operator==(const Cell&) const = default;
};

// Running number of cell (I, J): (I - 1) * rows + J.
inline std::int32_t CellNo(std::int32_t i, std::int32_t j, std::int32_t rows) { return (i - 1) * rows + j; }

// The side of a mesh cell in background pixels: `meshWidth` metres at
// `pixelsPerMetre`, the product taken in 64 bits and held within 0 and the
// largest 32-bit value, whatever a file gave. The data program's steps and the
// simulator draw and hit-test cells by it alike.
std::int32_t CellSidePixels(std::int32_t pixelsPerMetre, std::int32_t meshWidth);

// Cell of a point in background pixels for cells of s pixels:
// I = round(x) \ s + 1, J = round(y) \ s + 1 (round halves to even). A point
// whose I or J a 32-bit number cannot hold (not finite, or huge) and a side
// s <= 0 give {0, 0}, which is no cell. Safe for any double.
Cell CellAtPixel(double x, double y, std::int32_t s);

}  // namespace common
