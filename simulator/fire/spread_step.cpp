/*
 * Advances the cell fire model by one minute in four steps. StartFires prepares the per-run tables
 * at minute 0, or when the sizes changed, and marks this minute's fire-start cells. TakeWind loads
 * the minute's wind and its coefficients. SpreadPass sends every burning cell that is not held to
 * SpreadFrom, which writes either 6 or a pending code into its targets. UpdatePass then advances
 * every code and records the lit cells. The passes share kinds_, the clamped columns_ and rows_,
 * held_, heatLog_ and the per-minute received-temperature cache. Codes written by one source are
 * read by every later source in the same pass.
 */
#include "simulator/fire/spread_step.h"

#include <algorithm>
#include <cmath>

#include "common/vb.h"
#include "simulator/fire/fire_burn.h"
#include "simulator/fire/heat_received.h"
#include "simulator/fire/spread_geometry.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/run_control.h"

namespace simulator {

namespace {

CellKind KindOf(const std::string& cls, double rateC) {
  if (cls == "N") return CellKind::Open;
  if (cls == "B" || cls == "M") return CellKind::Resistant;
  if (cls == "E" && rateC > 0.3) return CellKind::ResistantMixed;
  if (cls == "Z2") return CellKind::Green;
  return CellKind::Burnable;
}

// Multiplier H of the downwind limit distance by the source's burn-out minute E.
double BurnOutFactor(std::int32_t e) {
  if (e < 11) return 1.15;
  if (e < 31) return 1.725;
  if (e < 61) return 3.45;
  return 5.75;
}

// Only a free or pending cell can take a new schedule. Cells at 6, burning or burnt out are left
// alone.
bool CanTakeFire(std::int32_t code) { return code == 0 || IsPending(code); }

}  // namespace

// Values fixed for one minute.
struct SpreadWork::Minute {
  int t = 0;     // ElapsedMinutes
  int step = 1;  // StepMinutes
  double w = 0;  // MeshWidth
  double v = 0;  // WindSpeed
  int wind = 0;  // WindDirection 0..7
  double sideK = 0, sideD = 0, upK = 0, upD = 0, downK = 0, downD = 0;
  double limitUp = 0, limitSide = 0, limitDownBase = 0;
  double jumpFactor = 1;          // F of the downwind jump
  // Indexed by k from 1 to 8; index 0 is unused.
  std::ptrdiff_t offset[9] = {};  // flat offset of the neighbour of index k
  int di[9] = {}, dj[9] = {};
  int judgement = 0;
  bool skipGreenTargets = false;  // "従来通り" of the green-area menu
  bool logHeat = false;
  bool trees = false;
};

// The raw layout is kept for Prepared to compare, while columns_ and rows_ are clamped to at least
// 0. Every cell starts as Open before it is classified, and the tree index is rebuilt whatever the
// table sizes are.
void SpreadWork::Prepare(Model& model) {
  meshColumns_ = model.MeshColumns;
  meshRows_ = model.MeshRows;
  columns_ = std::max(0, model.MeshColumns);
  rows_ = std::max(0, model.MeshRows);
  auto sized = [&](const auto& grid) { return grid.Columns() == columns_ && grid.Rows() == rows_; };
  // The model's tables are sized by the load and the start of a run
  // (SizeRunTables, PrepareCellInputs); the spread step only reads their sizes.
  // Cell tables that do not match the mesh layout leave no cells to burn.
  if (!(sized(model.MeshClass) && sized(model.MeshCoverage) && sized(model.MeshRateA) && sized(model.MeshRateB) &&
        sized(model.MeshRateC) && sized(model.MeshFireStates) && sized(model.MeshIgnitionMinute) &&
        sized(model.MeshWoodEquivalent) && sized(model.MeshBuildingSize) && sized(model.MeshBuildingGap)))
    columns_ = rows_ = 0;
  kinds_.Resize(columns_, rows_, CellKind::Open);
  for (int i = 1; i <= columns_; ++i)
    for (int j = 1; j <= rows_; ++j) kinds_(i, j) = KindOf(model.MeshClass(i, j), model.MeshRateC(i, j));
  trees_.Build(model);
}

// Only the tables that the per-minute passes index are checked. The class and rate tables are read
// only in Prepare.
bool SpreadWork::Prepared(const Model& model) const {
  // Prepared for this layout, and the tables still have the sizes they had.
  if (meshColumns_ != model.MeshColumns || meshRows_ != model.MeshRows || kinds_.Columns() != columns_ ||
      kinds_.Rows() != rows_)
    return false;
  if (columns_ == 0) return true;  // no cells either way
  auto sized = [&](const auto& grid) { return grid.Columns() == columns_ && grid.Rows() == rows_; };
  return sized(model.MeshFireStates) && sized(model.MeshIgnitionMinute) && sized(model.MeshWoodEquivalent) &&
         sized(model.MeshBuildingSize) && sized(model.MeshBuildingGap);
}

// Linear search over the fire-start cells of the current minute.
bool SpreadWork::Held(std::size_t index) const { return std::find(held_.begin(), held_.end(), index) != held_.end(); }

void SpreadWork::StartFires(Model& model) {
  const int t = model.ElapsedMinutes;
  auto& codes = model.MeshFireStates;
  if (t == 0) {
    Prepare(model);
    // At minute 0 every cell is reset to 0, so states left over from an earlier run are dropped.
    if (columns_ > 0) codes.Fill(0);  // a run starts from no fire
  } else if (!Prepared(model)) {
    // A run that did not start at minute 0 with this object, or tables changed
    // under it: prepare now and keep the states.
    Prepare(model);
  }

  held_.clear();
  // Fire starts are numbered from 1. Only starts of this minute that lie inside the mesh are held,
  // even if their cell is already burning. At later minutes a cell that is pending or burning
  // keeps its code; a free cell becomes 6.
  for (std::int32_t n = 1; n <= model.FireStartCount(); ++n) {
    const FireStart& f = model.FireStarts[n];
    if (f.IgnitionMinute != t || f.MeshI < 1 || f.MeshI > columns_ || f.MeshJ < 1 || f.MeshJ > rows_) continue;
    held_.push_back(codes.KeyOf(f.MeshI, f.MeshJ));
    std::int32_t& code = codes(f.MeshI, f.MeshJ);
    if (t == 0 || code == 0) code = 6;
  }
}

void SpreadWork::TakeWind(Model& model) {
  const int t = model.ElapsedMinutes;
  // Outside the table the model keeps its current wind, and the coefficients are recomputed from
  // that wind.
  if (t >= 0 && static_cast<std::size_t>(t) < model.WindTable.size()) {
    const WindCondition& wind = model.WindTable[static_cast<std::size_t>(t)];
    model.WindDirection = wind.Direction;
    model.WindSpeed = wind.Speed;
    model.WindDirectionBox = wind.Direction;
    model.WindSpeedBox = wind.Speed;
  }
  ComputeWindCoefficients(model);
}

void SpreadWork::Run(Model& model) {
  heatLog_.clear();
  StartFires(model);
  TakeWind(model);
  SpreadPass(model);
  UpdatePass(model);
}

double SpreadWork::Received(const Model& model, const Minute& m, int k, int si, int sj, int ti, int tj,
                            double distance) {
  // The distance is NeighbourDistance(k, w), or w for the downwind jump where k = 6 is even. This
  // makes x fixed for a given k within a minute, which is why the unscreened cache can leave x out
  // of its key.
  const int x = static_cast<int>(common::RoundHalfEven(distance));
  const bool sGreen = Kind(si, sj) == CellKind::Green;
  const bool tGreen = Kind(ti, tj) == CellKind::Green;
  double value;
  TreeScreen screen;
  if (m.trees && FindPairScreen(model, trees_, si, sj, ti, tj, x, screen)) {
    value = ReceivedTemperatureValue({k, x, sGreen, tGreen}, m.w, m.v, model.ReceivedHeatRule, &screen);
  } else {
    if (!unscreenedKnown_[k][sGreen][tGreen]) {
      unscreened_[k][sGreen][tGreen] =
          ReceivedTemperatureValue({k, x, sGreen, tGreen}, m.w, m.v, model.ReceivedHeatRule, nullptr);
      unscreenedKnown_[k][sGreen][tGreen] = true;
    }
    value = unscreened_[k][sGreen][tGreen];
  }
  // Every evaluation is logged, including those served from the cache.
  if (m.logHeat) heatLog_.push_back({m.t, si, sj, ti, tj, k, value});
  return value;
}

void SpreadWork::SpreadPass(Model& model) {
  Minute m;
  m.t = model.ElapsedMinutes;
  m.step = model.StepMinutes;
  m.w = model.MeshWidth;
  m.v = model.WindSpeed;
  m.wind = CompassIndex(model.WindDirection);
  m.sideK = model.SideWindK;
  m.sideD = model.SideWindD;
  m.upK = model.UpwindK;
  m.upD = model.UpwindD;
  m.downK = model.DownwindK;
  m.downD = model.DownwindD;
  // For v = 5 the limits are limitUp 6.9, limitSide 7.1875 and a downwind base of 7.5. The jump
  // factor grows by 0.01 per minute, so t = 30 gives 1.3 and any t of 60 or more gives 1.6.
  m.limitUp = 1.15 * (5 + 0.2 * m.v);
  m.limitSide = 1.15 * (5 + 0.25 * m.v);
  m.limitDownBase = 5 + 0.5 * m.v;
  m.jumpFactor = m.t > 60 ? 1.6 : 1 + 0.01 * m.t;
  for (int k = 1; k <= 8; ++k) {
    const CellStep s = NeighbourStep(k, m.wind);
    m.di[k] = s.di;
    m.dj[k] = s.dj;
    m.offset[k] = kinds_.KeyStep(s.di, s.dj);
  }
  m.judgement = model.SpreadJudgement;
  m.skipGreenTargets = model.GreenSpreadRule == 0;
  m.trees = model.TreesEnabled != kFalse;
  m.logHeat = m.trees && model.SaveResults;
  // The cache is cleared each minute because its values depend on the minute's wind speed and mesh
  // width.
  for (auto& a : unscreenedKnown_)
    for (auto& b : a)
      for (bool& c : b) c = false;

  const std::int32_t* codes = model.MeshFireStates.Data();
  const auto key = kinds_.Keys();
  for (int i = 1; i <= columns_; ++i) {
    const std::size_t column = key(i, 0);
    for (int j = 1; j <= rows_; ++j) {
      const std::int32_t code = codes[column + j];
      if (code == 0 || code % 10 != 8) continue;
      // A fire-start cell of this minute never acts as a source in that same minute, even when it
      // was already burning.
      if (!held_.empty() && Held(column + j)) continue;
      SpreadFrom(model, m, i, j, code);
    }
  }
}

void SpreadWork::SpreadFrom(Model& model, const Minute& m, int si, int sj, std::int32_t sourceCode) {
  std::int32_t* codes = model.MeshFireStates.Data();
  const double* wood = model.MeshWoodEquivalent.Data();
  const double* size = model.MeshBuildingSize.Data();
  const double* gap = model.MeshBuildingGap.Data();
  const CellKind* kinds = kinds_.Data();
  const auto key = kinds_.Keys();
  const std::size_t s = key(si, sj);
  const bool sourceGreen = kinds[s] == CellKind::Green;
  // The downwind limit grows with the source's burn-out minute. For example, code 258 gives 7.5 ×
  // 1.725 = 12.9375 when v = 5.
  const double limitDown = m.limitDownBase * BurnOutFactor((sourceCode - 8) / 10);
  const int jumpDi = m.di[6], jumpDj = m.dj[6];

  // The pair's spread speed SpreadSpeed(K, D) from the means over s and t.
  auto pairSpeed = [&](std::size_t t, double dGap, double k, double d) {
    const double woodMean = (wood[s] + wood[t]) / 2;
    const double sizeMean = (size[s] + size[t]) / 2;
    return woodMean * (sizeMean + dGap) * k / (3 + 0.375 * sizeMean + 8 * dGap / d);
  };
  // The cell beyond open ground that a downwind jump reaches, when it can take the fire.
  auto jumpCell = [&](int ti, int tj, int& ji, int& jj) {
    ji = ti + jumpDi;
    jj = tj + jumpDj;
    if (ji < 1 || ji > columns_ || jj < 1 || jj > rows_) return false;
    const CellKind kind = Kind(ji, jj);
    if (kind == CellKind::Open || kind == CellKind::Resistant || kind == CellKind::ResistantMixed) return false;
    return CanTakeFire(codes[key(ji, jj)]);
  };

  for (int k = 1; k <= 8; ++k) {
    const int ti = si + m.di[k], tj = sj + m.dj[k];
    if (ti < 1 || ti > columns_ || tj < 1 || tj > rows_) continue;
    const std::size_t t = s + m.offset[k];
    const CellKind targetKind = kinds[t];
    if (m.skipGreenTargets && targetKind == CellKind::Green) continue;
    // Open and resistant targets are dropped, except an Open cell straight downwind at k = 6,
    // which becomes a jump. Its own code is never checked.
    if (targetKind == CellKind::Open || targetKind == CellKind::Resistant) {
      if (!(targetKind == CellKind::Open && k == 6)) continue;
    } else {
      if (targetKind == CellKind::ResistantMixed) continue;
      if (!CanTakeFire(codes[t])) continue;
    }
    const bool jump = targetKind == CellKind::Open;

    int gi = ti, gj = tj;  // the pair's target
    double time, distance, limit;
    if (!sourceGreen && targetKind != CellKind::Green) {
      if (jump) {
        if (!jumpCell(ti, tj, gi, gj)) continue;
        const std::size_t g = key(gi, gj);
        // The gap of a jump adds the width of the open cell between source and landing cell.
        const double dGap = m.w + (gap[s] + gap[g]) / 2;
        const double speed = pairSpeed(g, dGap, m.downK, m.downD) * m.jumpFactor;
        distance = m.w;
        time = m.w / speed;
        limit = limitDown;
      } else {
        const double dGap = (gap[s] + gap[t]) / 2;
        const auto [x, y] = WindAxesOf(k);
        double along = 0, side = 0;
        // Downwind directions (k 5 to 7) scale the downwind speed by (t + 14) / (t + 25), which is
        // 0.56 at t = 0 and 74/85 at t = 60. Upwind directions (k 1 to 3) use the upwind K and D.
        if (x != 0)
          along = k >= 4 ? pairSpeed(t, dGap, m.downK, m.downD) * (m.t + 14) / (m.t + 25)
                         : pairSpeed(t, dGap, m.upK, m.upD);
        if (y != 0) side = pairSpeed(t, dGap, m.sideK, m.sideD);
        const double ax = x != 0 ? x / along : 0;
        const double ay = y != 0 ? y / side : 0;
        // The along and side speeds combine as the axes of an ellipse. With along 2, side 1 and
        // diagonal shares of 1/√2, the speed is 1/√0.625 ≈ 1.265.
        const double speed = 1 / std::sqrt(ax * ax + ay * ay);
        distance = NeighbourDistance(k, m.w);
        time = distance / speed;
        limit = k <= 3 ? m.limitUp : (k == 4 || k == 8) ? m.limitSide : limitDown;
      }
    } else {
      bool jumpOk = false;
      if (jump) jumpOk = jumpCell(ti, tj, gi, gj);
      time = GreenSpreadTimeFor(model, k, jump, jumpOk);
      // A negative time from GreenSpreadTimeFor means the fire cannot reach the target.
      if (time < 0) continue;
      distance = NeighbourDistance(k, m.w);
      limit = (jump || (k >= 5 && k <= 7)) ? limitDown : (k <= 3 ? m.limitUp : m.limitSide);
    }
    // No speed (no wood in the pair, or wind coefficients without a value): the
    // fire does not reach the target.
    if (!(time > 0) || !std::isfinite(time)) continue;

    // The threshold depends on the pair's final target, which for a jump is the landing cell
    // beyond the open cell.
    const double threshold = Kind(gi, gj) == CellKind::Green ? 500 : 400;
    // The heat check compares the received temperature with the threshold. kSpeedLimitOrHeat
    // passes a pair that meets either the limit or the heat check. kSpeedLimitAndHeat evaluates
    // heat only after the limit passes, so the log holds rows only for pairs within the limit. Any
    // other value lets speed alone decide.
    switch (m.judgement) {
      case kSpeedAndLimit:
        // With w = 10 and a limit of 7.5, every neighbour fails here, because the nearest lies 10
        // away.
        if (limit < distance) continue;
        break;
      case kSpeedAndHeat:
        if (Received(model, m, k, si, sj, gi, gj, distance) < threshold) continue;
        break;
      case kSpeedLimitOrHeat: {
        const double r = Received(model, m, k, si, sj, gi, gj, distance);
        if (limit < distance && r < threshold) continue;
        break;
      }
      case kSpeedLimitAndHeat:
        if (limit < distance) continue;
        if (Received(model, m, k, si, sj, gi, gj, distance) < threshold) continue;
        break;
      default:
        break;
    }

    std::int32_t& target = codes[key(gi, gj)];
    // A time within one step ignites the target this minute. A pending target keeps its minute
    // unless that minute falls within this step. Otherwise the time is rounded half-even and
    // stored as a pending code; at t = 10, a time of 23.5 gives 24 and code 347.
    if (time <= m.step) {
      target = 6;
    } else if (IsPending(target)) {
      if ((target - 7) / 10 <= m.t + m.step) target = 6;
    } else {
      const double rounded = common::RoundHalfEven(time);
      const std::int32_t minutes =
          rounded < kMaxScheduleMinutes ? static_cast<std::int32_t>(rounded) : kMaxScheduleMinutes;
      target = (minutes + m.t) * 10 + 7;
    }
  }
}

void SpreadWork::UpdatePass(Model& model) {
  const int t = model.ElapsedMinutes;
  // Any pending ignition or burn-out due by the end of this step happens in this pass.
  const int limit = t + model.StepMinutes;
  std::int32_t* codes = model.MeshFireStates.Data();
  std::int32_t* ignition = model.MeshIgnitionMinute.Data();
  const auto key = kinds_.Keys();
  const int wind = CompassIndex(model.WindDirection);
  std::ptrdiff_t offset[9];
  int di[9], dj[9];
  for (int k = 1; k <= 8; ++k) {
    const CellStep s = NeighbourStep(k, wind);
    di[k] = s.di;
    dj[k] = s.dj;
    offset[k] = key.Step(s.di, s.dj);
  }
  const int jumpDi = 2 * di[6], jumpDj = 2 * dj[6];
  const std::ptrdiff_t jumpOffset = 2 * offset[6];

  litCells_.clear();
  for (int i = 1; i <= columns_; ++i) {
    for (int j = 1; j <= rows_; ++j) {
      const std::size_t c = key(i, j);
      const std::int32_t code = codes[c];
      if (code == 0) continue;
      if (code == 6) {
        // Also stamps t as the cell's ignition minute.
        SetBurnEnd(model, i, j);
        ignition[c] = t;
      } else if (IsPending(code)) {
        // The new 6 is not visited again in this pass; the next minute's update pass handles it.
        if ((code - 7) / 10 <= limit) codes[c] = 6;
      } else if (IsBurning(code)) {
        // At t = 10 with step 1, code 118 (E = 11) burns out. A held cell keeps burning through
        // this minute.
        if ((code - 8) / 10 <= limit && (held_.empty() || !Held(c))) {
          codes[c] = 9;
          for (int k = 1; k <= 8; ++k) {
            const int ni = i + di[k], nj = j + dj[k];
            if (ni < 1 || ni > columns_ || nj < 1 || nj > rows_) continue;
            std::int32_t& n = codes[c + offset[k]];
            // Clears every pending code around the burnt-out cell, whichever source scheduled it,
            // and also clears the jump landing cell two steps downwind.
            if (IsPending(n)) n = 0;
          }
          const int ji = i + jumpDi, jj = j + jumpDj;
          if (ji >= 1 && ji <= columns_ && jj >= 1 && jj <= rows_) {
            std::int32_t& n = codes[c + jumpOffset];
            if (IsPending(n)) n = 0;
          }
        }
      }
      // The code is read again, so a cell that changed above is recorded under its new code.
      const std::int32_t now = codes[c];
      if (now == 9 || IsBurning(now)) litCells_.push_back(c);
    }
  }
}

}  // namespace simulator
