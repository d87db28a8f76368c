#include "data_change/edit_tables.h"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "common/codes.h"

namespace data_change {

namespace {

std::size_t Rows(std::int32_t count) { return static_cast<std::size_t>(std::max(count, 0)); }

}  // namespace

void EditTables::SizeBuildings(std::int32_t count) {
  EditBuildingCount = count;
  common::SizeTable(EditBuildingVertexCount, Rows(count));
  common::SizeTable(EditBuildingX, Rows(count));
  common::SizeTable(EditBuildingY, Rows(count));
  common::SizeTable(EditBuildingClass, Rows(count));
}

void EditTables::SizeTrees(std::int32_t count) {
  EditTreeCount = count;
  common::SizeTable(EditTreeVertexCount, Rows(count));
  common::SizeTable(EditTreeX, Rows(count));
  common::SizeTable(EditTreeY, Rows(count));
  common::SizeTable(EditTreeClass, Rows(count));
}

void EditTables::SizeTreePositions(std::int32_t count) {
  EditTreePosCount = count;
  for (auto* t : {&EditTreePosTreeNo, &EditTreePosK, &EditTreePosL, &EditTreePosI, &EditTreePosJ})
    common::SizeTable(*t, Rows(count));
  for (auto* t : {&EditTreePosHeight, &EditTreePosWidth, &EditTreePosDistance}) common::SizeTable(*t, Rows(count));
  common::SizeTable(EditTreePosShieldRate, Rows(count));
}

EditTables OpenEditTables(const simulator::Model& m) {
  EditTables e;
  const std::filesystem::path& folder = m.StateFolder;
  // A background that lies only in the data-name folder is the one the main
  // window shows (BackgroundPath); the new state then gets its own copy.
  e.EditBackgroundPath = folder / m.BackgroundFileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(e.EditBackgroundPath, ec) && !m.BackgroundPath.empty())
    e.EditBackgroundPath = m.BackgroundPath;
  e.EditAerialPhotoPath = folder / m.AerialPhotoFileName;
  e.SourceIntersectionPath = folder / std::string(common::DataFileName(11));
  e.SourceRoadPath = folder / std::string(common::DataFileName(12));

  const std::int32_t trees = std::max(m.TreeCount, 0);
  e.SizeTrees(trees + 1);
  for (std::int32_t k = 1; k <= trees; ++k) {
    e.EditTreeVertexCount[k] = m.TreeVertexCount[k];
    e.EditTreeX[k] = m.TreeX[k];
    e.EditTreeY[k] = m.TreeY[k];
    e.EditTreeClass[k] = m.TreeClass[k];
  }

  // One row per tree and protected cell: the first loaded row of each.
  std::vector<std::int32_t> kept;
  for (std::int32_t r = 1; r <= m.TreePositionCount; ++r) {
    const auto key = std::make_tuple(m.TreePosTreeNo[r], m.TreePosK[r], m.TreePosL[r]);
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](std::int32_t k) {
      return std::make_tuple(m.TreePosTreeNo[k], m.TreePosK[k], m.TreePosL[k]) == key;
    });
    if (!seen) kept.push_back(r);
  }
  e.SizeTreePositions(static_cast<std::int32_t>(kept.size()));
  for (std::size_t n = 0; n < kept.size(); ++n) {
    const std::int32_t r = kept[n];
    const std::size_t k = n + 1;
    e.EditTreePosTreeNo[k] = m.TreePosTreeNo[r];
    e.EditTreePosK[k] = m.TreePosK[r];
    e.EditTreePosL[k] = m.TreePosL[r];
    e.EditTreePosI[k] = m.TreePosI[r];
    e.EditTreePosJ[k] = m.TreePosJ[r];
    e.EditTreePosHeight[k] = m.TreePosHeight[r];
    e.EditTreePosWidth[k] = m.TreePosWidth[r];
    e.EditTreePosDistance[k] = m.TreePosDistance[r];
    e.EditTreePosShieldRate[k] = m.TreePosShieldRate[r];
  }

  const std::int32_t buildings = std::max(m.BuildingCount, 0);
  e.SizeBuildings(buildings + 1);
  for (std::int32_t k = 1; k <= buildings; ++k) {
    e.EditBuildingVertexCount[k] = m.BuildingVertexCount[k];
    e.EditBuildingX[k] = m.BuildingX[k];
    e.EditBuildingY[k] = m.BuildingY[k];
    e.EditBuildingClass[k] = m.BuildingClass[k];
  }
  return e;
}

}  // namespace data_change
