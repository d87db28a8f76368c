// Carrying settings over from an earlier net of the same district onto a
// freshly generated one: routing shares and branch labels of the junctions,
// and the side tables (households, shelters, obstructions, danger zones,
// transition-analysis items), matched element by element by identical
// whole-pixel coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/data_store.h"

namespace petri {

struct CarryOverReport {
  std::int32_t routingTotal = 0, routingUnmatched = 0;
  std::int32_t households = 0, householdsUnconnected = 0;
  std::int32_t shelters = 0, sheltersNotFull = 0;
  std::int32_t obstructions = 0, obstructionsUnconnected = 0;
  std::int32_t dangerZones = 0;
  std::int32_t itemsRead = 0, itemsKept = 0;
};

// The seven report lines joined by CR LF.
std::string CarryOverMessage(const CarryOverReport& report);

// Follows arcs from element n: kind 1 from a routing transition to its fan-out
// transition, 2..6 from a fan-out transition to its first..fifth branch place,
// 7 from a branch place to the lane place its branch transition feeds. Positive
// kinds look in `existing`, negative ones in `working`; -1 when nothing is
// found or n names no element. Uses the nets' OutArcCount fields.
std::int32_t LookupArcs(int kind, std::int32_t n, const store::PetriNet& existing, const store::PetriNet& working);

// Carries the settings of the net at ExistingNetPath (stem without ".Sdata")
// over onto the store's net and side tables. Empty, with nothing changed,
// when the store's net is empty or the chosen net's .Sdata or .Ndata is
// missing. Throws store::DataFileError for an unreadable or malformed file of
// the chosen net or of its side files; nothing has changed then either.
std::optional<CarryOverReport> CarryOverNetSettings(store::DataStore& store);

}  // namespace petri
