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

}  // namespace common
