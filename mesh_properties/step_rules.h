// Rules of the step-4 window apart from its widgets: what each width mode
// shows, the preview grid of a cell width, the visible cell range of the map,
// the scroll position that brings a cell into view, the question before a
// creation and the step numbers the window records when it is left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/notice.h"
#include "map/district_painter.h"
#include "mesh_properties/estimation.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"

namespace mesh_properties {

// The three ways of setting the cell width, by the index of their button.
enum class WidthMode { TenMetres = 0, Correction = 1, AnyWidth = 2 };

// The cell width of a fresh window and of mode 0, and the width list.
inline constexpr std::int32_t kDefaultMeshWidth = 10;
inline constexpr std::int32_t kFirstListedWidth = 5;
inline constexpr std::int32_t kLastListedWidth = 100;

// What a width mode shows.
struct ModeLayout {
  bool createShown = false;      // Command6 and its menu item
  bool widthFrameShown = false;  // Frame5: width list and counts
  bool editorShown = false;      // Frame1: the cell editor
  std::string legendTitle;       // Frame6's caption
  int legendWidth = 0;           // 249 hides the "混合" entry, 313 shows all five
  bool drawsCells = false;       // cell fills, else the buildings
  bool operator==(const ModeLayout&) const = default;
};
ModeLayout LayoutOfMode(WidthMode mode);

// The whole number a width or cell box holds: a number (blanks around it
// allowed) rounded half to even; nothing for an empty or non-numeric text or
// one beyond 32 bits.
std::optional<std::int32_t> WholeNumber(std::string_view text);

// A cell width the window accepts: a whole number of metres from 1 whose cell
// side PixelsPerMetre × width fits 32 bits.
std::optional<std::int32_t> MeshWidthOf(std::string_view text, int pixelsPerMetre);

// Which grid the map and the count labels show: in modes 0 and 2 the preview
// of the working width (the window's own, never written into the store's
// MeshColumns and MeshRows, so the property file is always read with the
// counts it was written with); in mode 1 the stored layout.
MeshGridSize PreviewGrid(double holderWidth, double holderHeight, int pixelsPerMetre, std::int32_t meshWidth);

// Sets the store's visible cell range by `rule` for cells of `cellSide`
// background pixels on a grid of `grid` columns and rows.
void UpdateVisibleCells(store::DataStore& store, const step_frame::ViewSizes& sizes, step_frame::CellRangeRule rule,
                        std::int32_t cellSide, const MeshGridSize& grid);

// The cells the fill visits: the store's visible range limited to the cells
// the cell tables hold (1..columns, 1..rows of MeshClass), whatever the range
// says; empty when nothing is left.
map::CellRange FillRange(const store::DataStore& store);
// The grid boxes drawn: the visible range limited to the cells of `grid`.
map::CellRange GridRange(const store::DataStore& store, const MeshGridSize& grid);

// The scroll value that brings a cell edge at `cellStart` zoomed pixels into
// view on one axis: 0 when it lies within the first view, the bar's maximum
// when it lies beyond the scrollable range, else cellStart ÷ (picture ×
// zoom) × maximum rounded half to even. `view` and `picture` are the outer
// sizes of the view and of the holder.
std::int32_t ScrollValueForCell(float cellStart, double view, double picture, float zoom, std::int32_t max);

// Colour of a cell in correction mode: "A", "B", "L", "M", "E" and "Z2" in
// their class colours, "N" not filled, any other code green (0,128,0).
std::optional<common::Rgb> CellAttributeFill(std::string_view code);

// Asked before a creation of the cells (Command6): the files of the later
// steps are deleted. Nothing is asked while the automatic creation runs
// (`autoCreation`); the creation goes on only on Yes.
inline constexpr std::string_view kCreateQuestion =
    "　データ作成を開始しますか？　\r\n　開始するとこれ以降のデータは削除されます。　";
common::Outcome AskBeforeCreation(bool autoCreation);

// How the window is left.
enum class LeaveStep { Next, Back, Exit };

// Sets CurrentStep and FurthestStep for leaving step 4 and writes the status
// file: save-and-next 5 (furthest at least 5), back 3 (furthest at least 4),
// exit 4 (furthest unchanged). Throws store::DataFileError; the two fields
// are then as they were.
void RecordLeaving(store::DataStore& store, LeaveStep how);

// The progress counter of the creation: "k/N件のデータ作成完了".
std::string ProgressText(std::int64_t done, std::int64_t total);

}  // namespace mesh_properties
