// The condition file "シミュレーション条件.txt" and its repeat copy "SimSet.txt":
// unit and end time, fire starts, cells marked for heat-influence distances and
// the change points of the wind table, as CP932 CSV lines ended by CR LF.
// Reading validates the whole file against the loaded tables before anything
// is changed: a bad file is refused with a message naming it and leaves the
// conditions as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/geometry.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/notice.h"

namespace simulator {

inline constexpr std::string_view kConditionFileName = "シミュレーション条件.txt";
inline constexpr std::string_view kRepeatConditionFileName = "SimSet.txt";

// A condition file that cannot be read or does not fit the loaded data. The
// message (UTF-8, Japanese) says what is wrong and on which line.
class ConditionFileError : public common::Error {
 public:
  using common::Error::Error;
};

struct WindRow {
  std::int32_t Minute = 0;
  std::int16_t Direction = kWest;  // WindDirectionNumber (the file holds its name)
  // The name the file gave when it is none of the box's: the validation
  // refuses the row, in its turn after the checks before it.
  std::optional<std::string> UnknownDirection;
  std::int16_t Speed = 0;
  bool operator==(const WindRow&) const = default;
};

// The contents of a condition file as read, before they are applied.
struct ConditionFileContents {
  std::string UnitTimeText;
  std::string EndTimeText;
  std::vector<FireStart> FireStarts;  // in file order (0-based)
  std::vector<common::Cell> HeatCells;
  std::vector<WindRow> WindRows;  // at least one
  bool operator==(const ConditionFileContents&) const = default;
};

// Path of kind 1 ("シミュレーション条件.txt") or kind 2 ("SimSet.txt") in the state folder.
std::filesystem::path ConditionFilePathOf(const Model& model, int kind);

// The bytes of the condition file for the model's boxes, fire starts, heat
// points and change points.
std::string FormatConditionFile(const Model& model);
// Writes kind 1 or 2 into the state folder, replacing the file atomically.
// Throws platform::FileError (or platform::EncodingError) when it cannot.
// The repeat copy has no hidden attribute on this platform.
void WriteConditionFile(const Model& model, int kind);

// Parses the bytes of a condition file, turning the wind names into direction
// numbers. Throws ConditionFileError, also for a wind speed the box does not
// offer; a wind direction it does not offer is left to the validation.
ConditionFileContents ParseConditionFile(const std::string& bytes);
// Checks the contents against the loaded tables and the box lists: unit and end
// time items of their boxes, block numbers, fire-start cells inside the mesh,
// fire-start minutes not negative, wind minutes within 0..E (except the first
// row, which goes to minute 0), wind directions of the box. Throws ConditionFileError. Heat-distance cells outside the
// mesh are no error: they are kept with the others (and written back) but never computed or drawn.
void ValidateConditionFile(const ConditionFileContents& contents, const Model& model);

// The result of reading a condition file: its contents, or the message that
// refuses it (naming the file and what is wrong; the conditions stay unchanged).
struct ConditionFileRead {
  std::optional<ConditionFileContents> Contents;
  std::optional<Notice> Refusal;
};
// Reads, parses and validates the file at `path`, changing nothing.
ConditionFileRead ReadConditionFileContents(const Model& model, const std::filesystem::path& path);
// Applies contents read by ReadConditionFileContents: boxes, fire starts, heat
// points, change points, then a press of the time-varying box (as the loader
// when `loadInProgress`: no information box). A press while the mode is still
// on would reset it: that happens only with `resetConfirmed` (the window has
// asked TimeVaryingResetQuestion). Returns the information box of the press.
std::optional<Notice> ApplyConditionFile(Model& model, const ConditionFileContents& contents, bool loadInProgress,
                                         bool resetConfirmed);
// Reads the condition file at `path` as the loader does (time-varying mode off,
// no information box). Returns false when the file is bad, with the refusal in
// `refusal`; the conditions are then unchanged.
bool ReadConditionFileForLoad(Model& model, const std::filesystem::path& path, std::optional<Notice>& refusal);
// Whether ConditionFilePath names a file to read ("シミュレーション条件ファイルを読み込む"
// does nothing without one).
bool ConditionFileToRead(const Model& model);
// "シミュレーション条件ファイルを保存(&S)": writes kind 1; the box that confirms it or
// reports the failure.
Notice SaveConditionFileCommand(const Model& model);

// The open dialogs start in programFolder/"Data" when it exists, else anywhere (empty).
std::filesystem::path DialogFolder(const std::filesystem::path& programFolder);
inline constexpr std::string_view kStatusFileFilter =
    "データ作成状況ファイル(.csv)|データ作成状況.csv|全てのファイル(*.*)|*.*";
inline constexpr std::string_view kConditionFileFilter =
    "シミュレーション条件ファイル(.txt)|シミュレーション条件.txt|全てのファイル(*.*)|*.*";
// The warning of a cancelled status-file dialog.
Notice NoDataChosenNotice();
// Strips one leading and one trailing double quote.
std::string StripQuotes(std::string text);

}  // namespace simulator
