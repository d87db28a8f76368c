// The data-status file and the district tables of codes 1 to 8: mesh layout,
// buildings, blocks, cell properties, cell-to-block table, block links, tree
// polygons and tree positions. The few places where the data program and the
// simulator differ are parameters (FormatOptions). The CSV rules, the reading
// and writing guarantees and DataFileError are described in data_files.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/codes.h"
#include "common/district.h"
#include "common/grid.h"
#include "store/csv_common.h"
#include "store/data_files.h"

namespace store {

// How the check column of "メッシュ＿ブロック.csv" is written. Readers accept
// every Boolean spelling whatever this says.
enum class CheckColumnStyle {
  BooleanWord,  // #FALSE# / #TRUE# (the data program)
  QuotedFalse,  // "False" for every cell (the simulator's data-change window)
};

// The differences between the two programs' use of the same files.
struct FormatOptions {
  // Code 4: round the three material shares to three decimals on reading (as
  // formatting with "0.000" and reading back). The coverage is never rounded.
  bool roundSharesOnRead = true;
  CheckColumnStyle meshBlockCheck = CheckColumnStyle::BooleanWord;
  // Code 2: only finished outlines (0, or 3 to 25 vertices). The data program
  // reads outlines still being traced, which the extraction program or an
  // unfinished trace may leave with 1 or 2 vertices, and drops those when step
  // 3 is finished; the simulator reads finished outlines only.
  bool finishedOutlinesOnly = false;

  static constexpr FormatOptions DataProgram() { return {true, CheckColumnStyle::BooleanWord, false}; }
  static constexpr FormatOptions Simulator() { return {false, CheckColumnStyle::QuotedFalse, true}; }
};

// ------------------------------------------------------------ status file ----

// Reads "データ作成状況.csv" (code 0). The names must pass IsSafeFolderName,
// ImageType IsSafeImageType and the scale ScaleProblem, else DataFileError.
common::DataStatus ReadStatusFile(const std::filesystem::path& statusFilePath);

// Writes the header and the one data row. Refuses (DataFileError) names and a
// scale that ReadStatusFile would refuse, so no unreadable status file is ever
// written.
void WriteStatusFile(const std::filesystem::path& statusFilePath, const common::DataStatus& status);

// The first step a state reaches with its scale set: step 2 sets the pixels
// per metre (0 until then) before a data set goes on to step 3.
inline constexpr std::int16_t kFirstStepWithScale = 3;

// Why a status's pixels per metre is one no program writes, as the problem
// of a DataFileError; empty when it is fine. Negative is refused, and so is 0
// once the state has gone past step 2 (FurthestStep >= kFirstStepWithScale).
// Both programs read and write status files by this rule; the simulator asks
// for a scale of 1 or more besides, as it cannot run without one.
std::string ScaleProblem(const common::DataStatus& status);

// The mesh's size against the scale, by one rule for both programs, which
// draw and hit-test cells in 32-bit pixels: the cell side (MeshWidth x
// pixelsPerMetre) and the map (MeshColumns or MeshRows x the side) must fit a
// 32-bit whole number. Throws DataFileError naming the layout file of
// `stateFolder`, its data row and the column "メッシュ幅" when they do not.
void CheckMeshSize(const std::filesystem::path& stateFolder, const common::DistrictTables& layout,
                   std::int32_t pixelsPerMetre);

// -------------------------------------------------- data files, codes 1-8 ----

// True for the codes of the district tables, 1 to 8: the files that
// ReadTableFile and WriteTableFile handle; they pass over any other code.
constexpr bool IsTableCode(common::DataFileCode code) {
  const int number = static_cast<int>(code);
  return number >= 1 && number <= 8;
}

// Reads the file of `code` (1 to 8) in `stateFolder` into `tables`, with the
// counts the caller has set, as both programs' callers do:
//   1: one row into MeshColumns, MeshRows, MeshWidth;
//   2, 3, 7, 8: BuildingCount, BlockCount, TreeCount, TreePositionCount rows;
//   4, 5: MeshColumns x MeshRows rows (column I outer, row J inner);
//   6: BlockCount rows.
// Only the tables of the code are replaced (resized to count + 1, or to the
// mesh); the count variables are never changed. Code 8 reads the older
// eight-column form (header line ending in the quoted "植樹幅") with 遮蔽率 100.
// Checks beyond the CSV rules: vertex counts 0..25 (0 or 3..25 for finished
// outlines, FormatOptions::finishedOutlinesOnly); mesh columns and rows >= 1
// below 2^31 - 1 with columns x rows within 32 bits, width >= 1; slot and link numbers >= 0
// and building, block, tree-polygon and cell references >= 1; references are
// also checked against the counts of `tables` that are loaded (above 0).
// Values outside what any program of the system writes are refused with the
// row and column: class codes (buildings A B L M N; blocks those and Z1 Z2;
// cells A B L M E N Z2; tree polygons Z1 Z2 N), material shares outside 0..1,
// coverages outside 0..100, coordinates beyond ±1E+07, tree heights outside
// 0..1E+07, tree distances and widths of 0 or less or beyond 1E+07, shielding
// rates outside 0..100, block areas outside 0..1E+08 m², a block listed twice
// in a cell.
// Other codes: nothing happens.
// `held`: the file's bytes read before (with its row count), read instead of the file.
void ReadTableFile(const std::filesystem::path& stateFolder, common::DataFileCode code, common::DistrictTables& tables,
                   const FormatOptions& options, csv::HeldBytes held = std::nullopt);

// Like ReadTableFile, but for codes 2, 3, 7 and 8 first counts the file's rows
// (DataRowCount) and, on success only, stores that count in the count variable.
// Codes 1, 4, 5 and 6 read as ReadTableFile (code 6 with BlockCount).
void LoadTableFile(const std::filesystem::path& stateFolder, common::DataFileCode code, common::DistrictTables& tables,
                   const FormatOptions& options);

// Reads the files of `codes` (table codes in ascending order) as LoadTableFile
// would one after the other, and fails with the error the first failing one
// gives, but parses them at the same time (platform::RunTogether): each file
// is read and its rows counted first, so that the counts later files are
// checked against are set before any is parsed. The layout (code 1) is read
// before the others. On failure the counts are those of the files before the
// failing one, and the tables of files after it may have been read: give it
// tables that a failure discards.
void LoadTableFiles(const std::filesystem::path& stateFolder, std::span<const common::DataFileCode> codes,
                    common::DistrictTables& tables, const FormatOptions& options);

// Writes the file of `code` (1 to 8) from `tables`: header row, then rows
// 1..count (cells column by column for 4 and 5). Code 8 always in the
// nine-column form. Code 5's check column: per `options`; in BooleanWord style
// the cell's value of `meshBlockCheck` (-1 #TRUE#, else #FALSE#; #FALSE# for
// cells the table does not reach or when it is null). Throws DataFileError when
// a table is smaller than its count, a vertex count is outside 0..25, or a
// string holds a double quote, a line break or a character without a CP932 form.
// Other codes: nothing happens, no file is made.
void WriteTableFile(const std::filesystem::path& stateFolder, common::DataFileCode code,
                    const common::DistrictTables& tables, const FormatOptions& options,
                    const common::Table<common::Flag>* meshBlockCheck = nullptr);

// Cross-file references of a fully loaded state, counts taken as final (a
// count of 0 means no record): block -> building, cell slot -> block, link ->
// block, tree position -> tree polygon and cells, and the cell tables sized to
// the mesh layout. Throws DataFileError naming the file and row of the first
// bad reference. For the simulator's loader after it has read codes 1 to 8.
void CheckReferences(const common::DistrictTables& tables, const std::filesystem::path& stateFolder);

}  // namespace store
