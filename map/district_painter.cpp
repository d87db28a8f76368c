/*
 * Implements the painter. Each drawing call maps background coordinates to the view through the
 * transform, sets pen and fill on the surface, draws, and lets a scoped KeepState put the
 * surface's state back. Building, Block and Tree check the record index against every table they
 * read, then hand the vertex rows to Polygon. Their plural forms wrap the whole loop in one
 * surface batch. Both Polygon overloads fill the shared points_ buffer before DrawClosed closes
 * and draws it, so DrawClosed must only be called after points_ holds at least one point.
 */
#include "map/district_painter.h"

#include <QPointF>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace map {

namespace {

using common::Rgb;

// Keeps the surface's drawing state across a drawing of the painter.
class KeepState {
 public:
  // Snapshots colours, fill style, pen width and pen style at construction. The destructor writes
  // them back, so the surface is restored even when a draw call leaves by an exception.
  explicit KeepState(platform::DrawingSurface& s)
      : s_(s),
        fore_(s.ForeColor()),
        fill_(s.FillColor()),
        fillStyle_(s.GetFillStyle()),
        width_(s.DrawWidth()),
        style_(s.DrawStyle()) {}
  ~KeepState() {
    s_.SetForeColor(fore_);
    s_.SetFillColor(fill_);
    s_.SetFillStyle(fillStyle_);
    s_.SetDrawWidth(width_);
    s_.SetDrawStyle(style_);
  }
  // Copying is disabled so a snapshot is restored exactly once.
  KeepState(const KeepState&) = delete;
  KeepState& operator=(const KeepState&) = delete;

 private:
  platform::DrawingSurface& s_;
  Rgb fore_, fill_;
  platform::FillStyle fillStyle_;
  int width_;
  platform::PenStyle style_;
};

// Sets only colour, width and style; fill colour and fill style stay with the caller.
void UsePen(platform::DrawingSurface& s, const Pen& pen) {
  s.SetForeColor(pen.colour);
  s.SetDrawWidth(pen.width);
  s.SetDrawStyle(pen.style);
}

template <class T>
bool InTable(const common::Table<T>& table, int k) {
  // Records are numbered from 1, so index 0 is refused. k must also be below size(): a table of
  // size 4 accepts records 1 to 3.
  return k >= 1 && static_cast<std::size_t>(k) < table.size();
}

}  // namespace

Rgb PolygonFill(std::string_view code) { return common::ClassColourTable(code).value_or(common::ClassColour::Z); }

std::optional<Rgb> CellFill(std::string_view code, std::optional<Rgb> other) {
  // "N" is tested before the colour table, so it gets no fill whatever the table holds for it.
  if (code == common::ClassCode::N) return std::nullopt;
  if (auto colour = common::ClassColourTable(code)) return colour;
  return other;
}

// --- polygons ---------------------------------------------------------------------

void DistrictPainter::Polygon(const common::VertexRow& xs, const common::VertexRow& ys, int n, std::optional<Rgb> fill,
                              const Pen& pen) {
  // n is capped at kMaxVertices. Vertices are read from index 1 to n, so n = 3 reads xs[1], xs[2],
  // xs[3]; a count of 0 or below draws nothing.
  n = std::min(n, common::kMaxVertices);
  if (n < 1) return;
  points_.clear();
  // ToView rounds to whole view pixels, so polygon corners land on whole pixels.
  for (int v = 1; v <= n; ++v) points_.emplace_back(transform_.ToView(xs[v], ys[v]));
  DrawClosed(fill, pen);
}

void DistrictPainter::Outline(const common::VertexRow& xs, const common::VertexRow& ys, int n, const Pen& pen) {
  Polygon(xs, ys, n, std::nullopt, pen);
}

void DistrictPainter::Polygon(const std::vector<QPointF>& corners, std::optional<Rgb> fill, const Pen& pen) {
  // The early return matters because DrawClosed reads points_.front().
  if (corners.empty()) return;
  points_.clear();
  for (const QPointF& c : corners) points_.emplace_back(transform_.ToView(c.x(), c.y()));
  DrawClosed(fill, pen);
}

void DistrictPainter::DrawClosed(std::optional<Rgb> fill, const Pen& pen) {
  // Repeating the first point closes the ring, so the Polyline used without a fill also draws the
  // last edge back to the start. A single vertex becomes two equal points.
  points_.push_back(points_.front());
  // keep is taken after points_ is closed and before any setter, so every change below is undone
  // when the method returns.
  KeepState keep(surface_);
  UsePen(surface_, pen);
  if (fill) {
    surface_.SetFillColor(*fill);
    // The solid style is set explicitly because the surface's current fill style may be
    // transparent.
    surface_.SetFillStyle(platform::FillStyle::Solid);
    surface_.Polygon(points_);
  } else {
    surface_.Polyline(points_);
  }
}

void DistrictPainter::Polyline(const std::vector<QPointF>& points, const Pen& pen) {
  if (points.empty()) return;
  points_.clear();
  for (const QPointF& p : points) points_.emplace_back(transform_.ToView(p.x(), p.y()));
  KeepState keep(surface_);
  UsePen(surface_, pen);
  surface_.Polyline(points_);
}

void DistrictPainter::Building(const common::DistrictTables& t, int k, std::optional<Rgb> fill, const Pen& pen) {
  // All three tables are checked because they may differ in length; a record missing from any one
  // is skipped.
  if (!InTable(t.BuildingVertexCount, k) || !InTable(t.BuildingX, k) || !InTable(t.BuildingY, k)) return;
  Polygon(t.BuildingX[k], t.BuildingY[k], t.BuildingVertexCount[k], fill, pen);
}

void DistrictPainter::Buildings(const common::DistrictTables& t, const std::function<bool(int)>& skip) {
  // Buildings are drawn in index order, so a later building paints over an earlier one where they
  // overlap.
  platform::DrawingSurface::Batch batch(surface_);
  for (int k = 1; k <= t.BuildingCount; ++k) {
    if (skip && skip(k)) continue;
    // A record outside the class table gets an empty code, which PolygonFill turns into
    // ClassColour::Z.
    const std::string_view code = InTable(t.BuildingClass, k) ? std::string_view(t.BuildingClass[k]) : "";
    Building(t, k, PolygonFill(code), kBlackPen);
  }
}

void DistrictPainter::BuildingOutlines(const common::DistrictTables& t, const std::function<bool(int)>& skip) {
  platform::DrawingSurface::Batch batch(surface_);
  for (int k = 1; k <= t.BuildingCount; ++k) {
    if (skip && skip(k)) continue;
    Building(t, k, std::nullopt, kBlackPen);
  }
}

void DistrictPainter::Block(const common::DistrictTables& t, int k, std::optional<Rgb> fill, const Pen& pen) {
  if (!InTable(t.BlockVertexCount, k) || !InTable(t.BlockX, k) || !InTable(t.BlockY, k)) return;
  Polygon(t.BlockX[k], t.BlockY[k], t.BlockVertexCount[k], fill, pen);
}

void DistrictPainter::Blocks(const common::DistrictTables& t, const std::function<bool(int)>& skip) {
  platform::DrawingSurface::Batch batch(surface_);
  for (int k = 1; k <= t.BlockCount; ++k) {
    if (skip && skip(k)) continue;
    const Rgb colour = PolygonFill(InTable(t.BlockClass, k) ? std::string_view(t.BlockClass[k]) : "");
    // The outline uses the fill colour, so a block shows no separate border.
    Block(t, k, colour, Pen{colour});
  }
}

void DistrictPainter::Tree(const common::DistrictTables& t, int k, std::optional<Rgb> fill, const Pen& pen) {
  if (!InTable(t.TreeVertexCount, k) || !InTable(t.TreeX, k) || !InTable(t.TreeY, k)) return;
  Polygon(t.TreeX[k], t.TreeY[k], t.TreeVertexCount[k], fill, pen);
}

void DistrictPainter::Trees(const common::DistrictTables& t, const std::function<bool(int)>& skip) {
  platform::DrawingSurface::Batch batch(surface_);
  for (int k = 1; k <= t.TreeCount; ++k) {
    if (skip && skip(k)) continue;
    Tree(t, k, common::ClassColour::Z, kBlackPen);
  }
}

// --- cells --------------------------------------------------------------------------

void DistrictPainter::Cell(int i, int j, double side, Rgb colour, bool solid, int width) {
  // For i = 2, j = 3 and side = 10, the box runs from (10, 20) to (20, 30) in background pixels;
  // column 1 starts at 0.
  Box((i - 1) * side, (j - 1) * side, i * side, j * side, colour, solid, width);
}

void DistrictPainter::Box(double x1, double y1, double x2, double y2, Rgb colour, bool solid, int width) {
  // Boxes use the unrounded ToViewF positions, unlike polygon corners.
  const QPointF a = transform_.ToViewF(x1, y1);
  const QPointF b = transform_.ToViewF(x2, y2);
  KeepState keep(surface_);
  // Only the outline case changes width, pen style and fill style. A solid box relies on the solid
  // flag passed to surface_.Box.
  if (!solid) {
    surface_.SetDrawWidth(width);
    surface_.SetDrawStyle(platform::PenStyle::Solid);
    surface_.SetFillStyle(platform::FillStyle::Transparent);
  }
  surface_.Box(a.x(), a.y(), b.x(), b.y(), colour, solid);
}

void DistrictPainter::CellFills(const common::DistrictTables& t, const CellRange& range, double side,
                                const std::function<std::optional<Rgb>(const std::string&)>& fill) {
  platform::DrawingSurface::Batch batch(surface_);
  for (int i = range.firstColumn; i <= range.lastColumn; ++i) {
    for (int j = range.firstRow; j <= range.lastRow; ++j) {
      // Cells outside the mesh are skipped here, while Grid outlines every box of the range.
      if (!t.MeshClass.InMesh(i, j)) continue;
      // A fill that returns no colour leaves the cell undrawn.
      if (const std::optional<Rgb> colour = fill(t.MeshClass(i, j))) Cell(i, j, side, *colour, true);
    }
  }
}

void DistrictPainter::Grid(const CellRange& range, double side, Rgb colour) {
  platform::DrawingSurface::Batch batch(surface_);
  for (int i = range.firstColumn; i <= range.lastColumn; ++i) {
    for (int j = range.firstRow; j <= range.lastRow; ++j) Cell(i, j, side, colour, false, 1);
  }
}

// --- lines and points -------------------------------------------------------------------

void DistrictPainter::Line(double x1, double y1, double x2, double y2, const Pen& pen) {
  const QPointF a = transform_.ToViewF(x1, y1);
  const QPointF b = transform_.ToViewF(x2, y2);
  KeepState keep(surface_);
  UsePen(surface_, pen);
  // The pen colour goes to the surface both through UsePen and as the argument of Line.
  surface_.Line(a.x(), a.y(), b.x(), b.y(), pen.colour);
}

void DistrictPainter::Road(const common::IntersectionRow& from, const common::IntersectionRow& to, const Pen& pen) {
  Line(from.X, from.Y, to.X, to.Y, pen);
}

void DistrictPainter::Circle(double x, double y, double radius, std::optional<Rgb> fill, const Pen& pen) {
  const QPointF c = transform_.ToViewF(x, y);
  KeepState keep(surface_);
  UsePen(surface_, pen);
  if (fill) {
    surface_.SetFillColor(*fill);
    surface_.SetFillStyle(platform::FillStyle::Solid);
  } else {
    surface_.SetFillStyle(platform::FillStyle::Transparent);
  }
  // The radius is passed as given, in view pixels, without scaling by Zoom.
  surface_.Circle(c.x(), c.y(), radius, pen.colour);
}

void DistrictPainter::Text(double x, double y, const std::string& text, Rgb colour) {
  const QPointF at = transform_.ToViewF(x, y);
  KeepState keep(surface_);
  // Only the fore colour is set, so the text keeps the surface's current font.
  surface_.SetForeColor(colour);
  surface_.Text(at.x(), at.y(), text);
}

}  // namespace map
