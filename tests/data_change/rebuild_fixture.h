// A loaded state for the rebuild tests, made by the data program's own steps
// (division of every building, automatic cores) and read by the simulator's
// loader, and the edits of a data-change session on it.
//
// Mesh 4 x 3 cells of 10 m at 2 px per metre (20 px cells). Loaded buildings:
//   1 "A" 12 x 12 px in cell (1, 1); 2 "A" 32 x 12 px across cells (2, 1) and
//   (3, 1); 3 "B" in cell (4, 2); 4 "L" in cell (1, 3).
// Trees: 1 "Z1" belt in cell (2, 3) protecting cell (1, 2); 2 "Z2" green area
// over cells (3, 3) and (4, 3), one row per green cell (density 80).
// Network files, background and aerial photo in the state folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data_change/edit_tables.h"
#include "simulator/scenario/model.h"
#include "tests/support/sim_fixture.h"

namespace rebuild_fixture {

// Writes the loaded state under `base` ("Sample" / "初期状態") and loads it.
simulator::Model LoadedState(const std::filesystem::path& base);

// Loads the state folder of `statusFile` with the simulator's loader; fails
// the test when it does not succeed.
simulator::Model Load(const std::filesystem::path& statusFile);

// The session's edits: building 1 turned "L"; building 2 redrawn
// anticlockwise and taller, reaching into row 2; building 3 cleared; a new
// "A" building drawn from X = 0 in cell (1, 2); the tree belt also protects
// cell (4, 1). Two fire starts: one in the cleared building, one in building 1.
data_change::EditTables SessionEdits(simulator::Model& loaded);

// Sets building k of the edits to the given outline and class.
void SetOutline(data_change::EditTables& e, int k, const std::vector<std::pair<double, double>>& points,
                const std::string& cls);

// The initial state the loaded one came from, in `folder` (a copy of the
// loaded state folder): it holds one building more, 2 "A" (24,24)-(36,36),
// that a rebuild left out as cleared, so its buildings 3..5 are the loaded
// 2..4. Returns `folder`.
std::filesystem::path InitialWithLeftOutBuilding(const simulator::Model& loaded, const std::filesystem::path& folder);

// Every file of a folder (relative names, sorted), folders marked with "/".
std::vector<std::string> Listing(const std::filesystem::path& folder);

}  // namespace rebuild_fixture
