// The drawing of the road network, the routes being set and the evacuees on
// the map and the overview pictures, each at its picture's scale.
#pragma once

#include <cstdint>

#include "simulator/scenario/model.h"
#include "simulator/view/map_canvas.h"
#include "simulator/view/map_render.h"

namespace simulator {

// The road network, the candidate roads and the route being set (by
// model.SimState; `settingNumber` is the evacuee being set, 0 for none, and
// `routeEntry` the chosen route entry), at the picture's scale.
void DrawRoad(const Model& model, MapCanvas& canvas, MapPicture picture, std::int32_t settingNumber,
              std::int32_t routeEntry);
// The evacuees as blue (safe) or red circles with their numbers in white;
// `fontPoints` is the picture's font size.
void DrawToken(const Model& model, MapCanvas& canvas, MapPicture picture, double fontPoints);

}  // namespace simulator
