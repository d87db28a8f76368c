// The data tables both programs hold under the same names: buildings, blocks,
// mesh layout and cell properties, the cell-to-block table, block links, tree
// polygons and tree-position records, and the stored fields of the road network.
// Tables are 1-based (element 0 holds no record); cell tables are (I, J) grids.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/grid.h"

namespace common {

// The True/False fields of both programs' state: a 16-bit integer, -1 true and
// 0 false, the values the stored Boolean columns are converted from and to.
using Flag = std::int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;

constexpr int kCellBlockSlots = 10;  // blocks a cell can list
constexpr int kBlockLinkSlots = 4;   // links of a block

using CellBlockSlots = std::array<std::int32_t, kCellBlockSlots + 1>;  // slots 1..10
using BlockLinkSlots = std::array<std::int32_t, kBlockLinkSlots + 1>;  // slots 1..4

// One row of "データ作成状況.csv".
struct DataStatus {
  std::string DataName;
  std::string StateName;
  std::string ImageType;  // extension of the background picture with its dot, or empty
  std::int16_t CurrentStep = 0;
  std::int16_t FurthestStep = 0;
  std::int16_t PixelsPerMetre = 0;
  bool operator==(const DataStatus&) const = default;
};

// Stored fields of a node of the road network ("交差点.csv").
struct IntersectionRow {
  double X = 0;
  double Y = 0;
  Flag OutsideConnection = 0;  // -1 near the picture border, else 0
  Flag EvacueeConnection = 0;  // -1 for a hidden node joining an evacuee point
  bool operator==(const IntersectionRow&) const = default;
};

// Stored fields of a road segment ("道路.csv").
struct RoadRow {
  std::int32_t StartNode = 0;
  std::int32_t EndNode = 0;
  bool operator==(const RoadRow&) const = default;
};

// Stored fields of an evacuee point of the data program ("避難.csv").
struct EvacueePoint {
  std::int32_t BuildingNo = 0;
  double X = 0;
  double Y = 0;
  std::int32_t ConnectedRoad = 0;
  std::int32_t ConnectionNode = 0;
  bool operator==(const EvacueePoint&) const = default;
};

// Tables of file codes 1 to 8, held by both programs.
struct DistrictTables {
  // Each sets the record count of one file and sizes every table of that file
  // for it (1-based, value-initialised, previous contents dropped), as callers
  // do before they read a file or build its records.
  void SizeBuildings(std::int32_t count);
  void SizeBlocks(std::int32_t count);      // "ブロック＿形態.csv"
  void SizeBlockLinks(std::int32_t count);  // "建物＿ブロック.csv" (rows per block; BlockCount is not changed)
  void SizeTrees(std::int32_t count);
  void SizeTreePositions(std::int32_t count);

  // The name of the first table that does not hold the record count of its
  // file (the cell tables: the mesh layout), for the user: its file and its
  // column ("建物＿形態.csv の頂点数"); empty when every one holds it. The
  // readers and builders establish this; code past them relies on it.
  std::string CountMismatch() const;

  // "建物＿形態.csv"
  std::int32_t BuildingCount = 0;
  Table<std::int32_t> BuildingVertexCount;
  Table<VertexRow> BuildingX, BuildingY;  // [building][vertex 1..25]
  Table<std::string> BuildingClass;

  // "ブロック＿形態.csv"
  std::int32_t BlockCount = 0;
  Table<std::int32_t> BlockBuildingNo;
  Table<std::int32_t> BlockVertexCount;
  Table<VertexRow> BlockX, BlockY;
  Table<std::string> BlockClass;
  Table<std::int32_t> BlockArea;

  // "メッシュ＿構成.csv"
  std::int32_t MeshColumns = 0;
  std::int32_t MeshRows = 0;
  std::int32_t MeshWidth = 0;

  // "メッシュ＿性質.csv", per cell (I, J)
  CellGrid<std::string> MeshClass;
  CellGrid<double> MeshCoverage, MeshRateA, MeshRateB, MeshRateC;

  // "メッシュ＿ブロック.csv": [CellNo][slot 1..10]
  Table<CellBlockSlots> MeshBlocks;

  // "建物＿ブロック.csv": [block][slot 1..4], with the group number and check text
  Table<std::int16_t> BlockGroupNo;
  Table<std::string> BlockLinkCheck;
  Table<BlockLinkSlots> BlockLinks;

  // "植樹＿形態.csv"
  std::int32_t TreeCount = 0;
  Table<std::int32_t> TreeVertexCount;
  Table<VertexRow> TreeX, TreeY;
  Table<std::string> TreeClass;

  // "植樹＿位置.csv"
  std::int32_t TreePositionCount = 0;
  Table<std::int32_t> TreePosTreeNo, TreePosK, TreePosL, TreePosI, TreePosJ;
  Table<double> TreePosDistance, TreePosHeight, TreePosWidth;
  Table<std::int16_t> TreePosShieldRate;
};

}  // namespace common
