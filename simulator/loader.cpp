/*
 * Loads a data set, named by its status file, into a fresh Model, and builds the texts, paths and
 * prompts around that load. Load reads the status file, checks its folders and reads the required
 * tables 1 to 6 in order, since later files and checks rely on counts set by earlier ones. It then
 * reads the optional trees, the pictures, the road network and the condition file. A fatal problem
 * is thrown as a LoadStop with a code; optional gaps only set result.Code. LoadDataFolder copies
 * the settings that outlive a load into the new model and runs Load. On failure it shows
 * LoadFailureMessage and leaves the current model unchanged; on success it moves the new model in.
 */
#include "simulator/loader.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/codes.h"
#include "common/vb.h"
#include "platform/files.h"
#include "simulator/condition_file.h"
#include "simulator/conditions.h"
#include "simulator/evacuee_records.h"
#include "store/data_files.h"

namespace simulator {

namespace fs = std::filesystem;

namespace {

// Name of the status file; the state folders and the data folder scans test for it.
const std::string kStatusName(common::kStatusFileName);
// Closing lines appended to every load failure message.
const char* const kClosingLines =
    "　メニューから読み込みたいデータフォルダ内の　\r\n　データ作成状況.csv　ファイルを指定して下さい！　";

// The error_code overload returns false for a missing or unreadable path instead of throwing.
bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A load that stops with a code. For a file that exists but cannot be used,
// `file` names it and `reason` says what is wrong with it.
struct LoadStop {
  int code;
  fs::path file;
  std::string reason;
};

std::string FileName(int code) { return std::string(common::DataFileName(code)); }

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
  // The code is found by matching the failing file's name against the names of codes
  // kLoadNoMeshLayout to kLoadNoBlockLinks. No match keeps kLoadBadFile.
  int code = kLoadBadFile;
  for (int c = kLoadNoMeshLayout; c <= kLoadNoBlockLinks; ++c)
    if (e.File().filename() == fs::path(FileName(c))) code = c;
  return LoadStop{code, e.File(), Reason(e)};
}

// Reads a required data file; a missing file stops the load with its code.
void ReadRequired(const fs::path& folder, int code, common::DistrictTables& tables) {
  // A missing file throws with an empty path and reason, so its message has no reason line. A file
  // that exists but fails to read is converted through BadFile.
  if (!IsFile(folder / FileName(code))) throw LoadStop{code, {}, {}};
  try {
    store::LoadTableFile(folder, code, tables, store::FormatOptions::Simulator());
  } catch (const store::DataFileError& e) {
    throw BadFile(e);
  }
}

// The percentage is rounded half to even to two decimals, so 33.3333 gives 33.33, followed by "
// ％".
std::string ShareText(double value) { return store::FormatDouble(common::RoundHalfEven(value, 2)) + " ％"; }

// The state folders of a data set: "初期状態" first, then every other sub-folder
// holding a status file, in name order.
std::vector<std::string> ListStates(const fs::path& dataNameFolder) {
  std::vector<std::string> others;
  std::error_code ec;
  // A directory error ends the scan quietly with whatever was found. "初期状態" is skipped here and
  // always put first, even when that folder is absent.
  for (fs::directory_iterator it(dataNameFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string name = platform::PathText(it->path().filename());
    if (name == common::StateKind::Initial) continue;
    if (IsFile(it->path() / kStatusName)) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  std::vector<std::string> list{std::string(common::StateKind::Initial)};
  list.insert(list.end(), others.begin(), others.end());
  return list;
}

// Folder names taken from the path of the status file itself.
bool NamesFromPath(const fs::path& statusFilePath, Model& m) {
  // The status file lies in the state folder, which lies in the data-name folder, which lies in
  // the base folder. Both names must pass IsSafeFolderName before the model changes, so a refusal
  // leaves m as it was.
  const fs::path stateFolder = statusFilePath.parent_path();
  const fs::path dataNameFolder = stateFolder.parent_path();
  const std::string stateName = platform::PathText(stateFolder.filename());
  const std::string dataName = platform::PathText(dataNameFolder.filename());
  if (!store::IsSafeFolderName(stateName) || !store::IsSafeFolderName(dataName)) return false;
  m.StateName = stateName;
  m.DataName = dataName;
  m.BaseFolder = dataNameFolder.parent_path();
  m.StateFolder = stateFolder;
  return true;
}

// The load throws LoadStop on a fatal problem. On success result.Code holds kLoadOk, or the code
// of the last optional part found missing.
void Load(Model& m, const fs::path& statusFilePath, platform::Prompter& prompter, LoadResult& result) {
  // Status file and the folders it names.
  common::DataStatus status;
  try {
    status = store::ReadStatusFile(statusFilePath);
  } catch (const store::DataFileError& e) {
    // A status file that cannot be read stops the load with the status code, its path and the
    // reason.
    throw LoadStop{kLoadNoStatus, statusFilePath, Reason(e)};
  }
  m.StatusFilePath = statusFilePath;
  m.DataName = status.DataName;
  m.StateName = status.StateName;
  m.ImageType = status.ImageType;
  m.CurrentStep = status.CurrentStep;
  m.FurthestStep = status.FurthestStep;
  m.PixelsPerMetre = status.PixelsPerMetre;
  bool derived = false;
  try {
    const store::StatusFolders folders = store::DeriveFolders(statusFilePath, m.DataName, m.StateName);
    m.BaseFolder = folders.BaseFolder;
    m.StateFolder = folders.StateFolder;
    // The names count as matching only when the folders derived from them put the status file at
    // exactly the path that was read, compared as path text.
    derived = platform::PathText(m.StateFolder / kStatusName) == platform::PathText(statusFilePath);
  } catch (const store::DataFileError&) {
    derived = false;
  }
  if (!derived) {
    const auto answer = prompter.MsgBox(
        " 読み込んだデータ作成状況.csvファイルのパスと\r\n "
        "データ作成状況.csvファイルに記述されている内容が一致しません！\r\n\r\n"
        " データ作成状況.csvファイル内容を読み込んだパスへと変更して\r\n 読み込みを続行しますか？",
        platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation, "確認");
    // Declining the prompt refuses the load. Accepting takes both names from the folders and
    // rewrites the status file to match; a failed rewrite only warns, and the load goes on with
    // the folder names.
    if (answer != platform::MsgResult::Yes) throw LoadStop{kLoadRefused, {}, {}};
    if (!NamesFromPath(statusFilePath, m))
      throw LoadStop{kLoadNoStatus, statusFilePath, "フォルダ名をデータ名・状態名として使えません"};
    status.DataName = m.DataName;
    status.StateName = m.StateName;
    try {
      store::WriteStatusFile(statusFilePath, status);
    } catch (const store::DataFileError& e) {
      prompter.MsgBox(std::string("　データ作成状況.csvファイルを書き換えられませんでした。　\r\n　") + e.what() +
                          "\r\n　読み込みはフォルダ名のまま続けます。",
                      platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
    }
  }
  // The pixels per metre must be positive. The reason text follows the same "line, row, column"
  // form that Reason builds.
  if (m.PixelsPerMetre <= 0) {
    throw LoadStop{kLoadNoStatus, statusFilePath,
                   "2行目（データ1件目）、列「1メートルピクセル数」: " + std::to_string(m.PixelsPerMetre) +
                       " は1以上でなければなりません"};
  }
  const fs::path& folder = m.StateFolder;
  const fs::path dataNameFolder = store::DataNameFolderPath(m.BaseFolder, m.DataName);

  // Required data files.
  ReadRequired(folder, 1, m);
  if (m.MeshColumns == 0 || m.MeshRows == 0) {
    // No cell to simulate; such a layout would also make the cell tables of the
    // other dimension as long as it says, whatever the files hold.
    throw LoadStop{kLoadNoMeshLayout, folder / FileName(1), "2行目（データ1件目）: メッシュ列数または行数が0です"};
  }
  // The ignition-minute table is sized to the building count and zero-filled; UpdateFireStates
  // treats 0 as "not yet ignited".
  ReadRequired(folder, 2, m);
  common::SizeTable(m.BuildingIgnitionMinute, static_cast<std::size_t>(m.BuildingCount), 0);
  // The initial state's building classes are remembered with their data set. LoadDataFolder drops
  // them when a later load belongs to another data set.
  if (m.StateName == common::StateKind::Initial) {
    m.InitialBuildingCount = m.BuildingCount;
    m.InitialBuildingClass = m.BuildingClass;
    m.InitialDataSetFolder = dataNameFolder;
  }
  ReadRequired(folder, 3, m);
  // Block areas are summed by class. Every class other than "A", "L", "M" and "B" goes to
  // AreaOther, which ClassAreaShareTexts shows in its slot 6.
  for (std::int32_t k = 1; k <= m.BlockCount; ++k) {
    const std::string& c = m.BlockClass[static_cast<std::size_t>(k)];
    const std::int64_t area = m.BlockArea[static_cast<std::size_t>(k)];
    if (c == "A")
      m.AreaA += area;
    else if (c == "L")
      m.AreaL += area;
    else if (c == "M")
      m.AreaM += area;
    else if (c == "B")
      m.AreaB += area;
    else
      m.AreaOther += area;
  }
  ReadRequired(folder, 4, m);
  // The cell fire tables once the property file has shown that the layout's
  // cells are really there (a layout alone could ask for any size).
  m.MeshFireStates.Resize(m.MeshColumns, m.MeshRows, 0);
  m.MeshIgnitionMinute.Resize(m.MeshColumns, m.MeshRows, 0);
  ReadRequired(folder, 5, m);
  ReadRequired(folder, 6, m);

  // Optional tree files.
  int code = kLoadOk;
  // Both tree tables are emptied and trees marked unavailable together, so a polygon file without
  // its position file is not half used. The load goes on, and the code records which tree file was
  // missing.
  auto dropTrees = [&m]() {
    m.SizeTrees(0);
    m.SizeTreePositions(0);
    m.TreesAvailable = false;
  };
  try {
    if (!IsFile(folder / FileName(7))) {
      dropTrees();
      code = kLoadNoTreePolygons;
    } else {
      store::LoadTableFile(folder, 7, m, store::FormatOptions::Simulator());
      if (!IsFile(folder / FileName(8))) {
        dropTrees();
        code = kLoadNoTreePositions;
      } else {
        store::LoadTableFile(folder, 8, m, store::FormatOptions::Simulator());
        for (std::int32_t k = 1; k <= m.TreePositionCount; ++k) {
          const auto rate = m.TreePosShieldRate[static_cast<std::size_t>(k)];
          // A shield rate outside 0 to 100 is reported at file line k + 1, one past the data row
          // because the header takes the first line.
          if (rate < 0 || rate > 100)
            throw store::DataFileError(folder / FileName(8), "遮蔽率 " + std::to_string(rate) + " が0～100の範囲外です",
                                       k + 1, k, "遮蔽率");
        }
        m.TreesAvailable = true;
      }
    }
    // Areas are computed for whatever polygons remain, which is none when dropTrees emptied the
    // table.
    common::SizeTable(m.TreeArea, static_cast<std::size_t>(m.TreeCount), 0);
    for (std::int32_t k = 1; k <= m.TreeCount; ++k)
      m.TreeArea[static_cast<std::size_t>(k)] =
          TreeArea(m.TreeVertexCount[static_cast<std::size_t>(k)], m.TreeX[static_cast<std::size_t>(k)],
                   m.TreeY[static_cast<std::size_t>(k)], m.PixelsPerMetre);
    store::CheckReferences(m, folder);
    const std::vector<std::string>& columns = store::HeaderCells(4);
    std::int32_t row = 0;
    // Cell values are checked in column-outer, row-inner order, counting rows from 1. The test !(v
    // >= 0) refuses NaN as well as negative values. The column name is taken from the file-4
    // header, one place past the value's index.
    for (int i = 1; i <= m.MeshColumns; ++i)
      for (int j = 1; j <= m.MeshRows; ++j) {
        ++row;
        const double values[] = {m.MeshCoverage(i, j), m.MeshRateA(i, j), m.MeshRateB(i, j), m.MeshRateC(i, j)};
        for (std::size_t v = 0; v < 4; ++v)
          if (!(values[v] >= 0))
            throw store::DataFileError(folder / FileName(4), "値 " + store::FormatDouble(values[v]) + " が負です",
                                       row + 1, row, columns[v + 1]);
      }
  } catch (const store::DataFileError& e) {
    // Problems in the tree files give kLoadBadFile, while a bad value in file 4 gives that file's
    // own code.
    throw BadFile(e);
  }
  m.ClassShareTexts = ClassAreaShareTexts(m, m.AreaOther);

  // Pictures.
  m.BackgroundFileName = std::string(store::kBackgroundStem) + m.ImageType;
  m.AerialPhotoFileName = std::string(store::kAerialPhotoStem) + m.ImageType;
  const auto background = store::FindPicture(m.BaseFolder, m.DataName, folder, store::kBackgroundStem, m.ImageType,
                                             store::PictureOrder::StateFolderFirst);
  if (!background) throw LoadStop{kLoadNoBackground, {}, {}};
  m.BackgroundPath = *background;
  m.MapPicturePath = *background;
  const auto aerial = store::FindPicture(m.BaseFolder, m.DataName, folder, store::kAerialPhotoStem, m.ImageType,
                                         store::PictureOrder::StateFolderFirst);
  m.AerialPhotoAvailable = aerial.has_value();
  m.AerialPhotoPath = aerial.value_or(fs::path());
  if (!aerial) code = kLoadNoAerialPhoto;

  // Road network.
  if (IsFile(folder / FileName(11)) && IsFile(folder / FileName(12))) {
    try {
      // Each file's data rows are counted first, and the readers are sized from those counts.
      m.IntersectionCount = store::DataRowCount(folder / FileName(11));
      store::AssignStoredFields(m.Intersections, store::ReadIntersectionFile(folder, m.IntersectionCount));
      m.RoadCount = store::DataRowCount(folder / FileName(12));
      m.Roads = store::ReadRoadFile(folder, m.RoadCount, m.IntersectionCount);
      if (m.IntersectionCount == 0 && m.RoadCount > 0)
        throw store::DataFileError(folder / FileName(12), "交差点がないのに道路があります");
    } catch (const store::DataFileError& e) {
      throw BadFile(e);
    }
    // Each road is appended to the road lists of both its start and end intersections.
    for (std::int32_t r = 1; r <= m.RoadCount; ++r) {
      const common::RoadRow& road = m.Roads[static_cast<std::size_t>(r)];
      m.Intersections[static_cast<std::size_t>(road.StartNode)].RoadList.push_back(r);
      m.Intersections[static_cast<std::size_t>(road.EndNode)].RoadList.push_back(r);
    }
    m.NetworkAvailable = true;
    // A network allows the fire-and-evacuation run type, and the start button then reads "次へ"
    // instead of "開始".
    m.SimulationType = kFireAndChosen;
    m.StartCaption = "次へ";
  } else {
    common::SizeTable(m.Intersections, 0);
    common::SizeTable(m.Roads, 0);
    m.SimulationType = kFireOnly;
    m.StartCaption = "開始";
  }
  common::SizeTable(m.Evacuees, 0);

  // State list: rebuilt for "初期状態" and for another data set.
  if (m.StateName == common::StateKind::Initial || m.StateListDataSetFolder != dataNameFolder) {
    m.StateList = ListStates(dataNameFolder);
    m.StateListDataSetFolder = dataNameFolder;
  }

  // Run state and the boxes at their start values.
  m.RedrawEnabled = kTrue;
  m.MeshView = kFalse;
  m.SimState = 0;
  m.HeatDistanceMode = kFalse;
  ChooseEndTime(m, m.EndTimeBox);
  m.EvacuationStartBox = 5;

  // Condition file: the repeat copy while the repeat flag is set.
  const bool repeat = m.RepeatRun == kTrue;
  // With the repeat flag set, the repeat copy is read, and the path kept from the previous model
  // stays in use. Otherwise the path is kept only if the read succeeded.
  const fs::path conditionPath = ConditionFilePathOf(m, repeat ? 2 : 1);
  if (IsFile(conditionPath)) {
    result.ConditionFileRead = ReadConditionFileForLoad(m, conditionPath, prompter);
    if (!repeat) m.ConditionFilePath = result.ConditionFileRead ? conditionPath : fs::path();
  } else {
    m.ConditionFilePath.clear();
    m.SaveConditionEnabled = false;
  }
  result.Code = code;
}

}  // namespace

std::int32_t TreeArea(std::int32_t vertexCount, const common::VertexRow& x, const common::VertexRow& y,
                      std::int16_t pixelsPerMetre) {
  // The area uses the shoelace formula, with each half cross product added and rounded half to
  // even. For example, the square (0,0), (10,0), (10,10), (0,10) gives terms 0, 50, 50 and 0, a
  // sum of 100, and 100 m² at 1 pixel per metre or 25 at 2. The reverse vertex order gives −100,
  // and any result below 1 becomes 1.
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

std::array<std::string, 7> ClassAreaShareTexts(const Model& m, std::int64_t s6) {
  std::array<std::string, 7> texts;
  // The whole mesh area is columns × rows × width². Slots 0 to 3 hold A, L, M and B, slot 6 holds
  // s6, and slot 4 holds the rest; slot 5 is left empty. For example, 10 × 10 cells of width 10
  // give 10000, and an AreaA of 2500 gives 25 ％. A zero total makes every share 0.
  const double t = static_cast<double>(m.MeshColumns) * m.MeshRows * m.MeshWidth * m.MeshWidth;
  auto share = [t](double s) { return t > 0 ? ShareText(s / t * 100) : ShareText(0); };
  texts[0] = share(static_cast<double>(m.AreaA));
  texts[1] = share(static_cast<double>(m.AreaL));
  texts[2] = share(static_cast<double>(m.AreaM));
  texts[3] = share(static_cast<double>(m.AreaB));
  texts[6] = share(static_cast<double>(s6));
  texts[4] = share(t - static_cast<double>(m.AreaA + m.AreaL + m.AreaM + m.AreaB + s6));
  return texts;
}

std::vector<fs::path> ScanDataFolders(const fs::path& programFolder) {
  std::vector<fs::path> folders;
  std::error_code ec;
  // Only sub-folders of "Data" that hold an initial-state status file are listed, sorted by path;
  // a directory error ends the scan.
  for (fs::directory_iterator it(programFolder / "Data", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    if (IsFile(it->path() / std::string(common::StateKind::Initial) / kStatusName)) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// A command-line path is used as given, without quotes. Otherwise the sample data set's status
// file is used if present, else an empty path, which LoadDataFolder treats as a missing status
// file.
fs::path StartupStatusFilePath(const std::string& commandLine, const fs::path& programFolder) {
  const std::string path = StripQuotes(commandLine);
  if (!path.empty()) return fs::path(path);
  const fs::path sample = programFolder / "Data" / "SampleData" / std::string(common::StateKind::Initial) / kStatusName;
  return IsFile(sample) ? sample : fs::path();
}

fs::path InitialStatusFilePath(const fs::path& dataNameFolder) {
  return dataNameFolder / std::string(common::StateKind::Initial) / kStatusName;
}

fs::path StateStatusFilePath(const Model& model, const std::string& stateName) {
  // An empty path is returned for the state already loaded, for a name that is not a safe folder
  // name, or when no data set is loaded.
  if (stateName == model.StateName || !store::IsSafeFolderName(stateName) || model.DataName.empty()) return {};
  return store::StateFolderPath(model.BaseFolder, model.DataName, stateName) / kStatusName;
}

void DeleteRunFiles(const Model& model) {
  if (model.StateFolder.empty()) return;
  // The error_code overload makes a missing file or folder a quiet no-op.
  std::error_code ec;
  fs::remove(model.StateFolder / std::string(kEvacueeFileName), ec);
  fs::remove(model.StateFolder / std::string(kRepeatConditionFileName), ec);
}

std::string NoDataNotice() {
  return "　※注意！　実行データが選択されていません！　\r\n\r\n　ファイルメニュー  "
         "から読み込みたいデータフォルダ内の　\r\n"
         "　データ作成状況.csv　ファイルを指定して下さい！　";
}

std::string DataCaption(const Model& model, int major, int minor, int revision) {
  return "火災延焼シミュレーションVarmo Ver" + std::to_string(major) + "." + std::to_string(minor) + ".0." +
         std::to_string(revision) + " ( " + model.DataName + " )";
}

void ShowOpenDataHint(platform::Prompter& prompter) {
  prompter.MsgBox("　作成したデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。",
                  platform::MsgButtons::OK, platform::MsgIcon::Information, "確認");
}

bool ConfirmOtherData(platform::Prompter& prompter, const std::string& folderName) {
  // True only when OK is chosen.
  return prompter.MsgBox("  データフォルダ名：" + folderName + " の\r\n　シミュレーションを実行してもいいですか？　",
                         platform::MsgButtons::OKCancel, platform::MsgIcon::Question,
                         "確認") == platform::MsgResult::OK;
}

std::string LoadFailureMessage(int code, const Model& m, const fs::path& statusFilePath, const std::string& reason,
                               const fs::path& badFile) {
  // For missing required files the path is rebuilt from the state folder and the file's name, not
  // from badFile. The background case shows both candidate places, the state folder first,
  // matching the search order. Any other code gives an empty text.
  const std::string reasonLine = reason.empty() ? std::string() : "\r\n　" + reason;
  if (code == kLoadNoStatus || code == kLoadRefused)
    return "　実行可能なデータフォルダがありません！　\r\n　失敗したフォルダパス:\r\n　" +
           platform::PathText(statusFilePath) + reasonLine + "\r\n\r\n" + kClosingLines;
  if (code >= kLoadNoMeshLayout && code <= kLoadNoBlockLinks)
    return "　実行に必要なデータが揃っていません！　エラー" + std::to_string(code) +
           "\r\n　失敗したファイルパス:\r\n　" + platform::PathText(m.StateFolder / FileName(code)) + reasonLine +
           "\r\n\r\n" + kClosingLines;
  if (code == kLoadNoBackground)
    return "　実行に必要なデータが揃っていません！　エラー9\r\n　失敗したファイルパス1:\r\n　" +
           platform::PathText(m.StateFolder / m.BackgroundFileName) + "\r\n　失敗したファイルパス2:\r\n　" +
           platform::PathText(store::DataNameFolderPath(m.BaseFolder, m.DataName) / m.BackgroundFileName) + "\r\n\r\n" +
           kClosingLines;
  if (code == kLoadBadFile)
    return "　データファイルを読み込めません！　エラー11\r\n　失敗したファイルパス:\r\n　" +
           platform::PathText(badFile) + reasonLine + "\r\n\r\n" + kClosingLines;
  return {};
}

LoadResult LoadDataFolder(Model& model, const fs::path& requestedPath, platform::Prompter& prompter) {
  // The new model is filled separately, so a failed load leaves the caller's model untouched.
  const fs::path statusFilePath = requestedPath;  // a copy: the caller may pass model.StatusFilePath
  LoadResult result;
  Model next;
  // What outlives a load.
  next.DataFolderList = model.DataFolderList;
  next.RunSpeed = model.RunSpeed;
  next.ShowHeatPerMinute = model.ShowHeatPerMinute;
  next.ShowHeatMaximum = model.ShowHeatMaximum;
  next.ShowIgnitionTime = model.ShowIgnitionTime;
  next.RepeatRun = model.RepeatRun;
  next.OverviewWindowScale = model.OverviewWindowScale;
  next.ConditionFilePath = model.ConditionFilePath;  // a repeated run reads its copy and keeps the path in use
  next.StateList = model.StateList;
  next.StateListDataSetFolder = model.StateListDataSetFolder;
  next.InitialBuildingCount = model.InitialBuildingCount;
  next.InitialBuildingClass = model.InitialBuildingClass;
  next.InitialDataSetFolder = model.InitialDataSetFolder;

  // The stop code defaults to kLoadNoStatus, which an empty path keeps.
  LoadStop stop{kLoadNoStatus, {}, {}};
  if (!statusFilePath.empty()) {
    try {
      Load(next, statusFilePath, prompter, result);
      stop.code = result.Code;
    } catch (const LoadStop& s) {
      stop = s;
    }
  }
  result.Code = stop.code;
  if (!LoadSucceeded(stop.code)) {
    prompter.MsgBox(LoadFailureMessage(stop.code, next, statusFilePath, stop.reason, stop.file),
                    platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
    return result;
  }

  // The initial-state classes and the state list belong to their data set.
  const fs::path dataNameFolder = store::DataNameFolderPath(next.BaseFolder, next.DataName);
  // Initial-state classes from another data set are dropped.
  if (next.InitialDataSetFolder != dataNameFolder) {
    next.InitialBuildingCount = 0;
    next.InitialBuildingClass.clear();
    next.InitialDataSetFolder.clear();
  }
  // Marked cells survive a load that read none, as long as they lie in the new mesh.
  if (!result.ConditionFileRead || next.HeatPointCount == 0) {
    common::SizeTable(next.HeatPoints, 0);
    for (std::int32_t k = 1; k <= model.HeatPointCount && k < static_cast<std::int32_t>(model.HeatPoints.size()); ++k) {
      const HeatDistancePoint& old = model.HeatPoints[static_cast<std::size_t>(k)];
      if (!next.MeshClass.InMesh(old.MeshI, old.MeshJ)) continue;
      HeatDistancePoint p;
      p.MeshI = old.MeshI;
      p.MeshJ = old.MeshJ;
      next.HeatPoints.push_back(p);
    }
    next.HeatPointCount = static_cast<std::int32_t>(next.HeatPoints.size()) - 1;
  }
  next.HasData = true;
  model = std::move(next);
  // The start hint is skipped during repeated runs.
  if (model.RepeatRun != kTrue)
    prompter.MsgBox("出火点を指定(建物表示をクリック)して、シミュレーションの設定を選択してから開始して下さい。",
                    platform::MsgButtons::OK, platform::MsgIcon::Information, "はじめに");
  return result;
}

}  // namespace simulator
