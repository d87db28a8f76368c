/*
 * Computes the view-side values of the network map: the figure scale stepped through whole numbers
 * above 1 and unit fractions below it, each with its label; the in-view flags the drawing reads;
 * and each transition bar's two ends, placed from its length, the scale and its angle.
 */
#include "road_network/network_view.h"

#include <cmath>

#include "common/vb.h"

namespace road_network {

namespace {

// The n of a scale 1/n, taken whole so that steps do not drift.
int Denominator(float scale) { return static_cast<int>(std::lround(1.0 / scale)); }

std::string Whole(long n) { return std::to_string(n); }

}  // namespace

FigureScaleStep FigureScaleUp(float scale) {
  if (scale >= 1) {
    // Scale 1 itself takes this branch, so stepping up from 1 gives 2 and 倍率×2, and 2.0 gives 3.
    const long n = std::lround(scale) + 1;
    return {static_cast<float>(n), "倍率×" + Whole(n)};
  }
  const int n = Denominator(scale) - 1;
  // Going up from 1/2 reaches n = 1, which is returned as the plain scale 1 with label 倍率×1 rather
  // than 1/1.
  if (n <= 1) return {1.0f, "倍率×1"};
  return {1.0f / static_cast<float>(n), "倍率×1/" + Whole(n)};
}

std::optional<FigureScaleStep> FigureScaleDown(float scale) {
  if (scale > 1) {
    const long n = std::lround(scale) - 1;
    return FigureScaleStep{static_cast<float>(n), "倍率×" + Whole(n)};
  }
  const int n = Denominator(scale) + 1;
  // From 1/100 the next denominator would be 101, so nothing is returned. From scale 1 this branch
  // gives 1/2.
  if (n > 100) return std::nullopt;
  return FigureScaleStep{1.0f / static_cast<float>(n), "倍率×1/" + Whole(n)};
}

void UpdateViewFlags(store::DataStore& s, const step_frame::ViewWindow& window) {
  auto flag = [&](double x, double y) { return window.Contains(x, y) ? store::kTrue : store::kFalse; };
  // The second bound keeps b inside BuildingInView when that vector is shorter than BuildingCount
  // + 1; buildings past its end get no flag.
  for (std::int32_t b = 1; b <= s.BuildingCount && b < static_cast<std::int32_t>(s.BuildingInView.size()); ++b)
    s.BuildingInView[b] = flag(s.BuildingCentreX[b], s.BuildingCentreY[b]);
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k)
    s.EvacueePoints[k].InView = flag(s.EvacueePoints[k].X, s.EvacueePoints[k].Y);
  for (std::int32_t k = 1; k <= s.IntersectionCount; ++k)
    s.Intersections[k].InView = flag(s.Intersections[k].X, s.Intersections[k].Y);
}

void RescaleTransitionBars(store::PetriNet& net, float scale) {
  constexpr double kPi = 3.14159265358979;
  for (std::int32_t t = 1; t <= net.TransitionCount; ++t) {
    auto& tr = net.Transitions[t];
    tr.DrawnBarLength = common::CLng(static_cast<double>(scale) * tr.BarLength);
    const double theta = tr.AngleDeg * kPi / 180;
    const double dx = tr.DrawnBarLength / 2.0 * std::cos(theta);
    const double dy = tr.DrawnBarLength / 2.0 * std::sin(theta);
    // For a negative angle the ends swap, so End1 lies opposite the angle's direction. For
    // example, BarLength 20 at scale 0.5 and 90° gives length 10 with ends at Y+5 and Y−5.
    const double sign = theta >= 0 ? 1 : -1;
    tr.End1X = common::CLng(tr.X + sign * dx);
    tr.End1Y = common::CLng(tr.Y + sign * dy);
    tr.End2X = common::CLng(tr.X - sign * dx);
    tr.End2Y = common::CLng(tr.Y - sign * dy);
  }
}

}  // namespace road_network
