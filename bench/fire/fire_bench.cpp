// Speed of the fire model.
//
// BM_FireMinute: one simulated minute (spread pass, update pass, block and
// building states, figures) on a 1000 × 1000 mesh with a front of 10,000
// burning cells, under the default judgement (limit distance or received
// heat). BM_BareNeighbourScan: reading the eight neighbours of every cell of
// the same grid, the floor any minute has to beat. Both report cells per
// second; their ratio is the cost of a minute in bare scans.
//
// BM_SixHourRun: a 6-hour run (minutes 0..360) on a 300 × 300 mesh from five
// fire starts.
//
// BM_MinuteWithMarkedCellsNearCloseScreens: one minute with marked cells next
// to close tree screens, with tree shielding on and off.
//
// BM_HourWithMarkedCells: one simulated hour (minutes 0..60) of the same
// 40 × 40 cells, 10 m and 1,000 m wide, from five fire starts with 16 marked
// cells among and around them: the heat-influence distances of the wide cells
// reach kilometres.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "simulator/fire/fire_engine.h"
#include "simulator/fire/spread_geometry.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/run_control.h"

namespace {

using simulator::Model;

// A district of mixed classes: mostly wood, some fire-resistant and open cells.
Model District(int cols, int rows) {
  Model m;
  m.MeshColumns = cols;
  m.MeshRows = rows;
  m.MeshWidth = 10;
  m.MeshClass.Resize(cols, rows, "A");
  m.MeshCoverage.Resize(cols, rows, 0.4);
  m.MeshRateA.Resize(cols, rows, 0.9);
  m.MeshRateB.Resize(cols, rows, 0.1);
  m.MeshRateC.Resize(cols, rows, 0.0);
  for (int i = 1; i <= cols; ++i)
    for (int j = 1; j <= rows; ++j) {
      const int pattern = (i * 7 + j * 13) % 23;
      if (pattern == 0) m.MeshClass(i, j)[0] = 'N';  // one-letter classes, set in place
      if (pattern == 5) m.MeshClass(i, j)[0] = 'B';
      if (pattern == 9 || pattern == 17) {
        m.MeshClass(i, j)[0] = 'L';
        m.MeshRateA(i, j) = 0.1;
        m.MeshRateB(i, j) = 0.8;
        m.MeshRateC(i, j) = 0.1;
      }
      m.MeshCoverage(i, j) = 0.3 + 0.05 * ((i + j) % 7);
    }
  common::SizeTable(m.MeshBlocks, static_cast<std::size_t>(cols) * rows);
  m.MeshFireStates.Resize(cols, rows, 0);
  m.MeshIgnitionMinute.Resize(cols, rows, 0);
  m.WindTable.assign(361, simulator::WindCondition{simulator::kNorth, 5, 0});
  m.WindTable[0].IsSet = -1;
  m.EndMinutes = 360;
  m.WindDirection = 0;
  m.WindSpeed = 5;
  m.StepMinutes = 1;
  m.SpreadJudgement = simulator::kSpeedLimitOrHeat;
  m.SaveResults = false;
  simulator::PrepareCellInputs(m);
  simulator::ComputeWindCoefficients(m);
  return m;
}

// Every minute of `m`'s run, from its start to its end time.
void RunToTheEnd(Model& m, simulator::FireEngine& engine) {
  for (int t = 0; t <= m.EndMinutes; ++t) {
    m.ElapsedMinutes = static_cast<std::int16_t>(t);
    engine.SpreadStep(m);
  }
}

void BM_FireMinute(benchmark::State& state) {
  constexpr int kSize = 1000;
  Model m = District(kSize, kSize);
  simulator::FireEngine engine;
  m.ElapsedMinutes = 0;
  engine.SpreadStep(m);  // prepares the run's tables
  // A front ten rows deep across the whole width: 10,000 burning cells with
  // the rows below them untouched.
  for (int i = 1; i <= kSize; ++i)
    for (int j = 400; j < 410; ++j) m.MeshFireStates(i, j) = 2008;  // burns until minute 200
  const common::CellGrid<std::int32_t> saved = m.MeshFireStates;
  m.ElapsedMinutes = 30;
  for (auto _ : state) {
    engine.SpreadStep(m);
    state.PauseTiming();
    m.MeshFireStates = saved;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSize) * kSize);
  state.counters["burning"] = 10000;
}
BENCHMARK(BM_FireMinute)->Unit(benchmark::kMillisecond);

void BM_BareNeighbourScan(benchmark::State& state) {
  constexpr int kSize = 1000;
  Model m = District(kSize, kSize);
  for (int i = 1; i <= kSize; ++i)
    for (int j = 400; j < 410; ++j) m.MeshFireStates(i, j) = 2008;
  const auto& codes = m.MeshFireStates;
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (int i = 1; i <= kSize; ++i)
      for (int j = 1; j <= kSize; ++j)
        for (const simulator::CellStep s : simulator::kCompassSteps) {
          const int ni = i + s.di, nj = j + s.dj;
          if (ni >= 1 && ni <= kSize && nj >= 1 && nj <= kSize) sum += codes(ni, nj);
        }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSize) * kSize);
}
BENCHMARK(BM_BareNeighbourScan)->Unit(benchmark::kMillisecond);

void BM_SixHourRun(benchmark::State& state) {
  constexpr int kSize = 300;
  const Model base = [] {
    Model m = District(kSize, kSize);
    m.FireStarts.resize(1);
    for (auto [i, j] : {std::pair{50, 50}, {250, 60}, {150, 150}, {60, 240}, {240, 240}}) {
      simulator::FireStart f;
      f.MeshI = i;
      f.MeshJ = j;
      m.MeshClass(i, j)[0] = 'A';
      m.FireStarts.push_back(f);
    }
    simulator::PrepareCellInputs(m);
    return m;
  }();
  std::int64_t burnt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model m = base;
    simulator::FireEngine engine;
    state.ResumeTiming();
    RunToTheEnd(m, engine);
    burnt = m.LastTally.MeshCount;
  }
  state.counters["lit_cells_at_end"] = static_cast<double>(burnt);
  state.SetItemsProcessed(state.iterations() * 361 * static_cast<std::int64_t>(kSize) * kSize);
}
BENCHMARK(BM_SixHourRun)->Unit(benchmark::kMillisecond);

// One minute of a run with 16 marked burning cells, each with a low, wide
// tree screen 5 m downwind (the case where the screened heat exceeds the heat
// and the distance search would walk out to 100 km): argument 0 with tree
// shielding off, 1 with it on, 2 with it on and the same screens protecting
// cells away from the marked ones (the cost of tree shielding alone).
void BM_MinuteWithMarkedCellsNearCloseScreens(benchmark::State& state) {
  constexpr int kSize = 40;
  Model m = District(kSize, kSize);
  m.WindSpeed = 3;
  m.WindTable.assign(361, simulator::WindCondition{simulator::kNorth, 3, 0});
  m.WindTable[0].IsSet = -1;
  simulator::ComputeWindCoefficients(m);
  m.TreeClass = {"", "Z1"};
  m.TreeCount = 1;
  for (auto* t : {&m.TreePosTreeNo, &m.TreePosK, &m.TreePosL, &m.TreePosI, &m.TreePosJ}) t->assign(1, 0);
  for (auto* t : {&m.TreePosDistance, &m.TreePosHeight, &m.TreePosWidth}) t->assign(1, 0.0);
  m.TreePosShieldRate.assign(1, 0);
  m.HeatPoints.resize(1);
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      const int i = 5 + 9 * a, j = 5 + 9 * b;
      m.MeshClass(i, j)[0] = 'A';
      m.MeshClass(i, j + 1)[0] = 'A';
      simulator::HeatDistancePoint p;
      p.MeshI = i;
      p.MeshJ = j;
      m.HeatPoints.push_back(p);
      // Protected cell straight downwind (south under 北), screen 5 m away;
      // for argument 2 the pair lies three cells further east.
      const int shift = state.range(0) == 2 ? 3 : 0;
      m.TreePosTreeNo.push_back(1);
      m.TreePosK.push_back(i + shift);
      m.TreePosL.push_back(j + 1);
      m.TreePosI.push_back(i + shift);
      m.TreePosJ.push_back(j);
      m.TreePosDistance.push_back(5);
      m.TreePosHeight.push_back(2);
      m.TreePosWidth.push_back(10);
      m.TreePosShieldRate.push_back(20);
    }
  m.TreePositionCount = 16;
  m.TreesEnabled = state.range(0) != 0 ? simulator::kTrue : simulator::kFalse;
  simulator::PrepareCellInputs(m);
  simulator::FireEngine engine;
  m.ElapsedMinutes = 0;
  engine.SpreadStep(m);
  for (const auto& p : m.HeatPoints) m.MeshFireStates(std::max(p.MeshI, 1), std::max(p.MeshJ, 1)) = 2008;
  const common::CellGrid<std::int32_t> saved = m.MeshFireStates;
  m.ElapsedMinutes = 10;
  for (auto _ : state) {
    engine.SpreadStep(m);
    state.PauseTiming();
    m.MeshFireStates = saved;
    state.ResumeTiming();
  }
  state.counters["downwind_m"] = m.HeatPoints[1].DownwindM;
}
BENCHMARK(BM_MinuteWithMarkedCellsNearCloseScreens)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_HourWithMarkedCells(benchmark::State& state) {
  constexpr int kSize = 40;
  const Model base = [&] {
    Model m = District(kSize, kSize);
    m.MeshWidth = static_cast<double>(state.range(0));
    m.EndMinutes = 60;
    m.FireStarts.resize(1);
    m.HeatPoints.resize(1);
    for (auto [i, j] : {std::pair{10, 10}, {30, 12}, {20, 20}, {11, 30}, {29, 29}}) {
      simulator::FireStart f;
      f.MeshI = i;
      f.MeshJ = j;
      m.FireStarts.push_back(f);
      for (auto [di, dj] : {std::pair{0, 0}, {0, 1}, {-1, 0}}) {
        m.MeshClass(i + di, j + dj)[0] = 'A';
        if (m.HeatPoints.size() < 17) {
          simulator::HeatDistancePoint p;
          p.MeshI = i + di;
          p.MeshJ = j + dj;
          m.HeatPoints.push_back(p);
        }
      }
    }
    m.HeatPoints.push_back([] {
      simulator::HeatDistancePoint p;
      p.MeshI = 20;
      p.MeshJ = 22;
      return p;
    }());
    simulator::PrepareCellInputs(m);
    simulator::ComputeWindCoefficients(m);
    return m;
  }();
  for (auto _ : state) {
    state.PauseTiming();
    Model m = base;
    simulator::FireEngine engine;
    state.ResumeTiming();
    RunToTheEnd(m, engine);
    benchmark::DoNotOptimize(m.HeatPoints[1].MaxS);
  }
  state.counters["marked"] = static_cast<double>(base.HeatPoints.size() - 1);
}
BENCHMARK(BM_HourWithMarkedCells)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
