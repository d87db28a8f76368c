/*
 * Tests the run controller that steps a fire simulation, with or without evacuees, minute by
 * minute. Each controller test builds a small ready model and drives a PromptedRun through
 * PressStart, Tick, PressPause and CountdownTick, then checks the phase, the panel captions, the
 * timer interval and which minute hooks fired. A Recorder puts a listener on every minute hook, so
 * the minutes seen by spread, movement and display can be compared with expected ranges. Where a
 * test scripts the ScriptedPrompter, each expected question is queued before the action that asks
 * it. The last two tests call the cell-input and wind-coefficient preparation directly, without a
 * controller.
 */
#include "simulator/scenario/run_control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/files/files.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/view/panel_state.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/run_to_end.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

// A loaded-looking model with one fire start at minute 0.
Model ReadyModel(const fs::path& stateFolder) {
  Model m;
  // Only the DistrictTables base of the Model is overwritten with the fixture district; every
  // other model field keeps its default.
  static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
  m.StateFolder = stateFolder;
  m.HasData = true;
  // The end time "1.0" gives an hour: after the start the first test expects EndMinutes to be 60.
  ChooseEndTime(m, "1.0");
  // Row 0 is left as an empty FireStart and the real start goes in row 1, which is the row the
  // tests read as FireStarts[1].
  m.FireStarts = {FireStart{}, FireStart{1, "A", 1, 1, "A", 0}};
  return m;
}

// Records what the controller asked of the fire model.
struct Recorder {
  // Each vector gets model.ElapsedMinutes on every call, so a test can compare it with Range and
  // see exactly which minutes spread, moved or were displayed.
  std::vector<int> spreadMinutes, displayMinutes, moveMinutes;
  int redraws = 0, refreshes = 0, results = 0, snapshots = 0;
  // The listeners capture this, so the Recorder must outlive the run that holds the hooks; the
  // fixture keeps it as a member for that reason.
  FireMinuteHooks Hooks() {
    FireMinuteHooks h;
    h.SpreadStep.Add(simulator::MinuteListeners::kModelSlot, "recorder",
                     [this](Model& m) { spreadMinutes.push_back(m.ElapsedMinutes); });
    h.MoveEvacuees.Add(simulator::MinuteListeners::kModelSlot, "recorder",
                       [this](Model& m) { moveMinutes.push_back(m.ElapsedMinutes); });
    h.DisplayMinute.Add(simulator::MinuteListeners::kDisplaySlot, "recorder", [this](Model& m) {
      // The display listener checks that DisplayedMinute has already been set to the elapsed
      // minute by the time the display hooks run.
      EXPECT_EQ(m.DisplayedMinute, m.ElapsedMinutes);
      displayMinutes.push_back(m.ElapsedMinutes);
    });
    h.Redraw.Add(simulator::MinuteListeners::kDisplaySlot, "recorder", [this](Model&) { ++redraws; });
    h.RefreshMap.Add(simulator::MinuteListeners::kDisplaySlot, "recorder", [this](Model&) { ++refreshes; });
    h.EvacueeResults.Add(simulator::MinuteListeners::kDisplaySlot, "recorder", [this](Model&) { ++results; });
    h.EndSnapshot.Add(simulator::MinuteListeners::kSnapshotSlot, "recorder", [this](Model&) { ++snapshots; });
    return h;
  }
};

// Ticks until the run timer stops; returns the number of ticks.
int RunToEnd(PromptedRun& run, Model& m) {
  // Ticks while the run timer is on. The 100000 cap only stops a hang; the return value is the
  // number of ticks.
  return test_support::RunToEnd([&] { return RunTimerOn(m); }, [&] { run.Tick(); }, 100000);
}

// Both ends are included, so Range(0, 60, 5) gives 0, 5, …, 60, which is 13 values.
std::vector<int> Range(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int k = from; k <= to; k += step) v.push_back(k);
  return v;
}

// Members are built in the order they are declared, so folder exists before model is built from
// folder.Path().
class RunControlTest : public ::testing::Test {
 protected:
  sim_fixture::TempFolder folder;
  Model model = ReadyModel(folder.Path());
  platform::ScriptedPrompter prompter;
  Recorder rec;
};

TEST_F(RunControlTest, OneHourRunsMinutesZeroToSixtyAndEndsAtSixtyOne) {
  PromptedRun run(model, prompter, rec.Hooks());
  // Starting puts the model in Running, disables Command1 and sets a 10 ms interval until the
  // first display. It also draws once.
  run.PressStart();
  EXPECT_EQ(model.SimState, simulator::SimStage::Running);
  EXPECT_FALSE(PanelOf(model).Command1.Enabled);
  EXPECT_TRUE(PanelOf(model).Command3.Enabled);
  EXPECT_EQ(PanelOf(model).Command3.Caption, "一時停止");
  EXPECT_EQ(model.RunTimerInterval, 10);
  EXPECT_EQ(model.EndMinutes, 60);
  EXPECT_EQ(model.WindDirection, 6);
  EXPECT_EQ(rec.redraws, 1);

  // The first tick displays minute 0. From then on the interval comes from the speed item, and
  // RunSpeed 0 maps to 5 ms.
  run.Tick();
  EXPECT_EQ(model.RunTimerInterval, 5) << "the speed item's interval from the first display on";
  // With unit time 1 every tick displays, so the new speed already sets the interval of the next
  // tick to 1000 ms.
  model.RunSpeed = 1;
  run.Tick();
  EXPECT_EQ(model.RunTimerInterval, 1000);
  // Two ticks came before RunToEnd. Minutes 0 to 60 take one tick each, 61 in all, and
  // ElapsedMinutes ends one past the last minute run.
  const int ticks = 2 + RunToEnd(run, model);
  EXPECT_EQ(ticks, 61);
  EXPECT_EQ(rec.spreadMinutes, Range(0, 60));
  EXPECT_EQ(rec.displayMinutes, Range(0, 60));
  EXPECT_EQ(model.ElapsedMinutes, 61);
  EXPECT_TRUE(RunEnded(model));
  EXPECT_FALSE(PanelOf(model).Command3.Enabled);
  EXPECT_FALSE(CountdownTimerOn(model));
  // In this fire-only run no evacuee result is produced.
  EXPECT_EQ(rec.results, 0);
  // Once the run has ended, a further tick runs no spread step.
  run.Tick();
  EXPECT_EQ(rec.spreadMinutes.size(), 61u) << "no tick after the end";
}

TEST_F(RunControlTest, UnitTimeFiveDisplaysEveryFifthMinute) {
  // With unit time 5 only minutes 0, 5, …, 60 are displayed, but the spread still runs every
  // minute.
  ChooseUnitTime(model, "5");
  PromptedRun run(model, prompter, rec.Hooks());
  run.PressStart();
  run.Tick();
  model.RunSpeed = 1;  // the speed menu during a run: it takes effect at the next display
  // Minutes 1 to 4 are not displayed, so the speed chosen during them is not applied yet and the
  // interval stays 5.
  for (int minute = 1; minute <= 4; ++minute) run.Tick();
  EXPECT_EQ(model.RunTimerInterval, 5);
  // The tick for minute 5 displays and picks up RunSpeed 1, which is 1000 ms.
  run.Tick();
  EXPECT_EQ(model.RunTimerInterval, 1000);
  RunToEnd(run, model);
  EXPECT_EQ(rec.spreadMinutes.size(), 61u);
  EXPECT_EQ(rec.displayMinutes, Range(0, 60, 5));
}

TEST_F(RunControlTest, MovingEvacueesTakeTwelveTicksAMinute) {
  ChooseUnitTime(model, "5");
  // In this mode the first start only enters evacuee placement, which is why PressStart is called
  // twice below.
  model.SimulationType = kFireAndChosen;
  model.Evacuees.assign(2, Evacuee{});
  model.SaveImages = true;
  model.HeatPoints.assign(2, HeatDistancePoint{});
  PromptedRun run(model, prompter, rec.Hooks());
  run.PressStart();  // evacuee placement
  run.PressStart();
  const int ticks = RunToEnd(run, model);
  // Minutes 0 to 5 take one tick each, 6 ticks. Minutes 6 to 60 are 55 minutes of twelve ticks, so
  // 6 + 660 = 666.
  EXPECT_EQ(ticks, 6 + 55 * 12) << "minutes 0..5 one tick each, then twelve";
  EXPECT_EQ(rec.spreadMinutes, Range(0, 60));
  EXPECT_EQ(rec.displayMinutes, Range(0, 60, 5));
  ASSERT_EQ(rec.moveMinutes.size(), 55u * 12);
  EXPECT_EQ(rec.moveMinutes.front(), 6) << "evacuees first move in minute 6";
  // In each moving minute, eleven of the twelve ticks refresh the map, so refreshes come to 55 ×
  // 11 = 605.
  EXPECT_EQ(rec.refreshes, 55 * 11);
  // The results hook and the end snapshot each run once, at the end of a run with evacuees.
  EXPECT_EQ(rec.results, 1);
  EXPECT_EQ(rec.snapshots, 1);
}

TEST_F(RunControlTest, StartNeedsAFireStart) {
  // With no fire-start rows, the start warns and stays in FireSettings without turning the timer
  // on.
  common::SizeTable(model.FireStarts, 0);
  PromptedRun run(model, prompter, rec.Hooks());
  prompter.Expect("　出火点が設定されていません！　\r\n　建物をクリックして出火点を決定して下さい！　", MsgResult::OK);
  run.PressStart();
  EXPECT_EQ(prompter.Asked().back().title, "注意！");
  EXPECT_EQ(model.SimState, simulator::SimStage::FireSettings);
  EXPECT_FALSE(RunTimerOn(model));
  prompter.ExpectNoMore();
}

TEST_F(RunControlTest, PlacementAndBackToFireSettings) {
  model.SimulationType = kFireAndChosen;
  PromptedRun run(model, prompter, rec.Hooks());
  // The save flag is set before the start to show that placement hides the save command even when
  // a save is possible.
  model.ConditionSaveAvailable = true;
  prompter.Expect("避難者を設定する建物をクリックして下さい。", MsgResult::OK);
  run.PressStart();
  EXPECT_EQ(model.SimState, simulator::SimStage::PickBuilding);
  EXPECT_EQ(PanelOf(model).Command1.Caption, "開始");
  EXPECT_EQ(PanelOf(model).Command3.Caption, "火災設定へ戻る");
  EXPECT_FALSE(PanelOf(model).MenuEditFConfigSave) << "no condition file is saved during placement";
  // The flag is cleared before going back, and the test still expects the save command to return
  // in the fire settings.
  model.ConditionSaveAvailable = false;
  run.PressPause();
  EXPECT_EQ(model.SimState, simulator::SimStage::FireSettings);
  EXPECT_EQ(PanelOf(model).Command1.Caption, "次へ");
  EXPECT_FALSE(PanelOf(model).Command3.Enabled);
  EXPECT_TRUE(PanelOf(model).MenuEditFConfigSave) << "back in the fire settings the save command returns";

  // Starting without evacuees asks; Cancel does not start, OK runs the fire only.
  prompter.Expect("避難者を設定する建物をクリックして下さい。", MsgResult::OK);
  // From the fire settings, the start enters placement again and repeats the instruction.
  run.PressStart();
  // Queued in order: the no-evacuee question answered Cancel, then the placement instruction,
  // which Cancel shows again because placement goes on.
  prompter.Expect("避難設定がされていません！\r\n火災シミュレーションのみ行います。", MsgResult::Cancel);
  prompter.Expect("避難者を設定する建物をクリックして下さい。", MsgResult::OK);
  run.PressStart();
  EXPECT_FALSE(RunTimerOn(model));
  // OK to the no-evacuee question starts a fire-only run and changes SimulationType to kFireOnly.
  prompter.Expect("火災シミュレーションのみ行います。", MsgResult::OK);
  run.PressStart();
  EXPECT_TRUE(RunTimerOn(model));
  EXPECT_EQ(model.SimulationType, kFireOnly);
  prompter.ExpectNoMore();
}

// A button that asks stops at its question: nothing starts before the answer,
// and an answer takes effect once.
TEST_F(RunControlTest, TheStartWaitsForItsAnswerWhichCountsOnce) {
  model.SimulationType = kFireAndChosen;
  model.Phase = RunPhase::Placement;
  // RunControl is used without a prompter. A question comes back in the Outcome as Ask and nothing
  // changes until Answer is called.
  RunControl run(model, rec.Hooks());
  const Outcome asked = run.PressStart();
  ASSERT_TRUE(asked.Ask);
  EXPECT_EQ(asked.Ask->Buttons, QuestionButtons::OkCancel);
  EXPECT_TRUE(asked.Notices.empty());
  EXPECT_EQ(model.Phase, RunPhase::Placement);
  EXPECT_EQ(rec.redraws, 0);
  // Answering Yes to the OkCancel question starts the run: the phase becomes Running, the type
  // becomes fire-only and one redraw happens.
  const Outcome started = run.Answer(Reply::Yes);
  EXPECT_FALSE(started.Ask);
  EXPECT_EQ(model.Phase, RunPhase::Running);
  EXPECT_EQ(model.SimulationType, kFireOnly);
  EXPECT_EQ(rec.redraws, 1);
  // With no question waiting, an answer returns no notice and no question, and leaves the phase
  // and the redraw count as they were.
  const Outcome late = run.Answer(Reply::No);  // nothing waits any more
  EXPECT_TRUE(late.Notices.empty());
  EXPECT_FALSE(late.Ask);
  EXPECT_EQ(model.Phase, RunPhase::Running);
  EXPECT_EQ(rec.redraws, 1);
}

// Runs to the pause before minute `minute` with change points at 0 and 30.
void PauseAt(PromptedRun& run, Model& m, int minute) {
  // Adds a wind change point at minute 30 to the wind table, so that a resume has a later change
  // point it may keep or drop.
  SetWindUntilNextChange(m.WindTable, 30, kNorth, 5);
  run.PressStart();
  // Ticks while ElapsedMinutes < minute, so the pause comes with ElapsedMinutes equal to minute.
  test_support::RunToEnd([&] { return m.ElapsedMinutes < minute; }, [&] { run.Tick(); }, 100000);
  run.PressPause();
  ASSERT_EQ(PanelOf(m).Command3.Caption, "再開");
  ASSERT_FALSE(RunTimerOn(m));
}

TEST_F(RunControlTest, ResumeRulesForAChangedWind) {
  struct Case {
    const char* name;
    bool mode;
    int minute;
    MsgResult answer;
    // expected: wind at 20 or 29, whether 30 is still a change point, the boxes after
    std::string at, at30;
    bool keeps30;
    std::string box;
  };
  // Each case gives the answer to the changed-wind question and the expected table direction at
  // the pause minute and at minute 30, whether minute 30 stays a change point, and the box
  // afterwards.
  const std::vector<Case> cases = {
      {"Yes drops later change points", true, 20, MsgResult::Yes, "東", "東", false, "東"},
      {"No keeps the next change point", true, 20, MsgResult::No, "東", "北", true, "東"},
      {"No with a change point next minute", true, 29, MsgResult::No, "西", "北", true, "東"},
      {"Cancel puts the boxes back", true, 20, MsgResult::Cancel, "西", "北", true, "西"},
      {"box unticked acts as Yes", false, 20, MsgResult::OK, "東", "東", false, "東"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = ReadyModel(folder.Path());
    m.TimeVaryingMode = c.mode;
    platform::ScriptedPrompter p;
    // Empty hooks: these cases look only at the wind table, the boxes and the timer.
    PromptedRun run(m, p, {});
    PauseAt(run, m, c.minute);
    m.WindDirectionBox = kEast;  // chosen during the pause
    // The question is asked only in time-varying mode. With the mode off, the changed box is taken
    // as if Yes had been answered.
    if (c.mode) p.Expect("気象条件が変更されています！", c.answer);
    run.PressPause();
    EXPECT_EQ(PanelOf(m).Command3.Caption, "一時停止");
    EXPECT_TRUE(RunTimerOn(m));
    EXPECT_EQ(WindDirectionName(m.WindTable[c.minute].Direction), c.at);
    EXPECT_EQ(WindDirectionName(m.WindTable[30].Direction), c.at30);
    EXPECT_EQ(m.WindTable[30].IsSet == kTrue, c.keeps30);
    EXPECT_EQ(WindDirectionName(m.WindDirectionBox), c.box);
    // With No at minute 20, the new direction fills the minutes up to the kept change point;
    // minute 29 is checked as one of them.
    if (c.answer == MsgResult::No && c.minute == 20) {
      EXPECT_EQ(m.WindTable[29].Direction, kEast);
    }
    if (c.mode) {
      // The changed-wind question offers Yes, No and Cancel.
      EXPECT_EQ(p.Asked().back().buttons, platform::MsgButtons::YesNoCancel);
    }
    p.ExpectNoMore();
  }
  // Unchanged boxes resume without a question.
  Model m = ReadyModel(folder.Path());
  m.TimeVaryingMode = true;
  platform::ScriptedPrompter p;
  PromptedRun run(m, p, {});
  // No question is queued for this resume: with the boxes unchanged, the run resumes at once.
  PauseAt(run, m, 10);
  run.PressPause();
  EXPECT_TRUE(RunTimerOn(m));
}

TEST_F(RunControlTest, RepeatCountdownShowsNineToOneAndRestarts) {
  model.RepeatRun = kTrue;
  model.SimulationType = kFireOnly;
  // A copy of the ready model is taken before the start. The reload callback puts it back and
  // returns true, which means the reload succeeded.
  const Model fresh = model;
  int reloads = 0;
  PromptedRun run(model, prompter, rec.Hooks(), [&](Model& m) {
    ++reloads;
    m = fresh;
    return true;
  });
  run.PressStart();
  // In repeat mode the start writes SimSet.txt and Tmp.tmp into the state folder.
  EXPECT_TRUE(fs::exists(folder.Path() / "SimSet.txt"));
  EXPECT_TRUE(fs::exists(folder.Path() / "Tmp.tmp"));
  RunToEnd(run, model);
  ASSERT_TRUE(CountdownTimerOn(model));
  // The first nine countdown ticks show 9 down to 1 seconds left. The reload and restart come only
  // on the tenth tick.
  for (int left = 9; left >= 1; --left) {
    run.CountdownTick();
    EXPECT_TRUE(PanelOf(model).Frame10.Visible);
    EXPECT_EQ(PanelOf(model).Label24, "シミュレーション実行が終了しました。\r\n\r\n " + std::to_string(left) +
                                          "秒後にシミュレーションを開始します。");
  }
  EXPECT_EQ(reloads, 0);
  run.CountdownTick();
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(PanelOf(model).Frame10.Visible);
  EXPECT_FALSE(CountdownTimerOn(model));
  EXPECT_TRUE(RunTimerOn(model)) << "the next run has started";
  EXPECT_EQ(model.ElapsedMinutes, 0);
  EXPECT_EQ(rec.results, 0) << "no result messages in repeat mode";
  prompter.ExpectNoMore();
}

TEST_F(RunControlTest, RepeatRestoresEvacueesThroughTheHandOverFile) {
  model.RepeatRun = kTrue;
  model.NetworkAvailable = true;
  model.SimulationType = kFireAndChosen;
  model.Evacuees = {
      Evacuee{},
      Evacuee{10, 10, 1, 1, {RoutePoint{0, 0, 10, 10, -1}, RoutePoint{0, 1, 10, 20, 0}}, 0, 4, 5, 10, -1, -1}};
  // The network tables are sized before the copy, so the reloaded state holds the same tables the
  // evacuee file is checked against.
  common::SizeTable(model.Intersections, 3);
  common::SizeTable(model.Roads, 2);
  const Model started = model;
  PromptedRun run(model, prompter, rec.Hooks(), [&](Model& m) {
    // After a reload only the empty row 0 is left, so the evacuees seen after the restart can only
    // come from the hand-over file.
    m = started;  // the reloaded state: no evacuees yet
    m.Evacuees.assign(1, Evacuee{});
    return true;
  });
  run.PressStart();  // placement
  run.PressStart();  // start
  RunToEnd(run, model);
  // Nine ticks count down and the tenth reloads and starts the next run.
  for (int k = 0; k < 10; ++k) run.CountdownTick();
  EXPECT_TRUE(RunTimerOn(model));
  // EvacueeCount is 1 although Evacuees has two entries, because row 0 is not counted.
  EXPECT_EQ(model.EvacueeCount(), 1);
  EXPECT_EQ(model.Evacuees, started.Evacuees);
  EXPECT_EQ(model.SimulationType, kFireAndChosen);
  prompter.ExpectNoMore();
}

TEST_F(RunControlTest, RepeatHandsOverAnEvacueeWithoutARoute) {
  // One evacuee per building, the second never given a route: the hand-over
  // file written at the start must read back at the restart.
  model.RepeatRun = kTrue;
  model.NetworkAvailable = true;
  model.SimulationType = kFireAndEveryone;
  model.Evacuees = {
      Evacuee{},
      Evacuee{10, 10, 1, 1, {RoutePoint{0, 0, 10, 10, -1}, RoutePoint{0, 1, 10, 20, 0}}, 0, 4, 5, 10, -1, -1},
      Evacuee{30, 10, 2, 0, {}, 0, 4, 5, 0, -1, -1}};
  common::SizeTable(model.Intersections, 3);
  common::SizeTable(model.Roads, 2);
  const Model started = model;
  PromptedRun run(model, prompter, rec.Hooks(), [&](Model& m) {
    m = started;
    m.Evacuees.assign(1, Evacuee{});
    return true;
  });
  run.PressStart();
  run.PressStart();
  // Two cycles show that the file written at the first start still reads back after a restart.
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    RunToEnd(run, model);
    for (int k = 0; k < 10; ++k) run.CountdownTick();
    EXPECT_TRUE(RunTimerOn(model)) << "the next run has started";
    EXPECT_EQ(model.RepeatRun, kTrue);
    EXPECT_EQ(model.EvacueeCount(), 2);
    EXPECT_EQ(model.Evacuees, started.Evacuees);
    EXPECT_EQ(model.SimulationType, kFireAndEveryone);
  }
  prompter.ExpectNoMore();

  // A route-less evacuee that claims route points is still refused.
  EvacueeFile file{2, started.Evacuees, kFireAndEveryone};
  file.Evacuees[2].RouteLast = 3;
  EXPECT_THROW(ValidateEvacueeFile(ParseEvacueeFile(FormatEvacueeFile(file)), model), EvacueeFileError);
  file.Evacuees[2].RouteLast = 0;
  file.Evacuees[2].RouteIndex = 1;
  EXPECT_THROW(ValidateEvacueeFile(ParseEvacueeFile(FormatEvacueeFile(file)), model), EvacueeFileError);
}

TEST_F(RunControlTest, RepeatStopsWhenTheReloadFails) {
  model.RepeatRun = kTrue;
  // A reload that returns false ends repeating instead of starting another run.
  PromptedRun run(model, prompter, rec.Hooks(), [](Model&) { return false; });
  run.PressStart();
  RunToEnd(run, model);
  // Nine countdown ticks pass without a reload; the tenth tries it and shows the stop message.
  for (int k = 0; k < 9; ++k) run.CountdownTick();
  prompter.Expect("リピート実行を停止しました", MsgResult::OK);
  run.CountdownTick();
  EXPECT_EQ(model.RepeatRun, kFalse);
  EXPECT_FALSE(CountdownTimerOn(model));
  EXPECT_FALSE(RunTimerOn(model));
  prompter.ExpectNoMore();

  // The stop button and the menu item.
  run.ToggleRepeat();
  EXPECT_EQ(model.RepeatRun, kTrue);
  model.Phase = RunPhase::RepeatCountdown;
  run.StopRepeat();
  EXPECT_EQ(model.RepeatRun, kFalse);
  EXPECT_FALSE(CountdownTimerOn(model));
}

TEST(RunPreparation, CellInputsAndWindCoefficients) {
  Model m;
  static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
  m.MeshClass(1, 2) = "Z2";  // the tree-position row protects (1, 2) from (1, 1): no row for (1, 2) itself
  m.MeshClass(3, 1) = "Z2";
  m.MeshRateA(3, 1) = 0.5;
  m.MeshRateB(3, 1) = 0.5;
  m.TreePosK[1] = 3;
  m.TreePosL[1] = 1;
  m.TreePosI[1] = 3;
  m.TreePosJ[1] = 1;
  PrepareCellInputs(m);
  EXPECT_DOUBLE_EQ(m.MeshWoodEquivalent(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(m.MeshBuildingSize(1, 1), 4.0);
  EXPECT_DOUBLE_EQ(m.MeshBuildingGap(1, 1), 6.0);
  EXPECT_EQ(m.MeshWoodEquivalent(2, 1), 0.0) << "A + B / 0.6 = 0 gives no wood";
  // Cell (3, 2) comes out at a wood equivalent of 0.6.
  EXPECT_DOUBLE_EQ(m.MeshWoodEquivalent(3, 2), 0.6);
  // With A = 0.5 and B = 0.5 the result is 1 / (0.5 + 0.5 / 0.6) = 1 / 1.3333 = 0.75.
  EXPECT_DOUBLE_EQ(m.MeshWoodEquivalent(3, 1), 1.0 / (0.5 + 0.5 / 0.6));
  // The expected building size is 10 × sqrt(0.8), about 8.944.
  EXPECT_DOUBLE_EQ(m.MeshBuildingSize(3, 1), 10 * std::sqrt(0.8));
  EXPECT_EQ(m.MeshBuildingSize(1, 2), 0.0) << "a green area without its own row stays 0";
  EXPECT_EQ(m.MeshBuildingSize(2, 2), 0.0) << "open ground";

  m.WindSpeed = 3;
  ComputeWindCoefficients(m);
  // With wind speed 3, each of the side, upwind and downwind distances is expected as its base
  // value scaled by 1.15.
  EXPECT_DOUBLE_EQ(m.SideWindK, 1.345);
  EXPECT_DOUBLE_EQ(m.SideWindD, 1.15 * 5.75);
  EXPECT_DOUBLE_EQ(m.UpwindK, 1.318);
  EXPECT_DOUBLE_EQ(m.UpwindD, 1.15 * 5.6);
  EXPECT_DOUBLE_EQ(m.DownwindK, 1.363);
  EXPECT_DOUBLE_EQ(m.DownwindD, 1.15 * 6.5);
  // Speed item 0 maps to 5 ms and item 2 to 60000 ms. Item 1 gives 1000 ms in the run tests above.
  EXPECT_EQ(RunSpeedInterval(0), 5);
  EXPECT_EQ(RunSpeedInterval(2), 60000);
}

TEST(RunPreparation, CellInputsStayFiniteAndInsideTheirTables) {
  Model m;
  static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
  m.MeshCoverage(1, 1) = -0.25;  // a negative coverage counts as nothing built
  // A NaN coverage must still leave every input finite.
  m.MeshCoverage(3, 2) = std::nan("");
  m.MeshClass(3, 1) = "Z2";
  m.MeshRateA(3, 1) = 1;
  m.TreePosK[1] = 3, m.TreePosL[1] = 1, m.TreePosI[1] = 3, m.TreePosJ[1] = 1;
  // A negative shield rate on the green row; the expected gap of 10 below shows it counted as 0.
  m.TreePosShieldRate[1] = -40;
  m.TreePositionCount = 50;  // more rows than the tables hold: only row 1 is read
  PrepareCellInputs(m);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      EXPECT_TRUE(std::isfinite(m.MeshWoodEquivalent(i, j)));
      EXPECT_TRUE(std::isfinite(m.MeshBuildingSize(i, j)));
      EXPECT_TRUE(std::isfinite(m.MeshBuildingGap(i, j)));
    }
  // With negative coverage, cell (1, 1) gets a building size of 0 and a gap of 10. The NaN cell
  // (3, 2) gets the same gap.
  EXPECT_EQ(m.MeshBuildingSize(1, 1), 0.0);
  EXPECT_EQ(m.MeshBuildingGap(1, 1), 10.0);
  EXPECT_EQ(m.MeshBuildingGap(3, 2), 10.0);
  EXPECT_EQ(m.MeshBuildingGap(3, 1), 10.0) << "a negative green density counts as 0";
  // With only rate A = 1 the value is 1 / (1 + 0 / 0.6) = 1.
  EXPECT_DOUBLE_EQ(m.MeshWoodEquivalent(3, 1), 1.0);

  // A green cell without its row: the search ends with the tables (one row
  // held, fifty claimed).
  m.TreePosK[1] = 1;
  m.MeshClass(3, 1) = "Z2";
  PrepareCellInputs(m);
  // The green cell finds no row that matches it, so its wood equivalent is 0.
  EXPECT_EQ(m.MeshWoodEquivalent(3, 1), 0.0);

  // Cell tables smaller than the layout: every input stays 0.
  m.MeshColumns = 4;
  PrepareCellInputs(m);
  EXPECT_EQ(m.MeshWoodEquivalent.Columns(), 4);
  EXPECT_EQ(m.MeshWoodEquivalent(1, 1), 0.0);
}

}  // namespace
}  // namespace simulator
