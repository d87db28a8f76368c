/*
 * Builds the small district, road network and status as in-memory tables, turns each into the CSV
 * text of one data file, and lets StateFolderBuilder write those texts into a state folder. The
 * *Csv functions share Num, Q, Bool and the vertex helpers, so each file has a quoted header row,
 * rows end in CR LF, and vertex columns are padded to common::kMaxVertices.
 * StateFolderBuilder::Write calls the writers in turn and converts the UTF-8 text to CP932 through
 * WriteText. Tests may change Status, Tables, Network and the switches first, or overwrite or
 * remove single files afterwards.
 */
#include "tests/support/sim_fixture.h"

#include <fstream>
#include <stdexcept>

#include "common/codes.h"
#include "common/geometry.h"
#include "common/number.h"
#include "platform/texts/text.h"

namespace sim_fixture {

namespace fs = std::filesystem;

namespace {

const char* const kCrLf = "\r\n";

// Numbers as the data files hold them, whatever the C locale of the test.
std::string Num(double v) { return common::FormatNumber(v); }

// Wraps the text in double quotes and leaves the text itself unchanged.
std::string Q(const std::string& s) { return "\"" + s + "\""; }

// Any nonzero flag, -1 included, becomes #TRUE#; only 0 gives #FALSE#.
std::string Bool(std::int16_t flag) { return flag != 0 ? "#TRUE#" : "#FALSE#"; }

// One X/Y header pair per vertex slot from 1 to kMaxVertices, each starting with a comma so that
// it follows the vertex-count column.
std::string VertexHeader() {
  std::string h;
  for (int v = 1; v <= common::kMaxVertices; ++v)
    h += ",\"X" + std::to_string(v) + "座標\",\"Y" + std::to_string(v) + "座標\"";
  return h;
}

std::string Vertices(const common::VertexRow& x, const common::VertexRow& y) {
  std::string s;
  // Writes every slot up to kMaxVertices, not just the used ones, so each row has as many columns
  // as VertexHeader; the rows are indexed from 1.
  for (int v = 1; v <= common::kMaxVertices; ++v) s += "," + Num(x[v]) + "," + Num(y[v]);
  return s;
}

void SetSquare(common::VertexRow& x, common::VertexRow& y, double left, double top, double size) {
  // Clearing first makes every slot past the fourth write as 0.
  x.fill(0);
  y.fill(0);
  // Clockwise on screen (y downward): top-left, top-right, bottom-right, bottom-left.
  x[1] = left, y[1] = top;
  x[2] = left + size, y[2] = top;
  x[3] = left + size, y[3] = top + size;
  x[4] = left, y[4] = top + size;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  // trunc replaces any earlier file, so a test can overwrite one file of a folder that is already
  // written.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The check comes after the write, so a file that could not be opened also throws.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

common::DistrictTables SmallDistrict() {
  common::DistrictTables t;
  t.MeshColumns = 3;
  t.MeshRows = 2;
  t.MeshWidth = 10;
  // The arrays below have an unused entry 0 so that k indexes them like the 1-based tables.
  const int n = 3;
  const double left[] = {0, 2, 22, 42};
  const double top[] = {0, 2, 2, 22};
  const char* cls[] = {"", "A", "B", "L"};
  t.SizeBuildings(n);
  t.SizeBlocks(n);
  t.SizeBlockLinks(n);
  for (int k = 1; k <= n; ++k) {
    t.BuildingVertexCount[k] = 4;
    // A 16 px square inset 2 px into its 20 px cell: building 2 spans x 22..38 and y 2..18, inside
    // cell (2, 1), which covers x 20..40 and y 0..20.
    SetSquare(t.BuildingX[k], t.BuildingY[k], left[k], top[k], 16);
    t.BuildingClass[k] = cls[k];
    t.BlockBuildingNo[k] = k;
    t.BlockVertexCount[k] = 4;
    SetSquare(t.BlockX[k], t.BlockY[k], left[k], top[k], 16);
    t.BlockClass[k] = cls[k];
    t.BlockArea[k] = 64;
    t.BlockGroupNo[k] = 1;
    t.BlockLinkCheck[k] = "なし";
    // Slot 1 of each block's links names the block itself; the other slots keep the values they
    // were sized with.
    t.BlockLinks[k][1] = k;
  }
  // Every cell starts as "N" with zero shares; setCell then marks the three built cells.
  t.MeshClass.Resize(3, 2, "N");
  t.MeshCoverage.Resize(3, 2, 0.0);
  t.MeshRateA.Resize(3, 2, 0.0);
  t.MeshRateB.Resize(3, 2, 0.0);
  t.MeshRateC.Resize(3, 2, 0.0);
  auto setCell = [&](int i, int j, const char* c, double a, double b, double cc) {
    t.MeshClass(i, j) = c;
    t.MeshCoverage(i, j) = 0.16;
    t.MeshRateA(i, j) = a;
    t.MeshRateB(i, j) = b;
    t.MeshRateC(i, j) = cc;
  };
  setCell(1, 1, "A", 1, 0, 0);
  setCell(2, 1, "B", 0, 0, 1);
  setCell(3, 2, "L", 0, 1, 0);
  // 6 = 3 columns × 2 rows; slot 1 of each built cell holds its single block.
  common::SizeTable(t.MeshBlocks, 6, common::CellBlockSlots{});
  t.MeshBlocks[common::CellNo(1, 1, 2)][1] = 1;
  t.MeshBlocks[common::CellNo(2, 1, 2)][1] = 2;
  t.MeshBlocks[common::CellNo(3, 2, 2)][1] = 3;

  t.SizeTrees(1);
  t.TreeVertexCount[1] = 4;
  // x 0..20, y 20..40: the square covers cell (1, 2), below building 1.
  SetSquare(t.TreeX[1], t.TreeY[1], 0, 20, 20);
  t.TreeClass[1] = "Z1";
  t.SizeTreePositions(1);
  t.TreePosTreeNo[1] = 1;
  // The position row pairs K/L cell (1, 2), which the tree square covers, with I/J cell (1, 1),
  // which holds building 1.
  t.TreePosK[1] = 1;
  t.TreePosL[1] = 2;
  t.TreePosI[1] = 1;
  t.TreePosJ[1] = 1;
  t.TreePosDistance[1] = 5;
  t.TreePosHeight[1] = 3;
  t.TreePosWidth[1] = 2.5;
  t.TreePosShieldRate[1] = 80;
  return t;
}

NetworkTables SmallNetwork() {
  NetworkTables n;
  // Three points on y = 20 across the 60 px picture; the outer two carry -1 in a flag field, which
  // Bool writes as #TRUE#.
  n.Intersections = {{0, 20, -1, 0}, {30, 20, 0, 0}, {60, 20, -1, 0}};
  // Road ends are 1-based intersection numbers: road {1, 2} joins the first and second entries of
  // Intersections.
  n.Roads = {{1, 2}, {2, 3}};
  return n;
}

std::string StatusCsv(const common::DataStatus& s) {
  // One quoted header row and one data row, both ending in CR LF; the step numbers and pixels per
  // metre are written as integers.
  return "\"データ名\",\"状態名\",\"画像タイプ\",\"終了Form番号\",\"最大Form番号\",\"1メートルピクセル数\"\r\n" +
         Q(s.DataName) + "," + Q(s.StateName) + "," + Q(s.ImageType) + "," + std::to_string(s.CurrentStep) + "," +
         std::to_string(s.FurthestStep) + "," + std::to_string(s.PixelsPerMetre) + kCrLf;
}

std::string MeshLayoutCsv(const common::DistrictTables& t) {
  return "\"メッシュ列数(→方向)\",\"メッシュ行数(↓方向)\",\"メッシュ幅\"\r\n" + std::to_string(t.MeshColumns) + "," +
         std::to_string(t.MeshRows) + "," + std::to_string(t.MeshWidth) + kCrLf;
}

std::string BuildingsCsv(const common::DistrictTables& t) {
  std::string s = "\"頂点数\"" + VertexHeader() + ",\"属性\"\r\n";
  for (int k = 1; k <= t.BuildingCount; ++k)
    s += std::to_string(t.BuildingVertexCount[k]) + Vertices(t.BuildingX[k], t.BuildingY[k]) + "," +
         Q(t.BuildingClass[k]) + kCrLf;
  return s;
}

std::string BlocksCsv(const common::DistrictTables& t) {
  std::string s = "\"建物番号\",\"頂点数\"" + VertexHeader() + ",\"属性\",\"面積\"\r\n";
  for (int k = 1; k <= t.BlockCount; ++k)
    s += std::to_string(t.BlockBuildingNo[k]) + "," + std::to_string(t.BlockVertexCount[k]) +
         Vertices(t.BlockX[k], t.BlockY[k]) + "," + Q(t.BlockClass[k]) + "," + std::to_string(t.BlockArea[k]) + kCrLf;
  return s;
}

std::string MeshPropertiesCsv(const common::DistrictTables& t) {
  std::string s = "\"属性\",\"建蔽率\",\"A:裸木造率\",\"B:防火木造率\",\"C:耐火造率\",\"A+B+C=1 or 0\"\r\n";
  // Columns outer, rows inner, so the rows come as (1, 1), (1, 2), (2, 1), (2, 2), (3, 1), (3, 2);
  // MeshBlocksCsv uses the same order.
  for (int i = 1; i <= t.MeshColumns; ++i)
    for (int j = 1; j <= t.MeshRows; ++j)
      s += Q(t.MeshClass(i, j)) + "," + Num(t.MeshCoverage(i, j)) + "," + Num(t.MeshRateA(i, j)) + "," +
           Num(t.MeshRateB(i, j)) + "," + Num(t.MeshRateC(i, j)) + kCrLf;
  return s;
}

std::string MeshBlocksCsv(const common::DistrictTables& t) {
  std::string s = "\"データ作成時のチェック用変数\"";
  for (int k = 1; k <= common::kCellBlockSlots; ++k) s += ",\"メッシュ上のブロック番号" + std::to_string(k) + "\"";
  s += kCrLf;
  for (int i = 1; i <= t.MeshColumns; ++i)
    for (int j = 1; j <= t.MeshRows; ++j) {
      // The check column of every cell is written as #FALSE#, whatever the tables hold.
      s += "#FALSE#";
      for (int k = 1; k <= common::kCellBlockSlots; ++k)
        s += "," + std::to_string(t.MeshBlocks[common::CellNo(i, j, t.MeshRows)][k]);
      s += kCrLf;
    }
  return s;
}

std::string BlockLinksCsv(const common::DistrictTables& t) {
  std::string s = "\"グループ番号\",\"データ作成時のチェック用変数\"";
  for (int k = 1; k <= common::kBlockLinkSlots; ++k)
    s += ",\"建物炎上表示に影響するブロック番号" + std::to_string(k) + "\"";
  s += kCrLf;
  for (int b = 1; b <= t.BlockCount; ++b) {
    // Group number and quoted check text, then all kBlockLinkSlots link numbers, zeros included.
    s += std::to_string(t.BlockGroupNo[b]) + "," + Q(t.BlockLinkCheck[b]);
    for (int k = 1; k <= common::kBlockLinkSlots; ++k) s += "," + std::to_string(t.BlockLinks[b][k]);
    s += kCrLf;
  }
  return s;
}

std::string TreePolygonsCsv(const common::DistrictTables& t) {
  std::string s = "\"頂点数\"" + VertexHeader() + ",\"属性\"\r\n";
  for (int k = 1; k <= t.TreeCount; ++k)
    s += std::to_string(t.TreeVertexCount[k]) + Vertices(t.TreeX[k], t.TreeY[k]) + "," + Q(t.TreeClass[k]) + kCrLf;
  return s;
}

std::string TreePositionsCsv(const common::DistrictTables& t, bool oldLayout) {
  std::string s =
      "\"植樹番号\",\"防護メッシュK\",\"防護メッシュL\",\"火元メッシュI\",\"火元メッシュJ\",\"防護建物までの距離\","
      "\"植樹高さ\",\"植樹幅\"";
  // The old layout drops the last column from the header and from each row, giving eight columns
  // instead of nine.
  if (!oldLayout) s += ",\"遮蔽率\"";
  s += kCrLf;
  for (int k = 1; k <= t.TreePositionCount; ++k) {
    s += std::to_string(t.TreePosTreeNo[k]) + "," + std::to_string(t.TreePosK[k]) + "," +
         std::to_string(t.TreePosL[k]) + "," + std::to_string(t.TreePosI[k]) + "," + std::to_string(t.TreePosJ[k]) +
         "," + Num(t.TreePosDistance[k]) + "," + Num(t.TreePosHeight[k]) + "," + Num(t.TreePosWidth[k]);
    if (!oldLayout) s += "," + std::to_string(t.TreePosShieldRate[k]);
    s += kCrLf;
  }
  return s;
}

std::string IntersectionsCsv(const NetworkTables& n) {
  std::string s = "\"X座標\",\"Y座標\",\"領域外接続\",\"避難接続\"\r\n";
  for (const auto& x : n.Intersections)
    s += Num(x.X) + "," + Num(x.Y) + "," + Bool(x.OutsideConnection) + "," + Bool(x.EvacueeConnection) + kCrLf;
  return s;
}

std::string RoadsCsv(const NetworkTables& n) {
  std::string s = "\"始点交差点番号\",\"終点交差点番号\"\r\n";
  for (const auto& r : n.Roads) s += std::to_string(r.StartNode) + "," + std::to_string(r.EndNode) + kCrLf;
  return s;
}

std::string WhiteBmp(int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes: width 60 gives 180 bytes, already aligned, while
  // width 5 gives 15, rounded up to 16.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rowBytes * height);
  std::string b;
  auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  // A 14-byte file header plus a 40-byte info header puts the pixels at offset 54; for 60 × 40 the
  // file size is 54 + 180 × 40 = 7254.
  b += "BM";
  u32(54 + pixelBytes);
  u32(0);
  u32(54);
  u32(40);
  // Positive height, 1 plane, 24 bits and no compression, then the image size and the two
  // resolution fields; both colour counts are 0.
  u32(static_cast<std::uint32_t>(width));
  u32(static_cast<std::uint32_t>(height));
  u16(1);
  u16(24);
  u32(0);
  u32(pixelBytes);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  // Every byte is 0xff, so every pixel is white, padding included.
  b.append(pixelBytes, '\xff');
  return b;
}

StateFolderBuilder::StateFolderBuilder(fs::path base, std::string dataName, std::string stateName)
    : base_(std::move(base)) {
  Status.DataName = std::move(dataName);
  Status.StateName = std::move(stateName);
  Status.ImageType = ".bmp";
  // Steps 8 and 8 at 2 px per metre, so a 10 m cell is 20 px.
  Status.CurrentStep = 8;
  Status.FurthestStep = 8;
  Status.PixelsPerMetre = 2;
}

fs::path StateFolderBuilder::DataNameFolder() const { return base_ / Status.DataName; }
fs::path StateFolderBuilder::StateFolder() const { return DataNameFolder() / Status.StateName; }
fs::path StateFolderBuilder::StatusFilePath() const { return StateFolder() / "データ作成状況.csv"; }

void StateFolderBuilder::WriteText(const std::string& fileName, const std::string& utf8) const {
  WriteBytes(StateFolder() / fileName, platform::Utf8ToCp932(utf8));
}

// fs::remove returns false for a missing file instead of failing.
void StateFolderBuilder::Remove(const std::string& fileName) const { fs::remove(StateFolder() / fileName); }

fs::path StateFolderBuilder::Write() const {
  // Creates the base, data-name and state folders as needed and keeps any that already exist.
  fs::create_directories(StateFolder());
  WriteText("データ作成状況.csv", StatusCsv(Status));
  WriteText("メッシュ＿構成.csv", MeshLayoutCsv(Tables));
  WriteText("建物＿形態.csv", BuildingsCsv(Tables));
  WriteText("ブロック＿形態.csv", BlocksCsv(Tables));
  WriteText("メッシュ＿性質.csv", MeshPropertiesCsv(Tables));
  WriteText("メッシュ＿ブロック.csv", MeshBlocksCsv(Tables));
  WriteText("建物＿ブロック.csv", BlockLinksCsv(Tables));
  if (WriteTreePolygons) WriteText("植樹＿形態.csv", TreePolygonsCsv(Tables));
  if (WriteTreePositions) WriteText("植樹＿位置.csv", TreePositionsCsv(Tables, OldTreePositionLayout));
  if (WriteNetwork) {
    WriteText("交差点.csv", IntersectionsCsv(Network));
    WriteText("道路.csv", RoadsCsv(Network));
  }
  // 60 × 40 px is the 3 × 2 mesh at 20 px per cell.
  const std::string picture = WhiteBmp(60, 40);
  // Place::None writes nothing, and DataNameFolder puts the picture one level up, beside the state
  // folders; the bytes are BMP whatever extension Status.ImageType gives.
  auto place = [&](Place where, const std::string& stem) {
    if (where == Place::StateFolder) WriteBytes(StateFolder() / (stem + Status.ImageType), picture);
    if (where == Place::DataNameFolder) WriteBytes(DataNameFolder() / (stem + Status.ImageType), picture);
  };
  place(Background, "背景");
  place(AerialPhoto, "航空写真");
  return StatusFilePath();
}

}  // namespace sim_fixture
