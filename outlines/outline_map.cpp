// Drawing lists and picking of step 3's map.
#include "outlines/outline_map.h"

#include <algorithm>

#include "common/hit_tests.h"
#include "common/vb.h"

namespace outlines {

using step_frame::EntryMark;
using step_frame::MapViewport;
using step_frame::PointD;
using step_frame::ViewWindow;

bool IsBuildingColour(common::Rgb c) {
  return c == common::ClassColour::A || c == common::ClassColour::B || c == common::ClassColour::L ||
         c == common::ClassColour::M;
}

bool DrawnOnMap(const common::DistrictTables& tables, const ViewWindow& window, std::optional<double> editedNumber,
                std::int32_t i) {
  // The edited number is a double parsed from the building-number text, so "3.0" also leaves out
  // building 3. A text that is not a number leaves out none.
  if (editedNumber && *editedNumber == i) return false;
  return window.Contains(tables.BuildingX[i][1], tables.BuildingY[i][1]);
}

std::vector<EntryMark> EntryToDraw(const EntryPanel& panel, const MapViewport& view) {
  std::vector<EntryMark> marks;
  const auto n = ParseWhole(panel.NextVertexText);
  // A next number below 2 means no vertex has been entered, so nothing is drawn.
  if (!n || *n < 2) return marks;
  // Vertices 1..n−1 are the entered ones, capped at 25 when the next number is 26.
  const std::int32_t last = std::min(*n - 1, common::kMaxVertices);
  auto vertex = [&](std::int32_t b) -> std::optional<PointD> {
    const auto x = ParseNumber(panel.X[b - 1]);
    const auto y = ParseNumber(panel.Y[b - 1]);
    if (!x || !y) return std::nullopt;
    // Read and placed in single precision, not rounded to whole pixels.
    const float z = view.Zoom();
    const float u = (static_cast<float>(*x) - static_cast<float>(view.ScrollX())) * z;
    const float v = (static_cast<float>(*y) - static_cast<float>(view.ScrollY())) * z;
    return PointD{u, v};
  };
  for (std::int32_t b = 1; b <= last; ++b) {
    const auto p = vertex(b);
    if (!p) continue;
    EntryMark mark{*p, std::nullopt};
    // A line is drawn only towards a following entered vertex, so the last vertex gets no closing
    // line.
    if (b + 1 != *n && b + 1 <= last) mark.lineTo = vertex(b + 1);
    marks.push_back(mark);
  }
  return marks;
}

bool get_a1(const common::DistrictTables& tables, const MapViewport& view, std::int32_t n, float x, float y) {
  // Numbers outside 1..count contain nothing. The window check skips the angle-sum test for points
  // that lie off the widened view.
  if (n < 1 || n > tables.BuildingCount) return false;
  if (!view.ExtendedViewWindow().Contains(x, y)) return false;
  return common::PointInBuilding(tables, n, x, y);
}

std::optional<std::int32_t> PickBuilding(const common::DistrictTables& tables, const MapViewport& view,
                                         common::Rgb colourUnderCursor) {
  // The colour check comes first, so a click on a non-building pixel runs no point tests at all.
  if (!IsBuildingColour(colourUnderCursor)) return std::nullopt;
  const PointD p = view.CursorPoint();
  const float x = static_cast<float>(p.x);
  const float y = static_cast<float>(p.y);
  // The search runs from 1 upward, so where outlines overlap the lowest number wins.
  for (std::int32_t i = 1; i <= tables.BuildingCount; ++i) {
    if (get_a1(tables, view, i, x, y)) return i;
  }
  return std::nullopt;
}

}  // namespace outlines
