#include "mesh_division/finish.h"

#include "common/codes.h"
#include "store/data_files.h"

namespace mesh_division {

namespace {

constexpr int kBlocks = static_cast<int>(common::DataFileCode::File_Blocks);
constexpr int kMeshBlocks = static_cast<int>(common::DataFileCode::File_MeshBlocks);
constexpr int kMeshProperties = static_cast<int>(common::DataFileCode::File_MeshProperties);

// Keeps the blocks of more than two vertices, in order.
void DropEmptyBlocks(common::DistrictTables& t) {
  std::int32_t kept = 0;
  for (std::int32_t b = 1; b <= t.BlockCount; ++b) {
    if (t.BlockVertexCount[b] <= 2) continue;
    ++kept;
    if (kept == b) continue;
    t.BlockBuildingNo[kept] = t.BlockBuildingNo[b];
    t.BlockVertexCount[kept] = t.BlockVertexCount[b];
    t.BlockX[kept] = t.BlockX[b];
    t.BlockY[kept] = t.BlockY[b];
    t.BlockClass[kept] = std::move(t.BlockClass[b]);
    t.BlockArea[kept] = t.BlockArea[b];
  }
  t.BlockCount = kept;
  const auto size = static_cast<std::size_t>(kept) + 1;
  t.BlockBuildingNo.resize(size);
  t.BlockVertexCount.resize(size);
  t.BlockX.resize(size);
  t.BlockY.resize(size);
  t.BlockClass.resize(size);
  t.BlockArea.resize(size);
}

}  // namespace

RegistrationReport FinishDivision(common::DistrictTables& t, int pixelsPerMetre,
                                  const std::filesystem::path& stateFolder) {
  const auto options = store::FormatOptions::DataProgram();
  DropEmptyBlocks(t);
  store::WriteTableFile(stateFolder, kBlocks, t, options);
  store::LoadTableFile(stateFolder, kBlocks, t, options);

  const auto cells = static_cast<std::size_t>(t.MeshColumns) * static_cast<std::size_t>(t.MeshRows);
  common::SizeTable(t.MeshBlocks, cells, common::CellBlockSlots{});
  RegistrationReport report = RegisterAllBlocks(t, pixelsPerMetre);
  try {
    store::WriteTableFile(stateFolder, kMeshBlocks, t, options);
  } catch (...) {
    // The previous cell-slot file names the blocks of the previous block
    // file; beside the new one it would send the fire to the wrong blocks.
    std::error_code ignored;
    std::filesystem::remove(store::DataFilePath(stateFolder, kMeshBlocks), ignored);
    throw;
  }
  common::SizeTable(t.MeshBlocks, cells, common::CellBlockSlots{});
  store::ReadTableFile(stateFolder, kMeshBlocks, t, options);

  UpdateMeshCoverage(t);
  store::WriteTableFile(stateFolder, kMeshProperties, t, options);
  store::ReadTableFile(stateFolder, kMeshProperties, t, options);
  return report;
}

DivisionRunReport DivideAllBuildings(common::DistrictTables& t, int pixelsPerMetre,
                                     const std::filesystem::path& stateFolder,
                                     const std::function<void(std::int32_t, std::int32_t)>& progress) {
  ResetBlocks(t);
  const DivisionGrid grid = MakeDivisionGrid(pixelsPerMetre, t.MeshWidth, t.MeshColumns, t.MeshRows);
  DivisionRunReport report;
  const std::int32_t count = t.BuildingCount;
  for (std::int32_t i = 1; i <= count; ++i) {
    const DivisionFault fault = MeshDivision(t, grid, i, pixelsPerMetre);
    if (fault != DivisionFault::None) report.buildingFaults.emplace_back(i, fault);
    if (progress) progress(i, count);
  }
  report.registration = FinishDivision(t, pixelsPerMetre, stateFolder);
  return report;
}

}  // namespace mesh_division
