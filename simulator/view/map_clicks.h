// Clicks on the simulator's map: the colour of the composed picture under the
// mouse says what was clicked (a fire-start block, a marked cell, a building of
// some class), and the tables confirm it. In the fire settings, and during a
// run with the time display off, a click marks or unmarks a cell for
// heat-influence distances, shows a cell's data in mesh view, or adds or
// removes a fire start in building view.
#pragma once

#include <cstdint>
#include <string>

#include "common/codes.h"
#include "simulator/scenario/model.h"
#include "simulator/view/map_render.h"

namespace simulator {

enum class MapClickOutcome {
  Ignored,     // nothing changed: no repaint, no area update
  Changed,     // fire starts, marks or the selected cell changed: repaint the pictures
  Evacuation,  // the click belongs to evacuee and route setting
};

// The map's MouseDown at (x, y) in map pixels, `colour` being the composed
// picture's colour there. The legend's fire-start area follows from the fire
// starts (PanelOf).
MapClickOutcome MapClick(Model& model, MapSelection& selection, common::Rgb colour, double x, double y);

// Name of a cell class in the cell data frame; empty for a class it does not name.
std::string CellClassName(const std::string& code);
// A share of the cell data frame: value × 100 rounded (halves to even) and " ％".
std::string CellShareText(double value);

}  // namespace simulator
