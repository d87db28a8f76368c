#include "simulator/evacuation/evacuee_movement.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/scenario/map_geometry.h"

namespace simulator {

namespace {

std::size_t Z(std::int32_t k) { return static_cast<std::size_t>(k); }

bool Burning(const Model& m, double x, double y) {
  const std::int32_t side = CellSidePixels(m);
  if (side <= 0) return false;
  const common::Cell c = common::CellAtPixel(x, y, side);
  if (!m.MeshFireStates.InMesh(c.I, c.J)) return false;
  const std::int32_t code = m.MeshFireStates(c.I, c.J);
  return code % 10 == 8 || code == 9;
}

}  // namespace

double SubStepPixels(double speedKmh, std::int16_t pixelsPerMetre) { return speedKmh / 3.6 * 5 * pixelsPerMetre; }

bool WalkRoute(Evacuee& e, double d, bool* endedOnPoint) {
  if (endedOnPoint) *endedOnPoint = false;
  if (!HasRoute(e)) return false;
  while (e.RouteIndex < e.RouteLast) {
    const RoutePoint& next = e.Route[Z(e.RouteIndex + 1)];
    const double dx = next.X - e.X, dy = next.Y - e.Y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (d < length) {
      e.X += d * dx / length;
      e.Y += d * dy / length;
      return false;
    }
    ++e.RouteIndex;
    e.X = next.X;
    e.Y = next.Y;
    d -= length;
    if (d == 0) {
      if (endedOnPoint) *endedOnPoint = true;
      break;
    }
  }
  return e.RouteIndex >= e.RouteLast;
}

void MoveEvacuees(Model& model) {
  // Each evacuee's route lies apart in memory; the next point of one a few
  // places ahead is asked for early, so thousands of them do not wait on memory one by one.
  constexpr std::int32_t kAhead = 16;
  const auto last =
      static_cast<std::int32_t>(std::min<std::int64_t>(model.EvacueeCount(), std::ssize(model.Evacuees) - 1));
  for (std::int32_t i = 1; i <= last; ++i) {
    if (i + kAhead <= last) {
      const Evacuee& ahead = model.Evacuees[Z(i + kAhead)];
      if (HasRoute(ahead) && ahead.RouteIndex < ahead.RouteLast)
        __builtin_prefetch(&ahead.Route[Z(ahead.RouteIndex + 1)]);
    }
    Evacuee& e = model.Evacuees[Z(i)];
    if (e.Safe != kTrue || model.DisplayedMinute < e.StartMinute) continue;
    bool endedOnPoint = false;
    const bool arrived = WalkRoute(e, SubStepPixels(e.SpeedKmh, model.PixelsPerMetre), &endedOnPoint);
    // Gone out of the area through an exit reached from another intersection.
    // An evacuee whose walk of this sub-step ends exactly on the exit still
    // stands there and is tested like any other that stops on a route point.
    if (arrived && !endedOnPoint && e.RouteLast >= 1 && e.Route[Z(e.RouteLast - 1)].IsNode == kTrue) continue;
    if (Burning(model, e.X, e.Y)) e.Safe = kFalse;
  }
}

void InstallEvacuationHooks(FireMinuteHooks& hooks) {
  hooks.MoveEvacuees.Add(MinuteListeners::kModelSlot, std::string(kEvacueeMovementListener), MoveEvacuees);
}

}  // namespace simulator
