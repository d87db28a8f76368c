// The redraw of only the changed buildings: the state of the stored image of
// the building view, the pieces of the picture whose buildings changed, and
// the canvas that passes on only what reaches those pieces.
#include "simulator/view/map_render.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "simulator/view/map_render_shapes.h"

namespace simulator {

using namespace render;

namespace {

// The box of the points an outline is drawn through, as FillPolygon and
// Polyline take it.
StoredBuildingView::Corners CornersOf(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys,
                                      double scale) {
  // With no vertices, the default-constructed box is returned unchanged.
  StoredBuildingView::Corners c;
  const int count = VertexCount(n);
  if (count == 0) return c;
  // Vertices are 1-based, and the box starts at vertex 1. Points (2,3), (5,1), (4,6) at scale 1
  // give x 2..5 and y 1..6.
  double x1 = xs[1] * scale, x2 = x1, y1 = ys[1] * scale, y2 = y1;
  for (int v = 2; v <= count; ++v) {
    const double x = xs[static_cast<std::size_t>(v)] * scale;
    const double y = ys[static_cast<std::size_t>(v)] * scale;
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  }
  return {x1, y1, x2, y2, false};
}

// Holds every input besides the buildings' looks that shapes the building view. Any difference
// from the stored key, apart from the minute-0 case below, forces a full redraw.
StoredBuildingView::Key ViewKey(const Model& m, int width, int height) {
  StoredBuildingView::Key key;
  // Mesh grid lines and burning trees are drawn over the buildings: those
  // pictures are always redrawn whole.
  key.Eligible = m.RedrawEnabled == kTrue && InRunStage(m) && m.MeshView != kTrue && m.HeatDistanceMode != kTrue &&
                 !(m.TreeCount > 0 && m.TreesEnabled == kFalse);
  key.ZeroShown = ElapsedShownZero(m);
  key.White = m.Phase != RunPhase::Paused && m.ShowIgnitionTime;
  key.ShowIgnitionTime = m.ShowIgnitionTime;
  key.TreesChosen = m.TreesChosen;
  key.TreeCount = m.TreeCount;
  key.BuildingCount = m.BuildingCount;
  key.ChangeTimeBox = m.ChangeTimeBox;
  // Every fire start is copied into the key, so any change to them forces a full redraw.
  key.FireStarts.assign(m.FireStarts.begin(), m.FireStarts.end());
  key.Width = width;
  key.Height = height;
  return key;
}

}  // namespace

// Call after a full redraw. Looks and boxes are cleared first, so a view that is not eligible
// keeps none.
void RememberBuildingView(const Model& m, int width, int height, StoredBuildingView& view) {
  view.Stored = ViewKey(m, width, height);
  view.Looks.clear();
  view.Boxes.clear();
  if (!view.Stored.Eligible) return;
  view.Looks = BuildingLooks(m);
  // Limited to the shortest of the tables, so the box loop indexes each of them in range. Index 0
  // stays unused.
  const std::size_t count =
      std::min({view.Looks.size(), m.BuildingVertexCount.size(), m.BuildingX.size(), m.BuildingY.size()});
  view.Boxes.resize(count);
  for (std::size_t k = 1; k < count; ++k)
    view.Boxes[k] = CornersOf(m.BuildingVertexCount[k], m.BuildingX[k], m.BuildingY[k], 1);
}

std::optional<std::vector<QRect>> ChangedBuildingAreas(const Model& m, int width, int height, StoredBuildingView& view,
                                                       const std::vector<std::int32_t>* candidates) {
  // Nothing was stored that pieces could be patched into.
  if (!view.Stored.Eligible) return std::nullopt;
  const StoredBuildingView::Key key = ViewKey(m, width, height);
  // The first minute after minute 0 differs from it, besides the looks, only
  // by the outlines of the fire starts' buildings, which minute 0 alone shows.
  StoredBuildingView::Key zeroLeft = key;
  zeroLeft.ZeroShown = true;
  // True only when the key equals the stored one except that ZeroShown went from true to false.
  const bool outlinesGone = !key.ZeroShown && view.Stored.ZeroShown && zeroLeft == view.Stored;
  if (!outlinesGone && !(key == view.Stored)) return std::nullopt;
  const std::size_t lookCount = static_cast<std::size_t>(std::max(m.BuildingCount, 0)) + 1;
  // The candidate path compares with the stored looks by building index, so their count must match
  // the model's.
  if (candidates && view.Looks.size() != lookCount) return std::nullopt;
  // View.Spare is reused as the buffer; after the swap below it holds the previous looks.
  std::vector<BuildingLook>& looks = view.Spare;
  if (!candidates) {
    BuildingLooksInto(m, looks);
    if (looks.size() != view.Looks.size()) return std::nullopt;
  }
  const QRect picture(0, 0, width, height);
  std::vector<QRect> areas;
  auto add = [&](std::size_t b) {
    const StoredBuildingView::Corners box = CornersOf(m.BuildingVertexCount[b], m.BuildingX[b], m.BuildingY[b], 1);
    if (box.Empty) return;
    // Widened by a margin that covers the widest pen and the rounding of the raster.
    constexpr double kMargin = 4;
    // Clamped to ±1e6 so the int conversion stays in range. The 4-pixel margin turns box x
    // 10.3..20.2 into 6..25.
    const int left = static_cast<int>(std::floor(std::max(box.X1 - kMargin, -1e6)));
    const int top = static_cast<int>(std::floor(std::max(box.Y1 - kMargin, -1e6)));
    const int right = static_cast<int>(std::ceil(std::min(box.X2 + kMargin, 1e6)));
    const int bottom = static_cast<int>(std::ceil(std::min(box.Y2 + kMargin, 1e6)));
    // A QRect from two points includes both corners. Pieces are then cut to the picture.
    QRect area = QRect(QPoint(left, top), QPoint(right, bottom)).intersected(picture);
    if (area.isEmpty()) return;
    // Pieces that meet become one.
    for (bool merged = true; merged;) {
      merged = false;
      for (auto it = areas.begin(); it != areas.end(); ++it) {
        if (it->intersects(area.adjusted(-1, -1, 1, 1))) {
          area = area.united(*it);
          areas.erase(it);
          merged = true;
          break;
        }
      }
    }
    areas.push_back(area);
  };
  // A building without table entries has no box to add, so the whole call gives up with nullopt.
  auto holdsOutline = [&](std::size_t b) { return b < m.BuildingX.size() && b < m.BuildingVertexCount.size(); };
  // Leaving minute 0 removes the black outlines of the fire starts' buildings, so their areas are
  // redrawn too.
  if (outlinesGone) {
    for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
      const std::int32_t b = FireStartBuilding(m, k);
      if (b == 0) continue;
      if (!holdsOutline(static_cast<std::size_t>(b))) return std::nullopt;
      add(static_cast<std::size_t>(b));
    }
  }
  if (!candidates) {
    for (std::size_t b = 1; b < looks.size(); ++b) {
      if (view.Looks[b] == looks[b]) continue;
      if (!holdsOutline(b)) return std::nullopt;
      add(b);
    }
    // Records the new minute-0 state. The swap makes the fresh looks the stored ones.
    view.Stored.ZeroShown = key.ZeroShown;
    view.Looks.swap(looks);
    return areas;
  }
  // Only the candidates and the buildings after each that take their fill
  // from it (up to the next building of a class with a fill of its own) can
  // look different; they are visited in index order as by the full pass.
  const bool compare = ComparesWithInitial(m);
  const bool white = FillsWhite(m);
  const std::int32_t count = m.BuildingCount;
  std::vector<std::pair<std::int32_t, BuildingLook>> changed;
  std::int32_t next = 1;
  for (const std::int32_t c : *candidates) {
    // Candidates must be ascending. One already covered by an earlier run, or past the last
    // building, is skipped: with candidates 3 and 4, and 4 not setting a fill, the run from 3
    // covers 4 and `next` becomes 5.
    if (c < next || c > count) continue;
    Rgb fill = kWhite;
    // In white mode every fill is white. Otherwise the fill is that of the nearest earlier
    // building whose class sets one, or white when there is none.
    if (!white)
      for (std::int32_t k = c - 1; k >= 1; --k)
        if (SetsFill(m.BuildingClass[static_cast<std::size_t>(k)])) {
          fill = *common::ClassColourTable(m.BuildingClass[static_cast<std::size_t>(k)]);
          break;
        }
    std::int32_t b = c;
    // The run goes on through the following buildings that take their fill from this one.
    do {
      const auto k = static_cast<std::size_t>(b);
      const BuildingLook look = LookOf(m, b, compare, white, fill);
      if (!(view.Looks[k] == look)) {
        if (!holdsOutline(k)) return std::nullopt;
        add(k);
        changed.emplace_back(b, look);
      }
      ++b;
    } while (b <= count && !SetsFill(m.BuildingClass[static_cast<std::size_t>(b)]));
    next = b;
  }
  // Looks are written only after every check has passed, so a nullopt return leaves the stored
  // looks untouched.
  for (const auto& [b, look] : changed) view.Looks[static_cast<std::size_t>(b)] = look;
  view.Stored.ZeroShown = key.ZeroShown;
  return areas;
}

bool PieceCanvas::Misses(double x1, double y1, double x2, double y2, double margin) const {
  for (const QRect& piece : pieces_) {
    if (!(std::max(x1, x2) + margin < piece.left() || std::min(x1, x2) - margin > piece.right() + 1 ||
          std::max(y1, y2) + margin < piece.top() || std::min(y1, y2) - margin > piece.bottom() + 1))
      return false;
  }
  return true;
}

bool PieceCanvas::MissesOutline(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys, double scale,
                                int penWidth) const {
  const StoredBuildingView::Corners c = CornersOf(n, xs, ys, scale);
  // The margin of pen width plus 2 matches the one FillPolygon and Polyline use.
  return c.Empty || Misses(c.X1, c.Y1, c.X2, c.Y2, penWidth + 2);
}

bool PieceCanvas::MissesBuilding(const common::DistrictTables& m, std::size_t k, double scale, int penWidth) const {
  // Stored boxes were made at scale 1, so only at scale 1 are they used.
  if (boxes_ && scale == 1 && k < boxes_->size()) {
    const StoredBuildingView::Corners& c = (*boxes_)[k];
    return c.Empty || Misses(c.X1, c.Y1, c.X2, c.Y2, penWidth + 2);
  }
  return MissesOutline(m.BuildingVertexCount[k], m.BuildingX[k], m.BuildingY[k], scale, penWidth);
}

namespace {
// Tests the points' bounding box with `misses`. No points always count as a miss.
bool MissesPoints(const std::vector<QPointF>& points,
                  const std::function<bool(double, double, double, double)>& misses) {
  if (points.empty()) return true;
  double x1 = points.front().x(), x2 = x1, y1 = points.front().y(), y2 = y1;
  for (const QPointF& p : points) {
    x1 = std::min(x1, p.x());
    x2 = std::max(x2, p.x());
    y1 = std::min(y1, p.y());
    y2 = std::max(y2, p.y());
  }
  return misses(x1, y1, x2, y2);
}
}  // namespace

void PieceCanvas::TablePolygon(const common::DistrictTables& t, Table table, std::size_t k, double scale,
                               std::optional<common::Rgb> fill, common::Rgb pen, int penWidth, bool dotted) {
  // A shape that misses every piece is dropped before its points are even made.
  if (table == Table::Buildings) {
    if (MissesBuilding(t, k, scale, penWidth)) return;
  } else {
    const TableCorners c = PolygonOf(t, table, k);
    if (MissesOutline(c.count, c.xs, c.ys, scale, penWidth)) return;
  }
  // Shapes that were not dropped go on to the base class's TablePolygon.
  MapCanvas::TablePolygon(t, table, k, scale, fill, pen, penWidth, dotted);
}

void PieceCanvas::FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) {
  if (MissesPoints(points, [&](double a, double b, double c, double d) { return Misses(a, b, c, d, penWidth + 2); }))
    return;
  target_.FillPolygon(points, fill, pen, penWidth);
}

void PieceCanvas::Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) {
  if (MissesPoints(points, [&](double a, double b, double c, double d) { return Misses(a, b, c, d, penWidth + 2); }))
    return;
  target_.Polyline(points, pen, penWidth, dotted);
}

void PieceCanvas::FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) {
  if (Misses(x1, y1, x2, y2, 2)) return;
  target_.FillBox(x1, y1, x2, y2, colour);
}

void PieceCanvas::FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  if (Misses(x1, y1, x2, y2, width + 2)) return;
  target_.FrameBox(x1, y1, x2, y2, colour, width);
}

void PieceCanvas::Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  if (Misses(x1, y1, x2, y2, width + 2)) return;
  target_.Line(x1, y1, x2, y2, colour, width);
}

// Text is never tested against the pieces and always reaches the target.
void PieceCanvas::Text(double x, double y, const std::string& text, common::Rgb colour, double points) {
  target_.Text(x, y, text, colour, points);
}

void PieceCanvas::Circle(double x, double y, double radius, common::Rgb fill, common::Rgb pen) {
  // The circle is tested by its bounding box, centre ± radius, with a 2-pixel margin.
  if (Misses(x - radius, y - radius, x + radius, y + radius, 2)) return;
  target_.Circle(x, y, radius, fill, pen);
}

}  // namespace simulator
