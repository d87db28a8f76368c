// Radiant heat that a burning zone around a cell sends to a point at a given
// distance in one of four wind-relative directions, with and without a tree
// screen found along that direction. Used by the heat-influence distances.
#pragma once

#include "simulator/fire/heat_flame.h"
#include "simulator/scenario/model.h"

namespace simulator {

// Wind-relative index g of a search direction j: 1 downwind 6, 2 and 3 across
// 4 and 8, 4 upwind 2; any other j gives 0.
int SearchDirectionIndex(int j);

// RadiantHeatAt(I, J, j, nw, nd, x): 20 × convection + radiation of a zone nw
// cells across the wind and nd cells along it, at x metres; 0 when the
// neighbour of (I, J) in that direction lies outside the grid. Finite, at least 0.
double RadiantHeatAt(const Model& model, int i, int j, int direction, int nw, int nd, double x);

// RadiantHeatWithTrees: the same with the first tree screen met walking from
// (I, J) in that direction (tree shielding on). `index` is the run's screen index.
// A screen 1 m high (where the formula divides by h_s − 1 = 0) takes the limit of
// its correction term, 0; any other screened geometry without a value leaves the
// screen out.
double RadiantHeatWithTrees(const Model& model, const TreeScreenIndex& index, int i, int j, int direction, int nw,
                            int nd, double x);

}  // namespace simulator
