/*
 * Implements the arc tangent, the angle-sum polygon test and the mapping from background pixels to
 * mesh cells. PolygonHitTest adds up ATan2 of each edge as seen from the point. CellAtPixel rounds
 * with RoundHalfEven and then divides by the cell side.
 */
#include "common/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "common/vb.h"

namespace common {

double ATan2(double y, double x) {
  // A near-zero x is treated as vertical rather than divided by. The origin gives 0.
  if (std::fabs(x) <= 1e-7) {
    if (y > 0) return kHalfPi;
    if (y < 0) return -kHalfPi;
    return 0.0;
  }
  double a = std::atan(y / x);
  // atan gives a value in (-pi/2, pi/2); x < 0 shifts it by pi, and a value past pi wraps down.
  // For (y -1, x -1): pi/4 + pi = 5pi/4, wrapped to -3pi/4.
  if (x < 0) a += kPi;
  if (a > kPi) a -= 2 * kPi;
  return a;
}

bool PolygonHitTest(int n, const double* xs, const double* ys, float px, float py) {
  if (n <= 0) return false;
  float s = 0.0f;
  for (int k = 0; k < n; ++k) {
    int next = (k + 1 == n) ? 0 : k + 1;
    float x1 = static_cast<float>(xs[k]), y1 = static_cast<float>(ys[k]);
    float x2 = static_cast<float>(xs[next]), y2 = static_cast<float>(ys[next]);
    double a = static_cast<double>(x1 - px);
    double b = static_cast<double>(y1 - py);
    double c = static_cast<double>(x2 - px);
    double d = static_cast<double>(y2 - py);
    // atan2(cross, dot) is the signed turn from vertex k to the next vertex. Over a closed outline
    // these turns add up to about ±2pi when the point is inside and about 0 when it is outside.
    s = static_cast<float>(s + ATan2(a * d - b * c, a * c + b * d));
  }
  return s < -1.0f || s > 1.0f;
}

bool PolygonHitTest(int n, const VertexRow& xs, const VertexRow& ys, float px, float py) {
  // Counts above 25 are cut to the row size, and data() + 1 skips the unused element 0.
  if (n > kMaxVertices) n = kMaxVertices;
  return PolygonHitTest(n, xs.data() + 1, ys.data() + 1, px, py);
}

std::int32_t CellSidePixels(std::int32_t pixelsPerMetre, std::int32_t meshWidth) {
  const std::int64_t side = static_cast<std::int64_t>(pixelsPerMetre) * meshWidth;
  // A negative product clamps to 0, which CellAtPixel treats as no cell.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(side, 0, std::numeric_limits<std::int32_t>::max()));
}

Cell CellAtPixel(double x, double y, std::int32_t s) {
  if (s <= 0) return {};
  // round(v) \ s, or nothing when a 32-bit number cannot hold it (NaN, an
  // infinity, a huge value): such a point lies in no cell.
  auto quotient = [s](double v) -> std::optional<std::int32_t> {
    const double q = std::trunc(RoundHalfEven(v) / s);
    // The negated test also rejects NaN, since every comparison with NaN is false. The strict
    // upper bound keeps *i + 1 from overflowing.
    if (!(q >= std::numeric_limits<std::int32_t>::min() && q < std::numeric_limits<std::int32_t>::max()))
      return std::nullopt;
    return static_cast<std::int32_t>(q);
  };
  const std::optional<std::int32_t> i = quotient(x), j = quotient(y);
  if (!i || !j) return {};
  // For example, s = 10 and x = 24.5: 24.5 rounds to 24, and 24 / 10 truncates to 2, so I = 3.
  // Truncation goes toward zero, so x = -5 also gives I = 1.
  return {*i + 1, *j + 1};
}

}  // namespace common
