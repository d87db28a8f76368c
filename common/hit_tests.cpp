#include "common/hit_tests.h"

#include <algorithm>

#include "common/geometry.h"

namespace common {

namespace {

// Record k of one polygon table: its corner count and corner rows.
struct PolygonTable {
  const Table<std::int32_t>& counts;
  const Table<VertexRow>& xs;
  const Table<VertexRow>& ys;

  // Records all three tables hold.
  std::size_t Held() const { return std::min({counts.Count(), xs.Count(), ys.Count()}); }
  // The records of a file of `count` records that the tables hold.
  std::int32_t Last(std::int32_t count) const {
    return static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), Held()));
  }
  bool Holds(std::int32_t k, double x, double y) const {
    if (k < 1 || static_cast<std::size_t>(k) > Held()) return false;
    const auto r = static_cast<std::size_t>(k);
    return PolygonHitTest(std::clamp(counts[r], 0, kMaxVertices), xs[r], ys[r], static_cast<float>(x),
                          static_cast<float>(y));
  }
  // Whether the box of record k's corners reaches the point (a record
  // without corners is left to Holds). A point outside the box is in no
  // outline: the angles it sees the edges under add up to nothing. The box is
  // far cheaper than the angles and rules out nearly every record, most of
  // them by the x of their corners alone.
  bool BoxReaches(std::int32_t k, double x, double y) const {
    const auto r = static_cast<std::size_t>(k);
    const int n = std::clamp(counts[r], 0, kMaxVertices);
    const auto px = static_cast<float>(x), py = static_cast<float>(y);
    bool left = n == 0, right = n == 0;
    for (int v = 1; v <= n; ++v) {
      const auto vx = static_cast<float>(xs[r][static_cast<std::size_t>(v)]);
      left = left || vx <= px;
      right = right || vx >= px;
    }
    if (!left || !right) return false;
    bool above = n == 0, below = n == 0;
    for (int v = 1; v <= n; ++v) {
      const auto vy = static_cast<float>(ys[r][static_cast<std::size_t>(v)]);
      above = above || vy <= py;
      below = below || vy >= py;
    }
    return above && below;
  }
  std::int32_t First(std::int32_t count, double x, double y) const {
    const std::int32_t last = Last(count);
    for (std::int32_t k = 1; k <= last; ++k)
      if (BoxReaches(k, x, y) && Holds(k, x, y)) return k;
    return 0;
  }
};

PolygonTable Buildings(const DistrictTables& t) { return {t.BuildingVertexCount, t.BuildingX, t.BuildingY}; }
PolygonTable Blocks(const DistrictTables& t) { return {t.BlockVertexCount, t.BlockX, t.BlockY}; }
PolygonTable Trees(const DistrictTables& t) { return {t.TreeVertexCount, t.TreeX, t.TreeY}; }

}  // namespace

bool PointInBuilding(const DistrictTables& t, std::int32_t k, double x, double y) {
  return Buildings(t).Holds(k, x, y);
}
bool PointInBlock(const DistrictTables& t, std::int32_t k, double x, double y) { return Blocks(t).Holds(k, x, y); }
bool PointInTree(const DistrictTables& t, std::int32_t k, double x, double y) { return Trees(t).Holds(k, x, y); }

std::int32_t BuildingAt(const DistrictTables& t, double x, double y) {
  return Buildings(t).First(t.BuildingCount, x, y);
}
std::int32_t BlockAt(const DistrictTables& t, double x, double y) { return Blocks(t).First(t.BlockCount, x, y); }
std::int32_t TreeAt(const DistrictTables& t, double x, double y) { return Trees(t).First(t.TreeCount, x, y); }

}  // namespace common
