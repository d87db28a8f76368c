#include "simulator/scenario/loader.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "common/codes.h"
#include "common/vb.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/scenario/run_control.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/network_files.h"
#include "store/opening.h"
#include "store/table_files.h"

namespace simulator {

namespace fs = std::filesystem;
using platform::IsFile;

namespace {

const std::string kStatusName(common::kStatusFileName);

// A load that stops with a code. For a file that exists but cannot be used,
// `file` names it and `reason` says what is wrong with it.
struct LoadStop {
  int code;
  fs::path file;
  std::string reason;
};

std::string FileName(int code) { return std::string(common::DataFileName(common::ToDataFileCode(code))); }

// What is wrong with a data file, with its line, row and column but without
// the file name (the message shows the path on a line of its own).
std::string Reason(const store::DataFileError& e) {
  std::string text;
  if (e.Line() > 0) {
    text += std::to_string(e.Line()) + "行目";
    if (e.Row() > 0) text += "（データ" + std::to_string(e.Row()) + "件目）";
  }
  if (!e.Column().empty()) text += (text.empty() ? "列「" : "、列「") + e.Column() + "」";
  if (!text.empty()) text += ": ";
  return text + e.Problem();
}

// A data file that exists but cannot be used stops the load with the code of
// that file when it is a required one (1 to 6), so the user sees the same
// message as for a missing file plus the reason; the optional tree and
// road-network files have no failure code of their own and give kLoadBadFile.
LoadStop BadFile(const store::DataFileError& e) {
  int code = kLoadBadFile;
  for (int c = kLoadNoMeshLayout; c <= kLoadNoBlockLinks; ++c)
    if (e.File().filename() == fs::path(FileName(c))) code = c;
  return LoadStop{code, e.File(), Reason(e)};
}

// True when anything stands at the path, a link that leads nowhere included;
// a path that cannot be examined counts too, so the reader reports why.
bool Present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Reads a required data file; a missing file stops the load with its code.
// Whatever else stands at the path (a folder, a pipe, a device, a link loop)
// goes to the store's reader, which refuses it without blocking and says why.
void ReadRequired(const fs::path& folder, int code, common::DistrictTables& tables) {
  if (!Present(folder / FileName(code))) throw LoadStop{code, {}, {}};
  try {
    store::LoadTableFile(folder, common::ToDataFileCode(code), tables, store::FormatOptions::Simulator());
  } catch (const store::DataFileError& e) {
    throw BadFile(e);
  }
}

// The state folders of a data set: "初期状態" first, then every other sub-folder
// holding a status file, in name order. Hidden folders (work folders of saves
// and rebuilds among them) are never states. A folder that cannot be listed gives
// "初期状態" alone. The folder is read with opendir: the standard library's
// directory iterator ends the program when memory runs out while it opens a
// folder, where the load has to report it.
std::vector<std::string> ListStates(const fs::path& dataNameFolder) {
  std::vector<std::string> others;
  if (DIR* dir = opendir(dataNameFolder.c_str())) {
    struct Closer {
      DIR* dir;
      ~Closer() { closedir(dir); }
    } closer{dir};
    while (const dirent* entry = readdir(dir)) {
      const std::string file = entry->d_name;
      if (file.empty() || file[0] == '.') continue;
      const fs::path folder = dataNameFolder / file;
      std::error_code ec;
      if (!fs::is_directory(folder, ec)) continue;
      const std::string name = platform::PathText(folder.filename());
      if (name == common::StateKind::Initial) continue;
      if (IsFile(folder / kStatusName)) others.push_back(name);
    }
  }
  std::sort(others.begin(), others.end());
  std::vector<std::string> list{std::string(common::StateKind::Initial)};
  list.insert(list.end(), others.begin(), others.end());
  return list;
}

// Folder names taken from the path of the status file itself.
struct FolderNames {
  bool valid = false;
  std::string dataName, stateName;
  fs::path baseFolder, stateFolder;
};

FolderNames NamesFromPath(const fs::path& statusFilePath) {
  FolderNames names;
  const std::optional<store::StatusFilePlace> place = store::PlaceOfStatusFile(statusFilePath);
  if (!place || !store::IsSafeFolderName(place->StateName) || !store::IsSafeFolderName(place->DataName)) return names;
  names.dataName = place->DataName;
  names.stateName = place->StateName;
  names.baseFolder = place->BaseFolder;
  names.stateFolder = store::StateFolderPath(place->BaseFolder, place->DataName, place->StateName);
  names.valid = true;
  return names;
}

// ---- the stages of a load, each returning its part ----

// A load stopped at the question whether a status file that names other
// folders than the ones it lies in may take their names.
struct FolderNamesDiffer {};

// The status file, the folders it names (checked against its own place, with
// the user's consent to take the names from the folders) and its fields.
struct ProjectPart {
  common::DataStatus status;
  fs::path baseFolder;
  fs::path stateFolder;
};

// Without `takeFolderNames` a status file that names other folders stops the
// load (FolderNamesDiffer); with it the file takes the names of its folders.
ProjectPart ReadProject(const fs::path& statusFilePath, bool takeFolderNames, std::vector<Notice>& notices) {
  ProjectPart part;
  try {
    part.status = store::ReadStatusFile(statusFilePath);
  } catch (const store::DataFileError& e) {
    throw LoadStop{kLoadNoStatus, statusFilePath, Reason(e)};
  }
  common::DataStatus& status = part.status;
  // The folders the file lies in, which must bear the names it stores.
  bool derived = false;
  try {
    const store::StatusFolders folders = store::DeriveFolders(statusFilePath, status.DataName, status.StateName);
    part.baseFolder = folders.BaseFolder;
    part.stateFolder = folders.StateFolder;
    derived = true;
  } catch (const store::DataFileError&) {
    derived = false;
  }
  if (!derived) {
    if (!takeFolderNames) throw FolderNamesDiffer{};
    const FolderNames names = NamesFromPath(statusFilePath);
    if (!names.valid) throw LoadStop{kLoadNoStatus, statusFilePath, "フォルダ名をデータ名・状態名として使えません"};
    status.DataName = names.dataName;
    status.StateName = names.stateName;
    part.baseFolder = names.baseFolder;
    part.stateFolder = names.stateFolder;
    try {
      store::WriteStatusFile(statusFilePath, status);
    } catch (const store::DataFileError& e) {
      notices.push_back(Notice{std::string("データ作成状況.csvファイルを書き換えられませんでした。\r\n") +
                                   platform::ExceptionText(e) + "\r\n読み込みはフォルダ名のまま続けます。",
                               "注意！", NoticeIcon::Exclamation});
    }
  }
  if (status.PixelsPerMetre <= 0) {
    throw LoadStop{kLoadNoStatus, statusFilePath,
                   "2行目（データ1件目）、列「1メートルピクセル数」: " + std::to_string(status.PixelsPerMetre) +
                       " は1以上でなければなりません"};
  }
  return part;
}

// The six required data files (steps 3 to 6 of the data program).
// A pause between two files of a load, for the caller's `between`.
void Pause(const std::function<void()>& between) {
  if (between) between();
}

common::DistrictTables ReadRequiredTables(const fs::path& folder, const std::function<void()>& between) {
  common::DistrictTables tables;
  ReadRequired(folder, 1, tables);
  if (tables.MeshColumns == 0 || tables.MeshRows == 0) {
    // No cell to simulate; such a layout would also make the cell tables of the
    // other dimension as long as it says, whatever the files hold.
    throw LoadStop{kLoadNoMeshLayout, folder / FileName(1), "2行目（データ1件目）: メッシュ列数または行数が0です"};
  }
  Pause(between);
  // The other five are parsed at once on the work threads; the load
  // stops at the first of them, in order, that is missing or cannot be used.
  static constexpr common::DataFileCode kOthers[] = {
      common::DataFileCode::File_Buildings, common::DataFileCode::File_Blocks,
      common::DataFileCode::File_MeshProperties, common::DataFileCode::File_MeshBlocks,
      common::DataFileCode::File_BlockLinks};
  try {
    store::LoadTableFiles(folder, kOthers, tables, store::FormatOptions::Simulator());
  } catch (const store::DataFileError& e) {
    if (!Present(e.File())) throw LoadStop{BadFile(e).code, {}, {}};
    throw BadFile(e);
  }
  return tables;
}

// The map's cells are drawn and hit-tested in 32-bit pixels: a layout whose
// cell side or map they would not hold is refused, by the rule the data
// program reads layouts with (store::CheckMeshSize).
void CheckMapSize(const fs::path& folder, const common::DistrictTables& t, std::int32_t pixelsPerMetre) {
  try {
    store::CheckMeshSize(folder, t, pixelsPerMetre);
  } catch (const store::DataFileError& e) {
    throw BadFile(e);
  }
}

// Block areas by class for the legend shares.
struct ClassAreas {
  std::int64_t a = 0, l = 0, m = 0, b = 0, other = 0;
};

ClassAreas SumClassAreas(const common::DistrictTables& t) {
  ClassAreas areas;
  for (std::int32_t k = 1; k <= t.BlockCount; ++k) {
    const std::string& c = t.BlockClass[static_cast<std::size_t>(k)];
    const std::int64_t area = t.BlockArea[static_cast<std::size_t>(k)];
    if (c == "A")
      areas.a += area;
    else if (c == "L")
      areas.l += area;
    else if (c == "M")
      areas.m += area;
    else if (c == "B")
      areas.b += area;
    else
      areas.other += area;
  }
  return areas;
}

// The optional tree files, read into the tables' tree part; the polygon
// areas; then the references between all files and the cell values.
struct TreePart {
  int code = kLoadOk;
  bool available = false;
  Table<std::int32_t> areas;
};

TreePart ReadTrees(const fs::path& folder, common::DistrictTables& t, std::int16_t pixelsPerMetre) {
  TreePart part;
  try {
    if (!IsFile(folder / FileName(7))) {
      part.code = kLoadNoTreePolygons;
    } else {
      store::LoadTableFile(folder, common::DataFileCode::File_TreePolygons, t, store::FormatOptions::Simulator());
      if (!IsFile(folder / FileName(8))) {
        part.code = kLoadNoTreePositions;
      } else {
        store::LoadTableFile(folder, common::DataFileCode::File_TreePositions, t, store::FormatOptions::Simulator());
        part.available = true;
      }
    }
    if (!part.available) {
      t.SizeTrees(0);
      t.SizeTreePositions(0);
    }
    common::SizeTable(part.areas, static_cast<std::size_t>(t.TreeCount), 0);
    for (std::int32_t k = 1; k <= t.TreeCount; ++k)
      part.areas[static_cast<std::size_t>(k)] =
          TreeArea(t.TreeVertexCount[static_cast<std::size_t>(k)], t.TreeX[static_cast<std::size_t>(k)],
                   t.TreeY[static_cast<std::size_t>(k)], pixelsPerMetre);
    store::CheckReferences(t, folder);
    const std::vector<std::string>& columns = store::HeaderCells(common::DataFileCode::File_MeshProperties);
    std::int32_t row = 0;
    for (int i = 1; i <= t.MeshColumns; ++i)
      for (int j = 1; j <= t.MeshRows; ++j) {
        ++row;
        const double values[] = {t.MeshCoverage(i, j), t.MeshRateA(i, j), t.MeshRateB(i, j), t.MeshRateC(i, j)};
        for (std::size_t v = 0; v < 4; ++v)
          if (!(values[v] >= 0))
            throw store::DataFileError(folder / FileName(4), "値 " + store::FormatDouble(values[v]) + " が負です",
                                       row + 1, row, columns[v + 1]);
      }
  } catch (const store::DataFileError& e) {
    throw BadFile(e);
  }
  return part;
}

// The background picture (required) and the aerial photo (optional).
struct PicturePart {
  fs::path background, aerialPhoto;  // aerialPhoto empty when there is none
};

PicturePart FindPictures(const fs::path& baseFolder, const std::string& dataName, const fs::path& folder,
                         const std::string& imageType) {
  PicturePart part;
  const auto background = store::FindPicture(baseFolder, dataName, folder, store::kBackgroundStem, imageType,
                                             store::PictureOrder::StateFolderFirst);
  if (!background) throw LoadStop{kLoadNoBackground, {}, {}};
  part.background = *background;
  part.aerialPhoto = store::FindPicture(baseFolder, dataName, folder, store::kAerialPhotoStem, imageType,
                                        store::PictureOrder::StateFolderFirst)
                         .value_or(fs::path());
  return part;
}

// The road network, when both of its files are there.
struct NetworkPart {
  bool available = false;
  std::int32_t intersectionCount = 0;
  Table<SimIntersection> intersections = Table<SimIntersection>(1);
  std::int32_t roadCount = 0;
  Table<common::RoadRow> roads = Table<common::RoadRow>(1);
};

// A network file beside a missing one whose records need it: the network is
// not read and the state loads for the fire-only run, with this notice of the
// file and row that need the missing file.
Notice IncompleteNetworkNotice(const store::DataFileError& e) {
  return Notice{"道路網のデータが揃っていないため、避難シミュレーションは選べません。\r\nファイルパス:\r\n" +
                    platform::PathText(e.File()) + "\r\n" + platform::Sentence(Reason(e)) +
                    "\r\n\r\n火災シミュレーションのみで読み込みます。",
                "注意！", NoticeIcon::Exclamation};
}

NetworkPart ReadNetwork(const fs::path& folder, std::vector<Notice>& notices) {
  NetworkPart part;
  try {
    // Without either file there is no network; anything else than a regular
    // file at either path (a folder, a pipe, a link loop) is reported by the
    // reader, which says what stands there, rather than taken as no network.
    for (const int code : {11, 12})
      if (Present(folder / FileName(code)) && !IsFile(folder / FileName(code)))
        store::DataRowCount(folder / FileName(code));
    // A missing file gives no network. A file beside it whose records need it
    // ("避難.csv" is not read here, but its points need both files) is told
    // of, and the load goes on without a network.
    for (const int code : {11, 12})
      if (!IsFile(folder / FileName(code))) {
        try {
          store::CheckNothingNeeds(folder, common::ToDataFileCode(code));
        } catch (const store::DataFileError& e) {
          notices.push_back(IncompleteNetworkNotice(e));
        }
        return part;
      }
    part.intersectionCount = store::DataRowCount(folder / FileName(11));
    store::AssignStoredFields(part.intersections, store::ReadIntersectionFile(folder, part.intersectionCount));
    part.roadCount = store::DataRowCount(folder / FileName(12));
    part.roads = store::ReadRoadFile(folder, part.roadCount, part.intersectionCount);
    store::CheckRoadEnds(folder, part.intersections, part.intersectionCount, part.roads, part.roadCount);
  } catch (const store::DataFileError& e) {
    throw BadFile(e);
  }
  for (std::int32_t r = 1; r <= part.roadCount; ++r) {
    const common::RoadRow& road = part.roads[static_cast<std::size_t>(r)];
    part.intersections[static_cast<std::size_t>(road.StartNode)].RoadList.push_back(r);
    part.intersections[static_cast<std::size_t>(road.EndNode)].RoadList.push_back(r);
  }
  part.available = true;
  return part;
}

// The whole load into `m`, a fresh model that holds only what outlives a load.
// Every table of the loaded model holds the count its file gave; a table that
// does not stops the load rather than a run later on.
void CheckCounts(const Model& m) {
  if (const std::string table = CountMismatch(m); !table.empty())
    throw LoadStop{kLoadBadFile, m.StateFolder, "「" + table + "」の件数がファイルの件数と一致しません"};
}

void Load(Model& m, const fs::path& statusFilePath, bool takeFolderNames, const std::function<void()>& between,
          LoadResult& result) {
  // Saves and rebuilds that were interrupted are finished (or undone) first,
  // so that the state is read whole.
  const store::Opening opening(statusFilePath.parent_path());
  result.Notes.Add(opening.Notes());
  if (!opening.Held()) throw LoadStop{kLoadBusy, statusFilePath.parent_path(), opening.Busy()};
  const ProjectPart project = ReadProject(statusFilePath, takeFolderNames, result.Notices);
  m.StatusFilePath = statusFilePath;
  m.DataName = project.status.DataName;
  m.StateName = project.status.StateName;
  m.ImageType = project.status.ImageType;
  m.CurrentStep = project.status.CurrentStep;
  m.FurthestStep = project.status.FurthestStep;
  m.PixelsPerMetre = project.status.PixelsPerMetre;
  m.BaseFolder = project.baseFolder;
  m.StateFolder = project.stateFolder;
  const fs::path& folder = m.StateFolder;
  const fs::path dataNameFolder = store::DataNameFolderPath(m.BaseFolder, m.DataName);

  // The background picture is decoded on a worker thread while the tables are
  // read; the map's LoadPicture() of it takes the result. Where it is missing
  // the load stops below as it would without this.
  if (const auto background = store::FindPicture(m.BaseFolder, m.DataName, folder, store::kBackgroundStem, m.ImageType,
                                                 store::PictureOrder::StateFolderFirst))
    platform::PrefetchPicture(*background);

  Pause(between);
  common::DistrictTables tables = ReadRequiredTables(folder, between);
  CheckMapSize(folder, tables, m.PixelsPerMetre);
  Pause(between);
  TreePart trees = ReadTrees(folder, tables, m.PixelsPerMetre);
  static_cast<common::DistrictTables&>(m) = std::move(tables);
  m.TreesAvailable = trees.available;
  m.TreeArea = std::move(trees.areas);
  int code = trees.code;

  SizeRunTables(m);
  if (m.StateName == common::StateKind::Initial) {
    m.InitialBuildingClass = m.BuildingClass;
    m.InitialOutlines = std::make_shared<const common::BuildingOutlines>(m);
    m.InitialDataSetFolder = dataNameFolder;
  }
  const ClassAreas areas = SumClassAreas(m);
  m.AreaA = areas.a;
  m.AreaL = areas.l;
  m.AreaM = areas.m;
  m.AreaB = areas.b;
  m.AreaOther = areas.other;
  m.GreenShareArea = m.AreaOther;

  // The names first: the message of a missing background shows them.
  m.BackgroundFileName = std::string(store::kBackgroundStem) + m.ImageType;
  m.AerialPhotoFileName = std::string(store::kAerialPhotoStem) + m.ImageType;
  const PicturePart pictures = FindPictures(m.BaseFolder, m.DataName, folder, m.ImageType);
  m.BackgroundPath = pictures.background;
  m.MapPicturePath = pictures.background;
  m.AerialPhotoAvailable = !pictures.aerialPhoto.empty();
  m.AerialPhotoPath = pictures.aerialPhoto;
  if (!m.AerialPhotoAvailable) code = kLoadNoAerialPhoto;

  Pause(between);
  NetworkPart network = ReadNetwork(folder, result.Notices);
  // The network's counts are those of its tables from here on: they must be
  // the rows the files counted.
  for (const auto& [code, holds] : {std::pair{11, network.intersections.Holds(network.intersectionCount)},
                                    std::pair{12, network.roads.Holds(network.roadCount)}})
    if (!holds)
      throw LoadStop{kLoadBadFile, m.StateFolder, "「" + FileName(code) + "」の表の件数がファイルの件数と一致しません"};
  m.NetworkAvailable = network.available;
  m.Intersections = std::move(network.intersections);
  m.Roads = std::move(network.roads);
  m.SimulationType = network.available ? kFireAndChosen : kFireOnly;
  common::SizeTable(m.Evacuees, 0);

  // State list: rebuilt for "初期状態" and for another data set.
  if (m.StateName == common::StateKind::Initial || m.StateListDataSetFolder != dataNameFolder) {
    m.StateList = ListStates(dataNameFolder);
    m.StateListDataSetFolder = dataNameFolder;
  }

  // Run state and the boxes at their start values.
  m.RedrawEnabled = kTrue;
  m.MeshView = kFalse;
  m.SimState = SimStage::FireSettings;
  m.HeatDistanceMode = kFalse;
  ChooseEndTime(m, EndTimeText(m.EndTimeBox));
  m.EvacuationStartBox = 5;

  // Condition file: the repeat copy while the repeat flag is set.
  const bool repeat = m.RepeatRun == kTrue;
  const fs::path conditionPath = ConditionFilePathOf(m, repeat ? 2 : 1);
  if (IsFile(conditionPath)) {
    std::optional<Notice> refusal;
    result.ConditionFileRead = ReadConditionFileForLoad(m, conditionPath, refusal);
    if (refusal) result.Notices.push_back(std::move(*refusal));
    if (!repeat) m.ConditionFilePath = result.ConditionFileRead ? conditionPath : fs::path();
  } else {
    m.ConditionFilePath.clear();
    m.ConditionSaveAvailable = false;
  }
  CheckCounts(m);
  result.Code = code;
}

}  // namespace

std::string CountMismatch(const Model& m) {
  std::string table = m.CountMismatch();
  if (!table.empty()) return table;
  if (!m.TreeArea.Holds(m.TreeCount)) return "植樹の面積";
  if (!m.BuildingIgnitionMinute.Holds(m.BuildingCount)) return "建物の発火時刻";
  return {};
}

void PairWithInitialState(Model& m) {
  if (!m.InitialOutlines) {
    m.InitialPairing = {};
    return;
  }
  m.InitialPairing = common::PairBuildingsByOutline(m, *m.InitialOutlines);
}

std::int32_t TreeArea(std::int32_t vertexCount, const common::VertexRow& x, const common::VertexRow& y,
                      std::int16_t pixelsPerMetre) {
  const int n = std::clamp(vertexCount, 0, common::kMaxVertices);
  double sum = 0;
  for (int k = 1; k <= n; ++k) {
    const int next = k < n ? k + 1 : 1;
    sum = common::RoundHalfEven(sum + (x[k] * y[next] - x[next] * y[k]) / 2);
  }
  const double ppm = pixelsPerMetre;
  const double area = ppm > 0 ? common::RoundHalfEven(sum / (ppm * ppm)) : 0;
  if (area < 1) return 1;
  if (area > 2147483647.0) return 2147483647;
  return static_cast<std::int32_t>(area);
}

namespace {

// After a successful load: the initial-state classes and the state list belong
// to their data set; marked cells survive a load that read none, as long as
// they lie in the new mesh.
void UpdateCarriedOver(const Model& model, Model& next, const LoadResult& result) {
  const fs::path dataNameFolder = store::DataNameFolderPath(next.BaseFolder, next.DataName);
  if (next.InitialDataSetFolder != dataNameFolder) {
    next.InitialBuildingClass.clear();
    next.InitialOutlines.reset();
    next.InitialDataSetFolder.clear();
  }
  PairWithInitialState(next);
  if (!result.ConditionFileRead || next.HeatPointCount() == 0) {
    common::SizeTable(next.HeatPoints, 0);
    for (std::int32_t k = 1; k <= model.HeatPointCount(); ++k) {
      const HeatDistancePoint& old = model.HeatPoints[static_cast<std::size_t>(k)];
      if (!next.MeshClass.InMesh(old.MeshI, old.MeshJ)) continue;
      HeatDistancePoint p;
      p.MeshI = old.MeshI;
      p.MeshJ = old.MeshJ;
      next.HeatPoints.push_back(p);
    }
  }
}

// The end of a load that failed: the failure message last, the no-data display.
LoadResult Failed(Model& model, LoadResult result, std::string failure) {
  platform::DropPrefetchedPicture();  // nobody shows it
  try {
    if (!failure.empty()) result.Notices.push_back(Notice{std::move(failure), "注意！", NoticeIcon::Exclamation});
  } catch (const std::bad_alloc&) {
    // no room left for the message; the code still tells
  }
  model.DataDisplayed = false;  // the no-data display; the tables loaded before stay
  return result;
}

// A whole load after what the load `said` was to tell (its notes and
// notices): LoadDataFolder and the Yes of AnswerFolderNames, which takes the
// folder names over.
LoadResult LoadFolder(Model& model, const fs::path& requestedPath, bool takeFolderNames,
                      const std::function<void()>& between, LoadResult said) {
  LoadResult result;
  result.Notes = std::move(said.Notes);
  result.Notices = std::move(said.Notices);
  LoadStop stop{kLoadNoStatus, {}, {}};
  // The new model is built apart and replaces the caller's only when the whole
  // load succeeded. Running out of memory anywhere on the way is a failed load
  // like any other: the half-built model is dropped first, so the message can
  // still be made. The texts shown afterwards are made inside, too.
  std::unique_ptr<Model> next;
  std::string failure;
  std::string greeting;
  try {
    const fs::path statusFilePath = requestedPath;  // a copy: the caller may pass model.StatusFilePath
    // Room for all a load may say (status not rewritten, network files that
    // do not hold together, condition file refused, failure or greeting): no
    // message needs memory once the load is over.
    result.Notices.reserve(result.Notices.size() + 4);
    next = std::make_unique<Model>();
    static_cast<LoadCarryOver&>(*next) = static_cast<const LoadCarryOver&>(model);
    if (!statusFilePath.empty()) {
      try {
        Load(*next, statusFilePath, takeFolderNames, between, result);
        stop.code = result.Code;
      } catch (const LoadStop& s) {
        stop = s;
      } catch (const FolderNamesDiffer&) {
        // The state folder is let go by now: the question waits for the user
        // with nothing held, and the model stays as it is until the reply.
        result.Code = kLoadRefused;
        result.Ask = FolderNamesQuestion();
        return result;
      }
    }
    if (LoadSucceeded(stop.code)) {
      UpdateCarriedOver(model, *next, result);
      if (next->RepeatRun != kTrue)
        greeting = "出火点を指定(建物表示をクリック)して、シミュレーションの設定を選択してから開始して下さい。";
    } else {
      failure = LoadFailureMessage(stop.code, *next, statusFilePath, stop.reason, stop.file);
    }
  } catch (const std::bad_alloc&) {
    next.reset();
    stop = LoadStop{kLoadOutOfMemory, {}, {}};
    try {
      failure = LoadFailureMessage(kLoadOutOfMemory, model, requestedPath, {}, requestedPath.parent_path());
    } catch (const std::bad_alloc&) {
      failure.clear();  // nothing left even for the message; the code still tells
    }
  }
  result.Code = stop.code;
  if (!LoadSucceeded(stop.code)) return Failed(model, std::move(result), std::move(failure));
  next->HasData = true;
  next->DataDisplayed = true;
  model = std::move(*next);
  if (!greeting.empty()) result.Notices.push_back(Notice{std::move(greeting), "はじめに", NoticeIcon::Information});
  return result;
}

}  // namespace

LoadResult LoadDataFolder(Model& model, const fs::path& statusFilePath, const std::function<void()>& between) {
  return LoadFolder(model, statusFilePath, false, between, LoadResult{});
}

LoadResult AnswerFolderNames(Model& model, const fs::path& statusFilePath, LoadResult asked, Reply reply,
                             const std::function<void()>& between) {
  if (reply == Reply::Yes) return LoadFolder(model, statusFilePath, true, between, std::move(asked));
  LoadResult result;
  result.Code = kLoadRefused;
  result.Notes = std::move(asked.Notes);
  result.Notices = std::move(asked.Notices);
  std::string failure;
  try {
    failure = LoadFailureMessage(kLoadRefused, model, statusFilePath);
  } catch (const std::bad_alloc&) {
    // no room left for the message; the code still tells
  }
  return Failed(model, std::move(result), std::move(failure));
}

}  // namespace simulator
