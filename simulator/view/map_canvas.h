// The drawing target of the simulator's map routines: a picture in pixel scale
// that fills and outlines polygons and boxes, draws lines and text, all without
// antialiasing, so every class colour stays exact. It is the one interface the
// map routines draw through. On a drawing surface it is the district painter
// that draws (SurfaceCanvas); a canvas of pieces passes on what reaches them
// (PieceCanvas). The map picture, the inline overview and the overview
// window's picture each stand behind one of these; a plain image stands behind
// one where no window is involved (tests, benchmarks).
#pragma once

#include <QPointF>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/codes.h"
#include "common/district.h"

namespace simulator {

// A circle with its number, as Tokens() draws it: the circle around (x, y)
// filled and outlined in `colour`, then `number` (none when 0) with its
// top-left corner at (numberX, numberY).
struct TokenMark {
  double x = 0;
  double y = 0;
  common::Rgb colour;
  std::int32_t number = 0;
  double numberX = 0;
  double numberY = 0;
};

class MapCanvas {
 public:
  virtual ~MapCanvas() = default;
  // Closed polygon filled in `fill` and outlined with a solid pen of `pen`, `penWidth` pixels.
  virtual void FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) = 0;
  // Open line through the points (repeat the first point to close it).
  virtual void Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) = 0;
  // Box filled in one colour, both corners included.
  virtual void FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) = 0;
  // Box outlined with a pen of `width` pixels, not filled.
  virtual void FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) = 0;
  virtual void Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) = 0;
  // Text with its top-left corner at (x, y), in `colour`, `points` large, on a transparent background.
  virtual void Text(double x, double y, const std::string& text, common::Rgb colour, double points) = 0;
  // Circle of `radius` pixels around (x, y) filled in `fill` and outlined with a
  // one-pixel pen of `pen`. By default a polygon of 28 sides; a canvas with a
  // circle of its own draws that (much faster for thousands of circles).
  virtual void Circle(double x, double y, double radius, common::Rgb fill, common::Rgb pen) {
    constexpr int kSides = 28;
    std::vector<QPointF> points;
    points.reserve(kSides);
    for (int k = 0; k < kSides; ++k) {
      const double a = 2 * M_PI * k / kSides;
      points.emplace_back(x + radius * std::cos(a), y + radius * std::sin(a));
    }
    FillPolygon(points, fill, pen, 1);
  }
  // The tokens in order, each as Circle() of `radius` then Text() of its
  // number in `numberColour`, `points` large. A canvas may draw the same
  // pixels faster (thousands of tokens at every sub-step of a run).
  virtual void Tokens(const std::vector<TokenMark>& tokens, double radius, common::Rgb numberColour, double points) {
    for (const TokenMark& t : tokens) {
      Circle(t.x, t.y, radius, t.colour, t.colour);
      if (t.number > 0) Text(t.numberX, t.numberY, std::to_string(t.number), numberColour, points);
    }
  }
  // Which polygon table of the district a shape is taken from.
  enum class Table { Buildings, Blocks, Trees };
  // Polygon k of `table` at `scale` picture pixels per background pixel
  // (corners 1..VertexCount, clamped to the row): filled in `fill` and
  // outlined with a solid pen of `pen`, `penWidth` pixels; without a fill its
  // outline alone, closed through the first corner, dotted or solid. By
  // default the corners go to FillPolygon or Polyline in picture pixels; a
  // canvas that draws straight from the tables gives the same pixels faster.
  virtual void TablePolygon(const common::DistrictTables& t, Table table, std::size_t k, double scale,
                            std::optional<common::Rgb> fill, common::Rgb pen, int penWidth, bool dotted);
};

// The corner count and rows of polygon k of a table of the district.
struct TableCorners {
  std::int32_t count;
  const common::VertexRow& xs;
  const common::VertexRow& ys;
};
TableCorners PolygonOf(const common::DistrictTables& t, MapCanvas::Table table, std::size_t k);

}  // namespace simulator
