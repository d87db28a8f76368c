// The condition file "シミュレーション条件.txt" and its repeat copy "SimSet.txt":
// unit and end time, fire starts, cells marked for heat-influence distances and
// the change points of the wind table, as CP932 CSV lines ended by CR LF.
// Reading validates the whole file against the loaded tables before anything
// is changed: a bad file is refused with a message naming it and leaves the
// conditions as they were. Also the two open-file dialogs of the main window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/geometry.h"
#include "platform/dialogs.h"
#include "platform/prompter.h"
#include "simulator/scenario/model.h"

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
// numbers. Throws ConditionFileError, also for a wind direction or speed the
// boxes do not offer.
ConditionFileContents ParseConditionFile(const std::string& bytes);
// Checks the contents against the loaded tables and the box lists: unit and end
// time items of their boxes, block numbers, fire-start cells inside the mesh,
// fire-start minutes not negative, wind minutes within 0..E (except the first
// row, which goes to minute 0). Throws ConditionFileError. Heat-distance cells outside the mesh are no error: they
// are kept with the others (and written back) but never computed or drawn.
void ValidateConditionFile(const ConditionFileContents& contents, const Model& model);

// Reads the condition file at `path` as the loader does (time-varying mode off,
// no information box). Returns false after telling the user when the file is
// bad; the conditions are then unchanged.
bool ReadConditionFileForLoad(Model& model, const std::filesystem::path& path, platform::Prompter& prompter);
// "シミュレーション条件ファイルを読み込む": reads the file at ConditionFilePath, asking
// the mode questions. A missing file does nothing; a bad one is refused with a message.
void ReadConditionFile(Model& model, platform::Prompter& prompter);
// "シミュレーション条件ファイルを保存(&S)": writes kind 1 and confirms, or reports the failure.
void SaveConditionFileCommand(const Model& model, platform::Prompter& prompter);

// Open dialogs. Kind 1 chooses a data-status file and returns its path (the
// caller then loads it; on cancel the warning is shown here and nothing is
// returned). Kind 2 chooses a condition file and sets ConditionFilePath.
std::optional<std::filesystem::path> ChooseStatusFile(platform::FileDialogs& dialogs, platform::Prompter& prompter,
                                                      const std::filesystem::path& programFolder);
void ChooseConditionFile(Model& model, platform::FileDialogs& dialogs, const std::filesystem::path& programFolder);
// "シミュレーション条件ファイルを読み込む...": the dialog, then the reading of the chosen
// (or previously used) file; without any condition file in use the save command is disabled.
void ReadConditionFileCommand(Model& model, platform::FileDialogs& dialogs, platform::Prompter& prompter,
                              const std::filesystem::path& programFolder);
// The warning of a cancelled status-file dialog.
void ShowNoDataChosen(platform::Prompter& prompter);
// Strips one leading and one trailing double quote.
std::string StripQuotes(std::string text);

}  // namespace simulator
