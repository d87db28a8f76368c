// The main window's frames driven through their controls: the conditions
// frame's time boxes and the heat-distance frame following the cursor.
// The district is the one of form1_fixture.h.
#include <gtest/gtest.h>

#include "tests/simulator/ui/form1_fixture.h"

namespace {

// Each test opens the sample state with its greeting answered, then acts on the form and checks
// the frame's widgets and the model fields the action should change or leave alone.
class PanelsTest : public Form1Test {};

TEST_F(PanelsTest, CursorDuringARunShowsTheDistancesOfAMarkedCell) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // A marked cell at mesh (2,1): the cursor at (31,10) lies over it and (5,5) does not, so the
  // frame shows and then hides again.
  simulator::HeatDistancePoint p;
  p.MeshI = 2;
  p.MeshJ = 1;
  p.DownwindM = 23;
  p.MaxS = 30;
  model.HeatPoints.push_back(p);
  form->Command6_Click();  // mesh view
  model.SimState = simulator::SimStage::Running;
  test_support::MoveTo(*form->Map->Picture1, 30, 10);
  EXPECT_TRUE(form->Frame11->isHidden());  // before the first minute the cursor is not followed
  model.ElapsedMinutes = 1;
  test_support::MoveTo(*form->Map->Picture1, 31, 10);
  EXPECT_FALSE(form->Frame11->isHidden());
  // Label26[2] shows the cell's downwind distance; in Label27, slot 2 shows " - " and slot 17
  // shows its MaxS.
  EXPECT_EQ(form->Frame11->Label26[2]->text().toStdString(), "23");
  EXPECT_EQ(form->Frame11->Label27[2]->text().toStdString(), " - ");
  EXPECT_EQ(form->Frame11->Label27[17]->text().toStdString(), "30");
  test_support::MoveTo(*form->Map->Picture1, 5, 5);
  EXPECT_TRUE(form->Frame11->isHidden());
}

TEST_F(PanelsTest, ChangingUnitOrEndTimeWarnsBeforeTheChangePointsAreReset) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect("条件を変更する時刻", platform::MsgResult::OK);
  form->Frame5->Check3->click();
  // Sets a change point at step 10 so the test can see whether a cancelled or accepted warning
  // clears it.
  simulator::SetWindUntilNextChange(model.WindTable, 10, simulator::kNorth, 5);
  form->Present();
  // setCurrentIndex alone does not emit activated, so the signal is sent by hand as a user's pick
  // would send it.
  auto choose = [](QComboBox* box, const char* text) {
    box->setCurrentIndex(box->findText(QString::fromUtf8(text)));
    emit box->activated(box->currentIndex());
  };
  struct Case {
    QComboBox* box;
    const char* text;
    const char* warning;
  };
  const Case cases[] = {{form->Frame5->Combo3, "5", "　単位時間を変更すると　\r\n　条件設定が初期化されます！　"},
                        {form->Frame5->Combo4, "1.0", "　終了時間を変更すると　\r\n　条件設定が初期化されます！　"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString before = c.box->currentText();
    // Each warning is answered Cancel, which must leave both the box's text and step 10's change
    // point as they were.
    prompter_.Expect(c.warning, platform::MsgResult::Cancel);
    choose(c.box, c.text);
    EXPECT_EQ(prompter_.Asked().back().title, "注意!");
    EXPECT_EQ(c.box->currentText(), before) << "Cancel keeps the former value";
    EXPECT_EQ(model.WindTable[10].IsSet, simulator::kTrue) << "and the change points";
  }
  // Only the OK answer applies the new end time and rebuilds the wind table, clearing step 10.
  prompter_.Expect("終了時間を変更すると", platform::MsgResult::OK);
  choose(form->Frame5->Combo4, "1.0");
  EXPECT_EQ(simulator::EndTimeText(model.EndTimeBox), "1.0");
  EXPECT_EQ(model.WindTable.size(), 61u);
  EXPECT_EQ(model.WindTable[10].IsSet, simulator::kFalse) << "OK resets them";
}

}  // namespace
