/*
 * Tests the condition boxes of the simulator panel and the per-minute wind table behind them. Box
 * values are stored as minutes and direction codes, and their item texts must round-trip through
 * the Choose functions and the panel. With the time-varying mode off, the wind boxes apply to
 * every minute; with it on, change points are added, changed and deleted through the list, the
 * time box and the apply and delete commands, each refilling only up to the next change point.
 * Scripted prompters answer each confirmation in the order the code asks.
 */
#include "simulator/scenario/conditions.h"

#include <gtest/gtest.h>

#include "simulator/view/panel_state.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

using platform::MsgResult;

// A model as the loader leaves it: the small district, boxes at their start values.
Model FreshModel() {
  Model m;
  static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
  // Choosing the current end time again sizes the wind table to it.
  ChooseEndTime(m, EndTimeText(m.EndTimeBox));
  return m;
}

// The wind of every minute as "direction speed" texts with a '*' on change points.
std::string Describe(const WindTable& table, std::size_t from, std::size_t to) {
  // Covers minutes from..to inclusive, for example "10:東3* " for an east wind of 3 set as a change
  // point at minute 10.
  std::string s;
  for (std::size_t m = from; m <= to; ++m)
    s += std::to_string(m) + ":" + std::string(WindDirectionName(table[m].Direction)) + std::to_string(table[m].Speed) +
         (table[m].IsSet == kTrue ? "*" : "") + " ";
  return s;
}

TEST(ConditionBoxes, ListsHoldTheOfferedValues) {
  EXPECT_EQ(WindDirectionItems(), (std::vector<std::string>{"東", "西", "南", "北", "南東", "北東", "南西", "北西"}));
  EXPECT_EQ(WindSpeedItems().front(), "2");
  EXPECT_EQ(WindSpeedItems().back(), "15");
  EXPECT_EQ(WindSpeedItems().size(), 14u);
  EXPECT_EQ(UnitTimeItems(), (std::vector<std::string>{"1", "5", "10", "15", "30"}));
  // Half-hour steps from 1.0 to 15.0 h make (15 − 1) / 0.5 + 1 = 29 items.
  ASSERT_EQ(EndTimeItems().size(), 29u);
  EXPECT_EQ(EndTimeItems()[0], "1.0");
  EXPECT_EQ(EndTimeItems()[1], "1.5");
  EXPECT_EQ(EndTimeItems()[28], "15.0");
  // Steps of 0.1 from 1 to 10 make 91 items; whole values drop the ".0".
  ASSERT_EQ(EvacuationSpeedItems().size(), 91u);
  EXPECT_EQ(EvacuationSpeedItems()[0], "1");
  EXPECT_EQ(EvacuationSpeedItems()[1], "1.1");
  EXPECT_EQ(EvacuationSpeedItems()[89], "9.9");
  EXPECT_EQ(EvacuationSpeedItems()[90], "10");
  EXPECT_EQ(EndMinutesOf("1.5"), 90);
  EXPECT_EQ(EndMinutesOf("15.0"), 900);
  // "3" is refused because the end time items are always written with one decimal, as "3.0".
  EXPECT_FALSE(EndMinutesOf("3"));
  EXPECT_FALSE(UnitMinutesOf("2"));
  // The code is the item's index in WindDirectionItems: 北西 is the eighth item, at index 7.
  EXPECT_EQ(WindDirectionCode("北西"), 7);
  EXPECT_FALSE(WindDirectionCode("north"));
}

// The boxes keep minutes and direction numbers; their texts, shown by the
// panel and written to the condition file, come back from them for every item
// and for nothing else.
TEST(ConditionBoxes, BoxValuesGiveBackTheirItemTexts) {
  for (const std::string& item : WindDirectionItems()) EXPECT_EQ(WindDirectionName(*WindDirectionCode(item)), item);
  EXPECT_EQ(WindDirectionCode("北"), kNorth);
  EXPECT_EQ(WindDirectionCode("東"), kEast);
  EXPECT_EQ(WindDirectionCode("南西"), kSouthWest);
  for (std::int16_t v : {-1, 8}) EXPECT_EQ(WindDirectionName(v), "") << v;
  for (const std::string& item : UnitTimeItems()) EXPECT_EQ(UnitTimeText(*UnitMinutesOf(item)), item);
  for (const std::string& item : EndTimeItems()) EXPECT_EQ(EndTimeText(*EndMinutesOf(item)), item);
  for (std::int32_t v : {0, 2, 60}) EXPECT_EQ(UnitTimeText(v), "") << v;
  // 75 minutes (1.25 h) falls between items and 930 minutes lies past 15.0 h, so neither has a
  // text.
  for (std::int32_t v : {0, 30, 75, 930}) EXPECT_EQ(EndTimeText(v), "") << v;

  Model m = FreshModel();
  ChooseUnitTime(m, "15");
  ChooseEndTime(m, "2.5");
  ChooseEndTime(m, "2.4");  // no item: ignored
  ChooseWindDirection(m, kSouthEast);
  ChooseWindDirection(m, 8);  // no direction: ignored
  EXPECT_EQ(m.UnitTimeBox, 15);
  EXPECT_EQ(m.EndTimeBox, 150);
  EXPECT_EQ(m.WindDirectionBox, kSouthEast);
  // With the mode off, the new direction reaches the table's last minute, 150.
  EXPECT_EQ(m.WindTable[150].Direction, kSouthEast);
  const PanelState p = PanelOf(m);
  EXPECT_EQ(p.Combo1Text, "南東");
  EXPECT_EQ(p.Combo3Text, "15");
  EXPECT_EQ(p.Combo4Text, "2.5");
}

TEST(WindTableOps, ModeOffAppliesTheBoxesToTheWholeRun) {
  Model m = FreshModel();
  // 3.0 h gives minutes 0 to 180, hence 181 entries.
  ASSERT_EQ(m.WindTable.size(), 181u);
  ChooseWindDirection(m, kNorth);
  ChooseWindSpeed(m, 5);
  EXPECT_EQ(ConditionListItems(m), (std::vector<std::string>{"0分後・北・5(m/s)", "新規追加"}));
  for (std::size_t k = 1; k < m.WindTable.size(); ++k) EXPECT_EQ(m.WindTable[k], (WindCondition{kNorth, 5, kFalse}));
}

TEST(WindTableOps, ChangePointsAddAndDeleteInTheTimeVaryingMode) {
  Model m = FreshModel();
  platform::ScriptedPrompter prompter;
  ChooseUnitTime(m, "10");
  ChooseEndTime(m, "1.0");
  // Unit 10 over 60 minutes gives seven change times, 0 to 60.
  EXPECT_EQ(ChangeTimeItems(m), (std::vector<std::int32_t>{0, 10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(m.EvacuationStartBox, 15);
  prompter.Expect("条件を変更する時刻を選択して", MsgResult::OK);
  PressTimeVaryingBox(m, prompter, false);
  EXPECT_TRUE(m.TimeVaryingMode);
  EXPECT_TRUE(PanelOf(m).MenuEditFConfigSave);

  // "新規追加" with minute 0 selected moves the time box on by one unit.
  ChooseConditionItem(m, 1);
  EXPECT_EQ(m.ChangeTimeBox, 10);
  EXPECT_EQ(PanelOf(m).Command7.Caption, "設定を追加");
  ChooseWindDirection(m, kEast);
  EXPECT_TRUE(PanelOf(m).Command7.Visible);
  EXPECT_EQ(m.WindTable[10].Direction, kWest) << "the table changes only through the button";
  prompter.Expect("設定を追加しました", MsgResult::OK);
  ApplyConditionChange(m, prompter);

  ChooseChangeTime(m, 30);
  ChooseWindDirection(m, kSouth);
  prompter.Expect("設定を追加しました", MsgResult::OK);
  ApplyConditionChange(m, prompter);
  // Minute 9 keeps the west wind, while 10 starts the east one and carries it on until the next
  // change point at 30.
  EXPECT_EQ(Describe(m.WindTable, 9, 11), "9:西3 10:東3* 11:東3 ");
  EXPECT_EQ(Describe(m.WindTable, 29, 31), "29:東3 30:南3* 31:南3 ");
  EXPECT_EQ(m.WindTable[60].Direction, kSouth);
  EXPECT_EQ(ConditionListItems(m),
            (std::vector<std::string>{"0分後・西・3(m/s)", "10分後・東・3(m/s)", "30分後・南・3(m/s)", "新規追加"}));
  EXPECT_EQ(m.ConditionListIndex, 2);
  EXPECT_TRUE(PanelOf(m).Command8.Visible);

  // Changing 10 refills only up to the next change point.
  ChooseChangeTime(m, 10);
  ChooseWindSpeed(m, 7);
  prompter.Expect("設定を変更しました", MsgResult::OK);
  ApplyConditionChange(m, prompter);
  // Speed 7 fills minutes 10 to 29; the change point at 30 keeps speed 3.
  EXPECT_EQ(Describe(m.WindTable, 29, 30), "29:東7 30:南3* ");

  // Deleting 30 gives 30..60 the wind before it again.
  ChooseChangeTime(m, 30);
  prompter.Expect("設定を削除しました", MsgResult::OK);
  DeleteConditionChange(m, prompter);
  // After the delete, minutes 30 to 60 carry the minute-10 wind again, unset.
  EXPECT_EQ(Describe(m.WindTable, 30, 30), "30:東7 ");
  EXPECT_EQ(m.WindTable[60], (WindCondition{kEast, 7, kFalse}));
  EXPECT_EQ(ConditionListItems(m).size(), 3u);
  EXPECT_EQ(m.ConditionListIndex, 2) << "the list shows 新規追加";
  EXPECT_EQ(m.ChangeTimeBox, 30);
  prompter.ExpectNoMore();
}

TEST(WindTableOps, NewEndTimeResetsTheTableButKeepsFireStarts) {
  Model m = FreshModel();
  platform::ScriptedPrompter prompter;
  PressTimeVaryingBox(m, prompter, true);
  ChooseChangeTime(m, 1);
  ChooseWindDirection(m, kNorth);
  prompter.Expect("設定を追加しました", MsgResult::OK);
  ApplyConditionChange(m, prompter);
  m.FireStarts.assign(2, FireStart{1, "A", 1, 1, "A", 0});
  // A new end time rebuilds the table for 120 minutes and drops every change point but minute 0,
  // while fire starts stay; assign(2, …) filled the placeholder too, so the count is 1.
  ChooseEndTime(m, "2.0");
  EXPECT_EQ(m.WindTable.size(), 121u);
  EXPECT_EQ(ConditionListItems(m).size(), 2u);
  EXPECT_EQ(m.FireStartCount(), 1);
}

TEST(WindTableOps, TurningTheModeOffRestoresClassesOfLaterFireStarts) {
  Model m = FreshModel();
  platform::ScriptedPrompter prompter;
  PressTimeVaryingBox(m, prompter, true);
  m.FireStarts = {FireStart{}, FireStart{1, "A", 1, 1, "A", 0}, FireStart{3, "L", 3, 2, "L", 20}};
  m.BlockClass[1] = "C2";
  m.BlockClass[3] = "C2";
  m.MeshClass(3, 2) = "X";

  prompter.Expect("設定を変更してもいいですか", MsgResult::Cancel);
  // Cancel keeps the mode and the fire starts.
  PressTimeVaryingBox(m, prompter, false);
  EXPECT_TRUE(m.TimeVaryingMode);
  EXPECT_EQ(m.FireStartCount(), 2);

  prompter.Expect("設定を変更してもいいですか", MsgResult::OK);
  PressTimeVaryingBox(m, prompter, false);
  EXPECT_FALSE(m.TimeVaryingMode);
  EXPECT_FALSE(PanelOf(m).MenuEditFConfigSave);
  EXPECT_EQ(m.FireStartCount(), 0);
  EXPECT_EQ(PanelOf(m).Label2[5], "0 (㎡)");
  // Only starts after minute 0 give their block and mesh classes back: block 3 and cell (3, 2)
  // return to L, while block 1 keeps C2.
  EXPECT_EQ(m.BlockClass[1], "C2") << "a start at minute 0 gives nothing back";
  EXPECT_EQ(m.BlockClass[3], "L");
  EXPECT_EQ(m.MeshClass(3, 2), "L");
}

TEST(WindTableOps, PauseChangesTheMinutesAfterTheDisplayedOne) {
  Model m = FreshModel();
  ChooseEndTime(m, "1.0");
  m.SimState = simulator::SimStage::Running;
  m.DisplayedMinute = 45;
  ChooseWindSpeed(m, 6);
  // While running, a change made at displayed minute 45 starts at 46 and fills to the end, minute
  // 60.
  EXPECT_EQ(Describe(m.WindTable, 45, 46), "45:西3 46:西6* ");
  EXPECT_EQ(m.WindTable[60].Speed, 6);

  Model atEnd = FreshModel();
  ChooseEndTime(atEnd, "1.0");
  atEnd.SimState = simulator::SimStage::Running;
  atEnd.DisplayedMinute = 60;
  const WindTable before = atEnd.WindTable;
  ChooseWindSpeed(atEnd, 6);
  // At the last minute there is no later minute to change, so the table stays as it was.
  EXPECT_EQ(atEnd.WindTable, before);
}

TEST(WindTableOps, TimeBoxWarningsAndJudgementMenu) {
  Model m = FreshModel();
  platform::ScriptedPrompter prompter;
  // No warning is shown while the mode is off, and focus is allowed.
  EXPECT_TRUE(ConfirmTimeBoxFocus(m, prompter, true)) << "no warning while the mode is off";
  PressTimeVaryingBox(m, prompter, true);
  prompter.Expect("　単位時間を変更すると　\r\n　条件設定が初期化されます！　", MsgResult::Cancel);
  // Cancel on the warning refuses the focus.
  EXPECT_FALSE(ConfirmTimeBoxFocus(m, prompter, false));
  prompter.Expect("終了時間を変更すると", MsgResult::OK);
  EXPECT_TRUE(ConfirmTimeBoxFocus(m, prompter, true));
  EXPECT_EQ(prompter.Asked().back().title, "注意!");

  EXPECT_TRUE(ReceivedHeatMenuEnabled(m));
  // Judgement items 0 and 1 disable the received-heat menu, and item 4 enables it again.
  for (std::int16_t item : {0, 1}) {
    ChooseSpreadJudgement(m, item);
    EXPECT_FALSE(ReceivedHeatMenuEnabled(m));
  }
  ChooseSpreadJudgement(m, 4);
  EXPECT_TRUE(ReceivedHeatMenuEnabled(m));
}

}  // namespace
}  // namespace simulator
