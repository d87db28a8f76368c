// What the files of the map drawing share: the colours they draw in, the
// questions they ask of the model, and the shapes of the district tables and
// of the cells on a canvas at a picture's scale. Only for map_render*.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/codes.h"
#include "simulator/scenario/model.h"
#include "simulator/view/building_looks.h"
#include "simulator/view/map_canvas.h"

namespace simulator::render {

using common::Rgb;

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kHeatLineMap{255, 70, 0};

inline bool InTable(std::int32_t index, std::size_t size) {
  return index >= 1 && static_cast<std::size_t>(index) < size;
}

inline int VertexCount(std::int32_t n) { return std::clamp(n, 0, common::kMaxVertices); }

// A marked cell that a condition file names outside this mesh is kept for the
// file but never drawn.
inline bool MarkedInMesh(const Model& m, const HeatDistancePoint& p) {
  return p.MeshI >= 1 && p.MeshI <= m.MeshColumns && p.MeshJ >= 1 && p.MeshJ <= m.MeshRows;
}
inline bool ElapsedShownZero(const Model& m) { return m.DisplayedMinute == 0; }
// The building of fire start `k` (through its block), or 0 when the tables hold none.
inline std::int32_t FireStartBuilding(const Model& m, std::int32_t k) {
  const std::int32_t block = m.FireStarts[static_cast<std::size_t>(k)].BlockNo;
  if (!InTable(block, m.BlockBuildingNo.size())) return 0;
  const std::int32_t b = m.BlockBuildingNo[static_cast<std::size_t>(block)];
  return InTable(b, m.BuildingX.size()) ? b : 0;
}
inline bool IsBurning(std::int32_t state) { return state % 10 == 8; }

// The cells of the mesh that the cell tables really hold.
inline int CellColumns(const Model& m, const CellGrid<std::int32_t>& grid) {
  return std::min({m.MeshColumns, grid.Columns()});
}
inline int CellRows(const Model& m, const CellGrid<std::int32_t>& grid) { return std::min({m.MeshRows, grid.Rows()}); }

// The shapes of the district tables on a canvas at a picture's scale.
class TableShapes {
 public:
  TableShapes(const Model& m, MapCanvas& canvas, double scale = 1) : m_(m), canvas_(canvas), scale_(scale) {}

  void Building(std::size_t k, Rgb fill, Rgb pen, int width) {
    canvas_.TablePolygon(m_, MapCanvas::Table::Buildings, k, scale_, fill, pen, width, false);
  }
  void BuildingOutline(std::size_t k, Rgb pen, bool dotted) {
    canvas_.TablePolygon(m_, MapCanvas::Table::Buildings, k, scale_, std::nullopt, pen, 1, dotted);
  }
  // A block filled and outlined in one colour.
  void Block(std::size_t k, Rgb colour) {
    canvas_.TablePolygon(m_, MapCanvas::Table::Blocks, k, scale_, colour, colour, 1, false);
  }
  // A tree polygon outlined black.
  void Tree(std::size_t k, Rgb fill) {
    canvas_.TablePolygon(m_, MapCanvas::Table::Trees, k, scale_, fill, kBlack, 1, false);
  }

 private:
  const Model& m_;
  MapCanvas& canvas_;
  double scale_;
};

// The cells of a picture: boxes of `side` picture pixels, the side already at
// the picture's scale, so they are drawn at scale 1.
class CellShapes {
 public:
  CellShapes(MapCanvas& canvas, double side) : canvas_(canvas), side_(side) {}

  // Cell (i, j) filled, both corners included.
  void Fill(std::int32_t i, std::int32_t j, Rgb colour) { FillRun(i, j, j, colour); }
  // Cells (i, first) to (i, last) down a column, filled as one box.
  void FillRun(std::int32_t i, std::int32_t first, std::int32_t last, Rgb colour) {
    const double s = side_;
    canvas_.FillBox(s * (i - 1), s * (first - 1), s * i, s * last, colour);
  }
  // Cell (i, j) outlined, `width` pixels.
  void Frame(std::int32_t i, std::int32_t j, Rgb colour, int width) {
    const double s = side_;
    canvas_.FrameBox(s * (i - 1), s * (j - 1), s * i, s * j, colour, width);
  }

 private:
  MapCanvas& canvas_;
  double side_;
};

// The building layer and the burning buildings drawn with `given` looks
// (BuildingLooks of the model) where they are the model's, else computed.
void DrawBuildingLayerWith(const Model& m, MapCanvas& canvas, const std::vector<BuildingLook>* given);
void DrawBurningBuildingsWith(const Model& m, MapCanvas& canvas, const std::vector<BuildingLook>* given);

}  // namespace simulator::render
