// Evacuees during a run (their drawing is in simulator/view/evacuation_drawing.h).
//
// A simulated minute is walked in twelve sub-steps of 5 seconds. In each, every
// evacuee that is still safe and whose start minute has come walks the
// distance of 5 seconds at its speed along its route, passing route points
// within the sub-step, and meets the fire when the cell under its new position
// is burning or burnt; it then stays where it is for the rest of the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "simulator/scenario/model.h"
#include "simulator/scenario/run_control.h"

namespace simulator {

// Whether the evacuee has a route: a step at least, every point of it stored.
inline bool HasRoute(const Evacuee& e) {
  return e.RouteLast >= 1 && e.Route.size() >= static_cast<std::size_t>(e.RouteLast + 1);
}

// Pixels an evacuee walks in one 5-second sub-step.
double SubStepPixels(double speedKmh, std::int16_t pixelsPerMetre);

// Walks one evacuee `pixels` along its route from where it stands; stops
// exactly on a route point when the distance runs out there, and then sets
// *endedOnPoint. Returns true when the evacuee now stands at the end of its route.
bool WalkRoute(Evacuee& evacuee, double pixels, bool* endedOnPoint = nullptr);

// One sub-step for every evacuee (the minutes shown are model.DisplayedMinute).
void MoveEvacuees(Model& model);

// Name of the movement among the sub-step's listeners.
inline constexpr std::string_view kEvacueeMovementListener = "evacuee movement";

// Plugs MoveEvacuees into the run's sub-steps.
void InstallEvacuationHooks(FireMinuteHooks& hooks);

}  // namespace simulator
