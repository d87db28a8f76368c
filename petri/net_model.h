// The Petri-net constructors and the direction angles of the evacuation net:
// Create_PLACE, Create_TRAN and Create_ARK append (or, for an arc, recompute)
// one element of a net; NodeDirectionAngle and ElementDirectionAngle give the
// directions the generation lays the net out by. Positions are background
// pixels, y downward; every conversion to a whole number rounds half to even.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/data_store.h"
#include "store/petri_records.h"

namespace petri {

// The value of pi the layout of every saved net was computed with.
inline constexpr double kPi = 3.14159265358979;

// Nearest 32-bit whole number, halves to even. Throws common::NumericOverflow
// outside the 32-bit range (a coordinate too large for a net).
std::int32_t Round32(double x);

// Appends a place at (x, y): kind 0 an ordinary place, kind 3 a block place
// (one token of colour -1, delay -1). Any other kind gives an ordinary place.
void Create_PLACE(store::PetriNet& net, std::int16_t kind, std::int32_t x, std::int32_t y);

// Appends a transition whose bar, 5 pixels long, lies across the direction
// `angle` (radians, as ElementDirectionAngle gives it): kind 0 ordinary and
// visible, 1 routing and 2 fan-out, both hidden. The stored centre is the mean
// of the rounded bar ends.
void Create_TRAN(store::PetriNet& net, std::int16_t kind, double x, double y, double angle);

// Fills arc `no` from the element srcKind/srcNo to dstNo and computes its end
// points and arrow head; no = ArcCount + 1 appends the arc. Kind 0 makes an
// ordinary arc, any other kind keeps the arc's own ArcKind. An element number
// outside its table takes the position (0, 0) instead of reading past it.
void Create_ARK(store::PetriNet& net, std::int32_t no, std::int16_t kind, std::string_view srcKind, std::int32_t srcNo,
                std::string_view dstKind, std::int32_t dstNo);

// Recomputes the end points and arrow heads of every arc (after reading a net).
void RecomputeArcs(store::PetriNet& net);

// Direction between two intersections a and b, seen from k (k = a: a to b,
// else b to a), or from place a to place b when k is 0; the screen vector
// (sin angle, cos angle): 0 down, pi/2 right, pi up, 3pi/2 left. Not reduced.
double NodeDirectionAngle(const store::DataStore& store, std::int32_t k, std::int32_t a, std::int32_t b);

// Standard direction (cos angle, sin angle) from element a to element b: kind 1
// two intersections, kind 2 two places, kind 3 evacuee point a and intersection
// b. In (-pi/2, 3pi/2]; 0 when there are no intersections at all.
double ElementDirectionAngle(const store::DataStore& store, int kind, std::int32_t a, std::int32_t b);

// Same-kind element lookups that never read past a table: the centre of a
// place or a transition, (0, 0) for a number outside the table.
struct Point32 {
  std::int32_t x = 0, y = 0;
};
Point32 PlaceCentre(const store::PetriNet& net, std::int32_t no);
Point32 TransitionCentre(const store::PetriNet& net, std::int32_t no);

// Empties the three tables of a net (counts 0, element 0 only).
void ClearNet(store::PetriNet& net);

}  // namespace petri
