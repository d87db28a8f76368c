// The marks of a polygon under entry on a map step (its vertices and the lines
// between them, in view pixels), and their colour and radii.
#pragma once

#include <optional>

#include "common/codes.h"
#include "step_frame/viewport.h"

namespace step_frame {

// A vertex's mark at `at` and, when the next vertex is drawn too, the line to it.
struct EntryMark {
  PointD at;
  std::optional<PointD> lineTo;
};

// Colours and radii of the marks.
inline constexpr common::Rgb kMarkColour{250, 150, 0};
inline constexpr double kMarkOuterRadius = 10;
inline constexpr double kMarkInnerRadius = 3;

}  // namespace step_frame
