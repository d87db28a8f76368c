// The heat-influence distance search against the walk of every metre it
// shortens: the same distance and the same tree correction, to the bit, over
// zones, directions, winds and cell widths from 10 m to 32,767 m, with and
// without tree screens; and the bounds of the radiant heat over a range of
// distances against the heat at every whole distance in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fire_test_model.h"
#include "simulator/fire/heat_distance.h"
#include "simulator/fire/heat_radiant.h"
#include "simulator/fire/spread_geometry.h"

namespace {

using simulator::Model;

constexpr int kMaxSearchMetres = 100000;

// The radiant heat as it was computed, verbatim: the reference for the
// computation of the heat as well as for the search.
namespace before {

using namespace simulator;

struct Zone {
  double h = 0;  // flame height
  double theta = 0;
  double lf = 0;  // flame surface height
  double s = 0;   // half width
  double r = 0;   // zone depth, m
  FlameGeometry g;
  double r1 = 0, r2 = 0, r3 = 0;
};

double ScaleByDirection(double h, int g, double sinTheta) {
  if (g == 2) return h / 3;
  if (g == 6) return h / sinTheta;
  return 2 * h / 3;
}

Zone MakeZone(const Model& model, int g, int nw, int nd, double x) {
  Zone z;
  const double w = model.MeshWidth;
  const double v = FlameWindSpeed(model.WindSpeed);
  z.r = nd * w;
  z.h = FlameHeight(z.r, v);
  z.theta = FlameTilt(v);
  z.g.sinTheta = std::sin(z.theta);
  z.g.cosTheta = std::cos(z.theta);
  z.lf = ScaleByDirection(z.h, g, z.g.sinTheta);
  z.g.p = x * z.g.sinTheta - z.g.cosTheta;
  z.g.q = x * z.g.cosTheta + z.g.sinTheta;
  z.s = nw * w / 2;
  z.r1 = std::sqrt(z.g.p * z.g.p + z.g.q * z.g.q);
  z.r2 = std::sqrt(z.g.p * z.g.p + z.s * z.s);
  z.r3 = std::sqrt(z.g.p * z.g.p + (z.g.q - z.lf) * (z.g.q - z.lf));
  return z;
}

double Convection(const Model& model, const Zone& z, int g, double x) {
  if (g <= 3) return 0;
  const double v = FlameWindSpeed(model.WindSpeed);
  return 209 * std::sqrt(kC65) * z.r * (v / x) * std::pow(1 / (x + z.r / 2), 0.8);
}

double Finish(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

double OldRadiantHeatAt(const Model& model, int i, int j, int direction, int nw, int nd, double x) {
  if (!(x > 0) || model.MeshWidth <= 0 || nd <= 0) return 0;
  const int g = simulator::SearchDirectionIndex(direction);
  const CellStep step = CompassStepOf(g + model.WindDirection);
  if (!InMesh(model, i + step.di, j + step.dj)) return 0;
  const Zone z = MakeZone(model, g, nw, nd, x);
  const double e = 44000 * std::sqrt(kC65) * 0.5 * ViewFunction(z.g, z.s, z.lf, z.r1, z.r2, z.r3);
  return Finish(20 * Convection(model, z, g, x) + e);
}

double OldRadiantHeatWithTrees(const Model& model, const TreeScreenIndex& index, int i, int j, int direction, int nw,
                               int nd, double x) {
  if (!(x > 0) || model.MeshWidth <= 0 || nd <= 0) return 0;
  const int g = simulator::SearchDirectionIndex(direction);
  const CellStep step = CompassStepOf(g + model.WindDirection);
  const double w = model.MeshWidth;

  // Screen search along the direction, one cell at a time, up to the grid edge.
  bool found = false;
  TreeScreen screen;
  if (model.TreesEnabled != kFalse && !index.Empty()) {
    const bool diagonal = (((g + model.WindDirection) % 8 + 8) % 8) % 2 == 1;
    int ci = i, cj = j;
    for (int n = 1;; ++n) {
      ci += step.di;
      cj += step.dj;
      if (!InMesh(model, ci, cj)) break;
      const TreeScreenIndex::Match* m = index.Find(i, j, ci, cj);
      if (m == nullptr) continue;
      const double d = model.TreePosDistance[m->row];
      if (m->towardProtected) {
        const double xs = diagonal ? w * n * std::sqrt(2.0) - d : w * n - d;
        if (x < xs) break;
        screen = ScreenFromRow(model, m->row, xs);
      } else {
        screen = ScreenFromRow(model, m->row, d);
      }
      found = true;
      break;
    }
  }

  const Zone z = MakeZone(model, g, nw, nd, x);
  double e = 44000 * std::sqrt(kC65) * 0.5 * ViewFunction(z.g, z.s, z.lf, z.r1, z.r2, z.r3);
  if (found) {
    const double xs = screen.distance, hs = screen.height, bs = screen.width;
    const double rho = std::sqrt(xs * xs + (hs - 1) * (hs - 1));
    const double edge = xs * z.g.sinTheta - z.g.cosTheta;
    const double tanTheta = std::tan(z.theta);
    if (rho != 0 && edge != 0) {
      const double sp = (bs / 2) * z.g.p / edge;
      const double r3p = rho + (bs - hs / tanTheta);
      const double lp = ScaleByDirection(hs * r3p / rho, g, z.g.sinTheta);
      const double r2p = std::min(std::sqrt(sp * sp + z.g.p * z.g.p), z.r2);
      // (x − tan θ) / (x_s / (h_s − 1) + 1 / tan θ) tends to 0 as h_s nears 1.
      const double reach = hs == 1 ? 0 : (x - tanTheta) / (xs / (hs - 1) + 1 / tanTheta);
      const double screened = 44000 * std::sqrt(kC65) * 0.5 * (1 - (reach + 1) / z.h) *
                              ViewFunction(z.g, sp, lp, z.r1, r2p, r3p) * screen.transmission;
      if (std::isfinite(screened)) e = screened;
    }
  }
  return Finish(20 * Convection(model, z, g, x) + e);
}

}  // namespace before

// The search as it was, walking one metre at a time (with its recognition of
// an outward walk that can no longer end, which keeps its result): the
// reference the faster search has to match.
int WalkEveryMetre(const Model& model, const simulator::TreeScreenIndex& trees, int i, int j, int direction, int width,
                   int depth, bool withTrees, float& treeCorrection) {
  auto heatAt = [&](double x) {
    return before::OldRadiantHeatAt(model, i, j, direction, width, 1, x) +
           before::OldRadiantHeatAt(model, i, j, direction, 1, depth, x) -
           before::OldRadiantHeatAt(model, i, j, direction, 1, 1, x);
  };
  auto heatWithTreesAt = [&](double x) {
    return before::OldRadiantHeatWithTrees(model, trees, i, j, direction, width, 1, x) +
           before::OldRadiantHeatWithTrees(model, trees, i, j, direction, 1, depth, x) -
           before::OldRadiantHeatWithTrees(model, trees, i, j, direction, 1, 1, x);
  };
  const double limit = simulator::kHeatInfluenceLimit;
  std::vector<double> gridAt, gridHeat;
  double farHeat = -1;
  auto cannotEnd = [&](int from, double heatHere) {
    const double p = -static_cast<double>(treeCorrection);
    const double kept = 1 - (kMaxSearchMetres - from) * std::ldexp(1.0, -24);
    if (!(p * kept > limit) || !std::isfinite(heatHere)) return false;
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
      const double h = a == from + 1.0 ? heatHere : gridHeat[k - 1];
      if (!std::isfinite(h)) return false;
      tail += (g - a) * std::max(h, 0.0);
      if (p * kept - tail <= limit) return false;
      a = g;
    }
    const double h = a == from + 1.0 ? heatHere : gridHeat.back();
    if (!std::isfinite(h)) return false;
    tail += (kMaxSearchMetres + 1.0 - a) * std::max(h, 0.0);
    return p * kept - tail > limit;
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
    if (!std::isfinite(k)) k = 0;
    if (k == limit) return x;
    if (k > limit) {
      if (x >= kMaxSearchMetres) return 0;
      if (withTrees && x % 16 == 0 && cannotEnd(x, heat)) return 0;
      last = k;
      lastX = x;
      ++x;
    } else {
      if (last > limit) return lastX;
      if (x == 1) return 1;
      last = k;
      lastX = x;
      --x;
    }
  }
}

int ReferenceDistance(const Model& model, const simulator::TreeScreenIndex& trees, int i, int j, int direction,
                      int width, int depth, float& treeCorrection) {
  const bool withTrees = model.TreesEnabled != simulator::kFalse;
  if (withTrees) {
    const simulator::CellStep step =
        simulator::CompassStepOf(simulator::SearchDirectionIndex(direction) + model.WindDirection);
    if (!simulator::InMesh(model, i + step.di, j + step.dj)) return 1;
  }
  const int found = WalkEveryMetre(model, trees, i, j, direction, width, depth, withTrees, treeCorrection);
  if (found > 0) return found;
  if (!withTrees) return kMaxSearchMetres;  // (the search as it was walked the same way a second time)
  float unused = 0;
  const int plain = WalkEveryMetre(model, trees, i, j, direction, width, depth, false, unused);
  return plain > 0 ? plain : kMaxSearchMetres;
}

// The tree screens of a case: none, or one row on each search direction of
// the cell (5, 5), its screen toward the neighbour (toward the protected cell,
// screening from W − distance on) or from it (the cell protected: screening
// every distance).
struct Screen {
  const char* name;
  bool trees;
  bool towardProtected;
  double distance, height, width;
  int rate;
};
const Screen kScreens[] = {
    {"trees off", false, true, 0, 0, 0, 0},
    {"trees on, no screen", true, true, 0, 0, 0, 0},
    {"screen toward the neighbour", true, true, 3, 8, 4, 60},
    {"low wide screen (screened heat above the heat)", true, true, 5, 2, 10, 20},
    {"screen 1 m high", true, true, 7, 1, 2, 80},
    {"screen from the neighbour", true, false, 3, 8, 4, 60},
};

Model CaseModel(int meshWidth, const char* wind, int speed, const Screen& screen) {
  Model m = fire_test::MakeModel(9, 9, meshWidth, {}, wind, speed);
  m.TreesEnabled = screen.trees ? simulator::kTrue : simulator::kFalse;
  if (screen.height > 0) {
    fire_test::SetTreeClasses(m, {"Z1"});
    for (int d = 1; d <= 4; ++d) {
      const simulator::CellStep s = simulator::CompassStepOf(simulator::SearchDirectionIndex(d) + m.WindDirection);
      const int k = 5 + s.di, l = 5 + s.dj;
      if (screen.towardProtected)
        fire_test::AddTreeRow(m, {1, k, l, 5, 5, screen.distance, screen.height, screen.width, screen.rate});
      else
        fire_test::AddTreeRow(m, {1, 5, 5, k, l, screen.distance, screen.height, screen.width, screen.rate});
    }
  }
  return m;
}

struct Zone {
  int width, depth;
};

// Every distance and correction of the cases against the walk of every metre.
// With `carried`, each search with trees runs a second time from a correction
// carried in (the minute's computation starts each direction at 0).
void ExpectSameAsEveryMetre(int meshWidth, std::initializer_list<const char*> winds, std::initializer_list<int> speeds,
                            std::initializer_list<Zone> zones, std::initializer_list<int> screens,
                            bool carried = false) {
  for (const char* wind : winds)
    for (const int speed : speeds)
      for (const int s : screens) {
        const Screen& screen = kScreens[s];
        const Model m = CaseModel(meshWidth, wind, speed, screen);
        const simulator::TreeScreenIndex trees(m);
        for (const Zone zone : zones)
          for (int d = 1; d <= 4; ++d) {
            SCOPED_TRACE(std::to_string(meshWidth) + " m, wind " + wind + " " + std::to_string(speed) + " m/s, " +
                         screen.name + ", zone " + std::to_string(zone.width) + "x" + std::to_string(zone.depth) +
                         ", direction " + std::to_string(d));
            std::vector<float> starts = {0.0f};
            if (carried && screen.trees) starts.push_back(-1e6f);
            for (const float start : starts) {
              float expectedCorrection = start, correction = start;
              const int expected = ReferenceDistance(m, trees, 5, 5, d, zone.width, zone.depth, expectedCorrection);
              const int found = simulator::HeatInfluenceDistance(m, trees, 5, 5, d, zone.width, zone.depth, correction);
              EXPECT_EQ(found, expected);
              EXPECT_EQ(std::bit_cast<std::uint32_t>(correction), std::bit_cast<std::uint32_t>(expectedCorrection))
                  << correction << " against " << expectedCorrection;
            }
            // The heat itself, with and without the screen, as before.
            for (const double x : {0.5, 1.0, 20.0, 21.0, meshWidth - screen.distance, meshWidth * 3.5, 99999.0}) {
              for (const auto& [nw, nd] : {std::pair{zone.width, 1}, {1, zone.depth}}) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(simulator::RadiantHeatAt(m, 5, 5, d, nw, nd, x)),
                          std::bit_cast<std::uint64_t>(before::OldRadiantHeatAt(m, 5, 5, d, nw, nd, x)))
                    << x;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(simulator::RadiantHeatWithTrees(m, trees, 5, 5, d, nw, nd, x)),
                          std::bit_cast<std::uint64_t>(before::OldRadiantHeatWithTrees(m, trees, 5, 5, d, nw, nd, x)))
                    << x;
              }
            }
          }
      }
}

TEST(HeatSearch, GivesTheDistancesAndCorrectionsOfTheWalkOfEveryMetre) {
  const auto allScreens = {0, 1, 2, 3, 4, 5};
  ExpectSameAsEveryMetre(10, {"北", "北東"}, {1, 3, 10, 30}, {{1, 1}, {3, 2}, {5, 1}, {1, 4}, {9, 6}}, allScreens,
                         true);
  ExpectSameAsEveryMetre(100, {"北", "北東"}, {3, 30}, {{1, 1}, {3, 2}, {9, 6}}, allScreens, true);
  ExpectSameAsEveryMetre(1000, {"北東"}, {3, 30}, {{1, 1}, {3, 2}, {9, 6}}, allScreens);
  ExpectSameAsEveryMetre(5000, {"北"}, {10}, {{1, 1}, {3, 2}}, allScreens);
  // Here the heat stays above the limit up to the largest distance, 100 km.
  ExpectSameAsEveryMetre(32767, {"北"}, {10}, {{1, 1}}, {0, 2, 5});
}

// The bounds of the radiant heat over a range hold the heat computed at every
// whole distance in it, and narrow to the value as the range does.
TEST(HeatSearch, BoundsOfTheHeatOverARangeHoldEveryDistanceInIt) {
  for (const int meshWidth : {10, 1000, 32767})
    for (const int speed : {1, 3, 30})
      for (const Zone zone : {Zone{1, 1}, Zone{5, 3}})
        for (int d = 1; d <= 4; ++d) {
          SCOPED_TRACE(std::to_string(meshWidth) + " m, " + std::to_string(speed) + " m/s, zone " +
                       std::to_string(zone.width) + "x" + std::to_string(zone.depth) + ", direction " +
                       std::to_string(d));
          const Model m = fire_test::MakeModel(9, 9, meshWidth, {}, "北東", speed);
          const simulator::RadiantZone range(m, 5, 5, d, zone.width, zone.depth);
          for (const int a : {1, 2, 20, 21, 150, 2000, 40000}) {
            for (const int length : {0, 1, 7, 60}) {
              const simulator::HeatBounds b = range.Over(a, a + length);
              if (!b.known) continue;
              for (int x = a; x <= a + length; ++x) {
                const double v = simulator::RadiantHeatAt(m, 5, 5, d, zone.width, zone.depth, x);
                EXPECT_LE(b.lo, v) << x;
                EXPECT_GE(b.hi, v) << x;
              }
            }
            const simulator::HeatBounds point = range.Over(a, a);
            if (!point.known) continue;
            const double v = simulator::RadiantHeatAt(m, 5, 5, d, zone.width, zone.depth, a);
            EXPECT_LE(point.hi - point.lo, 1e-9 * std::max(v, 1.0)) << a;
          }
        }
  // Outside the grid the heat is 0 at every distance.
  const Model m = fire_test::MakeModel(9, 9, 1000, {}, "北", 3);
  const simulator::HeatBounds outside = simulator::RadiantZone(m, 5, 9, 1, 1, 1).Over(20, 5000);
  EXPECT_TRUE(outside.known);
  EXPECT_EQ(outside.hi, 0);
}

}  // namespace

namespace {

// The searches kept through a run give each minute the distances, maxima and
// corrections that searching afresh gives, while the zones, the wind and tree
// shielding change between minutes: cells with the same zone share a search
// only where nothing else differs (a screen, the grid's edge).
TEST(HeatSearch, SearchesKeptThroughARunGiveWhatSearchingAfreshGives) {
  Model m = fire_test::MakeModel(9, 9, 100, {}, "北", 3);
  fire_test::SetTreeClasses(m, {"Z1"});
  fire_test::AddTreeRow(m, {1, 5, 6, 5, 5, 3, 8, 4, 60});   // screens (5, 5) toward the south
  fire_test::AddTreeRow(m, {1, 3, 3, 3, 2, 5, 2, 10, 20});  // (3, 3) protected from the north
  for (auto [i, j] : {std::pair{5, 5}, {3, 3}, {7, 5}, {1, 5}, {5, 9}}) {
    simulator::HeatDistancePoint p;
    p.MeshI = i;
    p.MeshJ = j;
    if (m.HeatPoints.empty()) m.HeatPoints.resize(1);
    m.HeatPoints.push_back(p);
  }
  const simulator::TreeScreenIndex trees(m);
  simulator::HeatSearches kept;
  struct Minute {
    const char* change;
    void (*apply)(Model&);
  };
  const Minute minutes[] = {
      {"single burning cells",
       [](Model& w) {
         for (auto [i, j] : {std::pair{5, 5}, {3, 3}, {7, 5}, {1, 5}, {5, 9}}) w.MeshFireStates(i, j) = 1008;
       }},
      {"trees on", [](Model& w) { w.TreesEnabled = simulator::kTrue; }},
      {"the same again", [](Model&) {}},
      {"wider and deeper zones",
       [](Model& w) {
         for (auto [i, j] : {std::pair{6, 5}, {4, 5}, {5, 4}, {7, 4}, {2, 3}, {4, 3}}) w.MeshFireStates(i, j) = 1008;
       }},
      {"faster wind", [](Model& w) { w.WindSpeed = 9; }},
      {"wind from the east", [](Model& w) { w.WindDirection = *simulator::WindDirectionCode("東"); }},
      {"trees off", [](Model& w) { w.TreesEnabled = simulator::kFalse; }},
      {"a downwind neighbour burns", [](Model& w) { w.MeshFireStates(4, 5) = 1008; }},
  };
  for (const Minute& minute : minutes) {
    SCOPED_TRACE(minute.change);
    minute.apply(m);
    Model fresh = m;
    simulator::UpdateHeatDistances(m, trees, kept);
    simulator::UpdateHeatDistances(fresh, trees);
    for (std::size_t n = 1; n < m.HeatPoints.size(); ++n) {
      const auto &a = m.HeatPoints[n], &b = fresh.HeatPoints[n];
      SCOPED_TRACE(std::to_string(a.MeshI) + "," + std::to_string(a.MeshJ));
      EXPECT_EQ(a.DownwindM, b.DownwindM);
      EXPECT_EQ(a.SideM, b.SideM);
      EXPECT_EQ(a.UpwindM, b.UpwindM);
      for (const float simulator::HeatDistancePoint::*field :
           {&simulator::HeatDistancePoint::MaxNW, &simulator::HeatDistancePoint::MaxN,
            &simulator::HeatDistancePoint::MaxNE, &simulator::HeatDistancePoint::MaxE,
            &simulator::HeatDistancePoint::MaxSE, &simulator::HeatDistancePoint::MaxS,
            &simulator::HeatDistancePoint::MaxSW, &simulator::HeatDistancePoint::MaxW})
        EXPECT_EQ(a.*field, b.*field);
      for (int d = 1; d <= 4; ++d)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.TreeCorr[d]), std::bit_cast<std::uint32_t>(b.TreeCorr[d])) << d;
    }
  }
}

}  // namespace
