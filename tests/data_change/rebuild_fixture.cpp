/*
 * Builds the small state on disk that the data-change tests load, plus helpers derived from it.
 * LoadedState writes a 4 x 3 mesh with four buildings, two tree belts and four tree-position rows
 * through the state folder builder. It then runs building division and block-link building on the
 * written folder and reads the result back through Load. SessionEdits and
 * InitialWithLeftOutBuilding start from that loaded model to make edited tables or a second state
 * folder, and Listing gives a folder's contents in a form two folders can be compared by.
 */
#include "tests/data_change/rebuild_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cores/block_links.h"
#include "mesh_division/finish.h"
#include "platform/files/files.h"
#include "simulator/scenario/loader.h"
#include "store/table_files.h"

namespace rebuild_fixture {

namespace fs = std::filesystem;

namespace {

// Both rows are zeroed first so no vertex of a longer earlier outline survives; points then go
// from index 1, leaving index 0 at zero because the tables count from one (four points fill 1..4).
void SetPolygon(common::VertexRow& x, common::VertexRow& y, const std::vector<std::pair<double, double>>& points) {
  x.fill(0);
  y.fill(0);
  for (std::size_t v = 0; v < points.size(); ++v) {
    x[v + 1] = points[v].first;
    y[v + 1] = points[v].second;
  }
}

// Vertices go top-left, top-right, bottom-right, bottom-left.
std::vector<std::pair<double, double>> Box(double left, double top, double right, double bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};  // clockwise on screen
}

}  // namespace

// EXPECT_TRUE rather than ASSERT, so a failed load is reported with its code and last notice text
// but the model is still returned.
simulator::Model Load(const fs::path& statusFile) {
  simulator::Model model;
  const simulator::LoadResult r = simulator::LoadDataFolder(model, statusFile);
  EXPECT_TRUE(r.Succeeded()) << r.Code << " " << (r.Notices.empty() ? "" : r.Notices.back().Text);
  return model;
}

simulator::Model LoadedState(const fs::path& base) {
  sim_fixture::StateFolderBuilder b(base);
  common::DistrictTables& t = b.Tables;
  // Whatever the builder already held in its tables is discarded before the fixture's values are
  // set.
  t = common::DistrictTables{};
  t.MeshColumns = 4;
  t.MeshRows = 3;
  t.MeshWidth = 10;
  const std::vector<std::pair<std::vector<std::pair<double, double>>, std::string>> buildings = {
      {Box(4, 4, 16, 16), "A"}, {Box(24, 4, 56, 16), "A"}, {Box(64, 24, 76, 36), "B"}, {Box(4, 44, 16, 56), "L"}};
  t.SizeBuildings(static_cast<std::int32_t>(buildings.size()));
  for (std::size_t k = 0; k < buildings.size(); ++k) {
    t.BuildingVertexCount[k + 1] = static_cast<std::int32_t>(buildings[k].first.size());
    SetPolygon(t.BuildingX[k + 1], t.BuildingY[k + 1], buildings[k].first);
    t.BuildingClass[k + 1] = buildings[k].second;
  }
  // Every cell starts as class "N" with zero coverage and rates; the 12 block slots are one per
  // cell of the 4 x 3 mesh.
  t.MeshClass.Resize(4, 3, "N");
  t.MeshCoverage.Resize(4, 3, 0.0);
  t.MeshRateA.Resize(4, 3, 0.0);
  t.MeshRateB.Resize(4, 3, 0.0);
  t.MeshRateC.Resize(4, 3, 0.0);
  common::SizeTable(t.MeshBlocks, 12, common::CellBlockSlots{});
  t.SizeBlocks(0);
  t.SizeBlockLinks(0);

  t.SizeTrees(2);
  t.TreeVertexCount[1] = 4;
  SetPolygon(t.TreeX[1], t.TreeY[1], Box(24, 44, 36, 56));
  t.TreeClass[1] = "Z1";
  t.TreeVertexCount[2] = 4;
  SetPolygon(t.TreeX[2], t.TreeY[2], Box(44, 44, 76, 56));
  t.TreeClass[2] = "Z2";
  struct Row {
    int tree, k, l, i, j;
    double distance, height, width;
    int rate;
  };
  // The first two rows share tree 1 and cell (1,2) and differ only in i and j; these are the
  // duplicate rows the editor tests expect opening to drop and a reset to keep.
  const std::vector<Row> rows = {{1, 1, 2, 1, 1, 5, 3, 2.5, 80},
                                 {1, 1, 2, 1, 3, 5, 3, 2.5, 80},
                                 {2, 3, 3, 3, 3, 1, 6, 10, 80},
                                 {2, 4, 3, 4, 3, 1, 6, 10, 80}};
  t.SizeTreePositions(static_cast<std::int32_t>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t k = r + 1;
    t.TreePosTreeNo[k] = rows[r].tree;
    t.TreePosK[k] = rows[r].k;
    t.TreePosL[k] = rows[r].l;
    t.TreePosI[k] = rows[r].i;
    t.TreePosJ[k] = rows[r].j;
    t.TreePosDistance[k] = rows[r].distance;
    t.TreePosHeight[k] = rows[r].height;
    t.TreePosWidth[k] = rows[r].width;
    t.TreePosShieldRate[k] = static_cast<std::int16_t>(rows[r].rate);
  }
  // The folder must be written before the next steps, because division and the link file work on
  // the written state folder that Load then reads.
  const fs::path status = b.Write();

  // Steps 5 and 6 of the data program on the written folder.
  mesh_division::DivideAllBuildings(t, 2, b.StateFolder());
  cores::BlockLinkOptions options;
  options.autoCreation = true;
  cores::BuildBlockLinks(t, options);
  cores::WriteBlockLinkFile(b.StateFolder(), t);
  return Load(status);
}

void SetOutline(data_change::EditTables& e, int k, const std::vector<std::pair<double, double>>& points,
                const std::string& cls) {
  e.EditBuildingVertexCount[k] = static_cast<std::int32_t>(points.size());
  SetPolygon(e.EditBuildingX[k], e.EditBuildingY[k], points);
  e.EditBuildingClass[k] = cls;
}

// Edits are made on the tables opened from the loaded model: building 1 changes class, 2 gets a
// taller outline, 3 is cleared to "N", one building is added and one tree row appended.
data_change::EditTables SessionEdits(simulator::Model& loaded) {
  data_change::EditTables e = data_change::OpenEditTables(loaded);
  e.EditBuildingClass[1] = "L";
  // Anticlockwise on screen: top-left, bottom-left, bottom-right, top-right.
  SetOutline(e, 2, {{24, 4}, {24, 30}, {56, 30}, {56, 4}}, "A");
  e.EditBuildingClass[3] = "N";
  // The new building takes the empty slot, and a new empty slot follows.
  const std::int32_t slot = e.EditBuildingCount;
  // Sized to slot + 2 so indices up to slot + 1 exist: with a count of 5 the tables reach index 6,
  // the building goes into 5 and 6 stays the empty slot.
  e.EditBuildingVertexCount.resize(static_cast<std::size_t>(slot) + 2);
  e.EditBuildingX.resize(static_cast<std::size_t>(slot) + 2);
  e.EditBuildingY.resize(static_cast<std::size_t>(slot) + 2);
  e.EditBuildingClass.resize(static_cast<std::size_t>(slot) + 2);
  e.EditBuildingCount = slot + 1;
  SetOutline(e, slot, Box(0, 24, 12, 36), "A");

  // The tree belt also protects cell (4, 1).
  const std::int32_t rows = e.EditTreePosCount + 1;
  auto grow = [rows](auto& table) { table.resize(static_cast<std::size_t>(rows) + 1); };
  grow(e.EditTreePosTreeNo), grow(e.EditTreePosK), grow(e.EditTreePosL), grow(e.EditTreePosI), grow(e.EditTreePosJ);
  grow(e.EditTreePosHeight), grow(e.EditTreePosWidth), grow(e.EditTreePosDistance), grow(e.EditTreePosShieldRate);
  e.EditTreePosCount = rows;
  e.EditTreePosTreeNo[rows] = 1;
  e.EditTreePosK[rows] = 4;
  e.EditTreePosL[rows] = 1;
  e.EditTreePosHeight[rows] = 4;
  e.EditTreePosWidth[rows] = 1.5;
  e.EditTreePosDistance[rows] = 2;
  e.EditTreePosShieldRate[rows] = 60;

  // Fire starts: block 4 is the cleared building 3's, block 1 building 1's.
  loaded.FireStarts.assign(3, simulator::FireStart{});
  loaded.FireStarts[1] = simulator::FireStart{4, "B", 4, 2, "B", 0};
  loaded.FireStarts[2] = simulator::FireStart{1, "A", 1, 1, "A", 3};
  return e;
}

fs::path InitialWithLeftOutBuilding(const simulator::Model& loaded, const fs::path& folder) {
  fs::copy(loaded.StateFolder, folder, fs::copy_options::recursive);
  common::DistrictTables t;
  t.BuildingCount = loaded.BuildingCount + 1;
  t.BuildingVertexCount = loaded.BuildingVertexCount;
  t.BuildingX = loaded.BuildingX;
  t.BuildingY = loaded.BuildingY;
  t.BuildingClass = loaded.BuildingClass;
  common::VertexRow x{}, y{};
  SetPolygon(x, y, Box(24, 24, 36, 36));
  // Inserting at begin() + 2 makes the new outline building 2 (index 0 is unused), so the loaded
  // buildings 2..4 become 3..5.
  t.BuildingVertexCount.insert(t.BuildingVertexCount.begin() + 2, 4);
  t.BuildingX.insert(t.BuildingX.begin() + 2, x);
  t.BuildingY.insert(t.BuildingY.begin() + 2, y);
  t.BuildingClass.insert(t.BuildingClass.begin() + 2, "A");
  // Only the buildings file is replaced; every other file is the copy of the loaded folder.
  store::WriteTableFile(folder, common::DataFileCode::File_Buildings, t, store::FormatOptions::Simulator());
  return folder;
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  // Paths are relative to the folder, directories end in "/", and the sort removes any dependence
  // on the iterator's order.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = platform::PathText(fs::relative(entry.path(), folder));
    if (entry.is_directory()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rebuild_fixture
