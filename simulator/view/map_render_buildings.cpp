// The building layer: buildings by their looks, trees, burning buildings and
// trees, and the fire starts' blocks with their buildings' outlines.
#include "simulator/view/map_render.h"

#include <algorithm>

#include "simulator/view/map_render_shapes.h"

namespace simulator {

using namespace render;

namespace {

// The looks of the buildings: those given when they are the model's, else computed.
const std::vector<BuildingLook>& LooksOf(const Model& m, const std::vector<BuildingLook>* given,
                                         std::vector<BuildingLook>& computed) {
  if (given && given->size() == static_cast<std::size_t>(std::max(m.BuildingCount, 0)) + 1) return *given;
  computed = BuildingLooks(m);
  return computed;
}

// An initial building that no building of this state has the outline of was
// cleared: where the state's file left it out, it is drawn from the initial
// state as a cleared building still in the file is drawn.
void DrawClearedInitialBuildings(const Model& m, MapCanvas& canvas) {
  if (!ComparesWithInitial(m) || !m.InitialOutlines) return;
  const common::BuildingOutlines& initial = *m.InitialOutlines;
  std::vector<QPointF> points;
  for (const std::int32_t j : m.InitialPairing.UnpairedInitial) {
    if (j < 1 || j > initial.Count() || initial.Corners(j) == 0) continue;
    points.clear();
    for (int v = 1; v <= initial.Corners(j); ++v) points.emplace_back(initial.X(j, v), initial.Y(j, v));
    points.push_back(points.front());
    canvas.Polyline(points, common::MapColour::ChangedOutline, 1, true);
  }
}

}  // namespace

void render::DrawBuildingLayerWith(const Model& m, MapCanvas& canvas, const std::vector<BuildingLook>* given) {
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
  DrawClearedInitialBuildings(m, canvas);
}

void render::DrawBurningBuildingsWith(const Model& m, MapCanvas& canvas, const std::vector<BuildingLook>* given) {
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

void DrawBuildingLayer(const Model& m, MapCanvas& canvas) { DrawBuildingLayerWith(m, canvas, nullptr); }

void DrawTrees(const Model& m, MapCanvas& canvas) {
  TableShapes shapes(m, canvas);
  // A polygon marked "N" is no longer used: it is not drawn as a tree.
  for (std::int32_t t = 1; t <= m.TreeCount; ++t)
    if (!TreeNoLongerUsed(m, t)) shapes.Tree(static_cast<std::size_t>(t), kGreen);
}

void DrawBurningBuildings(const Model& m, MapCanvas& canvas) { DrawBurningBuildingsWith(m, canvas, nullptr); }

void OutlineFireStartBuilding(const Model& m, MapCanvas& canvas) {
  if (!ElapsedShownZero(m)) return;
  TableShapes shapes(m, canvas);
  for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
    const std::int32_t b = FireStartBuilding(m, k);
    if (b == 0) continue;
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

}  // namespace simulator
