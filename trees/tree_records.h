// The tree belts and green areas of a state and their protection records: the
// rows a tree belt or a green area adds to the tree-position table, the storing
// of a finished polygon, the removal of a stored polygon with the renumbering of
// the rows that follow it, and the writing and deleting of the two tree files
// "植樹＿形態.csv" and "植樹＿位置.csv" so that the tables and the files agree
// after every change.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/district.h"
#include "common/geometry.h"
#include "platform/files/opening_notes.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"

namespace trees {

using common::Cell;

inline constexpr const char* kTreeBelt = "Z1";
inline constexpr const char* kGreenArea = "Z2";

// Fixed dimensions of a green-area row: distance 1 m, height 6 m (the width is
// the mesh width).
inline constexpr double kGreenDistance = 1;
inline constexpr double kGreenHeight = 6;

// Width B, height H, distance D (metres) and shielding rate (percent) of the
// rows of one protected cell of a tree belt.
struct BeltDetails {
  double width = 0;
  double height = 0;
  double distance = 0;
  std::int16_t rate = 0;
  bool operator==(const BeltDetails&) const = default;
};

// The four detail texts (B, H, D, rate) as whole numbers, rounded half to even:
// B, H and D above 0 and at most 1E+07, the rate 1 to 100. Empty when a text is
// not such a number.
std::optional<BeltDetails> ParseBeltDetails(const std::array<std::string, 4>& texts);

// The shielding rate of a green area from its density text (above 0, at most
// 1): density × 100 rounded half to even. Empty for any other text.
std::optional<std::int16_t> GreenRate(const std::string& densityText);

// The polygon under entry: vertices 1..n as coordinate texts and its class.
// Empty when n is outside 3..25 or a text is not a number within ±1E+07.
struct TreeShape {
  std::vector<double> xs;
  std::vector<double> ys;
  std::string cls;
};
std::optional<TreeShape> ParseShape(const std::array<std::string, 25>& xs, const std::array<std::string, 25>& ys,
                                    int vertexCount, bool treeBelt);

// Rows of polygon `treeNo` in the tree-position table.
std::int32_t CountRowsOf(const common::DistrictTables& t, std::int32_t treeNo);

// Appends one tree-belt row per fire-source cell, in list order: protected cell
// (K, L), fire-source cell (I, J), dimensions 0 until SetLastRowDetails.
void AppendBeltRows(common::DistrictTables& t, std::int32_t treeNo, Cell protectedCell,
                    const std::vector<Cell>& sources);
// Gives the last `m` rows the details.
void SetLastRowDetails(common::DistrictTables& t, std::int32_t m, const BeltDetails& details);
// Appends one green-area row per cell: the cell as protected and as fire-source
// cell, distance 1, height 6, width the mesh width, rate from the density.
void AppendGreenRows(common::DistrictTables& t, std::int32_t treeNo, const std::vector<Cell>& cells, std::int16_t rate,
                     double meshWidth);
// Removes every row of polygon `treeNo` (the rows of an unfinished polygon).
void DiscardRowsOf(common::DistrictTables& t, std::int32_t treeNo);

// Appends the polygon as number TreeCount + 1: vertices rounded to whole
// pixels (half to even), vertices beyond its count 0.
void AppendPolygon(common::DistrictTables& t, const TreeShape& shape);
// Removes stored polygon n and its rows; the rows of later polygons take their
// polygon number lowered by 1; the order of the rows stays.
void RemovePolygon(common::DistrictTables& t, std::int32_t n);

// The first stored polygon (1 .. TreeCount) that holds the background point
// (x, y): the point must lie in the widened view window, then the angle-sum
// test over the polygon's vertices. 0 when none does.
std::int32_t TreeAt(const common::DistrictTables& t, float x, float y, const step_frame::ViewWindow& window);

// Applies `change` to the store's tree tables and writes both tree files
// through the store's writers, then reads them back. When a write fails the
// tables are as they were before `change`, and both files hold what they held
// (a polygon file written before a failed position file is put back, or
// removed when there was none); the DataFileError passes on.
void CommitTreeChange(store::DataStore& s, const std::function<void(common::DistrictTables&)>& change);

// Deletes both tree files and empties the tree tables. Throws DataFileError
// when a file cannot be deleted; the tables are then emptied only when neither
// file is left.
void DeleteTreeFiles(store::DataStore& s);

// What the opening of step 7 finds.
struct Step7Opening {
  // The leftovers the opening left as they are: told before anything else.
  platform::OpeningNotes notes;
  std::optional<std::string> problem;  // the first missing or unreadable input; the opening stops
  bool treeFiles = false;              // both tree files exist and the tables hold them
};

// Finishes interrupted saves of the state and waits for a save of another
// program (store::Opening; past the wait, `problem` says so and nothing is
// read). Reads the buildings, the mesh layout and the blocks while their tables are
// empty, the cell properties every time, checks that the cell-to-block file
// exists, then reads the tree files while their tables are empty when both
// exist. Without both tree files the step starts with no polygons: the tree
// tables are emptied.
Step7Opening OpenStep7(store::DataStore& s);

}  // namespace trees
