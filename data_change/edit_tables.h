// The data-change window's own copies of the loaded state: the edited
// buildings, tree polygons and protected cells, and the pictures and network
// files the new state is to take. The window edits these and never the loaded
// tables; the rebuild of a new state reads them. Tables are 1-based (element 0
// holds no record); the last building and the last tree are the empty slots
// in which a new one is drawn and are never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/grid.h"
#include "simulator/scenario/model.h"

namespace data_change {

struct EditTables {
  // Buildings: entries 1..BuildingCount are the loaded buildings under their
  // loaded numbers (after a reset, those of the state read), then buildings
  // added in the window, then the empty slot. ChangeEditor keeps which loaded
  // building each entry stands for.
  // Class "A", "B", "L", "M", or "N" for a building cleared in the window.
  std::int32_t EditBuildingCount = 0;
  common::Table<std::int32_t> EditBuildingVertexCount;
  common::Table<common::VertexRow> EditBuildingX, EditBuildingY;
  common::Table<std::string> EditBuildingClass;

  // Tree polygons: "Z1" tree belt, "Z2" green area, "N" not used; the last
  // entry is the empty slot.
  std::int32_t EditTreeCount = 0;
  common::Table<std::int32_t> EditTreeVertexCount;
  common::Table<common::VertexRow> EditTreeX, EditTreeY;
  common::Table<std::string> EditTreeClass;

  // One row per tree polygon and protected cell (for a green area: per green
  // cell). I and J hold the fire-source cell as loaded (0 in rows added in the
  // window); the rebuild finds the fire-source cells again.
  std::int32_t EditTreePosCount = 0;
  common::Table<std::int32_t> EditTreePosTreeNo, EditTreePosK, EditTreePosL, EditTreePosI, EditTreePosJ;
  common::Table<double> EditTreePosHeight, EditTreePosWidth, EditTreePosDistance;
  common::Table<std::int16_t> EditTreePosShieldRate;

  // The pictures carried into the new state (the aerial photo empty for none)
  // and the network files of the state loaded when the window opened.
  std::filesystem::path EditBackgroundPath;
  std::filesystem::path EditAerialPhotoPath;
  std::filesystem::path SourceIntersectionPath;
  std::filesystem::path SourceRoadPath;

  // Sizes the tables for `count` entries (1-based, value-initialised).
  void SizeBuildings(std::int32_t count);
  void SizeTrees(std::int32_t count);
  void SizeTreePositions(std::int32_t count);
};

// One row of the tree-position table, all nine columns.
struct TreePosRow {
  std::int32_t TreeNo = 0, K = 0, L = 0, I = 0, J = 0;
  double Height = 0, Width = 0, Distance = 0;
  std::int16_t ShieldRate = 0;
  bool operator==(const TreePosRow&) const = default;
};
// The rows of the window's table, or of loaded tables, in order.
std::vector<TreePosRow> TreePosRows(const EditTables& t);
std::vector<TreePosRow> TreePosRows(const common::DistrictTables& t);
void SetTreePosRows(EditTables& t, const std::vector<TreePosRow>& rows);

// What an outline frame has selected: the entry of its number list (0 none),
// the vertex number and the number of entries of its vertex list, and the
// class option (-1 none).
struct OutlineSelection {
  std::int32_t item = 0, vertex = 0, entries = 0;
  bool vertexEnabled = false;
  int option = 0;
};

// The window's building or tree table through references, so that the code
// that sizes, fills, grows and shrinks one serves both.
struct EditPolygons {
  std::int32_t& count;
  common::Table<std::int32_t>& vertexCount;
  common::Table<common::VertexRow>& x;
  common::Table<common::VertexRow>& y;
  common::Table<std::string>& cls;

  // `n` entries (1-based, value-initialised).
  void Size(std::int32_t n);
  // A new empty slot after the last entry.
  void AppendSlot();
  // Entry n removed; the entries after it move down one place.
  void Erase(std::int32_t n);
  // Entry n emptied: no vertices, no class.
  void Empty(std::int32_t n);
};
EditPolygons EditBuildings(EditTables& t);
EditPolygons EditTrees(EditTables& t);

// Loaded or read buildings or trees, the same way.
struct LoadedPolygons {
  const common::Table<std::int32_t>& vertexCount;
  const common::Table<common::VertexRow>& x;
  const common::Table<common::VertexRow>& y;
  const common::Table<std::string>& cls;
};
LoadedPolygons LoadedBuildings(const common::DistrictTables& t);
LoadedPolygons LoadedTrees(const common::DistrictTables& t);

// The window's table from loaded or read polygons: entries 1..count copied
// with vertex count, vertices and class, and the empty slot after them.
void TakePolygons(EditPolygons e, const LoadedPolygons& from, std::int32_t count);

// The window's tables as it opens on the loaded state: the buildings and tree
// polygons copied with an empty slot after them; of several loaded
// tree-position rows with the same tree number and protected cell (one per
// fire-source cell) only the first; the pictures of the state folder (the
// background the main window shows when the state folder has none) and its
// network files.
EditTables OpenEditTables(const simulator::Model& model);

}  // namespace data_change
