#include "mesh_division/polygon_cutting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "common/codes.h"
#include "common/geometry.h"
#include "common/vb.h"
#include "mesh_division/polygon_geometry.h"

namespace mesh_division {

namespace {

constexpr int kMaxBlockPoints = common::kMaxVertices;

// Cell index along one axis: c with lines[c] < v < lines[c + 1], c in 1..count;
// 0 when v lies on a line or outside the mesh.
int AxisCell(double v, const std::vector<double>& lines, int count) {
  if (!(v > lines[1]) || !(v < lines[count + 1])) return 0;
  auto it = std::upper_bound(lines.begin() + 1, lines.begin() + count + 2, v);
  int c = static_cast<int>(it - lines.begin()) - 1;
  if (c < 1 || c > count || lines[c] == v) return 0;
  return c;
}

bool OnAnyLine(double v, const std::vector<double>& lines, int first, int last) {
  return std::binary_search(lines.begin() + first, lines.begin() + last + 1, v);
}

// Moves v one pixel on (towards larger values) while it lies on one of the
// lines 1..last. A value that is not a number is left for the cut to report
// (it compares as lying on a line), and so is one too large to move by a pixel.
void NudgeOffLines(double& v, const std::vector<double>& lines, int last) {
  if (std::isnan(v)) return;
  while (OnAnyLine(v, lines, 1, last)) {
    if (v + 1 == v) return;
    v += 1;
  }
}

// Index v (1..count) of the line lines[v] within a millionth of a pixel of
// value, or 0. Crossings computed from decimal coordinates can miss a grid
// corner by rounding; this finds them all the same.
int NearLine(double value, const std::vector<double>& lines, int count) {
  constexpr double kTolerance = 1e-6;
  auto it = std::lower_bound(lines.begin() + 1, lines.begin() + count + 1, value - kTolerance);
  if (it == lines.begin() + count + 1 || *it > value + kTolerance) return 0;
  return static_cast<int>(it - lines.begin());
}

struct Crossing {
  Point p;
  bool onVerticalLine = false;
  Point exact;  // where the edge meets the line, before a corner's one-pixel move
};

struct WorkPiece {
  std::vector<Point> pts;
  int col = 0;
  int row = 0;
  bool taken = false;
  bool closed = false;
};

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

namespace {

using internal::CellSide;
using internal::Cross;
using internal::SignedArea2;
using internal::Simplified;
using internal::SplitPolygon;
using internal::WithoutRedundantPoints;

class Cutter {
 public:
  Cutter(const DivisionGrid& grid, std::vector<Point> outline) : g_(grid), v_(std::move(outline)) {}

  OutlineCut Run() {
    OutlineCut result;
    const int n = static_cast<int>(v_.size());
    cells_.resize(v_.size());
    for (int i = 0; i < n; ++i) {
      const int c = AxisCell(v_[i].X, g_.GridX, g_.columns);
      const int r = AxisCell(v_[i].Y, g_.GridY, g_.rows);
      if (c == 0 || r == 0) return Fail(DivisionFault::OutsideMesh);
      cells_[i] = {c, r};
    }

    pieces_.assign(2, WorkPiece{});
    pieces_[1].pts.push_back(Point{0, 0});
    bool placeholder = true;
    int k = 1;

    for (int j = 0; j < n; ++j) {
      const int m = (j + 1) % n;
      pieces_[k].col = cells_[j].first;
      pieces_[k].row = cells_[j].second;
      const int dc = cells_[m].first - cells_[j].first;
      const int dr = cells_[m].second - cells_[j].second;
      if (dc == 0 && dr == 0) {
        if (k == 1 && placeholder) {
          pieces_[1].pts[0] = v_[j];
          placeholder = false;
          pieces_[1].closed = true;
        }
        if (!pieces_[k].closed || m != 0) pieces_[k].pts.push_back(v_[m]);
        continue;
      }
      std::vector<Crossing> ordered = EdgeCrossings(j, m, dc, dr, corners_);
      crossings_.insert(crossings_.end(), ordered.begin(), ordered.end());
      if (k == 1 && placeholder) {
        pieces_[1].pts[0] = v_[j];
        placeholder = false;
      }
      for (std::size_t p = 0; p < ordered.size(); ++p) {
        if (p > 0 && ordered[p].p == ordered[p - 1].p) continue;
        pieces_[k].pts.push_back(ordered[p].p);
        pieces_[k].closed = false;
        WorkPiece next;
        next.pts.push_back(ordered[p].p);
        next.col = pieces_[k].col + (ordered[p].onVerticalLine ? Sign(dc) : 0);
        next.row = pieces_[k].row + (ordered[p].onVerticalLine ? 0 : Sign(dr));
        pieces_.push_back(std::move(next));
        ++k;
      }
      pieces_[k].pts.push_back(v_[m]);
    }

    if (k > 1) {
      // The last piece runs from the last crossing over vertex 1 to the first.
      pieces_[k].pts.insert(pieces_[k].pts.end(), pieces_[1].pts.begin() + 1, pieces_[1].pts.end());
      pieces_[1].closed = false;
      for (int q = 2; q <= k; ++q) AssignCellByMean(pieces_[q]);
      for (int q = 2; q <= k; ++q) pieces_[q].taken = false;
      for (int q = 2; q <= k; ++q) {
        if (pieces_[q].taken || pieces_[q].closed) continue;
        if (!Walk(q, k)) return Fail(DivisionFault::WalkStuck);
      }
      for (int q = 2; q <= k; ++q)
        if (pieces_[q].closed && !InsideCell(pieces_[q])) return Fail(DivisionFault::WalkStuck);
      AddInteriorSquares(k);
    }

    result.cornerCrossings = corners_;
    for (std::size_t q = 1; q < pieces_.size(); ++q) {
      WorkPiece& wp = pieces_[q];
      if (!wp.closed) {
        result.pieces.push_back(Piece{std::move(wp.pts), wp.col, wp.row, false});
        continue;
      }
      if (wp.pts.size() <= static_cast<std::size_t>(kMaxBlockPoints)) {
        result.pieces.push_back(Piece{std::move(wp.pts), wp.col, wp.row, true});
        continue;
      }
      std::vector<std::vector<Point>> parts;
      const std::vector<Point> simple = WithoutRedundantPoints(wp.pts);
      if (simple.size() < 3 || !SplitPolygon(simple, parts)) return Fail(DivisionFault::Unsplittable);
      for (auto& part : parts) result.pieces.push_back(Piece{std::move(part), wp.col, wp.row, true});
    }
    return result;
  }

 private:
  OutlineCut Fail(DivisionFault fault) {
    OutlineCut r;
    r.fault = fault;
    r.cornerCrossings = corners_;
    return r;
  }

  // The crossings of the edge from vertex j to vertex m with the grid lines,
  // in travel order.
  std::vector<Crossing> EdgeCrossings(int j, int m, int dc, int dr, int& corners) {
    const Point& a = v_[j];
    const Point& b = v_[m];
    const int c = cells_[j].first;
    const int r = cells_[j].second;
    const bool diagonal = dc != 0 && dr != 0;
    // One-pixel moves of a crossing that hits a grid corner, by direction.
    const double cornerDx = (dr < 0) ? -1.0 : 1.0;  // vertical crossing on a row line
    const double cornerDy = (dc > 0) ? -1.0 : 1.0;  // horizontal crossing on a column line
    std::vector<Crossing> cand;
    const int nv = std::abs(dc);
    for (int l = 1; l <= nv; ++l) {
      const double x = dc > 0 ? g_.GridX[c + l] : g_.GridX[c - (l - 1)];
      const double y = a.Y + (a.Y - b.Y) / (a.X - b.X) * (x - a.X);
      cand.push_back(Crossing{Point{x, y}, true, Point{x, y}});
    }
    for (int l = 1; l <= std::abs(dr); ++l) {
      const double y = dr > 0 ? g_.GridY[r + l] : g_.GridY[r - (l - 1)];
      const double x = a.X + (a.X - b.X) / (a.Y - b.Y) * (y - a.Y);
      cand.push_back(Crossing{Point{x, y}, false, Point{x, y}});
    }
    if (diagonal) {
      // An edge through a grid corner: the vertical and the horizontal
      // crossing there must both see the corner, whichever of the two
      // computations rounding lands on it, so the corner is found from either
      // and both crossings are set onto it before their one-pixel moves.
      std::vector<Point> found;
      for (const Crossing& cr : cand) {
        const int line =
            cr.onVerticalLine ? NearLine(cr.p.Y, g_.GridY, g_.rows) : NearLine(cr.p.X, g_.GridX, g_.columns);
        if (line == 0) continue;
        found.push_back(cr.onVerticalLine ? Point{cr.p.X, g_.GridY[line]} : Point{g_.GridX[line], cr.p.Y});
      }
      int nudgedV = 0, nudgedH = 0;
      for (Crossing& cr : cand) {
        for (const Point& corner : found) {
          if (cr.onVerticalLine && cr.p.X == corner.X) {
            cr.exact = corner;
            cr.p = Point{corner.X + cornerDx, corner.Y};
            ++nudgedV;
            break;
          }
          if (!cr.onVerticalLine && cr.p.Y == corner.Y) {
            cr.exact = corner;
            cr.p = Point{corner.X, corner.Y + cornerDy};
            ++nudgedH;
            break;
          }
        }
      }
      corners += std::max(nudgedV, nudgedH);
    }
    // Order along the edge: by X (by Y for a vertical edge), in the direction
    // of travel. The order is taken where the edge meets the lines: a corner's
    // one-pixel move must not put a crossing of a steep edge past its
    // neighbour. The two crossings of one corner go by their moved keys, and
    // any other equal keys by the other coordinate in its direction.
    const bool byY = dc == 0;
    const bool ascending = byY ? dr > 0 : dc > 0;
    auto before = [ascending](double l, double r) { return ascending ? l < r : l > r; };
    std::stable_sort(cand.begin(), cand.end(), [&](const Crossing& l, const Crossing& rr) {
      const double el = byY ? l.exact.Y : l.exact.X, er = byY ? rr.exact.Y : rr.exact.X;
      if (el != er) return before(el, er);
      const double kl = byY ? l.p.Y : l.p.X, kr = byY ? rr.p.Y : rr.p.X;
      if (kl != kr) return before(kl, kr);
      if (byY || dr == 0) return false;
      return dr > 0 ? l.p.Y < rr.p.Y : l.p.Y > rr.p.Y;
    });
    return cand;
  }

  void AssignCellByMean(WorkPiece& wp) const {
    double sx = 0, sy = 0;
    for (const Point& p : wp.pts) {
      sx += p.X;
      sy += p.Y;
    }
    const double mx = sx / static_cast<double>(wp.pts.size());
    const double my = sy / static_cast<double>(wp.pts.size());
    const int c = AxisCell(mx, g_.GridX, g_.columns);
    const int r = AxisCell(my, g_.GridY, g_.rows);
    if (c != 0 && r != 0) {
      wp.col = c;
      wp.row = r;
    }
  }

  enum Border { kNone, kLeft, kTop, kRight, kBottom };

  struct CellBox {
    Point TL, TR, BR, BL;
  };

  bool Box(const WorkPiece& wp, CellBox& box) const {
    if (wp.col < 1 || wp.col > g_.columns || wp.row < 1 || wp.row > g_.rows) return false;
    const double x0 = g_.GridX[wp.col], x1 = g_.GridX[wp.col + 1];
    const double y0 = g_.GridY[wp.row], y1 = g_.GridY[wp.row + 1];
    box = CellBox{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return true;
  }

  // The border a point lies on; a corner belongs to the border that leaves it
  // clockwise (BL left, TL top, TR right, BR bottom).
  static Border BorderOf(const Point& p, const CellBox& b) {
    if (p.X == b.TL.X && p.Y > b.TL.Y && p.Y <= b.BL.Y) return kLeft;
    if (p.Y == b.TR.Y && p.X < b.TR.X && p.X >= b.TL.X) return kTop;
    if (p.X == b.BR.X && p.Y < b.BR.Y && p.Y >= b.TR.Y) return kRight;
    if (p.Y == b.BL.Y && p.X > b.BL.X && p.X <= b.BR.X) return kBottom;
    return kNone;
  }

  static bool Between(double v, double a, double b) { return (v > a && v < b) || (v < a && v > b); }

  // Closes piece j over the part of its cell inside the building: walks
  // clockwise along the cell's border from its last point, joining the pieces
  // that enter the cell on the way (the nearest entry first) and adding the
  // corners passed, until it reaches its own first point.
  bool Walk(int j, int k) {
    WorkPiece& pj = pieces_[j];
    CellBox box;
    if (!Box(pj, box)) return false;
    for (int restarts = 0; restarts <= k; ++restarts) {
      const Point L = pj.pts.back();
      const Point F = pj.pts.front();
      Point order[4];
      switch (BorderOf(L, box)) {
        case kLeft:
          order[0] = box.TL, order[1] = box.TR, order[2] = box.BR, order[3] = box.BL;
          break;
        case kTop:
          order[0] = box.TR, order[1] = box.BR, order[2] = box.BL, order[3] = box.TL;
          break;
        case kRight:
          order[0] = box.BR, order[1] = box.BL, order[2] = box.TL, order[3] = box.TR;
          break;
        case kBottom:
          order[0] = box.BL, order[1] = box.TL, order[2] = box.TR, order[3] = box.BR;
          break;
        case kNone:
          return false;
      }
      // Each step ends the walk, or adds a corner, or joins a piece and leaves
      // the steps so that the walk starts again from the new last point.
      for (int t = 1; t <= 5; ++t) {
        const Point P = t == 1 ? L : order[t - 2];
        Point T;
        bool targetIsFirst = false;
        switch (BorderOf(P, box)) {
          case kLeft:
            targetIsFirst = F.X == P.X && F.Y < P.Y;
            T = targetIsFirst ? F : box.TL;
            break;
          case kTop:
            targetIsFirst = F.Y == P.Y && F.X > P.X;
            T = targetIsFirst ? F : box.TR;
            break;
          case kRight:
            targetIsFirst = F.X == P.X && F.Y > P.Y;
            T = targetIsFirst ? F : box.BR;
            break;
          case kBottom:
            targetIsFirst = F.Y == P.Y && F.X < P.X;
            T = targetIsFirst ? F : box.BL;
            break;
          case kNone:
            return false;
        }
        int best = 0;
        double bestDistance = 0;
        for (const Crossing& cr : crossings_) {
          const Point& x = cr.p;
          const bool between = (x.X == P.X && Between(x.Y, P.Y, T.Y)) || (x.Y == P.Y && Between(x.X, P.X, T.X));
          if (!between) continue;
          const double distance = std::fabs(x.X - P.X) + std::fabs(x.Y - P.Y);
          if (best != 0 && distance >= bestDistance) continue;
          for (int q = 2; q <= k; ++q) {
            const WorkPiece& pq = pieces_[q];
            if (q == j || pq.taken || pq.col != pj.col || pq.row != pj.row) continue;
            if (!(pq.pts.front() == x)) continue;
            best = q;
            bestDistance = distance;
            break;
          }
        }
        if (best != 0) {
          WorkPiece& pq = pieces_[best];
          pj.pts.insert(pj.pts.end(), pq.pts.begin(), pq.pts.end());
          pq.taken = true;
          break;
        }
        if (targetIsFirst) {
          pj.taken = true;
          pj.closed = true;
          return true;
        }
        if (t == 5) return false;
        pj.pts.push_back(order[t - 1]);
      }
    }
    return false;
  }

  bool InsideCell(const WorkPiece& wp) const {
    CellBox box;
    if (!Box(wp, box)) return false;
    constexpr double tol = 1e-6;
    for (const Point& p : wp.pts)
      if (p.X < box.TL.X - tol || p.X > box.BR.X + tol || p.Y < box.TL.Y - tol || p.Y > box.BR.Y + tol) return false;
    return true;
  }

  void AddInteriorSquares(int k) {
    std::vector<int> cols, rows;
    for (int q = 2; q <= k; ++q) {
      if (std::find(cols.begin(), cols.end(), pieces_[q].col) == cols.end()) cols.push_back(pieces_[q].col);
      if (std::find(rows.begin(), rows.end(), pieces_[q].row) == rows.end()) rows.push_back(pieces_[q].row);
    }
    std::vector<double> xs(v_.size()), ys(v_.size());
    for (std::size_t i = 0; i < v_.size(); ++i) {
      xs[i] = v_[i].X;
      ys[i] = v_[i].Y;
    }
    const int n = static_cast<int>(v_.size());
    auto hit = [&](const Point& p) {
      return common::PolygonHitTest(n, xs.data(), ys.data(), static_cast<float>(p.X), static_cast<float>(p.Y));
    };
    auto onOutline = [&](const Point& p) {
      for (std::size_t i = 0; i < v_.size(); ++i) {
        const Point& a = v_[i];
        const Point& b = v_[(i + 1) % v_.size()];
        // Within a millionth of a pixel: decimal coordinates put a corner on
        // an edge only up to rounding.
        constexpr double kTolerance = 1e-6;
        const double length = std::hypot(b.X - a.X, b.Y - a.Y);
        if (std::fabs(Cross(a, b, p)) <= kTolerance * length && std::min(a.X, b.X) - kTolerance <= p.X &&
            p.X <= std::max(a.X, b.X) + kTolerance && std::min(a.Y, b.Y) - kTolerance <= p.Y &&
            p.Y <= std::max(a.Y, b.Y) + kTolerance)
          return true;
      }
      return false;
    };
    for (int c : cols) {
      for (int r : rows) {
        WorkPiece square;
        square.col = c;
        square.row = r;
        CellBox box;
        if (!Box(square, box)) continue;
        // The angle sum may fall either way for a corner on the outline (an
        // edge through a grid corner). No piece lies in a cell that no edge
        // enters, so such a cell is wholly inside or outside: its centre decides.
        const Point centre{(box.TL.X + box.BR.X) / 2, (box.TL.Y + box.BR.Y) / 2};
        auto inside = [&](const Point& p) { return onOutline(p) ? hit(centre) : hit(p); };
        bool held = false;
        for (std::size_t q = 1; q < pieces_.size() && !held; ++q) held = pieces_[q].col == c && pieces_[q].row == r;
        if (held) continue;
        if (!(inside(box.TR) && inside(box.TL) && inside(box.BL) && inside(box.BR))) continue;
        square.pts = {box.TR, box.TL, box.BL, box.BR};
        square.closed = true;
        square.taken = true;
        pieces_.push_back(std::move(square));
      }
    }
  }

  const DivisionGrid& g_;
  std::vector<Point> v_;
  std::vector<std::pair<int, int>> cells_;
  std::vector<WorkPiece> pieces_;  // 1-based
  std::vector<Crossing> crossings_;
  int corners_ = 0;
};

}  // namespace

DivisionGrid MakeDivisionGrid(int pixelsPerMetre, int meshWidth, int columns, int rows) {
  if (pixelsPerMetre <= 0 || meshWidth <= 0)
    throw std::invalid_argument("メッシュ幅と1メートルピクセル数は正の数でなければなりません");
  if (columns <= 0 || rows <= 0) throw std::invalid_argument("メッシュ列数と行数は正の数でなければなりません");
  const std::int64_t side = CellSide(pixelsPerMetre, meshWidth);
  if (side > std::numeric_limits<std::int32_t>::max())
    throw std::invalid_argument("メッシュ幅と1メートルピクセル数の積が大きすぎます");
  DivisionGrid g;
  g.s = static_cast<float>(side);
  g.columns = columns;
  g.rows = rows;
  g.GridX.assign(static_cast<std::size_t>(columns) + 2, 0.0);
  g.GridY.assign(static_cast<std::size_t>(rows) + 2, 0.0);
  for (int k = 1; k <= columns + 1; ++k) g.GridX[k] = static_cast<double>(g.s) * (k - 1);
  for (int k = 1; k <= rows + 1; ++k) g.GridY[k] = static_cast<double>(g.s) * (k - 1);
  return g;
}

void ClampAndNudge(int n, common::VertexRow& xs, common::VertexRow& ys, const DivisionGrid& grid, EdgeClamp clamp) {
  n = std::clamp(n, 0, common::kMaxVertices);
  const double right = grid.GridX[grid.columns + 1];
  const double bottom = grid.GridY[grid.rows + 1];
  for (int v = 1; v <= n; ++v) {
    if (xs[v] <= 0) xs[v] = 1;
    if (clamp == EdgeClamp::Both && xs[v] >= right) xs[v] = right - 1;
    if (ys[v] <= 0) ys[v] = 1;
    if (clamp == EdgeClamp::Both && ys[v] >= bottom) ys[v] = bottom - 1;
  }
  for (int v = 1; v <= n; ++v) {
    NudgeOffLines(xs[v], grid.GridX, grid.columns + 1);
    NudgeOffLines(ys[v], grid.GridY, grid.rows + 1);
  }
}

std::string DivisionFaultText(DivisionFault fault) {
  switch (fault) {
    case DivisionFault::None:
      return "";
    case DivisionFault::TooFewVertices:
      return "頂点数が3から25の範囲にありません";
    case DivisionFault::NotFinite:
      return "座標が数値ではありません";
    case DivisionFault::OutsideMesh:
      return "頂点がメッシュの外にあります";
    case DivisionFault::ZeroArea:
      return "面積が0です";
    case DivisionFault::WalkStuck:
      return "メッシュ境界に沿って形状を閉じることができません";
    case DivisionFault::Unsplittable:
      return "頂点数が25を超えるブロックを分けることができません";
    case DivisionFault::AreaMismatch:
      return "ブロックの面積の合計が建物の面積と合いません";
  }
  return "";
}

double PolygonArea(const std::vector<Point>& points) { return std::fabs(SignedArea2(points)) / 2; }

OutlineCut CutOutline(int n, const double* xs, const double* ys, const DivisionGrid& grid) {
  OutlineCut bad;
  if (n < 3) {
    bad.fault = DivisionFault::TooFewVertices;
    return bad;
  }
  if (grid.columns <= 0 || grid.rows <= 0 || !(grid.s > 0)) {
    bad.fault = DivisionFault::OutsideMesh;
    return bad;
  }
  std::vector<Point> outline(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
      bad.fault = DivisionFault::NotFinite;
      return bad;
    }
    outline[i] = Point{xs[i], ys[i]};
  }
  const double area2 = SignedArea2(outline);
  double minX = outline[0].X, maxX = minX, minY = outline[0].Y, maxY = minY;
  for (const Point& p : outline) {
    minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
  }
  const double extent = (maxX - minX) + (maxY - minY);
  // Collinear vertices leave only rounding noise, whose sign says nothing
  // about the direction of the outline.
  if (std::fabs(area2) <= 1e-9 * extent * extent) {
    bad.fault = DivisionFault::ZeroArea;
    return bad;
  }
  // The walk closes each piece on the right-hand side of a clockwise outline;
  // an anticlockwise one is cut as its reversal, starting at the same vertex.
  if (area2 < 0) std::reverse(outline.begin() + 1, outline.end());
  const double area = std::fabs(area2) / 2;
  OutlineCut cut = Cutter(grid, std::move(outline)).Run();
  if (cut.fault != DivisionFault::None) return cut;
  // The blocks must add up to the building within the slivers at grid
  // corners; anything else is a cut gone wrong, reported instead of kept.
  double sum = 0;
  for (const Piece& p : cut.pieces)
    if (p.valid) sum += PolygonArea(p.points);
  if (std::fabs(sum - area) > cut.cornerCrossings * (static_cast<double>(grid.s) + 1) + 1e-6 * area + 1e-6) {
    bad.fault = DivisionFault::AreaMismatch;
    bad.cornerCrossings = cut.cornerCrossings;
    return bad;
  }
  return cut;
}

OutlineCut CutOutline(int n, const common::VertexRow& xs, const common::VertexRow& ys, const DivisionGrid& grid) {
  if (n > common::kMaxVertices) {
    OutlineCut bad;
    bad.fault = DivisionFault::TooFewVertices;
    return bad;
  }
  return CutOutline(n, xs.data() + 1, ys.data() + 1, grid);
}

}  // namespace mesh_division
