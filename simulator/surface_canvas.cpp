/*
 * Adapts the map canvas's drawing calls to a platform drawing surface, which keeps pen colour, pen
 * style, fill, draw width and font size as state from one call to the next. Each method sets the
 * state its shape needs and then draws. Most methods then set the draw width back to 1, so a later
 * call that sets only a colour does not inherit a thick pen. Token drawing tries the stamp helper
 * first and falls back to the base canvas's own token drawing when the helper returns false.
 */
#include "simulator/surface_canvas.h"

#include "simulator/token_stamp.h"

namespace simulator {

void SurfaceCanvas::FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) {
  surface_.SetFillStyle(platform::FillStyle::Solid);
  surface_.SetFillColor(fill);
  surface_.SetForeColor(pen);
  surface_.SetDrawStyle(platform::PenStyle::Solid);
  surface_.SetDrawWidth(penWidth);
  surface_.Polygon(points);
  // Width 1 is the resting state that the other methods expect, so it is restored after every wide
  // outline.
  surface_.SetDrawWidth(1);
}

void SurfaceCanvas::Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) {
  surface_.SetForeColor(pen);
  surface_.SetDrawStyle(dotted ? platform::PenStyle::Dot : platform::PenStyle::Solid);
  surface_.SetDrawWidth(penWidth);
  surface_.Polyline(points);
  // The pen goes back to solid as well as to width 1, so a dotted road does not make the next
  // frame or line dotted.
  surface_.SetDrawStyle(platform::PenStyle::Solid);
  surface_.SetDrawWidth(1);
}

void SurfaceCanvas::FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) {
  // Box takes the colour and a fill flag itself, so no fill, pen or width state is set here.
  surface_.Box(x1, y1, x2, y2, colour, true);
}

void SurfaceCanvas::FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  // A transparent fill leaves only the outline. The style stays transparent after the call;
  // FillPolygon and Circle set solid again before they fill.
  surface_.SetFillStyle(platform::FillStyle::Transparent);
  surface_.SetDrawStyle(platform::PenStyle::Solid);
  surface_.SetDrawWidth(width);
  surface_.Box(x1, y1, x2, y2, colour, false);
  surface_.SetDrawWidth(1);
}

void SurfaceCanvas::Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  surface_.SetDrawStyle(platform::PenStyle::Solid);
  surface_.SetDrawWidth(width);
  surface_.Line(x1, y1, x2, y2, colour);
  surface_.SetDrawWidth(1);
}

void SurfaceCanvas::Text(double x, double y, const std::string& text, common::Rgb colour, double points) {
  surface_.SetForeColor(colour);
  // The font size is left as set; every Text call sets its own size before drawing.
  surface_.SetFontSize(points);
  surface_.Text(x, y, text);
}

void SurfaceCanvas::Circle(double x, double y, double radius, common::Rgb fill, common::Rgb pen) {
  surface_.SetFillStyle(platform::FillStyle::Solid);
  surface_.SetFillColor(fill);
  surface_.SetDrawStyle(platform::PenStyle::Solid);
  surface_.SetDrawWidth(1);
  surface_.Circle(x, y, radius, pen);
}

void SurfaceCanvas::Tokens(const std::vector<TokenMark>& tokens, double radius, common::Rgb numberColour,
                           double points) {
  // When the stamp helper reports false, the base class draws the same tokens with the same
  // radius, colour and size.
  if (!StampTokens(surface_, tokens, radius, numberColour, points))
    MapCanvas::Tokens(tokens, radius, numberColour, points);
}

}  // namespace simulator
