// Plane geometry of the division's polygons: areas, dropping redundant points,
// and splitting a piece of more than 25 points along inner diagonals into
// pieces of the same cell that each fit a block.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/district.h"
#include "mesh_division/polygon_geometry.h"

namespace mesh_division::internal {

double Cross(const Point& o, const Point& a, const Point& b) {
  return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// Twice the signed shoelace area; positive for an outline that runs clockwise
// on screen (y downward).
double SignedArea2(const std::vector<Point>& pts) {
  double s = 0;
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % n];
    s += a.X * b.Y - b.X * a.Y;
  }
  return s;
}

// Drops repeated points and points that continue or turn back on the line of
// their neighbours: none of them changes the enclosed area.
std::vector<Point> Simplified(std::vector<Point> p) {
  bool changed = true;
  while (changed && p.size() >= 3) {
    changed = false;
    for (std::size_t k = 0; k < p.size() && p.size() >= 3; ++k) {
      const Point& a = p[(k + p.size() - 1) % p.size()];
      const Point& b = p[k];
      const Point& c = p[(k + 1) % p.size()];
      if (b == a || Cross(a, b, c) == 0) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
        changed = true;
        --k;
      }
    }
  }
  if (p.size() < 3) p.clear();
  return p;
}

// The cell side in pixels, the whole-number product of the scale and the
// width, formed without overflow.
std::int64_t CellSide(int pixelsPerMetre, int meshWidth) {
  return static_cast<std::int64_t>(pixelsPerMetre) * static_cast<std::int64_t>(meshWidth);
}

namespace {

constexpr int kMaxBlockPoints = common::kMaxVertices;

bool OnSegment(const Point& a, const Point& b, const Point& p) {
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// True when the segments a-b and c-d share any point.
bool SegmentsTouch(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  if (d1 == 0 && OnSegment(c, d, a)) return true;
  if (d2 == 0 && OnSegment(c, d, b)) return true;
  if (d3 == 0 && OnSegment(a, b, c)) return true;
  if (d4 == 0 && OnSegment(a, b, d)) return true;
  return false;
}

// Even-odd test of a point strictly inside a polygon (points on the outline
// count as outside).
bool StrictlyInside(const std::vector<Point>& poly, const Point& p) {
  bool inside = false;
  const std::size_t n = poly.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = poly[i];
    const Point& b = poly[j];
    if (Cross(a, b, p) == 0 && OnSegment(a, b, p)) return false;
    if ((a.Y > p.Y) != (b.Y > p.Y)) {
      const double x = a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
      if (p.X < x) inside = !inside;
    }
  }
  return inside;
}

// True when the chord between vertices a and b (a < b) runs inside the polygon
// and meets its outline only at its two ends.
bool IsDiagonal(const std::vector<Point>& poly, std::size_t a, std::size_t b) {
  const std::size_t n = poly.size();
  const Point& pa = poly[a];
  const Point& pb = poly[b];
  if (pa == pb) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    if (i == a || j == a || i == b || j == b) {
      // Edges at the chord's ends may only touch it there; a collinear edge
      // running along the chord is refused.
      const std::size_t other = (i == a || i == b) ? j : i;
      if (other == a || other == b) continue;
      if (Cross(pa, pb, poly[other]) == 0 && OnSegment(pa, pb, poly[other])) return false;
      continue;
    }
    if (SegmentsTouch(pa, pb, poly[i], poly[j])) return false;
  }
  return StrictlyInside(poly, Point{(pa.X + pb.X) / 2, (pa.Y + pb.Y) / 2});
}

}  // namespace

// Drops repeated consecutive points and points in the middle of a straight run.
std::vector<Point> WithoutRedundantPoints(const std::vector<Point>& pts) {
  std::vector<Point> out;
  for (const Point& p : pts)
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  while (out.size() > 1 && out.front() == out.back()) out.pop_back();
  bool changed = true;
  while (changed && out.size() > 3) {
    changed = false;
    for (std::size_t i = 0; i < out.size() && out.size() > 3; ++i) {
      const Point& prev = out[(i + out.size() - 1) % out.size()];
      const Point& next = out[(i + 1) % out.size()];
      if (Cross(prev, out[i], next) == 0) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  return out;
}

// Splits a simple polygon along inner diagonals into polygons of at most
// kMaxBlockPoints points; the parts cover the polygon exactly. False when no
// diagonal can be found.
bool SplitPolygon(const std::vector<Point>& poly, std::vector<std::vector<Point>>& out) {
  if (poly.size() <= static_cast<std::size_t>(kMaxBlockPoints)) {
    out.push_back(poly);
    return true;
  }
  const std::size_t n = poly.size();
  // Try the chords in order of how evenly they halve the point count.
  std::vector<std::pair<std::size_t, std::size_t>> chords;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 2; b < n; ++b)
      if (!(a == 0 && b == n - 1)) chords.emplace_back(a, b);
  auto imbalance = [n](const std::pair<std::size_t, std::size_t>& c) {
    const long span = static_cast<long>(c.second - c.first);
    return std::labs(2 * span - static_cast<long>(n));
  };
  std::stable_sort(chords.begin(), chords.end(),
                   [&](const auto& l, const auto& r) { return imbalance(l) < imbalance(r); });
  for (const auto& [a, b] : chords) {
    if (!IsDiagonal(poly, a, b)) continue;
    std::vector<Point> first(poly.begin() + static_cast<std::ptrdiff_t>(a),
                             poly.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    std::vector<Point> second(poly.begin() + static_cast<std::ptrdiff_t>(b), poly.end());
    second.insert(second.end(), poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(a) + 1);
    return SplitPolygon(first, out) && SplitPolygon(second, out);
  }
  return false;
}

}  // namespace mesh_division::internal
