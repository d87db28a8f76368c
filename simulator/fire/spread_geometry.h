// Cell steps of the spread model: the eight compass steps and the
// wind-relative neighbour index k (1..8) that picks one of them.
#pragma once

#include <array>
#include <cmath>

#include "simulator/scenario/model.h"

namespace simulator {

struct CellStep {
  int di = 0;  // columns to the right (east)
  int dj = 0;  // rows downward (south)
};

// Compass steps c = 0..7: W, NW, N, NE, E, SE, S, SW.
inline constexpr std::array<CellStep, 8> kCompassSteps{
    {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};

// Compass step c taken modulo 8 (any integer).
inline int CompassIndex(int c) { return ((c % 8) + 8) % 8; }
inline CellStep CompassStepOf(int c) { return kCompassSteps[CompassIndex(c)]; }

// The neighbour of wind-relative index k (1..8) lies one compass step
// (k + wind direction) mod 8 away. k = 2 is straight upwind, 6 straight downwind.
inline CellStep NeighbourStep(int k, int windDirection) { return CompassStepOf(k + windDirection); }

// Distance to the neighbour of index k: w·√2 for odd k, w for even k. The index
// decides, not the compass step, so under a diagonal wind the edge neighbours
// are taken at w·√2 and the corner neighbours at w.
inline double NeighbourDistance(int k, double meshWidth) {
  return (k % 2 == 1) ? meshWidth * std::sqrt(2.0) : meshWidth;
}

// Shares of a neighbour's direction along the wind (x) and across it (y): 1/0
// for k = 2 and 6, 0/1 for k = 4 and 8, 1/√2 each for the diagonals.
struct WindAxes {
  double x = 0;
  double y = 0;
};
inline WindAxes WindAxesOf(int k) {
  if (k == 2 || k == 6) return {1, 0};
  if (k == 4 || k == 8) return {0, 1};
  const double d = 1 / std::sqrt(2.0);
  return {d, d};
}

inline bool InMesh(const Model& model, int i, int j) {
  return i >= 1 && i <= model.MeshColumns && j >= 1 && j <= model.MeshRows;
}

}  // namespace simulator
