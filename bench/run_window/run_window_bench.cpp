// A 6-hour run (minutes 0..360) of a sample district of 20,000 buildings at the
// fastest run speed, driven by the main window's own Timer1 on the event loop
// under the offscreen platform, unit time 1, the map redrawn at every display.
//
// Reported: the run's wall time, its timer floor (10 ms to the first display,
// then 5 ms per tick) and their ratio; a ratio near 1 means neither the
// spread step nor the drawing of a minute holds the run back.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "bench/support/window_bench.h"
#include "platform/services/dialogs.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "platform/services/services.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "simulator/view/map_render.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Base() {
  static const fs::path base = fs::temp_directory_path() / "varmo_run_window_bench";
  return base;
}

fs::path District(int buildings) {
  const fs::path& base = Base();
  static fs::path status;
  if (status.empty()) {
    std::error_code ec;
    fs::remove_all(base, ec);
    tools::SampleOptions o;
    const double scale = std::sqrt(buildings / 400.0);
    o.width = static_cast<int>(1000 * scale);
    o.height = static_cast<int>(750 * scale);
    o.buildings = buildings;
    const tools::SampleReport r = tools::MakeSampleDistrict(base / "Data", o);
    std::cerr << "district: " << r.buildings << " buildings, " << r.blocks << " blocks\n";
    status = r.stateFolder / "データ作成状況.csv";
  }
  return status;
}

void BM_SixHourRunThroughTheWindowTimer(benchmark::State& state) {
  const fs::path status = District(static_cast<int>(state.range(0)));
  const bench_support::UnattendedServices unattended(status);
  const platform::Services& services = unattended.services;
  for (auto _ : state) {
    state.PauseTiming();
    simulator::Model model;
    varmo::Form1 form(model, services);
    form.Startup(status.string());
    // Five fire starts spread over the district.
    for (std::int32_t k = 1; k <= 5; ++k) {
      const std::int32_t b = model.BuildingCount * k / 6;
      bench_support::ClickBuilding(form, model, b);
    }
    simulator::ChooseEndTime(model, "6.0");
    simulator::ChooseUnitTime(model, "1");
    model.RunSpeed = 0;
    model.SaveImages = false;
    form.Present();
    state.ResumeTiming();

    QElapsedTimer wall;
    wall.start();
    form.Command1_Click();
    while (form.Timer1->isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    const double floorMs = 10.0 + 5.0 * (model.EndMinutes);  // one 10 ms tick, then 5 ms each
    state.counters["fire_starts"] = model.FireStartCount();
    state.counters["minutes"] = model.EndMinutes + 1;
    state.counters["wall_ms"] = wallMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["wall_per_floor"] = wallMs / floorMs;
    state.counters["burnt_buildings"] = model.DisplayedTally.BuildingCount;
  }
}
BENCHMARK(BM_SixHourRunThroughTheWindowTimer)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Base(), ec);  // the district made for the run
  return 0;
}
