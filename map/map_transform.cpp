#include "map/map_transform.h"

namespace map {

QPointF MapTransform::ToViewF(double x, double y) const {
  const double z = Zoom;
  return QPointF((x - ScrollX) * z - OriginX, (y - ScrollY) * z - OriginY);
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
