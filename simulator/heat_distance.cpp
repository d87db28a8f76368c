#include "simulator/heat_distance.h"

#include <algorithm>
#include <cmath>

#include "simulator/heat_radiant.h"
#include "simulator/spread_geometry.h"
#include "simulator/spread_step.h"

namespace simulator {

namespace {

bool BurningAt(const Model& model, int i, int j) {
  const auto& codes = model.MeshFireStates;
  return codes.InRange(i, j) && IsBurning(codes(i, j));
}

// Burning cells met walking from (I, J) in compass step c, up to the first
// cell that does not burn (the cell itself is not tested).
int BurningRun(const Model& model, int i, int j, int c) {
  const CellStep step = CompassStepOf(c);
  int n = 0;
  for (int ci = i + step.di, cj = j + step.dj; BurningAt(model, ci, cj); ci += step.di, cj += step.dj) ++n;
  return n;
}

// Largest search distance; the heat of any zone falls below the limit long
// before it, so only a tree correction that keeps the compared value above the
// limit (a search that would not end) walks this far.
constexpr int kMaxSearchMetres = 100000;

float* MaximumField(HeatDistancePoint& p, int compass) {
  switch (CompassIndex(compass)) {
    case 0:
      return &p.MaxW;
    case 1:
      return &p.MaxNW;
    case 2:
      return &p.MaxN;
    case 3:
      return &p.MaxNE;
    case 4:
      return &p.MaxE;
    case 5:
      return &p.MaxSE;
    case 6:
      return &p.MaxS;
    default:
      return &p.MaxSW;
  }
}

}  // namespace

int BurningFrontWidth(const Model& model, int mode, int i, int j) {
  const int wind = model.WindDirection;
  const CellStep down = CompassStepOf(wind + 6);
  if (BurningAt(model, i + down.di, j + down.dj)) return -1;
  if (mode == 1) return 1 + BurningRun(model, i, j, wind + 2);
  if (mode == 2) {
    const int m = BurningRun(model, i, j, wind + 4);
    const int n = BurningRun(model, i, j, wind);
    return 2 * std::min(m, n) + 1;
  }
  return 0;
}

namespace {

// The search of the Part: from x = 20 outward while the compared value K
// exceeds the limit, inward otherwise. With tree shielding K is the tree heat
// less the running tree correction. Returns 0 when the outward walk passes
// kMaxSearchMetres (the search does not end).
int SearchDistance(const Model& model, const TreeScreenIndex& trees, int i, int j, int direction, int width, int depth,
                   bool withTrees, float& treeCorrection) {
  auto heatAt = [&](double x) {
    return RadiantHeatAt(model, i, j, direction, width, 1, x) + RadiantHeatAt(model, i, j, direction, 1, depth, x) -
           RadiantHeatAt(model, i, j, direction, 1, 1, x);
  };
  auto heatWithTreesAt = [&](double x) {
    return RadiantHeatWithTrees(model, trees, i, j, direction, width, 1, x) +
           RadiantHeatWithTrees(model, trees, i, j, direction, 1, depth, x) -
           RadiantHeatWithTrees(model, trees, i, j, direction, 1, 1, x);
  };

  int x = 20;
  double last = 0;
  int lastX = 10;
  double k = 0;
  for (;;) {
    const double heat = heatAt(x);
    if (withTrees) {
      const double heatT = heatWithTreesAt(x);
      if (treeCorrection != 0) k = heatT - treeCorrection;
      if (heatT == heat)
        k = heat;
      else
        treeCorrection = static_cast<float>(treeCorrection + (heat - heatT));
    } else {
      k = heat;
    }
    if (!std::isfinite(k)) k = 0;  // the heat functions are finite; this only keeps the search sound
    if (k == kHeatInfluenceLimit) return x;
    if (k > kHeatInfluenceLimit) {
      if (x >= kMaxSearchMetres) return 0;
      last = k;
      lastX = x;
      ++x;
    } else {
      if (last > kHeatInfluenceLimit) return lastX;
      if (x == 1) return 1;
      last = k;
      lastX = x;
      --x;
    }
  }
}

}  // namespace

int HeatInfluenceDistance(const Model& model, const TreeScreenIndex& trees, int i, int j, int direction, int width,
                          int depth, float& treeCorrection) {
  const bool withTrees = model.TreesEnabled != kFalse;
  if (withTrees) {
    // Where the neighbour in this direction lies outside the grid the heat is 0
    // at every distance while the tree variant (no grid test) is not: the
    // correction then only lowers, K = heatT − correction only grows, and the
    // Part's search walks outward without end. The distance is taken as
    // without trees, where the heat 0 gives 1 m.
    const CellStep step = CompassStepOf(SearchDirectionIndex(direction) + model.WindDirection);
    if (!InMesh(model, i + step.di, j + step.dj)) return 1;
  }
  const int found = SearchDistance(model, trees, i, j, direction, width, depth, withTrees, treeCorrection);
  if (found > 0) return found;
  // Any other outward walk that does not end (the correction keeps K above the
  // limit far beyond any heat of the zone): the distance without trees.
  float unused = 0;
  const int plain = SearchDistance(model, trees, i, j, direction, width, depth, false, unused);
  return plain > 0 ? plain : kMaxSearchMetres;
}

void UpdateHeatDistances(Model& model, const TreeScreenIndex& trees) {
  const std::int32_t count =
      std::min<std::int32_t>(model.HeatPointCount, static_cast<std::int32_t>(model.HeatPoints.size()) - 1);
  for (std::int32_t n = 1; n <= count; ++n) {
    HeatDistancePoint& p = model.HeatPoints[n];
    for (int d = 1; d <= 4; ++d) p.TreeCorr[d] = 0;
    if (!InMesh(model, p.MeshI, p.MeshJ) || !BurningAt(model, p.MeshI, p.MeshJ)) {
      p.DownwindM = p.SideM = p.UpwindM = 0;
      continue;
    }
    const int depth = BurningFrontWidth(model, 1, p.MeshI, p.MeshJ);
    const int width = BurningFrontWidth(model, 2, p.MeshI, p.MeshJ);
    for (int d = 1; d <= 4; ++d) {
      if (depth == -1) {
        p.DownwindM = p.SideM = p.UpwindM = 0;
        continue;
      }
      const int found = HeatInfluenceDistance(model, trees, p.MeshI, p.MeshJ, d, width, depth, p.TreeCorr[d]);
      const auto distance = static_cast<float>(found);
      if (d == 1)
        p.DownwindM = distance;
      else if (d == 4)
        p.UpwindM = distance;
      else
        p.SideM = distance;
      float* maximum = MaximumField(p, SearchDirectionIndex(d) + model.WindDirection);
      if (distance > *maximum) *maximum = distance;
    }
  }
}

}  // namespace simulator
