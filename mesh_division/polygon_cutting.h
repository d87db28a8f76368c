// Polygon cutting for the mesh division: the division grid, moving outline
// vertices into the mesh and off its lines, cutting an outline along the grid
// lines into pieces of at most 25 points (the corner walk), and the exact
// clip of an outline against each cell it touches.
#pragma once

#include <string>
#include <vector>

#include "common/district.h"
#include "common/grid.h"
#include "mesh_division/point.h"

namespace mesh_division {

// The grid lines of a division: GridX(k) = s × (k − 1) for k = 1..columns + 1
// and GridY(k) likewise for rows (1-based, element 0 unused).
struct DivisionGrid {
  float s = 0;  // cell side in background pixels
  int columns = 0;
  int rows = 0;
  std::vector<double> GridX, GridY;
};

// Grid of cell side PixelsPerMetre × MeshWidth. Throws std::invalid_argument
// when the side or the counts are not positive.
DivisionGrid MakeDivisionGrid(int pixelsPerMetre, int meshWidth, int columns, int rows);

// Which far limits the clamp applies: the division of all buildings pulls
// vertices back from the mesh's right and bottom edges too; the division of
// changed buildings applies only the near limits (x, y <= 0 become 1).
enum class EdgeClamp { Both, NearOnly };

// Moves the vertices 1..n into the mesh and off every grid line, in place:
// x <= 0 becomes 1, x at or beyond the right edge becomes one pixel left of
// it (Both only), y likewise; then a vertex on a vertical grid line moves one
// pixel right until it is on none, and one on a horizontal line one pixel down.
void ClampAndNudge(int n, common::VertexRow& xs, common::VertexRow& ys, const DivisionGrid& grid,
                   EdgeClamp clamp = EdgeClamp::Both);

// Why an outline gave no pieces.
enum class DivisionFault {
  None,
  TooFewVertices,  // fewer than 3 vertices (or more than 25)
  NotFinite,       // a coordinate is not a finite number
  OutsideMesh,     // a vertex lies outside the mesh after the clamp
  ZeroArea,        // the outline encloses no area (its vertices are collinear)
  WalkStuck,       // a piece's walk round its cell could not continue
  Unsplittable,    // a piece of more than 25 points could not be split
  AreaMismatch,    // the pieces do not add up to the outline's area
};

// Text for messages ("walk round a cell could not continue", ...).
std::string DivisionFaultText(DivisionFault fault);

// One piece of a building: a polygon inside one cell. Valid pieces become
// blocks; the others (the outline's opening stretch and pieces joined into
// another piece) keep their place so that block numbering follows piece order.
struct Piece {
  std::vector<Point> points;
  int column = 0;
  int row = 0;
  bool valid = false;
};

struct OutlineCut {
  std::vector<Piece> pieces;  // empty when fault is not None
  DivisionFault fault = DivisionFault::None;
  // Edges passing exactly through a grid corner. Each gets two crossings one
  // pixel apart, and the pieces around the corner differ from the exact cut by
  // thin slivers of at most s + 1 square pixels per corner. A corner's
  // one-pixel move can carry a crossing past a vertex lying within a pixel of
  // that corner; such outlines may end in WalkStuck or AreaMismatch.
  int cornerCrossings = 0;
};

// Cuts an outline of n vertices (xs[0..n-1], ys[0..n-1]) that lies inside the
// mesh and off every grid line (see ClampAndNudge) into its pieces: the pieces
// cut from the outline in order, then the whole squares of the cells among the
// pieces' columns and rows whose four corners lie inside the outline. Every
// valid piece has 3 to 25 points; a piece that would collect more is split
// along inner diagonals into pieces of the same cell. An outline traced
// anticlockwise is cut as its clockwise reversal. Never throws on bad
// geometry: a fault yields no pieces.
OutlineCut CutOutline(int n, const double* xs, const double* ys, const DivisionGrid& grid);
OutlineCut CutOutline(int n, const common::VertexRow& xs, const common::VertexRow& ys, const DivisionGrid& grid);

// Shoelace area of a polygon in square pixels (absolute value).
double PolygonArea(const std::vector<Point>& points);

// One piece of an exact polygon clip: the part of an outline inside one cell
// (or inside a part of that cell, when the cell's part had more than 25 points).
struct ClippedPiece {
  std::vector<Point> points;
  int column = 0;
  int row = 0;
};

// Cuts an outline of n vertices exactly against every cell it touches, by
// clipping it to each cell's square. Where the outline enters a cell several
// times, the stretches form one piece joined along the cell's border, so the
// pieces add up to the outline's area inside the mesh. A piece of more than 25
// points is clipped again against halves of its cell until each part fits.
// The fallback for outlines the corner walk cannot cut.
std::vector<ClippedPiece> ClipOutlineToCells(int n, const double* xs, const double* ys, const DivisionGrid& grid);

}  // namespace mesh_division
