// The automatic creation of a data set: the new initial state made from the
// extraction program's output (mode 3) or from the building outlines of an
// existing data set (mode 4), the checks before the replay of steps 3 to 6,
// and what each replayed step must leave in the state folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "store/data_store.h"

namespace wizard {

enum class AutoCreationMode : std::int16_t { None = 0, ExtractionTool = 3, ExistingOutlines = 4 };

// The checks before the replay; each failure has its own title and the one
// text kAutoCheckMessage.
enum class AutoCheck {
  Ok,
  SourceMissing,        // "確認0": mode 4, a file of the source data set is missing
  InitialStateMissing,  // "確認1": no outlines or no status file in the new initial state,
                        // or a status file that names another data set or state
  BackgroundMissing,    // "確認2": no background picture of the status file's image type
};
inline constexpr std::string_view kAutoCheckMessage = "データの読み込みに失敗しました！";
// "確認0", "確認1" or "確認2" (empty for Ok).
std::string AutoCheckTitle(AutoCheck check);

// `name` when no folder of that name exists in `folder`, else the name
// followed by the first i = 1, 2, ... that is free.
std::string FreeDataName(const std::filesystem::path& folder, const std::string& name);

// The data set of mode 4 whose outlines and background are taken, as saved
// when its status file was chosen.
struct AutoCreationSource {
  std::filesystem::path StatusFile;
  std::filesystem::path StateFolder;
  std::string ImageType;
  std::int16_t PixelsPerMetre = 0;
};

// The source's background picture, <state folder>/背景<image type>; empty for
// an image type that names no picture file.
std::filesystem::path SourceBackground(const AutoCreationSource& source);

// Mode 4: checks that the source's status file, its background
// (<state folder>/背景<image type>) and its building outlines exist, then copies
// the three into <dataNameFolder>/初期状態 (created). SourceMissing copies nothing.
// Throws platform::FileError or std::filesystem::filesystem_error when a copy fails.
AutoCheck CopySourceInitialState(const AutoCreationSource& source, const std::filesystem::path& dataNameFolder);

// Checks the new initial state <dataNameFolder>/初期状態 and, when it passes,
// sets the store to it: BaseFolder, DataName (the folder's name), StateName
// "初期状態", StateFolder and StatusFilePath. In mode 3 the status file left by
// the extraction program is read: it must name the data-name folder and
// "初期状態" (the folders are derived from those names, so another name would
// send the replay into another data set), and gives the image type and the
// scale. In mode 4 `source` gives them. The store's tables are not touched.
AutoCheck CheckNewInitialState(store::DataStore& store, const std::filesystem::path& dataNameFolder,
                               AutoCreationMode mode, const AutoCreationSource* source = nullptr);

// Readies the checked initial state for the replay: both step numbers 3, the
// mesh width for step 4, and the status file written with the new names.
void PrepareReplay(store::DataStore& store, std::int32_t meshWidth);

// The four replayed steps, in order.
struct ReplayStep {
  int step;                                 // the wizard step (3 to 6)
  std::string_view label;                   // the start screen's progress text while it runs
  std::vector<common::DataFileCode> files;  // the data files it must leave in the state folder
};
const std::vector<ReplayStep>& ReplaySteps();

// The first file of `step` missing in `stateFolder`, as its file name.
std::optional<std::string> MissingStepFile(const std::filesystem::path& stateFolder, const ReplayStep& step);

// The message that stops the replay at `step` because `file` was not made.
std::string MissingFileMessage(const ReplayStep& step, const std::string& file);

// The message that stops the replay at `step` because the step showed a box:
// the step, then the box's text as it stands.
std::string StepMessageStopped(const ReplayStep& step, const std::string& boxText);
// The same for a step that failed without a box of its own: the step, then
// why (platform::ExceptionText).
std::string StepFailureStopped(const ReplayStep& step, const std::string& why);
// The same for a step this program cannot replay.
std::string StepNotReplayable(const ReplayStep& step);

// The completion message of the replay (longer when the simulator is present).
std::string ReplayDoneMessage(bool simulatorPresent);

// Start of the simulator's main-window caption, by which its window is found.
inline constexpr std::string_view kSimulatorCaptionPrefix = "火災延焼シミュレーションVarmo";

// The programs beside the data program (executables have no extension here).
std::filesystem::path ExtractionToolPath(const std::filesystem::path& programFolder);
std::filesystem::path SimulatorPath(const std::filesystem::path& programFolder);

}  // namespace wizard
