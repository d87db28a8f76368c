/*
 * Draws the data-change window's map from the ChangeEditor's tables onto a DrawingSurface through
 * a DistrictPainter with a default MapTransform. DrawChangeMap clears the surface inside one
 * batch, then draws either the detail view alone (provisional cell classes, grid, chosen cells and
 * the selected tree) or the edited and cleared buildings, the edited and unused trees, and last
 * the outline under entry of the current target. DrawEditedBuildings draws only the buildings, the
 * picture the provisional cell classes are counted on. Entries are numbered from 1, and the
 * selected entry of the current target is left out of the fills and drawn as the outline under
 * entry.
 */
#include "data_change/ui/change_map.h"

#include <functional>
#include <optional>
#include <string>

#include "common/codes.h"
#include "map/district_painter.h"

namespace varmo {

namespace {

using common::Rgb;
using data_change::ChangeEditor;
using data_change::EditTarget;

constexpr Rgb kChanged = common::MapColour::ChangedOutline;
constexpr Rgb kUnusedTree{0, 200, 0};
constexpr Rgb kUnderEntry{255, 102, 0};
constexpr Rgb kCurrentVertex{255, 0, 0};
constexpr Rgb kChosenCell{255, 255, 0};
constexpr Rgb kGrid{255, 0, 0};
constexpr Rgb kGreen = common::ClassColour::Z;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// The fill of a building class; none for "N" and any code that is not a
// building class.
std::optional<Rgb> BuildingColour(const std::string& code) {
  // Only the four building classes get a fill here; the mixed class "E", which ClassColourTable
  // also knows (see DrawDetailView), gets none.
  if (code == "A" || code == "B" || code == "L" || code == "M") return common::ClassColourTable(code);
  return std::nullopt;
}

// Pixels per cell side: metres per cell times pixels per metre, e.g. 10 m × 2 px/m = 20 px.
float CellSide(const simulator::Model& m) {
  return static_cast<float>(m.MeshWidth) * static_cast<float>(m.PixelsPerMetre);
}

// Buildings added in the window are drawn (and counted) even when the loaded
// state had none.
void DrawBuildingsByClass(map::DistrictPainter& p, const ChangeEditor& e) {
  const auto& t = e.Tables();
  const auto& m = e.Loaded();
  // Entries 1..EditBuildingCount-1 are drawn; the last entry is not.
  for (std::int32_t n = 1; n <= t.EditBuildingCount - 1; ++n) {
    const auto k = static_cast<std::size_t>(n);
    const std::string& cls = t.EditBuildingClass[k];
    if (cls == "N") continue;
    const bool selected = n == e.Building();
    // While buildings are edited the selected one is left to DrawBuildingUnderEdit; while trees
    // are edited it is still drawn, outlined but without fill.
    if (selected && e.Target() == EditTarget::Buildings) continue;
    const std::int32_t from = e.LoadedBuildingOf(n);
    // A building with no loaded counterpart (0, added in the window) or with a class other than
    // the loaded one counts as changed and gets the 2-pixel changed pen; the rest get a 1-pixel
    // black one.
    const bool changed = from == 0 || cls != m.BuildingClass[static_cast<std::size_t>(from)];
    const map::Pen pen{changed ? kChanged : kBlack, changed ? 2 : 1, platform::PenStyle::Solid};
    p.Polygon(t.EditBuildingX[k], t.EditBuildingY[k], t.EditBuildingVertexCount[k],
              selected ? std::nullopt : BuildingColour(cls), pen);
  }
}

// The entries 1..count of class "N" (cleared buildings, trees not used): a
// closed dotted line through their vertices.
void DrawNotUsed(map::DistrictPainter& p, std::int32_t count, const common::Table<std::int32_t>& vertexCount,
                 const common::Table<common::VertexRow>& xs, const common::Table<common::VertexRow>& ys,
                 const common::Table<std::string>& cls, Rgb colour) {
  for (std::int32_t n = 1; n <= count; ++n) {
    const auto k = static_cast<std::size_t>(n);
    // Dotted outline only, no fill, so the picture under it stays visible.
    if (cls[k] == "N") p.Outline(xs[k], ys[k], vertexCount[k], map::Pen{colour, 1, platform::PenStyle::Dot});
  }
}

void DrawClearedBuildings(map::DistrictPainter& p, const ChangeEditor& e) {
  const auto& t = e.Tables();
  DrawNotUsed(p, t.EditBuildingCount, t.EditBuildingVertexCount, t.EditBuildingX, t.EditBuildingY, t.EditBuildingClass,
              kChanged);
}

void DrawEditedTrees(map::DistrictPainter& p, const ChangeEditor& e) {
  const auto& t = e.Tables();
  // As with buildings, the last entry is not drawn; numbers above the loaded TreeCount are trees
  // added in the window and get the thick changed pen.
  for (std::int32_t n = 1; n <= t.EditTreeCount - 1; ++n) {
    const auto k = static_cast<std::size_t>(n);
    if (t.EditTreeClass[k] == "N") continue;
    if (n == e.Tree() && e.Target() == EditTarget::Trees) continue;
    const bool added = n > e.Loaded().TreeCount;
    p.Polygon(t.EditTreeX[k], t.EditTreeY[k], t.EditTreeVertexCount[k], kGreen,
              map::Pen{added ? kChanged : kBlack, added ? 2 : 1, platform::PenStyle::Solid});
  }
}

void DrawTreesNotInUse(map::DistrictPainter& p, const ChangeEditor& e) {
  const auto& t = e.Tables();
  DrawNotUsed(p, t.EditTreeCount, t.EditTreeVertexCount, t.EditTreeX, t.EditTreeY, t.EditTreeClass, kUnusedTree);
}

// The outline under entry: the line through the vertices entered so far and a
// marker on each, the current vertex in red.
void DrawUnderEdit(map::DistrictPainter& p, const common::VertexRow& xs, const common::VertexRow& ys, int v,
                   const std::function<Rgb(int)>& markerFill) {
  // v is the entry being written; entry 1 alone gives nothing to draw.
  if (v <= 1) return;
  // Lines and markers at the vertices taken to whole pixels, as the polygons are.
  const auto px = [](double c) { return common::RoundHalfEven(c); };
  if (v >= 3) {
    // Lines join entries 1..last: normally up to v-1, the entries before the current one (v = 5
    // gives 1-2, 2-3, 3-4); at the final entry 25, when it already holds a point, up to 25 itself.
    const int last = (v == 25 && xs[25] != 0 && ys[25] != 0) ? 25 : v - 1;
    for (std::size_t k = 1; k < static_cast<std::size_t>(last); ++k)
      p.Line(px(xs[k]), px(ys[k]), px(xs[k + 1]), px(ys[k + 1]), map::Pen{kUnderEntry, 2, platform::PenStyle::Solid});
  }
  const auto vs = static_cast<std::size_t>(v);
  // When the current entry already holds a point it is the one being replaced and is marked red;
  // otherwise the last entered point, v-1, is.
  const bool replacing = xs[vs] != 0 && ys[vs] != 0;
  const int current = replacing ? v : v - 1;
  for (int i = 1; i <= v; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Markers stop at the first entry with both coordinates zero, the end of what has been
    // entered.
    if (xs[k] == 0 && ys[k] == 0) break;
    const Rgb fill = i == current ? kCurrentVertex : markerFill(i);
    p.Circle(px(xs[k]), px(ys[k]), 3, fill, map::kBlackPen);
  }
}

void DrawBuildingUnderEdit(map::DistrictPainter& p, const ChangeEditor& e) {
  const std::int32_t n = e.Building();
  if (n < 1 || e.BuildingVertex() < 1) return;
  const auto& t = e.Tables();
  const auto k = static_cast<std::size_t>(n);
  const int option = e.BuildingOption();
  // Option 4 is "N" and gets white; a negative option (none chosen) looks up "" and falls back to
  // white as well; the first vertex's marker is always black.
  const Rgb classFill =
      option == 4 ? kWhite
                  : BuildingColour(option >= 0 ? data_change::kBuildingClasses[static_cast<std::size_t>(option)] : "")
                        .value_or(kWhite);
  DrawUnderEdit(p, t.EditBuildingX[k], t.EditBuildingY[k], e.BuildingVertex(),
                [&](int i) { return i == 1 ? kBlack : classFill; });
}

void DrawTreeUnderEdit(map::DistrictPainter& p, const ChangeEditor& e) {
  const std::int32_t n = e.Tree();
  if (n < 1 || e.TreeVertex() < 1) return;
  const auto& t = e.Tables();
  const auto k = static_cast<std::size_t>(n);
  DrawUnderEdit(p, t.EditTreeX[k], t.EditTreeY[k], e.TreeVertex(), [](int) { return kGreen; });
}

void DrawDetailView(platform::DrawingSurface& s, map::DistrictPainter& p, const ChangeEditor& e,
                    const data_change::ProvisionalCells& cells) {
  const auto& m = e.Loaded();
  const double side = CellSide(m);
  // The provisional cell classes, every cell of the mesh: the building and
  // mixed classes in their colours, nothing for "N", green for any other code.
  for (int i = 1; i <= cells.Class.Columns(); ++i)
    for (int j = 1; j <= cells.Class.Rows(); ++j) {
      const std::string& code = cells.Class(i, j);
      if (code == "N") continue;
      // "E" joins the building classes here, as the cell table can hold mixed cells.
      const bool coloured = code == "A" || code == "B" || code == "L" || code == "M" || code == "E";
      p.Cell(i, j, side, coloured ? *common::ClassColourTable(code) : kGreen, true);
    }
  p.Grid(map::CellRange{1, m.MeshColumns, 1, m.MeshRows}, side, kGrid);
  // The chosen cells: boxes outlined green three pixels wide, cross-hatched
  // (tree belt) or filled (green area) in the same green; the one the list
  // shows outlined in yellow.
  const bool belt = e.Detail() == data_change::DetailFrame::TreeBelt;
  const auto& list = e.CellList();
  // A negative CellListShown means no entry is shown, and then no chosen cells are drawn at all.
  if (e.CellListShown() >= 0) {
    // The surface's fill style, fill colour and line width are saved and put back after the boxes,
    // so the later drawing is neither hatched nor 3 pixels wide.
    const auto oldStyle = s.GetFillStyle();
    const auto oldFill = s.FillColor();
    const int oldWidth = s.DrawWidth();
    s.SetFillStyle(belt ? platform::FillStyle::DiagonalCross : platform::FillStyle::Solid);
    s.SetFillColor(kGreen);
    s.SetDrawWidth(3);
    for (const std::string& text : list) {
      std::int32_t i = 0, j = 0;
      // Cell texts that do not parse are skipped; a parsed cell (i, j) fills the pixel box from
      // (i-1)·side to i·side.
      if (data_change::ParseCellText(text, i, j))
        s.Box((i - 1) * side, (j - 1) * side, i * side, j * side, kGreen, false);
    }
    s.SetFillStyle(oldStyle);
    s.SetFillColor(oldFill);
    s.SetDrawWidth(oldWidth);
    std::int32_t i = 0, j = 0;
    // The entry the list shows is outlined yellow over the green boxes.
    if (data_change::ParseCellText(list[static_cast<std::size_t>(e.CellListShown())], i, j))
      p.Cell(i, j, side, kChosenCell, false, 3);
  }
  const auto k = static_cast<std::size_t>(e.Tree());
  // The selected tree is drawn over everything else, only when its number lies in
  // 1..EditTreeCount.
  if (e.Tree() >= 1 && e.Tree() <= e.Tables().EditTreeCount)
    p.Polygon(e.Tables().EditTreeX[k], e.Tables().EditTreeY[k], e.Tables().EditTreeVertexCount[k], kGreen,
              map::kBlackPen);
}

}  // namespace

void DrawEditedBuildings(platform::DrawingSurface& surface, const ChangeEditor& editor) {
  // The batch lasts until the function returns, so the clearing and all drawing below go out
  // together.
  const platform::DrawingSurface::Batch batch(surface);
  surface.Cls();
  map::DistrictPainter painter(surface, map::MapTransform{});
  DrawBuildingsByClass(painter, editor);
  DrawClearedBuildings(painter, editor);
}

void DrawChangeMap(platform::DrawingSurface& surface, const ChangeEditor& editor,
                   const data_change::ProvisionalCells& cells) {
  const platform::DrawingSurface::Batch batch(surface);
  surface.Cls();
  map::DistrictPainter painter(surface, map::MapTransform{});
  // The detail view replaces the whole map: no buildings or outlines are drawn under it.
  if (editor.Detail() != data_change::DetailFrame::None) {
    DrawDetailView(surface, painter, editor, cells);
    return;
  }
  DrawBuildingsByClass(painter, editor);
  DrawClearedBuildings(painter, editor);
  DrawEditedTrees(painter, editor);
  DrawTreesNotInUse(painter, editor);
  // The outline under entry comes last so it lies over the polygons.
  if (editor.Target() == EditTarget::Buildings)
    DrawBuildingUnderEdit(painter, editor);
  else
    DrawTreeUnderEdit(painter, editor);
}

}  // namespace varmo
