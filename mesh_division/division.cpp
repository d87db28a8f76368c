/*
 * Turns building outlines in the district tables into blocks and registers those blocks in mesh
 * cells. DivideBuilding first runs MeshDivision, which clamps the outline in place and cuts it
 * with CutOutline. For four kinds of fault it falls back to ClipDivision, which uses
 * ClipOutlineToCells. Both paths append blocks after BlockCount, rounding the points to a tenth
 * and storing the area from get_BArea. Make_B_No puts a block in a free slot of the cell that
 * holds its vertex mean, RegisterAllBlocks runs it for every block, and UpdateMeshCoverage turns
 * each cell's registered block areas into its coverage.
 */
#include "mesh_division/division.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "common/codes.h"
#include "common/geometry.h"
#include "common/vb.h"
#include "mesh_division/polygon_geometry.h"

namespace mesh_division {

namespace {

using internal::CellSide;
using internal::SignedArea2;
using internal::Simplified;

// Block b holds nothing: the block file drops it.
void EmptyBlock(common::DistrictTables& t, std::int32_t b) {
  t.BlockBuildingNo[b] = 0;
  t.BlockVertexCount[b] = 0;
  t.BlockClass[b].clear();
  t.BlockArea[b] = 0;
}

// Grows every block column to BlockCount + 1 entries, with index 0 unused because blocks count
// from 1, and never shrinks them. Callers must raise BlockCount before calling it.
void CheckedTable(common::DistrictTables& t) {
  const auto need = static_cast<std::size_t>(t.BlockCount) + 1;
  if (t.BlockBuildingNo.size() < need) t.BlockBuildingNo.resize(need);
  if (t.BlockVertexCount.size() < need) t.BlockVertexCount.resize(need);
  if (t.BlockX.size() < need) t.BlockX.resize(need, common::VertexRow{});
  if (t.BlockY.size() < need) t.BlockY.resize(need, common::VertexRow{});
  if (t.BlockClass.size() < need) t.BlockClass.resize(need);
  if (t.BlockArea.size() < need) t.BlockArea.resize(need);
}

}  // namespace

DivisionFault MeshDivision(common::DistrictTables& t, const DivisionGrid& grid, std::int32_t buildingNo,
                           int pixelsPerMetre, EdgeClamp clamp) {
  // Building columns are 1-based, so buildingNo must lie below each column's size. An unknown
  // number throws instead of returning a fault.
  if (buildingNo < 1 || buildingNo > t.BuildingCount || static_cast<std::size_t>(buildingNo) >= t.BuildingX.size() ||
      static_cast<std::size_t>(buildingNo) >= t.BuildingY.size() ||
      static_cast<std::size_t>(buildingNo) >= t.BuildingVertexCount.size())
    throw std::out_of_range("建物番号 " + std::to_string(buildingNo) + " は建物データにありません");
  const int n = t.BuildingVertexCount[buildingNo];
  // Runs before the vertex-count check and edits the building's own rows, so the moved vertices
  // stay in the table whatever result follows.
  ClampAndNudge(n, t.BuildingX[buildingNo], t.BuildingY[buildingNo], grid, clamp);
  if (n < 3 || n > common::kMaxVertices) return DivisionFault::TooFewVertices;
  OutlineCut cut = CutOutline(n, t.BuildingX[buildingNo], t.BuildingY[buildingNo], grid);
  if (cut.fault != DivisionFault::None) return cut.fault;

  const std::string cls =
      static_cast<std::size_t>(buildingNo) < t.BuildingClass.size() ? t.BuildingClass[buildingNo] : std::string();
  // Numbers for all pieces are reserved at once: with BlockCount 40 and three pieces, blocks 41 to
  // 43 are filled in piece order. An invalid piece still uses up its number as an empty block.
  const std::int32_t b0 = t.BlockCount;
  t.BlockCount = b0 + static_cast<std::int32_t>(cut.pieces.size());
  CheckedTable(t);
  for (std::size_t l = 0; l < cut.pieces.size(); ++l) {
    const std::int32_t b = b0 + static_cast<std::int32_t>(l) + 1;
    const Piece& piece = cut.pieces[l];
    // Cleared before the validity test, so an empty block keeps no vertices from an earlier use of
    // the row.
    t.BlockX[b] = common::VertexRow{};
    t.BlockY[b] = common::VertexRow{};
    if (!piece.valid) {
      EmptyBlock(t, b);
      continue;
    }
    std::vector<Point> rounded;
    // Halves go to even: 12.25 becomes 12.2 and 12.75 becomes 12.8.
    for (const Point& p : piece.points)
      rounded.push_back(Point{common::RoundHalfEven(p.X, 1), common::RoundHalfEven(p.Y, 1)});
    if (SignedArea2(rounded) == 0) {
      // A piece thinner than a tenth of a pixel (a vertex a few hundredths
      // past a grid line) shrinks to a line when its vertices are rounded: it
      // would become a block of the minimum 1 m² without any area, lying on
      // the grid line and so in no cell. It leaves an empty slot instead.
      EmptyBlock(t, b);
      continue;
    }
    t.BlockBuildingNo[b] = buildingNo;
    t.BlockVertexCount[b] = static_cast<std::int32_t>(rounded.size());
    t.BlockClass[b] = cls;
    for (std::size_t v = 0; v < rounded.size(); ++v) {
      // Vertex rows are 1-based, so point v is stored at index v + 1.
      t.BlockX[b][v + 1] = rounded[v].X;
      t.BlockY[b][v + 1] = rounded[v].Y;
    }
    // get_BArea reads the vertices just written, so this line must come after the copy loop.
    t.BlockArea[b] = common::CLng(get_BArea(t, b, pixelsPerMetre));
  }
  return DivisionFault::None;
}

double get_BArea(const common::DistrictTables& t, std::int32_t blockNo, int pixelsPerMetre) {
  if (blockNo < 1 || static_cast<std::size_t>(blockNo) >= t.BlockX.size() ||
      static_cast<std::size_t>(blockNo) >= t.BlockY.size() ||
      static_cast<std::size_t>(blockNo) >= t.BlockVertexCount.size())
    throw std::out_of_range("ブロック番号 " + std::to_string(blockNo) + " はブロックデータにありません");
  if (pixelsPerMetre <= 0) throw std::invalid_argument("1メートルピクセル数は正の数でなければなりません");
  // Clamping the count keeps reads inside a row. A count of 0 leaves s at 0, which gives the
  // minimum area of 1.
  const int n = std::clamp(t.BlockVertexCount[blockNo], 0, common::kMaxVertices);
  const common::VertexRow& x = t.BlockX[blockNo];
  const common::VertexRow& y = t.BlockY[blockNo];
  double s = 0;
  // Shoelace sum over the pairs 1 to n, then the closing term from n back to 1. For the square
  // (0,0), (20,0), (20,20), (0,20) at 10 pixels per metre, s = 800, so the area is 800 / 2 / 100 =
  // 4 m².
  for (int v = 1; v < n; ++v) s += x[v] * y[v + 1] - x[v + 1] * y[v];
  if (n >= 1) s += x[n] * y[1] - x[1] * y[n];
  const double ppm = static_cast<double>(pixelsPerMetre);
  const double a = std::fabs(s) / 2 / (ppm * ppm);
  // Any block below 1 m², even one with zero area, counts as 1. Larger values round half to even,
  // so 2.5 becomes 2 and 3.5 becomes 4.
  if (a < 1) return 1;
  return common::RoundHalfEven(a);
}

SlotResult Make_B_No(common::DistrictTables& t, std::int32_t blockNo, int pixelsPerMetre, std::int32_t* cellNo) {
  // Cleared first so that every early NoCell result leaves 0 in cellNo.
  if (cellNo) *cellNo = 0;
  if (blockNo < 1 || static_cast<std::size_t>(blockNo) >= t.BlockVertexCount.size() ||
      static_cast<std::size_t>(blockNo) >= t.BlockX.size() || static_cast<std::size_t>(blockNo) >= t.BlockY.size())
    return SlotResult::NoCell;
  // Only the upper bound is clamped. A negative count falls into the n <= 0 case.
  const int n = std::min(t.BlockVertexCount[blockNo], common::kMaxVertices);
  if (n <= 0) return SlotResult::NoCell;
  double sx = 0, sy = 0;
  for (int v = 1; v <= n; ++v) {
    sx += t.BlockX[blockNo][v];
    sy += t.BlockY[blockNo][v];
  }
  // The sums are taken in double, but the mean and the cell tests run in single precision.
  const float mx = static_cast<float>(sx / n);
  const float my = static_cast<float>(sy / n);
  const float side = static_cast<float>(CellSide(pixelsPerMetre, t.MeshWidth));
  if (!(side > 0) || !std::isfinite(mx) || !std::isfinite(my)) return SlotResult::NoCell;
  // At most one cell matches the strict tests; look only near the mean.
  auto axis = [side](float v, int count) {
    // With side 500 and mean 1234, guess = floor(2.468) + 1 = 3, so columns 2 to 4 are tried and
    // column 3, spanning 1000 to 1500, matches. A mean of exactly 1000 fails the strict test for
    // both column 2 and column 3, so the result is 0.
    const int guess = static_cast<int>(std::floor(static_cast<double>(v) / side)) + 1;
    for (int c = std::max(1, guess - 1); c <= std::min(count, guess + 1); ++c) {
      const float lo = side * static_cast<float>(c - 1);
      const float hi = side * static_cast<float>(c);
      if (lo < v && v < hi) return c;
    }
    return 0;
  };
  const int i = axis(mx, t.MeshColumns);
  const int j = axis(my, t.MeshRows);
  if (i == 0 || j == 0) return SlotResult::NoCell;
  const std::int32_t cell = common::CellNo(i, j, t.MeshRows);
  // Set before the size check, so the caller learns the matched cell even when MeshBlocks is too
  // short and NoCell is returned.
  if (cellNo) *cellNo = cell;
  if (static_cast<std::size_t>(cell) >= t.MeshBlocks.size()) return SlotResult::NoCell;
  auto& slots = t.MeshBlocks[cell];
  // A slot value of 0 marks it free, and the first free slot is taken. A full cell is left
  // unchanged and CellFull is returned.
  for (int s = 1; s <= common::kCellBlockSlots; ++s) {
    if (slots[s] == 0) {
      slots[s] = blockNo;
      return SlotResult::Registered;
    }
  }
  return SlotResult::CellFull;
}

void UpdateMeshCoverage(common::DistrictTables& t) {
  // MeshWidth² is in square metres, the same unit as BlockArea. A width of 0 throws.
  const double cellArea = static_cast<double>(t.MeshWidth) * static_cast<double>(t.MeshWidth);
  if (!(cellArea > 0)) throw std::invalid_argument("メッシュ幅が0です");
  for (int i = 1; i <= t.MeshColumns; ++i) {
    for (int j = 1; j <= t.MeshRows; ++j) {
      // Cells that MeshCoverage.InMesh rejects keep their old values.
      if (!t.MeshCoverage.InMesh(i, j)) continue;
      const std::int32_t cell = common::CellNo(i, j, t.MeshRows);
      double sum = 0;
      if (static_cast<std::size_t>(cell) < t.MeshBlocks.size()) {
        for (int s = 1; s <= common::kCellBlockSlots; ++s) {
          const std::int32_t b = t.MeshBlocks[cell][s];
          // Slot values outside 1..BlockCount or beyond the area column are skipped. Example: a
          // single 30 m² block in a 20 m cell gives 30 / 400 = 0.075.
          if (b >= 1 && b <= t.BlockCount && static_cast<std::size_t>(b) < t.BlockArea.size()) sum += t.BlockArea[b];
        }
      }
      t.MeshCoverage(i, j) = sum / cellArea;
      // Below 0.1 the class becomes N and the three rates become 0. Cells at or above 0.1 keep
      // their earlier class and rates.
      if (t.MeshCoverage(i, j) < 0.1) {
        t.MeshClass(i, j) = std::string(common::ClassCode::N);
        t.MeshRateA(i, j) = 0;
        t.MeshRateB(i, j) = 0;
        t.MeshRateC(i, j) = 0;
      }
    }
  }
}

void ResetBlocks(common::DistrictTables& t) {
  t.SizeBlocks(0);
  common::SizeTable(t.MeshBlocks, static_cast<std::size_t>(t.MeshColumns) * static_cast<std::size_t>(t.MeshRows),
                    common::CellBlockSlots{});
}

RegistrationReport RegisterAllBlocks(common::DistrictTables& t, int pixelsPerMetre) {
  RegistrationReport report;
  // Blocks are registered in number order, so when a cell fills, the higher-numbered blocks are
  // the ones reported as overflow.
  for (std::int32_t b = 1; b <= t.BlockCount; ++b) {
    std::int32_t cell = 0;
    switch (Make_B_No(t, b, pixelsPerMetre, &cell)) {
      case SlotResult::Registered:
        break;
      case SlotResult::NoCell:
        report.unregisteredBlocks.push_back(b);
        break;
      case SlotResult::CellFull:
        report.overflowBlocks.push_back(b);
        // Each full cell is listed once, however many blocks it turned away.
        if (std::find(report.overflowedCells.begin(), report.overflowedCells.end(), cell) ==
            report.overflowedCells.end())
          report.overflowedCells.push_back(cell);
        break;
    }
  }
  return report;
}

std::int32_t ClipDivision(common::DistrictTables& t, const DivisionGrid& grid, std::int32_t buildingNo,
                          int pixelsPerMetre) {
  if (buildingNo < 1 || buildingNo > t.BuildingCount || static_cast<std::size_t>(buildingNo) >= t.BuildingX.size() ||
      static_cast<std::size_t>(buildingNo) >= t.BuildingY.size() ||
      static_cast<std::size_t>(buildingNo) >= t.BuildingVertexCount.size())
    throw std::out_of_range("建物番号 " + std::to_string(buildingNo) + " は建物データにありません");
  const int n = t.BuildingVertexCount[buildingNo];
  // An out-of-range vertex count adds no blocks, and DivideBuilding then reports Failed.
  if (n < 3 || n > common::kMaxVertices) return 0;
  const auto& bx = t.BuildingX[buildingNo];
  const auto& by = t.BuildingY[buildingNo];
  // Rows are 1-based, so the pointers start at vertex 1, and n consecutive values are read from
  // there.
  const std::vector<ClippedPiece> pieces = ClipOutlineToCells(n, &bx[1], &by[1], grid);
  const std::string cls =
      static_cast<std::size_t>(buildingNo) < t.BuildingClass.size() ? t.BuildingClass[buildingNo] : std::string();
  std::int32_t added = 0;
  for (const ClippedPiece& piece : pieces) {
    std::vector<Point> rounded;
    for (const Point& p : piece.points)
      rounded.push_back(Point{common::RoundHalfEven(p.X, 1), common::RoundHalfEven(p.Y, 1)});
    // Rounding can make neighbouring points coincide or fall on one line. Such a piece is dropped
    // without taking a block number, unlike in MeshDivision.
    rounded = Simplified(std::move(rounded));
    if (rounded.size() < 3 || SignedArea2(rounded) == 0) continue;
    // BlockCount is raised before CheckedTable so the columns grow to hold b.
    const std::int32_t b = ++t.BlockCount;
    CheckedTable(t);
    t.BlockX[b] = common::VertexRow{};
    t.BlockY[b] = common::VertexRow{};
    t.BlockBuildingNo[b] = buildingNo;
    t.BlockVertexCount[b] = static_cast<std::int32_t>(rounded.size());
    t.BlockClass[b] = cls;
    for (std::size_t v = 0; v < rounded.size(); ++v) {
      t.BlockX[b][v + 1] = rounded[v].X;
      t.BlockY[b][v + 1] = rounded[v].Y;
    }
    t.BlockArea[b] = common::CLng(get_BArea(t, b, pixelsPerMetre));
    ++added;
  }
  return added;
}

BuildingDivision DivideBuilding(common::DistrictTables& t, const DivisionGrid& grid, std::int32_t buildingNo,
                                int pixelsPerMetre, EdgeClamp clamp) {
  const DivisionFault fault = MeshDivision(t, grid, buildingNo, pixelsPerMetre, clamp);
  if (fault == DivisionFault::None) return {DivisionOutcome::Cut, fault};
  // Only these four faults get the clip. Any other fault, or a clip that adds no blocks, returns
  // Failed with MeshDivision's fault.
  if (fault == DivisionFault::WalkStuck || fault == DivisionFault::Unsplittable ||
      fault == DivisionFault::AreaMismatch || fault == DivisionFault::OutsideMesh) {
    if (ClipDivision(t, grid, buildingNo, pixelsPerMetre) > 0) return {DivisionOutcome::Clipped, fault};
  }
  return {DivisionOutcome::Failed, fault};
}

}  // namespace mesh_division
