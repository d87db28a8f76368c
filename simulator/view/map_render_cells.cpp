// The cell layers: class fills of the mesh view, burning and burnt cells,
// fire starts and marked cells, the mesh grid and the heat-influence lines.
#include "simulator/view/map_render.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

#include "simulator/view/map_render_shapes.h"

namespace simulator {

using namespace render;

namespace {

// End of a line of length f from (x0, y0) in compass step c (0 W, 1 NW, 2 N, ... 7 SW).
QPointF CompassEnd(double x0, double y0, int c, double f) {
  // On diagonals each axis moves f/√2, so the end stays f away: f 10 in step 1 gives (x0 − 7.07,
  // y0 − 7.07). The y axis points down, so north subtracts.
  const double d = f / std::sqrt(2.0);
  // Brings any integer, negatives included, into 0..7: c = −1 gives 7 (SW) and c = 9 gives 1 (NW).
  switch (((c % 8) + 8) % 8) {
    case 0:
      return {x0 - f, y0};
    case 1:
      return {x0 - d, y0 - d};
    case 2:
      return {x0, y0 - f};
    case 3:
      return {x0 + d, y0 - d};
    case 4:
      return {x0 + f, y0};
    case 5:
      return {x0 + d, y0 + d};
    case 6:
      return {x0, y0 + f};
    default:
      return {x0 - d, y0 + d};
  }
}

// A cell outside the fire-state table counts as not burning.
bool CellBurning(const Model& m, std::int32_t i, std::int32_t j) {
  return m.MeshFireStates.InRange(i, j) && IsBurning(m.MeshFireStates(i, j));
}

}  // namespace

void DrawMeshAttributes(const Model& m, MapCanvas& canvas) {
  if (InRunStage(m) && m.ShowIgnitionTime) return;  // unburnt cells stay unfilled under the time display
  const double s = CellSidePixels(m);
  // Clamped to both the model's mesh size and the class table's size, so no index goes past the
  // table.
  const int columns = std::min(m.MeshColumns, m.MeshClass.Columns());
  const int rows = std::min(m.MeshRows, m.MeshClass.Rows());
  // Only the listed class codes get a fill. Any other code leaves the cell as background and ends
  // a run.
  auto colourOf = [&](int i, int j) -> std::optional<Rgb> {
    const std::string& code = m.MeshClass(i, j);
    if (code != "A" && code != "B" && code != "L" && code != "M" && code != "E" && code != "Z2") return std::nullopt;
    return common::ClassColourTable(code);
  };
  // Cells are filled column by column, top to bottom, each over the shared
  // edge of the one before; a run of cells of one colour down a column is
  // therefore one box with the same pixels.
  CellShapes cells(canvas, s);
  for (int i = 1; i <= columns; ++i) {
    int j = 1;
    while (j <= rows) {
      const std::optional<Rgb> colour = colourOf(i, j);
      int last = j;
      while (last < rows && colour && colourOf(i, last + 1) == colour) ++last;
      if (colour) cells.FillRun(i, j, last, *colour);
      j = last + 1;
    }
  }
}

void DrawBurningMeshes(const Model& m, MapCanvas& canvas) {
  const double s = CellSidePixels(m);
  const int columns = CellColumns(m, m.MeshFireStates);
  const int rows = CellRows(m, m.MeshFireStates);
  // Ignition colours are used only when the minute table covers every drawn cell; otherwise
  // state-9 cells take the class D colour.
  const bool ignition =
      m.ShowIgnitionTime && m.MeshIgnitionMinute.Columns() >= columns && m.MeshIgnitionMinute.Rows() >= rows;
  CellShapes cells(canvas, s);
  for (int i = 1; i <= columns; ++i) {
    for (int j = 1; j <= rows; ++j) {
      const std::int32_t v = m.MeshFireStates(i, j);
      if (IsBurning(v)) {
        cells.Fill(i, j, kRed);
      } else if (v == 9) {
        cells.Fill(i, j, ignition ? IgnitionTimeColour(m.MeshIgnitionMinute(i, j)) : common::ClassColour::D);
      }
    }
  }
  // Marked cells are framed after all fills, so their 3-pixel frames stay on top.
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (!MarkedInMesh(m, p)) continue;
    cells.Frame(p.MeshI, p.MeshJ, common::MapColour::MarkedCell, 3);
  }
}

void DrawFMesh(const Model& m, const MapSelection& selection, MapCanvas& canvas, MapPicture picture) {
  CellShapes cells(canvas, CellSidePixels(m) * PictureScale(m, picture));
  // Fire starts are drawn only while the elapsed time shown is zero.
  if (m.FireStartCount() > 0 && ElapsedShownZero(m)) {
    for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
      const FireStart& f = m.FireStarts[static_cast<std::size_t>(k)];
      // Outside time-varying mode every fire start gets the current colour. Inside it, only those
      // whose ignition minute equals ChangeTimeBox do.
      const bool current = !m.TimeVaryingMode || f.IgnitionMinute == m.ChangeTimeBox;
      cells.Fill(f.MeshI, f.MeshJ, current ? common::MapColour::FireStartCurrent : common::MapColour::FireStartOther);
    }
  }
  // The yellow selection frame belongs to the map picture only.
  if (picture == MapPicture::Map) cells.Frame(selection.SelectedI, selection.SelectedJ, kYellow, 3);
}

// Frames every cell of the model's mesh 1 pixel wide. The size is not clamped to any table here.
void DrawMeshLine(const Model& m, MapCanvas& canvas, MapPicture picture) {
  CellShapes cells(canvas, CellSidePixels(m) * PictureScale(m, picture));
  for (int i = 1; i <= m.MeshColumns; ++i)
    for (int j = 1; j <= m.MeshRows; ++j) cells.Frame(i, j, kRed, 1);
}

void DrawCalL(const Model& m, MapCanvas& canvas, MapPicture picture) {
  if (m.HeatPointCount() <= 0 || (!m.ShowHeatPerMinute && !m.ShowHeatMaximum)) return;
  // `c` is pixels per metre in this picture, and `side` is a cell's width in pixels. A line starts
  // at its cell's centre, so MeshI 3 with side 20 gives x0 = 50.
  const double c = m.PixelsPerMetre * PictureScale(m, picture);
  const Rgb colour = picture == MapPicture::OverviewWindow ? kRed : kHeatLineMap;
  const double side = m.MeshWidth * c;
  // The overview window always shows the maxima, even when per-minute lines are chosen.
  const bool perMinute = picture != MapPicture::OverviewWindow && m.ShowHeatPerMinute;
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (!MarkedInMesh(m, p)) continue;
    const double x0 = side * (p.MeshI - 1) + side / 2;
    const double y0 = side * (p.MeshJ - 1) + side / 2;
    auto line = [&](int compass, float metres) {
      // A distance of 0 draws no line.
      if (metres == 0) return;
      const QPointF end = CompassEnd(x0, y0, compass, metres * c);
      canvas.Line(x0, y0, end.x(), end.y(), colour, 3);
    };
    if (perMinute) {
      // Per-minute lines are drawn only for cells burning now.
      if (!CellBurning(m, p.MeshI, p.MeshJ)) continue;
      // Search directions downwind, across (both sides) and upwind.
      static constexpr std::array<int, 4> kRelative{6, 4, 8, 2};
      const std::array<float, 4> distance{p.DownwindM, p.SideM, p.SideM, p.UpwindM};
      // Directions turn with the wind. With WindDirection 2: downwind (6+2)%8 = 0 (W), across 6
      // (S) and 10%8 = 2 (N), upwind 4 (E). The two across lines point opposite ways.
      for (std::size_t j = 0; j < 4; ++j) line((kRelative[j] + m.WindDirection) % 8, distance[j]);
    } else {
      // Each maximum is drawn in its own fixed compass step, following CompassEnd's numbering.
      line(0, p.MaxW);
      line(1, p.MaxNW);
      line(2, p.MaxN);
      line(3, p.MaxNE);
      line(4, p.MaxE);
      line(5, p.MaxSE);
      line(6, p.MaxS);
      line(7, p.MaxSW);
    }
  }
}

// Fills every marked cell at the picture's scale.
void DrawCalLMesh(const Model& m, MapCanvas& canvas, MapPicture picture) {
  CellShapes cells(canvas, CellSidePixels(m) * PictureScale(m, picture));
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (!MarkedInMesh(m, p)) continue;
    cells.Fill(p.MeshI, p.MeshJ, common::MapColour::MarkedCell);
  }
}

}  // namespace simulator
