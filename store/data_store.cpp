/*
 * Moves the data program's files between disk and the shared DataStore, one file code at a time.
 * ReadDataFile and LoadDataFile send each code to one of four readers: the status reader, a
 * road-network reader, the mesh-layout reader or the generic table reader. The network readers
 * build fresh tables of stored fields, and AssignStoredFields then copies those into the store's
 * extended records, so run-time fields survive. WriteDataFile sends codes the same way for
 * writing. RecordSteps and StageStatusFile keep CurrentStep and FurthestStep matching the status
 * file. Every data-file path is built from StateFolder, so code 0 must be read before any other
 * code works.
 */
#include "store/data_store.h"

#include "common/restore_on_failure.h"
#include "store/csv_common.h"
#include "store/csv_reader.h"
#include "store/network_files.h"
#include "store/staged_files.h"
#include "store/table_files.h"

namespace store {

namespace fs = std::filesystem;
using common::DataFileCode;

namespace {

// One set of format options shared by every table read and write below, so a file is read back in
// the format it was written.
constexpr FormatOptions kOptions = FormatOptions::DataProgram();

// Throws DataFileError naming the file of `code` while StateFolder is empty, as it is before code
// 0 has been read; callers run it before any path is built from the folder.
void NeedStateFolder(const DataStore& store, DataFileCode code) {
  if (store.StateFolder.empty()) {
    throw DataFileError(fs::path(std::string(common::DataFileName(code))), "状態フォルダが決まっていません");
  }
}

// Reads the status file and derives both folders into locals first; the store is touched only
// after both calls return, so a throw from either leaves every field as it was.
void ReadStatus(DataStore& store) {
  if (store.StatusFilePath.empty()) throw DataFileError(fs::path(), "データ作成状況ファイルが指定されていません");
  common::DataStatus status = ReadStatusFile(store.StatusFilePath);
  // DeriveFolders takes DataName and StateName from the status just read, so it has to run before
  // those strings are moved out below.
  StatusFolders folders = DeriveFolders(store.StatusFilePath, status.DataName, status.StateName);
  store.DataName = std::move(status.DataName);
  store.StateName = std::move(status.StateName);
  store.ImageType = std::move(status.ImageType);
  store.CurrentStep = status.CurrentStep;
  store.FurthestStep = status.FurthestStep;
  store.PixelsPerMetre = status.PixelsPerMetre;
  store.BaseFolder = std::move(folders.BaseFolder);
  store.StateFolder = std::move(folders.StateFolder);
}

}  // namespace

// Builds a default store and moves across only the project, dialog, start-screen and view fields.
// Assigning it back clears every table, count and Petri-net field in one step, so any field added
// to DataStore is cleared unless it is listed here.
void ClearDataTables(DataStore& store) {
  DataStore fresh;
  fresh.StatusFilePath = std::move(store.StatusFilePath);
  fresh.BaseFolder = std::move(store.BaseFolder);
  fresh.StateFolder = std::move(store.StateFolder);
  fresh.DataName = std::move(store.DataName);
  fresh.StateName = std::move(store.StateName);
  fresh.ImageType = std::move(store.ImageType);
  fresh.CurrentStep = store.CurrentStep;
  fresh.FurthestStep = store.FurthestStep;
  fresh.PixelsPerMetre = store.PixelsPerMetre;
  fresh.BackgroundPath = std::move(store.BackgroundPath);
  fresh.ChosenFilePath = std::move(store.ChosenFilePath);
  fresh.ExistingNetPath = std::move(store.ExistingNetPath);
  fresh.DataFolderList = std::move(store.DataFolderList);
  fresh.AutoCreationFlag = store.AutoCreationFlag;
  fresh.AutoCreationMeshWidth = store.AutoCreationMeshWidth;
  fresh.Zoom = store.Zoom;
  fresh.ScrollX = store.ScrollX;
  fresh.ScrollY = store.ScrollY;
  fresh.CursorX = store.CursorX;
  fresh.CursorY = store.CursorY;
  fresh.ViewFirstColumn = store.ViewFirstColumn;
  fresh.ViewLastColumn = store.ViewLastColumn;
  fresh.ViewFirstRow = store.ViewFirstRow;
  fresh.ViewLastRow = store.ViewLastRow;
  store = std::move(fresh);
}

namespace {

// The mesh layout, checked against the store's scale (CheckMeshSize) before
// it replaces the store's.
void ReadMeshLayout(DataStore& store) {
  // The layout goes into a separate DistrictTables, so a file that fails to read or fails
  // CheckMeshSize leaves the store's MeshColumns, MeshRows and MeshWidth unchanged; only those
  // three are copied out.
  common::DistrictTables layout;
  ReadTableFile(store.StateFolder, DataFileCode::File_MeshLayout, layout, kOptions);
  CheckMeshSize(store.StateFolder, layout, store.PixelsPerMetre);
  store.MeshColumns = layout.MeshColumns;
  store.MeshRows = layout.MeshRows;
  store.MeshWidth = layout.MeshWidth;
}

// ReadDataFile, on `held` (the file's bytes read before) when given.
void ReadDataFileFrom(DataStore& store, DataFileCode code, csv::HeldBytes held) {
  // Codes outside the data-file range return at once, so callers may pass any value.
  if (!common::IsDataFileCode(static_cast<int>(code))) return;
  // Code 0 is handled before NeedStateFolder because reading it is what sets StateFolder.
  if (code == DataFileCode::File_Status) {
    ReadStatus(store);
    return;
  }
  NeedStateFolder(store, code);
  // The network records are larger than the rows read: running out of memory
  // while they are sized is the file's error too.
  const fs::path path = DataFilePath(store.StateFolder, code);
  // Each network reader returns a complete table, and AssignStoredFields runs only after it
  // returns, so a throw partway through leaves the store's table as it was; the count fields are
  // passed in and never written.
  switch (code) {
    case DataFileCode::File_Intersections:
      csv::GuardMemory(path, [&] {
        AssignStoredFields(store.Intersections,
                           ReadIntersectionFile(store.StateFolder, store.IntersectionCount, std::move(held)));
      });
      break;
    case DataFileCode::File_Roads:
      csv::GuardMemory(path, [&] {
        // Road ends are checked against IntersectionCount and evacuee references against
        // BuildingCount, RoadCount and IntersectionCount, so these counts must already hold the
        // values of the loaded files.
        AssignStoredFields(store.Roads,
                           ReadRoadFile(store.StateFolder, store.RoadCount, store.IntersectionCount, std::move(held)));
      });
      break;
    case DataFileCode::File_Evacuees:
      csv::GuardMemory(path, [&] {
        AssignStoredFields(store.EvacueePoints,
                           ReadEvacueeFile(store.StateFolder, store.EvacueePointCount, store.BuildingCount,
                                           store.RoadCount, store.IntersectionCount, std::move(held)));
      });
      break;
    case DataFileCode::File_MeshLayout:
      ReadMeshLayout(store);
      break;
    default:
      // The store itself is passed as the tables to fill, together with any held bytes.
      ReadTableFile(store.StateFolder, code, store, kOptions, std::move(held));
      break;
  }
}

}  // namespace

// Passes no held bytes, so the file is read from disk.
void ReadDataFile(DataStore& store, DataFileCode code) { ReadDataFileFrom(store, code, std::nullopt); }

namespace {

// The six fields of the status file; throws when the store has no status file.
common::DataStatus StatusOf(const DataStore& store) {
  // The empty-path check comes first, so neither WriteDataFile nor StageStatusFile gets as far as
  // writing to an empty path.
  if (store.StatusFilePath.empty()) throw DataFileError(fs::path(), "データ作成状況ファイルが指定されていません");
  return {store.DataName,    store.StateName,    store.ImageType,
          store.CurrentStep, store.FurthestStep, store.PixelsPerMetre};
}

}  // namespace

// Sends codes the same way ReadDataFile does. StoredFields copies the network tables down to their
// stored record types because the writers take only stored rows; MeshBlockCheck is passed so the
// mesh-block table can write its check column.
void WriteDataFile(DataStore& store, DataFileCode code) {
  if (!common::IsDataFileCode(static_cast<int>(code))) return;
  if (code == DataFileCode::File_Status) {
    WriteStatusFile(store.StatusFilePath, StatusOf(store));
    return;
  }
  NeedStateFolder(store, code);
  switch (code) {
    case DataFileCode::File_Intersections:
      WriteIntersectionFile(store.StateFolder, StoredFields<common::IntersectionRow>(store.Intersections),
                            store.IntersectionCount);
      break;
    case DataFileCode::File_Roads:
      WriteRoadFile(store.StateFolder, StoredFields<common::RoadRow>(store.Roads), store.RoadCount);
      break;
    case DataFileCode::File_Evacuees:
      WriteEvacueeFile(store.StateFolder, StoredFields<common::EvacueePoint>(store.EvacueePoints),
                       store.EvacueePointCount);
      break;
    default:
      WriteTableFile(store.StateFolder, code, store, kOptions, &store.MeshBlockCheck);
      break;
  }
}

// Uses the code-0 write as the write step, so the status file receives the new steps.
void RecordSteps(DataStore& store, std::int16_t current, std::int16_t furthest) {
  RecordSteps(store, current, furthest, [&store] { WriteDataFile(store, DataFileCode::File_Status); });
}

// The new steps are stored before `write` runs because `write` reads them from the store. Example:
// steps 3 and 5, moved to 4 and 5; if the write throws, the store goes back to 3 and 5 and the
// error passes on.
void RecordSteps(DataStore& store, std::int16_t current, std::int16_t furthest, const std::function<void()>& write) {
  const std::int16_t oldCurrent = store.CurrentStep;
  const std::int16_t oldFurthest = store.FurthestStep;
  store.CurrentStep = current;
  store.FurthestStep = furthest;
  common::RestoreOnFailure restore([&] {
    store.CurrentStep = oldCurrent;
    store.FurthestStep = oldFurthest;
  });
  write();
}

// The status is captured once, then written into the staging folder under StatusFilePath's own
// file name, so it can replace that file together with the set's other files.
void StageStatusFile(platform::FileSet& set, const DataStore& store) {
  const common::DataStatus status = StatusOf(store);
  StageDataFile(set, store.StatusFilePath,
                [&](const fs::path& staging) { WriteStatusFile(staging / store.StatusFilePath.filename(), status); });
}

// For codes 11 to 13 the switch only picks the count field and leaves the loop to the row count
// below; every other code returns inside the switch.
void LoadDataFile(DataStore& store, DataFileCode code) {
  if (!common::IsDataFileCode(static_cast<int>(code))) return;
  std::int32_t* count = nullptr;
  switch (code) {
    case DataFileCode::File_Intersections:
      count = &store.IntersectionCount;
      break;
    case DataFileCode::File_Roads:
      count = &store.RoadCount;
      break;
    case DataFileCode::File_Evacuees:
      count = &store.EvacueePointCount;
      break;
    case DataFileCode::File_Status:
      ReadDataFile(store, code);
      return;
    case DataFileCode::File_MeshLayout:
      NeedStateFolder(store, code);
      ReadMeshLayout(store);
      return;
    default:  // the table files, codes 2 to 8
      NeedStateFolder(store, code);
      LoadTableFile(store.StateFolder, code, store, kOptions);
      return;
  }
  NeedStateFolder(store, code);
  // The file's rows are counted, and the lambda reads through ReadDataFileFrom with the bytes
  // already held, so the file is not opened a second time.
  ReadWithRowCount(DataFilePath(store.StateFolder, code), *count,
                   [&](csv::HeldBytes held) { ReadDataFileFrom(store, code, std::move(held)); });
}

}  // namespace store
