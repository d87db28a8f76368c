// The map drawing of the data-change window: the edited buildings by class
// with changed ones outlined, cleared buildings and unused trees dotted, the
// tree polygons, the outline under entry with its vertex markers, and in the
// detail views the provisional cell classes, the grid and the chosen cells.
#pragma once

#include "data_change/change_editor.h"
#include "data_change/picture_cells.h"
#include "platform/pictures/drawing_surface.h"

namespace varmo {

// The whole map over the background picture (the drawing is cleared first).
void DrawChangeMap(platform::DrawingSurface& surface, const data_change::ChangeEditor& editor,
                   const data_change::ProvisionalCells& cells);

// The edited buildings by class and the cleared ones, over a cleared picture:
// the picture the provisional cell classes are counted on.
void DrawEditedBuildings(platform::DrawingSurface& surface, const data_change::ChangeEditor& editor);

}  // namespace varmo
