// A map canvas for the tests of the simulator's map routines: records, in
// order, every shape drawn on it as the points and boxes in picture pixels
// that the routines hand a canvas.
#pragma once

#include <QPointF>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "simulator/view/map_canvas.h"

namespace test_support {

class RecordingCanvas : public simulator::MapCanvas {
 public:
  struct Shape {
    std::string kind;  // "polygon", "polyline", "box", "frame", "line" or "text"
    std::vector<QPointF> points;
    common::Rgb colour;  // fill, or line colour
    int width = 1;
    std::string text;
  };
  std::vector<Shape> shapes;

  void FillPolygon(const std::vector<QPointF>& p, common::Rgb fill, common::Rgb, int w) override {
    shapes.push_back({"polygon", p, fill, w, {}});
  }
  void Polyline(const std::vector<QPointF>& p, common::Rgb pen, int w, bool) override {
    shapes.push_back({"polyline", p, pen, w, {}});
  }
  void FillBox(double x1, double y1, double x2, double y2, common::Rgb c) override {
    shapes.push_back({"box", {{x1, y1}, {x2, y2}}, c, 1, {}});
  }
  void FrameBox(double x1, double y1, double x2, double y2, common::Rgb c, int w) override {
    shapes.push_back({"frame", {{x1, y1}, {x2, y2}}, c, w, {}});
  }
  void Line(double x1, double y1, double x2, double y2, common::Rgb c, int w) override {
    shapes.push_back({"line", {{x1, y1}, {x2, y2}}, c, w, {}});
  }
  void Text(double x, double y, const std::string& t, common::Rgb c, double) override {
    shapes.push_back({"text", {{x, y}}, c, 1, t});
  }

  // The fill colours of the polygons (circles included), in order.
  std::vector<common::Rgb> Fills() const {
    std::vector<common::Rgb> fills;
    for (const Shape& s : shapes)
      if (s.kind == "polygon") fills.push_back(s.colour);
    return fills;
  }
  // The texts and their top-left corners, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Shape& s : shapes)
      if (s.kind == "text") texts.push_back(s.text);
    return texts;
  }
  std::vector<QPointF> TextCorners() const {
    std::vector<QPointF> corners;
    for (const Shape& s : shapes)
      if (s.kind == "text") corners.push_back(s.points.front());
    return corners;
  }
  int Count(std::string_view kind) const {
    return static_cast<int>(
        std::count_if(shapes.begin(), shapes.end(), [&](const Shape& s) { return s.kind == kind; }));
  }
};

}  // namespace test_support
