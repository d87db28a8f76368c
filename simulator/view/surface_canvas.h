// The map routines' drawing target on a drawing surface: every shape is drawn
// by the district painter over the surface, on whichever layer the surface is
// set to (stored image with AutoRedraw on, overlay otherwise). Tokens are drawn
// one by one; StampingCanvas (token_stamp.h) stamps them.
#pragma once

#include <optional>

#include "map/district_painter.h"
#include "platform/pictures/drawing_surface.h"
#include "simulator/view/map_canvas.h"

namespace simulator {

class SurfaceCanvas : public MapCanvas {
 public:
  explicit SurfaceCanvas(platform::DrawingSurface& surface)
      : surface_(surface), pixels_(surface, map::MapTransform{}) {}
  void FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) override;
  void Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) override;
  void FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) override;
  void FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) override;
  void Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) override;
  void Text(double x, double y, const std::string& text, common::Rgb colour, double points) override;
  void Circle(double x, double y, double radius, common::Rgb fill, common::Rgb pen) override;
  // Straight from the tables by the district painter at the scale.
  void TablePolygon(const common::DistrictTables& t, Table table, std::size_t k, double scale,
                    std::optional<common::Rgb> fill, common::Rgb pen, int penWidth, bool dotted) override;

 private:
  map::DistrictPainter& Painter(double scale);

  platform::DrawingSurface& surface_;
  map::DistrictPainter pixels_;                 // picture pixels: the primitives and scale 1
  std::optional<map::DistrictPainter> scaled_;  // the last other scale asked for
};

}  // namespace simulator
