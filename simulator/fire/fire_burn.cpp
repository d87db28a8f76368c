/*
 * Turns a cell's inputs into the minute its burning ends, stored in its fire-state code, and gives
 * green-area spread times by wind-axis speeds; GreenSpreadTime checks the jump cell that
 * GreenSpreadTimeFor needs.
 */
#include "simulator/fire/fire_burn.h"

#include <cmath>

#include "common/vb.h"
#include "simulator/fire/spread_geometry.h"

namespace simulator {

std::int32_t BurnDuration(double meshWidth, double coverage, double rateB) {
  double a = meshWidth * std::sqrt(coverage);
  // The negated test also catches NaN from negative coverage.
  if (!(a > 0.25)) a = 0.250001;
  // E.g. w = 10, g = 0.64, b = 0: a = 8, quotient = 7.75 / 0.288 ≈ 26.9, so 26 minutes.
  const double quotient = (a - 0.25) / (0.288 * (1 - rateB / 100 + rateB / 60));
  // Negated so NaN or a non-positive quotient gives 0.
  if (!(quotient > 0)) return 0;
  if (!(quotient < kMaxScheduleMinutes)) return kMaxScheduleMinutes;
  return static_cast<std::int32_t>(common::Fix(quotient));
}

void SetBurnEnd(Model& model, int i, int j) {
  const std::int32_t duration = BurnDuration(model.MeshWidth, model.MeshCoverage(i, j), model.MeshRateB(i, j));
  // Code ends in 8 for burning; elapsed 12 and duration 26 give 388.
  model.MeshFireStates(i, j) = (model.ElapsedMinutes + duration) * 10 + 8;
}

double GreenSpreadTimeFor(const Model& model, int k, bool targetOpen, bool jumpCellOk) {
  const double w = model.MeshWidth;
  const int t = model.ElapsedMinutes;
  if (k >= 4 && targetOpen) {
    if (!jumpCellOk) return -1;
    const double dj = w + 2.705;
    // The factor rises by 0.01 a minute and stays at 1.6 after minute 60.
    const double f = t > 60 ? 1.6 : 1 + 0.01 * t;
    const double speed = 0.565 * (4.12 + dj) * model.DownwindK / (4.545 + 8 * dj / model.DownwindD) * f;
    return w / speed;
  }
  const double vSide = 3.856125 * model.SideWindK / (4.545 + 21.64 / model.SideWindD);
  double vAlong;
  if (k >= 4)
    vAlong = 3.856125 * model.DownwindK / (4.545 + 21.64 / model.DownwindD) * (t + 14) / (t + 25);
  else
    vAlong = 3.856125 * model.UpwindK / (4.545 + 21.64 / model.UpwindD);
  const auto [x, y] = WindAxesOf(k);
  // Speeds along and across the wind combine elliptically for the neighbour's axis offsets.
  const double speed = 1 / std::sqrt((x / vAlong) * (x / vAlong) + (y / vSide) * (y / vSide));
  return NeighbourDistance(k, w) / speed;
}

double GreenSpreadTime(const Model& model, int k, int sourceI, int sourceJ, int targetI, int targetJ) {
  (void)sourceI;
  (void)sourceJ;
  if (!model.MeshClass.InMesh(targetI, targetJ)) return -1;
  const bool targetOpen = model.MeshClass(targetI, targetJ) == "N";
  bool jumpOk = false;
  if (k >= 4 && targetOpen) {
    const CellStep step = CompassStepOf(6 + model.WindDirection);
    const int ji = targetI + step.di, jj = targetJ + step.dj;
    if (model.MeshClass.InMesh(ji, jj) && model.MeshRateC.InMesh(ji, jj) && model.MeshFireStates.InMesh(ji, jj)) {
      const std::string& cls = model.MeshClass(ji, jj);
      const std::int32_t code = model.MeshFireStates(ji, jj);
      // The jump cell takes fire unless it is of class N, B or M, or E with RateC above 0.3, and
      // only while its state is 0 or ends in 7.
      jumpOk = !(cls == "N" || cls == "B" || cls == "M" || (cls == "E" && model.MeshRateC(ji, jj) > 0.3)) &&
               (code == 0 || code % 10 == 7);
    }
  }
  return GreenSpreadTimeFor(model, k, targetOpen, jumpOk);
}

}  // namespace simulator
