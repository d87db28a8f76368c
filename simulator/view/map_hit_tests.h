// The building of the district under a point of the map (in map pixels at
// scale 1), found fast: a building whose corners' box does not hold the point
// is passed over before its outline is tested (common::PointInBuilding). The
// other hit tests of the tables are in common/hit_tests.h.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/scenario/map_geometry.h"
#include "simulator/scenario/model.h"
#include "simulator/view/building_looks.h"

namespace simulator {

// The first building, in index order, whose outline contains the point, as
// BuildingAt (scenario/map_geometry.h) finds it, ruling buildings out by
// `boxes` (those of RememberBuildingView for the model's outlines) when there
// is one for every building.
std::int32_t BuildingAt(const Model& model, double x, double y, const std::vector<StoredBuildingView::Corners>& boxes);

}  // namespace simulator
