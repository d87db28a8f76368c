// What the simulator's map shows: the stored image that a full redraw builds
// (cells or buildings, trees, fire starts, fire states, the mesh grid) and the
// paint layer drawn over it at every repaint (fire starts being edited, marked
// cells, heat-influence lines, the ignition minute at the cursor), for the map
// picture and the two overview pictures at their scales. Which layer a thing
// is drawn on matters: map clicks read the colour of the composed picture.
#pragma once

#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/codes.h"
#include "simulator/scenario/map_geometry.h"
#include "simulator/scenario/model.h"
#include "simulator/view/building_looks.h"
#include "simulator/view/map_canvas.h"

namespace simulator {

// Which picture is drawn on: the map itself, the inline overview, or the
// overview window's picture. Scales: 1, OverviewScale, OverviewWindowScale.
enum class MapPicture { Map, InlineOverview, OverviewWindow };
double PictureScale(const Model& model, MapPicture picture);

// Map state kept by the main window beside the model: the selected cell (the
// cell-position labels, "1" and "1" after a load), the cell data texts shown
// for it, and the last mouse position over the map in whole pixels.
struct MapSelection {
  std::int32_t SelectedI = 1;
  std::int32_t SelectedJ = 1;
  std::array<std::string, 5> CellTexts;  // class name, coverage, three shares ("16 ％")
  std::int32_t CursorX = 0;
  std::int32_t CursorY = 0;
  // The boxes of the buildings' outlines that the stored image was drawn
  // with, where known: the building under the cursor is looked for by them.
  const std::vector<StoredBuildingView::Corners>* OutlineBoxes = nullptr;
};

// Records the state of a full redraw of a picture of width × height pixels.
void RememberBuildingView(const Model& model, int width, int height, StoredBuildingView& view);
// The pieces of the picture (whole pixels) that hold the
// buildings whose look changed since the stored state, merged where they meet,
// and records the new looks; none when nothing changed, nullopt when only a
// full redraw gives the right picture. `candidates`, when given, are the
// buildings (ascending) whose class or ignition minute may have changed since
// the stored state; the looks of only those and of the buildings after each
// that take their fill from it are computed. Without them every look is.
std::optional<std::vector<QRect>> ChangedBuildingAreas(const Model& model, int width, int height,
                                                       StoredBuildingView& view,
                                                       const std::vector<std::int32_t>* candidates = nullptr);

// A canvas that passes on only the shapes whose box reaches into one of some
// pieces of the picture, at their own place: drawn over the pieces' clear
// pixels in the order of a full redraw, they give the pieces exactly the
// pixels of a full redraw.
class PieceCanvas : public MapCanvas {
 public:
  PieceCanvas(MapCanvas& target, std::vector<QRect> pieces) : target_(target), pieces_(std::move(pieces)) {}
  void FillPolygon(const std::vector<QPointF>& points, common::Rgb fill, common::Rgb pen, int penWidth) override;
  void Polyline(const std::vector<QPointF>& points, common::Rgb pen, int penWidth, bool dotted) override;
  void FillBox(double x1, double y1, double x2, double y2, common::Rgb colour) override;
  void FrameBox(double x1, double y1, double x2, double y2, common::Rgb colour, int width) override;
  void Line(double x1, double y1, double x2, double y2, common::Rgb colour, int width) override;
  void Text(double x, double y, const std::string& text, common::Rgb colour, double points) override;
  void Circle(double x, double y, double radius, common::Rgb fill, common::Rgb pen) override;
  // Passed on as points, unless it misses every piece (tested without making them).
  void TablePolygon(const common::DistrictTables& t, Table table, std::size_t k, double scale,
                    std::optional<common::Rgb> fill, common::Rgb pen, int penWidth, bool dotted) override;
  // Whether a polygon of the district tables at `scale`, outlined `penWidth`
  // pixels wide, would be dropped: the same test as FillPolygon and Polyline
  // make on its points, without making them.
  bool MissesOutline(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys, double scale,
                     int penWidth) const;
  // The same for building k of the tables, by its box among `boxes` (those of
  // the stored view, for the model's outlines at scale 1) where it is there.
  bool MissesBuilding(const common::DistrictTables& tables, std::size_t k, double scale, int penWidth) const;
  void UseBuildingBoxes(const std::vector<StoredBuildingView::Corners>* boxes) { boxes_ = boxes; }

 private:
  bool Misses(double x1, double y1, double x2, double y2, double margin) const;
  MapCanvas& target_;
  std::vector<QRect> pieces_;
  const std::vector<StoredBuildingView::Corners>* boxes_ = nullptr;
};

// The passive drawing of a full redraw, after the picture was cleared to the
// background: cells (mesh view) or buildings and trees (building view) with
// the fire starts or fire states of the stage, and the mesh grid in
// heat-distance mode. Draws nothing before a folder was loaded (RedrawEnabled 0).
// `looks`, when given, are BuildingLooks(model) computed already.
void DrawStoredLayer(const Model& model, const MapSelection& selection, MapCanvas& canvas,
                     const std::vector<BuildingLook>* looks = nullptr);
// The paint layer of the map picture.
void DrawMapPaintLayer(const Model& model, const MapSelection& selection, MapCanvas& canvas);
// The paint layer of an overview picture.
void DrawOverviewPaintLayer(const Model& model, MapCanvas& canvas, MapPicture picture);

// The single routines, for the layers above and the snapshots.
void DrawMeshAttributes(const Model& model, MapCanvas& canvas);
void DrawBuildingLayer(const Model& model, MapCanvas& canvas);
void DrawTrees(const Model& model, MapCanvas& canvas);
void DrawBurningMeshes(const Model& model, MapCanvas& canvas);
void DrawBurningBuildings(const Model& model, MapCanvas& canvas);
void DrawFPoly(const Model& model, MapCanvas& canvas, MapPicture picture);
void DrawFMesh(const Model& model, const MapSelection& selection, MapCanvas& canvas, MapPicture picture);
void OutlineFireStartBuilding(const Model& model, MapCanvas& canvas);
void DrawMeshLine(const Model& model, MapCanvas& canvas, MapPicture picture);
void DrawCalL(const Model& model, MapCanvas& canvas, MapPicture picture);
void DrawCalLMesh(const Model& model, MapCanvas& canvas, MapPicture picture);
void ShowIgnitionTimeAtCursor(const Model& model, const MapSelection& selection, MapCanvas& canvas);

// The heat-influence distances of the marked cell under the cursor (frame
// "熱量影響距離"): current distances downwind, across, upwind, and the eight
// compass maxima NW, N, NE, E, SE, S, SW, W (" - " for 0). Empty while the
// frame is hidden: not in mesh view, no marked cell, no run, or the cursor is
// not over a marked cell.
struct HeatDistanceTexts {
  std::array<std::string, 3> Current;
  std::array<std::string, 8> Maxima;
};
std::optional<HeatDistanceTexts> HeatDistancesAtCursor(const Model& model, const MapSelection& selection);

// Number of a distance as shown in the labels (shortest decimal form).
std::string DistanceText(float metres);

}  // namespace simulator
