// The end of the outline work: the traced outlines are backed up, cleaned of
// vertices outside the picture and of repeated vertices, put into clockwise
// order on screen, and written without the outlines that keep fewer than three
// vertices; then step 4 is recorded.
#pragma once

#include <cstdint>
#include <optional>

#include "common/district.h"
#include "common/grid.h"
#include "store/data_store.h"

namespace outlines {

// Removes vertex k (1-based) of building i: later vertices move down one place,
// the vertex count drops by one and the freed last slot becomes 0.
void DropVertex(common::DistrictTables& tables, std::int32_t i, std::int32_t k);

// Removes every vertex outside 0 ≤ X ≤ width, 0 ≤ Y ≤ height (bounds inside),
// keeping the order of the others.
void DropVerticesOutside(common::DistrictTables& tables, double width, double height);

// Removes repeated vertices of each outline (any two, not only neighbours,
// compared exactly): of two equal vertices the earlier goes, so the last
// occurrence of each point stays.
void DropRepeatedVertices(common::DistrictTables& tables);

// Puts vertices 1..n into clockwise order on screen (y downward) by a vote
// over the consecutive triples k, k+1, k+2 (no wrap round): p = dx1 × dy2 and
// q = dx2 × dy1; p > q votes clockwise (−1), q > p the other way (+1). A
// negative total keeps the order; otherwise (a tie, a straight line, fewer than
// three vertices) the order is reversed. Writes vertices 1..n to outX/outY and
// returns true when it reversed them.
bool OrientClockwise(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys, common::VertexRow& outX,
                     common::VertexRow& outY);

// Image bounds of the clean-up: the hidden holder's outer size (picture + 4).
struct ImageBounds {
  double width = 0;
  double height = 0;
};

// The outlines as the building file will hold them after the clean-up and the
// clockwise order: rows of at least 3 vertices only, renumbered from 1, coordinate
// slots beyond a row's vertex count 0. Without bounds (no background picture)
// no vertex counts as outside.
common::DistrictTables FinalOutlines(const common::DistrictTables& tables, std::optional<ImageBounds> bounds);

struct FinaliseResult {
  std::int32_t written = 0;  // rows of the rewritten building file
  bool renumbered = false;   // outlines were left out while files of later steps exist
};

// Finalises the outlines of the store's state folder: writes the backup
// "建物＿形態(元ファイル).csv" (the table as it stands), then "建物＿形態.csv"
// (FinalOutlines), then the data-status file with CurrentStep 4 and FurthestStep
// raised to 4 (or set to 4 when buildings were renumbered under files of later
// steps, which then need doing again), and empties the building table. The
// three files are replaced as one set (platform/files/file_set.h): after a failure,
// or a kill and the next opening of the data set, all three are old or all
// are new. On failure (store::DataFileError) the table, the step numbers and
// the files are as before.
FinaliseResult FinaliseOutlines(store::DataStore& store, std::optional<ImageBounds> bounds);

}  // namespace outlines
