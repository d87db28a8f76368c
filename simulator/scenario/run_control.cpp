/*
 * Drives a run through its phases on the shared Model. PressStart leads from fire settings to
 * evacuee placement or into a run, Tick advances minutes through the hooks until EndRun,
 * PressPause and Resume handle pauses and wind-box edits, and CountdownTick reloads and restarts a
 * repeated run. Questions leave in an Outcome and the pending one is kept in waiting_, so Answer
 * must follow the question it replies to. The free functions size and fill the per-cell and
 * per-building tables a run reads, and MinuteListeners keeps callbacks ordered by slot, then name.
 */
#include "simulator/scenario/run_control.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "platform/files/files.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/evacuee_records.h"

namespace simulator {

namespace fs = std::filesystem;

// Setting 1 gives 1000 ms and 2 gives 60000 ms; 0 or any other value gives the fast 5 ms.
std::int32_t RunSpeedInterval(std::int16_t runSpeed) {
  switch (runSpeed) {
    case 1:
      return 1000;
    case 2:
      return 60000;
    default:
      return 5;
  }
}

namespace {

// A coverage or density under the square root: a negative or non-numeric value
// counts as 0 (nothing built or planted), so no cell input becomes NaN.
double NotNegative(double value) { return value > 0 ? value : 0.0; }

// Rows of the tree-position tables that every column holds.
std::int32_t UsableTreePositions(const Model& m) {
  // Declared count plus the unused element 0. A negative count counts as 0, so rows starts at 1 or
  // more.
  std::size_t rows = static_cast<std::size_t>(std::max(m.TreePositionCount, 0)) + 1;
  // The shortest column caps the rows, so every index up to the result lies in each table. For
  // example, count 10 with one column of size 8 gives 7 usable rows.
  for (std::size_t size :
       {m.TreePosK.size(), m.TreePosL.size(), m.TreePosI.size(), m.TreePosJ.size(), m.TreePosShieldRate.size()})
    rows = std::min(rows, size);
  // A column of size 0 yields no rows instead of wrapping below zero.
  return rows == 0 ? 0 : static_cast<std::int32_t>(rows - 1);
}

// A row of a tree polygon marked "N": the polygon is no longer used, so its
// rows give no green density.
bool RetiredTreeRow(const Model& m, std::int32_t row) {
  const auto r = static_cast<std::size_t>(row);
  // A row past TreePosTreeNo counts as in use; TreeNoLongerUsed itself checks the tree number's
  // range.
  return r < m.TreePosTreeNo.size() && TreeNoLongerUsed(m, m.TreePosTreeNo[r]);
}

template <class Grid>
bool Covers(const Grid& grid, int columns, int rows) {
  return grid.Columns() >= columns && grid.Rows() >= rows;
}

}  // namespace

// Fills the wood equivalent, building size and building gap each cell feeds the spread step. The
// three grids are resized first, so they exist at the layout size even when the other tables do
// not fit.
void PrepareCellInputs(Model& model) {
  const int cols = std::max(model.MeshColumns, 0);
  const int rows = std::max(model.MeshRows, 0);
  model.MeshWoodEquivalent.Resize(cols, rows, 0.0);
  model.MeshBuildingSize.Resize(cols, rows, 0.0);
  model.MeshBuildingGap.Resize(cols, rows, 0.0);
  // Only the tables read below are checked; the tree-position tables are bounded by
  // UsableTreePositions instead.
  if (!(Covers(model.MeshClass, cols, rows) && Covers(model.MeshCoverage, cols, rows) &&
        Covers(model.MeshRateA, cols, rows) && Covers(model.MeshRateB, cols, rows) &&
        Covers(model.MeshRateC, cols, rows)))
    return;  // cell tables that do not fit the layout: no cell gets inputs
  const std::int32_t treeRows = UsableTreePositions(model);
  const double w = model.MeshWidth;
  for (int i = 1; i <= cols; ++i) {
    for (int j = 1; j <= rows; ++j) {
      const std::string& cls = model.MeshClass(i, j);
      // A class "N" cell keeps the zeros it was given by the resize.
      if (cls == "N") continue;
      const double a = model.MeshRateA(i, j);
      const double b = model.MeshRateB(i, j);
      const double c = model.MeshRateC(i, j);
      // Wood equivalent is (a+b)(1−c)/(a+b/0.6). For example, a=0.5, b=0.3 and c=0.2 give
      // 0.8·0.8/1.0 = 0.64. A denominator that is not above 0, NaN included, gives 0, and a
      // non-finite result is also set to 0.
      const double denominator = a + b / 0.6;
      double wood = denominator > 0 ? (a + b) * (1 - c) / denominator : 0.0;
      if (!std::isfinite(wood)) wood = 0;
      double density = 0;
      // A "Z2" cell takes its density from the first tree-position row whose K,L and I,J both name
      // this cell and whose polygon is still used. The shield rate is in percent, so 40 gives 0.4.
      if (cls == "Z2") {
        bool found = false;
        for (std::int32_t t = 1; t <= treeRows; ++t) {
          if (model.TreePosK[t] == i && model.TreePosL[t] == j && model.TreePosI[t] == i && model.TreePosJ[t] == j &&
              !RetiredTreeRow(model, t)) {
            density = model.TreePosShieldRate[t] / 100.0;
            found = true;
            break;
          }
        }
        // With no such row the cell keeps zeros, its wood equivalent included.
        if (!found) continue;
      } else {
        density = model.MeshCoverage(i, j);
      }
      density = NotNegative(density);
      model.MeshWoodEquivalent(i, j) = wood;
      // Size w√d and gap w(1−√d) add up to the cell width. For example, w=10 and d=0.25 give 5 and
      // 5.
      model.MeshBuildingSize(i, j) = w * std::sqrt(density);
      model.MeshBuildingGap(i, j) = w * (1 - std::sqrt(density));
    }
  }
}

// Sizes the fire-state and ignition-minute grids to the layout and the building ignition table to
// BuildingCount, with 0 as the fill value. A negative count gives an empty table.
void SizeRunTables(Model& model) {
  const int cols = std::max(model.MeshColumns, 0);
  const int rows = std::max(model.MeshRows, 0);
  model.MeshFireStates.Resize(cols, rows, 0);
  model.MeshIgnitionMinute.Resize(cols, rows, 0);
  common::SizeTable(model.BuildingIgnitionMinute, static_cast<std::size_t>(std::max(model.BuildingCount, 0)), 0);
}

// Each K is quadratic and each D linear in WindSpeed, which must already be set. For example,
// speed 4 gives SideWindK 1+0.4+0.08 = 1.48 and SideWindD 1.15·6 = 6.9.
void ComputeWindCoefficients(Model& model) {
  const double v = model.WindSpeed;
  model.SideWindK = 1 + 0.1 * v + 0.005 * v * v;
  model.SideWindD = 1.15 * (5 + v / 4);
  model.UpwindK = 1 + 0.1 * v + 0.002 * v * v;
  model.UpwindD = 1.15 * (5 + v / 5);
  model.DownwindK = 1 + 0.1 * v + 0.007 * v * v;
  model.DownwindD = 1.15 * (5 + v / 2);
}

// An entry of the same name is removed first, so names stay unique, and an empty listener only
// removes. For example, adding (2,"b") to [(1,"z"),(2,"c")] inserts it between the two.
void MinuteListeners::Add(int slot, std::string name, Listener listener) {
  Remove(name);
  if (!listener) return;
  auto at = entries_.begin();
  while (at != entries_.end() && (at->slot < slot || (at->slot == slot && at->name < name))) ++at;
  entries_.insert(at, Entry{slot, std::move(name), std::move(listener)});
}

void MinuteListeners::Remove(const std::string& name) {
  std::erase_if(entries_, [&](const Entry& e) { return e.name == name; });
}

void MinuteListeners::operator()(Model& model) const {
  for (const Entry& e : entries_) e.listener(model);
}

RunControl::RunControl(Model& model, FireMinuteHooks hooks, Reload reload)
    : model_(model), hooks_(std::move(hooks)), reload_(std::move(reload)) {}

// Ignored outside fire settings and placement, and while a placed evacuee is pending. With no fire
// start it only warns the user. Otherwise PlacementComesFirst chooses between entering placement
// and starting the run.
Outcome RunControl::PressStart() {
  Outcome out;
  const RunPhase phase = model_.Phase;
  if (phase != RunPhase::FireSettings && phase != RunPhase::Placement) return out;
  if (phase == RunPhase::Placement && model_.NewEvacueePending) return out;
  if (model_.FireStartCount() == 0) {
    out.Tell("　出火点が設定されていません！　\r\n　建物をクリックして出火点を決定して下さい！　", "注意！",
             NoticeIcon::None);
    return out;
  }
  if (PlacementComesFirst(model_))
    EnterPlacement(out);
  else
    StartRun(out);
  return out;
}

Outcome RunControl::Answer(Reply reply) {
  Outcome out;
  // The pending question is cleared before the reply is handled, so a reply with nothing pending
  // does nothing.
  const Waiting waiting = std::exchange(waiting_, Waiting::Nothing);
  if (waiting == Waiting::FireOnly) {
    // Declining the fire-only question leaves the phase as it is and shows the hint to click a
    // building for an evacuee.
    if (reply != Reply::Yes) {
      out.Tell("避難者を設定する建物をクリックして下さい。", "次へ", NoticeIcon::Information);
      return out;
    }
    model_.SimulationType = kFireOnly;
    StartRunFromSettings(out);
  } else if (waiting == Waiting::WindChange) {
    ResumeWith(reply);
  }
  return out;
}

// The click hint appears only when there are no evacuees and no evacuee file to read them from; an
// error from fs::exists counts as no file.
void RunControl::EnterPlacement(Outcome& out) {
  model_.SimState = SimStage::PickBuilding;
  model_.Phase = RunPhase::Placement;
  Call(hooks_.Redraw);
  std::error_code ec;
  if (model_.EvacueeCount() == 0 && !fs::exists(EvacueeFilePath(model_), ec))
    out.Tell("避難者を設定する建物をクリックして下さい。", "次へ", NoticeIcon::Information);
}

void RunControl::StartRun(Outcome& out) {
  // A run meant to include evacuees but having none asks first, unless repeat is on. The reply
  // comes back through Answer.
  if (model_.EvacueeCount() == 0 && model_.SimulationType != kFireOnly && model_.RepeatRun != kTrue) {
    out.Ask = Question{"避難設定がされていません！\r\n火災シミュレーションのみ行います。", "注意！",
                       QuestionButtons::OkCancel, NoticeIcon::Exclamation};
    waiting_ = Waiting::FireOnly;
    return;
  }
  StartRunFromSettings(out);
}

void RunControl::StartRunFromSettings(Outcome& out) {
  // With repeat on, the condition copy and the evacuee file are written before the run so that the
  // next run can reload them. A write failure turns repeat off and this run still starts.
  if (model_.RepeatRun == kTrue) {
    try {
      WriteConditionFile(model_, 2);
      WriteEvacueeFile(model_);
    } catch (const std::exception& e) {
      model_.RepeatRun = kFalse;
      out.Tell(std::string("リピート実行用のファイルを保存できません！\r\n") + platform::ExceptionText(e) +
                   "\r\n\r\nリピート実行を停止して、このシミュレーションだけを行います。",
               "注意！", NoticeIcon::Exclamation);
    }
  }
  // The run copies the boxes' values here and reads only these copies. ComputeWindCoefficients
  // below depends on the WindSpeed set here, and the run resumes counting from the displayed
  // minute.
  model_.WindDirection = model_.WindDirectionBox;
  model_.WindSpeed = model_.WindSpeedBox;
  model_.StepMinutes = 1;
  model_.ElapsedMinutes = model_.DisplayedMinute;
  model_.EndMinutes = static_cast<std::int16_t>(LastMinute(model_));
  model_.TreesEnabled = model_.TreesChosen ? kTrue : kFalse;
  // The timer stays at a fixed 10 ms until a minute is displayed, when Tick switches it to the
  // run-speed interval.
  model_.RunTimerInterval = 10;
  // Tables, cell inputs and coefficients are ready before the phase becomes Running, so the first
  // Tick finds them.
  SizeRunTables(model_);
  PrepareCellInputs(model_);
  ComputeWindCoefficients(model_);
  model_.SimState = SimStage::Running;
  model_.Phase = RunPhase::Running;
  Call(hooks_.Redraw);
  model_.EvacSubStep = 0;
}

// The spread step runs on minute 0 and on the first sub-step of each later minute. Once a nonzero
// minute has been shown and the run includes evacuees, each minute takes 12 ticks: spread on the
// first, a map refresh on the first 11, and display and advance on the 12th.
void RunControl::Tick() {
  if (model_.Phase != RunPhase::Running) return;
  if (!(model_.ElapsedMinutes > 0 && model_.EvacSubStep != 0)) Call(hooks_.SpreadStep);
  if (model_.DisplayedMinute != 0 && model_.EvacueeCount() > 0 && model_.SimulationType != kFireOnly) {
    Call(hooks_.MoveEvacuees);
    ++model_.EvacSubStep;
    if (model_.EvacSubStep < 12) {
      Call(hooks_.RefreshMap);
      return;
    }
    model_.EvacSubStep = 0;
  }
  // Only every UnitMinutes-th minute is shown; for example, unit 5 shows 0, 5, 10 and so on. The
  // tally shown is the spread step's at that moment.
  if (model_.ElapsedMinutes % UnitMinutes(model_) == 0) {
    model_.DisplayedMinute = model_.ElapsedMinutes;
    model_.DisplayedTally = model_.LastTally;
    model_.RunTimerInterval = RunSpeedInterval(model_.RunSpeed);
    Call(hooks_.DisplayMinute);
  }
  // The run ends only after EndMinutes is passed, so that minute is still computed; for example,
  // an end of 180 runs minutes 0..180.
  model_.ElapsedMinutes = static_cast<std::int16_t>(model_.ElapsedMinutes + model_.StepMinutes);
  if (model_.ElapsedMinutes > model_.EndMinutes) EndRun();
}

// Evacuee results are produced only for a chosen-evacuee run without repeat. The end snapshot is
// taken only with images saved, heat points set and per-minute heat shown. A repeat run goes on to
// the countdown instead.
void RunControl::EndRun() {
  model_.Phase = RunPhase::Ended;
  if (model_.SimulationType == kFireAndChosen && model_.RepeatRun != kTrue) Call(hooks_.EvacueeResults);
  if (model_.SaveImages && model_.HeatPointCount() > 0 && model_.ShowHeatPerMinute) Call(hooks_.EndSnapshot);
  if (model_.RepeatRun == kTrue) {
    model_.RepeatCountdown = 0;
    model_.Phase = RunPhase::RepeatCountdown;
  }
}

// One button pauses a run, resumes a paused one, or leaves placement for fire settings, where the
// condition file can be saved again. Placement is not left while a new evacuee is pending, and any
// other phase ignores the press.
Outcome RunControl::PressPause() {
  Outcome out;
  switch (model_.Phase) {
    case RunPhase::Running:
      model_.Phase = RunPhase::Paused;
      break;
    case RunPhase::Paused:
      Resume(out);
      break;
    case RunPhase::Placement:
      if (model_.NewEvacueePending) return out;
      model_.SimState = SimStage::FireSettings;
      model_.Phase = RunPhase::FireSettings;
      model_.ConditionSaveAvailable = true;
      Call(hooks_.Redraw);
      break;
    default:
      break;
  }
  return out;
}

// In time-varying mode, when the boxes differ from the table's wind at this minute and minutes
// remain, the user is asked before anything changes.
void RunControl::Resume(Outcome& out) {
  const WindTable& table = model_.WindTable;
  const std::int32_t t = model_.ElapsedMinutes;
  if (model_.TimeVaryingMode && t >= 0 && t < static_cast<std::int32_t>(table.size())) {
    const WindCondition& current = table[static_cast<std::size_t>(t)];
    const bool changed = current.Direction != model_.WindDirectionBox || current.Speed != model_.WindSpeedBox;
    if (changed && model_.ElapsedMinutes < model_.EndMinutes) {
      out.Ask = WindChangeQuestion();
      waiting_ = Waiting::WindChange;
      return;
    }
  }
  // Outside the time-varying mode changed boxes hold to the end of the run.
  ResumeWith(Reply::Yes);
}

// Yes writes the boxes' wind from minute t to the end. No calls SetWindUntilNextChange, except
// when minute t+1 is already a change point. Any other reply restores the boxes from the table.
// Every path returns to Running.
void RunControl::ResumeWith(Reply reply) {
  WindTable& table = model_.WindTable;
  const std::int32_t t = model_.ElapsedMinutes;
  if (t >= 0 && t < static_cast<std::int32_t>(table.size())) {
    const WindCondition current = table[static_cast<std::size_t>(t)];
    const bool changed = current.Direction != model_.WindDirectionBox || current.Speed != model_.WindSpeedBox;
    if (changed && model_.ElapsedMinutes < model_.EndMinutes) {
      if (reply == Reply::Yes) {
        SetWindToEnd(table, t, model_.WindDirectionBox, model_.WindSpeedBox);
      } else if (reply == Reply::No) {
        const bool nextIsChange =
            t + 1 < static_cast<std::int32_t>(table.size()) && table[static_cast<std::size_t>(t + 1)].IsSet == kTrue;
        if (!nextIsChange) SetWindUntilNextChange(table, t, model_.WindDirectionBox, model_.WindSpeedBox);
      } else {
        model_.WindDirectionBox = current.Direction;
        model_.WindSpeedBox = current.Speed;
      }
    }
  }
  model_.Phase = RunPhase::Running;
}

// Counts one per call during the countdown; the tenth call restarts the run.
Outcome RunControl::CountdownTick() {
  Outcome out;
  if (model_.Phase != RunPhase::RepeatCountdown) return out;
  ++model_.RepeatCountdown;
  if (model_.RepeatCountdown < 10) return out;
  RestartRepeat(out);
  return out;
}

void RunControl::RestartRepeat(Outcome& out) {
  // A missing or failing reload stops the repeat, with a message.
  if (!reload_ || !reload_(model_)) {
    StopRepeatWithMessage(out, "データフォルダを読み込み直せませんでした。");
    return;
  }
  // The fire starts now come from the reloaded data; with none, the repeat stops.
  if (model_.FireStartCount() == 0) {
    StopRepeatWithMessage(out, "リピート実行用のシミュレーション条件(SimSet.txt)に出火点がありません。");
    return;
  }
  // The repeat flag holds through the reload, so neither press asks anything.
  if (PlacementComesFirst(model_)) {
    // Only the notices of this press are kept. The evacuee file written before the last run is
    // then read back, and a read failure stops the repeat with the reader's own notice.
    Outcome placement = PressStart();
    out.Notices.insert(out.Notices.end(), placement.Notices.begin(), placement.Notices.end());
    std::error_code ec;
    if (fs::exists(EvacueeFilePath(model_), ec)) {
      std::optional<Notice> refusal;
      if (!ReadEvacueeFile(model_, refusal)) {
        out.Tell(std::move(refusal));
        StopRepeat();
        return;
      }
      model_.SimState = SimStage::PickBuilding;
    }
  }
  // This press starts the run, and the countdown is reset for the next end.
  Outcome start = PressStart();
  out.Notices.insert(out.Notices.end(), start.Notices.begin(), start.Notices.end());
  model_.RepeatCountdown = 0;
}

void RunControl::StopRepeatWithMessage(Outcome& out, const std::string& reason) {
  StopRepeat();
  out.Tell("リピート実行を停止しました！\r\n" + reason, "注意！", NoticeIcon::Exclamation);
}

// Turns repeat off and moves a countdown back to Ended, so the finished run stays shown.
void RunControl::StopRepeat() {
  model_.RepeatRun = kFalse;
  if (model_.Phase == RunPhase::RepeatCountdown) model_.Phase = RunPhase::Ended;
  model_.RepeatCountdown = 0;
}

void RunControl::ToggleRepeat() { model_.RepeatRun = model_.RepeatRun == kTrue ? kFalse : kTrue; }

}  // namespace simulator
