#include "simulator/view/map_render.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>

#include "common/geometry.h"
#include "map/district_painter.h"
#include "simulator/view/map_hit_tests.h"

namespace simulator {

namespace {

using common::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kHeatLineMap{255, 70, 0};

bool InTable(std::int32_t index, std::size_t size) { return index >= 1 && static_cast<std::size_t>(index) < size; }

int VertexCount(std::int32_t n) { return std::clamp(n, 0, common::kMaxVertices); }

std::vector<QPointF> Points(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys, double scale) {
  const int count = VertexCount(n);
  std::vector<QPointF> points;
  points.reserve(static_cast<std::size_t>(count) + 1);
  for (int v = 1; v <= count; ++v)
    points.emplace_back(xs[static_cast<std::size_t>(v)] * scale, ys[static_cast<std::size_t>(v)] * scale);
  return points;
}

bool Running(const Model& m) { return m.SimState == SimStage::Running; }
// A marked cell that a condition file names outside this mesh is kept for the
// file but never drawn.
bool MarkedInMesh(const Model& m, const HeatDistancePoint& p) {
  return p.MeshI >= 1 && p.MeshI <= m.MeshColumns && p.MeshJ >= 1 && p.MeshJ <= m.MeshRows;
}
bool ElapsedShownZero(const Model& m) { return m.DisplayedMinute == 0; }
bool IsBurning(std::int32_t state) { return state % 10 == 8; }

// The cells of the mesh that the cell tables really hold.
int CellColumns(const Model& m, const CellGrid<std::int32_t>& grid) {
  return std::min({m.MeshColumns, grid.Columns()});
}
int CellRows(const Model& m, const CellGrid<std::int32_t>& grid) { return std::min({m.MeshRows, grid.Rows()}); }

// The shapes of the district tables on a canvas at a picture's scale: drawn by
// the canvas's district painter where it has one, else handed to the canvas as
// points and boxes in picture pixels, on the same pixels.
class TableShapes {
 public:
  TableShapes(const Model& m, MapCanvas& canvas, double scale = 1)
      : m_(m),
        canvas_(canvas),
        scale_(scale),
        painter_(canvas.Painter(scale)),
        pieces_(dynamic_cast<const PieceCanvas*>(&canvas)) {}

  void Building(std::size_t k, Rgb fill, Rgb pen, int width) {
    if (painter_) return painter_->Building(m_, static_cast<int>(k), fill, map::Pen{pen, width});
    // A canvas of pieces would drop a shape that misses them: its points are not even made.
    if (pieces_ && pieces_->MissesBuilding(m_, k, scale_, width)) return;
    canvas_.FillPolygon(Points(m_.BuildingVertexCount[k], m_.BuildingX[k], m_.BuildingY[k], scale_), fill, pen, width);
  }
  void BuildingOutline(std::size_t k, Rgb pen, bool dotted) {
    if (painter_)
      return painter_->Building(m_, static_cast<int>(k), std::nullopt,
                                map::Pen{pen, 1, dotted ? platform::PenStyle::Dot : platform::PenStyle::Solid});
    if (pieces_ && pieces_->MissesBuilding(m_, k, scale_, 1)) return;
    std::vector<QPointF> points = Points(m_.BuildingVertexCount[k], m_.BuildingX[k], m_.BuildingY[k], scale_);
    if (!points.empty()) points.push_back(points.front());
    canvas_.Polyline(points, pen, 1, dotted);
  }
  // A block filled and outlined in one colour.
  void Block(std::size_t k, Rgb colour) {
    if (painter_) return painter_->Block(m_, static_cast<int>(k), colour, map::Pen{colour});
    if (pieces_ && pieces_->MissesOutline(m_.BlockVertexCount[k], m_.BlockX[k], m_.BlockY[k], scale_, 1)) return;
    canvas_.FillPolygon(Points(m_.BlockVertexCount[k], m_.BlockX[k], m_.BlockY[k], scale_), colour, colour, 1);
  }
  // A tree polygon outlined black.
  void Tree(std::size_t k, Rgb fill) {
    if (painter_) return painter_->Tree(m_, static_cast<int>(k), fill, map::kBlackPen);
    if (pieces_ && pieces_->MissesOutline(m_.TreeVertexCount[k], m_.TreeX[k], m_.TreeY[k], scale_, 1)) return;
    canvas_.FillPolygon(Points(m_.TreeVertexCount[k], m_.TreeX[k], m_.TreeY[k], scale_), fill, kBlack, 1);
  }

 private:
  const Model& m_;
  MapCanvas& canvas_;
  double scale_;
  map::DistrictPainter* painter_;
  const PieceCanvas* pieces_;
};

// The cells of a picture: boxes of `side` picture pixels, the side already at
// the picture's scale, so they are drawn at scale 1.
class CellShapes {
 public:
  CellShapes(MapCanvas& canvas, double side) : canvas_(canvas), side_(side), painter_(canvas.Painter(1)) {}

  // Cell (i, j) filled, both corners included.
  void Fill(std::int32_t i, std::int32_t j, Rgb colour) { FillRun(i, j, j, colour); }
  // Cells (i, first) to (i, last) down a column, filled as one box.
  void FillRun(std::int32_t i, std::int32_t first, std::int32_t last, Rgb colour) {
    const double s = side_;
    if (painter_) return painter_->Box(s * (i - 1), s * (first - 1), s * i, s * last, colour, true);
    canvas_.FillBox(s * (i - 1), s * (first - 1), s * i, s * last, colour);
  }
  // Cell (i, j) outlined, `width` pixels.
  void Frame(std::int32_t i, std::int32_t j, Rgb colour, int width) {
    const double s = side_;
    if (painter_) return painter_->Cell(i, j, s, colour, false, width);
    canvas_.FrameBox(s * (i - 1), s * (j - 1), s * i, s * j, colour, width);
  }

 private:
  MapCanvas& canvas_;
  double side_;
  map::DistrictPainter* painter_;
};

// End of a line of length f from (x0, y0) in compass step c (0 W, 1 NW, 2 N, ... 7 SW).
QPointF CompassEnd(double x0, double y0, int c, double f) {
  const double d = f / std::sqrt(2.0);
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

bool CellBurning(const Model& m, std::int32_t i, std::int32_t j) {
  return m.MeshFireStates.InRange(i, j) && IsBurning(m.MeshFireStates(i, j));
}

}  // namespace

double PictureScale(const Model& model, MapPicture picture) {
  switch (picture) {
    case MapPicture::Map:
      return 1.0;
    case MapPicture::InlineOverview:
      return model.OverviewScale;
    case MapPicture::OverviewWindow:
      return model.OverviewWindowScale;
  }
  return 1.0;
}

common::Rgb IgnitionTimeColour(std::int32_t minute) {
  static constexpr std::array<Rgb, 30> kBins{{
      {85, 43, 0},   {170, 85, 0},  {255, 128, 0},   {255, 153, 0},   {255, 176, 0},   {255, 200, 0},
      {255, 223, 0}, {255, 255, 0}, {204, 255, 0},   {153, 255, 0},   {102, 255, 0},   {51, 255, 0},
      {0, 255, 0},   {0, 204, 51},  {0, 153, 102},   {0, 102, 153},   {0, 51, 204},    {0, 0, 255},
      {0, 0, 200},   {0, 0, 153},   {0, 0, 102},     {51, 0, 132},    {102, 0, 163},   {153, 0, 193},
      {204, 0, 224}, {255, 0, 255}, {204, 100, 230}, {255, 200, 200}, {255, 135, 135}, {255, 70, 70},
  }};
  if (minute > 900) return kRed;
  if (minute <= 30) return kBins[0];
  // Bin k (0-based) holds the minutes 30k + 1 .. 30(k + 1).
  return kBins[static_cast<std::size_t>((minute - 1) / 30)];
}

std::int32_t CellSidePixels(const Model& model) {
  return static_cast<std::int32_t>(model.MeshWidth) * static_cast<std::int32_t>(model.PixelsPerMetre);
}

std::string DistanceText(float metres) { return QString::number(static_cast<double>(metres), 'g', 7).toStdString(); }

void DrawMeshAttributes(const Model& m, MapCanvas& canvas) {
  if (Running(m) && m.ShowIgnitionTime) return;  // unburnt cells stay unfilled under the time display
  const double s = CellSidePixels(m);
  const int columns = std::min(m.MeshColumns, m.MeshClass.Columns());
  const int rows = std::min(m.MeshRows, m.MeshClass.Rows());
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

namespace {

// The looks of the buildings: those given when they are the model's, else computed.
const std::vector<BuildingLook>& LooksOf(const Model& m, const std::vector<BuildingLook>* given,
                                         std::vector<BuildingLook>& computed) {
  if (given && given->size() == static_cast<std::size_t>(std::max(m.BuildingCount, 0)) + 1) return *given;
  computed = BuildingLooks(m);
  return computed;
}

void DrawBuildingLayerWith(const Model& m, MapCanvas& canvas, const std::vector<BuildingLook>* given) {
  if (m.BuildingCount <= 0) return;
  std::vector<BuildingLook> computed;
  const std::vector<BuildingLook>& looks = LooksOf(m, given, computed);
  TableShapes shapes(m, canvas);
  for (std::int32_t b = 1; b <= m.BuildingCount; ++b) {
    const auto k = static_cast<std::size_t>(b);
    const BuildingLook& look = looks[k];
    if (look.OutlineOnly)
      shapes.BuildingOutline(k, common::MapColour::ChangedOutline, true);
    else
      shapes.Building(k, look.Fill, look.Pen, look.PenWidth);
  }
}

void DrawBurningBuildingsWith(const Model& m, MapCanvas& canvas, const std::vector<BuildingLook>* given) {
  std::vector<BuildingLook> computed;
  const std::vector<BuildingLook>& looks = LooksOf(m, given, computed);
  TableShapes shapes(m, canvas);
  for (std::int32_t b = 1; b <= m.BuildingCount; ++b) {
    const auto k = static_cast<std::size_t>(b);
    if (looks[k].FireFill) shapes.Building(k, *looks[k].FireFill, kBlack, 1);
  }
  if (m.TreeCount > 0 && m.TreesEnabled == kFalse) {
    for (std::int32_t t = 1; t <= m.TreeCount; ++t) {
      const auto k = static_cast<std::size_t>(t);
      if (m.TreeClass[k] == "C")
        shapes.Tree(k, kRed);
      else if (m.TreeClass[k] == "D")
        shapes.Tree(k, common::ClassColour::D);
    }
  }
}

}  // namespace

void DrawBuildingLayer(const Model& m, MapCanvas& canvas) { DrawBuildingLayerWith(m, canvas, nullptr); }

void DrawTrees(const Model& m, MapCanvas& canvas) {
  TableShapes shapes(m, canvas);
  // A polygon marked "N" is no longer used: it is not drawn as a tree.
  for (std::int32_t t = 1; t <= m.TreeCount; ++t)
    if (!TreeNoLongerUsed(m, t)) shapes.Tree(static_cast<std::size_t>(t), kGreen);
}

void DrawBurningMeshes(const Model& m, MapCanvas& canvas) {
  const double s = CellSidePixels(m);
  const int columns = CellColumns(m, m.MeshFireStates);
  const int rows = CellRows(m, m.MeshFireStates);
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
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (!MarkedInMesh(m, p)) continue;
    cells.Frame(p.MeshI, p.MeshJ, common::MapColour::MarkedCell, 3);
  }
}

void DrawBurningBuildings(const Model& m, MapCanvas& canvas) { DrawBurningBuildingsWith(m, canvas, nullptr); }

void OutlineFireStartBuilding(const Model& m, MapCanvas& canvas) {
  if (!ElapsedShownZero(m)) return;
  TableShapes shapes(m, canvas);
  for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
    const std::int32_t block = m.FireStarts[static_cast<std::size_t>(k)].BlockNo;
    if (!InTable(block, m.BlockBuildingNo.size())) continue;
    const std::int32_t b = m.BlockBuildingNo[static_cast<std::size_t>(block)];
    if (!InTable(b, m.BuildingX.size())) continue;
    shapes.BuildingOutline(static_cast<std::size_t>(b), kBlack, false);
  }
}

void DrawFPoly(const Model& m, MapCanvas& canvas, MapPicture picture) {
  if (m.FireStartCount() <= 0) return;
  TableShapes shapes(m, canvas, PictureScale(m, picture));
  for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
    const FireStart& f = m.FireStarts[static_cast<std::size_t>(k)];
    if (!InTable(f.BlockNo, m.BlockX.size())) continue;
    const Rgb colour =
        f.IgnitionMinute == m.ChangeTimeBox ? common::MapColour::FireStartCurrent : common::MapColour::FireStartOther;
    shapes.Block(static_cast<std::size_t>(f.BlockNo), colour);
  }
  // The outlines of the fire starts' buildings belong to the map itself.
  if (picture == MapPicture::Map) OutlineFireStartBuilding(m, canvas);
}

void DrawFMesh(const Model& m, const MapSelection& selection, MapCanvas& canvas, MapPicture picture) {
  CellShapes cells(canvas, CellSidePixels(m) * PictureScale(m, picture));
  if (m.FireStartCount() > 0 && ElapsedShownZero(m)) {
    for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
      const FireStart& f = m.FireStarts[static_cast<std::size_t>(k)];
      const bool current = !m.TimeVaryingMode || f.IgnitionMinute == m.ChangeTimeBox;
      cells.Fill(f.MeshI, f.MeshJ, current ? common::MapColour::FireStartCurrent : common::MapColour::FireStartOther);
    }
  }
  if (picture == MapPicture::Map) cells.Frame(selection.SelectedI, selection.SelectedJ, kYellow, 3);
}

void DrawMeshLine(const Model& m, MapCanvas& canvas, MapPicture picture) {
  CellShapes cells(canvas, CellSidePixels(m) * PictureScale(m, picture));
  for (int i = 1; i <= m.MeshColumns; ++i)
    for (int j = 1; j <= m.MeshRows; ++j) cells.Frame(i, j, kRed, 1);
}

void DrawCalL(const Model& m, MapCanvas& canvas, MapPicture picture) {
  if (m.HeatPointCount() <= 0 || (!m.ShowHeatPerMinute && !m.ShowHeatMaximum)) return;
  const double c = m.PixelsPerMetre * PictureScale(m, picture);
  const Rgb colour = picture == MapPicture::OverviewWindow ? kRed : kHeatLineMap;
  const double side = m.MeshWidth * c;
  const bool perMinute = picture != MapPicture::OverviewWindow && m.ShowHeatPerMinute;
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (!MarkedInMesh(m, p)) continue;
    const double x0 = side * (p.MeshI - 1) + side / 2;
    const double y0 = side * (p.MeshJ - 1) + side / 2;
    auto line = [&](int compass, float metres) {
      if (metres == 0) return;
      const QPointF end = CompassEnd(x0, y0, compass, metres * c);
      canvas.Line(x0, y0, end.x(), end.y(), colour, 3);
    };
    if (perMinute) {
      if (!CellBurning(m, p.MeshI, p.MeshJ)) continue;
      // Search directions downwind, across (both sides) and upwind.
      static constexpr std::array<int, 4> kRelative{6, 4, 8, 2};
      const std::array<float, 4> distance{p.DownwindM, p.SideM, p.SideM, p.UpwindM};
      for (std::size_t j = 0; j < 4; ++j) line((kRelative[j] + m.WindDirection) % 8, distance[j]);
    } else {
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

void DrawCalLMesh(const Model& m, MapCanvas& canvas, MapPicture picture) {
  CellShapes cells(canvas, CellSidePixels(m) * PictureScale(m, picture));
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (!MarkedInMesh(m, p)) continue;
    cells.Fill(p.MeshI, p.MeshJ, common::MapColour::MarkedCell);
  }
}

void ShowIgnitionTimeAtCursor(const Model& m, const MapSelection& sel, MapCanvas& canvas) {
  if (!Running(m) || !m.ShowIgnitionTime) return;
  const std::int32_t b = sel.OutlineBoxes ? BuildingAt(m, sel.CursorX, sel.CursorY, *sel.OutlineBoxes)
                                          : BuildingAt(m, sel.CursorX, sel.CursorY);
  if (b == 0) return;
  constexpr double kPoints = 18;
  const std::int32_t minute =
      InTable(b, m.BuildingIgnitionMinute.size()) ? m.BuildingIgnitionMinute[static_cast<std::size_t>(b)] : 0;
  canvas.Text(sel.CursorX, std::nearbyint(sel.CursorY - 1.5 * kPoints), std::to_string(minute) + " 分に発火", kBlack,
              kPoints);
}

std::optional<HeatDistanceTexts> HeatDistancesAtCursor(const Model& m, const MapSelection& sel) {
  const std::int32_t s = CellSidePixels(m);
  if (m.MeshView != kTrue || m.HeatPointCount() <= 0 || !Running(m) || s <= 0) return std::nullopt;
  const std::int32_t i = sel.CursorX / s + 1;
  const std::int32_t j = sel.CursorY / s + 1;
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (p.MeshI != i || p.MeshJ != j || !MarkedInMesh(m, p)) continue;
    HeatDistanceTexts t;
    t.Current = {DistanceText(p.DownwindM), DistanceText(p.SideM), DistanceText(p.UpwindM)};
    const std::array<float, 8> maxima{p.MaxNW, p.MaxN, p.MaxNE, p.MaxE, p.MaxSE, p.MaxS, p.MaxSW, p.MaxW};
    for (std::size_t d = 0; d < 8; ++d) t.Maxima[d] = maxima[d] == 0 ? " - " : DistanceText(maxima[d]);
    return t;
  }
  return std::nullopt;
}

void DrawStoredLayer(const Model& m, const MapSelection& sel, MapCanvas& canvas,
                     const std::vector<BuildingLook>* looks) {
  if (m.RedrawEnabled != kTrue) return;
  // Roads and evacuees of the fire settings and of evacuee placement join
  // these layers with the evacuation drawing.
  if (m.MeshView == kTrue) {
    DrawMeshAttributes(m, canvas);
    if (Running(m))
      DrawBurningMeshes(m, canvas);
    else if (Placing(m.SimState))
      DrawFMesh(m, sel, canvas, MapPicture::Map);
  } else {
    DrawBuildingLayerWith(m, canvas, looks);
    if (m.TreesChosen) DrawTrees(m, canvas);
    if (Running(m)) {
      DrawFPoly(m, canvas, MapPicture::Map);
      DrawBurningBuildingsWith(m, canvas, looks);
    } else if (Placing(m.SimState)) {
      DrawFPoly(m, canvas, MapPicture::Map);
    }
  }
  if (m.HeatDistanceMode == kTrue) DrawMeshLine(m, canvas, MapPicture::Map);
}

void DrawMapPaintLayer(const Model& m, const MapSelection& sel, MapCanvas& canvas) {
  if (m.RedrawEnabled != kTrue) return;
  if (Running(m)) {
    if (m.Phase == RunPhase::Paused) {
      if (m.MeshView == kTrue)
        DrawFMesh(m, sel, canvas, MapPicture::Map);
      else if (!m.ShowIgnitionTime)
        DrawFPoly(m, canvas, MapPicture::Map);
    }
    DrawCalL(m, canvas, MapPicture::Map);
    ShowIgnitionTimeAtCursor(m, sel, canvas);
  } else if (m.SimState == SimStage::FireSettings) {
    if (m.HeatDistanceMode == kTrue) {
      DrawCalLMesh(m, canvas, MapPicture::Map);
    } else if (m.MeshView == kTrue) {
      DrawCalLMesh(m, canvas, MapPicture::Map);
      DrawFMesh(m, sel, canvas, MapPicture::Map);
    } else {
      DrawFPoly(m, canvas, MapPicture::Map);
    }
  }
}

void DrawOverviewPaintLayer(const Model& m, MapCanvas& canvas, MapPicture picture) {
  if (m.RedrawEnabled != kTrue) return;
  const MapSelection none;
  if (Running(m)) {
    if (picture == MapPicture::OverviewWindow) DrawCalL(m, canvas, picture);
  } else if (m.SimState == SimStage::FireSettings) {
    if (picture == MapPicture::OverviewWindow && m.HeatDistanceMode == kTrue)
      DrawCalLMesh(m, canvas, picture);
    else if (m.MeshView == kTrue)
      DrawFMesh(m, none, canvas, picture);
    else
      DrawFPoly(m, canvas, picture);
  }
}

}  // namespace simulator

namespace simulator {

namespace {

struct Box {
  double x1, y1, x2, y2;
  bool Meets(const Box& o) const { return x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
};

// Bounding box of a polygon, widened by a margin that covers the widest pen
// and the rounding of the raster.
std::optional<Box> OutlineBox(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys) {
  const int count = VertexCount(n);
  if (count == 0) return std::nullopt;
  constexpr double kMargin = 4;
  Box b{xs[1], ys[1], xs[1], ys[1]};
  for (int v = 2; v <= count; ++v) {
    const auto k = static_cast<std::size_t>(v);
    b.x1 = std::min<double>(b.x1, xs[k]);
    b.y1 = std::min<double>(b.y1, ys[k]);
    b.x2 = std::max<double>(b.x2, xs[k]);
    b.y2 = std::max<double>(b.y2, ys[k]);
  }
  return Box{b.x1 - kMargin, b.y1 - kMargin, b.x2 + kMargin, b.y2 + kMargin};
}

// The box of the points an outline is drawn through, as FillPolygon and
// Polyline take it.
StoredBuildingView::Corners CornersOf(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys,
                                      double scale) {
  StoredBuildingView::Corners c;
  const int count = VertexCount(n);
  if (count == 0) return c;
  double x1 = xs[1] * scale, x2 = x1, y1 = ys[1] * scale, y2 = y1;
  for (int v = 2; v <= count; ++v) {
    const double x = xs[static_cast<std::size_t>(v)] * scale;
    const double y = ys[static_cast<std::size_t>(v)] * scale;
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  }
  return {x1, y1, x2, y2, false};
}

StoredBuildingView::Key ViewKey(const Model& m, int width, int height) {
  StoredBuildingView::Key key;
  // Mesh grid lines and burning trees are drawn over the buildings: those
  // pictures are always redrawn whole.
  key.Eligible = m.RedrawEnabled == kTrue && Running(m) && m.MeshView != kTrue && m.HeatDistanceMode != kTrue &&
                 !(m.TreeCount > 0 && m.TreesEnabled == kFalse);
  key.ZeroShown = ElapsedShownZero(m);
  key.White = m.Phase != RunPhase::Paused && m.ShowIgnitionTime;
  key.ShowIgnitionTime = m.ShowIgnitionTime;
  key.TreesChosen = m.TreesChosen;
  key.TreeCount = m.TreeCount;
  key.BuildingCount = m.BuildingCount;
  key.ChangeTimeBox = m.ChangeTimeBox;
  key.FireStarts.assign(m.FireStarts.begin(), m.FireStarts.end());
  key.Width = width;
  key.Height = height;
  return key;
}

}  // namespace

void RememberBuildingView(const Model& m, int width, int height, StoredBuildingView& view) {
  view.Stored = ViewKey(m, width, height);
  view.Looks.clear();
  view.Boxes.clear();
  if (!view.Stored.Eligible) return;
  view.Looks = BuildingLooks(m);
  const std::size_t count =
      std::min({view.Looks.size(), m.BuildingVertexCount.size(), m.BuildingX.size(), m.BuildingY.size()});
  view.Boxes.resize(count);
  for (std::size_t k = 1; k < count; ++k)
    view.Boxes[k] = CornersOf(m.BuildingVertexCount[k], m.BuildingX[k], m.BuildingY[k], 1);
}

std::optional<std::vector<QRect>> ChangedBuildingAreas(const Model& m, int width, int height, StoredBuildingView& view,
                                                       const std::vector<std::int32_t>* candidates) {
  if (!view.Stored.Eligible) return std::nullopt;
  const StoredBuildingView::Key key = ViewKey(m, width, height);
  // The first minute after minute 0 differs from it, besides the looks, only
  // by the outlines of the fire starts' buildings, which minute 0 alone shows.
  StoredBuildingView::Key zeroLeft = key;
  zeroLeft.ZeroShown = true;
  const bool outlinesGone = !key.ZeroShown && view.Stored.ZeroShown && zeroLeft == view.Stored;
  if (!outlinesGone && !(key == view.Stored)) return std::nullopt;
  const std::size_t lookCount = static_cast<std::size_t>(std::max(m.BuildingCount, 0)) + 1;
  if (candidates && view.Looks.size() != lookCount) return std::nullopt;
  std::vector<BuildingLook>& looks = view.Spare;
  if (!candidates) {
    BuildingLooksInto(m, looks);
    if (looks.size() != view.Looks.size()) return std::nullopt;
  }
  const QRect picture(0, 0, width, height);
  std::vector<QRect> areas;
  auto add = [&](std::size_t b) {
    const std::optional<Box> box = OutlineBox(m.BuildingVertexCount[b], m.BuildingX[b], m.BuildingY[b]);
    if (!box) return;
    const int left = static_cast<int>(std::floor(std::max(box->x1, -1e6)));
    const int top = static_cast<int>(std::floor(std::max(box->y1, -1e6)));
    const int right = static_cast<int>(std::ceil(std::min(box->x2, 1e6)));
    const int bottom = static_cast<int>(std::ceil(std::min(box->y2, 1e6)));
    QRect area = QRect(QPoint(left, top), QPoint(right, bottom)).intersected(picture);
    if (area.isEmpty()) return;
    // Pieces that meet become one.
    for (bool merged = true; merged;) {
      merged = false;
      for (auto it = areas.begin(); it != areas.end(); ++it) {
        if (it->intersects(area.adjusted(-1, -1, 1, 1))) {
          area = area.united(*it);
          areas.erase(it);
          merged = true;
          break;
        }
      }
    }
    areas.push_back(area);
  };
  auto holdsOutline = [&](std::size_t b) { return b < m.BuildingX.size() && b < m.BuildingVertexCount.size(); };
  if (outlinesGone) {
    for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
      const std::int32_t block = m.FireStarts[static_cast<std::size_t>(k)].BlockNo;
      if (!InTable(block, m.BlockBuildingNo.size())) continue;
      const std::int32_t b = m.BlockBuildingNo[static_cast<std::size_t>(block)];
      if (!InTable(b, m.BuildingX.size())) continue;
      if (!holdsOutline(static_cast<std::size_t>(b))) return std::nullopt;
      add(static_cast<std::size_t>(b));
    }
  }
  if (!candidates) {
    for (std::size_t b = 1; b < looks.size(); ++b) {
      if (view.Looks[b] == looks[b]) continue;
      if (!holdsOutline(b)) return std::nullopt;
      add(b);
    }
    view.Stored.ZeroShown = key.ZeroShown;
    view.Looks.swap(looks);
    return areas;
  }
  // Only the candidates and the buildings after each that take their fill
  // from it (up to the next building of a class with a fill of its own) can
  // look different; they are visited in index order as by the full pass.
  const bool compare = ComparesWithInitial(m);
  const bool white = FillsWhite(m);
  const std::int32_t count = m.BuildingCount;
  std::vector<std::pair<std::int32_t, BuildingLook>> changed;
  std::int32_t next = 1;
  for (const std::int32_t c : *candidates) {
    if (c < next || c > count) continue;
    Rgb fill = kWhite;
    if (!white)
      for (std::int32_t k = c - 1; k >= 1; --k)
        if (SetsFill(m.BuildingClass[static_cast<std::size_t>(k)])) {
          fill = *common::ClassColourTable(m.BuildingClass[static_cast<std::size_t>(k)]);
          break;
        }
    std::int32_t b = c;
    do {
      const auto k = static_cast<std::size_t>(b);
      const BuildingLook look = LookOf(m, b, compare, white, fill);
      if (!(view.Looks[k] == look)) {
        if (!holdsOutline(k)) return std::nullopt;
        add(k);
        changed.emplace_back(b, look);
      }
      ++b;
    } while (b <= count && !SetsFill(m.BuildingClass[static_cast<std::size_t>(b)]));
    next = b;
  }
  for (const auto& [b, look] : changed) view.Looks[static_cast<std::size_t>(b)] = look;
  view.Stored.ZeroShown = key.ZeroShown;
  return areas;
}

bool PieceCanvas::Misses(double x1, double y1, double x2, double y2, double margin) const {
  for (const QRect& piece : pieces_) {
    if (!(std::max(x1, x2) + margin < piece.left() || std::min(x1, x2) - margin > piece.right() + 1 ||
          std::max(y1, y2) + margin < piece.top() || std::min(y1, y2) - margin > piece.bottom() + 1))
      return false;
  }
  return true;
}

bool PieceCanvas::MissesOutline(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys, double scale,
                                int penWidth) const {
  const StoredBuildingView::Corners c = CornersOf(n, xs, ys, scale);
  return c.Empty || Misses(c.X1, c.Y1, c.X2, c.Y2, penWidth + 2);
}

bool PieceCanvas::MissesBuilding(const Model& m, std::size_t k, double scale, int penWidth) const {
  if (boxes_ && scale == 1 && k < boxes_->size()) {
    const StoredBuildingView::Corners& c = (*boxes_)[k];
    return c.Empty || Misses(c.X1, c.Y1, c.X2, c.Y2, penWidth + 2);
  }
  return MissesOutline(m.BuildingVertexCount[k], m.BuildingX[k], m.BuildingY[k], scale, penWidth);
}

namespace {
bool MissesPoints(const std::vector<QPointF>& points,
                  const std::function<bool(double, double, double, double)>& misses) {
  if (points.empty()) return true;
  double x1 = points.front().x(), x2 = x1, y1 = points.front().y(), y2 = y1;
  for (const QPointF& p : points) {
    x1 = std::min(x1, p.x());
    x2 = std::max(x2, p.x());
    y1 = std::min(y1, p.y());
    y2 = std::max(y2, p.y());
  }
  return misses(x1, y1, x2, y2);
}
}  // namespace

void PieceCanvas::FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) {
  if (MissesPoints(points, [&](double a, double b, double c, double d) { return Misses(a, b, c, d, penWidth + 2); }))
    return;
  target_.FillPolygon(points, fill, pen, penWidth);
}

void PieceCanvas::Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) {
  if (MissesPoints(points, [&](double a, double b, double c, double d) { return Misses(a, b, c, d, penWidth + 2); }))
    return;
  target_.Polyline(points, pen, penWidth, dotted);
}

void PieceCanvas::FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) {
  if (Misses(x1, y1, x2, y2, 2)) return;
  target_.FillBox(x1, y1, x2, y2, colour);
}

void PieceCanvas::FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  if (Misses(x1, y1, x2, y2, width + 2)) return;
  target_.FrameBox(x1, y1, x2, y2, colour, width);
}

void PieceCanvas::Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) {
  if (Misses(x1, y1, x2, y2, width + 2)) return;
  target_.Line(x1, y1, x2, y2, colour, width);
}

void PieceCanvas::Text(double x, double y, const std::string& text, common::Rgb colour, double points) {
  target_.Text(x, y, text, colour, points);
}

void PieceCanvas::Circle(double x, double y, double radius, common::Rgb fill, common::Rgb pen) {
  if (Misses(x - radius, y - radius, x + radius, y + radius, 2)) return;
  target_.Circle(x, y, radius, fill, pen);
}

}  // namespace simulator
