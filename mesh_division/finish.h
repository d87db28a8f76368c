// Step 5's division of every building and the finishing sequence that writes
// the block file, the cell-slot file and the cell properties and reads each
// back, so that tables and files agree when it returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/district.h"
#include "common/error.h"
#include "mesh_division/division.h"

namespace mesh_division {

struct DivisionRunReport {
  // Buildings that gave no blocks, with the reason.
  std::vector<std::pair<std::int32_t, DivisionFault>> buildingFaults;
  // Buildings whose cut along the cell borders did not add up and that were
  // cut by the exact clip instead (DivideBuilding), ascending.
  std::vector<std::int32_t> clippedBuildings;
  // Blocks left out of the cell slots (a full cell, or a mean in no cell).
  RegistrationReport registration;
};

// Keeps the blocks of more than two vertices, in order: the others drop out
// and the blocks after them move up, renumbered by their rows.
void DropEmptyBlocks(common::DistrictTables& t);

// After the building loop of a division: writes "ブロック＿形態.csv" with the
// blocks of more than two vertices (the empty slots drop out, the blocks are
// renumbered by their rows), reads it back, registers every block in its cell
// (Make_B_No), writes and reads back "メッシュ＿ブロック.csv" (check column
// false), recomputes the coverage from the block areas and writes and reads
// back "メッシュ＿性質.csv". The three files are written into a staged set
// (platform/files/file_set.h) first and then replace the old ones as one change,
// together with the removal of the block-link file "建物＿ブロック.csv", whose
// rows name the old blocks; the in-memory links are emptied too. After a kill
// the next opening of the data set finishes or undoes the change. Throws
// store::DataFileError when a file cannot be written or read: the state
// folder then still holds the old set (link file included), and the block
// table is emptied so that the next opening reads the files again.
RegistrationReport FinishDivision(common::DistrictTables& tables, int pixelsPerMetre,
                                  const std::filesystem::path& stateFolder);

// Divides every building (in table order, whatever its class) with
// DivideBuilding on the grid of the stored mesh layout, then runs
// FinishDivision. The building table keeps the moved vertices. progress, when
// given, is called after each building with its number and the count. Throws
// std::invalid_argument when no mesh is laid out (width, scale or counts not
// positive) and store::DataFileError as FinishDivision does.
DivisionRunReport DivideAllBuildings(common::DistrictTables& tables, int pixelsPerMetre,
                                     const std::filesystem::path& stateFolder,
                                     const std::function<void(std::int32_t, std::int32_t)>& progress = {});

// The division of a state derived from "初期状態": every building whose
// outline equals one of the initial state's outlines (vertex by vertex,
// exactly, the first such outline) gets that outline's initial blocks again,
// with the building's current number and, when its class changed, its current
// class; the others are cut by DivideBuilding (near clamp only). Then
// FinishDivision. The initial state is read with the same checks as any read
// and must have the current mesh layout (columns, rows, width) and scale, or
// the division is refused with ChangedDivisionRefused before anything changes.
// progress is called after each building and, while the blocks are
// registered, with (block, BlockCount) through blockProgress.
struct ChangedDivisionReport : DivisionRunReport {
  std::vector<std::int32_t> matched;  // per building 1..count: the initial outline it took, 0 = cut anew
};

class ChangedDivisionRefused : public common::Error {
 public:
  using common::Error::Error;
};

// Why the initial state cannot serve the division of changed buildings, or
// nothing when it can: its status, mesh layout, buildings and blocks are read
// (a read error is a reason) and its layout and scale are compared with the
// current ones.
std::optional<std::string> ChangedDivisionObstacle(const common::DistrictTables& current, int pixelsPerMetre,
                                                   const std::filesystem::path& initialFolder);

ChangedDivisionReport DivideChangedBuildings(common::DistrictTables& tables, int pixelsPerMetre,
                                             const std::filesystem::path& stateFolder,
                                             const std::filesystem::path& initialFolder,
                                             const std::function<void(std::int32_t, std::int32_t)>& progress = {});

// The initial-state folder of a data set: <base>/<data name>/初期状態.
std::filesystem::path InitialStateFolder(const std::filesystem::path& baseFolder, const std::string& dataName);

}  // namespace mesh_division
