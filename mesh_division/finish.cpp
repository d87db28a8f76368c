/*
 * Completes a division and saves it. DivideAllBuildings divides every building afresh.
 * DivideChangedBuildings copies the blocks of buildings whose outline matches the initial state
 * and divides only the others. Both finish in FinishDivision, which compacts the block table, then
 * stages the block, cell-slot and mesh-property files one after another, reading each back before
 * the next step uses it. It commits them together with the removal of the block link file; on any
 * exception it rolls back the set and empties the block tables. ChangedDivisionObstacle reports
 * ahead of time why the changed-only path would be refused.
 */
#include "mesh_division/finish.h"

#include <optional>
#include <string>

#include "common/codes.h"
#include "platform/files/file_set.h"
#include "store/data_files.h"
#include "store/set_rules.h"
#include "store/staged_files.h"
#include "store/table_files.h"

namespace mesh_division {

namespace {

// These are the files a division rewrites or removes. Each path is checked before anything is
// staged.
constexpr common::DataFileCode kBlocks = common::DataFileCode::File_Blocks;
constexpr common::DataFileCode kMeshBlocks = common::DataFileCode::File_MeshBlocks;
constexpr common::DataFileCode kMeshProperties = common::DataFileCode::File_MeshProperties;
constexpr common::DataFileCode kBlockLinks = common::DataFileCode::File_BlockLinks;

namespace fs = std::filesystem;

// Work folders of earlier versions of the division's save.
const char* const kOldStaging = ".division-new";
const char* const kOldBackup = ".division-old";

}  // namespace

// Keeps blocks with three or more vertices and shifts them down in order, which renumbers them: if
// block 2 of blocks 1 to 4 is empty, blocks 3 and 4 become 2 and 3.
void DropEmptyBlocks(common::DistrictTables& t) {
  std::int32_t kept = 0;
  for (std::int32_t b = 1; b <= t.BlockCount; ++b) {
    if (t.BlockVertexCount[b] <= 2) continue;
    ++kept;
    // Until the first dropped block, kept equals b and the row is already in place.
    if (kept == b) continue;
    t.BlockBuildingNo[kept] = t.BlockBuildingNo[b];
    t.BlockVertexCount[kept] = t.BlockVertexCount[b];
    t.BlockX[kept] = t.BlockX[b];
    t.BlockY[kept] = t.BlockY[b];
    t.BlockClass[kept] = std::move(t.BlockClass[b]);
    t.BlockArea[kept] = t.BlockArea[b];
  }
  t.BlockCount = kept;
  // Columns are cut to kept + 1 entries, counting the unused index 0.
  const auto size = static_cast<std::size_t>(kept) + 1;
  t.BlockBuildingNo.resize(size);
  t.BlockVertexCount.resize(size);
  t.BlockX.resize(size);
  t.BlockY.resize(size);
  t.BlockClass.resize(size);
  t.BlockArea.resize(size);
}

RegistrationReport FinishDivision(common::DistrictTables& t, int pixelsPerMetre,
                                  const std::filesystem::path& stateFolder) {
  const auto options = store::FormatOptions::DataProgram();
  std::error_code ec;
  // A missing folder throws. So does any of the four paths that holds something other than a
  // regular file; a link is judged by itself, not by its target. Both checks happen before
  // anything is written.
  if (!fs::is_directory(stateFolder, ec)) throw store::DataFileError(stateFolder, "フォルダがありません");
  for (common::DataFileCode code : {kBlocks, kMeshBlocks, kMeshProperties, kBlockLinks}) {
    const fs::path file = store::DataFilePath(stateFolder, code);
    if (fs::exists(fs::symlink_status(file, ec)) && !fs::is_regular_file(fs::symlink_status(file, ec)))
      throw store::DataFileError(file, "ファイルではないものがあるため書き込めません");
  }
  // The error code is ignored, so a failed removal passes silently.
  fs::remove_all(stateFolder / kOldStaging, ec);
  fs::remove_all(stateFolder / kOldBackup, ec);
  // The three files of a division are written into a staged set, read back
  // from there, and then replace the old ones together with the removal of
  // the stale link file, as one change.
  platform::FileSet set(stateFolder, store::StateFolderRule());
  RegistrationReport report;
  fs::path staging;
  try {
    // The first staged file has the staging folder made: a folder another
    // program holds, or a key that cannot be used, is told as every save
    // tells it (store::StageDataFile).
    auto stage = [&](common::DataFileCode code) {
      // Each call records the staging folder, which is used both to read files back and to rename
      // errors.
      store::StageDataFile(set, store::DataFilePath(stateFolder, code), [&](const fs::path& folder) {
        staging = folder;
        store::WriteTableFile(folder, code, t, options);
      });
    };
    // Dropped before the block file is written, so the file and the registration below share one
    // numbering.
    DropEmptyBlocks(t);
    stage(kBlocks);
    // Reloaded from the staged file, so registration works on the blocks as stored.
    store::LoadTableFile(staging, kBlocks, t, options);

    const auto cells = static_cast<std::size_t>(t.MeshColumns) * static_cast<std::size_t>(t.MeshRows);
    common::SizeTable(t.MeshBlocks, cells, common::CellBlockSlots{});
    report = RegisterAllBlocks(t, pixelsPerMetre);
    stage(kMeshBlocks);
    // The slot table is sized again and read back from the staged file, so coverage uses the slots
    // as stored.
    common::SizeTable(t.MeshBlocks, cells, common::CellBlockSlots{});
    store::ReadTableFile(staging, kMeshBlocks, t, options);

    UpdateMeshCoverage(t);
    stage(kMeshProperties);
    store::ReadTableFile(staging, kMeshProperties, t, options);
    // Removed within the same set, so the link file goes only when the commit succeeds. Only after
    // that is the link table emptied.
    set.Remove(store::DataFilePath(stateFolder, kBlockLinks));
    store::CommitDataFiles(set);
  } catch (...) {
    set.RollBack();
    // The tables no longer match the files that stay: empty the blocks so
    // that the next opening of a step reads the files again.
    t.BlockCount = 0;
    ResetBlocks(t);
    try {
      // Rethrows the same exception. A DataFileError from the staging folder is replaced by one
      // with the same problem and position.
      throw;
    } catch (const store::DataFileError& e) {
      // Name the state's file, not the one in the staging folder.
      if (!staging.empty() && e.File().parent_path() == staging)
        throw store::DataFileError(stateFolder / e.File().filename(), e.Problem(), e.Line(), e.Row(), e.Column());
      throw;
    }
  }
  t.SizeBlockLinks(0);
  return report;
}

DivisionRunReport DivideAllBuildings(common::DistrictTables& t, int pixelsPerMetre,
                                     const std::filesystem::path& stateFolder,
                                     const std::function<void(std::int32_t, std::int32_t)>& progress) {
  ResetBlocks(t);
  // The grid is built once from the scale, width, columns and rows, and every building uses it.
  const DivisionGrid grid = MakeDivisionGrid(pixelsPerMetre, t.MeshWidth, t.MeshColumns, t.MeshRows);
  DivisionRunReport report;
  const std::int32_t count = t.BuildingCount;
  for (std::int32_t i = 1; i <= count; ++i) {
    // Buildings are divided in number order with the default clamp, so block numbers follow
    // building numbers.
    const BuildingDivision d = DivideBuilding(t, grid, i, pixelsPerMetre);
    if (d.outcome == DivisionOutcome::Clipped) report.clippedBuildings.push_back(i);
    if (d.outcome == DivisionOutcome::Failed) report.buildingFaults.emplace_back(i, d.fault);
    if (progress) progress(i, count);
  }
  report.registration = FinishDivision(t, pixelsPerMetre, stateFolder);
  return report;
}

std::filesystem::path InitialStateFolder(const std::filesystem::path& baseFolder, const std::string& dataName) {
  return baseFolder / dataName / "初期状態";
}

namespace {

// The initial state as the division of changed buildings needs it.
struct InitialState {
  common::DistrictTables tables;
  int pixelsPerMetre = 0;
};

// Reads the scale from the status file, then the mesh layout, buildings and blocks. Any read
// failure propagates.
InitialState ReadInitialState(const fs::path& folder) {
  const auto options = store::FormatOptions::DataProgram();
  InitialState s;
  const common::DataStatus status = store::ReadStatusFile(folder / "データ作成状況.csv");
  s.pixelsPerMetre = status.PixelsPerMetre;
  store::ReadTableFile(folder, common::DataFileCode::File_MeshLayout, s.tables, options);
  store::LoadTableFile(folder, common::DataFileCode::File_Buildings, s.tables, options);
  store::LoadTableFile(folder, kBlocks, s.tables, options);
  return s;
}

std::optional<std::string> LayoutDifference(const common::DistrictTables& current, int pixelsPerMetre,
                                            const InitialState& initial) {
  const auto& i = initial.tables;
  // Columns, rows, width and scale must all match, because copied blocks keep their initial
  // vertices.
  if (i.MeshColumns != current.MeshColumns || i.MeshRows != current.MeshRows || i.MeshWidth != current.MeshWidth ||
      initial.pixelsPerMetre != pixelsPerMetre) {
    return "初期状態のメッシュ（" + std::to_string(i.MeshColumns) + "列×" + std::to_string(i.MeshRows) + "行、幅" +
           std::to_string(i.MeshWidth) + "m、1メートル" + std::to_string(initial.pixelsPerMetre) +
           "ピクセル）が現在のメッシュ（" + std::to_string(current.MeshColumns) + "列×" +
           std::to_string(current.MeshRows) + "行、幅" + std::to_string(current.MeshWidth) + "m、1メートル" +
           std::to_string(pixelsPerMetre) + "ピクセル）と異なるため、変更箇所だけの分割はできません。";
  }
  return std::nullopt;
}

// Exact comparison of the count and of each coordinate in order. The same points starting at
// another vertex count as a changed outline.
bool SameOutline(const common::DistrictTables& a, std::int32_t i, const common::DistrictTables& b, std::int32_t j) {
  const int n = a.BuildingVertexCount[i];
  if (n != b.BuildingVertexCount[j]) return false;
  for (int v = 1; v <= n; ++v)
    if (a.BuildingX[i][v] != b.BuildingX[j][v] || a.BuildingY[i][v] != b.BuildingY[j][v]) return false;
  return true;
}

}  // namespace

std::optional<std::string> ChangedDivisionObstacle(const common::DistrictTables& current, int pixelsPerMetre,
                                                   const std::filesystem::path& initialFolder) {
  try {
    // Same reading and comparison as DivideChangedBuildings, but the refusal comes back as text.
    // nullopt means the changed-only path can go ahead.
    return LayoutDifference(current, pixelsPerMetre, ReadInitialState(initialFolder));
  } catch (const store::DataFileError& e) {
    return std::string("初期状態のデータが読み込めないため、変更箇所だけの分割はできません。\r\n") +
           platform::ExceptionText(e);
  }
}

ChangedDivisionReport DivideChangedBuildings(common::DistrictTables& t, int pixelsPerMetre,
                                             const std::filesystem::path& stateFolder,
                                             const std::filesystem::path& initialFolder,
                                             const std::function<void(std::int32_t, std::int32_t)>& progress) {
  InitialState initial;
  try {
    // A read failure becomes a refusal with the same message that ChangedDivisionObstacle gives.
    initial = ReadInitialState(initialFolder);
  } catch (const store::DataFileError& e) {
    throw ChangedDivisionRefused(
        std::string("初期状態のデータが読み込めないため、変更箇所だけの分割はできません。\r\n") +
        platform::ExceptionText(e));
  }
  if (auto difference = LayoutDifference(t, pixelsPerMetre, initial)) throw ChangedDivisionRefused(*difference);
  const common::DistrictTables& init = initial.tables;

  const std::int32_t count = t.BuildingCount;
  ChangedDivisionReport report;
  // Indexed by current building number, with 0 meaning no match. The first initial building with
  // the same outline wins; for example, matched[5] = 8.
  report.matched.assign(static_cast<std::size_t>(count) + 1, 0);
  for (std::int32_t i = 1; i <= count; ++i) {
    for (std::int32_t j = 1; j <= init.BuildingCount; ++j) {
      if (SameOutline(t, i, init, j)) {
        report.matched[static_cast<std::size_t>(i)] = j;
        break;
      }
    }
  }

  const DivisionGrid grid = MakeDivisionGrid(pixelsPerMetre, t.MeshWidth, t.MeshColumns, t.MeshRows);
  // BlockCount is zeroed before the reset; blocks are then rebuilt one building at a time.
  t.BlockCount = 0;
  ResetBlocks(t);
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::int32_t j = report.matched[static_cast<std::size_t>(i)];
    if (j != 0) {
      const std::string& cls = t.BuildingClass[i];
      // If the class is unchanged, copied blocks keep their initial class; otherwise every block
      // takes the building's current class.
      const bool sameClass = cls == init.BuildingClass[j];
      // Each block of initial building j is copied with its vertices, count and area unchanged,
      // renumbered to building i, and appended after growing the columns to b + 1.
      for (std::int32_t r = 1; r <= init.BlockCount; ++r) {
        if (init.BlockBuildingNo[r] != j) continue;
        const std::int32_t b = t.BlockCount + 1;
        const auto need = static_cast<std::size_t>(b) + 1;
        t.BlockBuildingNo.resize(need);
        t.BlockVertexCount.resize(need);
        t.BlockX.resize(need, common::VertexRow{});
        t.BlockY.resize(need, common::VertexRow{});
        t.BlockClass.resize(need);
        t.BlockArea.resize(need);
        t.BlockCount = b;
        t.BlockBuildingNo[b] = i;
        t.BlockVertexCount[b] = init.BlockVertexCount[r];
        t.BlockArea[b] = init.BlockArea[r];
        t.BlockX[b] = init.BlockX[r];
        t.BlockY[b] = init.BlockY[r];
        t.BlockClass[b] = sameClass ? init.BlockClass[r] : cls;
      }
    } else {
      // Only unmatched buildings are cut, with the NearOnly clamp instead of the full run's
      // default.
      const BuildingDivision d = DivideBuilding(t, grid, i, pixelsPerMetre, EdgeClamp::NearOnly);
      if (d.outcome == DivisionOutcome::Clipped) report.clippedBuildings.push_back(i);
      if (d.outcome == DivisionOutcome::Failed) report.buildingFaults.emplace_back(i, d.fault);
    }
    if (progress) progress(i, count);
  }
  // Compacts, registers and saves exactly as a full run does.
  report.registration = FinishDivision(t, pixelsPerMetre, stateFolder);
  return report;
}

}  // namespace mesh_division
