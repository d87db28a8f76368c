#include "map/map_transform.h"

#include <algorithm>
#include <cmath>

#include "common/vb.h"

namespace map {

namespace {

constexpr double kFarAway = 1.0e7;

int ViewPixel(double scaled) {
  const double r = common::RoundHalfEven(scaled);
  if (std::isnan(r)) return 0;
  return static_cast<int>(std::clamp(r, -kFarAway, kFarAway));
}

}  // namespace

QPointF MapTransform::ToViewF(double x, double y) const {
  const double z = Zoom;
  return QPointF((x - ScrollX) * z - OriginX, (y - ScrollY) * z - OriginY);
}

QPoint MapTransform::ToView(double x, double y) const {
  const double z = Zoom;
  return QPoint(ViewPixel((x - ScrollX) * z) - OriginX, ViewPixel((y - ScrollY) * z) - OriginY);
}

QPointF MapTransform::ToBackground(double u, double v) const {
  const double z = Zoom;
  return QPointF((u + OriginX) / z + ScrollX, (v + OriginY) / z + ScrollY);
}

QRectF MapTransform::BackgroundSection(int viewWidth, int viewHeight) const {
  const double z = Zoom;
  return QRectF(ScrollX, ScrollY, viewWidth / z, viewHeight / z);
}

}  // namespace map
