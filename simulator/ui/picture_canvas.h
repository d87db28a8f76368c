// The map routines' drawing target on a picture box: draws on whichever layer
// the box is set to (stored image with AutoRedraw on, paint layer otherwise).
#pragma once

#include "platform/picture_box.h"
#include "simulator/map_canvas.h"

namespace varmo {

class PictureCanvas : public simulator::MapCanvas {
 public:
  explicit PictureCanvas(platform::PictureBox& box) : box_(box) {}
  void FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) override;
  void Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) override;
  void FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) override;
  void FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) override;
  void Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) override;
  void Text(double x, double y, const std::string& text, common::Rgb colour, double points) override;

 private:
  platform::PictureBox& box_;
};

}  // namespace varmo
