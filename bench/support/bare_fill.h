// The floors of the map's drawing benchmarks: the district's building polygons,
// or its filled mesh cells, painted with one QPainter and nothing else.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulator/scenario/model.h"

namespace bench_support {

// Every building of `m` as a filled polygon with a black outline; `points` is
// scratch space kept by the caller so the fill allocates nothing.
inline void FillBuildings(QPainter& p, const simulator::Model& m, std::vector<QPoint>& points) {
  p.setPen(Qt::black);
  p.setBrush(QColor(204, 153, 102));
  for (std::int32_t b = 1; b <= m.BuildingCount; ++b) {
    const auto k = static_cast<std::size_t>(b);
    points.clear();
    for (int v = 1; v <= m.BuildingVertexCount[k]; ++v)
      points.emplace_back(static_cast<int>(m.BuildingX[k][static_cast<std::size_t>(v)]),
                          static_cast<int>(m.BuildingY[k][static_cast<std::size_t>(v)]));
    p.drawPolygon(points.data(), static_cast<int>(points.size()));
  }
}

// Every mesh cell of `m` whose class is not "N" as a filled square.
inline void FillCells(QPainter& p, const simulator::Model& m) {
  const int side = m.MeshWidth * m.PixelsPerMetre;
  for (int i = 1; i <= m.MeshColumns; ++i)
    for (int j = 1; j <= m.MeshRows; ++j)
      if (m.MeshClass(i, j) != "N")
        p.fillRect(QRect(side * (i - 1), side * (j - 1), side + 1, side + 1), QColor(204, 153, 102));
}

}  // namespace bench_support
