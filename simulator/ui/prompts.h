// The main window's side of the simulator's messages and questions: the logic
// returns them as values, these show them with the prompter in the order they
// came, ask the questions and hand the answers back. Also the commands whose
// logic stops at a question or a file dialog, asked here and carried on there.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/services/dialogs.h"
#include "platform/services/prompter.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/notice.h"
#include "simulator/scenario/run_control.h"

namespace varmo {

using platform::Ask;
using platform::Show;

// Shows the messages of an action, asks its question and passes the answer on
// to the object that asked, until nothing is left. The editor's version
// returns Changed when the action or an answer changed anything.
void Settle(platform::Prompter& prompter, simulator::RunControl& run, simulator::Outcome outcome);
simulator::EvacueeEvent Settle(platform::Prompter& prompter, simulator::EvacueeEditor& editor,
                               simulator::EvacueeOutcome outcome);

// A load with its question asked (a status file naming other folders; the
// load is carried on with the reply) and its messages shown: the leftover
// saves its opening found (platform::Tell) before a load's messages, after
// the refusal of one that failed.
simulator::LoadResult LoadDataFolder(simulator::Model& model, const std::filesystem::path& statusFilePath,
                                     platform::Prompter& prompter);
// The same with the messages left in the result, for the window to show once
// it has drawn the map; `between` is called between the files read.
simulator::LoadResult LoadDataFolderQuietly(simulator::Model& model, const std::filesystem::path& statusFilePath,
                                            platform::Prompter& prompter, const std::function<void()>& between);
// Shows what a load found: for a state that is shown, the leftover saves its
// opening found (platform::Tell), then the load's messages; for one that is
// not, why first, then the leftovers.
void ShowLoadMessages(platform::Prompter& prompter, const simulator::LoadResult& result, bool shown);
// Reads "Tmp.tmp" as simulator::ReadEvacueeFile does, telling the user why a bad one is refused.
bool ReadEvacueeFile(simulator::Model& model, platform::Prompter& prompter);

// The time-varying box pressed by the user: while the mode is on, the reset is
// asked first.
void PressTimeVaryingBox(simulator::Model& model, platform::Prompter& prompter);
// The warning before the unit-time or end-time box takes a choice in the
// time-varying mode; false when the user cancelled.
bool ConfirmTimeBoxFocus(const simulator::Model& model, platform::Prompter& prompter, bool endTime);

// "シミュレーション条件ファイルを読み込む": reads the file at ConditionFilePath, asking
// the mode questions. A missing file does nothing; a bad one is refused with a message.
void ReadConditionFile(simulator::Model& model, platform::Prompter& prompter);
// Open dialogs. The status-file dialog returns the chosen path (the caller
// then loads it; on cancel the warning is shown here and nothing is
// returned). The condition-file dialog sets ConditionFilePath.
std::optional<std::filesystem::path> ChooseStatusFile(platform::FileDialogs& dialogs, platform::Prompter& prompter,
                                                      const std::filesystem::path& programFolder);
void ChooseConditionFile(simulator::Model& model, platform::FileDialogs& dialogs,
                         const std::filesystem::path& programFolder);
// "シミュレーション条件ファイルを読み込む...": the dialog, then the reading of the chosen
// (or previously used) file; without any condition file in use the save command is disabled.
void ReadConditionFileCommand(simulator::Model& model, platform::FileDialogs& dialogs, platform::Prompter& prompter,
                              const std::filesystem::path& programFolder);

}  // namespace varmo
