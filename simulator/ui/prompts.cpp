/*
 * Couples the simulator's load, run, evacuee and condition-file steps to the user through a
 * prompter. Each step returns notices and questions; these functions show the notices and ask the
 * questions, handing each reply back to the step until it asks nothing more. Loading a state's
 * data folder may stop to ask about folder names, and reading a condition file may ask twice for
 * the time-varying reset. The file choosers strip quotes from the chosen path.
 */
#include "simulator/ui/prompts.h"

#include <string>
#include <utility>

#include "platform/files/files.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/evacuee_records.h"

namespace varmo {

namespace fs = std::filesystem;

void Settle(platform::Prompter& prompter, simulator::RunControl& run, simulator::Outcome outcome) {
  // Each reply given to the run yields a new outcome; the loop ends the first time Ask gives no
  // reply.
  for (;;) {
    const auto reply = Ask(prompter, outcome);
    if (!reply) return;
    outcome = run.Answer(*reply);
  }
}

simulator::EvacueeEvent Settle(platform::Prompter& prompter, simulator::EvacueeEditor& editor,
                               simulator::EvacueeOutcome outcome) {
  // Starts from the first outcome's event, and once any answer reports Changed, Changed is
  // returned even if later outcomes report otherwise.
  simulator::EvacueeEvent event = outcome.Event;
  for (;;) {
    const auto reply = Ask(prompter, outcome);
    if (!reply) return event;
    outcome = editor.Answer(*reply);
    if (outcome.Event == simulator::EvacueeEvent::Changed) event = simulator::EvacueeEvent::Changed;
  }
}

simulator::LoadResult LoadDataFolder(simulator::Model& model, const fs::path& statusFilePath,
                                     platform::Prompter& prompter) {
  // No callback runs between the load's steps here. The messages are then ordered by whether the
  // load succeeded.
  simulator::LoadResult result = LoadDataFolderQuietly(model, statusFilePath, prompter, {});
  ShowLoadMessages(prompter, result, result.Succeeded());
  return result;
}

void ShowLoadMessages(platform::Prompter& prompter, const simulator::LoadResult& result, bool shown) {
  // A state that is not shown says why first, as the step windows of the
  // data program do; what its opening found left over follows.
  if (!shown) Show(prompter, result.Notices);
  platform::Tell(prompter, result.Notes);
  if (shown) Show(prompter, result.Notices);
}

simulator::LoadResult LoadDataFolderQuietly(simulator::Model& model, const fs::path& statusFilePath,
                                            platform::Prompter& prompter, const std::function<void()>& between) {
  simulator::LoadResult result = simulator::LoadDataFolder(model, statusFilePath, between);
  // A load that asks nothing is returned as it is.
  if (!result.Ask) return result;
  // The load's notices so far stay in the result: they come after the question.
  const simulator::Reply reply = Ask(prompter, *result.Ask);
  // The reply and the result so far go to AnswerFolderNames, which finishes the load and gives the
  // final result.
  return simulator::AnswerFolderNames(model, statusFilePath, std::move(result), reply, between);
}

bool ReadEvacueeFile(simulator::Model& model, platform::Prompter& prompter) {
  std::optional<simulator::Notice> refusal;
  const bool read = simulator::ReadEvacueeFile(model, refusal);
  // Show gets the refusal whether or not the reader set one.
  Show(prompter, refusal);
  return read;
}

void PressTimeVaryingBox(simulator::Model& model, platform::Prompter& prompter) {
  // With the mode on, the press goes ahead only after Yes to the reset question; with it off,
  // nothing is asked. The press's notice is shown either way.
  if (model.TimeVaryingMode && Ask(prompter, simulator::TimeVaryingResetQuestion()) != simulator::Reply::Yes) return;
  Show(prompter, simulator::PressTimeVaryingBox(model, false));
}

bool ConfirmTimeBoxFocus(const simulator::Model& model, platform::Prompter& prompter, bool endTime) {
  const std::optional<simulator::Question> question = simulator::TimeBoxFocusQuestion(model, endTime);
  // True when no question is needed or the answer is Yes; any other reply gives false.
  return !question || Ask(prompter, *question) == simulator::Reply::Yes;
}

void ReadConditionFile(simulator::Model& model, platform::Prompter& prompter) {
  if (!simulator::ConditionFileToRead(model)) return;
  const simulator::ConditionFileRead read = simulator::ReadConditionFileContents(model, model.ConditionFilePath);
  if (!read.Contents) {
    Show(prompter, read.Refusal);
    return;
  }
  // The mode is pressed once before the file is taken over and once more by
  // the taking over: with the mode on, each press asks for the reset.
  if (model.TimeVaryingMode) PressTimeVaryingBox(model, prompter);
  // The mode is read again after the first press, so the second question is asked only if the mode
  // is still on. Any reply but Yes passes false as the reset confirmation.
  const bool resetConfirmed =
      model.TimeVaryingMode && Ask(prompter, simulator::TimeVaryingResetQuestion()) == simulator::Reply::Yes;
  Show(prompter, simulator::ApplyConditionFile(model, *read.Contents, false, resetConfirmed));
}

std::optional<fs::path> ChooseStatusFile(platform::FileDialogs& dialogs, platform::Prompter& prompter,
                                         const fs::path& programFolder) {
  platform::OpenFileRequest request;
  request.filter = std::string(simulator::kStatusFileFilter);
  request.initialFolder = simulator::DialogFolder(programFolder);
  request.fileMustExist = true;
  auto chosen = dialogs.OpenFile(request);
  // A cancelled dialog tells the user no data was chosen and gives no path.
  if (!chosen) {
    Show(prompter, simulator::NoDataChosenNotice());
    return std::nullopt;
  }
  return fs::path(simulator::StripQuotes(platform::PathText(*chosen)));
}

void ChooseConditionFile(simulator::Model& model, platform::FileDialogs& dialogs, const fs::path& programFolder) {
  platform::OpenFileRequest request;
  request.filter = std::string(simulator::kConditionFileFilter);
  request.initialFolder = simulator::DialogFolder(programFolder);
  request.fileMustExist = true;
  auto chosen = dialogs.OpenFile(request);
  // A cancelled dialog leaves the model's path as it was.
  if (!chosen) return;
  model.ConditionFilePath = fs::path(simulator::StripQuotes(platform::PathText(*chosen)));
}

void ReadConditionFileCommand(simulator::Model& model, platform::FileDialogs& dialogs, platform::Prompter& prompter,
                              const fs::path& programFolder) {
  ChooseConditionFile(model, dialogs, programFolder);
  // Only an empty path turns condition saving off. A cancel while an earlier path is kept reads
  // that earlier file again.
  if (model.ConditionFilePath.empty())
    model.ConditionSaveAvailable = false;
  else
    ReadConditionFile(model, prompter);
}

}  // namespace varmo
