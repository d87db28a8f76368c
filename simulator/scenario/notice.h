// The simulator's logic speaks to the user through the messages and questions
// both programs share; these are their names in the simulator.
#pragma once

#include "common/notice.h"

namespace simulator {

using common::Notice;
using common::NoticeIcon;
using common::Outcome;
using common::Question;
using common::QuestionButtons;
using common::Reply;

}  // namespace simulator
