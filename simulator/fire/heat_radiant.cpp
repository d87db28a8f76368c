#include "simulator/fire/heat_radiant.h"

#include <algorithm>
#include <cmath>

#include "simulator/fire/spread_geometry.h"

namespace simulator {

namespace {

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

double RadiantHeatAt(const Model& model, int i, int j, int direction, int nw, int nd, double x) {
  if (!(x > 0) || model.MeshWidth <= 0 || nd <= 0) return 0;
  const int g = SearchDirectionIndex(direction);
  const CellStep step = CompassStepOf(g + model.WindDirection);
  if (!InMesh(model, i + step.di, j + step.dj)) return 0;
  const Zone z = MakeZone(model, g, nw, nd, x);
  const double e = 44000 * std::sqrt(kC65) * 0.5 * ViewFunction(z.g, z.s, z.lf, z.r1, z.r2, z.r3);
  return Finish(20 * Convection(model, z, g, x) + e);
}

double RadiantHeatWithTrees(const Model& model, const TreeScreenIndex& index, int i, int j, int direction, int nw,
                            int nd, double x) {
  if (!(x > 0) || model.MeshWidth <= 0 || nd <= 0) return 0;
  const int g = SearchDirectionIndex(direction);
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

}  // namespace simulator
