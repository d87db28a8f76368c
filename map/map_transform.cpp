/*
 * Converts between background and view coordinates. ToViewF subtracts the scroll, multiplies by
 * Zoom and subtracts the origin, ToBackground reverses those steps, and BackgroundSection divides
 * the view size by Zoom.
 */
#include "map/map_transform.h"

namespace map {

QPointF MapTransform::ToViewF(double x, double y) const {
  return QPointF((x - ScrollX) * Zoom - OriginX, (y - ScrollY) * Zoom - OriginY);
}

QPointF MapTransform::ToBackground(double u, double v) const {
  return QPointF((u + OriginX) / Zoom + ScrollX, (v + OriginY) / Zoom + ScrollY);
}

QRectF MapTransform::BackgroundSection(int viewWidth, int viewHeight) const {
  return QRectF(ScrollX, ScrollY, viewWidth / Zoom, viewHeight / Zoom);
}

}  // namespace map
