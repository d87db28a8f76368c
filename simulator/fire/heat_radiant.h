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

// The first tree screen met walking from (I, J) in one direction, found once
// for every distance. A screen toward a protected cell screens from its own
// distance on (`from`); the other kind screens at every distance (`from` is
// −∞). Without one (`found` false) nothing is screened.
struct ScreenOnLine {
  bool found = false;
  double from = 0;
  TreeScreen screen;
};
ScreenOnLine FindScreenOnLine(const Model& model, const TreeScreenIndex& index, int i, int j, int direction);

// Lower and upper bounds of the heat over a range of distances.
struct HeatBounds {
  bool known = false;  // false: no bounds could be had (then lo and hi say nothing)
  double lo = 0;
  double hi = 0;
};

// The zone nw × nd around (I, J) seen in one direction, for its heat at many
// distances: what does not depend on the distance (the flame, the grid test)
// is worked out once. RadiantHeatAt and RadiantHeatWithTrees compute through
// it, so its values are theirs to the bit.
class RadiantZone {
 public:
  RadiantZone(const Model& model, int i, int j, int direction, int nw, int nd);

  // RadiantHeatAt(I, J, j, nw, nd, x).
  double HeatAt(double x) const;
  // RadiantHeatAt and, with the screen `line` of the same cell and
  // direction, RadiantHeatWithTrees at x, in one go.
  void HeatsAt(double x, const ScreenOnLine& line, double& heat, double& heatWithTrees) const;
  // Whether the screen can change the heat at all: a screen whose geometry
  // leaves its formula without a value (ρ = 0, or x_s·sin θ − cos θ = 0) never does.
  bool Screens(const ScreenOnLine& line) const;

  // Bounds of HeatAt(x) at every x in [a, b] (0 < a <= b), as this program
  // computes it, rounding included. Each step of the formula is taken over
  // the whole range of its operands (interval arithmetic), every result
  // widened outward by at least the rounding of that step, so the bounds hold
  // however the steps round. They are wider than the values' range, the more
  // so the wider the range of x, and unknown where a step divides by a range
  // that holds 0.
  HeatBounds Over(double a, double b) const;

 private:
  struct Geometry;
  Geometry At(double x) const;
  double Convection(double x) const;

  bool degenerate_ = false;  // no cell width or no depth: 0 with and without trees
  bool outside_ = false;     // the neighbour in this direction lies outside the grid: RadiantHeatAt is 0
  int g_ = 0;
  double v_ = 0;  // wind speed as the flame model takes it
  double r_ = 0, h_ = 0, theta_ = 0, sinTheta_ = 0, cosTheta_ = 0, lf_ = 0, s_ = 0;
};

}  // namespace simulator
