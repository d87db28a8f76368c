// What step 3's map shows over the background, and picking on it: which
// stored buildings are drawn (those whose first vertex lies in the widened
// view window, the one under entry left out), the outline under entry with its
// vertex marks, and the building under a click.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "common/district.h"
#include "outlines/outline_editor.h"
#include "step_frame/entry_marks.h"
#include "step_frame/viewport.h"

namespace outlines {

// True for exactly the four building colours a click can pick by.
bool IsBuildingColour(common::Rgb colour);

// True when stored building i is drawn on step 3's map: its first vertex lies
// in the widened view window and it is not the building whose number the
// building-number text holds (compared as numbers).
bool DrawnOnMap(const common::DistrictTables& tables, const step_frame::ViewWindow& window,
                std::optional<double> editedNumber, std::int32_t i);

// The outline under entry, vertex by vertex b = 1 .. N−1 in unrounded view
// pixels: a line from vertex b to b+1 (none from the last back to the first),
// then the vertex's mark. A vertex whose boxes do not hold numbers is left
// out with its lines.
std::vector<step_frame::EntryMark> EntryToDraw(const EntryPanel& panel, const step_frame::MapViewport& view);

// Point test of building n with the view pre-check: a point outside the
// widened view window is outside; otherwise the angle-sum test. A building of
// fewer than two vertices contains nothing.
bool get_a1(const common::DistrictTables& tables, const step_frame::MapViewport& view, std::int32_t n, float x,
            float y);

// The building a click on view pixel (CursorX, CursorY) picks, given the
// colour under it: nothing unless the colour is a building colour; else the
// lowest-numbered building containing the point (single precision).
std::optional<std::int32_t> PickBuilding(const common::DistrictTables& tables, const step_frame::MapViewport& view,
                                         common::Rgb colourUnderCursor);

}  // namespace outlines
