// The exact clip of an outline against each cell it touches (ClipOutlineToCells
// in polygon_cutting.h): the division's fallback for outlines the corner walk
// cannot cut.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/district.h"
#include "mesh_division/polygon_cutting.h"
#include "mesh_division/polygon_geometry.h"

namespace mesh_division {

using internal::Simplified;

namespace {

// A cell or part of one: x from x0 to x1, y from y0 to y1.
struct Rect {
  double x0, y0, x1, y1;
};

// One half-plane pass of the polygon clip: keeps the side where inside(p)
// holds and puts the points where an edge crosses the border.
template <class Inside, class Cut>
std::vector<Point> ClipSide(const std::vector<Point>& in, Inside inside, Cut cut) {
  std::vector<Point> out;
  const std::size_t n = in.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Point& a = in[k];
    const Point& b = in[(k + 1) % n];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) out.push_back(cut(a, b));
  }
  return out;
}

// The polygon clipped to the rectangle. An outline that enters the rectangle
// several times comes out as one polygon whose stretches are joined along the
// rectangle's border; those joins enclose nothing, so the area is exact.
std::vector<Point> ClipToRect(const std::vector<Point>& poly, const Rect& r) {
  auto atX = [](double x) {
    return [x](const Point& a, const Point& b) { return Point{x, a.Y + (b.Y - a.Y) * (x - a.X) / (b.X - a.X)}; };
  };
  auto atY = [](double y) {
    return [y](const Point& a, const Point& b) { return Point{a.X + (b.X - a.X) * (y - a.Y) / (b.Y - a.Y), y}; };
  };
  std::vector<Point> p = poly;
  p = ClipSide(
      p, [&](const Point& q) { return q.X >= r.x0; }, atX(r.x0));
  if (p.empty()) return p;
  p = ClipSide(
      p, [&](const Point& q) { return q.X <= r.x1; }, atX(r.x1));
  if (p.empty()) return p;
  p = ClipSide(
      p, [&](const Point& q) { return q.Y >= r.y0; }, atY(r.y0));
  if (p.empty()) return p;
  return ClipSide(
      p, [&](const Point& q) { return q.Y <= r.y1; }, atY(r.y1));
}

// The part of `poly` in `r` as pieces of at most 25 points: a part with more
// is clipped again against the two halves of `r`.
void PiecesIn(const std::vector<Point>& poly, const Rect& r, int depth, std::vector<std::vector<Point>>& out) {
  std::vector<Point> part = Simplified(ClipToRect(poly, r));
  if (part.empty() || PolygonArea(part) <= 0) return;
  if (static_cast<int>(part.size()) <= common::kMaxVertices || depth >= 16) {
    if (static_cast<int>(part.size()) <= common::kMaxVertices) out.push_back(std::move(part));
    return;
  }
  Rect a = r, b = r;
  if (r.x1 - r.x0 >= r.y1 - r.y0) {
    const double mid = std::round((r.x0 + r.x1) / 2 * 10) / 10;
    a.x1 = mid;
    b.x0 = mid;
  } else {
    const double mid = std::round((r.y0 + r.y1) / 2 * 10) / 10;
    a.y1 = mid;
    b.y0 = mid;
  }
  PiecesIn(part, a, depth + 1, out);
  PiecesIn(part, b, depth + 1, out);
}

}  // namespace

std::vector<ClippedPiece> ClipOutlineToCells(int n, const double* xs, const double* ys, const DivisionGrid& grid) {
  std::vector<ClippedPiece> result;
  if (n < 3 || grid.columns < 1 || grid.rows < 1) return result;
  std::vector<Point> outline;
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int v = 0; v < n; ++v) {
    if (!std::isfinite(xs[v]) || !std::isfinite(ys[v])) return result;
    outline.push_back({xs[v], ys[v]});
    minX = std::min(minX, xs[v]);
    maxX = std::max(maxX, xs[v]);
    minY = std::min(minY, ys[v]);
    maxY = std::max(maxY, ys[v]);
  }
  auto first = [](double lo, const std::vector<double>& lines, int count) {
    int k = 1;
    while (k < count && lines[static_cast<std::size_t>(k) + 1] <= lo) ++k;
    return k;
  };
  auto last = [](double hi, const std::vector<double>& lines, int count) {
    int k = count;
    while (k > 1 && lines[static_cast<std::size_t>(k)] >= hi) --k;
    return k;
  };
  const int c0 = first(minX, grid.GridX, grid.columns), c1 = last(maxX, grid.GridX, grid.columns);
  const int r0 = first(minY, grid.GridY, grid.rows), r1 = last(maxY, grid.GridY, grid.rows);
  for (int c = c0; c <= c1; ++c) {
    for (int r = r0; r <= r1; ++r) {
      const Rect cell{grid.GridX[static_cast<std::size_t>(c)], grid.GridY[static_cast<std::size_t>(r)],
                      grid.GridX[static_cast<std::size_t>(c) + 1], grid.GridY[static_cast<std::size_t>(r) + 1]};
      std::vector<std::vector<Point>> parts;
      PiecesIn(outline, cell, 0, parts);
      for (auto& p : parts) result.push_back({std::move(p), c, r});
    }
  }
  return result;
}

}  // namespace mesh_division
