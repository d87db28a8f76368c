// Evacuee tokens drawn by stamping. A run redraws thousands of tokens at every
// 5-second sub-step; drawing each circle and number through a painter takes
// far longer than the timer's tick. The pixels of one circle of each radius and
// of each number are taken once from the surface's own drawing of them, kept,
// and copied to every token, so a stamped token is the same pixels as a drawn one.
#pragma once

#include <QRect>
#include <vector>

#include "platform/pictures/drawing_surface.h"
#include "simulator/view/map_canvas.h"
#include "simulator/view/surface_canvas.h"

namespace simulator {

// Draws the tokens on the surface's current layer as SurfaceCanvas's Circle()
// and Text() would draw them one after the other, and leaves the surface's
// drawing state as those calls would (the font size set to `points` when a
// number is written). Returns false, having drawn nothing,
// when the radius is no size or it or the font is too large for a stamp (over
// 1000 pixels): the caller then draws them one by one.
//
// With `within`, only the tokens that may reach into that area are stamped:
// its pixels are those of all tokens drawn, the pixels outside it may lack
// tokens. The drawing state is left as for all of them.
bool StampTokens(platform::DrawingSurface& surface, const std::vector<TokenMark>& tokens, double radius,
                 common::Rgb numberColour, double points, const QRect* within = nullptr);

// A canvas on a surface that draws tokens by stamping them, and only where they
// may reach into `within` (all of them when it is null), as StampTokens() does;
// every other shape it draws as SurfaceCanvas does.
class StampingCanvas : public SurfaceCanvas {
 public:
  explicit StampingCanvas(platform::DrawingSurface& surface, const QRect* within = nullptr)
      : SurfaceCanvas(surface), surface_(surface), within_(within) {}
  void Tokens(const std::vector<TokenMark>& tokens, double radius, common::Rgb numberColour, double points) override {
    if (!StampTokens(surface_, tokens, radius, numberColour, points, within_))
      MapCanvas::Tokens(tokens, radius, numberColour, points);
  }

 private:
  platform::DrawingSurface& surface_;
  const QRect* within_;
};

}  // namespace simulator
