// How each building is drawn on the stored image of the building view: its
// outline and fill by class, the outline of a building changed since the
// initial state, and the fire-state fill over it during a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/codes.h"
#include "simulator/scenario/model.h"

namespace simulator {

// How a building is drawn on the stored image: its outline only (class N,
// dotted), or filled with an outline, and, in a run, the fire-state fill drawn
// over it (burning, burnt). Index 0 is unused.
struct BuildingLook {
  bool OutlineOnly = false;
  common::Rgb Fill{255, 255, 255};
  common::Rgb Pen{0, 0, 0};
  int PenWidth = 1;
  std::optional<common::Rgb> FireFill;
  bool operator==(const BuildingLook&) const = default;
};
std::vector<BuildingLook> BuildingLooks(const Model& model);

// Colour of an ignition minute, in 30-minute bins (each bin holds its upper bound).
common::Rgb IgnitionTimeColour(std::int32_t minute);

// What the stored image of the building view showed after its last drawing, so
// that a displayed minute of a run redraws only the buildings whose look
// changed instead of the whole district. Everything else the stored image
// depends on is in the key; a changed key, a building that shares pixels with
// another shape, or a look that would not cover the old one asks for a full
// redraw instead.
struct StoredBuildingView {
  struct Key {
    bool Eligible = false;
    bool ZeroShown = false;  // minute 0 is shown, with the outlines of the fire starts' buildings
    bool White = false;
    bool ShowIgnitionTime = false;
    bool TreesChosen = false;
    std::int32_t TreeCount = 0;
    std::int32_t BuildingCount = 0;
    std::int32_t ChangeTimeBox = 0;
    std::vector<FireStart> FireStarts;
    int Width = 0;
    int Height = 0;
    bool operator==(const Key&) const = default;
  };
  Key Stored;
  std::vector<BuildingLook> Looks;
  // The box of the corners of each building's outline on the picture, which
  // the pieces test every building against; `Empty` for an outline without corners.
  struct Corners {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool Empty = true;
  };
  std::vector<Corners> Boxes;
  std::vector<BuildingLook> Spare;  // room for the next minute's looks
};

// The pieces the looks are built from, shared with the redraw of only the
// changed buildings. Whether a class code sets the fill that the buildings
// after it keep.
bool SetsFill(const std::string& code);
// The look of building b, given the fill that the buildings before it leave;
// updates that fill. `compare`: buildings are compared with the initial state;
// `white`: every building is filled white.
BuildingLook LookOf(const Model& m, std::int32_t b, bool compare, bool white, common::Rgb& fill);
// Buildings are compared with the initial state only when the initial
// classes of this data set are known.
bool ComparesWithInitial(const Model& m);
// Whether every building is filled white (the ignition-minute display of a running run).
bool FillsWhite(const Model& m);
// BuildingLooks into a vector of any size, whose room is used again.
void BuildingLooksInto(const Model& m, std::vector<BuildingLook>& looks);

}  // namespace simulator
