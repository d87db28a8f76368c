#include "simulator/fire/heat_distance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator/fire/heat_radiant.h"
#include "simulator/fire/spread_geometry.h"
#include "simulator/fire/spread_step.h"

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

// Steps of an outward walk with trees between two tests of whether it can end.
constexpr int kEndCheckEvery = 16;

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

// The distance search: from x = 20 outward while the compared value K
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

  // An outward walk with tree shielding that can no longer end. From x on the
  // compared value is K(y) = heatT(y) + P(y − 1) >= P(y − 1), where P = −C is
  // the float correction negated, and each step makes P at least
  // (1 − 2^−24)·(P − heat(y)): the step subtracts heat(y) − heatT(y) <= heat(y)
  // and the float rounding loses at most one part in 2^24. Over the n steps
  // left, P stays above (1 − n·2^−24)·P(x) − Σ heat(y), y = x + 1 .. the last
  // distance; when that exceeds the limit, K does too at every distance and the
  // walk reaches the last distance, so it is ended here with the same result.
  // The heat falls as the distance grows, so each block [a, b) of the sum is
  // bounded by (b − a)·heat(a), with blocks a fifth long. (The walk could only
  // stop on an exact tie heatT(y) = heat(y); far from a close screen the tree
  // heat is 0 while the heat, checked at the last distance, stays above 0.)
  // The block bounds lie on fixed distances (21, then a fifth further each),
  // so the heat at each is computed once however often the test runs; the
  // part before the first of them is bounded by the heat at `from` itself.
  std::vector<double> gridAt, gridHeat;
  double farHeat = -1;
  auto cannotEnd = [&](int from, double heatHere) {
    const double p = -static_cast<double>(treeCorrection);
    const double kept = 1 - (kMaxSearchMetres - from) * std::ldexp(1.0, -24);
    if (!(p * kept > kHeatInfluenceLimit) || !std::isfinite(heatHere)) return false;
    if (farHeat < 0) farHeat = heatAt(kMaxSearchMetres);
    if (!(farHeat > 0) || !std::isfinite(farHeat)) return false;
    double tail = 0;
    double a = from + 1.0;
    for (std::size_t k = 0;; ++k) {
      if (k == gridAt.size()) {
        const double g = k == 0 ? 21.0 : std::max(gridAt[k - 1] + 1, std::ceil(gridAt[k - 1] * 1.2));
        if (g > kMaxSearchMetres) break;
        gridAt.push_back(g);
        gridHeat.push_back(heatAt(g));
      }
      const double g = gridAt[k];
      if (g <= a) continue;
      // [a, g): bounded by the heat at the start of the block.
      const double h = a == from + 1.0 ? heatHere : gridHeat[k - 1];
      if (!std::isfinite(h)) return false;
      tail += (g - a) * std::max(h, 0.0);
      if (p * kept - tail <= kHeatInfluenceLimit) return false;
      a = g;
    }
    const double h = a == from + 1.0 ? heatHere : gridHeat.back();
    if (!std::isfinite(h)) return false;
    tail += (kMaxSearchMetres + 1.0 - a) * std::max(h, 0.0);
    return p * kept - tail > kHeatInfluenceLimit;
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
      if (withTrees && x % kEndCheckEvery == 0 && cannotEnd(x, heat)) return 0;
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
    // search walks outward without end. The distance is taken as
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
  for (std::int32_t n = 1; n <= model.HeatPointCount(); ++n) {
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
