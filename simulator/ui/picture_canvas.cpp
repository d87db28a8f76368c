/*
 * Carries out the map routines' drawing calls on a picture box by setting the box's fill style,
 * colours, pen style and pen width before each shape. Each call that widens the pen sets the width
 * back to 1 after drawing, and Polyline sets a dotted style back to solid. A call that sets no
 * width, such as FillBox, therefore draws with width 1. Fill style, colours and font size stay as
 * the last call left them.
 */
#include "simulator/ui/picture_canvas.h"

namespace varmo {

void PictureCanvas::FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) {
  // The fill is set to solid each time because FrameBox leaves it transparent.
  box_.SetFillStyle(platform::FillStyle::Solid);
  box_.SetFillColor(fill);
  box_.SetForeColor(pen);
  box_.SetDrawStyle(platform::PenStyle::Solid);
  box_.SetDrawWidth(penWidth);
  box_.Polygon(points);
  box_.SetDrawWidth(1);
}

void PictureCanvas::Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) {
  box_.SetForeColor(pen);
  box_.SetDrawStyle(dotted ? platform::PenStyle::Dot : platform::PenStyle::Solid);
  box_.SetDrawWidth(penWidth);
  box_.Polyline(points);
  box_.SetDrawStyle(platform::PenStyle::Solid);
  box_.SetDrawWidth(1);
}

void PictureCanvas::FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) {
  // The fill comes from Box's last argument; the pen is whatever the box holds, which these
  // routines leave at width 1.
  box_.Box(x1, y1, x2, y2, colour, true);
}

void PictureCanvas::FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  box_.SetFillStyle(platform::FillStyle::Transparent);
  box_.SetDrawStyle(platform::PenStyle::Solid);
  box_.SetDrawWidth(width);
  box_.Box(x1, y1, x2, y2, colour, false);
  box_.SetDrawWidth(1);
}

void PictureCanvas::Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  box_.SetDrawStyle(platform::PenStyle::Solid);
  box_.SetDrawWidth(width);
  box_.Line(x1, y1, x2, y2, colour);
  box_.SetDrawWidth(1);
}

void PictureCanvas::Text(double x, double y, const std::string& text, common::Rgb colour, double points) {
  box_.SetForeColor(colour);
  // The font size is not set back after the text, unlike the pen width.
  box_.SetFontSize(points);
  box_.Text(x, y, text);
}

}  // namespace varmo
