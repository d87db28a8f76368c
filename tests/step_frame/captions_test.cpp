/*
 * Checks that a step's caption starts with the program's version text and ends with the data set's
 * name, its state and the step number.
 */
#include "step_frame/captions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Captions, CarryTheVersionAndTheDataSet) {
  store::DataStore s;
  s.DataName = "Town";
  s.StateName = "初期状態";
  // An rfind from position 0 can only match at the start, so a result of 0 means the text is a
  // prefix.
  EXPECT_EQ(step_frame::StepCaption(s, 2).rfind("Varmo用データ作成ソフト VarmoData Ver.", 0), 0u);
  EXPECT_NE(step_frame::StepCaption(s, 2).find(".0."), std::string::npos);
  const std::string end = " (Town : 初期状態)　Step2";
  EXPECT_EQ(step_frame::StepCaption(s, 2).substr(step_frame::StepCaption(s, 2).size() - end.size()), end);
}

}  // namespace
