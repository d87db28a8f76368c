// Mesh division: cutting building outlines along the mesh lines into blocks,
// one block per piece of an outline that lies in one cell plus one square
// block per cell a building covers completely; block areas, registration of
// blocks in their cell's slots and the coverage update from block areas.
// Used by the data program's step 5 and by the simulator's rebuild of an
// edited state, so everything here works on the shared district tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/district.h"
#include "common/grid.h"
#include "mesh_division/polygon_cutting.h"

namespace mesh_division {

// Divides building buildingNo of the tables: clamps and nudges its vertices in
// place in the building table, cuts it, and appends one block per piece to the
// block table (BlockCount grows by the piece count): a valid piece's block gets
// the building number, the points rounded to one decimal (halves to even), the
// building's class and its area by get_BArea; any other piece leaves an empty
// block (building 0, no vertices, class "", area 0) that the block file drops;
// so does a piece whose rounded points enclose no area. On a fault nothing is
// appended and the fault is returned (the vertices stay moved).
DivisionFault MeshDivision(common::DistrictTables& tables, const DivisionGrid& grid, std::int32_t buildingNo,
                           int pixelsPerMetre, EdgeClamp clamp = EdgeClamp::Both);

// Appends the blocks of ClipOutlineToCells for building buildingNo as it
// stands in the table (points rounded to one decimal, pieces that round to no
// area dropped), and returns how many were added.
std::int32_t ClipDivision(common::DistrictTables& tables, const DivisionGrid& grid, std::int32_t buildingNo,
                          int pixelsPerMetre);

// How one building was divided.
enum class DivisionOutcome {
  Cut,      // by MeshDivision
  Clipped,  // MeshDivision's cut did not add up; cut by ClipDivision instead
  Failed,   // no blocks (too few vertices, no area, or nothing left in the mesh)
};
struct BuildingDivision {
  DivisionOutcome outcome = DivisionOutcome::Cut;
  DivisionFault fault = DivisionFault::None;  // MeshDivision's fault, when it had one
};

// MeshDivision, and for a building whose cut fails (walk stuck, a piece that
// cannot be split, pieces that do not add up, a vertex beyond the mesh) the
// exact clip instead, so that no building with an area is left without blocks.
BuildingDivision DivideBuilding(common::DistrictTables& tables, const DivisionGrid& grid, std::int32_t buildingNo,
                                int pixelsPerMetre, EdgeClamp clamp = EdgeClamp::Both);

// Area of block blockNo in whole square metres: |shoelace| / 2 / PixelsPerMetre²,
// 1 for anything below 1, else rounded half to even.
double get_BArea(const common::DistrictTables& tables, std::int32_t blockNo, int pixelsPerMetre);

// Outcome of registering a block in its cell.
enum class SlotResult { Registered, NoCell, CellFull };

// Registers block blockNo in the first free slot (1..10) of the cell that
// strictly contains the mean of its vertices (single precision, cell side
// MeshWidth × PixelsPerMetre). A mean on a grid line or outside the mesh, a
// block without vertices, and a cell whose ten slots are taken leave it
// unregistered; the result says which. cellNo receives the cell's number when
// a cell matched.
SlotResult Make_B_No(common::DistrictTables& tables, std::int32_t blockNo, int pixelsPerMetre,
                     std::int32_t* cellNo = nullptr);

// Coverage of every cell from the areas of its registered blocks over the
// cell's area MeshWidth²; a cell below 0.1 becomes "N" with shares 0, the
// others keep class and shares.
void UpdateMeshCoverage(common::DistrictTables& tables);

// Empties the block table and sizes MeshBlocks for the current mesh, all 0.
void ResetBlocks(common::DistrictTables& tables);

// What a registration run left out.
struct RegistrationReport {
  std::vector<std::int32_t> overflowedCells;     // CellNo of cells offered an eleventh block
  std::vector<std::int32_t> overflowBlocks;      // blocks left out because their cell was full
  std::vector<std::int32_t> unregisteredBlocks;  // blocks whose mean lies in no cell
};

// Make_B_No for blocks 1..BlockCount in order, collecting what was left out.
RegistrationReport RegisterAllBlocks(common::DistrictTables& tables, int pixelsPerMetre);

}  // namespace mesh_division
