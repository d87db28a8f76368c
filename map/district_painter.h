// Draws the district on a drawing surface through a map transform: buildings,
// blocks, tree polygons, cells, the mesh grid and the road network, in exact
// colours and without antialiasing, so what a view shows, what a click picks
// by colour and what the estimation counts are the same pixels.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointF>

#include "common/codes.h"
#include "common/district.h"
#include "map/map_transform.h"
#include "platform/pictures/drawing_surface.h"

namespace map {

struct Pen {
  common::Rgb colour{0, 0, 0};
  int width = 1;
  platform::PenStyle style = platform::PenStyle::Solid;
};

// The black one-pixel outline of the map polygons.
inline constexpr Pen kBlackPen{};

// Fill of a building, block or tree polygon: its class colour, and green
// (0,128,0) for a code without one ("N" and unknown codes included).
common::Rgb PolygonFill(std::string_view code);

// Fill of a cell by its class: its class colour, none for "N", `other` for a
// code without a colour (each view says whether such cells are drawn).
std::optional<common::Rgb> CellFill(std::string_view code, std::optional<common::Rgb> other);

// Cells a mesh view visits: columns and rows, both bounds included. A range may
// reach past the mesh (column 0, or beyond the last): the grid draws those
// boxes, the fills leave them out.
struct CellRange {
  int firstColumn = 1;
  int lastColumn = 0;
  int firstRow = 1;
  int lastRow = 0;
};

// The painter leaves the surface's drawing state (colours, fill style, pen
// width and style) as it found it; text takes the surface's current font.
// Which layer it draws on is the surface's AutoRedraw. Polygons of fewer than
// one vertex, and records outside their tables, draw nothing.
class DistrictPainter {
 public:
  DistrictPainter(platform::DrawingSurface& surface, const MapTransform& transform)
      : surface_(surface), transform_(transform) {}

  const MapTransform& Transform() const { return transform_; }

  // --- polygons ---------------------------------------------------------------
  // The polygon of the first n vertices, closed, corners at their view pixels
  // (MapTransform::ToView): filled with `fill` and outlined with `pen`; without
  // a fill only the outline is drawn.
  void Polygon(const common::VertexRow& xs, const common::VertexRow& ys, int n, std::optional<common::Rgb> fill,
               const Pen& pen);
  // The outline alone as one line through the n vertices and back to the first.
  void Outline(const common::VertexRow& xs, const common::VertexRow& ys, int n, const Pen& pen);
  // The same for a polygon given by its corners (background points, not
  // closed): each corner at its view pixel, filled and outlined as above.
  void Polygon(const std::vector<QPointF>& corners, std::optional<common::Rgb> fill, const Pen& pen);
  // An open line through the points, each at its view pixel.
  void Polyline(const std::vector<QPointF>& points, const Pen& pen);

  void Building(const common::DistrictTables& t, int k, std::optional<common::Rgb> fill, const Pen& pen);
  // The data program's buildings: every building in index order (a later one
  // over an earlier one) filled with PolygonFill of its class and outlined
  // black, one pixel; `skip` leaves out the buildings for which it holds.
  void Buildings(const common::DistrictTables& t, const std::function<bool(int)>& skip = {});
  // Every building's outline in black (Outline), the same skip.
  void BuildingOutlines(const common::DistrictTables& t, const std::function<bool(int)>& skip = {});

  void Block(const common::DistrictTables& t, int k, std::optional<common::Rgb> fill, const Pen& pen);
  // Every block filled with PolygonFill of its class and outlined in that colour.
  void Blocks(const common::DistrictTables& t, const std::function<bool(int)>& skip = {});

  void Tree(const common::DistrictTables& t, int k, std::optional<common::Rgb> fill, const Pen& pen);
  // Every tree polygon (belts and green areas alike) filled green, outlined black.
  void Trees(const common::DistrictTables& t, const std::function<bool(int)>& skip = {});

  // --- cells --------------------------------------------------------------------
  // The box of cell (i, j) for a cell side of `side` background pixels: from
  // ((i − 1)·side, (j − 1)·side) to (i·side, j·side), both corners included.
  // Solid: filled in `colour`; otherwise outlined in `colour`, `width` pixels,
  // not filled.
  void Cell(int i, int j, double side, common::Rgb colour, bool solid, int width = 1);
  // The cells of `range` in the mesh (column outer, row inner) filled by class
  // with `fill` (MeshClass of the cell; none: not drawn).
  void CellFills(const common::DistrictTables& t, const CellRange& range, double side,
                 const std::function<std::optional<common::Rgb>(const std::string&)>& fill);
  // The grid: every cell box of `range` outlined, one pixel, in `colour`.
  void Grid(const CellRange& range, double side, common::Rgb colour = common::Rgb{255, 0, 0});

  // The box with corners at the view positions of (x1, y1) and (x2, y2), both
  // included. Solid: filled in `colour`; otherwise outlined in `colour`,
  // `width` pixels, not filled.
  void Box(double x1, double y1, double x2, double y2, common::Rgb colour, bool solid, int width = 1);

  // --- lines and points (the road network, marks) -------------------------------
  void Line(double x1, double y1, double x2, double y2, const Pen& pen);
  // A road: the line from its start to its end intersection.
  void Road(const common::IntersectionRow& from, const common::IntersectionRow& to, const Pen& pen);
  // A circle of `radius` view pixels around the view position of (x, y),
  // outlined with `pen` and filled with `fill` (none: not filled).
  void Circle(double x, double y, double radius, std::optional<common::Rgb> fill, const Pen& pen);
  // Text (UTF-8) in the surface's current font and `colour`, its top-left
  // corner at the view position of (x, y), on a transparent background.
  void Text(double x, double y, const std::string& text, common::Rgb colour);

 private:
  // Closes the view pixels in points_ and fills and outlines them (no fill: the outline alone).
  void DrawClosed(std::optional<common::Rgb> fill, const Pen& pen);

  platform::DrawingSurface& surface_;
  MapTransform transform_;
  std::vector<QPointF> points_;  // corners of the polygon being drawn, kept to save allocations
};

}  // namespace map
