// The main window's panel as a function of the model: run phases, the
// condition-edit mode, the marking mode and the two displays, checked as
// tables without widgets.
#include "simulator/view/panel_state.h"

#include <gtest/gtest.h>

#include "simulator/scenario/conditions.h"
#include "simulator/scenario/run_control.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/run_to_end.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

using platform::MsgResult;

// A loaded-looking model with a road network, one evacuee and one fire start.
Model LoadedModel(const std::filesystem::path& stateFolder) {
  // Builds the model from the small district's tables and sets the flags that make the panel treat
  // the data as loaded and displayed, with the network and the tree files available.
  Model m;
  // Assigning through the base reference replaces only the district tables and leaves the rest of
  // the model at its defaults.
  static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
  m.StateFolder = stateFolder;
  m.DataName = "街区";
  m.HasData = true;
  m.DataDisplayed = true;
  m.NetworkAvailable = true;
  m.TreesAvailable = true;
  m.SimulationType = kFireAndChosen;
  // DisplaysMarkingAndTexts checks the first share text against ClassAreaShareTexts with this same
  // area.
  m.GreenShareArea = m.AreaOther;
  ChooseEndTime(m, "1.0");
  // Element 0 of both lists is left default, so the lists hold one fire start and one evacuee
  // after it.
  m.FireStarts = {FireStart{}, FireStart{1, "A", 1, 1, "A", 0}};
  m.Evacuees.assign(2, Evacuee{});
  return m;
}

// Walks one run through its phases in order; each check compares the whole panel with one row of
// the table.
TEST(PanelState, RunPhases) {
  sim_fixture::TempFolder folder;
  Model m = LoadedModel(folder.Path());
  m.ConditionSaveAvailable = true;
  m.RepeatRun = kTrue;
  platform::ScriptedPrompter prompter;
  PromptedRun run(m, prompter, {}, [](Model&) { return false; });

  struct Row {
    const char* phase;
    std::string start;
    bool startEnabled;
    std::string pause;
    bool pauseEnabled;
    int frame5Height;
    bool progress, evacuation, windBoxes, timeBoxes, stateList, dataChange, saveConditions, simulationMenu;
    // The rows with fourteen values keep this true; the running, paused, countdown and ended rows
    // pass false as a fifteenth.
    bool simulationTypes = true;  // the type items of the simulation menu
  };
  auto check = [&](const Row& r) {
    SCOPED_TRACE(r.phase);
    const PanelState p = PanelOf(m);
    EXPECT_EQ(p.Command1.Caption, r.start);
    EXPECT_EQ(p.Command1.Enabled, r.startEnabled);
    EXPECT_EQ(p.Command3.Caption, r.pause);
    EXPECT_EQ(p.Command3.Enabled, r.pauseEnabled);
    EXPECT_EQ(p.Frame5Height, r.frame5Height);
    EXPECT_EQ(p.Frame6.Visible, r.progress);
    EXPECT_EQ(p.Frame8.Visible, r.evacuation);
    EXPECT_EQ(p.Combo1.Enabled, r.windBoxes);
    EXPECT_EQ(p.Combo2.Enabled, r.windBoxes);
    EXPECT_EQ(p.Combo3.Enabled, r.timeBoxes);
    EXPECT_EQ(p.Combo4.Enabled, r.timeBoxes);
    EXPECT_EQ(p.Check3.Enabled, r.timeBoxes);
    EXPECT_EQ(p.Combo11.Enabled, r.stateList);
    EXPECT_EQ(p.Command11.Visible, r.dataChange);
    EXPECT_EQ(p.Command13.Visible, r.dataChange);
    EXPECT_EQ(p.MenuEditFConfigSave, r.saveConditions);
    EXPECT_EQ(p.MenuCheck4, r.simulationMenu);
    // The third type item is expected to be disabled in every phase.
    EXPECT_EQ(p.MenuCC4Enabled, (std::array<bool, 3>{r.simulationTypes, r.simulationTypes, false}));
    EXPECT_TRUE(p.Command4.Enabled);
  };
  // phase                  start   on     pause             on     F5   prog   evac   wind   time   list   chg    save
  // menu
  check({"fire settings", "次へ", true, "一時停止", false, 209, false, false, true, true, true, true, true, true});
  // With kFireAndChosen the first press leaves the fire settings for the placement phase, where
  // the pause button becomes the way back.
  run.PressStart();
  check(
      {"placement", "開始", true, "火災設定へ戻る", true, 153, false, true, false, false, false, false, false, false});
  // A pending new evacuee disables both start and back until it clears.
  m.NewEvacueePending = true;
  check({"new evacuee", "開始", false, "火災設定へ戻る", false, 153, false, true, false, false, false, false, false,
         false});
  m.NewEvacueePending = false;
  // Going back restores exactly the panel of the fire settings.
  run.PressPause();
  check({"back", "次へ", true, "一時停止", false, 209, false, false, true, true, true, true, true, true});
  // Two presses are needed: the first reaches placement again and the second starts the run.
  run.PressStart();
  run.PressStart();
  check({"running", "開始", false, "一時停止", true, 209, true, false, false, false, false, false, false, true, false});
  EXPECT_EQ(PanelOf(m).Frame1Width, kLegendFrameWide) << "room for the evacuee swatches";
  run.PressPause();
  check({"paused", "開始", false, "再開", true, 209, true, false, true, false, false, false, false, true, false});
  run.PressPause();
  // Ticks until the run timer stops; with RepeatRun set, the run ends in the repeat countdown
  // rather than in Ended.
  test_support::RunToEnd([&] { return RunTimerOn(m); }, [&] { run.Tick(); });
  ASSERT_EQ(m.Phase, RunPhase::RepeatCountdown);
  check({"repeat countdown", "開始", false, "一時停止", false, 209, true, false, false, false, false, false, false,
         true, false});
  // Frame10 stays hidden until the first countdown tick, which shows it with the text for one
  // second.
  EXPECT_FALSE(PanelOf(m).Frame10.Visible) << "the frame shows from the first second";
  run.CountdownTick();
  EXPECT_TRUE(PanelOf(m).Frame10.Visible);
  EXPECT_EQ(PanelOf(m).Label24, CountdownText(1));
  // Stopping the repeat leaves the panel as in the countdown but with Frame10 hidden.
  run.StopRepeat();
  check({"ended", "開始", false, "一時停止", false, 209, true, false, false, false, false, false, false, true, false});
  EXPECT_FALSE(PanelOf(m).Frame10.Visible);
}

// With the fire alone there is no placement phase, so the first caption is already the start.
TEST(PanelState, FireOnlyStartsAtOnceAndKeepsTheChosenTreeOption) {
  sim_fixture::TempFolder folder;
  Model m = LoadedModel(folder.Path());
  m.SimulationType = kFireOnly;
  m.TreesChosen = true;
  platform::ScriptedPrompter prompter;
  PromptedRun run(m, prompter, {});
  PanelState p = PanelOf(m);
  EXPECT_EQ(p.Command1.Caption, "開始");
  EXPECT_TRUE(p.Option30.Enabled);
  EXPECT_TRUE(p.Option31.Enabled);
  // Once running, Option30 is disabled because trees were chosen, Option31 stays enabled, and the
  // legend is narrow since no evacuee swatches are needed.
  run.PressStart();
  p = PanelOf(m);
  EXPECT_EQ(m.Phase, RunPhase::Running);
  EXPECT_FALSE(p.Option30.Enabled) << "only the chosen option stays enabled";
  EXPECT_TRUE(p.Option31.Enabled);
  EXPECT_EQ(p.Frame1Width, kLegendFrameNarrow);
  // Without the tree files "樹木あり" cannot be chosen.
  Model bare = LoadedModel(folder.Path());
  bare.TreesAvailable = false;
  EXPECT_FALSE(PanelOf(bare).Option31.Enabled);
}

TEST(PanelState, ConditionEditing) {
  // An empty state folder is enough because only conditions are edited.
  Model m = LoadedModel({});
  platform::ScriptedPrompter prompter;
  // Unit time 10 makes the second condition item minute 10, as the third row expects.
  ChooseUnitTime(m, "10");
  PanelState p = PanelOf(m);
  EXPECT_FALSE(p.Label38.Visible);
  EXPECT_FALSE(p.Command7.Visible) << "the mode is off";
  EXPECT_EQ(p.Frame5Height, kConditionFrameShort);

  prompter.Expect("条件を変更する時刻を選択して", MsgResult::OK);
  // The mode is off, so no reset question comes first; only the information box is shown.
  PressTimeVaryingBox(m, prompter, false);
  struct Row {
    const char* step;
    std::string caption;
    bool change, remove;
  };
  auto check = [&](const Row& r) {
    SCOPED_TRACE(r.step);
    const PanelState q = PanelOf(m);
    EXPECT_EQ(q.Command7.Caption, r.caption);
    EXPECT_EQ(q.Command7.Visible, r.change);
    EXPECT_EQ(q.Command8.Visible, r.remove);
    EXPECT_TRUE(q.Label38.Visible);
    EXPECT_EQ(q.Frame5Height, kConditionFrameTall);
    EXPECT_TRUE(q.MenuEditFConfigSave);
  };
  // The change button shows only when a chosen value differs from what is stored at the picked
  // minute; its caption reads add for a minute with no stored change and change for one that has.
  check({"minute 0 picked", "設定を変更", false, false});
  ChooseWindSpeed(m, 5);
  check({"speed differs at minute 0", "設定を変更", true, false});
  ChooseConditionItem(m, 1);
  // Picking item 1 selects the new-entry row at minute 10.
  check({"新規追加: minute 10", "設定を追加", false, false});
  ChooseWindDirection(m, kEast);
  check({"direction differs at 10", "設定を追加", true, false});
  prompter.Expect("設定を追加しました", MsgResult::OK);
  ApplyConditionChange(m, prompter);
  // In these rows the delete button shows only at minute 10 after it was added, never at minute 0.
  check({"10 added and shown", "設定を変更", false, true});
  ChooseWindDirection(m, kNorth);
  check({"direction differs at 10 again", "設定を変更", true, true});
  prompter.Expect("設定を削除しました", MsgResult::OK);
  DeleteConditionChange(m, prompter);
  check({"10 deleted", "設定を追加", false, false});
  // Fails if a scripted box was left unshown.
  prompter.ExpectNoMore();
}

TEST(PanelState, DisplaysMarkingAndTexts) {
  sim_fixture::TempFolder folder;
  Model m = LoadedModel(folder.Path());

  // The no-data display.
  Model none;
  // A default model has no data, so the panel falls back to the no-data caption and notice.
  PanelState p = PanelOf(none, {2, 1, 7});
  EXPECT_FALSE(p.DataDisplay);
  EXPECT_EQ(p.Caption, kNoDataCaption);
  EXPECT_TRUE(p.Label7.Visible);
  EXPECT_EQ(p.Label7Text, NoDataNotice());
  // Every command button but Command2 is hidden without data.
  for (const ButtonState* b :
       {&p.Command1, &p.Command3, &p.Command4, &p.Command5, &p.Command6, &p.Command11, &p.Command13})
    EXPECT_FALSE(b->Visible);
  EXPECT_TRUE(p.Command2.Visible);
  EXPECT_FALSE(p.Frame1.Visible || p.Frame5.Visible || p.Viewport.Visible);
  EXPECT_FALSE(p.MenuEdit || p.MenuCheck || p.MenuCheck3 || p.MenuCheck4);
  // DataDisplayed alone decides the display, even though HasData and the tables remain.
  m.DataDisplayed = false;  // a later load failed: the tables stay, the display goes
  EXPECT_FALSE(PanelOf(m).DataDisplay);
  m.DataDisplayed = true;

  // The data display.
  p = PanelOf(m, {2, 1, 7});
  EXPECT_EQ(p.Caption, "火災延焼シミュレーションVarmo Ver2.1.0.7 ( 街区 )");
  EXPECT_FALSE(p.Label7.Visible);
  EXPECT_TRUE(p.Frame1.Visible && p.Frame2.Visible && p.Frame5.Visible);
  EXPECT_FALSE(p.Frame6.Visible || p.Frame7.Visible || p.Frame9.Visible);
  EXPECT_EQ(p.Command6.Caption, "メッシュ表示");
  EXPECT_EQ(p.Command13.Caption, "熱影響距離計算を行うメッシュ設定");
  // Before a run the sixth text shows the area of the fire-start blocks.
  EXPECT_EQ(p.Label2[5], "64 (㎡)") << "the fire-start blocks before a run";
  EXPECT_EQ(p.Label2[0], ClassAreaShareTexts(m, m.AreaOther)[0]);
  EXPECT_EQ(p.MenuCC4Enabled, (std::array<bool, 3>{true, true, false}));
  // Under kFireAndChosen only the second type item is checked; the third is neither enabled nor
  // checked.
  EXPECT_EQ(p.MenuCC4Checked, (std::array<bool, 3>{false, true, false}));

  // Marking cells for heat-influence distances.
  m.HeatDistanceMode = kTrue;
  p = PanelOf(m);
  EXPECT_EQ(p.Command13.Caption, "出火点設定へ戻る");
  EXPECT_TRUE(p.Command13.Enabled);
  EXPECT_FALSE(p.Command1.Enabled || p.Command6.Enabled || p.Command11.Enabled);
  EXPECT_FALSE(p.Frame2.Enabled || p.Frame5.Enabled);
  EXPECT_FALSE(p.MenuEdit || p.MenuCheck || p.MenuCheck2 || p.MenuCheck3 || p.MenuCheck4);
  m.HeatDistanceMode = kFalse;

  // Mesh view, and the ignition-time legend during a run.
  m.MeshView = kTrue;
  p = PanelOf(m);
  EXPECT_EQ(p.Command6.Caption, "建物表示");
  EXPECT_TRUE(p.Frame7.Visible);
  EXPECT_FALSE(p.Frame1.Visible);
  m.ShowIgnitionTime = true;
  EXPECT_FALSE(PanelOf(m).Frame9.Visible) << "the ignition-time legend belongs to a run";
  // Only while running does Frame9 show, and it then replaces Frame7.
  m.Phase = RunPhase::Running;
  p = PanelOf(m);
  EXPECT_TRUE(p.Frame9.Visible);
  EXPECT_FALSE(p.Frame7.Visible || p.Frame1.Visible);
}

TEST(PanelState, ProgressTextsFollowTheDisplayedMinute) {
  // Unit time 5: the progress frame and the "炎上" legend change only at the
  // displays (minutes 0, 5, ...), not with every spread step.
  sim_fixture::TempFolder folder;
  Model m = LoadedModel(folder.Path());
  m.SimulationType = kFireOnly;
  ChooseUnitTime(m, "5");
  platform::ScriptedPrompter prompter;
  FireMinuteHooks hooks;
  // The hook stamps the tally with the elapsed minute, for example 6 minutes give MeshCount 6 and
  // an area of 600.75.
  hooks.SpreadStep.Add(simulator::MinuteListeners::kModelSlot, "test", [](Model& model) {
    model.LastTally.MeshCount = model.ElapsedMinutes;
    model.LastTally.BurningMeshArea = model.ElapsedMinutes * 100.125;
  });
  PromptedRun run(m, prompter, hooks);
  run.PressStart();
  // Seven ticks reach minute 6, but the labels keep minute 5, the last display, so the area shown
  // is 5 × 100.125 = 500.625, written as 500.62.
  for (int k = 0; k < 7; ++k) run.Tick();  // minutes 0..6
  const PanelState p = PanelOf(m);
  EXPECT_EQ(p.Label5, "5");
  EXPECT_EQ(p.Label98, "5");
  EXPECT_EQ(p.Label2[5], "500.62 (㎡)");
  // The tally itself did follow every step up to minute 6.
  EXPECT_EQ(m.LastTally.MeshCount, 6);
}

// The heat-distance frame shows while the data is displayed and the cursor
// lies on a marked cell during a run; elsewhere it hides, and a cell that is
// not marked leaves the figures it shows.
TEST(PanelState, HeatDistanceFrameFollowsTheCursorOverAMarkedCell) {
  Model m;
  static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
  // With cells of 20 pixels, x 25 and y 5 fall in column 2 and row 1, the marked cell; x 5 falls
  // in column 1, which is not marked.
  m.PixelsPerMetre = 2;  // 20-pixel cells
  HeatDistancePoint p;
  p.MeshI = 2;
  p.MeshJ = 1;
  p.DownwindM = 23;
  // Element 0 is left default; the marked cell is the one entry after it.
  m.HeatPoints = {HeatDistancePoint{}, p};
  m.SimState = SimStage::Running;
  m.MeshView = kTrue;
  struct Case {
    int cursorX;
    bool dataShown;
    bool visible;
    bool texts;
  };
  // The second case hides the frame because the data is not shown yet still yields the figures;
  // the third lies on an unmarked cell and yields none.
  const Case cases[] = {{25, true, true, true}, {25, false, false, true}, {5, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursorX);
    SCOPED_TRACE(c.dataShown);
    MapSelection sel;
    sel.CursorX = c.cursorX;
    sel.CursorY = 5;
    const HeatDistanceState state = HeatDistanceStateOf(m, sel, c.dataShown);
    EXPECT_EQ(state.Visible, c.visible);
    ASSERT_EQ(state.Texts.has_value(), c.texts);
    if (c.texts) {
      // The first current figure is the marked cell's downwind distance, 23.
      EXPECT_EQ(state.Texts->Current[0], "23");
    }
  }
}

// The green area while trees are chosen sums the tree polygons in use; a
// polygon marked "N" is no longer used and adds nothing.
TEST(PanelState, ChosenTreeAreaLeavesOutPolygonsNoLongerUsed) {
  Model m;
  // A model without tree polygons has no green area.
  EXPECT_EQ(ChosenTreeArea(m), 0);
  m.TreeArea.assign({0, 120, 30, 7});
  m.TreeClass.assign({"", "Z1", "N", "Z2"});
  // 0 + 120 + 7 = 127: the polygon of area 30 is marked "N" and left out.
  EXPECT_EQ(ChosenTreeArea(m), 127);
  // After the resize the polygons of area 30 and 7 have no class, so all count: 120 + 30 + 7 =
  // 157.
  m.TreeClass.resize(2);  // a polygon without a class counts
  EXPECT_EQ(ChosenTreeArea(m), 157);
}

}  // namespace
}  // namespace simulator
