/*
 * Sizes the 1-based tables of each file of DistrictTables for a record count, and names the first
 * table whose size disagrees with its file's count. Each Size method reassigns every table of its
 * file, so calling it drops earlier contents; all but SizeBlockLinks also store the count field.
 * CountMismatch then checks each table against those count fields, and checks the cell grids
 * against MeshColumns and MeshRows.
 */
#include "common/district.h"

namespace common {

namespace {
// A negative count sizes tables for no records, but the count field keeps the negative value.
// SizeBuildings(-3) leaves one element per table and BuildingCount -3, so Holds(-3) is false and
// CountMismatch reports a mismatch.
std::size_t Rows(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }
}  // namespace

// SizeTable assigns count + 1 elements, so 5 buildings give 6 elements with element 0 unused. Each
// vertex row is a value-initialised array of 26 zeros.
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

// The tables are sized by the count passed, not by BlockCount, yet CountMismatch checks them
// against BlockCount. They only agree when the caller passes BlockCount.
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
  // The integer and double tables are sized in separate loops because each initializer list of
  // pointers must have one element type.
  for (auto* table : {&TreePosTreeNo, &TreePosK, &TreePosL, &TreePosI, &TreePosJ}) SizeTable(*table, Rows(count));
  for (auto* table : {&TreePosDistance, &TreePosHeight, &TreePosWidth}) SizeTable(*table, Rows(count));
  SizeTable(TreePosShieldRate, Rows(count));
}

std::string DistrictTables::CountMismatch() const {
  // The cell grids are checked by their dimensions rather than by Holds, because each stores
  // (columns + 1) * (rows + 1) elements, not count + 1.
  const auto shaped = [&](const auto& grid) { return grid.Columns() == MeshColumns && grid.Rows() == MeshRows; };
  // The 64-bit product keeps large column and row counts from overflowing. MeshBlocks is indexed
  // by CellNo, so 40 columns by 30 rows need 1200 records (1201 elements).
  const std::int64_t cells = static_cast<std::int64_t>(MeshColumns) * MeshRows;
  const struct {
    const char* name;
    bool holds;
  } checks[] = {
      {"建物＿形態.csv の頂点数", BuildingVertexCount.Holds(BuildingCount)},
      {"建物＿形態.csv のX座標", BuildingX.Holds(BuildingCount)},
      {"建物＿形態.csv のY座標", BuildingY.Holds(BuildingCount)},
      {"建物＿形態.csv の属性", BuildingClass.Holds(BuildingCount)},
      {"ブロック＿形態.csv の建物番号", BlockBuildingNo.Holds(BlockCount)},
      {"ブロック＿形態.csv の頂点数", BlockVertexCount.Holds(BlockCount)},
      {"ブロック＿形態.csv のX座標", BlockX.Holds(BlockCount)},
      {"ブロック＿形態.csv のY座標", BlockY.Holds(BlockCount)},
      {"ブロック＿形態.csv の属性", BlockClass.Holds(BlockCount)},
      {"ブロック＿形態.csv の面積", BlockArea.Holds(BlockCount)},
      {"メッシュ＿性質.csv の属性", shaped(MeshClass)},
      {"メッシュ＿性質.csv の建蔽率", shaped(MeshCoverage)},
      {"メッシュ＿性質.csv のA:裸木造率", shaped(MeshRateA)},
      {"メッシュ＿性質.csv のB:防火木造率", shaped(MeshRateB)},
      {"メッシュ＿性質.csv のC:耐火造率", shaped(MeshRateC)},
      {"メッシュ＿ブロック.csv のメッシュ上のブロック番号", MeshBlocks.Holds(cells)},
      {"建物＿ブロック.csv のグループ番号", BlockGroupNo.Holds(BlockCount)},
      {"建物＿ブロック.csv のデータ作成時のチェック用変数", BlockLinkCheck.Holds(BlockCount)},
      {"建物＿ブロック.csv の建物炎上表示に影響するブロック番号", BlockLinks.Holds(BlockCount)},
      {"植樹＿形態.csv の頂点数", TreeVertexCount.Holds(TreeCount)},
      {"植樹＿形態.csv のX座標", TreeX.Holds(TreeCount)},
      {"植樹＿形態.csv のY座標", TreeY.Holds(TreeCount)},
      {"植樹＿形態.csv の属性", TreeClass.Holds(TreeCount)},
      {"植樹＿位置.csv の植樹番号", TreePosTreeNo.Holds(TreePositionCount)},
      {"植樹＿位置.csv の防護メッシュK", TreePosK.Holds(TreePositionCount)},
      {"植樹＿位置.csv の防護メッシュL", TreePosL.Holds(TreePositionCount)},
      {"植樹＿位置.csv の火元メッシュI", TreePosI.Holds(TreePositionCount)},
      {"植樹＿位置.csv の火元メッシュJ", TreePosJ.Holds(TreePositionCount)},
      {"植樹＿位置.csv の防護建物までの距離", TreePosDistance.Holds(TreePositionCount)},
      {"植樹＿位置.csv の植樹高さ", TreePosHeight.Holds(TreePositionCount)},
      {"植樹＿位置.csv の植樹幅", TreePosWidth.Holds(TreePositionCount)},
      {"植樹＿位置.csv の遮蔽率", TreePosShieldRate.Holds(TreePositionCount)},
  };
  // The order of the array decides which name is reported when several tables disagree: the first
  // failing entry wins.
  for (const auto& c : checks)
    if (!c.holds) return c.name;
  // An empty string is the signal that every table holds its count.
  return {};
}

}  // namespace common
