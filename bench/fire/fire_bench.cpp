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
#include <benchmark/benchmark.h>

#include <vector>

#include "simulator/conditions.h"
#include "simulator/fire_engine.h"
#include "simulator/model.h"
#include "simulator/run_control.h"
#include "simulator/spread_geometry.h"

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
  m.WindTable.assign(361, simulator::WindCondition{"北", 5, 0});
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
  const std::vector<std::int32_t> saved = m.MeshFireStates.Raw();
  m.ElapsedMinutes = 30;
  for (auto _ : state) {
    engine.SpreadStep(m);
    state.PauseTiming();
    m.MeshFireStates.Raw() = saved;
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
    m.FireStartCount = 5;
    simulator::PrepareCellInputs(m);
    return m;
  }();
  std::int64_t burnt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model m = base;
    simulator::FireEngine engine;
    state.ResumeTiming();
    for (int t = 0; t <= m.EndMinutes; ++t) {
      m.ElapsedMinutes = static_cast<std::int16_t>(t);
      engine.SpreadStep(m);
    }
    burnt = m.LastTally.MeshCount;
  }
  state.counters["lit_cells_at_end"] = static_cast<double>(burnt);
  state.SetItemsProcessed(state.iterations() * 361 * static_cast<std::int64_t>(kSize) * kSize);
}
BENCHMARK(BM_SixHourRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
