// The layers of the map put together: the stored image of a full redraw, the
// paint layer of the map and of the overview pictures, the texts at the cursor.
#include "simulator/view/map_render.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "simulator/view/map_hit_tests.h"
#include "simulator/view/map_render_shapes.h"

namespace simulator {

using namespace render;

// Factor that map coordinates are multiplied by for the chosen picture: 1 for the map, and the
// model's overview scales for the two overview pictures.
double PictureScale(const Model& model, MapPicture picture) {
  switch (picture) {
    case MapPicture::Map:
      return 1.0;
    case MapPicture::InlineOverview:
      return model.OverviewScale;
    case MapPicture::OverviewWindow:
      return model.OverviewWindowScale;
  }
  // Reached only when `picture` holds none of the three enumerators; the map's scale is used then.
  return 1.0;
}

// Format 'g' with precision 7 gives at most seven significant digits and drops trailing zeros, so
// 12.5f becomes "12.5" and 100.0f becomes "100".
std::string DistanceText(float metres) { return QString::number(static_cast<double>(metres), 'g', 7).toStdString(); }

// Draws only during a run with the ignition-time display on, and only when the cursor is over a
// building.
void ShowIgnitionTimeAtCursor(const Model& m, const MapSelection& sel, MapCanvas& canvas) {
  if (!InRunStage(m) || !m.ShowIgnitionTime) return;
  // When the stored image's outline boxes are known, the building is found by them, so the hit
  // test matches the picture that was drawn.
  const std::int32_t b = sel.OutlineBoxes ? BuildingAt(m, sel.CursorX, sel.CursorY, *sel.OutlineBoxes)
                                          : BuildingAt(m, sel.CursorX, sel.CursorY);
  // Building 0 means that no building lies under the cursor.
  if (b == 0) return;
  constexpr double kPoints = 18;
  // A building number outside the minute table is shown as minute 0 and is not read from the
  // table.
  const std::int32_t minute =
      InTable(b, m.BuildingIgnitionMinute.size()) ? m.BuildingIgnitionMinute[static_cast<std::size_t>(b)] : 0;
  // The text sits 1.5 × 18 = 27 pixels above the cursor, rounded to a whole pixel: for cursor y
  // 100, the text is drawn at y 73.
  canvas.Text(sel.CursorX, std::nearbyint(sel.CursorY - 1.5 * kPoints), std::to_string(minute) + " 分に発火", kBlack,
              kPoints);
}

std::optional<HeatDistanceTexts> HeatDistancesAtCursor(const Model& m, const MapSelection& sel) {
  // A non-positive cell side returns nullopt before the divisions below can divide by zero.
  const std::int32_t s = CellSidePixels(m);
  if (m.MeshView != kTrue || m.HeatPointCount() <= 0 || !InRunStage(m) || s <= 0) return std::nullopt;
  // Pixel to 1-based cell: with side 20, cursor x 45 gives 45 / 20 + 1 = column 3.
  const std::int32_t i = sel.CursorX / s + 1;
  const std::int32_t j = sel.CursorY / s + 1;
  // Heat points are 1-based. The first marked point in the cursor's cell gives the texts.
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (p.MeshI != i || p.MeshJ != j || !MarkedInMesh(m, p)) continue;
    HeatDistanceTexts t;
    t.Current = {DistanceText(p.DownwindM), DistanceText(p.SideM), DistanceText(p.UpwindM)};
    const std::array<float, 8> maxima{p.MaxNW, p.MaxN, p.MaxNE, p.MaxE, p.MaxSE, p.MaxS, p.MaxSW, p.MaxW};
    // A maximum of exactly 0 is shown as " - " and not as "0".
    for (std::size_t d = 0; d < 8; ++d) t.Maxima[d] = maxima[d] == 0 ? " - " : DistanceText(maxima[d]);
    return t;
  }
  return std::nullopt;
}

// Drawing order sets which shape covers which: cell fills before burning cells, buildings before
// trees before fire starts and fire states, and the grid last.
void DrawStoredLayer(const Model& m, const MapSelection& sel, MapCanvas& canvas,
                     const std::vector<BuildingLook>* looks) {
  // Draws nothing before a folder is loaded.
  if (m.RedrawEnabled != kTrue) return;
  // Roads and evacuees of the fire settings and of evacuee placement join
  // these layers with the evacuation drawing.
  if (m.MeshView == kTrue) {
    DrawMeshAttributes(m, canvas);
    if (InRunStage(m))
      DrawBurningMeshes(m, canvas);
    else if (Placing(m.SimState))
      DrawFMesh(m, sel, canvas, MapPicture::Map);
  } else {
    // The looks given are handed to both building passes, so neither of them computes the looks
    // again.
    DrawBuildingLayerWith(m, canvas, looks);
    if (m.TreesChosen) DrawTrees(m, canvas);
    if (InRunStage(m)) {
      DrawFPoly(m, canvas, MapPicture::Map);
      DrawBurningBuildingsWith(m, canvas, looks);
    } else if (Placing(m.SimState)) {
      DrawFPoly(m, canvas, MapPicture::Map);
    }
  }
  // The mesh grid is drawn over everything else in the stored image.
  if (m.HeatDistanceMode == kTrue) DrawMeshLine(m, canvas, MapPicture::Map);
}

void DrawMapPaintLayer(const Model& m, const MapSelection& sel, MapCanvas& canvas) {
  if (m.RedrawEnabled != kTrue) return;
  if (InRunStage(m)) {
    // Fire starts are drawn over the stored image only while paused; in building view they are
    // also left out while the ignition time is shown.
    if (m.Phase == RunPhase::Paused) {
      if (m.MeshView == kTrue)
        DrawFMesh(m, sel, canvas, MapPicture::Map);
      else if (!m.ShowIgnitionTime)
        DrawFPoly(m, canvas, MapPicture::Map);
    }
    // Heat lines and the cursor's ignition minute are drawn at each repaint of the run, paused or
    // not.
    DrawCalL(m, canvas, MapPicture::Map);
    ShowIgnitionTimeAtCursor(m, sel, canvas);
  } else if (m.SimState == SimStage::FireSettings) {
    // Heat-distance mode shows only the marked cells. Mesh view shows marked cells, then fire
    // starts and the selection frame. Building view shows the fire-start blocks.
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
  // An empty selection is enough here, because DrawFMesh frames the selected cell only on the map
  // picture.
  const MapSelection none;
  if (InRunStage(m)) {
    // During a run, only the overview window shows heat lines; the inline overview gets no paint
    // layer.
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
