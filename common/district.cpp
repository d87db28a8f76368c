#include "common/district.h"

namespace common {

namespace {
std::size_t Rows(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }
}  // namespace

void DistrictTables::SizeBuildings(std::int32_t count) {
  BuildingCount = count;
  SizeTable(BuildingVertexCount, Rows(count));
  SizeTable(BuildingX, Rows(count), VertexRow{});
  SizeTable(BuildingY, Rows(count), VertexRow{});
  SizeTable(BuildingClass, Rows(count));
}

void DistrictTables::SizeBlocks(std::int32_t count) {
  BlockCount = count;
  SizeTable(BlockBuildingNo, Rows(count));
  SizeTable(BlockVertexCount, Rows(count));
  SizeTable(BlockX, Rows(count), VertexRow{});
  SizeTable(BlockY, Rows(count), VertexRow{});
  SizeTable(BlockClass, Rows(count));
  SizeTable(BlockArea, Rows(count));
}

void DistrictTables::SizeBlockLinks(std::int32_t count) {
  SizeTable(BlockGroupNo, Rows(count));
  SizeTable(BlockLinkCheck, Rows(count));
  SizeTable(BlockLinks, Rows(count), BlockLinkSlots{});
}

void DistrictTables::SizeTrees(std::int32_t count) {
  TreeCount = count;
  SizeTable(TreeVertexCount, Rows(count));
  SizeTable(TreeX, Rows(count), VertexRow{});
  SizeTable(TreeY, Rows(count), VertexRow{});
  SizeTable(TreeClass, Rows(count));
}

void DistrictTables::SizeTreePositions(std::int32_t count) {
  TreePositionCount = count;
  for (auto* table : {&TreePosTreeNo, &TreePosK, &TreePosL, &TreePosI, &TreePosJ}) SizeTable(*table, Rows(count));
  for (auto* table : {&TreePosDistance, &TreePosHeight, &TreePosWidth}) SizeTable(*table, Rows(count));
  SizeTable(TreePosShieldRate, Rows(count));
}

std::string DistrictTables::CountMismatch() const {
  const auto shaped = [&](const auto& grid) { return grid.Columns() == MeshColumns && grid.Rows() == MeshRows; };
  const std::int64_t cells = static_cast<std::int64_t>(MeshColumns) * MeshRows;
  const struct {
    const char* name;
    bool holds;
  } checks[] = {
      {"BuildingVertexCount", BuildingVertexCount.Holds(BuildingCount)},
      {"BuildingX", BuildingX.Holds(BuildingCount)},
      {"BuildingY", BuildingY.Holds(BuildingCount)},
      {"BuildingClass", BuildingClass.Holds(BuildingCount)},
      {"BlockBuildingNo", BlockBuildingNo.Holds(BlockCount)},
      {"BlockVertexCount", BlockVertexCount.Holds(BlockCount)},
      {"BlockX", BlockX.Holds(BlockCount)},
      {"BlockY", BlockY.Holds(BlockCount)},
      {"BlockClass", BlockClass.Holds(BlockCount)},
      {"BlockArea", BlockArea.Holds(BlockCount)},
      {"MeshClass", shaped(MeshClass)},
      {"MeshCoverage", shaped(MeshCoverage)},
      {"MeshRateA", shaped(MeshRateA)},
      {"MeshRateB", shaped(MeshRateB)},
      {"MeshRateC", shaped(MeshRateC)},
      {"MeshBlocks", MeshBlocks.Holds(cells)},
      {"BlockGroupNo", BlockGroupNo.Holds(BlockCount)},
      {"BlockLinkCheck", BlockLinkCheck.Holds(BlockCount)},
      {"BlockLinks", BlockLinks.Holds(BlockCount)},
      {"TreeVertexCount", TreeVertexCount.Holds(TreeCount)},
      {"TreeX", TreeX.Holds(TreeCount)},
      {"TreeY", TreeY.Holds(TreeCount)},
      {"TreeClass", TreeClass.Holds(TreeCount)},
      {"TreePosTreeNo", TreePosTreeNo.Holds(TreePositionCount)},
      {"TreePosK", TreePosK.Holds(TreePositionCount)},
      {"TreePosL", TreePosL.Holds(TreePositionCount)},
      {"TreePosI", TreePosI.Holds(TreePositionCount)},
      {"TreePosJ", TreePosJ.Holds(TreePositionCount)},
      {"TreePosDistance", TreePosDistance.Holds(TreePositionCount)},
      {"TreePosHeight", TreePosHeight.Holds(TreePositionCount)},
      {"TreePosWidth", TreePosWidth.Holds(TreePositionCount)},
      {"TreePosShieldRate", TreePosShieldRate.Holds(TreePositionCount)},
  };
  for (const auto& c : checks)
    if (!c.holds) return c.name;
  return {};
}

}  // namespace common
