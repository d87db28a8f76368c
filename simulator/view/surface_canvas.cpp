/*
 * Passes the map drawing's canvas calls on to a pixel painter on the drawing surface. Table
 * polygons at a scale other than 1 go instead to a second painter on the same surface with that
 * zoom, which is kept and rebuilt only when the zoom changes. Pens are solid unless dotted is
 * asked for.
 */
#include "simulator/view/surface_canvas.h"

namespace simulator {

namespace {

// Fills, lines and circles all get this solid pen; only Polyline and TablePolygon can ask for a
// dotted one.
map::Pen SolidPen(common::Rgb colour, int width) { return map::Pen{colour, width, platform::PenStyle::Solid}; }

}  // namespace

void SurfaceCanvas::FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) {
  pixels_.Polygon(points, fill, SolidPen(pen, penWidth));
}

void SurfaceCanvas::Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) {
  pixels_.Polyline(points, map::Pen{pen, penWidth, dotted ? platform::PenStyle::Dot : platform::PenStyle::Solid});
}

void SurfaceCanvas::FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) {
  pixels_.Box(x1, y1, x2, y2, colour, true);
}

void SurfaceCanvas::FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  pixels_.Box(x1, y1, x2, y2, colour, false, width);
}

void SurfaceCanvas::Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  pixels_.Line(x1, y1, x2, y2, SolidPen(colour, width));
}

void SurfaceCanvas::Text(double x, double y, const std::string& text, common::Rgb colour, double points) {
  // The size stays the picture's font size, which later labels are placed by.
  surface_.SetFontSize(points);
  pixels_.Text(x, y, text, colour);
}

void SurfaceCanvas::Circle(double x, double y, double radius, common::Rgb fill, common::Rgb pen) {
  pixels_.Circle(x, y, radius, fill, SolidPen(pen, 1));
}

// Scale 1 draws straight in pixels. Any other scale reuses scaled_ while its zoom matches, so
// switching back and forth between two scales rebuilds it each time. A reference returned earlier
// lasts only until a call with a different scale.
map::DistrictPainter& SurfaceCanvas::Painter(double scale) {
  if (scale == 1) return pixels_;
  if (!scaled_ || scaled_->Transform().Zoom != scale) scaled_.emplace(surface_, map::MapTransform{scale});
  return *scaled_;
}

void SurfaceCanvas::TablePolygon(const common::DistrictTables& t, Table table, std::size_t k, double scale,
                                 std::optional<common::Rgb> fill, common::Rgb pen, int penWidth, bool dotted) {
  map::DistrictPainter& painter = Painter(scale);
  const map::Pen p{pen, penWidth, dotted ? platform::PenStyle::Dot : platform::PenStyle::Solid};
  // The table index k is narrowed to int for the painter's calls.
  const int n = static_cast<int>(k);
  switch (table) {
    case Table::Buildings:
      return painter.Building(t, n, fill, p);
    case Table::Blocks:
      return painter.Block(t, n, fill, p);
    case Table::Trees:
      return painter.Tree(t, n, fill, p);
  }
}

}  // namespace simulator
