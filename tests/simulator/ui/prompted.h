// The simulator's logic driven as the main window drives it: what a routine
// returns for the user is shown, and its questions asked, through the
// prompter, so that the tests script and check the boxes in their order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/services/prompter.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/run_control.h"
#include "simulator/ui/prompts.h"

namespace simulator {

using varmo::ChooseConditionFile;
using varmo::ChooseStatusFile;
using varmo::ConfirmTimeBoxFocus;
using varmo::LoadDataFolder;
using varmo::ReadConditionFile;
using varmo::ReadConditionFileCommand;
using varmo::ReadEvacueeFile;

class PromptedRun {
 public:
  PromptedRun(Model& model, platform::Prompter& prompter, FireMinuteHooks hooks, RunControl::Reload reload = {})
      : prompter_(prompter), run_(model, std::move(hooks), std::move(reload)) {}

  void PressStart() { varmo::Settle(prompter_, run_, run_.PressStart()); }
  void PressPause() { varmo::Settle(prompter_, run_, run_.PressPause()); }
  void CountdownTick() { varmo::Settle(prompter_, run_, run_.CountdownTick()); }
  void Tick() { run_.Tick(); }
  void StopRepeat() { run_.StopRepeat(); }
  void ToggleRepeat() { run_.ToggleRepeat(); }

 private:
  platform::Prompter& prompter_;
  RunControl run_;
};

// The press of the time-varying box, also as the loader presses it (no
// information box); with the mode on the reset is asked first.
inline void PressTimeVaryingBox(Model& model, platform::Prompter& prompter, bool loadInProgress) {
  if (model.TimeVaryingMode && varmo::Ask(prompter, TimeVaryingResetQuestion()) != Reply::Yes) return;
  varmo::Show(prompter, PressTimeVaryingBox(model, loadInProgress));
}
inline void ApplyConditionChange(Model& model, platform::Prompter& prompter) {
  varmo::Show(prompter, ApplyConditionChange(model));
}
inline void DeleteConditionChange(Model& model, platform::Prompter& prompter) {
  varmo::Show(prompter, DeleteConditionChange(model));
}
inline bool ReadConditionFileForLoad(Model& model, const std::filesystem::path& path, platform::Prompter& prompter) {
  std::optional<Notice> refusal;
  const bool read = ReadConditionFileForLoad(model, path, refusal);
  varmo::Show(prompter, refusal);
  return read;
}
inline void SaveConditionFileCommand(const Model& model, platform::Prompter& prompter) {
  varmo::Show(prompter, SaveConditionFileCommand(model));
}
inline void ShowOpenDataHint(platform::Prompter& prompter) { varmo::Show(prompter, OpenDataHint()); }
inline bool ConfirmOtherData(platform::Prompter& prompter, const std::string& folderName) {
  return varmo::Ask(prompter, OtherDataQuestion(folderName)) == Reply::Yes;
}

}  // namespace simulator
