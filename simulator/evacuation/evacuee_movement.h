// Evacuees during a run and the drawing of the road network and the evacuees.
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
#include "simulator/view/map_canvas.h"
#include "simulator/view/map_render.h"

namespace simulator {

// Pixels an evacuee walks in one 5-second sub-step.
double SubStepPixels(double speedKmh, std::int16_t pixelsPerMetre);

// Walks one evacuee `pixels` along its route from where it stands; stops
// exactly on a route point when the distance runs out there, and then sets
// *endedOnPoint. Returns true when the evacuee now stands at the end of its route.
bool WalkRoute(Evacuee& evacuee, double pixels, bool* endedOnPoint = nullptr);

// One sub-step for every evacuee (the minutes shown are model.DisplayedMinute).
void MoveEvacuees(Model& model);

// The road network, the candidate roads and the route being set (by
// model.SimState; `settingNumber` is the evacuee being set, 0 for none, and
// `routeEntry` the chosen route entry), at the picture's scale.
void DrawRoad(const Model& model, MapCanvas& canvas, MapPicture picture, std::int32_t settingNumber,
              std::int32_t routeEntry);
// The evacuees as blue (safe) or red circles with their numbers in white;
// `fontPoints` is the picture's font size.
void DrawToken(const Model& model, MapCanvas& canvas, MapPicture picture, double fontPoints);

// Name of the movement among the sub-step's listeners.
inline constexpr std::string_view kEvacueeMovementListener = "evacuee movement";

// Plugs MoveEvacuees into the run's sub-steps.
void InstallEvacuationHooks(FireMinuteHooks& hooks);

}  // namespace simulator
