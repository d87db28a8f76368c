#include "simulator/fire/heat_distance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/system/parallel.h"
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

// Distances the outward walk skips at least when it skips: fewer cost more to
// bound than to walk.
constexpr int kFewestSkipped = 3;

// The heat of the zone `width` × `depth` in one direction: the sum of the
// zones width × 1 and 1 × depth less the cell 1 × 1 counted twice.
class ZoneHeat {
 public:
  ZoneHeat(const Model& model, int i, int j, int direction, int width, int depth)
      : wide_(model, i, j, direction, width, 1),
        deep_(model, i, j, direction, 1, depth),
        cell_(model, i, j, direction, 1, 1) {}

  double At(double x) const { return wide_.HeatAt(x) + deep_.HeatAt(x) - cell_.HeatAt(x); }

  // The heat and the heat with the screen `line`, at x.
  void BothAt(double x, const ScreenOnLine& line, double& heat, double& heatWithTrees) const {
    double wide = 0, deep = 0, cell = 0, wideT = 0, deepT = 0, cellT = 0;
    wide_.HeatsAt(x, line, wide, wideT);
    deep_.HeatsAt(x, line, deep, deepT);
    cell_.HeatsAt(x, line, cell, cellT);
    heat = wide + deep - cell;
    heatWithTrees = wideT + deepT - cellT;
  }

  bool Screens(const ScreenOnLine& line) const { return cell_.Screens(line); }

  // True when the heat lies above the limit at every whole distance from `a`
  // to `b`.
  bool AboveLimit(int a, int b) const {
    const HeatBounds wide = wide_.Over(a, b), deep = deep_.Over(a, b), cell = cell_.Over(a, b);
    if (!wide.known || !deep.known || !cell.known) return false;
    // (wide + deep) − cell as At rounds it, bounded below one unit lower at
    // each step.
    constexpr double kDown = -std::numeric_limits<double>::infinity();
    const double lowest = std::nextafter(std::nextafter(wide.lo + deep.lo, kDown) - cell.hi, kDown);
    return lowest > kHeatInfluenceLimit;
  }

 private:
  RadiantZone wide_, deep_, cell_;
};

// The distance search: from x = 20 outward while the compared value K
// exceeds the limit, inward otherwise. With tree shielding K is the tree heat
// less the running tree correction. Returns 0 when the outward walk passes
// kMaxSearchMetres (the search does not end).
//
// The outward walk skips the distances at which it is certain to go on
// outward with nothing else changed: where the heat is above the limit at
// every whole distance of a stretch (bounded over the whole stretch by
// interval arithmetic, RadiantZone::Over) and no tree screen acts there (the
// tree heat then equals the heat, K is the heat and the correction stays as it
// is), each distance of the stretch would only set L = K and N = x and step on,
// so the walk goes on from the stretch's last distance. Its result and the
// correction are those of the walk of every metre; the heat is computed and
// bounded some hundred times a search (a bound costs about two computations)
// where the walk took a computation for every metre, thousands at cells
// 1,000 m wide and up to 100,000. Where a screen acts, every distance is
// walked: there the correction carries each step's rounding into the next.
int SearchDistance(const Model& model, const TreeScreenIndex& trees, int i, int j, int direction, int width, int depth,
                   bool withTrees, float& treeCorrection) {
  const ZoneHeat zone(model, i, j, direction, width, depth);
  const ScreenOnLine line = withTrees ? FindScreenOnLine(model, trees, i, j, direction) : ScreenOnLine{};
  auto heatAt = [&](double x) { return zone.At(x); };

  // The last distance a stretch may reach: below the first screened
  // distance, and below the largest distance, which is always computed.
  int lastSkippable = kMaxSearchMetres - 1;
  if (zone.Screens(line)) {
    const double from = line.from;
    if (!(from > 0)) {
      lastSkippable = 0;  // screened everywhere (or a screen distance that is not a number)
    } else if (from <= kMaxSearchMetres) {
      lastSkippable = static_cast<int>(std::ceil(from)) - 1;  // the whole distances below `from`
    }
  }
  // The next distance of the outward walk after x, whose compared value is
  // kx. A stretch is tried once two distances of the outward walk are known:
  // twice as long as the one tried before, and where the heat fell between
  // those two, kept between a tenth and three tenths of the way to where the
  // straight line through them meets the limit (where the heat falls ever more
  // slowly, that line meets it early), and at most half of x (the bounds
  // widen with the stretch's share of its distance). It is halved while the
  // bounds do not hold, down to kFewestSkipped. (A walk that turns outward
  // below 20 m ends at the next distance, computed before. A correction
  // carried in, never there in a minute's computation, is left to the walk of
  // every metre: it could end the walk in its test below at a distance a
  // stretch would skip.)
  int prevX = 0;
  double prevK = 0;
  int tried = 2;
  auto nextOutward = [&](int x, double kx) {
    int next = x + 1;
    if (x >= 20 && prevX > 0 && treeCorrection == 0) {
      double length = 2.0 * tried;
      if (prevK > kx) {
        const double meets = (kx - kHeatInfluenceLimit) * (x - prevX) / (prevK - kx);
        length = std::clamp(length, 0.1 * meets, 0.3 * meets);
      }
      tried = static_cast<int>(std::min(length, 0.5 * x));
      for (; tried >= kFewestSkipped; tried /= 2) {
        const int b = std::min(x + tried, lastSkippable);
        if (b - x < kFewestSkipped) break;
        if (zone.AboveLimit(x + 1, b)) {
          next = b + 1;
          break;
        }
      }
      tried = std::max(tried, 2);
    }
    prevX = x;
    prevK = kx;
    return next;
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
    double heat = 0, heatT = 0;
    if (withTrees)
      zone.BothAt(x, line, heat, heatT);
    else
      heat = zone.At(x);
    if (withTrees) {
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
      const int next = nextOutward(x, k);
      // The distances skipped lie above the limit, the last of them too: it
      // becomes N, and L keeps a value above the limit as it would.
      if (next > x + 1) lastX = next - 1;
      x = next;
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
  // Without trees: the heat stays above the limit up to the largest distance.
  if (!withTrees) return kMaxSearchMetres;
  // Any other outward walk that does not end (the correction keeps K above the
  // limit far beyond any heat of the zone): the distance without trees.
  float unused = 0;
  const int plain = SearchDistance(model, trees, i, j, direction, width, depth, false, unused);
  return plain > 0 ? plain : kMaxSearchMetres;
}

std::size_t HeatSearches::KeyHash::operator()(const Key& k) const noexcept {
  std::uint64_t h = 0;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ULL + (h >> 29); };
  mix(static_cast<std::uint64_t>(k.direction) | static_cast<std::uint64_t>(k.width) << 8 |
      static_cast<std::uint64_t>(static_cast<std::uint16_t>(k.windSpeed)) << 40 |
      static_cast<std::uint64_t>(k.withTrees) << 56 | static_cast<std::uint64_t>(k.neighbourInMesh) << 57 |
      static_cast<std::uint64_t>(k.screened) << 58);
  mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.depth)) |
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.meshWidth)) << 32);
  for (std::uint64_t v : {k.from, k.distance, k.height, k.screenWidth, k.transmission}) mix(v);
  return static_cast<std::size_t>(h);
}

HeatSearches::Key HeatSearches::KeyOf(const Model& model, const TreeScreenIndex& trees, const Request& r) {
  Key key;
  key.direction = r.direction;
  key.width = r.width;
  key.depth = r.depth;
  key.windSpeed = model.WindSpeed;
  key.meshWidth = model.MeshWidth;
  key.withTrees = model.TreesEnabled != kFalse;
  const CellStep step = CompassStepOf(SearchDirectionIndex(r.direction) + model.WindDirection);
  key.neighbourInMesh = InMesh(model, r.i + step.di, r.j + step.dj);
  if (key.withTrees) {
    const ScreenOnLine line = FindScreenOnLine(model, trees, r.i, r.j, r.direction);
    if (line.found) {
      key.screened = true;
      key.from = std::bit_cast<std::uint64_t>(line.from);
      key.distance = std::bit_cast<std::uint64_t>(line.screen.distance);
      key.height = std::bit_cast<std::uint64_t>(line.screen.height);
      key.screenWidth = std::bit_cast<std::uint64_t>(line.screen.width);
      key.transmission = std::bit_cast<std::uint64_t>(line.screen.transmission);
    }
  }
  return key;
}

void HeatSearches::Search(const Model& model, const TreeScreenIndex& trees, std::vector<Request>& requests) {
  // The requests answered by a search kept; of the others, the first of each
  // search, searched once on the work threads (each search reads the model
  // and the screen index only), in their order.
  std::vector<Key> keys;
  keys.reserve(requests.size());
  std::unordered_map<Key, std::size_t, KeyHash> searching;  // search → its place in `results`
  std::vector<std::size_t> firsts;                          // request searched for each place
  std::vector<std::size_t> placeOf(requests.size(), SIZE_MAX);
  for (std::size_t k = 0; k < requests.size(); ++k) {
    keys.push_back(KeyOf(model, trees, requests[k]));
    if (const auto kept = found_.find(keys[k]); kept != found_.end()) {
      requests[k].found = kept->second;
      continue;
    }
    const auto [at, fresh] = searching.try_emplace(keys[k], firsts.size());
    if (fresh) firsts.push_back(k);
    placeOf[k] = at->second;
  }
  std::vector<Found> results(firsts.size());
  platform::RunTogether(firsts.size(), [&](std::size_t n) {
    const Request& r = requests[firsts[n]];
    results[n].distance =
        HeatInfluenceDistance(model, trees, r.i, r.j, r.direction, r.width, r.depth, results[n].treeCorrection);
  });
  for (std::size_t k = 0; k < requests.size(); ++k)
    if (placeOf[k] != SIZE_MAX) requests[k].found = results[placeOf[k]];
  for (std::size_t n = 0; n < firsts.size(); ++n) found_.emplace(keys[firsts[n]], results[n]);
}

void UpdateHeatDistances(Model& model, const TreeScreenIndex& trees) {
  HeatSearches searches;
  UpdateHeatDistances(model, trees, searches);
}

void UpdateHeatDistances(Model& model, const TreeScreenIndex& trees, HeatSearches& searches) {
  // The searches of the minute: four for every marked cell that burns at the
  // downwind edge of its fire.
  std::vector<HeatSearches::Request> requests;
  for (std::int32_t n = 1; n <= model.HeatPointCount(); ++n) {
    HeatDistancePoint& p = model.HeatPoints[n];
    for (int d = 1; d <= 4; ++d) p.TreeCorr[d] = 0;
    if (!InMesh(model, p.MeshI, p.MeshJ) || !BurningAt(model, p.MeshI, p.MeshJ)) {
      p.DownwindM = p.SideM = p.UpwindM = 0;
      continue;
    }
    const int depth = BurningFrontWidth(model, 1, p.MeshI, p.MeshJ);
    const int width = BurningFrontWidth(model, 2, p.MeshI, p.MeshJ);
    if (depth == -1) {
      p.DownwindM = p.SideM = p.UpwindM = 0;  // the maxima stay
      continue;
    }
    for (int d = 1; d <= 4; ++d) requests.push_back({n, p.MeshI, p.MeshJ, d, width, depth, {}});
  }
  searches.Search(model, trees, requests);
  for (const HeatSearches::Request& r : requests) {
    HeatDistancePoint& p = model.HeatPoints[r.point];
    p.TreeCorr[r.direction] = r.found.treeCorrection;
    const auto distance = static_cast<float>(r.found.distance);
    if (r.direction == 1)
      p.DownwindM = distance;
    else if (r.direction == 4)
      p.UpwindM = distance;
    else
      p.SideM = distance;
    float* maximum = MaximumField(p, SearchDirectionIndex(r.direction) + model.WindDirection);
    if (distance > *maximum) *maximum = distance;
  }
}

}  // namespace simulator
