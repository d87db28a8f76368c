#include "simulator/view/map_hit_tests.h"

#include <algorithm>

#include "common/geometry.h"
#include "common/hit_tests.h"

namespace simulator {

namespace {

int VertexCount(std::int32_t n) { return std::clamp(n, 0, common::kMaxVertices); }

}  // namespace

std::int32_t BuildingAt(const Model& m, double x, double y) {
  const auto px = static_cast<float>(x);
  const auto py = static_cast<float>(y);
  // Buildings past the tables are in no outline.
  const std::int32_t last = static_cast<std::int32_t>(
      std::min<std::size_t>({static_cast<std::size_t>(std::max(m.BuildingCount, 0)) + 1, m.BuildingX.size(),
                             m.BuildingY.size(), m.BuildingVertexCount.size()}));
  for (std::int32_t b = 1; b < last; ++b) {
    // A point outside the box of the outline's corners is in no outline: the
    // angles it sees the edges under add up to nothing. The box is far
    // cheaper than the angles and rules out nearly every building, most of
    // them by the x of their corners alone.
    const auto k = static_cast<std::size_t>(b);
    const int n = VertexCount(m.BuildingVertexCount[k]);
    if (n > 0) {
      const common::VertexRow& xs = m.BuildingX[k];
      bool left = false, right = false;
      for (int v = 1; v <= n; ++v) {
        const auto vx = static_cast<float>(xs[static_cast<std::size_t>(v)]);
        left = left || vx <= px;
        right = right || vx >= px;
      }
      if (!left || !right) continue;
      const common::VertexRow& ys = m.BuildingY[k];
      bool above = false, below = false;
      for (int v = 1; v <= n; ++v) {
        const auto vy = static_cast<float>(ys[static_cast<std::size_t>(v)]);
        above = above || vy <= py;
        below = below || vy >= py;
      }
      if (!above || !below) continue;
    }
    if (common::PointInBuilding(m, b, x, y)) return b;
  }
  return 0;
}

std::int32_t BuildingAt(const Model& m, double x, double y, const std::vector<StoredBuildingView::Corners>& boxes) {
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
