// Step 5's division of every building and the finishing sequence that writes
// the block file, the cell-slot file and the cell properties and reads each
// back, so that tables and files agree when it returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "common/district.h"
#include "mesh_division/division.h"

namespace mesh_division {

struct DivisionRunReport {
  // Buildings that gave no blocks, with the reason.
  std::vector<std::pair<std::int32_t, DivisionFault>> buildingFaults;
  // Blocks left out of the cell slots (a full cell, or a mean in no cell).
  RegistrationReport registration;
};

// After the building loop of a division: writes "ブロック＿形態.csv" with the
// blocks of more than two vertices (the empty slots drop out, the blocks are
// renumbered by their rows), reads it back, registers every block in its cell
// (Make_B_No), writes and reads back "メッシュ＿ブロック.csv" (check column
// false), recomputes the coverage from the block areas and writes and reads
// back "メッシュ＿性質.csv". Every file replaces its predecessor atomically.
// Throws store::DataFileError when a file cannot be written or read; when the
// cell-slot file cannot be written after the block file was, the old
// cell-slot file is removed, since its block numbers no longer hold.
RegistrationReport FinishDivision(common::DistrictTables& tables, int pixelsPerMetre,
                                  const std::filesystem::path& stateFolder);

// Divides every building (in table order, whatever its class) with
// MeshDivision on the grid of the stored mesh layout, then runs
// FinishDivision. The building table keeps the moved vertices. progress, when
// given, is called after each building with its number and the count. Throws
// std::invalid_argument when no mesh is laid out (width, scale or counts not
// positive) and store::DataFileError as FinishDivision does.
DivisionRunReport DivideAllBuildings(common::DistrictTables& tables, int pixelsPerMetre,
                                     const std::filesystem::path& stateFolder,
                                     const std::function<void(std::int32_t, std::int32_t)>& progress = {});

}  // namespace mesh_division
