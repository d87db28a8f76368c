/*
 * Gives MapCanvas its default TablePolygon: PolygonOf picks the corner count and vertex rows of
 * one district table, and the corners, read from index 1, are scaled into picture points and
 * handed to FillPolygon or, closed, to Polyline.
 */
#include "simulator/view/map_canvas.h"

#include <algorithm>

namespace simulator {

TableCorners PolygonOf(const common::DistrictTables& t, MapCanvas::Table table, std::size_t k) {
  switch (table) {
    case MapCanvas::Table::Buildings:
      return {t.BuildingVertexCount[k], t.BuildingX[k], t.BuildingY[k]};
    case MapCanvas::Table::Blocks:
      return {t.BlockVertexCount[k], t.BlockX[k], t.BlockY[k]};
    case MapCanvas::Table::Trees:
      break;
  }
  // Trees, and any value the switch does not name, read the tree table.
  return {t.TreeVertexCount[k], t.TreeX[k], t.TreeY[k]};
}

void MapCanvas::TablePolygon(const common::DistrictTables& t, Table table, std::size_t k, double scale,
                             std::optional<common::Rgb> fill, common::Rgb pen, int penWidth, bool dotted) {
  const TableCorners corners = PolygonOf(t, table, k);
  // Clamping keeps the loop within the rows when a count is negative or too large.
  const int count = std::clamp(corners.count, 0, common::kMaxVertices);
  std::vector<QPointF> points;
  points.reserve(static_cast<std::size_t>(count) + 1);
  for (int v = 1; v <= count; ++v)
    points.emplace_back(corners.xs[static_cast<std::size_t>(v)] * scale,
                        corners.ys[static_cast<std::size_t>(v)] * scale);
  if (fill) return FillPolygon(points, *fill, pen, penWidth);
  if (!points.empty()) points.push_back(points.front());
  Polyline(points, pen, penWidth, dotted);
}

}  // namespace simulator
