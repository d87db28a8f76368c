/*
 * The received temperature of a target cell is built from radiation off the source cell's tilted
 * flame surface plus a signed convection term. When a tree screen is found, a screened radiation
 * value replaces the plain one. ReceivedTemperature gathers the pair's green flags and the screen
 * from the model, then hands everything to ReceivedTemperatureValue, which does the arithmetic
 * itself.
 */
#include "simulator/fire/heat_received.h"

#include <algorithm>
#include <cmath>

namespace simulator {

namespace {

// Flame surface height by the rule of the received-heat menu.
double SurfaceHeight(double h, int k, int rule, double sinTheta) {
  // Under rule 1, cells across the wind (k = 4 or 8) take 2/3 of the height. Otherwise k ≤ 3 takes
  // h/3 and every other k takes h/sin θ.
  if (rule == 1 && (k == 4 || k == 8)) return 2 * h / 3;
  if (k <= 3) return h / 3;
  return h / sinTheta;
}

}  // namespace

double ReceivedTemperatureValue(const ReceivedHeatPair& pair, double meshWidth, double windSpeed, int rule,
                                const TreeScreen* screen) {
  const double x = pair.x;
  if (!(x > 0) || !(meshWidth > 0)) return 0;
  const double w = meshWidth;
  const double v = FlameWindSpeed(windSpeed);
  const double hf = FlameHeight(w, v);
  const double theta = FlameTilt(v);
  // A green target uses 4 where other targets use 6 in the p and q offsets.
  const double z = pair.targetGreen ? 4 : 6;
  FlameGeometry g;
  g.sinTheta = std::sin(theta);
  g.cosTheta = std::cos(theta);
  double lf = SurfaceHeight(hf, pair.k, rule, g.sinTheta);
  // A green source shortens the flame surface by 2.
  if (pair.sourceGreen) lf = lf - 2;
  g.p = x * g.sinTheta - z * g.cosTheta;
  g.q = x * g.cosTheta + z * g.sinTheta;
  const double s = w / 2;
  const double r1 = std::sqrt(g.p * g.p + g.q * g.q);
  const double r2 = std::sqrt(g.p * g.p + s * s);
  const double r3 = std::sqrt(g.p * g.p + (g.q - lf) * (g.q - lf));

  double e = 75000 * std::sqrt(kC65) * 0.5 * ViewFunction(g, s, lf, r1, r2, r3);
  if (screen != nullptr) {
    const double xs = screen->distance;
    const double hs = screen->height;
    const double bs = screen->width;
    const double rho = std::sqrt(xs * xs + (hs - 6) * (hs - 6));
    const double edge = xs * g.sinTheta - 6 * g.cosTheta;
    if (rho != 0 && edge != 0) {
      const double sp = (bs / 2) * g.p / edge;
      const double r3p = rho + (bs - hs / std::tan(theta));
      const double lp = SurfaceHeight(hs * r3p / rho, pair.k, rule, g.sinTheta);
      const double r2p = std::min(std::sqrt(sp * sp + g.p * g.p), r2);
      const double screened =
          44000 * std::sqrt(kC65) * 0.5 * ViewFunction(g, sp, lp, r1, r2p, r3p) * screen->transmission;
      // The screened value replaces e only when it is finite, so a geometry without a value keeps
      // the unscreened radiation.
      if (std::isfinite(screened)) e = screened;
    }
  }

  double c = 209 * std::sqrt(kC65) * w * (v / x) * std::pow(1 / (x + w / 2), 0.8);
  // For k ≤ 3 the convection term is subtracted.
  if (pair.k <= 3) c = -c;
  const double result = c + e / 20 + 20;
  // A non-finite or negative sum is reported as 0.
  if (!std::isfinite(result) || result < 0) return 0;
  return result;
}

bool FindPairScreen(const Model& model, const TreeScreenIndex& index, int sourceI, int sourceJ, int targetI,
                    int targetJ, int x, TreeScreen& screen) {
  if (model.TreesEnabled == kFalse) return false;
  const TreeScreenIndex::Match* m = index.Find(sourceI, sourceJ, targetI, targetJ);
  if (m == nullptr) return false;
  const double d = model.TreePosDistance[m->row];
  // For a screen toward the protected cell, the distance is counted from the far side. For
  // example, x = 10 and d = 3 give x_s = 7.
  screen = ScreenFromRow(model, m->row, m->towardProtected ? x - d : d);
  return true;
}

double ReceivedTemperature(const Model& model, int k, int sourceI, int sourceJ, int targetI, int targetJ, int x) {
  // The mesh test runs first, so a cell outside the grid is never read and counts as not green.
  auto green = [&](int i, int j) { return model.MeshClass.InMesh(i, j) && model.MeshClass(i, j) == "Z2"; };
  ReceivedHeatPair pair{k, x, green(sourceI, sourceJ), green(targetI, targetJ)};
  TreeScreen screen;
  bool screened = false;
  if (model.TreesEnabled != kFalse) {
    // The index is rebuilt from the tree tables on every call.
    TreeScreenIndex index(model);
    screened = FindPairScreen(model, index, sourceI, sourceJ, targetI, targetJ, x, screen);
  }
  return ReceivedTemperatureValue(pair, model.MeshWidth, model.WindSpeed, model.ReceivedHeatRule,
                                  screened ? &screen : nullptr);
}

std::string_view ReceivingPositionText(int k) {
  switch (k) {
    case 4:
    case 8:
      return "風横";
    case 6:
      return "風下";
    case 5:
    case 7:
      return "風下(斜め)";
    case 2:
      return "風上";
    // k = 1 and k = 3 land here, and so does any k not listed above.
    default:
      return "風上(斜め)";
  }
}

}  // namespace simulator
