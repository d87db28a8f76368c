// Which building or block of the district a point of the map (in map pixels
// at scale 1) lies in, by the outlines of the model's tables.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/scenario/model.h"
#include "simulator/view/map_render.h"

namespace simulator {

// First building, in index order, whose outline contains the point; 0 for none.
std::int32_t BuildingAt(const Model& model, double x, double y);
// The same, ruling buildings out by `boxes` (those of RememberBuildingView
// for the model's outlines) when there is one for every building.
std::int32_t BuildingAt(const Model& model, double x, double y, const std::vector<StoredBuildingView::Corners>& boxes);
bool PointInBuilding(const Model& model, std::int32_t building, double x, double y);
bool PointInBlock(const Model& model, std::int32_t block, double x, double y);

}  // namespace simulator
