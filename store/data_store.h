// The data program's shared state: the project fields of the open state, the
// paths picked in dialogs, the start-screen fields, the view state of the map
// windows, every data table (inherited from common::DistrictTables, so a table
// reads store.BuildingX[k][v]), the road network and the Petri-net tables
// (inherited from PetriNet and PetriSideTables).
// It is created empty (texts empty, numbers 0, tables unallocated) and lives for
// the whole run; the app hands it to every window by reference.
//
// ReadDataFile and WriteDataFile move one file between disk and the tables by
// its file code. Failures throw store::DataFileError (see data_files.h); a
// failed read leaves the store exactly as it was.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/codes.h"
#include "common/district.h"
#include "common/grid.h"
#include "store/data_files.h"
#include "store/petri_records.h"

namespace platform {
class FileSet;
}

namespace store {

using common::CellGrid;
using common::Table;

using common::Flag;
using common::kFalse;
using common::kTrue;

// A node of the data program's road network: the stored fields and the
// run-time fields of the road-network step (not stored in "交差点.csv").
struct EditorIntersection : common::IntersectionRow {
  Flag InView = 0;                     // -1 when in the visible part of the map
  std::vector<std::int32_t> RoadList;  // numbers of the roads meeting at the node, 1..RoadCount() (element 0 unused)
  std::int32_t RoadCount() const { return RoadList.empty() ? 0 : static_cast<std::int32_t>(RoadList.size()) - 1; }
  bool operator==(const EditorIntersection&) const = default;
};

// A road segment: the stored fields and the run-time fields of the road-network
// and Petri-net steps (not stored in "道路.csv").
struct EditorRoad : common::RoadRow {
  std::array<std::int32_t, 9> LaneEnds{};  // slots 1..8 (element 0 unused)
  double Angle = 0;                        // direction start -> end, radians
  bool operator==(const EditorRoad&) const = default;
};

// An evacuee point: the stored fields and its view flag (not stored in "避難.csv").
struct EvacueePoint : common::EvacueePoint {
  Flag InView = 0;
  bool operator==(const EvacueePoint&) const = default;
};

// The run-time link of an evacuee point to its hidden node: an EditorRoad record whose
// StartNode holds the evacuee point's number and EndNode the hidden node.
using EvacueeLink = EditorRoad;

// The Petri net of step 8 and its side tables are inherited (store.PlaceCount,
// store.Places, store.Households ...), so the Petri-net export works on them
// as on any other net.
struct DataStore : common::DistrictTables, PetriNet, PetriSideTables {
  // ---- project fields ----
  std::filesystem::path StatusFilePath;
  std::filesystem::path BaseFolder;   // as derived when code 0 is read, no trailing "/"
  std::filesystem::path StateFolder;  // no trailing "/"; every data file path is built from it
  std::string DataName;
  std::string StateName;
  std::string ImageType;  // extension of the background picture with its dot; empty before step 2
  std::int16_t CurrentStep = 0;
  std::int16_t FurthestStep = 0;
  std::int16_t PixelsPerMetre = 0;
  std::filesystem::path BackgroundPath;

  // ---- paths picked in dialogs ----
  std::filesystem::path ChosenFilePath;
  std::filesystem::path ExistingNetPath;

  // ---- start screen ----
  std::vector<std::string> DataFolderList;
  Flag AutoCreationFlag = kFalse;
  std::int32_t AutoCreationMeshWidth = 0;

  // ---- view state of the map windows ----
  float Zoom = 0;
  std::int32_t ScrollX = 0, ScrollY = 0;
  std::int32_t CursorX = 0, CursorY = 0;

  // ---- visible cell range of the mesh windows (steps 4 to 7) ----
  std::int32_t ViewFirstColumn = 0, ViewLastColumn = 0;
  std::int32_t ViewFirstRow = 0, ViewLastRow = 0;

  // ---- data tables beyond the shared ones ----
  Table<Flag> MeshBlockCheck;  // per CellNo; written as the check column of "メッシュ＿ブロック.csv"

  // ---- road network ----
  std::int32_t IntersectionCount = 0;
  Table<EditorIntersection> Intersections;
  std::int32_t RoadCount = 0;
  Table<EditorRoad> Roads;
  std::int32_t EvacueePointCount = 0;
  Table<EvacueePoint> EvacueePoints;
  Table<EvacueeLink> EvacueeLinks;  // made at run time, never read: link k belongs to evacuee point k
  std::int32_t EvacueeLinkCount() const { return static_cast<std::int32_t>(EvacueeLinks.Count()); }
  Table<double> BuildingCentreX, BuildingCentreY;
  Table<Flag> BuildingInView;
};

// Reads the file of `code` into the store, the data program's way:
//   0: StatusFilePath -> DataName, StateName, ImageType, CurrentStep,
//      FurthestStep, PixelsPerMetre, and BaseFolder and StateFolder derived
//      from StatusFilePath (DeriveFolders);
//   1 to 8: StateFolder/<file> with the counts the caller set (ReadTableFile,
//      shares rounded to three decimals on reading; the mesh layout checked
//      against PixelsPerMetre, CheckMeshSize);
//   11, 12, 13: IntersectionCount, RoadCount, EvacueePointCount rows into the
//      stored fields of Intersections, Roads, EvacueePoints (the run-time
//      fields of existing records are kept). Road ends and evacuee references
//      are checked against the counts that are loaded (above 0); what ties
//      the three files together is checked apart, once they are read
//      (CheckRoadEnds, CheckEvacueeLinks in network_files.h). Running out of
//      memory is the file's error.
// The counts are never changed. Codes 9, 10 and any other value do nothing.
// Throws DataFileError; on failure nothing in the store has changed.
void ReadDataFile(DataStore& store, common::DataFileCode code);

// Writes the file of `code` from the store: code 0 to StatusFilePath (the six
// status fields; BaseFolder and StateFolder are neither used nor changed),
// others to StateFolder/<file> (the check column of "メッシュ＿ブロック.csv" from
// MeshBlockCheck as #TRUE#/#FALSE#). Codes 9, 10 and others write nothing.
// Throws DataFileError; the previous file then stays whole.
void WriteDataFile(DataStore& store, common::DataFileCode code);

// Records a move between steps: CurrentStep becomes `current`, FurthestStep
// becomes `furthest` (as given: a caller that only raises it passes the larger
// of the two) and the status file is written (code 0). When the write fails,
// both are put back as they were, so the store never says a step the file does
// not, and the error passes on (DataFileError; the previous file stays whole).
void RecordSteps(DataStore& store, std::int16_t current, std::int16_t furthest);
// The same where the status file is written by `write`, with the new steps in
// the store (as when it is replaced together with other files): when `write`
// throws, both steps are put back and the exception passes on.
void RecordSteps(DataStore& store, std::int16_t current, std::int16_t furthest, const std::function<void()>& write);

// Stages the status file (code 0) with the store's steps as they stand in
// `set`, to be replaced together with the set's other files. Throws
// DataFileError when the store has no status file path.
void StageStatusFile(platform::FileSet& set, const DataStore& store);

// Empties every shared table (district tables, cell check column, road
// network, building centres, Petri net) and keeps the project fields, the
// dialog paths, the start-screen fields and the view state. A step window
// reads a file only while its table is empty, so opening or creating another
// data set in the same run starts from here.
void ClearDataTables(DataStore& store);

// Counts the rows of the file of `code` (DataRowCount) and reads it, setting
// its count variable only on success: codes 2, 3, 7, 8, 11, 12, 13. Other codes
// are read as ReadDataFile reads them (6 with BlockCount). For the step
// windows that open a file while its table is still empty.
void LoadDataFile(DataStore& store, common::DataFileCode code);

}  // namespace store
