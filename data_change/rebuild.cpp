/*
 * Builds a new saved state of the data set from the data-change window's edited tables. ChangeData
 * checks the state name, the data folder and the edit tables, and asks before replacing an
 * existing folder; AnswerOverwrite carries the reply back. Rebuild stages the folder through
 * platform::FileSet and runs the steps in a fixed order on a work copy of the model. Each step
 * writes its table file and reads it back, and later steps use what earlier ones wrote: buildings,
 * then blocks, mesh blocks and cell classes, then tree fire sources. The loaded model is replaced
 * only after the set commits.
 */
#include "data_change/rebuild.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "common/codes.h"
#include "common/vb.h"
#include "cores/block_links.h"
#include "mesh_division/finish.h"
#include "outlines/finaliser.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "simulator/scenario/loader.h"
#include "store/data_files.h"
#include "store/set_rules.h"
#include "store/table_files.h"

namespace data_change {

namespace fs = std::filesystem;
using platform::IsFile;

namespace {

constexpr common::DataFileCode kMeshLayout = common::DataFileCode::File_MeshLayout;
constexpr common::DataFileCode kBuildings = common::DataFileCode::File_Buildings;
constexpr common::DataFileCode kBlocks = common::DataFileCode::File_Blocks;
constexpr common::DataFileCode kMeshProperties = common::DataFileCode::File_MeshProperties;
constexpr common::DataFileCode kMeshBlocks = common::DataFileCode::File_MeshBlocks;
constexpr common::DataFileCode kBlockLinks = common::DataFileCode::File_BlockLinks;
constexpr common::DataFileCode kTreePolygons = common::DataFileCode::File_TreePolygons;
constexpr common::DataFileCode kTreePositions = common::DataFileCode::File_TreePositions;
constexpr common::DataFileCode kIntersections = common::DataFileCode::File_Intersections;
constexpr common::DataFileCode kRoads = common::DataFileCode::File_Roads;

constexpr std::int16_t kSavedStep = 7;  // the data program resumes a saved state at its step 7
const char* const kWarningTitle = "注意!!";
constexpr std::int32_t kYieldEvery = 50;  // buildings divided between two yields

// Every table in the rebuild is written and read back with this one format, so the read-back
// yields what was written.
const store::FormatOptions kOptions = store::FormatOptions::Simulator();

// The hook sees each file's path before that file is written; with no hook set, nothing is called.
void BeforeWrite(RebuildContext& context, const fs::path& file) {
  if (context.beforeWrite) context.beforeWrite(file);
}

void WriteTable(const simulator::Model& model, RebuildContext& context, common::DataFileCode code) {
  BeforeWrite(context, store::DataFilePath(context.folder, code));
  store::WriteTableFile(context.folder, code, model, kOptions);
}

// Copies a file's bytes into the new folder through a temporary name, so a
// failed copy leaves no half-written file.
void CopyInto(const fs::path& source, const fs::path& target, RebuildContext& context) {
  const std::string bytes = platform::ReadWholeFile(source);
  BeforeWrite(context, target);
  platform::AtomicWriteFile(target, bytes);
}

// The suffix of a file name from its last "." (dot included); empty without one.
std::string ImageTypeOf(const fs::path& picture) {
  // Only the file name is searched, so dots in folder names do not count. For example,
  // "photo.tar.png" gives ".png" and "background" gives "".
  const std::string name = platform::PathText(picture.filename());
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

void ResetCellTables(simulator::Model& m) {
  // Sizes the five cell tables to the mesh, filling with an empty class and zeros. This runs
  // before the tables are filled and again before a read-back.
  m.MeshClass.Resize(m.MeshColumns, m.MeshRows, std::string());
  m.MeshCoverage.Resize(m.MeshColumns, m.MeshRows, 0);
  m.MeshRateA.Resize(m.MeshColumns, m.MeshRows, 0);
  m.MeshRateB.Resize(m.MeshColumns, m.MeshRows, 0);
  m.MeshRateC.Resize(m.MeshColumns, m.MeshRows, 0);
}

template <class T>
bool Holds(const common::Table<T>& table, std::int32_t count) {
  return count >= 0 && table.size() >= static_cast<std::size_t>(count) + 1;
}

std::string RowText(const char* table, std::int32_t row) {
  return std::string(table) + "の" + std::to_string(row) + "件目";
}

// A message about the folder being built, with the built folder's path
// replaced by the state's own: the user knows the state, not the work folder.
std::string StateText(std::string message, const fs::path& built, const fs::path& target) {
  // With no staged folder there is no work path to replace, so the message is returned as it is.
  if (built.empty()) return message;
  const std::string from = platform::PathText(built);
  const std::string to = platform::PathText(target);
  // The search resumes after the inserted text, so a target path that contains the built path is
  // not replaced a second time.
  for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
    message.replace(at, from.size(), to);
  return message;
}

// Empty when no block was left out of the mesh and every building was divided; the completion
// notice then comes without a warning.
std::string LeftOutText(const RebuildReport& r) {
  std::string text;
  const auto& reg = r.registration;
  if (!reg.unregisteredBlocks.empty() || !reg.overflowBlocks.empty()) {
    text += "メッシュに登録できなかったブロックがあります。\r\n";
    if (!reg.unregisteredBlocks.empty())
      text += "・重心がメッシュ線上にあるブロック: " + std::to_string(reg.unregisteredBlocks.size()) + " 件\r\n";
    if (!reg.overflowBlocks.empty())
      text += "・メッシュのブロック数が10を超えたため登録できなかったブロック: " +
              std::to_string(reg.overflowBlocks.size()) + " 件\r\n";
  }
  if (!r.buildingFaults.empty()) {
    text += "ブロックに分割できなかった建物: " + std::to_string(r.buildingFaults.size()) + " 件（建物番号";
    for (std::size_t k = 0; k < r.buildingFaults.size(); ++k)
      text += (k == 0 ? " " : ", ") + std::to_string(r.buildingFaults[k].first);
    text += "）\r\n";
  }
  return text;
}

// A trailing blank or dot does not survive a copy of the folder to other
// systems, which drop it; a leading dot hides the folder (and is the mark of
// the rebuild's own work folders). Leading blanks are kept as typed.
bool HasLeadingDotOrTrailingBlankOrDot(std::string_view s) {
  // front() and back() need a non-empty name, which is why StateNameProblem rejects an empty name
  // before calling this.
  static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  return s.front() == '.' || s.back() == '.' || s.back() == ' ' || s.ends_with(kIdeographicSpace);
}

}  // namespace

// ------------------------------------------------------------ new state ----

std::string StateNameProblem(std::string_view name) {
  // The checks run in order and the first failing one gives the message; an empty result accepts
  // the name.
  if (name.empty()) return "フォルダ名が入力されていません。";
  if (name == "." || name == "..") return "「.」や「..」はフォルダ名に使えません。";
  if (name.find_first_of("\\/:*?<>|") != std::string_view::npos) return "フォルダ名に \\ / : * ? < > | は使えません。";
  // The unsigned cast makes bytes of 0x80 and above pass, so multibyte characters reach the later
  // checks and are not taken as control characters.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return "フォルダ名に制御文字は使えません。";
  if (HasLeadingDotOrTrailingBlankOrDot(name)) return "フォルダ名の先頭のピリオドと末尾のピリオドや空白は使えません。";
  if (!store::IsSafeFolderName(name)) return "フォルダ名に使えない文字が含まれています。";
  return {};
}

fs::path NewStateFolder(const simulator::Model& model, std::string_view name) {
  return store::StateFolderPath(model.BaseFolder, model.DataName, name);
}

// ---------------------------------------------------------------- rules ----

void OrientClockwise(int n, common::VertexRow& x, common::VertexRow& y) {
  // The copies give outlines::OrientClockwise an input that does not alias the rows it writes.
  const common::VertexRow fromX = x;
  const common::VertexRow fromY = y;
  outlines::OrientClockwise(n, fromX, fromY, x, y);
}

// From (K, L), each of the eight directions in kSteps is walked past "N" cells, and the first cell
// of another class is taken. A direction that leaves the mesh adds nothing, and (K, L) itself is
// never included. Example: if (6,5) is "N" and (7,5) is "A", the step (1,0) from (5,5) gives
// (7,5).
std::vector<common::Cell> FireSourceCells(const common::CellGrid<std::string>& meshClass, int K, int L) {
  static constexpr int kSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
  std::vector<common::Cell> cells;
  for (const auto& step : kSteps) {
    int i = K + step[0], j = L + step[1];
    while (meshClass.InMesh(i, j) && meshClass(i, j) == common::ClassCode::N) {
      i += step[0];
      j += step[1];
    }
    if (meshClass.InMesh(i, j)) cells.push_back(common::Cell{i, j});
  }
  return cells;
}

// Unlike CountMeshClasses, coverage here is not rounded. Written as !(>= 0.1), the test also sends
// a NaN coverage, such as 0 / 0, to "N". The first branch whose other three areas are zero decides
// the pure class. Example of the mixed case: a = 60, l = 40, t = 100 give rates 0.58, 0.38 and
// 0.04.
CellProperty DeriveCellProperty(double a, double b, double l, double m, double t, std::int32_t meshWidth) {
  CellProperty p;
  p.Coverage = t / (static_cast<double>(meshWidth) * static_cast<double>(meshWidth));
  auto pure = [&p](std::string_view code, double ra, double rb, double rc) {
    p.Class = std::string(code);
    p.RateA = ra;
    p.RateB = rb;
    p.RateC = rc;
  };
  if (!(p.Coverage >= 0.1)) {
    pure(common::ClassCode::N, 0, 0, 0);
  } else if (b == 0 && l == 0 && m == 0) {
    pure(common::ClassCode::A, 0.9, 0.1, 0);
  } else if (a == 0 && l == 0 && m == 0) {
    pure(common::ClassCode::B, 0, 0.2, 0.8);
  } else if (a == 0 && b == 0 && m == 0) {
    pure(common::ClassCode::L, 0.1, 0.8, 0.1);
  } else if (a == 0 && b == 0 && l == 0) {
    pure(common::ClassCode::M, 0, 0.35, 0.65);
  } else {
    pure(common::ClassCode::E, common::RoundVia000(0.9 * a / t + 0.1 * l / t),
         common::RoundVia000(0.1 * a / t + 0.2 * b / t + 0.8 * l / t + 0.35 * m / t),
         common::RoundVia000(0.8 * b / t + 0.1 * l / t + 0.65 * m / t));
  }
  return p;
}

// ---------------------------------------------------------------- steps ----

void CheckEditTables(const EditTables& e, const simulator::Model& model) {
  // The building count is one past the last row (rows 1..b−1), so 1 means no building and anything
  // below 1 is refused.
  const std::int32_t b = e.EditBuildingCount;
  if (b < 1 || !Holds(e.EditBuildingVertexCount, b) || !Holds(e.EditBuildingX, b) || !Holds(e.EditBuildingY, b) ||
      !Holds(e.EditBuildingClass, b))
    throw RebuildError("建物の変更データの件数が表の大きさと合いません。");
  for (std::int32_t k = 1; k < b; ++k)
    if (e.EditBuildingVertexCount[k] < 0 || e.EditBuildingVertexCount[k] > common::kMaxVertices)
      throw RebuildError(RowText("建物", k) + "の頂点数 " + std::to_string(e.EditBuildingVertexCount[k]) +
                         " が0～25の範囲外です。");
  const std::int32_t t = e.EditTreeCount;
  if (t < 1 || !Holds(e.EditTreeVertexCount, t) || !Holds(e.EditTreeX, t) || !Holds(e.EditTreeY, t) ||
      !Holds(e.EditTreeClass, t))
    throw RebuildError("植樹の変更データの件数が表の大きさと合いません。");
  for (std::int32_t k = 1; k < t; ++k)
    if (e.EditTreeVertexCount[k] < 0 || e.EditTreeVertexCount[k] > common::kMaxVertices)
      throw RebuildError(RowText("植樹", k) + "の頂点数 " + std::to_string(e.EditTreeVertexCount[k]) +
                         " が0～25の範囲外です。");
  // Unlike the two counts above, the position count is the last row itself (rows 1..p), and 0 is
  // allowed.
  const std::int32_t p = e.EditTreePosCount;
  if (p < 0 || !Holds(e.EditTreePosTreeNo, p) || !Holds(e.EditTreePosK, p) || !Holds(e.EditTreePosL, p) ||
      !Holds(e.EditTreePosHeight, p) || !Holds(e.EditTreePosWidth, p) || !Holds(e.EditTreePosDistance, p) ||
      !Holds(e.EditTreePosShieldRate, p))
    throw RebuildError("防護メッシュの変更データの件数が表の大きさと合いません。");
  // With no tree, WriteTreeFiles writes no position rows, so their contents are not checked.
  if (t <= 1) return;  // no tree is written, and so no row
  for (std::int32_t r = 1; r <= p; ++r) {
    // A tree number of 1..t−1 also keeps the EditTreeClass[tree] lookup in WriteTreeFiles inside
    // that table.
    if (e.EditTreePosTreeNo[r] < 1 || e.EditTreePosTreeNo[r] >= t)
      throw RebuildError(RowText("防護メッシュ", r) + "の植樹番号 " + std::to_string(e.EditTreePosTreeNo[r]) +
                         " に当たる植樹がありません。");
    // The cell must lie in the mesh, because FireSourceCells walks outwards from it.
    if (e.EditTreePosK[r] < 1 || e.EditTreePosK[r] > model.MeshColumns || e.EditTreePosL[r] < 1 ||
        e.EditTreePosL[r] > model.MeshRows)
      throw RebuildError(RowText("防護メッシュ", r) + "のメッシュ (" + std::to_string(e.EditTreePosK[r]) + "," +
                         std::to_string(e.EditTreePosL[r]) + ") がメッシュの範囲外です。");
    if (e.EditTreePosShieldRate[r] < 0 || e.EditTreePosShieldRate[r] > 100)
      throw RebuildError(RowText("防護メッシュ", r) + "の遮蔽率 " + std::to_string(e.EditTreePosShieldRate[r]) +
                         " が0～100の範囲外です。");
    if (!std::isfinite(e.EditTreePosHeight[r]) || !std::isfinite(e.EditTreePosWidth[r]) ||
        !std::isfinite(e.EditTreePosDistance[r]))
      throw RebuildError(RowText("防護メッシュ", r) + "の高さ・幅・距離が数値ではありません。");
  }
}

// The background picture must exist, while the aerial photo is optional. Both copies are named
// from the background's suffix. The model's paths point at the target folder, not the staged one,
// because the staged folder becomes the target on commit. The status file records step 7 as both
// the current and the furthest step.
void CopyImagesAndWriteStatus(simulator::Model& m, const EditTables& e, RebuildContext& context) {
  if (!IsFile(e.EditBackgroundPath))
    throw RebuildError("背景画像が見つかりません: " + platform::PathText(e.EditBackgroundPath));
  m.ImageType = ImageTypeOf(e.EditBackgroundPath);
  // The suffix becomes part of both file names, so it is checked before either copy is made.
  if (!store::IsSafeImageType(m.ImageType))
    throw RebuildError("背景画像の拡張子が使えません: " + platform::PathText(e.EditBackgroundPath));
  m.BackgroundFileName = std::string(store::kBackgroundStem) + m.ImageType;
  m.AerialPhotoFileName = std::string(store::kAerialPhotoStem) + m.ImageType;
  CopyInto(e.EditBackgroundPath, context.folder / m.BackgroundFileName, context);
  const bool aerial = IsFile(e.EditAerialPhotoPath);
  if (aerial) CopyInto(e.EditAerialPhotoPath, context.folder / m.AerialPhotoFileName, context);
  m.BackgroundPath = m.StateFolder / m.BackgroundFileName;
  m.MapPicturePath = m.BackgroundPath;
  m.AerialPhotoAvailable = aerial;
  m.AerialPhotoPath = aerial ? m.StateFolder / m.AerialPhotoFileName : fs::path();

  m.CurrentStep = kSavedStep;
  m.FurthestStep = kSavedStep;
  const common::DataStatus status{m.DataName, m.StateName, m.ImageType, kSavedStep, kSavedStep, m.PixelsPerMetre};
  const fs::path statusFile = context.folder / std::string(common::kStatusFileName);
  BeforeWrite(context, statusFile);
  store::WriteStatusFile(statusFile, status);
}

// Rows of class "N" are dropped and the rest are renumbered from 1 in their order. For example,
// edit rows 1, 2 and 3, with row 2 "N", become buildings 1 and 2. Vertices past each count stay 0.
// If the initial state has a building backup, it is copied into the new folder.
void WriteBuildingsClockwise(simulator::Model& m, const EditTables& e, RebuildContext& context) {
  std::int32_t count = 0;
  for (std::int32_t k = 1; k < e.EditBuildingCount; ++k)
    if (e.EditBuildingClass[k] != common::ClassCode::N) ++count;
  m.SizeBuildings(count);
  std::int32_t n = 0;
  for (std::int32_t k = 1; k < e.EditBuildingCount; ++k) {
    if (e.EditBuildingClass[k] == common::ClassCode::N) continue;
    ++n;
    const int vertices = e.EditBuildingVertexCount[k];
    common::VertexRow x{}, y{};
    std::copy_n(e.EditBuildingX[k].begin() + 1, vertices, x.begin() + 1);
    std::copy_n(e.EditBuildingY[k].begin() + 1, vertices, y.begin() + 1);
    OrientClockwise(vertices, x, y);
    m.BuildingVertexCount[n] = vertices;
    m.BuildingX[n] = x;
    m.BuildingY[n] = y;
    m.BuildingClass[n] = e.EditBuildingClass[k];
  }
  WriteTable(m, context, kBuildings);
  // Reading the file back leaves the model holding exactly what was written, which the block
  // division then uses.
  store::LoadTableFile(context.folder, kBuildings, m, kOptions);
  common::SizeTable(m.BuildingIgnitionMinute, static_cast<std::size_t>(m.BuildingCount), 0);

  const fs::path backup =
      store::StateFolderPath(m.BaseFolder, m.DataName, common::StateKind::Initial) / store::kBuildingBackupFileName;
  if (IsFile(backup)) CopyInto(backup, context.folder / store::kBuildingBackupFileName, context);
}

void WriteMeshLayout(simulator::Model& m, RebuildContext& context) {
  WriteTable(m, context, kMeshLayout);
  ResetCellTables(m);
}

// Each building that is not "N" is divided into blocks. A building that fails is recorded with its
// number in the report and the loop goes on. yield runs after every 50th building number.
void BuildBlocksAndMeshProperties(simulator::Model& m, RebuildContext& context) {
  mesh_division::ResetBlocks(m);
  const mesh_division::DivisionGrid grid =
      mesh_division::MakeDivisionGrid(m.PixelsPerMetre, m.MeshWidth, m.MeshColumns, m.MeshRows);
  for (std::int32_t k = 1; k <= m.BuildingCount; ++k) {
    if (m.BuildingClass[k] == common::ClassCode::N) continue;
    const auto fault = mesh_division::MeshDivision(m, grid, k, m.PixelsPerMetre);
    if (fault != mesh_division::DivisionFault::None) context.report.buildingFaults.emplace_back(k, fault);
    if (context.yield && k % kYieldEvery == 0) context.yield();
  }
  // The empty slots of invalid pieces close up.
  mesh_division::DropEmptyBlocks(m);
  WriteTable(m, context, kBlocks);
  store::LoadTableFile(context.folder, kBlocks, m, kOptions);

  // Classes other than A, L, M and B add to AreaOther, which GreenShareArea then takes.
  m.AreaA = m.AreaL = m.AreaM = m.AreaB = m.AreaOther = 0;
  for (std::int32_t k = 1; k <= m.BlockCount; ++k) {
    const std::string& c = m.BlockClass[k];
    const std::int64_t area = m.BlockArea[k];
    if (c == common::ClassCode::A)
      m.AreaA += area;
    else if (c == common::ClassCode::L)
      m.AreaL += area;
    else if (c == common::ClassCode::M)
      m.AreaM += area;
    else if (c == common::ClassCode::B)
      m.AreaB += area;
    else
      m.AreaOther += area;
  }
  m.GreenShareArea = m.AreaOther;

  // MeshBlocks is sized to one slot set per cell before registration, and sized again before the
  // read-back so the file fills a table of the mesh's size.
  const auto cells = static_cast<std::size_t>(m.MeshColumns) * static_cast<std::size_t>(m.MeshRows);
  common::SizeTable(m.MeshBlocks, cells, common::CellBlockSlots{});
  context.report.registration = mesh_division::RegisterAllBlocks(m, m.PixelsPerMetre);
  WriteTable(m, context, kMeshBlocks);
  common::SizeTable(m.MeshBlocks, cells, common::CellBlockSlots{});
  store::ReadTableFile(context.folder, kMeshBlocks, m, kOptions);

  ResetCellTables(m);
  for (int i = 1; i <= m.MeshColumns; ++i) {
    for (int j = 1; j <= m.MeshRows; ++j) {
      double t = 0, a = 0, b = 0, l = 0, mm = 0;
      for (int s = 1; s <= common::kCellBlockSlots; ++s) {
        const std::int32_t block = m.MeshBlocks[common::CellNo(i, j, m.MeshRows)][s];
        // A block number of 0 marks an empty slot.
        if (block == 0) continue;
        const double area = m.BlockArea[block];
        t += area;
        const std::string& c = m.BlockClass[block];
        if (c == common::ClassCode::A)
          a += area;
        else if (c == common::ClassCode::B)
          b += area;
        else if (c == common::ClassCode::L)
          l += area;
        else if (c == common::ClassCode::M)
          mm += area;
      }
      const CellProperty p = DeriveCellProperty(a, b, l, mm, t, m.MeshWidth);
      m.MeshClass(i, j) = p.Class;
      m.MeshCoverage(i, j) = p.Coverage;
      m.MeshRateA(i, j) = p.RateA;
      m.MeshRateB(i, j) = p.RateB;
      m.MeshRateC(i, j) = p.RateC;
    }
  }
  // The cell properties are written, and the tables are emptied and read back from the file. The
  // fire states and ignition minutes then start at 0 for every cell.
  WriteTable(m, context, kMeshProperties);
  ResetCellTables(m);
  store::ReadTableFile(context.folder, kMeshProperties, m, kOptions);
  m.MeshFireStates.Resize(m.MeshColumns, m.MeshRows, 0);
  m.MeshIgnitionMinute.Resize(m.MeshColumns, m.MeshRows, 0);
}

void BuildBlockLinks(simulator::Model& m, RebuildContext& context) {
  cores::BlockLinkOptions options;
  // The links are created automatically, and buildings cleared to "N" are skipped.
  options.autoCreation = true;
  options.skipClearedBuildings = true;
  cores::BuildBlockLinks(m, options);
  WriteTable(m, context, kBlockLinks);
  store::ReadTableFile(context.folder, kBlockLinks, m, kOptions);
}

// Tree k of the new state is edit row k, for rows 1..EditTreeCount−1. Each position row becomes
// one row per fire source cell, and a "Z2" row becomes a single row with I, J equal to K, L. A
// position whose eight directions all find no non-"N" cell adds no row. FireSourceCells reads the
// cell classes read back earlier, so this step must follow BuildBlocksAndMeshProperties.
void WriteTreeFiles(simulator::Model& m, const EditTables& e, RebuildContext& context) {
  if (e.EditTreeCount <= 1) {
    // No tree in the window: the new state has no tree files, and so no trees.
    m.SizeTrees(0);
    m.SizeTreePositions(0);
    common::SizeTable(m.TreeArea, 0);
    m.TreesAvailable = false;
    return;
  }
  const std::int32_t trees = e.EditTreeCount - 1;
  m.SizeTrees(trees);
  for (std::int32_t k = 1; k <= trees; ++k) {
    m.TreeVertexCount[k] = e.EditTreeVertexCount[k];
    m.TreeX[k] = e.EditTreeX[k];
    m.TreeY[k] = e.EditTreeY[k];
    m.TreeClass[k] = e.EditTreeClass[k];
  }

  struct Row {
    std::int32_t tree, k, l, i, j;
    // The distance, height, width and shield rate are taken from this window row for every row it
    // expands into.
    std::size_t source;  // row of the window it came from
  };
  std::vector<Row> rows;
  for (std::int32_t r = 1; r <= e.EditTreePosCount; ++r) {
    const std::int32_t tree = e.EditTreePosTreeNo[r];
    const int k = e.EditTreePosK[r], l = e.EditTreePosL[r];
    if (e.EditTreeClass[tree] == common::ClassCode::Z2) {
      // A green cell is its own fire source: the form in which the simulator
      // finds the cells of a green area and their density.
      rows.push_back(Row{tree, k, l, k, l, static_cast<std::size_t>(r)});
      continue;
    }
    for (const common::Cell& c : FireSourceCells(m.MeshClass, k, l))
      rows.push_back(Row{tree, k, l, c.I, c.J, static_cast<std::size_t>(r)});
  }
  m.SizeTreePositions(static_cast<std::int32_t>(rows.size()));
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const Row& row = rows[n];
    const std::size_t k = n + 1;
    m.TreePosTreeNo[k] = row.tree;
    m.TreePosK[k] = row.k;
    m.TreePosL[k] = row.l;
    m.TreePosI[k] = row.i;
    m.TreePosJ[k] = row.j;
    m.TreePosDistance[k] = e.EditTreePosDistance[row.source];
    m.TreePosHeight[k] = e.EditTreePosHeight[row.source];
    m.TreePosWidth[k] = e.EditTreePosWidth[row.source];
    m.TreePosShieldRate[k] = e.EditTreePosShieldRate[row.source];
  }
  WriteTable(m, context, kTreePolygons);
  WriteTable(m, context, kTreePositions);
  store::LoadTableFile(context.folder, kTreePolygons, m, kOptions);
  store::LoadTableFile(context.folder, kTreePositions, m, kOptions);
  // Tree areas are worked out again from the outlines read back, with the model's scale.
  common::SizeTable(m.TreeArea, static_cast<std::size_t>(m.TreeCount), 0);
  for (std::int32_t k = 1; k <= m.TreeCount; ++k)
    m.TreeArea[k] = simulator::TreeArea(m.TreeVertexCount[k], m.TreeX[k], m.TreeY[k], m.PixelsPerMetre);
  m.TreesAvailable = true;
}

// A source file that is not present is not copied, and the new state then has no such file.
void CopyNetworkFiles(const EditTables& e, RebuildContext& context) {
  const std::pair<const fs::path*, common::DataFileCode> files[] = {{&e.SourceIntersectionPath, kIntersections},
                                                                    {&e.SourceRoadPath, kRoads}};
  for (const auto& [source, code] : files)
    if (IsFile(*source)) CopyInto(*source, store::DataFilePath(context.folder, code), context);
}

// Fire starts name blocks of the loaded model, which are traced through that model's
// BlockBuildingNo to a building number. That number is then looked up in the edit tables. A start
// is removed only when that row exists and is "N"; a block or building out of range keeps the
// start. The table is replaced only when something was removed, and the count is returned.
std::int32_t RemoveFireStartsInClearedBuildings(simulator::Model& m, const simulator::Model& loaded,
                                                const EditTables& e) {
  auto cleared = [&](const simulator::FireStart& f) {
    const std::int32_t block = f.BlockNo;
    if (block < 1 || block > loaded.BlockCount) return false;
    const std::int32_t building = loaded.BlockBuildingNo[block];
    return building >= 1 && building < e.EditBuildingCount &&
           static_cast<std::size_t>(building) < e.EditBuildingClass.size() &&
           e.EditBuildingClass[building] == common::ClassCode::N;
  };
  common::Table<simulator::FireStart> kept(1);
  std::int32_t removed = 0;
  for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
    if (cleared(m.FireStarts[k]))
      ++removed;
    else
      kept.push_back(m.FireStarts[k]);
  }
  if (removed == 0) return 0;
  m.FireStarts = std::move(kept);
  return removed;
}

// ---------------------------------------------------------------- whole ----

namespace {

void Warn(RebuildResult& result, std::string text, const char* title) {
  result.said.Tell(std::move(text), title, common::NoticeIcon::Exclamation);
}

// Sets the outcome and the error text, adds the warning notice, and returns a copy of the result.
RebuildResult Refuse(RebuildResult& result, RebuildOutcome outcome, const std::string& text) {
  result.outcome = outcome;
  result.error = text;
  Warn(result, text, "注意!");
  return result;
}

// The rebuild once the name and the folder are settled (and an existing
// folder is to be replaced).
RebuildResult Rebuild(simulator::Model& model, const EditTables& edits, const std::string& stateName,
                      const RebuildHooks& hooks) {
  RebuildResult result;
  const fs::path parent = store::DataNameFolderPath(model.BaseFolder, model.DataName);
  const fs::path target = parent / stateName;
  auto step = [&hooks](const char* caption) {
    if (hooks.showStep) hooks.showStep(caption);
    if (hooks.yield) hooks.yield();
  };
  // The new state is built in the staged set's folder and replaces the old
  // folder as one change: a failure or a kill leaves the old state whole.
  platform::FileSet set(parent, store::DataSetFolderRule());
  fs::path built;
  // The work copy takes every change, so a failure before the end leaves `model` as it was.
  simulator::Model work;
  RebuildContext context;
  context.beforeWrite = hooks.beforeWrite;
  context.yield = hooks.yield;
  try {
    // Files are written into the staged folder, while the model's paths name the target it will
    // become.
    built = set.StageFolder(target);
    context.folder = built;
    work = model;
    work.StateName = stateName;
    work.StateFolder = target;
    work.StatusFilePath = target / std::string(common::kStatusFileName);

    // Each step shows its caption and then yields, so the caller can update its display.
    step("Step 1 / 3 を実行中です。");
    CopyImagesAndWriteStatus(work, edits, context);
    WriteBuildingsClockwise(work, edits, context);
    WriteMeshLayout(work, context);
    step("Step 2 / 3 を実行中です。");
    BuildBlocksAndMeshProperties(work, context);
    step("Step 3 / 3 を実行中です。");
    BuildBlockLinks(work, context);
    WriteTreeFiles(work, edits, context);
    if (hooks.yield) hooks.yield();
    CopyNetworkFiles(edits, context);
    // The loaded model is passed here because the fire starts name its blocks, not the rebuilt
    // ones.
    context.report.removedFireStarts = RemoveFireStartsInClearedBuildings(work, model, edits);
    // The rebuilt model replaces the loaded one: every table must hold its new count.
    if (const std::string table = simulator::CountMismatch(work); !table.empty())
      throw RebuildError("「" + table + "」の件数が一致しません");
    simulator::PairWithInitialState(work);
    try {
      // An incomplete commit goes on to the outer handler unchanged. Another failure that names
      // its own failed target is rethrown as it is. Otherwise the failure is reported as one of
      // the target folder.
      set.Commit();
    } catch (const platform::IncompleteCommitError&) {
      throw;
    } catch (const platform::FileError& e) {
      // A failure of the set as a whole (its journal did not fit on the
      // drive, ...) is one of the new state folder, its only change.
      if (!set.FailedTarget().empty()) throw;
      throw platform::FileError("フォルダ「" + platform::PathText(target) + "」を書き込めません: " + e.Reason(),
                                e.Reason());
    }
  } catch (const platform::IncompleteCommitError& e) {
    // Past the point of no return: the new folder replaces the old one when
    // the data set is opened next; the loaded model stays as it is until then.
    result.outcome = RebuildOutcome::Failed;
    result.error = StateText(platform::ExceptionText(e), built, target);
    Warn(result,
         std::string("変更データのフォルダを置き換えられませんでした。\r\n") + result.error +
             "\r\n\r\n置き換えは次にデータを開くときに完了します。",
         kWarningTitle);
    return result;
  } catch (const std::exception& e) {
    // Discarding the staged folder leaves the old state folder and the loaded model unchanged.
    set.RollBack();
    result.outcome = RebuildOutcome::Failed;
    result.error = StateText(platform::ExceptionText(e), built, target);
    Warn(result,
         std::string("変更データを作成できませんでした。\r\n") + result.error +
             "\r\n\r\n読み込んでいるデータとフォルダは変更されていません。",
         kWarningTitle);
    return result;
  }
  // The state list of the data set gains the new state ("初期状態" stays first).
  if (std::find(work.StateList.begin(), work.StateList.end(), stateName) == work.StateList.end() &&
      !work.StateList.empty()) {
    work.StateList.push_back(stateName);
    std::sort(work.StateList.begin() + 1, work.StateList.end());
  }
  model = std::move(work);
  result.outcome = RebuildOutcome::Done;
  result.report = context.report;
  if (hooks.yield) hooks.yield();
  // The completion notice comes first, and any warning about blocks or buildings left out follows
  // it.
  result.said.Tell("データ作成が完了しました！", "次へ", common::NoticeIcon::Information);
  if (const std::string leftOut = LeftOutText(result.report); !leftOut.empty()) Warn(result, leftOut, kWarningTitle);
  return result;
}

}  // namespace

// Refusals come in this order: the state name, the loaded data name, the data folder, then the
// edit tables. An existing directory of that name writes nothing; it returns Asked with the
// question, and the reply must come back through AnswerOverwrite.
RebuildResult ChangeData(simulator::Model& model, const EditTables& edits, const std::string& stateName,
                         const RebuildHooks& hooks) {
  RebuildResult result;
  if (const std::string problem = StateNameProblem(stateName); !problem.empty())
    return Refuse(result, RebuildOutcome::Refused, problem);
  if (!store::IsSafeFolderName(model.DataName))
    return Refuse(result, RebuildOutcome::Refused, "データが読み込まれていません。");
  const fs::path parent = store::DataNameFolderPath(model.BaseFolder, model.DataName);
  // The filesystem calls report errors through ec instead of throwing; an unreadable parent is
  // refused as not found.
  std::error_code ec;
  if (!fs::is_directory(parent, ec))
    return Refuse(result, RebuildOutcome::Refused, "データフォルダが見つかりません: " + platform::PathText(parent));
  try {
    CheckEditTables(edits, model);
  } catch (const RebuildError& e) {
    result.outcome = RebuildOutcome::Failed;
    result.error = platform::ExceptionText(e);
    Warn(result, "変更データを作成できませんでした。\r\n" + result.error, kWarningTitle);
    return result;
  }
  const fs::path target = parent / stateName;
  // symlink_status does not follow a link, so a link at the target is refused as something other
  // than a folder.
  const fs::file_status existing = fs::symlink_status(target, ec);
  if (fs::exists(existing)) {
    if (existing.type() != fs::file_type::directory)
      return Refuse(result, RebuildOutcome::Refused,
                    "同じ名前のフォルダ以外のものが存在します。\r\n他の名前のフォルダ名を設定し直して下さい。");
    result.outcome = RebuildOutcome::Asked;
    result.said.Ask = common::Question{
        "同じ名前のフォルダが存在します。上書きしますか？\r\n(フォルダ内のファイルは全て削除されます!)", "確認"};
    return result;
  }
  return Rebuild(model, edits, stateName, hooks);
}

RebuildResult AnswerOverwrite(simulator::Model& model, const EditTables& edits, const std::string& stateName,
                              common::Reply reply, const RebuildHooks& hooks) {
  // Yes goes straight to Rebuild without running the checks again; any other reply cancels.
  if (reply == common::Reply::Yes) return Rebuild(model, edits, stateName, hooks);
  RebuildResult result;
  return Refuse(result, RebuildOutcome::Cancelled, "他の名前のフォルダ名を設定し直して下さい。");
}

}  // namespace data_change
