#include "simulator/fire/heat_radiant.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "simulator/fire/spread_geometry.h"

namespace simulator {

namespace {

double ScaleByDirection(double h, int g, double sinTheta) {
  if (g == 2) return h / 3;
  if (g == 6) return h / sinTheta;
  return 2 * h / 3;
}

double Finish(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

// Interval arithmetic for RadiantZone::Over. A Range holds every value one
// step of the point formula can take over the distances of the range; an
// operation on Ranges bounds the exact results over its operands' ranges and
// widens them outward by at least one unit in the last place, which takes in
// the rounding of the point step (round to nearest never leaves the bounds of
// the exact results, so one unit is already a margin). The library's sqrt,
// atan and pow are within one unit of the exact value; their results are
// widened by kLibraryUlps. A step that cannot be bounded (a division by a
// range holding 0, a result that is not a number or infinite) gives an empty
// range (NaN), and so does every step after it.
struct Range {
  double lo = std::numeric_limits<double>::quiet_NaN();
  double hi = std::numeric_limits<double>::quiet_NaN();
};

constexpr int kLibraryUlps = 4;

Range Exactly(double v) { return {v, v}; }

bool Bounded(const Range& a) { return a.lo <= a.hi; }  // false for NaN

// v lowered or raised by at least `ulps` units in its last place: |v|·ulps·2^−52
// is at least that many units of v, the product rounds to no less, and the
// smallest subnormal moves 0 too; the difference then rounds to no nearer.
// An infinite v gives NaN or itself, which Over refuses in the end.
double Down(double v, int ulps = 1) { return v - (std::fabs(v) * (ulps * 0x1p-52) + 0x1p-1074); }
double Up(double v, int ulps = 1) { return v + (std::fabs(v) * (ulps * 0x1p-52) + 0x1p-1074); }

// The range of four candidate extremes, widened; empty when one is not a number.
Range Hull(double a, double b, double c, double d) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d)) return {};
  return {Down(std::min(std::min(a, b), std::min(c, d))), Up(std::max(std::max(a, b), std::max(c, d)))};
}

Range operator+(const Range& a, const Range& b) { return {Down(a.lo + b.lo), Up(a.hi + b.hi)}; }

Range operator-(const Range& a, const Range& b) { return {Down(a.lo - b.hi), Up(a.hi - b.lo)}; }

Range operator*(const Range& a, const Range& b) {
  if (!Bounded(a) || !Bounded(b)) return {};
  if (a.lo >= 0 && b.lo >= 0) return {Down(a.lo * b.lo), Up(a.hi * b.hi)};
  return Hull(a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi);
}

Range operator/(const Range& a, const Range& b) {
  if (!Bounded(a) || !Bounded(b) || !(b.lo > 0 || b.hi < 0)) return {};
  if (a.lo >= 0 && b.lo > 0) return {Down(a.lo / b.hi), Up(a.hi / b.lo)};
  return Hull(a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi);
}

// a·a of one value (never below 0).
Range Square(const Range& a) {
  if (!Bounded(a)) return {};
  const double l = a.lo * a.lo, h = a.hi * a.hi;
  if (a.lo >= 0) return {std::max(Down(l), 0.0), Up(h)};
  if (a.hi <= 0) return {std::max(Down(h), 0.0), Up(l)};
  return {0, Up(std::max(l, h))};
}

// The root of a sum of squares (never below 0, whatever the widening).
Range RootOfSquares(const Range& a) {
  if (!Bounded(a) || a.hi < 0) return {};
  return {Down(std::sqrt(std::max(a.lo, 0.0)), kLibraryUlps), Up(std::sqrt(a.hi), kLibraryUlps)};
}

Range Atan(const Range& a) {
  if (!Bounded(a)) return {};
  return {Down(std::atan(a.lo), kLibraryUlps), Up(std::atan(a.hi), kLibraryUlps)};
}

// a^e of a positive a and e > 0 (rising with a).
Range Power(const Range& a, double e) {
  if (!Bounded(a) || !(a.lo > 0)) return {};
  return {Down(std::pow(a.lo, e), kLibraryUlps), Up(std::pow(a.hi, e), kLibraryUlps)};
}

}  // namespace

int SearchDirectionIndex(int j) {
  switch (j) {
    case 1:
      return 6;
    case 2:
      return 4;
    case 3:
      return 8;
    case 4:
      return 2;
    default:
      return 0;
  }
}

// The receiving point at x in the flame's plane (p, q) and its distances to
// the flame's edges.
struct RadiantZone::Geometry {
  FlameGeometry g;
  double r1 = 0, r2 = 0, r3 = 0;
};

RadiantZone::RadiantZone(const Model& model, int i, int j, int direction, int nw, int nd) {
  g_ = SearchDirectionIndex(direction);
  degenerate_ = model.MeshWidth <= 0 || nd <= 0;
  const CellStep step = CompassStepOf(g_ + model.WindDirection);
  outside_ = !InMesh(model, i + step.di, j + step.dj);
  if (degenerate_) return;
  const double w = model.MeshWidth;
  v_ = FlameWindSpeed(model.WindSpeed);
  r_ = nd * w;
  h_ = FlameHeight(r_, v_);
  theta_ = FlameTilt(v_);
  sinTheta_ = std::sin(theta_);
  cosTheta_ = std::cos(theta_);
  lf_ = ScaleByDirection(h_, g_, sinTheta_);
  s_ = nw * w / 2;
}

RadiantZone::Geometry RadiantZone::At(double x) const {
  Geometry z;
  z.g.sinTheta = sinTheta_;
  z.g.cosTheta = cosTheta_;
  z.g.p = x * sinTheta_ - cosTheta_;
  z.g.q = x * cosTheta_ + sinTheta_;
  z.r1 = std::sqrt(z.g.p * z.g.p + z.g.q * z.g.q);
  z.r2 = std::sqrt(z.g.p * z.g.p + s_ * s_);
  z.r3 = std::sqrt(z.g.p * z.g.p + (z.g.q - lf_) * (z.g.q - lf_));
  return z;
}

double RadiantZone::Convection(double x) const {
  if (g_ <= 3) return 0;
  return 209 * std::sqrt(kC65) * r_ * (v_ / x) * std::pow(1 / (x + r_ / 2), 0.8);
}

double RadiantZone::HeatAt(double x) const {
  if (!(x > 0) || degenerate_ || outside_) return 0;
  const Geometry z = At(x);
  const double e = 44000 * std::sqrt(kC65) * 0.5 * ViewFunction(z.g, s_, lf_, z.r1, z.r2, z.r3);
  return Finish(20 * Convection(x) + e);
}

void RadiantZone::HeatsAt(double x, const ScreenOnLine& line, double& heat, double& heatWithTrees) const {
  heat = heatWithTrees = 0;
  if (!(x > 0) || degenerate_) return;
  const Geometry z = At(x);
  const double convection = 20 * Convection(x);
  double e = 44000 * std::sqrt(kC65) * 0.5 * ViewFunction(z.g, s_, lf_, z.r1, z.r2, z.r3);
  if (!outside_) heat = Finish(convection + e);
  // A screen toward a protected cell screens no point nearer than itself.
  if (line.found && !(x < line.from)) {
    const TreeScreen& screen = line.screen;
    const double xs = screen.distance, hs = screen.height, bs = screen.width;
    const double rho = std::sqrt(xs * xs + (hs - 1) * (hs - 1));
    const double edge = xs * sinTheta_ - cosTheta_;
    const double tanTheta = std::tan(theta_);
    if (rho != 0 && edge != 0) {
      const double sp = (bs / 2) * z.g.p / edge;
      const double r3p = rho + (bs - hs / tanTheta);
      const double lp = ScaleByDirection(hs * r3p / rho, g_, sinTheta_);
      const double r2p = std::min(std::sqrt(sp * sp + z.g.p * z.g.p), z.r2);
      // (x − tan θ) / (x_s / (h_s − 1) + 1 / tan θ) tends to 0 as h_s nears 1.
      const double reach = hs == 1 ? 0 : (x - tanTheta) / (xs / (hs - 1) + 1 / tanTheta);
      const double screened = 44000 * std::sqrt(kC65) * 0.5 * (1 - (reach + 1) / h_) *
                              ViewFunction(z.g, sp, lp, z.r1, r2p, r3p) * screen.transmission;
      if (std::isfinite(screened)) e = screened;
    }
  }
  heatWithTrees = Finish(convection + e);
}

bool RadiantZone::Screens(const ScreenOnLine& line) const {
  if (!line.found || degenerate_) return false;
  const double xs = line.screen.distance, hs = line.screen.height;
  const double rho = std::sqrt(xs * xs + (hs - 1) * (hs - 1));
  const double edge = xs * sinTheta_ - cosTheta_;
  return rho != 0 && edge != 0;
}

double RadiantHeatAt(const Model& model, int i, int j, int direction, int nw, int nd, double x) {
  return RadiantZone(model, i, j, direction, nw, nd).HeatAt(x);
}

ScreenOnLine FindScreenOnLine(const Model& model, const TreeScreenIndex& index, int i, int j, int direction) {
  ScreenOnLine line;
  if (model.TreesEnabled == kFalse || index.Empty()) return line;
  const int g = SearchDirectionIndex(direction);
  const CellStep step = CompassStepOf(g + model.WindDirection);
  const double w = model.MeshWidth;
  // Screen search along the direction, one cell at a time, up to the grid edge.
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
      line.from = xs;
      line.screen = ScreenFromRow(model, m->row, xs);
    } else {
      line.from = -std::numeric_limits<double>::infinity();
      line.screen = ScreenFromRow(model, m->row, d);
    }
    line.found = true;
    break;
  }
  return line;
}

double RadiantHeatWithTrees(const Model& model, const TreeScreenIndex& index, int i, int j, int direction, int nw,
                            int nd, double x) {
  double heat = 0, heatWithTrees = 0;
  RadiantZone(model, i, j, direction, nw, nd)
      .HeatsAt(x, FindScreenOnLine(model, index, i, j, direction), heat, heatWithTrees);
  return heatWithTrees;
}

HeatBounds RadiantZone::Over(double a, double b) const {
  if (!(a > 0) || !(a <= b)) return {};
  if (degenerate_ || outside_) return {true, 0, 0};
  // HeatAt's steps in its order (At, ViewFunction, Convection).
  const Range x{a, b};
  const Range sinT = Exactly(sinTheta_), cosT = Exactly(cosTheta_), s = Exactly(s_);
  const Range p = x * sinT - cosT;
  const Range q = x * cosT + sinT;
  const Range pp = Square(p);
  const Range r1 = RootOfSquares(pp + Square(q));
  const Range r2 = RootOfSquares(pp + Square(s));
  const Range ql = q - Exactly(lf_);
  const Range r3 = RootOfSquares(pp + Square(ql));
  const Range a1 = Atan(s / r1);
  const Range a3 = Atan(s / r3);
  const Range ap = Atan(s / p);
  const Range sum = (q / r1 * a1 + s / r2 * Atan(q / r2)) * sinT - (p / r1 * a1 - ap) * cosT -
                    (ql / r3 * a3 + s / r2 * Atan(ql / r2)) * sinT + (p / r3 * a3 - ap) * cosT;
  const Range e = Exactly(44000 * std::sqrt(kC65) * 0.5) * (sum / Exactly(kPiSingle));
  Range convection = Exactly(0);
  if (g_ > 3) {
    convection =
        Exactly(209 * std::sqrt(kC65) * r_) * (Exactly(v_) / x) * Power(Exactly(1) / (x + Exactly(r_ / 2)), 0.8);
  }
  const Range value = Exactly(20) * convection + e;
  if (!Bounded(value) || !std::isfinite(value.lo) || !std::isfinite(value.hi)) return {};
  // Finish: a value at or below 0 is 0.
  return {true, std::max(value.lo, 0.0), std::max(value.hi, 0.0)};
}

}  // namespace simulator
