// The data program's window captions: the program's own and that of every
// step window.
#pragma once

#include <string>

#include "store/data_store.h"

namespace step_frame {

// "Varmo用データ作成ソフト VarmoData Ver.<major>.<minor>.0.<revision>".
std::string ProgramCaption();
// The step windows' caption: ProgramCaption() + " (<DataName> : <StateName>)　Step<n>".
std::string StepCaption(const store::DataStore& store, int step);

}  // namespace step_frame
