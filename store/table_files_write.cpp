// Writing the table files of codes 0 to 8: the status file and the district
// tables, with the checks of the values before anything is written.
#include <string>

#include "store/csv_reader.h"
#include "store/csv_writer.h"
#include "store/table_files.h"

namespace store {

namespace fs = std::filesystem;
using common::DataFileCode;
using common::DistrictTables;
using common::Table;
using common::VertexRow;
using csv::IntText;
using csv::MeshTooLarge;
using csv::NeedRows;
using csv::Writer;

namespace {

// An out-of-range count goes to Fail with a message that states the accepted range, so the message
// must change with kMaxVertices.
void WriteVertexCount(Writer& w, std::int32_t v) {
  if (v < 0 || v > common::kMaxVertices) {
    w.Int(v);
    w.Fail("頂点数 " + IntText(v) + " は範囲外です（0〜25）");
  }
  w.Int(v);
}

// Every slot from 1 to kMaxVertices is written as an X then a Y, whatever the polygon's vertex
// count, so each row has the same number of columns; slot 0 of a VertexRow is never written.
void WriteVertices(Writer& w, const VertexRow& x, const VertexRow& y) {
  for (int v = 1; v <= common::kMaxVertices; ++v) {
    w.Double(x[static_cast<std::size_t>(v)]);
    w.Double(y[static_cast<std::size_t>(v)]);
  }
}

// Slots 1..slots of a row of block numbers; a negative number fails the row.
template <class Row>
void WriteBlockNumbers(Writer& w, const Row& row, int slots) {
  for (int s = 1; s <= slots; ++s) {
    const std::int32_t b = row[static_cast<std::size_t>(s)];
    w.Int(b);
    if (b < 0) w.Fail("ブロック番号 " + IntText(b) + " は負の数です");
  }
}

// Used for both the building file and the tree polygon file, with the code and count passed by
// WriteTableFile. Each of rows 1..count holds the vertex count, all vertex slots and the quoted
// class. A count of 0 writes no rows.
void WritePolygons(const fs::path& file, DataFileCode code, std::int32_t count, const Table<std::int32_t>& vc,
                   const Table<VertexRow>& x, const Table<VertexRow>& y, const Table<std::string>& cls) {
  Writer w(file, code);
  // All four row checks run before the first BeginRow, so a table too short for count is reported
  // before any row is formed.
  NeedRows(w, vc, count, "頂点数");
  NeedRows(w, x, count, "X座標");
  NeedRows(w, y, count, "Y座標");
  NeedRows(w, cls, count, "属性");
  // The space reserved grows with the row count: 120 per row, so 1000 buildings reserve 120000.
  w.Reserve(static_cast<std::size_t>(count) * 120);
  // Row k is read from table index k; k starts at 1, so the cast to size_t never meets a negative.
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    WriteVertexCount(w, vc[n]);
    WriteVertices(w, x[n], y[n]);
    w.Quoted(cls[n]);
    w.EndRow();
  }
  w.Commit();
}

// The layout is one row of three integers: columns, rows and cell width. The checks follow the
// writes, so the values are already in the row when Fail is called.
void WriteMeshLayout(const fs::path& file, const DistrictTables& t) {
  Writer w(file, DataFileCode::File_MeshLayout);
  w.BeginRow(1);
  w.Int(t.MeshColumns);
  w.Int(t.MeshRows);
  w.Int(t.MeshWidth);
  // The same limits as the reader's, so a layout written can always be read back.
  if (t.MeshColumns < 1 || t.MeshRows < 1 || MeshTooLarge(t.MeshColumns, t.MeshRows)) {
    w.Fail("メッシュ数 " + IntText(t.MeshColumns) + " × " + IntText(t.MeshRows) + " が正しくありません");
  }
  // Unlike NeedMesh, the layout refuses zero columns, zero rows and a zero width.
  if (t.MeshWidth < 1) w.Fail("メッシュ幅 " + IntText(t.MeshWidth) + " は 1 以上でなければなりません");
  w.EndRow();
  w.Commit();
}

// Block rows carry the same polygon columns as buildings, with a building number first and an area
// last; every table must hold BlockCount rows.
void WriteBlocks(const fs::path& file, const DistrictTables& t) {
  Writer w(file, DataFileCode::File_Blocks);
  const std::int32_t count = t.BlockCount;
  NeedRows(w, t.BlockBuildingNo, count, "建物番号");
  NeedRows(w, t.BlockVertexCount, count, "頂点数");
  NeedRows(w, t.BlockX, count, "X座標");
  NeedRows(w, t.BlockY, count, "Y座標");
  NeedRows(w, t.BlockClass, count, "属性");
  NeedRows(w, t.BlockArea, count, "面積");
  w.Reserve(static_cast<std::size_t>(count) * 130);
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    w.Int(t.BlockBuildingNo[n]);
    // A building number below 1 is refused, so 0 is not accepted as meaning no building.
    if (t.BlockBuildingNo[n] < 1)
      w.Fail("建物番号 " + IntText(t.BlockBuildingNo[n]) + " は 1 以上でなければなりません");
    WriteVertexCount(w, t.BlockVertexCount[n]);
    WriteVertices(w, t.BlockX[n], t.BlockY[n]);
    w.Quoted(t.BlockClass[n]);
    w.Int(t.BlockArea[n]);
    w.EndRow();
  }
  w.Commit();
}

// Checks the mesh size before a mesh file is written. Negative counts or a size MeshTooLarge
// refuses fail, but zero columns or rows pass and give an empty file. Each given grid must be at
// least MeshColumns by MeshRows: a 3 by 2 mesh with a grid of 3 columns and 1 row fails.
void NeedMesh(Writer& w, const DistrictTables& t, const common::CellGrid<std::string>* cls,
              std::initializer_list<const common::CellGrid<double>*> grids) {
  if (t.MeshColumns < 0 || t.MeshRows < 0 || MeshTooLarge(t.MeshColumns, t.MeshRows)) {
    w.FailTable("メッシュ数 " + IntText(t.MeshColumns) + " × " + IntText(t.MeshRows) + " が正しくありません");
  }
  // With either count at 0 nothing is too small, since no cell will be read.
  auto small = [&](int columns, int rows) {
    return t.MeshColumns > 0 && t.MeshRows > 0 && (columns < t.MeshColumns || rows < t.MeshRows);
  };
  // The class grid is optional: WriteMeshBlocks passes nullptr and no grids, and so checks the
  // counts only.
  if (cls && small(cls->Columns(), cls->Rows())) w.FailTable("「属性」の表の大きさがメッシュ数に足りません");
  for (const auto* g : grids) {
    if (small(g->Columns(), g->Rows())) w.FailTable("メッシュの表の大きさがメッシュ数に足りません");
  }
}

// One row per cell, with columns outer and rows inner, so row numbers run down each column: in a 3
// by 2 mesh, cell (2,1) is row 3.
void WriteMeshProperties(const fs::path& file, const DistrictTables& t) {
  Writer w(file, DataFileCode::File_MeshProperties);
  NeedMesh(w, t, &t.MeshClass, {&t.MeshCoverage, &t.MeshRateA, &t.MeshRateB, &t.MeshRateC});
  w.Reserve(static_cast<std::size_t>(t.MeshColumns) * static_cast<std::size_t>(t.MeshRows) * 30);
  std::int32_t row = 0;
  for (int i = 1; i <= t.MeshColumns; ++i) {
    for (int j = 1; j <= t.MeshRows; ++j) {
      w.BeginRow(++row);
      w.Quoted(t.MeshClass(i, j));
      w.Double(t.MeshCoverage(i, j));
      w.Double(t.MeshRateA(i, j));
      w.Double(t.MeshRateB(i, j));
      w.Double(t.MeshRateC(i, j));
      w.EndRow();
    }
  }
  w.Commit();
}

// One row per cell numbered 1..columns×rows, reading MeshBlocks in that order. The first column is
// either the quoted text False for every cell, or a Boolean taken from check; a null check, or a
// cell beyond check's size, gives false.
void WriteMeshBlocks(const fs::path& file, const DistrictTables& t, const FormatOptions& options,
                     const Table<std::int16_t>* check) {
  Writer w(file, DataFileCode::File_MeshBlocks);
  NeedMesh(w, t, nullptr, {});
  // The product is formed in 64 bits so that columns times rows cannot overflow 32 bits before the
  // row check sees it.
  const std::int64_t cells = static_cast<std::int64_t>(t.MeshColumns) * t.MeshRows;
  NeedRows(w, t.MeshBlocks, cells, "メッシュ上のブロック番号");
  w.Reserve(static_cast<std::size_t>(cells) * 30);
  for (std::int64_t cell = 1; cell <= cells; ++cell) {
    const std::size_t n = static_cast<std::size_t>(cell);
    w.BeginRow(static_cast<std::int32_t>(cell));
    if (options.meshBlockCheck == CheckColumnStyle::QuotedFalse) {
      w.Quoted("False");
    } else {
      // check is indexed from 1, so entry n exists only when its size is greater than n.
      w.Bool(check && n < check->size() && (*check)[n] != 0);
    }
    // Each cell always writes kCellBlockSlots numbers, and a negative one fails the row.
    WriteBlockNumbers(w, t.MeshBlocks[n], common::kCellBlockSlots);
    w.EndRow();
  }
  w.Commit();
}

// Link rows follow BlockCount, the same count as the block file: group number, the quoted check
// text, then kBlockLinkSlots block numbers.
void WriteBlockLinks(const fs::path& file, const DistrictTables& t) {
  Writer w(file, DataFileCode::File_BlockLinks);
  const std::int32_t count = t.BlockCount;
  NeedRows(w, t.BlockGroupNo, count, "グループ番号");
  NeedRows(w, t.BlockLinkCheck, count, "データ作成時のチェック用変数");
  NeedRows(w, t.BlockLinks, count, "建物炎上表示に影響するブロック番号");
  w.Reserve(static_cast<std::size_t>(count) * 30);
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    w.Int(t.BlockGroupNo[n]);
    w.Quoted(t.BlockLinkCheck[n]);
    WriteBlockNumbers(w, t.BlockLinks[n], common::kBlockLinkSlots);
    w.EndRow();
  }
  w.Commit();
}

void WriteTreePositions(const fs::path& file, const DistrictTables& t) {
  Writer w(file, DataFileCode::File_TreePositions);
  const std::int32_t count = t.TreePositionCount;
  NeedRows(w, t.TreePosTreeNo, count, "植樹番号");
  NeedRows(w, t.TreePosK, count, "防護メッシュK");
  NeedRows(w, t.TreePosL, count, "防護メッシュL");
  NeedRows(w, t.TreePosI, count, "火元メッシュI");
  NeedRows(w, t.TreePosJ, count, "火元メッシュJ");
  NeedRows(w, t.TreePosDistance, count, "防護建物までの距離");
  NeedRows(w, t.TreePosHeight, count, "植樹高さ");
  NeedRows(w, t.TreePosWidth, count, "植樹幅");
  NeedRows(w, t.TreePosShieldRate, count, "遮蔽率");
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t n = static_cast<std::size_t>(k);
    w.BeginRow(k);
    // The tree number and the four mesh indexes share one rule, each at least 1, and all report
    // through the same message.
    for (std::int32_t v : {t.TreePosTreeNo[n], t.TreePosK[n], t.TreePosL[n], t.TreePosI[n], t.TreePosJ[n]}) {
      w.Int(v);
      if (v < 1) w.Fail("番号 " + IntText(v) + " は 1 以上でなければなりません");
    }
    w.Double(t.TreePosDistance[n]);
    w.Double(t.TreePosHeight[n]);
    w.Double(t.TreePosWidth[n]);
    w.Int(t.TreePosShieldRate[n]);
    w.EndRow();
  }
  w.Commit();
}

}  // namespace

// The status file is a single row: two names that must pass IsSafeFolderName, an image type that
// must pass IsSafeImageType, then the current step, the furthest step and pixels per metre.
void WriteStatusFile(const fs::path& statusFilePath, const common::DataStatus& status) {
  csv::GuardMemory(statusFilePath, [&] {
    Writer w(statusFilePath, DataFileCode::File_Status);
    w.BeginRow(1);
    w.Quoted(status.DataName);
    if (!IsSafeFolderName(status.DataName)) w.Fail("データ名「" + status.DataName + "」はフォルダ名として使えません");
    w.Quoted(status.StateName);
    if (!IsSafeFolderName(status.StateName)) w.Fail("状態名「" + status.StateName + "」はフォルダ名として使えません");
    w.Quoted(status.ImageType);
    if (!IsSafeImageType(status.ImageType)) w.Fail("画像タイプに区切り文字や制御文字が含まれています");
    w.Int(status.CurrentStep);
    w.Int(status.FurthestStep);
    w.Int(status.PixelsPerMetre);
    // ScaleProblem returns an empty text when the status is acceptable; any other text becomes the
    // failure message, so it runs once all three numbers are in the row.
    if (const std::string problem = ScaleProblem(status); !problem.empty()) w.Fail(problem);
    w.EndRow();
    w.Commit();
  });
}

// ======================================================= tables 1 to 8 ====

void WriteTableFile(const fs::path& stateFolder, DataFileCode code, const DistrictTables& t,
                    const FormatOptions& options, const Table<common::Flag>* meshBlockCheck) {
  // Codes for which IsTableCode is false write nothing; the status file has its own writer,
  // WriteStatusFile.
  if (!IsTableCode(code)) return;
  const fs::path file = DataFilePath(stateFolder, code);
  // Each table writer runs inside GuardMemory for its file path; a table code with no case here
  // writes nothing.
  csv::GuardMemory(file, [&] {
    switch (code) {
      case DataFileCode::File_MeshLayout:
        WriteMeshLayout(file, t);
        break;
      case DataFileCode::File_Buildings:
        WritePolygons(file, code, t.BuildingCount, t.BuildingVertexCount, t.BuildingX, t.BuildingY, t.BuildingClass);
        break;
      case DataFileCode::File_Blocks:
        WriteBlocks(file, t);
        break;
      case DataFileCode::File_MeshProperties:
        WriteMeshProperties(file, t);
        break;
      case DataFileCode::File_MeshBlocks:
        WriteMeshBlocks(file, t, options, meshBlockCheck);
        break;
      case DataFileCode::File_BlockLinks:
        WriteBlockLinks(file, t);
        break;
      case DataFileCode::File_TreePolygons:
        WritePolygons(file, code, t.TreeCount, t.TreeVertexCount, t.TreeX, t.TreeY, t.TreeClass);
        break;
      case DataFileCode::File_TreePositions:
        WriteTreePositions(file, t);
        break;
      default:
        break;
    }
  });
}

}  // namespace store
