// Where a background point lands on a map view and back: the zoom, the scroll
// offsets and the view's origin.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/vb.h"

namespace map {

// A background point (x, y) (pixels of the background picture at zoom 1) lies
// at the view position ((x − ScrollX) × Zoom − OriginX, (y − ScrollY) × Zoom −
// OriginY), in double precision.
// - Zoom: view pixels per background pixel (the map windows' 1, 2, 3 … and
//   their single-precision 1/2, 1/3 …, the simulator's overview scales).
//   Held in double precision, so a scale made in double draws exactly where
//   coordinates multiplied by it fall.
// - ScrollX, ScrollY: the background point at the view's top-left corner (the
//   data program's map windows; the simulator scrolls its full-size picture
//   instead and keeps 0).
// - OriginX, OriginY: whole view pixels, the view pixel that is the top-left
//   pixel of the picture drawn on. A rendering of a part of a large view (the
//   estimation's tiles) sets it; every pixel keeps the place it has in the
//   whole view.
struct MapTransform {
  double Zoom = 1;
  std::int32_t ScrollX = 0;
  std::int32_t ScrollY = 0;
  int OriginX = 0;
  int OriginY = 0;

  // The view position, not rounded.
  QPointF ToViewF(double x, double y) const;
  // The view pixel: each coordinate (x − ScrollX) × Zoom rounded to the
  // nearest whole number, halves to even, then less the origin. Positions far
  // outside any picture (beyond ten million pixels, and NaN) are held to that
  // range, so they stay outside every picture and safe to draw.
  QPoint ToView(double x, double y) const {
    return QPoint(ViewPixel((x - ScrollX) * Zoom) - OriginX, ViewPixel((y - ScrollY) * Zoom) - OriginY);
  }
  // The background point at view position (u, v): ((u + OriginX) ÷ Zoom +
  // ScrollX, (v + OriginY) ÷ Zoom + ScrollY).
  QPointF ToBackground(double u, double v) const;
  // A length of background pixels in view pixels.
  double ToViewLength(double length) const { return length * static_cast<double>(Zoom); }
  // The section of the background a view of the given size shows: from
  // (ScrollX, ScrollY), width ÷ Zoom by height ÷ Zoom.
  QRectF BackgroundSection(int viewWidth, int viewHeight) const;

 private:
  static int ViewPixel(double scaled) {
    const double r = common::RoundHalfEven(scaled);
    if (std::isnan(r)) return 0;
    return static_cast<int>(std::clamp(r, -kFarAway, kFarAway));
  }
  static constexpr double kFarAway = 1.0e7;
};

}  // namespace map
