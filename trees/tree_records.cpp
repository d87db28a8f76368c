/*
 * Implements the tree-table edits behind step 7: it turns the entry texts into rounded, bounded
 * values, appends, compacts and renumbers rows of the 1-based tree-position table, and appends and
 * removes polygons. Every row helper goes through ResizeRows, so each position column keeps
 * TreePositionCount + 1 entries with index 0 unused. CommitTreeChange wraps any such edit. It
 * snapshots the tree tables, applies the edit, writes the polygon file and then the position file,
 * and puts the tables (and the polygon file) back when a write fails. It then reloads both files.
 * OpenStep7 reads the inputs the step needs and reads the tree files only when both exist.
 */
#include "trees/tree_records.h"

#include <cmath>
#include <system_error>
#include <utility>

#include "common/hit_tests.h"
#include "common/number.h"
#include "common/restore_on_failure.h"
#include "common/vb.h"
#include "platform/files/files.h"
#include "step_frame/step_opening.h"
#include "store/data_files.h"
#include "store/opening.h"

namespace trees {

namespace fs = std::filesystem;
using platform::Exists;

namespace {

constexpr double kFar = 1.0e7;  // the readers refuse coordinates and lengths beyond it

// Rounds half to even after parsing, so "2.5" gives 2 and "3.5" gives 4; NaN and infinities are
// refused before rounding.
std::optional<double> Whole(const std::string& text) {
  const auto v = common::ParseNumberTrimmed(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return common::RoundHalfEven(*v);
}

// Calls f(to, from) for every tree table of `to` and `from` and their counts.
template <class To, class From, class F>
void ForEachTreeTable(To& to, From& from, F f) {
  // The counts travel with their tables so that Save and Restore cover TreeCount and
  // TreePositionCount too; a tree table left out here would stay changed after a failed write.
  f(to.TreeCount, from.TreeCount);
  f(to.TreeVertexCount, from.TreeVertexCount);
  f(to.TreeX, from.TreeX);
  f(to.TreeY, from.TreeY);
  f(to.TreeClass, from.TreeClass);
  f(to.TreePositionCount, from.TreePositionCount);
  f(to.TreePosTreeNo, from.TreePosTreeNo);
  f(to.TreePosK, from.TreePosK);
  f(to.TreePosL, from.TreePosL);
  f(to.TreePosI, from.TreePosI);
  f(to.TreePosJ, from.TreePosJ);
  f(to.TreePosDistance, from.TreePosDistance);
  f(to.TreePosHeight, from.TreePosHeight);
  f(to.TreePosWidth, from.TreePosWidth);
  f(to.TreePosShieldRate, from.TreePosShieldRate);
}

// The tree part of the tables, to put back after a failed write.
common::DistrictTables Save(const common::DistrictTables& t) {
  // Only the tree part is copied; the other tables in `saved` keep their defaults and are never
  // put back.
  common::DistrictTables saved;
  ForEachTreeTable(saved, t, [](auto& to, const auto& from) { to = from; });
  return saved;
}

void Restore(common::DistrictTables& t, common::DistrictTables&& saved) {
  // Moves out of `saved`, so it can run only once per snapshot; in CommitTreeChange at most one of
  // the two restore handlers runs, because the first one's exception leaves the function.
  ForEachTreeTable(t, saved, [](auto& to, auto& from) { to = std::move(from); });
}

// Sizes the position table for `count` rows, keeping the rows it holds.
void ResizeRows(common::DistrictTables& t, std::int32_t count) {
  t.TreePositionCount = count;
  // One more than the count because row 0 is unused; new rows start at 0, and shrinking drops rows
  // from the end.
  const auto n = static_cast<std::size_t>(count) + 1;
  for (auto* table : {&t.TreePosTreeNo, &t.TreePosK, &t.TreePosL, &t.TreePosI, &t.TreePosJ}) table->resize(n, 0);
  for (auto* table : {&t.TreePosDistance, &t.TreePosHeight, &t.TreePosWidth}) table->resize(n, 0.0);
  t.TreePosShieldRate.resize(n, 0);
}

// Keeps rows for which `keep` holds, in order.
template <class Keep>
void FilterRows(common::DistrictTables& t, Keep keep) {
  // Compacts in place: `out` never passes `r`, so a row is read before its slot can be
  // overwritten. Example: tree numbers 1,2,1 with polygon 2 dropped leave rows 1,1 and a count of
  // 2.
  std::int32_t out = 0;
  for (std::int32_t r = 1; r <= t.TreePositionCount; ++r) {
    if (!keep(r)) continue;
    ++out;
    t.TreePosTreeNo[out] = t.TreePosTreeNo[r];
    t.TreePosK[out] = t.TreePosK[r];
    t.TreePosL[out] = t.TreePosL[r];
    t.TreePosI[out] = t.TreePosI[r];
    t.TreePosJ[out] = t.TreePosJ[r];
    t.TreePosDistance[out] = t.TreePosDistance[r];
    t.TreePosHeight[out] = t.TreePosHeight[r];
    t.TreePosWidth[out] = t.TreePosWidth[r];
    t.TreePosShieldRate[out] = t.TreePosShieldRate[r];
  }
  // Truncates the columns to the rows kept.
  ResizeRows(t, out);
}

// Grows the position table by one row and returns its index.
std::int32_t NewRow(common::DistrictTables& t) {
  ResizeRows(t, t.TreePositionCount + 1);
  return t.TreePositionCount;
}

}  // namespace

// Texts 0, 1 and 2 fill width, height and distance in that order. "0.4" rounds to 0 and is
// refused, and "0.5" for the rate rounds to 0 and is refused too.
std::optional<BeltDetails> ParseBeltDetails(const std::array<std::string, 4>& texts) {
  BeltDetails d;
  double* lengths[] = {&d.width, &d.height, &d.distance};
  for (int k = 0; k < 3; ++k) {
    const auto v = Whole(texts[static_cast<std::size_t>(k)]);
    if (!v || *v <= 0 || *v > kFar) return std::nullopt;
    *lengths[k] = *v;
  }
  const auto rate = Whole(texts[3]);
  // "100.5" rounds half to even to 100 and is accepted.
  if (!rate || *rate < 1 || *rate > 100) return std::nullopt;
  d.rate = static_cast<std::int16_t>(*rate);
  return d;
}

std::optional<std::int16_t> GreenRate(const std::string& densityText) {
  const auto v = common::ParseNumberTrimmed(densityText);
  if (!v || !std::isfinite(*v) || *v <= 0 || *v > 1) return std::nullopt;
  // "0.8" gives 80; "0.125" gives 12.5, which rounds to 12.
  return static_cast<std::int16_t>(common::RoundHalfEven(*v * 100));
}

std::optional<TreeShape> ParseShape(const std::array<std::string, 25>& xs, const std::array<std::string, 25>& ys,
                                    int vertexCount, bool treeBelt) {
  // Coordinates are kept unrounded here; AppendPolygon rounds them when storing.
  if (vertexCount < 3 || vertexCount > common::kMaxVertices) return std::nullopt;
  TreeShape shape;
  shape.cls = treeBelt ? kTreeBelt : kGreenArea;
  for (int k = 0; k < vertexCount; ++k) {
    const auto x = common::ParseNumberTrimmed(xs[static_cast<std::size_t>(k)]);
    const auto y = common::ParseNumberTrimmed(ys[static_cast<std::size_t>(k)]);
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y) || std::fabs(*x) > kFar || std::fabs(*y) > kFar)
      return std::nullopt;
    shape.xs.push_back(*x);
    shape.ys.push_back(*y);
  }
  return shape;
}

std::int32_t CountRowsOf(const common::DistrictTables& t, std::int32_t treeNo) {
  std::int32_t n = 0;
  for (std::int32_t r = 1; r <= t.TreePositionCount; ++r)
    if (t.TreePosTreeNo[r] == treeNo) ++n;
  return n;
}

// Every NewRow resizes all the columns; an empty source list adds no row.
void AppendBeltRows(common::DistrictTables& t, std::int32_t treeNo, Cell protectedCell,
                    const std::vector<Cell>& sources) {
  for (const Cell& source : sources) {
    const std::int32_t r = NewRow(t);
    t.TreePosTreeNo[r] = treeNo;
    t.TreePosK[r] = protectedCell.I;
    t.TreePosL[r] = protectedCell.J;
    t.TreePosI[r] = source.I;
    t.TreePosJ[r] = source.J;
  }
}

void SetLastRowDetails(common::DistrictTables& t, std::int32_t m, const BeltDetails& details) {
  // Covers rows count − m + 1 .. count, clamped at row 1. With 7 rows and m = 3 that is rows 5..7.
  // An m of 0 or less changes nothing.
  for (std::int32_t r = std::max(1, t.TreePositionCount - m + 1); r <= t.TreePositionCount; ++r) {
    t.TreePosDistance[r] = details.distance;
    t.TreePosHeight[r] = details.height;
    t.TreePosWidth[r] = details.width;
    t.TreePosShieldRate[r] = details.rate;
  }
}

void AppendGreenRows(common::DistrictTables& t, std::int32_t treeNo, const std::vector<Cell>& cells, std::int16_t rate,
                     double meshWidth) {
  for (const Cell& cell : cells) {
    const std::int32_t r = NewRow(t);
    t.TreePosTreeNo[r] = treeNo;
    // The same cell is written as both the protected cell (K, L) and the fire-source cell (I, J).
    t.TreePosK[r] = t.TreePosI[r] = cell.I;
    t.TreePosL[r] = t.TreePosJ[r] = cell.J;
    t.TreePosDistance[r] = kGreenDistance;
    t.TreePosHeight[r] = kGreenHeight;
    t.TreePosWidth[r] = meshWidth;
    t.TreePosShieldRate[r] = rate;
  }
}

void DiscardRowsOf(common::DistrictTables& t, std::int32_t treeNo) {
  FilterRows(t, [&](std::int32_t r) { return t.TreePosTreeNo[r] != treeNo; });
}

void AppendPolygon(common::DistrictTables& t, const TreeShape& shape) {
  // Sizes the tables for zero polygons before the first append when they were never sized.
  if (t.TreeVertexCount.empty()) t.SizeTrees(0);
  // The new polygon's number is the incremented count, and the tables grow to count + 1 because
  // index 0 is unused.
  const std::int32_t n = ++t.TreeCount;
  const auto size = static_cast<std::size_t>(n) + 1;
  t.TreeVertexCount.resize(size, 0);
  t.TreeX.resize(size, common::VertexRow{});
  t.TreeY.resize(size, common::VertexRow{});
  t.TreeClass.resize(size);
  const int count = static_cast<int>(shape.xs.size());
  t.TreeVertexCount[n] = count;
  for (int v = 1; v <= count; ++v) {
    t.TreeX[n][v] = common::RoundHalfEven(shape.xs[static_cast<std::size_t>(v - 1)]);
    t.TreeY[n][v] = common::RoundHalfEven(shape.ys[static_cast<std::size_t>(v - 1)]);
  }
  t.TreeClass[n] = shape.cls;
}

void RemovePolygon(common::DistrictTables& t, std::int32_t n) {
  // A number outside the stored range changes nothing, including the rows.
  if (n < 1 || n > t.TreeCount) return;
  // Shifts later polygons down by one, so polygon k + 1 becomes k.
  for (std::int32_t k = n; k < t.TreeCount; ++k) {
    t.TreeVertexCount[k] = t.TreeVertexCount[k + 1];
    t.TreeX[k] = t.TreeX[k + 1];
    t.TreeY[k] = t.TreeY[k + 1];
    t.TreeClass[k] = t.TreeClass[k + 1];
  }
  --t.TreeCount;
  const auto size = static_cast<std::size_t>(t.TreeCount) + 1;
  t.TreeVertexCount.resize(size);
  t.TreeX.resize(size);
  t.TreeY.resize(size);
  t.TreeClass.resize(size);
  // Rows of n are dropped before renumbering. In the other order, the rows of n + 1 would take
  // number n and be dropped with them.
  DiscardRowsOf(t, n);
  // Removing 2 of 3 polygons turns the rows of polygon 3 into rows of polygon 2, in their old
  // order.
  for (std::int32_t r = 1; r <= t.TreePositionCount; ++r)
    if (t.TreePosTreeNo[r] > n) --t.TreePosTreeNo[r];
}

std::int32_t TreeAt(const common::DistrictTables& t, float x, float y, const step_frame::ViewWindow& window) {
  // A point outside the view window returns 0 without testing any polygon.
  if (!window.Contains(x, y)) return 0;
  return common::TreeAt(t, x, y);
}

void CommitTreeChange(store::DataStore& s, const std::function<void(common::DistrictTables&)>& change) {
  const fs::path polygons = store::DataFilePath(s.StateFolder, common::DataFileCode::File_TreePolygons);
  std::optional<std::string> oldPolygons;
  // The old polygon file is read before any change so that it can be written back. A read failure
  // is reported as a DataFileError while the tables and files are still untouched.
  if (Exists(polygons)) {
    try {
      oldPolygons = platform::ReadWholeFile(polygons);
    } catch (const std::exception& e) {
      throw store::DataFileError(polygons, platform::ExceptionText(e));
    }
  }
  common::DistrictTables saved = Save(s);
  {
    // When the edit or the polygon write fails, only the tables are put back; the polygon file is
    // left alone here.
    common::RestoreOnFailure restore([&] { Restore(s, std::move(saved)); });
    change(s);
    store::WriteDataFile(s, common::DataFileCode::File_TreePolygons);
  }
  {
    // The polygon file is put back as well; should that fail too, the
    // position file's failure is the one reported.
    common::RestoreOnFailure restore([&] {
      Restore(s, std::move(saved));
      if (oldPolygons) {
        // The earlier polygon file is put back; when there was none, the file just written is
        // removed (errors ignored).
        platform::AtomicWriteFile(polygons, *oldPolygons);
      } else {
        std::error_code ec;
        fs::remove(polygons, ec);
      }
    });
    // The position file is written second, so a failure here also has to undo the polygon file
    // written above.
    store::WriteDataFile(s, common::DataFileCode::File_TreePositions);
  }
  // Both files are what the tables hold; reading them back keeps the tables
  // exactly in the form the next opening would read.
  store::LoadDataFile(s, common::DataFileCode::File_TreePolygons);
  // Both loads run only after both writes have succeeded.
  store::LoadDataFile(s, common::DataFileCode::File_TreePositions);
}

void DeleteTreeFiles(store::DataStore& s) {
  std::optional<store::DataFileError> failure;
  for (const common::DataFileCode code :
       {common::DataFileCode::File_TreePositions, common::DataFileCode::File_TreePolygons}) {
    const fs::path file = store::DataFilePath(s.StateFolder, code);
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && !failure) failure.emplace(file, "ファイルを削除できません: " + platform::ErrorText(ec));
  }
  // The tables are emptied only when neither file is left, so a partial deletion keeps the tables
  // as they were.
  if (!Exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_TreePolygons)) &&
      !Exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_TreePositions))) {
    // Empties the tree tables before any error is thrown.
    s.SizeTrees(0);
    s.SizeTreePositions(0);
  }
  if (failure) throw *failure;
}

Step7Opening OpenStep7(store::DataStore& s) {
  Step7Opening result;
  // The files are read as one state, within the state's opening.
  store::OpenedRead opened = store::OpenAndRead(s.StateFolder, [&] {
    using common::DataFileCode;
    // Any missing or unreadable input sets `problem` and stops the opening before the tree files
    // are looked at.
    result.problem = step_frame::ReadRequiredFiles(
        s, {DataFileCode::File_Buildings, DataFileCode::File_MeshLayout, DataFileCode::File_Blocks,
            DataFileCode::File_MeshProperties, DataFileCode::File_MeshBlocks});
    if (result.problem) return;
    if (!Exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_TreePolygons)) ||
        !Exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_TreePositions))) {
      s.SizeTrees(0);
      s.SizeTreePositions(0);
      return;
    }
    for (const DataFileCode code : {DataFileCode::File_TreePolygons, DataFileCode::File_TreePositions}) {
      try {
        // A tree file is read only when its table is empty; tables that already hold polygons or
        // rows are kept as they are.
        if (code == DataFileCode::File_TreePolygons && s.TreeCount == 0) store::LoadDataFile(s, code);
        if (code == DataFileCode::File_TreePositions && s.TreePositionCount == 0) store::LoadDataFile(s, code);
      } catch (const store::DataFileError& e) {
        // An unreadable tree file stops the opening with `treeFiles` left false.
        result.problem = step_frame::UnreadableFileText(std::string(common::DataFileName(code)), e);
        return;
      }
    }
    // Reached only when both tree files have been read or their tables were already filled.
    result.treeFiles = true;
  });
  result.notes = std::move(opened.notes);
  // A busy state replaces any problem found during reading.
  if (opened.busy) result.problem = std::move(opened.busy);
  return result;
}

}  // namespace trees
