// The data-folder files of both programs: the data-status file, the data files
// of file codes 1 to 8 and the road-network files of codes 11 to 13, with one
// implementation of the CSV rules and of every layout. The few places where the
// data program and the simulator differ are parameters (FormatOptions).
//
// CSV form: Shift_JIS (CP932) text, CR LF after every line, a header row of
// quoted names, then one row per record: strings quoted (never escaped), numbers
// bare with a period as decimal separator whatever the locale, Booleans #TRUE# or
// #FALSE#. No row count is stored in a file.
//
// Numbers are read in every form the old runtime accepted: optional sign,
// digits, a period, an exponent, with or without a leading zero; an integer
// column given a fraction takes it rounded half to even, as that runtime
// converted it, and must then fit its 16- or 32-bit range. Booleans are read as
// #TRUE#, #FALSE#, True or False (any case, quoted or not).
//
// Reading is all or nothing: a reader parses the whole file into fresh tables
// and only replaces the caller's tables when every row was read and checked.
// On any failure it throws DataFileError and the caller's tables, counts and
// fields are exactly as before. Fields are read as a stream, as the old
// runtime read them (a row split over two lines still reads), but when reading
// fails after a line that held more or fewer values than its row's layout,
// that row is reported, since every value after it went into the wrong
// column. Every count, index and reference is checked
// against its range; a file with fewer or more rows than the count is an error,
// and so are blank lines at its end (they count as rows, see DataRowCount). A
// count the file's size cannot hold (at the least bytes a row of its layout
// takes) is refused before any table is sized (rows without values named as the
// reason when there are any), and running out of memory is
// the file's error too. Anything but a regular file (a named pipe, folder,
// device, link loop) is refused without blocking, the message saying what it is.
//
// Writing encodes the whole file first and replaces the old file atomically
// (platform::AtomicWriteFile): a failed write throws DataFileError and leaves
// the previous file whole. A read-only file is not replaced; a value that is
// not finite is refused, never written as some number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "common/district.h"
#include "common/error.h"
#include "common/grid.h"
#include "common/restore_on_failure.h"

namespace store {

// A file that cannot be read or written. The message (what()) is plain
// Japanese text for the user and names the file, and, where it applies, the
// line of the file, the data row and the column.
class DataFileError : public common::Error {
 public:
  // line: 1-based line of the file (0 = none); row: 1-based data row (0 = none).
  DataFileError(std::filesystem::path file, std::string problem, std::int64_t line = 0, std::int32_t row = 0,
                std::string column = {});

  std::int64_t Line() const { return line_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::int64_t line_;
  std::string problem_;
};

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

// ---------------------------------------------------------------- paths ----

inline constexpr std::string_view kBackgroundStem = "背景";
inline constexpr std::string_view kAerialPhotoStem = "航空写真";

// True when a name read from a file or typed by a user is one plain folder
// name: not empty, not "." or "..", no "/" or "\", no control character, and
// unchanged by a round trip through CP932.
bool IsSafeFolderName(std::string_view name);

// True for an image extension that keeps "背景" + it inside its folder: empty,
// or without "/", "\" and control characters (and CP932-safe).
bool IsSafeImageType(std::string_view imageType);

// <base>/<dataName> and <base>/<dataName>/<stateName>, joined with "/" as text
// (so an empty base gives "/<dataName>", the file-system root).
std::filesystem::path DataNameFolderPath(const std::filesystem::path& baseFolder, std::string_view dataName);
std::filesystem::path StateFolderPath(const std::filesystem::path& baseFolder, std::string_view dataName,
                                      std::string_view stateName);

// The file of a code inside a state folder ("<stateFolder>/<file name>"); code 0
// gives the status file name. Empty for a value that is no code of a file.
std::filesystem::path DataFilePath(const std::filesystem::path& stateFolder, common::DataFileCode code);

// Folders derived from the path of a status file and the two names stored in
// it, by counting characters (not bytes) from the end of the path:
// n = chars(path) - 12 - (chars(StateName) + 1) - (chars(DataName) + 1);
// BaseFolder = first n characters (one fewer when they end in "/"),
// StateFolder = BaseFolder + "/" + DataName + "/" + StateName.
// "/Data/Sample/初期状態/データ作成状況.csv" gives "/Data"; a data set at the root,
// "//Sample/初期状態/データ作成状況.csv", gives an empty BaseFolder and
// "/Sample/初期状態". The folder names in the path are not compared with the
// stored names. Throws DataFileError when the path is too short (n < 0).
struct StatusFolders {
  std::filesystem::path BaseFolder;
  std::filesystem::path StateFolder;
};
StatusFolders DeriveFolders(const std::filesystem::path& statusFilePath, std::string_view dataName,
                            std::string_view stateName);

// Where a picture ("背景" or "航空写真" + ImageType) is looked for. The data
// program looks in the data-name folder first, the simulator in the state folder.
enum class PictureOrder { DataNameFolderFirst, StateFolderFirst };
std::optional<std::filesystem::path> FindPicture(const std::filesystem::path& baseFolder, std::string_view dataName,
                                                 const std::filesystem::path& stateFolder, std::string_view stem,
                                                 std::string_view imageType, PictureOrder order);

// ---------------------------------------------------------- row counting ----

// Number of data rows of a data file: the line number its end reaches minus 2
// (one header line, one empty position after the last line end). A last line
// that lacks its CR LF still counts as a row, so no row is silently dropped.
// Needs read access only. Throws DataFileError for a missing or unreadable file
// and for a file of zero bytes (it has no header row).
std::int32_t DataRowCount(const std::filesystem::path& path);

// Sets `count` to the rows of `file` (DataRowCount) and runs `read`; when the
// count or the read fails, `count` keeps its old value.
template <class Read>
void ReadWithRowCount(const std::filesystem::path& file, std::int32_t& count, Read&& read) {
  const std::int32_t old = count;
  count = DataRowCount(file);
  common::RestoreOnFailure restore([&] { count = old; });
  read();
}

// ------------------------------------------------------------ status file ----

// Reads "データ作成状況.csv" (code 0). The names must pass IsSafeFolderName and
// ImageType IsSafeImageType, else DataFileError.
common::DataStatus ReadStatusFile(const std::filesystem::path& statusFilePath);

// Writes the header and the one data row. Refuses (DataFileError) names that
// ReadStatusFile would refuse, so no unreadable status file is ever written.
void WriteStatusFile(const std::filesystem::path& statusFilePath, const common::DataStatus& status);

// -------------------------------------------------- data files, codes 1-8 ----

// Reads the file of `code` (1 to 8) in `stateFolder` into `tables`, with the
// counts the caller has set, as both programs' callers do:
//   1: one row into MeshColumns, MeshRows, MeshWidth;
//   2, 3, 7, 8: BuildingCount, BlockCount, TreeCount, TreePositionCount rows;
//   4, 5: MeshColumns x MeshRows rows (column I outer, row J inner);
//   6: BlockCount rows.
// Only the tables of the code are replaced (resized to count + 1, or to the
// mesh); the count variables are never changed. Code 8 reads the older
// eight-column form (header line ending in the quoted "植樹幅") with 遮蔽率 100.
// Checks beyond the CSV rules: vertex counts 0..25; mesh columns and rows >= 1
// below 2^31 - 1 with columns x rows within 32 bits, width >= 1; slot and link numbers >= 0
// and building, block, tree-polygon and cell references >= 1; references are
// also checked against the counts of `tables` that are loaded (above 0).
// Values outside what any program of the system writes are refused with the
// row and column: class codes (buildings A B L M N; blocks those and Z1 Z2;
// cells A B L M E N Z2; tree polygons Z1 Z2 N), material shares outside 0..1,
// coverages outside 0..100, coordinates and tree distances, heights and widths
// beyond ±1E+07, block areas outside 0..1E+08 m², a block listed twice in a cell.
// Other codes: nothing happens.
void ReadTableFile(const std::filesystem::path& stateFolder, common::DataFileCode code, common::DistrictTables& tables,
                   const FormatOptions& options);

// Like ReadTableFile, but for codes 2, 3, 7 and 8 first counts the file's rows
// (DataRowCount) and, on success only, stores that count in the count variable.
// Codes 1, 4, 5 and 6 read as ReadTableFile (code 6 with BlockCount).
void LoadTableFile(const std::filesystem::path& stateFolder, common::DataFileCode code, common::DistrictTables& tables,
                   const FormatOptions& options);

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

// --------------------------------------------- road network, codes 11-13 ----

// Each reader returns a 1-based table of `count` records (element 0 empty).
// References are checked against the counts given (0 = not checked):
// road ends >= 1 and <= intersectionCount; evacuee BuildingNo >= 0 and
// <= buildingCount, ConnectedRoad >= 0 and <= roadCount, ConnectionNode >= 0
// and <= intersectionCount; coordinates within ±1E+07. Record numbers must be
// written as whole numbers ("1.5" is refused), a road must join two different
// intersections, and "避難.csv" may hold at most kMaxEvacueePoints rows.
// What ties the three files together is checked apart (CheckRoadEnds,
// CheckEvacueeLinks), once the files it needs are read.
common::Table<common::IntersectionRow> ReadIntersectionFile(const std::filesystem::path& stateFolder,
                                                            std::int32_t count);
common::Table<common::RoadRow> ReadRoadFile(const std::filesystem::path& stateFolder, std::int32_t count,
                                            std::int32_t intersectionCount);
common::Table<common::EvacueePoint> ReadEvacueeFile(const std::filesystem::path& stateFolder, std::int32_t count,
                                                    std::int32_t buildingCount, std::int32_t roadCount,
                                                    std::int32_t intersectionCount);

// Most evacuee points a network may have: each becomes a routing transition
// of the Petri net, whose file counts those in 16 bits.
inline constexpr std::int32_t kMaxEvacueePoints = 32767;

// Reports a record of a road-network file that does not fit the others: the
// file of `code` (11 to 13) in `stateFolder`, its data row and column (1-based).
[[noreturn]] void FailNetworkRecord(const std::filesystem::path& stateFolder, common::DataFileCode code,
                                    std::int32_t row, int column, const std::string& problem);

// The roads against the intersections they were read with: every road end
// names an intersection 1..nodeCount that is not the hidden connection node of
// an evacuee point ("避難接続"), so a "道路.csv" of another network (or one left
// from before the intersections were saved again) is refused. Throws
// DataFileError naming "道路.csv", the row and the column.
template <class Node, class Road>
void CheckRoadEnds(const std::filesystem::path& stateFolder, const common::Table<Node>& nodes, std::int32_t nodeCount,
                   const common::Table<Road>& roads, std::int32_t roadCount) {
  for (std::int32_t r = 1; r <= roadCount; ++r) {
    const Road& road = roads[static_cast<std::size_t>(r)];
    const std::int32_t ends[] = {road.StartNode, road.EndNode};
    for (int column = 1; column <= 2; ++column) {
      const std::int32_t n = ends[column - 1];
      if (n < 1 || n > nodeCount) {
        FailNetworkRecord(stateFolder, common::DataFileCode::File_Roads, r, column,
                          "交差点 " + std::to_string(n) + " がありません（交差点.csv は " + std::to_string(nodeCount) +
                              " 件）。交差点.csv と道路.csv が食い違っています");
      }
      if (nodes[static_cast<std::size_t>(n)].EvacueeConnection != 0) {
        FailNetworkRecord(
            stateFolder, common::DataFileCode::File_Roads, r, column,
            "交差点 " + std::to_string(n) +
                " は避難者の接続点（避難接続）で、道路の端にはなりません。交差点.csv と道路.csv が食い違っています");
      }
    }
  }
}

// The evacuee points against the intersections and roads: "接続道路番号" is 0
// or a road 1..roadCount; "接続交差点番号" is 0 or a hidden connection node
// ("避難接続") that no other point uses. Throws DataFileError naming
// "避難.csv", the row and the column.
template <class Node, class Point>
void CheckEvacueeLinks(const std::filesystem::path& stateFolder, const common::Table<Node>& nodes,
                       std::int32_t nodeCount, std::int32_t roadCount, const common::Table<Point>& points,
                       std::int32_t pointCount) {
  std::vector<std::int32_t> owner(static_cast<std::size_t>(nodeCount > 0 ? nodeCount : 0) + 1, 0);
  for (std::int32_t k = 1; k <= pointCount; ++k) {
    const Point& p = points[static_cast<std::size_t>(k)];
    if (p.ConnectedRoad < 0 || p.ConnectedRoad > roadCount) {
      FailNetworkRecord(stateFolder, common::DataFileCode::File_Evacuees, k, 4,
                        "道路 " + std::to_string(p.ConnectedRoad) + " がありません（道路.csv は " +
                            std::to_string(roadCount) + " 件）。道路.csv と避難.csv が食い違っています");
    }
    const std::int32_t n = p.ConnectionNode;
    if (n == 0) continue;
    if (n < 0 || n > nodeCount) {
      FailNetworkRecord(stateFolder, common::DataFileCode::File_Evacuees, k, 5,
                        "交差点 " + std::to_string(n) + " がありません（交差点.csv は " + std::to_string(nodeCount) +
                            " 件）。交差点.csv と避難.csv が食い違っています");
    }
    if (nodes[static_cast<std::size_t>(n)].EvacueeConnection == 0) {
      FailNetworkRecord(stateFolder, common::DataFileCode::File_Evacuees, k, 5,
                        "交差点 " + std::to_string(n) +
                            " は避難者の接続点（避難接続）ではありません。交差点.csv と避難.csv が食い違っています");
    }
    std::int32_t& first = owner[static_cast<std::size_t>(n)];
    if (first != 0) {
      FailNetworkRecord(stateFolder, common::DataFileCode::File_Evacuees, k, 5,
                        "交差点 " + std::to_string(n) + " は避難者 " + std::to_string(first) +
                            " の接続点でもあります。交差点.csv と避難.csv が食い違っています");
    }
    first = k;
  }
}

// Writers: header, then records 1..count of the 1-based table. Throw
// DataFileError when the table holds fewer than count + 1 elements.
void WriteIntersectionFile(const std::filesystem::path& stateFolder,
                           const common::Table<common::IntersectionRow>& intersections, std::int32_t count);
void WriteRoadFile(const std::filesystem::path& stateFolder, const common::Table<common::RoadRow>& roads,
                   std::int32_t count);
void WriteEvacueeFile(const std::filesystem::path& stateFolder, const common::Table<common::EvacueePoint>& points,
                      std::int32_t count);

// Copies of the stored fields of a table of records that extend a stored record
// (for example simulator::SimIntersection or store::EditorIntersection).
template <class Base, class Rec>
common::Table<Base> StoredFields(const common::Table<Rec>& table) {
  common::Table<Base> out;
  out.reserve(table.size());
  for (const Rec& r : table) out.push_back(static_cast<const Base&>(r));
  return out;
}

// Puts freshly read stored fields into a table of extended records: the table
// gets src.size() elements; the fields the file does not hold keep their values
// in elements that already existed and are default in new ones.
template <class Rec, class Base>
void AssignStoredFields(common::Table<Rec>& dst, const common::Table<Base>& src) {
  dst.resize(src.size());
  for (std::size_t k = 0; k < src.size(); ++k) static_cast<Base&>(dst[k]) = src[k];
}

// ----------------------------------------------------------- number form ----

// A double as the data files hold it (common::FormatNumber): up to 15
// significant digits, period as decimal separator whatever the locale, no
// trailing zeros, no point for whole values ("2", "2.5", "0.123"); exponent
// form ("1E-06", "1.5E+15") only below 1E-05 and from 1E+15. Throws
// common::NonFiniteNumber for a value that is not finite.
std::string FormatDouble(double value);

// Header cells of a code (UTF-8), in column order; empty for codes without a file.
const std::vector<std::string>& HeaderCells(common::DataFileCode code);

}  // namespace store
