#include "simulator/view/panel_state.h"

#include "common/vb.h"
#include "simulator/fire/fire_states.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/run_control.h"
#include "store/data_files.h"

namespace simulator {

namespace {

ButtonState Button(std::string caption, bool visible, bool enabled) {
  return ButtonState{std::move(caption), visible, enabled};
}

bool InRun(RunPhase phase) {
  return phase == RunPhase::Running || phase == RunPhase::Paused || phase == RunPhase::Ended ||
         phase == RunPhase::RepeatCountdown;
}

std::string ShareText(double value) { return store::FormatDouble(common::RoundHalfEven(value, 2)) + " ％"; }

// The minute picked in the change-point time box, if the table holds it.
const WindCondition* SelectedChangeMinute(const Model& model) {
  const std::int32_t m = model.ChangeTimeBox;
  if (m < 0 || m >= static_cast<std::int32_t>(model.WindTable.size())) return nullptr;
  return &model.WindTable[static_cast<std::size_t>(m)];
}

std::int32_t ChangePoints(const Model& model) {
  std::int32_t n = 0;
  for (const WindCondition& w : model.WindTable)
    if (w.IsSet == kTrue) ++n;
  return n;
}

void Fill(ControlState& c, bool visible, bool enabled) { c = ControlState{visible, enabled}; }

}  // namespace

PanelState PanelOf(const Model& model, const ProgramVersion& version) {
  PanelState p;
  const bool data = model.HasData && model.DataDisplayed;
  const RunPhase phase = model.Phase;
  const bool settings = phase == RunPhase::FireSettings;
  const bool placement = phase == RunPhase::Placement;
  const bool inRun = InRun(phase);
  // While cells are marked for heat-influence distances, everything that
  // would change the conditions or start a run waits.
  const bool marking = model.HeatDistanceMode != kFalse;

  p.DataDisplay = data;
  p.Caption = data ? DataCaption(model, version.Major, version.Minor, version.Revision) : std::string(kNoDataCaption);
  p.Label7 = ControlState{!data, true};
  p.Label7Text = NoDataNotice();
  p.Viewport = ControlState{data, true};

  // ---- buttons ----
  const std::string startCaption = PlacementComesFirst(model) ? "次へ" : "開始";
  const bool placingNew = placement && model.NewEvacueePending;
  p.Command1 = Button(startCaption, data, (settings || placement) && !placingNew && !marking);
  p.Command2 = Button("終了", true, true);
  std::string pauseCaption = "一時停止";
  if (placement) pauseCaption = "火災設定へ戻る";
  if (phase == RunPhase::Paused) pauseCaption = "再開";
  p.Command3 =
      Button(pauseCaption, data, (placement && !placingNew) || phase == RunPhase::Running || phase == RunPhase::Paused);
  if (marking) p.Command3.Enabled = false;
  p.Command4 = Button("はじめから", data, true);
  p.Command5 = Button("全体図表示", data, true);
  p.Command6 = Button(model.MeshView != kFalse ? "建物表示" : "メッシュ表示", data, !marking);
  p.Command11 = Button("データ変更", data && settings, !marking);
  p.Command13 = Button(marking ? "出火点設定へ戻る" : "熱影響距離計算を行うメッシュ設定", data && settings, true);

  // ---- frames ----
  // The legend: the ignition-time legend during a run when the time display is
  // on; otherwise the cell data in mesh view and the class legend in building view.
  const bool ignitionLegend = inRun && model.ShowIgnitionTime;
  const bool meshView = model.MeshView != kFalse;
  Fill(p.Frame1, data && !ignitionLegend && !meshView, true);
  p.Frame1Width = inRun && model.SimulationType != kFireOnly ? kLegendFrameWide : kLegendFrameNarrow;
  Fill(p.Frame2, data, !marking);
  Fill(p.Frame3, data, !marking);
  Fill(p.Frame4, data, !marking);
  Fill(p.Frame5, data, !marking);
  if (placement)
    p.Frame5Height = kConditionFrameEvacuation;
  else if (settings && model.TimeVaryingMode)
    p.Frame5Height = kConditionFrameTall;
  else
    p.Frame5Height = kConditionFrameShort;
  Fill(p.Frame6, data && inRun, !marking);
  Fill(p.Frame7, data && !ignitionLegend && meshView, true);
  Fill(p.Frame8, data && placement, !marking);
  Fill(p.Frame9, data && ignitionLegend, true);
  const bool counting = phase == RunPhase::RepeatCountdown && model.RepeatCountdown >= 1 && model.RepeatCountdown < 10;
  Fill(p.Frame10, counting, true);
  if (counting) p.Label24 = CountdownText(model.RepeatCountdown);

  // ---- state list and tree options ----
  Fill(p.Combo11, true, settings);
  // Before a run both options can be chosen ("樹木あり" only with the tree
  // files); from the start on only the chosen one stays enabled.
  Fill(p.Option30, true, settings || !model.TreesChosen);
  Fill(p.Option31, true, settings ? model.TreesAvailable : model.TreesChosen);

  // ---- fire conditions ----
  // Direction and speed can be changed before a run and during a pause.
  const bool windBoxes = settings || phase == RunPhase::Paused;
  Fill(p.Combo1, true, windBoxes);
  p.Combo1Text = WindDirectionName(model.WindDirectionBox);
  Fill(p.Combo2, true, windBoxes);
  Fill(p.Combo3, true, settings);
  p.Combo3Text = UnitTimeText(model.UnitTimeBox);
  Fill(p.Combo4, true, settings);
  p.Combo4Text = EndTimeText(model.EndTimeBox);
  Fill(p.Check20, true, settings);
  Fill(p.Check21, true, settings);
  Fill(p.Check3, true, settings);
  Fill(p.Label38, model.TimeVaryingMode, true);
  Fill(p.Combo5, true, settings);
  Fill(p.Combo6, true, settings);
  // The change button shows once the boxes differ from the wind of the picked
  // minute; it adds a change point while the list shows "新規追加".
  const WindCondition* picked = SelectedChangeMinute(model);
  const bool editing = model.TimeVaryingMode && settings;
  const bool differs =
      picked != nullptr && (picked->Direction != model.WindDirectionBox || picked->Speed != model.WindSpeedBox);
  const bool newItem = model.ConditionListIndex == ChangePoints(model);
  p.Command7 = Button(newItem ? "設定を追加" : "設定を変更", editing && differs, true);
  p.Command8 =
      Button("設定を削除", editing && model.ConditionListIndex >= 0 && !newItem && model.ChangeTimeBox != 0, true);

  // ---- evacuee settings ----
  const bool evacueeOpen = placement && model.SimState >= SimStage::RouteOpen;
  Fill(p.Combo7, true, placement && model.SimState == SimStage::PickBuilding);
  Fill(p.EvacueeDetails, evacueeOpen, true);
  p.Command9 = Button("設定を削除", evacueeOpen, true);
  p.Command10 = Button(
      "設定を保存",
      placement && (model.SimState == SimStage::RouteToBuilding || model.SimState == SimStage::RouteToOutside), true);

  // ---- legend and progress texts ----
  p.Label2 = ClassAreaShareTexts(model, model.GreenShareArea);
  const MinuteDisplayTexts shown = DisplayTexts(model.DisplayedTally, model.DisplayedMinute);
  p.Label2[5] = inRun ? shown.burningLegend : AreaLegendText(FireStartArea(model));
  p.Label5 = shown.elapsedMinutes;
  p.Label6 = shown.burntCellArea;
  p.Label12 = shown.burntBuildingArea;
  p.Label22 = shown.burntBuildings;
  p.Label97 = shown.burningCells;
  p.Label98 = shown.litCells;

  // ---- menus ----
  p.MenuEdit = data && !marking;
  p.MenuEditFConfigSave = model.ConditionSaveAvailable && settings;
  // Reading other conditions in the middle of a run would change the wind
  // table and the fire starts under the running engine.
  p.MenuEditFConfigRead = !placement && (!RunStarted(model) || RunEnded(model));
  p.MenuCheck = data && !marking;
  p.MenuCheck2 = data && !marking && ReceivedHeatMenuEnabled(model);
  p.MenuCheck3 = data && !marking;
  p.MenuCheck4 = data && !marking && !placement;
  // The run speed and the repeat item of the same menu stay open during a run;
  // the simulation type is the run's own from "次へ" or "開始" until a reload.
  const bool typeOpen = !inRun;
  p.MenuCC4Enabled = {typeOpen, typeOpen && model.NetworkAvailable, false};
  for (int k = 0; k < 3; ++k) p.MenuCC4Checked[k] = model.SimulationType == k;
  for (int k = 0; k < 5; ++k) p.MenuCCChecked[k] = model.SpreadJudgement == k;
  for (int k = 0; k < 2; ++k) p.MenuCC2Checked[k] = model.ReceivedHeatRule == k;
  for (int k = 0; k < 2; ++k) p.MenuCC3Checked[k] = model.GreenSpreadRule == k;
  for (int k = 0; k < 3; ++k) p.MenuSimSpeedChecked[k] = model.RunSpeed == k;
  p.MenuSimRepeatChecked = model.RepeatRun == kTrue;
  p.MenuShowFTimeChecked = model.ShowIgnitionTime;
  p.MenuShowCLTimeChecked = model.ShowHeatPerMinute;
  p.MenuShowCLTotalChecked = model.ShowHeatMaximum;
  return p;
}

std::string NoDataNotice() {
  return "　※注意！　実行データが選択されていません！　\r\n\r\n　ファイルメニュー  "
         "から読み込みたいデータフォルダ内の　\r\n"
         "　データ作成状況.csv　ファイルを指定して下さい！　";
}

std::string DataCaption(const Model& model, int major, int minor, int revision) {
  return "火災延焼シミュレーションVarmo Ver" + std::to_string(major) + "." + std::to_string(minor) + ".0." +
         std::to_string(revision) + " ( " + model.DataName + " )";
}

std::int64_t ChosenTreeArea(const Model& m) {
  std::int64_t trees = 0;
  for (std::size_t k = 1; k < m.TreeArea.size(); ++k)
    if (!TreeNoLongerUsed(m, static_cast<std::int32_t>(k))) trees += m.TreeArea[k];
  return trees;
}

std::array<std::string, 7> ClassAreaShareTexts(const Model& m, std::int64_t s6) {
  std::array<std::string, 7> texts;
  const double t = static_cast<double>(m.MeshColumns) * m.MeshRows * m.MeshWidth * m.MeshWidth;
  auto share = [t](double s) { return t > 0 ? ShareText(s / t * 100) : ShareText(0); };
  texts[0] = share(static_cast<double>(m.AreaA));
  texts[1] = share(static_cast<double>(m.AreaL));
  texts[2] = share(static_cast<double>(m.AreaM));
  texts[3] = share(static_cast<double>(m.AreaB));
  texts[6] = share(static_cast<double>(s6));
  texts[4] = share(t - static_cast<double>(m.AreaA + m.AreaL + m.AreaM + m.AreaB + s6));
  return texts;
}

std::string CountdownText(int counted) {
  return "シミュレーション実行が終了しました。\r\n\r\n " + std::to_string(10 - counted) +
         "秒後にシミュレーションを開始します。";
}

HeatDistanceState HeatDistanceStateOf(const Model& model, const MapSelection& selection, bool dataShown) {
  HeatDistanceState state;
  state.Texts = HeatDistancesAtCursor(model, selection);
  state.Visible = state.Texts.has_value() && dataShown;
  return state;
}

}  // namespace simulator
