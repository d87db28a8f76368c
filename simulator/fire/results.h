// Result files of a run in the folder "Output" of the state folder:
// "延焼面積.csv", one line per displayed minute, and the received-temperature
// log "受熱量結果.csv", one line per evaluation while tree shielding and result
// saving are on. Both are CP932 CSV with every item in double quotes and CR LF
// line ends. A file is created whole by atomic replace; a line is appended so
// that a failed write leaves the file as it was before the append.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "simulator/fire/spread_step.h"
#include "simulator/scenario/model.h"

namespace simulator {

inline constexpr std::string_view kOutputFolderName = "Output";
inline constexpr std::string_view kSpreadAreaFileName = "延焼面積.csv";
inline constexpr std::string_view kHeatLogFileName = "受熱量結果.csv";

// A number as the CSV write statement gives it: up to 15 significant digits,
// no trailing zeros, no point for whole values ("3", "1.5", "783.413912345678").
std::string CsvNumberText(double value);

// The result files of one run. Every operation returns an error text naming the
// file when it fails (nothing is thrown) and leaves the files whole.
class ResultFiles {
 public:
  // Minute 0 of a run: with result or picture saving on, "Output" is created
  // unless it exists; with tree shielding on as well, the heat log is created
  // afresh with its header.
  std::optional<std::string> BeginRun(const Model& model);

  // Appends the rows of one spread step to the heat log (when it was created
  // for this run).
  std::optional<std::string> AppendHeatLog(const Model& model, const std::vector<HeatLogRow>& rows);

  // The line of the displayed minute model.ElapsedMinutes in "延焼面積.csv"
  // (result saving on): at minute 0 the file is created afresh with its four
  // header lines and the line; later minutes append their line.
  std::optional<std::string> WriteSpreadAreaLine(const Model& model);

  static std::filesystem::path OutputFolder(const Model& model);

 private:
  bool heatLogReady_ = false;
  bool spreadAreaReady_ = false;
};

}  // namespace simulator
