// What every data-folder file of both programs shares: the error of a file
// that cannot be read or written, the folder and file paths, the number form
// and the header cells of every code; the row count is in csv_common.h. The
// readers and writers are in table_files.h (the data-status file and codes 1 to 8) and
// network_files.h (the road-network files, codes 11 to 13), with one
// implementation of the CSV rules and of every layout.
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
#include <string>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "common/error.h"

namespace store {

// A file that cannot be read or written. The message (what()) is plain
// Japanese text for the user and names the file, and, where it applies, the
// line of the file, the data row and the column.
class DataFileError : public common::Error {
 public:
  // line: 1-based line of the file (0 = none); row: 1-based data row (0 = none).
  DataFileError(std::filesystem::path file, std::string problem, std::int64_t line = 0, std::int32_t row = 0,
                std::string column = {});

  // An error whose text names its place itself, as a folder's refusal or the
  // key's fault does: what() and Problem() are `text` as it stands, File()
  // is `place`.
  static DataFileError Worded(std::filesystem::path place, std::string text);

  std::int64_t Line() const { return line_; }
  const std::string& Problem() const { return problem_; }

 private:
  struct WordedTag {};
  DataFileError(std::filesystem::path place, std::string text, WordedTag);

  std::int64_t line_;
  std::string problem_;
};

// ---------------------------------------------------------------- paths ----

inline constexpr std::string_view kBackgroundStem = "背景";
inline constexpr std::string_view kAerialPhotoStem = "航空写真";

// The backup of the outline file that step 3 keeps beside it in a state folder.
inline constexpr std::string_view kBuildingBackupFileName = "建物＿形態(元ファイル).csv";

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

// The folders a status file lies in, from the components of its path ("."
// and doubled separators left out, nothing resolved): the state folder is the
// file's, the data-name folder the one above it and the base folder the one
// above that, as text without a closing "/" ("" for the root, "." for the
// working folder of a relative path). Empty when the path has no two folders
// above the file.
struct StatusFilePlace {
  std::filesystem::path BaseFolder;
  std::string DataName;
  std::string StateName;
};
std::optional<StatusFilePlace> PlaceOfStatusFile(const std::filesystem::path& statusFilePath);

// The base and state folders of a status file whose stored names are
// `dataName` and `stateName`: the folders it lies in (PlaceOfStatusFile),
// which must bear those names; StateFolder = BaseFolder + "/" + DataName +
// "/" + StateName. "/Data/Sample/初期状態/データ作成状況.csv" gives "/Data"; a data
// set at the root, "/Sample/初期状態/データ作成状況.csv" or "//Sample/…", gives an empty
// BaseFolder and "/Sample/初期状態". Throws DataFileError, saying so, when the
// folders bear other names (a copied or renamed folder) or there are not two.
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

// ----------------------------------------------------------- number form ----

// The largest coordinate, length or height any file of a district holds, in
// picture pixels or metres, either sign: no background picture nor district
// reaches it, so a file beyond it is corrupt.
inline constexpr double kMaxCoordinate = 1e7;

// A double as the data files hold it (common::FormatNumber): up to 15
// significant digits, period as decimal separator whatever the locale, no
// trailing zeros, no point for whole values ("2", "2.5", "0.123"); exponent
// form ("1E-06", "1.5E+15") only below 1E-05 and from 1E+15. Throws
// common::NonFiniteNumber for a value that is not finite.
std::string FormatDouble(double value);

// Header cells of a code (UTF-8), in column order; empty for codes without a file.
const std::vector<std::string>& HeaderCells(common::DataFileCode code);

}  // namespace store
