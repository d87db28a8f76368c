/*
 * Thin wrappers that give the simulator's Model the shared common geometry helpers, using the
 * model's own scale and mesh width.
 */
#include "simulator/scenario/map_geometry.h"

#include "common/geometry.h"
#include "common/hit_tests.h"

namespace simulator {

std::int32_t CellSidePixels(const Model& model) {
  return common::CellSidePixels(model.PixelsPerMetre, model.MeshWidth);
}

std::int32_t BuildingAt(const Model& m, double x, double y) { return common::BuildingAt(m, x, y); }

}  // namespace simulator
