/*
 * Builds the program caption from the version text, and each step caption from it plus the store's
 * data and state names and the step number.
 */
#include "step_frame/captions.h"

#include "common/version.h"

namespace step_frame {

std::string ProgramCaption() { return "Varmo用データ作成ソフト VarmoData Ver." + std::string(common::kVersionText); }

std::string StepCaption(const store::DataStore& store, int step) {
  return ProgramCaption() + " (" + store.DataName + " : " + store.StateName + ")　Step" + std::to_string(step);
}

}  // namespace step_frame
