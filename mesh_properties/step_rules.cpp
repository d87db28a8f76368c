/*
 * Holds the step-4 window's rules that need no widgets, so the window in mesh_step.cpp and
 * mesh_editing.cpp only reads controls and calls these. Width text is checked with WholeNumber and
 * MeshWidthOf before any grid is built from it. UpdateVisibleCells writes the store's
 * ViewFirst/Last Column/Row fields, which FillRange and GridRange later read and clamp for
 * drawing. RecordLeaving writes the step fields through store::RecordSteps.
 */
#include "mesh_properties/step_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/codes.h"
#include "common/number.h"
#include "common/vb.h"

namespace mesh_properties {

// Only Correction hides the create button, shows the cell editor and draws cell fills. AnyWidth
// differs from TenMetres only by showing the width frame. A value outside the enum falls through
// to a default layout: nothing shown, empty title, width 0.
ModeLayout LayoutOfMode(WidthMode mode) {
  switch (mode) {
    case WidthMode::TenMetres:
      return {true, false, false, "建物属性", 249, false};
    case WidthMode::Correction:
      return {false, false, true, "メッシュ属性", 313, true};
    case WidthMode::AnyWidth:
      return {true, true, false, "建物属性", 249, false};
  }
  return {};
}

// Example: "3.5" gives 4 and "2.5" gives 2, since rounding is half to even.
std::optional<std::int32_t> WholeNumber(std::string_view text) {
  const std::optional<double> value = common::ParseNumberTrimmed(text);
  if (!value) return std::nullopt;
  const double rounded = common::RoundHalfEven(*value);
  // The test is written negated so that NaN, for which every comparison is false, is refused as
  // well.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

// A pixelsPerMetre below 1 refuses every text, whatever it holds.
std::optional<std::int32_t> MeshWidthOf(std::string_view text, int pixelsPerMetre) {
  const std::optional<std::int32_t> width = WholeNumber(text);
  if (!width || *width < 1 || pixelsPerMetre < 1) return std::nullopt;
  // The product is formed in 64 bits so the test cannot itself overflow. Example: 4 px/m ×
  // 600000000 m = 2400000000, which exceeds 2147483647, so the width is refused.
  if (static_cast<std::int64_t>(*width) * pixelsPerMetre > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return width;
}

MeshGridSize PreviewGrid(double holderWidth, double holderHeight, int pixelsPerMetre, std::int32_t meshWidth) {
  // The third argument is the cell side in background pixels. For example, 4 px/m × 10 m = 40.
  // MeshWidthOf has already kept this product within 32 bits.
  return MeshLayout(holderWidth, holderHeight, static_cast<std::int32_t>(pixelsPerMetre * meshWidth));
}

void UpdateVisibleCells(store::DataStore& store, const step_frame::ViewSizes& sizes, step_frame::CellRangeRule rule,
                        std::int32_t cellSide, const MeshGridSize& grid) {
  step_frame::CellRange columns, rows;
  // Opening ignores the scroll position. Only AfterScroll bounds the range by the grid's column
  // and row counts.
  switch (rule) {
    case step_frame::CellRangeRule::Opening:
      columns = step_frame::CellRangeAtOpening(sizes.imageWidth, sizes.viewWidth, store.Zoom, cellSide);
      rows = step_frame::CellRangeAtOpening(sizes.imageHeight, sizes.viewHeight, store.Zoom, cellSide);
      break;
    case step_frame::CellRangeRule::AfterZoom:
      columns = step_frame::CellRangeAfterZoom(store.ScrollX, sizes.imageWidth, sizes.viewWidth, store.Zoom, cellSide);
      rows = step_frame::CellRangeAfterZoom(store.ScrollY, sizes.imageHeight, sizes.viewHeight, store.Zoom, cellSide);
      break;
    case step_frame::CellRangeRule::AfterScroll:
      columns = step_frame::CellRangeAfterScroll(store.ScrollX, sizes.viewWidth, store.Zoom, cellSide, grid.columns);
      rows = step_frame::CellRangeAfterScroll(store.ScrollY, sizes.viewHeight, store.Zoom, cellSide, grid.rows);
      break;
  }
  store.ViewFirstColumn = columns.first;
  store.ViewLastColumn = columns.last;
  store.ViewFirstRow = rows.first;
  store.ViewLastRow = rows.last;
}

namespace {

// Clamps both ends to 1..count. Example: a view of columns 0..12 on a 10-column table gives 1..10.
// When the view lies wholly past the table, first ends up greater than last, so the range is
// empty.
map::CellRange Limit(const store::DataStore& store, int columns, int rows) {
  map::CellRange r;
  r.firstColumn = std::max(1, store.ViewFirstColumn);
  r.lastColumn = std::min(columns, store.ViewLastColumn);
  r.firstRow = std::max(1, store.ViewFirstRow);
  r.lastRow = std::min(rows, store.ViewLastRow);
  return r;
}

}  // namespace

map::CellRange FillRange(const store::DataStore& store) {
  // Bounded by the MeshClass table, not the preview grid, so a fill never indexes past the stored
  // cells.
  return Limit(store, store.MeshClass.Columns(), store.MeshClass.Rows());
}

map::CellRange GridRange(const store::DataStore& store, const MeshGridSize& grid) {
  return Limit(store, grid.columns, grid.rows);
}

std::optional<common::Rgb> CellAttributeFill(std::string_view code) {
  if (code == "N") return std::nullopt;
  if (code == "A") return common::ClassColour::A;
  if (code == "B") return common::ClassColour::B;
  if (code == "L") return common::ClassColour::L;
  if (code == "M") return common::ClassColour::M;
  if (code == "E") return common::ClassColour::E;
  // Every code not listed above, "Z2" and an empty code included, gets ClassColour::Z.
  return common::ClassColour::Z;
}

std::int32_t ScrollValueForCell(float cellStart, double view, double picture, float zoom, std::int32_t max) {
  // Example: max 600, view 400, picture 1000, zoom 1. A cellStart of 600 passes 600 ≥ |1000−400|
  // and gives 600/1000×600 = 360. A cellStart of 700 fails that test and returns the maximum.
  if (max <= 0 || cellStart <= view) return 0;
  if (std::abs(picture - view) >= cellStart) {
    const double value = common::RoundHalfEven(cellStart / (picture * zoom) * max);
    return static_cast<std::int32_t>(std::clamp<double>(value, 0, max));
  }
  return max;
}

void RecordLeaving(store::DataStore& store, LeaveStep how) {
  const std::int16_t furthest = store.FurthestStep;
  switch (how) {
    case LeaveStep::Next:
      // Example: furthest 7 stays 7, while furthest 4 becomes 5.
      store::RecordSteps(store, 5, std::max<std::int16_t>(furthest, 5));
      break;
    case LeaveStep::Back:
      store::RecordSteps(store, 3, std::max<std::int16_t>(furthest, 4));
      break;
    case LeaveStep::Exit:
      store::RecordSteps(store, 4, furthest);
      break;
  }
}

common::Outcome AskBeforeCreation(bool autoCreation) {
  // No question is built, so the caller gets no reply and goes on.
  if (autoCreation) return {};
  return common::Asking(kCreateQuestion, "確認", common::QuestionButtons::OkCancel, common::NoticeIcon::Question);
}

std::string ProgressText(std::int64_t done, std::int64_t total) {
  // Example: ProgressText(3, 120) gives "3/120件のデータ作成完了".
  return std::to_string(done) + "/" + std::to_string(total) + "件のデータ作成完了";
}

}  // namespace mesh_properties
