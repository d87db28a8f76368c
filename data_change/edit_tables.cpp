/*
 * Builds and reshapes the window's 1-based edit tables. EditPolygons binds to the building or tree
 * columns of an EditTables, so Size, AppendSlot, Erase and Empty keep count and the four columns
 * in step; LoadedPolygons gives the same view over loaded tables. The tree-position table is moved
 * as whole TreePosRow vectors: TreePosRows reads rows 1..count, and SetTreePosRows resizes and
 * writes them back. OpenEditTables sets the picture and network paths, then fills both polygon
 * tables through TakePolygons and keeps the first tree-position row per tree and cell.
 */
#include "data_change/edit_tables.h"

#include <algorithm>
#include <system_error>

#include "common/codes.h"

namespace data_change {

namespace {

// A negative count sizes a table to 0 rows.
std::size_t Rows(std::int32_t count) { return static_cast<std::size_t>(std::max(count, 0)); }

}  // namespace

void EditPolygons::Size(std::int32_t n) {
  count = n;
  common::SizeTable(vertexCount, Rows(n));
  common::SizeTable(x, Rows(n));
  common::SizeTable(y, Rows(n));
  common::SizeTable(cls, Rows(n));
}

// One value-initialised element is pushed onto each column, so a table of count entries plus the
// unused element 0 still has count + 1 elements.
void EditPolygons::AppendSlot() {
  ++count;
  vertexCount.push_back(0);
  x.push_back({});
  y.push_back({});
  cls.push_back("");
}

// n is used without a check and must lie in 1..count. Because element 0 holds no record, begin() +
// n is entry n.
void EditPolygons::Erase(std::int32_t n) {
  vertexCount.erase(vertexCount.begin() + n);
  x.erase(x.begin() + n);
  y.erase(y.begin() + n);
  cls.erase(cls.begin() + n);
  --count;
}

// The entry stays in place and count is unchanged, unlike Erase.
void EditPolygons::Empty(std::int32_t n) {
  const auto k = static_cast<std::size_t>(n);
  vertexCount[k] = 0;
  cls[k].clear();
  x[k].fill(0);
  y[k].fill(0);
}

EditPolygons EditBuildings(EditTables& t) {
  return {t.EditBuildingCount, t.EditBuildingVertexCount, t.EditBuildingX, t.EditBuildingY, t.EditBuildingClass};
}
EditPolygons EditTrees(EditTables& t) {
  return {t.EditTreeCount, t.EditTreeVertexCount, t.EditTreeX, t.EditTreeY, t.EditTreeClass};
}
LoadedPolygons LoadedBuildings(const common::DistrictTables& t) {
  return {t.BuildingVertexCount, t.BuildingX, t.BuildingY, t.BuildingClass};
}
LoadedPolygons LoadedTrees(const common::DistrictTables& t) {
  return {t.TreeVertexCount, t.TreeX, t.TreeY, t.TreeClass};
}

void EditTables::SizeBuildings(std::int32_t count) { EditBuildings(*this).Size(count); }
void EditTables::SizeTrees(std::int32_t count) { EditTrees(*this).Size(count); }

// Sets the count and resizes all nine columns together.
void EditTables::SizeTreePositions(std::int32_t count) {
  EditTreePosCount = count;
  for (auto* t : {&EditTreePosTreeNo, &EditTreePosK, &EditTreePosL, &EditTreePosI, &EditTreePosJ})
    common::SizeTable(*t, Rows(count));
  for (auto* t : {&EditTreePosHeight, &EditTreePosWidth, &EditTreePosDistance}) common::SizeTable(*t, Rows(count));
  common::SizeTable(EditTreePosShieldRate, Rows(count));
}

std::vector<TreePosRow> TreePosRows(const EditTables& t) {
  std::vector<TreePosRow> rows;
  for (std::int32_t r = 1; r <= t.EditTreePosCount; ++r) {
    const auto k = static_cast<std::size_t>(r);
    rows.push_back({t.EditTreePosTreeNo[k], t.EditTreePosK[k], t.EditTreePosL[k], t.EditTreePosI[k], t.EditTreePosJ[k],
                    t.EditTreePosHeight[k], t.EditTreePosWidth[k], t.EditTreePosDistance[k],
                    t.EditTreePosShieldRate[k]});
  }
  return rows;
}

// rows[0] goes to element 1, because the tables are 1-based.
void SetTreePosRows(EditTables& t, const std::vector<TreePosRow>& rows) {
  t.SizeTreePositions(static_cast<std::int32_t>(rows.size()));
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const std::size_t k = n + 1;
    const TreePosRow& r = rows[n];
    t.EditTreePosTreeNo[k] = r.TreeNo;
    t.EditTreePosK[k] = r.K;
    t.EditTreePosL[k] = r.L;
    t.EditTreePosI[k] = r.I;
    t.EditTreePosJ[k] = r.J;
    t.EditTreePosHeight[k] = r.Height;
    t.EditTreePosWidth[k] = r.Width;
    t.EditTreePosDistance[k] = r.Distance;
    t.EditTreePosShieldRate[k] = r.ShieldRate;
  }
}

std::vector<TreePosRow> TreePosRows(const common::DistrictTables& t) {
  std::vector<TreePosRow> rows;
  for (std::int32_t r = 1; r <= t.TreePositionCount; ++r) {
    const auto k = static_cast<std::size_t>(r);
    rows.push_back({t.TreePosTreeNo[k], t.TreePosK[k], t.TreePosL[k], t.TreePosI[k], t.TreePosJ[k], t.TreePosHeight[k],
                    t.TreePosWidth[k], t.TreePosDistance[k], t.TreePosShieldRate[k]});
  }
  return rows;
}

// Sizes to count + 1, so the entry after the copied ones is left value-initialised as the empty
// slot. For example, 10 loaded buildings give 11 entries. A negative count is treated as 0, which
// leaves only the slot.
void TakePolygons(EditPolygons e, const LoadedPolygons& from, std::int32_t count) {
  count = std::max(count, 0);
  e.Size(count + 1);
  for (std::int32_t n = 1; n <= count; ++n) {
    const auto k = static_cast<std::size_t>(n);
    e.vertexCount[k] = from.vertexCount[k];
    e.x[k] = from.x[k];
    e.y[k] = from.y[k];
    e.cls[k] = from.cls[k];
  }
}

EditTables OpenEditTables(const simulator::Model& m) {
  EditTables e;
  const std::filesystem::path& folder = m.StateFolder;
  // A background that lies only in the data-name folder is the one the main
  // window shows (BackgroundPath); the new state then gets its own copy.
  e.EditBackgroundPath = folder / m.BackgroundFileName;
  std::error_code ec;
  // Any failure to find a regular file at the state-folder path, including an error reported
  // through ec, falls back to the main window's background if it has one.
  if (!std::filesystem::is_regular_file(e.EditBackgroundPath, ec) && !m.BackgroundPath.empty())
    e.EditBackgroundPath = m.BackgroundPath;
  e.EditAerialPhotoPath = folder / m.AerialPhotoFileName;
  e.SourceIntersectionPath = folder / std::string(common::DataFileName(common::DataFileCode::File_Intersections));
  e.SourceRoadPath = folder / std::string(common::DataFileName(common::DataFileCode::File_Roads));

  TakePolygons(EditTrees(e), LoadedTrees(m), m.TreeCount);
  // One row per tree and protected cell: the first loaded row of each.
  std::vector<TreePosRow> rows;
  for (const TreePosRow& r : TreePosRows(static_cast<const common::DistrictTables&>(m))) {
    const bool seen = std::any_of(rows.begin(), rows.end(), [&](const TreePosRow& k) {
      return k.TreeNo == r.TreeNo && k.K == r.K && k.L == r.L;
    });
    if (!seen) rows.push_back(r);
  }
  SetTreePosRows(e, rows);
  TakePolygons(EditBuildings(e), LoadedBuildings(m), m.BuildingCount);
  return e;
}

}  // namespace data_change
