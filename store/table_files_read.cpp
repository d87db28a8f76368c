// Reading the table files of codes 0 to 8: the status file and the district
// tables (mesh layout, buildings, blocks, cell properties, cell-to-block table,
// block links, tree polygons and tree positions), with the checks of their
// values and of the references between the tables of a loaded state.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "common/number.h"
#include "common/vb.h"
#include "platform/system/memory.h"
#include "platform/system/parallel.h"
#include "store/csv_common.h"
#include "store/csv_reader.h"
#include "store/table_files.h"

namespace store {

namespace fs = std::filesystem;
using common::DataFileCode;
using common::DistrictTables;
using common::Table;
using common::VertexRow;
using csv::CheckRoom;
using csv::Fresh;
using csv::IntText;
using csv::kInt32Max;
using csv::LeastRowBytes;
using csv::Limit;
using csv::MeshTooLarge;
using csv::Reader;

namespace {

// Three decimals as formatting with "0.000" and reading the text back.
double RoundShare(double x) {
  // n / 1000 with n whole is the double nearest to the decimal n/1000, the
  // value reading the text back gives. Below 1E+08 the product x * 1000 lies
  // within 1E-06 of the 15-digit decimal that "0.000" rounds, so away from a
  // half it rounds to the same n; near a half, or for larger values, the
  // decimal text decides.
  const double scaled = x * 1000;
  if (std::fabs(scaled) < 1e8) {
    const double n = std::round(scaled);
    if (std::fabs(std::fabs(scaled - n) - 0.5) > 1e-6) return n / 1000 + 0.0;
  }
  return common::RoundVia000(x);
}

// Class codes each file may hold: what the data program and the simulator's
// data-change window write there.
constexpr std::string_view kBuildingClasses[] = {"A", "B", "L", "M", "N"};
// Blocks take their building's class; the simulator also counts blocks of the
// tree classes among the "other" area.
constexpr std::string_view kBlockClasses[] = {"A", "B", "L", "M", "N", "Z1", "Z2"};
constexpr std::string_view kCellClasses[] = {"A", "B", "L", "M", "E", "N", "Z2"};
// Tree belts and green areas; the data-change window marks a polygon it no
// longer uses "N" and keeps it in the file, so that the tree-position rows keep
// their polygon numbers.
constexpr std::string_view kTreeClasses[] = {"Z1", "Z2", "N"};

// A length above 0 and at most the largest coordinate: a tree's distance to
// what it protects and its width, which every window takes as a whole number
// of 1 or more.
double PositiveLength(Reader& r) {
  const double v = r.Double();
  if (!(v > 0 && v <= csv::kMaxCoordinate))
    r.Fail("値 " + common::FormatNumber(v) + " は範囲外です（0より大きく" + common::FormatNumber(csv::kMaxCoordinate) +
           "以下）");
  return v;
}

// The tables of a read are filled row by row as the rows are read: Begin
// reserves room for the records and appends the unused element 0, and each
// row is appended whole, so no table is first zeroed and then written again.
template <class T>
void Begin(Table<T>& table, std::int32_t count) {
  table.clear();
  table.reserve(static_cast<std::size_t>(count) + 1);
  table.emplace_back();
}

// Parses rows 1..count of `r` (placed at row 1) with `row(reader, k)`, which
// stores row k in slot k of tables sized beforehand, and checks the end of the
// file. A large file is parsed in parts at once (platform::RunTogether), each
// from a line start on. The parts are taken only when every one read its rows and
// ended with its line; otherwise `r` parses the whole file again in order, so
// that a bad file fails with exactly the message of a reading in order.
template <class Row>
void ParseRows(Reader& r, std::int32_t count, const Row& row) {
  const auto inOrder = [&] {
    for (std::int32_t k = 1; k <= count; ++k) {
      r.BeginRow(k);
      row(r, k);
    }
    r.ExpectEnd();
  };
  const char* const begin = r.Position();
  const char* const end = r.End();
  constexpr std::ptrdiff_t kPartBytes = 2 << 20;  // a smaller part is not worth a thread
  const std::ptrdiff_t parts = std::min<std::ptrdiff_t>(4, (end - begin) / kPartBytes);
  if (parts < 2) return inOrder();
  struct Part {
    const char* begin;
    std::int64_t firstRow;
  };
  std::vector<Part> starts{{begin, 1}};
  for (std::ptrdiff_t n = 1; n < parts; ++n) {
    // The line start after an equal share of the bytes; one row to a line.
    const char* q = begin + (end - begin) * n / parts;
    while (q < end && *q != '\n' && *q != '\r') ++q;
    if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
    if (q + 1 >= end) break;
    ++q;
    const Part& last = starts.back();
    const std::int64_t firstRow = last.firstRow + csv::LineEnds(last.begin, q, end);
    if (firstRow > count) break;
    starts.push_back({q, firstRow});
  }
  std::atomic<bool> clean = true;
  const std::int64_t line = r.Line();
  platform::RunTogether(starts.size(), [&](std::size_t n) {
    const bool lastPart = n + 1 == starts.size();
    const char* const partEnd = lastPart ? end : starts[n + 1].begin;
    const std::int64_t first = starts[n].firstRow;
    const std::int64_t stop = lastPart ? std::int64_t{count} + 1 : starts[n + 1].firstRow;
    try {
      Reader part(r, starts[n].begin, partEnd, line + first - 1);
      for (auto k = static_cast<std::int32_t>(first); k < stop; ++k) {
        part.BeginRow(k);
        row(part, k);
      }
      if (lastPart) part.ExpectEnd();
      if (!part.Aligned() || part.Position() != partEnd) clean = false;
    } catch (...) {
      clean = false;
    }
  });
  if (!clean) inOrder();
}

struct PolygonTables {
  Table<std::int32_t> vertexCount;
  Table<VertexRow> x, y;
  Table<std::string> cls;
  // Room for `count` rows, each written into its slot.
  void Size(std::int32_t count) {
    const auto n = static_cast<std::size_t>(count) + 1;
    platform::ResizeInLargePages(vertexCount, n);
    platform::ResizeInLargePages(x, n);
    platform::ResizeInLargePages(y, n);
    platform::ResizeInLargePages(cls, n);
  }
};

// Reads the 25 vertex pairs of a row into `x` and `y`; `firstColumn` is the
// column of "X1座標". The coordinates are checked together after the row's
// numbers are read.
void ReadVertices(Reader& r, VertexRow& x, VertexRow& y, int firstColumn) {
  x[0] = 0;
  y[0] = 0;
  bool inRange = true;
  for (std::size_t v = 1; v <= common::kMaxVertices; ++v) {
    x[v] = r.Double();
    y[v] = r.Double();
    inRange &= std::fabs(x[v]) <= csv::kMaxCoordinate && std::fabs(y[v]) <= csv::kMaxCoordinate;
  }
  if (!inRange) {
    for (std::size_t v = 1; v <= common::kMaxVertices; ++v) {
      const int column = firstColumn + 2 * static_cast<int>(v - 1);
      r.CheckRange(x[v], -csv::kMaxCoordinate, csv::kMaxCoordinate, column);
      r.CheckRange(y[v], -csv::kMaxCoordinate, csv::kMaxCoordinate, column + 1);
    }
  }
}

// Vertex count, 25 vertex pairs, class.
constexpr std::int64_t kPolygonRowBytes = LeastRowBytes(1 + 2 * common::kMaxVertices, 1);

// A finished building outline has 3 to 25 vertices, or none: step 3 drops
// every outline of fewer when it is finished, and the data change confirms
// one of none when a building redrawn from its first vertex takes another
// class before any vertex is entered (it is drawn as a point).
bool IsBuildingVertexCount(std::int32_t n) { return n == 0 || (n >= 3 && n <= common::kMaxVertices); }

PolygonTables ReadPolygons(const fs::path& file, DataFileCode code, csv::HeldBytes held, std::int32_t count,
                           std::span<const std::string_view> classes, bool finishedOutlinesOnly = false) {
  Reader r(file, code, std::move(held));
  r.HeaderLine();
  CheckRoom(r, count, kPolygonRowBytes);
  PolygonTables t;
  t.Size(count);
  ParseRows(r, count, [&](Reader& q, std::int32_t k) {
    const auto slot = static_cast<std::size_t>(k);
    const std::int32_t vertices = q.Int32(0, common::kMaxVertices);
    if (finishedOutlinesOnly && !IsBuildingVertexCount(vertices))
      q.Fail("頂点数 " + IntText(vertices) + " の建物はありません（0 または 3〜" + IntText(common::kMaxVertices) +
             "）");
    t.vertexCount[slot] = vertices;
    ReadVertices(q, t.x[slot], t.y[slot], 2);
    t.cls[slot] = q.Text(classes);
  });
  return t;
}

void ReadMeshLayout(const fs::path& file, csv::HeldBytes held, DistrictTables& t) {
  Reader r(file, DataFileCode::File_MeshLayout, std::move(held));
  r.HeaderLine();
  CheckRoom(r, 1, LeastRowBytes(3, 0));
  r.BeginRow(1);
  // A mesh has at least one cell: a layout of no columns or no rows would size
  // cell tables from the other count alone.
  std::int32_t columns = r.Int32(1, kInt32Max);
  std::int32_t rows = r.Int32(1, kInt32Max);
  std::int32_t width = r.Int32(1, kInt32Max);
  if (MeshTooLarge(columns, rows)) {
    // The column named is the count that alone is too large, else the rows.
    r.FailRange("メッシュ数 " + IntText(columns) + " × " + IntText(rows) + " が大きすぎます",
                MeshTooLarge(columns, 1) ? 1 : 2);
  }
  r.ExpectEnd();
  t.MeshColumns = columns;
  t.MeshRows = rows;
  t.MeshWidth = width;
}

void CheckMesh(const fs::path& file, const DistrictTables& t) {
  if (t.MeshColumns < 0 || t.MeshRows < 0 || (t.MeshColumns == 0) != (t.MeshRows == 0) ||
      MeshTooLarge(t.MeshColumns, t.MeshRows)) {
    throw DataFileError(file,
                        "メッシュ数 " + IntText(t.MeshColumns) + " × " + IntText(t.MeshRows) + " が正しくありません");
  }
}

void ReadBuildings(const fs::path& file, csv::HeldBytes held, DistrictTables& t, bool finishedOutlinesOnly) {
  PolygonTables p = ReadPolygons(file, DataFileCode::File_Buildings, std::move(held), t.BuildingCount, kBuildingClasses,
                                 finishedOutlinesOnly);
  t.BuildingVertexCount = std::move(p.vertexCount);
  t.BuildingX = std::move(p.x);
  t.BuildingY = std::move(p.y);
  t.BuildingClass = std::move(p.cls);
}

void ReadTrees(const fs::path& file, csv::HeldBytes held, DistrictTables& t) {
  PolygonTables p = ReadPolygons(file, DataFileCode::File_TreePolygons, std::move(held), t.TreeCount, kTreeClasses);
  t.TreeVertexCount = std::move(p.vertexCount);
  t.TreeX = std::move(p.x);
  t.TreeY = std::move(p.y);
  t.TreeClass = std::move(p.cls);
}

void ReadBlocks(const fs::path& file, csv::HeldBytes held, DistrictTables& t) {
  Reader r(file, DataFileCode::File_Blocks, std::move(held));
  r.HeaderLine();
  const std::int32_t count = t.BlockCount;
  CheckRoom(r, count, LeastRowBytes(3 + 2 * common::kMaxVertices, 1));
  Table<std::int32_t> building(static_cast<std::size_t>(count) + 1);
  Table<std::int32_t> area(static_cast<std::size_t>(count) + 1);
  PolygonTables p;
  p.Size(count);
  const std::int64_t buildings = Limit(t.BuildingCount);
  ParseRows(r, count, [&](Reader& q, std::int32_t k) {
    const auto slot = static_cast<std::size_t>(k);
    building[slot] = q.Int32(1, buildings);
    p.vertexCount[slot] = q.Int32(0, common::kMaxVertices);
    ReadVertices(q, p.x[slot], p.y[slot], 3);
    p.cls[slot] = q.Text(kBlockClasses);
    area[slot] = q.Int32(0, csv::kMaxBlockArea);
  });
  t.BlockBuildingNo = std::move(building);
  t.BlockVertexCount = std::move(p.vertexCount);
  t.BlockX = std::move(p.x);
  t.BlockY = std::move(p.y);
  t.BlockClass = std::move(p.cls);
  t.BlockArea = std::move(area);
}

void ReadMeshProperties(const fs::path& file, csv::HeldBytes held, DistrictTables& t, const FormatOptions& options) {
  CheckMesh(file, t);
  Reader r(file, DataFileCode::File_MeshProperties, std::move(held));
  r.HeaderLine();
  const int columns = t.MeshColumns, rows = t.MeshRows;
  CheckRoom(r, static_cast<std::int64_t>(columns) * rows, LeastRowBytes(4, 1));
  common::CellGrid<std::string> cls(columns, rows);
  common::CellGrid<double> coverage(columns, rows), a(columns, rows), b(columns, rows), c(columns, rows);
  std::int32_t row = 0;
  for (int i = 1; i <= columns; ++i) {
    for (int j = 1; j <= rows; ++j) {
      r.BeginRow(++row);
      cls(i, j) = r.Text(kCellClasses);
      coverage(i, j) = r.Double(0, csv::kMaxCoverage);
      const double ra = r.Double(0, 1), rb = r.Double(0, 1), rc = r.Double(0, 1);
      const bool round = options.roundSharesOnRead;
      a(i, j) = round ? RoundShare(ra) : ra;
      b(i, j) = round ? RoundShare(rb) : rb;
      c(i, j) = round ? RoundShare(rc) : rc;
    }
  }
  r.ExpectEnd();
  t.MeshClass = std::move(cls);
  t.MeshCoverage = std::move(coverage);
  t.MeshRateA = std::move(a);
  t.MeshRateB = std::move(b);
  t.MeshRateC = std::move(c);
}

void ReadMeshBlocks(const fs::path& file, csv::HeldBytes held, DistrictTables& t) {
  CheckMesh(file, t);
  Reader r(file, DataFileCode::File_MeshBlocks, std::move(held));
  r.HeaderLine();
  const std::int64_t cells = static_cast<std::int64_t>(t.MeshColumns) * t.MeshRows;
  CheckRoom(r, cells, LeastRowBytes(common::kCellBlockSlots, 0, 1));
  Table<common::CellBlockSlots> slots;
  Begin(slots, static_cast<std::int32_t>(cells));
  const std::int64_t blocks = Limit(t.BlockCount);
  for (std::int64_t cell = 1; cell <= cells; ++cell) {  // CellNo order is I outer, J inner
    r.BeginRow(static_cast<std::int32_t>(cell));
    r.Bool();  // the creation check column is set aside
    common::CellBlockSlots s{};
    for (int k = 1; k <= common::kCellBlockSlots; ++k) {
      const std::int32_t block = r.Int32(0, blocks);
      // A block lies in one cell once; listed twice its area would count twice.
      for (int before = 1; block != 0 && before < k; ++before) {
        if (s[static_cast<std::size_t>(before)] == block) {
          r.Fail("ブロック番号 " + IntText(block) + " がこのメッシュに2回あります（" + IntText(before) + "番目と " +
                 IntText(k) + "番目）");
        }
      }
      s[static_cast<std::size_t>(k)] = block;
    }
    slots.push_back(s);
  }
  r.ExpectEnd();
  t.MeshBlocks = std::move(slots);
}

void ReadBlockLinks(const fs::path& file, csv::HeldBytes held, DistrictTables& t) {
  Reader r(file, DataFileCode::File_BlockLinks, std::move(held));
  r.HeaderLine();
  const std::int32_t count = t.BlockCount;
  CheckRoom(r, count, LeastRowBytes(1 + common::kBlockLinkSlots, 1));
  Table<std::int16_t> group;
  Table<std::string> check;
  Table<common::BlockLinkSlots> links;
  Begin(group, count);
  Begin(check, count);
  Begin(links, count);
  for (std::int32_t k = 1; k <= count; ++k) {
    r.BeginRow(k);
    group.push_back(r.Int16());
    check.push_back(r.Text());
    common::BlockLinkSlots s{};
    for (int n = 1; n <= common::kBlockLinkSlots; ++n) s[static_cast<std::size_t>(n)] = r.Int32(0, count);
    links.push_back(s);
  }
  r.ExpectEnd();
  t.BlockGroupNo = std::move(group);
  t.BlockLinkCheck = std::move(check);
  t.BlockLinks = std::move(links);
}

bool IsOldTreePositionHeader(std::string_view header) {
  static constexpr std::string_view kTail = "\"植樹幅\"";
  return header.size() >= kTail.size() && header.substr(header.size() - kTail.size()) == kTail;
}

void ReadTreePositions(const fs::path& file, csv::HeldBytes held, DistrictTables& t) {
  Reader r(file, DataFileCode::File_TreePositions, std::move(held));
  const bool old = IsOldTreePositionHeader(r.HeaderLine());
  const std::int32_t count = t.TreePositionCount;
  CheckRoom(r, count, LeastRowBytes(old ? 8 : 9, 0));
  const std::size_t n = static_cast<std::size_t>(count);
  Table<std::int32_t> tree, k, l, i, j;
  Table<double> distance, height, width;
  Table<std::int16_t> rate;
  for (auto* table : {&tree, &k, &l, &i, &j}) Fresh(*table, n);
  for (auto* table : {&distance, &height, &width}) Fresh(*table, n);
  Fresh(rate, n);
  const std::int64_t trees = Limit(t.TreeCount);
  const std::int64_t columns = Limit(t.MeshColumns), rows = Limit(t.MeshRows);
  for (std::int32_t row = 1; row <= count; ++row) {
    const std::size_t x = static_cast<std::size_t>(row);
    r.BeginRow(row);
    tree[x] = r.Int32(1, trees);
    k[x] = r.Int32(1, columns);
    l[x] = r.Int32(1, rows);
    i[x] = r.Int32(1, columns);
    j[x] = r.Int32(1, rows);
    distance[x] = PositiveLength(r);
    height[x] = r.Double(0, csv::kMaxCoordinate);  // a height below the ground is no tree
    width[x] = PositiveLength(r);
    rate[x] = old ? std::int16_t{100} : r.Int16(0, 100);  // a percentage
  }
  r.ExpectEnd();
  t.TreePosTreeNo = std::move(tree);
  t.TreePosK = std::move(k);
  t.TreePosL = std::move(l);
  t.TreePosI = std::move(i);
  t.TreePosJ = std::move(j);
  t.TreePosDistance = std::move(distance);
  t.TreePosHeight = std::move(height);
  t.TreePosWidth = std::move(width);
  t.TreePosShieldRate = std::move(rate);
}

// =========================================================== status file ====

common::DataStatus ReadStatusRow(const fs::path& statusFilePath) {
  Reader r(statusFilePath, DataFileCode::File_Status);
  r.HeaderLine();
  CheckRoom(r, 1, LeastRowBytes(3, 3));
  r.BeginRow(1);
  common::DataStatus s;
  s.DataName = r.Text();
  if (!IsSafeFolderName(s.DataName)) {
    r.Fail("データ名「" + s.DataName +
           "」はフォルダ名として使えません（空、「.」「..」、区切り文字や制御文字を含む名前）");
  }
  s.StateName = r.Text();
  if (!IsSafeFolderName(s.StateName)) {
    r.Fail("状態名「" + s.StateName +
           "」はフォルダ名として使えません（空、「.」「..」、区切り文字や制御文字を含む名前）");
  }
  s.ImageType = r.Text();
  if (!IsSafeImageType(s.ImageType)) r.Fail("画像タイプに区切り文字や制御文字が含まれています");
  s.CurrentStep = r.Int16();
  s.FurthestStep = r.Int16();
  s.PixelsPerMetre = r.Int16(0);
  if (const std::string problem = ScaleProblem(s); !problem.empty()) r.Fail(problem);
  r.ExpectEnd();
  return s;
}

}  // namespace

std::string ScaleProblem(const common::DataStatus& status) {
  if (status.PixelsPerMetre < 0) return "1メートルピクセル数 " + IntText(status.PixelsPerMetre) + " は負の数です";
  if (status.PixelsPerMetre == 0 && status.FurthestStep >= kFirstStepWithScale) {
    return "1メートルピクセル数 0 は縮尺が決まる前（最大Form番号 " + IntText(kFirstStepWithScale - 1) +
           " まで）の値です。最大Form番号 " + IntText(status.FurthestStep) + " の状態にはありません";
  }
  return {};
}

void CheckMeshSize(const fs::path& stateFolder, const DistrictTables& layout, std::int32_t pixelsPerMetre) {
  constexpr std::int64_t kMax = kInt32Max;
  const std::int64_t side = std::int64_t{layout.MeshWidth} * pixelsPerMetre;
  const std::int64_t cells = std::max(layout.MeshColumns, layout.MeshRows);
  if (side <= kMax && side * cells <= kMax) return;
  const fs::path file = DataFilePath(stateFolder, DataFileCode::File_MeshLayout);
  throw DataFileError(file,
                      "メッシュ幅 " + IntText(layout.MeshWidth) + "、1メートルピクセル数 " + IntText(pixelsPerMetre) +
                          " では、メッシュの1辺または地図のピクセル数が大きすぎます（" + IntText(kMax) + " まで）",
                      2, 1, HeaderCells(DataFileCode::File_MeshLayout)[2]);
}

common::DataStatus ReadStatusFile(const fs::path& statusFilePath) {
  return csv::GuardMemory(statusFilePath, [&] { return ReadStatusRow(statusFilePath); });
}

// ======================================================= tables 1 to 8 ====

void ReadTableFile(const fs::path& stateFolder, DataFileCode code, DistrictTables& tables, const FormatOptions& options,
                   csv::HeldBytes held) {
  if (!IsTableCode(code)) return;
  const fs::path file = DataFilePath(stateFolder, code);
  // Each reader builds fresh tables and moves them in only after the last row.
  csv::GuardMemory(file, [&] {
    switch (code) {
      case DataFileCode::File_MeshLayout: {
        DistrictTables layout;
        ReadMeshLayout(file, std::move(held), layout);
        tables.MeshColumns = layout.MeshColumns;
        tables.MeshRows = layout.MeshRows;
        tables.MeshWidth = layout.MeshWidth;
        break;
      }
      case DataFileCode::File_Buildings:
        ReadBuildings(file, std::move(held), tables, options.finishedOutlinesOnly);
        break;
      case DataFileCode::File_Blocks:
        ReadBlocks(file, std::move(held), tables);
        break;
      case DataFileCode::File_MeshProperties:
        ReadMeshProperties(file, std::move(held), tables, options);
        break;
      case DataFileCode::File_MeshBlocks:
        ReadMeshBlocks(file, std::move(held), tables);
        break;
      case DataFileCode::File_BlockLinks:
        ReadBlockLinks(file, std::move(held), tables);
        break;
      case DataFileCode::File_TreePolygons:
        ReadTrees(file, std::move(held), tables);
        break;
      case DataFileCode::File_TreePositions:
        ReadTreePositions(file, std::move(held), tables);
        break;
      default:
        break;
    }
  });
}

void LoadTableFile(const fs::path& stateFolder, DataFileCode code, DistrictTables& tables,
                   const FormatOptions& options) {
  if (!IsTableCode(code)) return;
  std::int32_t* count = nullptr;
  switch (code) {
    case DataFileCode::File_Buildings:
      count = &tables.BuildingCount;
      break;
    case DataFileCode::File_Blocks:
      count = &tables.BlockCount;
      break;
    case DataFileCode::File_TreePolygons:
      count = &tables.TreeCount;
      break;
    case DataFileCode::File_TreePositions:
      count = &tables.TreePositionCount;
      break;
    default:
      ReadTableFile(stateFolder, code, tables, options);
      return;
  }
  ReadWithRowCount(DataFilePath(stateFolder, code), *count,
                   [&](csv::HeldBytes held) { ReadTableFile(stateFolder, code, tables, options, std::move(held)); });
}

namespace {

// The count variable a table file sets from its rows, or none.
std::int32_t* CountOf(DataFileCode code, DistrictTables& tables) {
  switch (code) {
    case DataFileCode::File_Buildings:
      return &tables.BuildingCount;
    case DataFileCode::File_Blocks:
      return &tables.BlockCount;
    case DataFileCode::File_TreePolygons:
      return &tables.TreeCount;
    case DataFileCode::File_TreePositions:
      return &tables.TreePositionCount;
    default:
      return nullptr;
  }
}

}  // namespace

void LoadTableFiles(const fs::path& stateFolder, std::span<const DataFileCode> codes, DistrictTables& tables,
                    const FormatOptions& options) {
  struct Job {
    DataFileCode code;
    fs::path file;
    csv::CountedBytes counted;
    std::int32_t* count = nullptr;
    std::int32_t oldCount = 0;
    std::exception_ptr error;
  };
  std::vector<Job> jobs;
  for (const DataFileCode code : codes) {
    if (!IsTableCode(code)) continue;
    assert(jobs.empty() || code > jobs.back().code);
    // The layout sizes the cell files: it is read first, alone (one row).
    if (code == DataFileCode::File_MeshLayout) {
      LoadTableFile(stateFolder, code, tables, options);
      continue;
    }
    jobs.push_back({code, DataFilePath(stateFolder, code), {}, CountOf(code, tables), 0, {}});
  }
  // Runs `work` on the first `end` jobs at once, keeping each one's failure.
  auto runAll = [&](std::size_t end, auto&& work) {
    platform::RunTogether(end, [&](std::size_t k) {
      try {
        work(jobs[k]);
      } catch (...) {
        jobs[k].error = std::current_exception();
      }
    });
  };
  // Every file is read and its rows counted; later files are checked against
  // the counts of earlier ones, so those are set before any is parsed.
  runAll(jobs.size(), [](Job& job) { job.counted = csv::ReadCounted(job.file); });
  std::size_t readable = 0;
  for (; readable < jobs.size() && !jobs[readable].error; ++readable) {
    if (Job& job = jobs[readable]; job.count) {
      job.oldCount = *job.count;
      *job.count = job.counted.rows;
    }
  }
  // Each parse replaces the tables of its own code only.
  runAll(readable,
         [&](Job& job) { ReadTableFile(stateFolder, job.code, tables, options, std::move(job.counted.bytes)); });
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (!jobs[k].error) continue;
    // As if read one after the other: the counts of the failed file and those
    // after it are as they were.
    for (std::size_t later = k; later < readable; ++later)
      if (jobs[later].count) *jobs[later].count = jobs[later].oldCount;
    std::rethrow_exception(jobs[k].error);
  }
}

void CheckReferences(const DistrictTables& t, const fs::path& stateFolder) {
  auto fail = [&](DataFileCode code, std::int32_t row, int column, const std::string& problem) {
    const auto& cells = HeaderCells(code);
    std::string name = column >= 1 && static_cast<std::size_t>(column) <= cells.size() ? cells[column - 1] : "";
    throw DataFileError(DataFilePath(stateFolder, code), problem, row + 1, row, name);
  };
  auto tableFail = [&](DataFileCode code, const std::string& problem) {
    throw DataFileError(DataFilePath(stateFolder, code), problem);
  };
  if (static_cast<std::int64_t>(t.BlockBuildingNo.size()) < t.BlockCount + 1)
    tableFail(DataFileCode::File_Blocks, "ブロックの表が件数に足りません");
  for (std::int32_t k = 1; k <= t.BlockCount; ++k) {
    std::int32_t b = t.BlockBuildingNo[static_cast<std::size_t>(k)];
    if (b < 1 || b > t.BuildingCount) {
      fail(DataFileCode::File_Blocks, k, 1,
           "建物番号 " + IntText(b) + " の建物はありません（建物数 " + IntText(t.BuildingCount) + "）");
    }
  }
  const std::int64_t cells = static_cast<std::int64_t>(t.MeshColumns) * t.MeshRows;
  auto gridOk = [&](int columns, int rows) { return columns >= t.MeshColumns && rows >= t.MeshRows; };
  if (!gridOk(t.MeshClass.Columns(), t.MeshClass.Rows()) || !gridOk(t.MeshCoverage.Columns(), t.MeshCoverage.Rows()) ||
      !gridOk(t.MeshRateA.Columns(), t.MeshRateA.Rows()) || !gridOk(t.MeshRateB.Columns(), t.MeshRateB.Rows()) ||
      !gridOk(t.MeshRateC.Columns(), t.MeshRateC.Rows())) {
    tableFail(DataFileCode::File_MeshProperties, "メッシュ性質の表がメッシュ数に合いません");
  }
  if (static_cast<std::int64_t>(t.MeshBlocks.size()) < cells + 1)
    tableFail(DataFileCode::File_MeshBlocks, "メッシュ＿ブロックの表がメッシュ数に足りません");
  for (std::int64_t cell = 1; cell <= cells; ++cell) {
    const auto& s = t.MeshBlocks[static_cast<std::size_t>(cell)];
    for (int k = 1; k <= common::kCellBlockSlots; ++k) {
      std::int32_t b = s[static_cast<std::size_t>(k)];
      if (b < 0 || b > t.BlockCount) {
        fail(DataFileCode::File_MeshBlocks, static_cast<std::int32_t>(cell), k + 1,
             "ブロック番号 " + IntText(b) + " のブロックはありません（ブロック数 " + IntText(t.BlockCount) + "）");
      }
    }
  }
  if (static_cast<std::int64_t>(t.BlockLinks.size()) < t.BlockCount + 1)
    tableFail(DataFileCode::File_BlockLinks, "建物＿ブロックの表が件数に足りません");
  for (std::int32_t k = 1; k <= t.BlockCount; ++k) {
    const auto& s = t.BlockLinks[static_cast<std::size_t>(k)];
    for (int n = 1; n <= common::kBlockLinkSlots; ++n) {
      std::int32_t b = s[static_cast<std::size_t>(n)];
      if (b < 0 || b > t.BlockCount) {
        fail(DataFileCode::File_BlockLinks, k, n + 2,
             "ブロック番号 " + IntText(b) + " のブロックはありません（ブロック数 " + IntText(t.BlockCount) + "）");
      }
    }
  }
  const std::int64_t n8 = t.TreePositionCount;
  if (static_cast<std::int64_t>(t.TreePosTreeNo.size()) < n8 + 1 ||
      static_cast<std::int64_t>(t.TreePosK.size()) < n8 + 1 || static_cast<std::int64_t>(t.TreePosL.size()) < n8 + 1 ||
      static_cast<std::int64_t>(t.TreePosI.size()) < n8 + 1 || static_cast<std::int64_t>(t.TreePosJ.size()) < n8 + 1) {
    tableFail(DataFileCode::File_TreePositions, "植樹＿位置の表が件数に足りません");
  }
  for (std::int32_t k = 1; k <= t.TreePositionCount; ++k) {
    const std::size_t x = static_cast<std::size_t>(k);
    if (t.TreePosTreeNo[x] < 1 || t.TreePosTreeNo[x] > t.TreeCount) {
      fail(DataFileCode::File_TreePositions, k, 1,
           "植樹番号 " + IntText(t.TreePosTreeNo[x]) + " の植樹はありません（植樹数 " + IntText(t.TreeCount) + "）");
    }
    const std::int32_t cellsIJ[4] = {t.TreePosK[x], t.TreePosL[x], t.TreePosI[x], t.TreePosJ[x]};
    for (int c = 0; c < 4; ++c) {
      const std::int32_t limit = c % 2 == 0 ? t.MeshColumns : t.MeshRows;
      if (cellsIJ[c] < 1 || cellsIJ[c] > limit) {
        fail(DataFileCode::File_TreePositions, k, c + 2,
             "メッシュ番号 " + IntText(cellsIJ[c]) + " はメッシュの範囲外です（1〜" + IntText(limit) + "）");
      }
    }
  }
}

}  // namespace store