/*
 * Finds the first building holding the point, skipping any whose stored corner box, compared in
 * float, leaves the point out before the exact outline test; without one box per building it
 * defers to the plain BuildingAt.
 */
#include "simulator/view/map_hit_tests.h"

#include <algorithm>

#include "common/geometry.h"
#include "common/hit_tests.h"

namespace simulator {

std::int32_t BuildingAt(const Model& m, double x, double y, const std::vector<StoredBuildingView::Corners>& boxes) {
  // Boxes are read from index 1, so one per building means BuildingCount + 1 entries.
  if (m.BuildingCount <= 0 || boxes.size() != static_cast<std::size_t>(m.BuildingCount) + 1) return BuildingAt(m, x, y);
  const auto px = static_cast<float>(x);
  const auto py = static_cast<float>(y);
  const std::int32_t last = static_cast<std::int32_t>(
      std::min<std::size_t>({boxes.size(), m.BuildingX.size(), m.BuildingY.size(), m.BuildingVertexCount.size()}));
  for (std::int32_t b = 1; b < last; ++b) {
    // The box as BuildingAt takes it from the corners.
    const StoredBuildingView::Corners& c = boxes[static_cast<std::size_t>(b)];
    if (c.Empty || px < static_cast<float>(c.X1) || px > static_cast<float>(c.X2) || py < static_cast<float>(c.Y1) ||
        py > static_cast<float>(c.Y2))
      continue;
    if (common::PointInBuilding(m, b, x, y)) return b;
  }
  return 0;
}

}  // namespace simulator
