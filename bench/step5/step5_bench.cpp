// Step 5's "divide every building" (Command6) pressed in the step window,
// shown offscreen with the program's own event-loop yield, on sample districts
// of 20,000 and 100,000 buildings: the whole press (division, the progress on
// screen, the finishing files and the repaint) against its floor, the
// division of every building alone on the same tables.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "bench/support/ratio_rows.h"
#include "bench/support/unattended.h"
#include "mesh_division/division.h"
#include "mesh_division/ui/division_step.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/services.h"
#include "store/data_files.h"
#include "tools/sample_district.h"
#include "tools/unattended_wizard.h"

namespace {

namespace fs = std::filesystem;

using bench_support::NoDialogs;
using bench_support::OkPrompter;

const fs::path& Base() {
  static const fs::path base = fs::temp_directory_path() / ("varmo_step5_bench_" + std::to_string(::getpid()));
  return base;
}

// The status file of a sample district of about `buildings` buildings at the
// density of the 6000 x 4000 picture with 20,000.
fs::path District(int buildings) {
  static std::map<int, fs::path> made;
  if (auto it = made.find(buildings); it != made.end()) return it->second;
  tools::SampleOptions o;
  const double scale = std::sqrt(buildings / 20000.0);
  o.width = static_cast<int>(6000 * scale);
  o.height = static_cast<int>(4000 * scale);
  o.buildings = buildings;
  o.dataName = "D" + std::to_string(buildings);
  const tools::SampleReport r = tools::MakeSampleDistrict(Base() / "Data", o);
  std::cerr << "district: " << r.buildings << " buildings, " << r.blocks << " blocks\n";
  return made[buildings] = r.stateFolder / "データ作成状況.csv";
}

void BM_Step5DivideEveryBuilding(benchmark::State& state) {
  const fs::path status = District(static_cast<int>(state.range(0)));
  OkPrompter prompter;
  NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  const platform::ProgramFolder programFolder(Base());
  const platform::Services services{prompter, dialogs, processes, programFolder, navigator, platform::EventLoopYield()};
  tools::QuietHost host;
  const std::string row = "step 5, divide every building, " + std::to_string(state.range(0) / 1000) + " k";
  for (auto _ : state) {
    state.PauseTiming();
    store::DataStore s;
    s.StatusFilePath = status;
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    varmodata::Form5 form(s, services, host);
    form.show();
    form.Form_Load();
    QApplication::processEvents();
    // The floor: the division of every building on a copy of the same tables.
    common::DistrictTables t = s;
    const auto grid = mesh_division::MakeDivisionGrid(s.PixelsPerMetre, s.MeshWidth, s.MeshColumns, s.MeshRows);
    const double floor = bench_rows::Seconds([&] {
      mesh_division::ResetBlocks(t);
      for (std::int32_t i = 1; i <= t.BuildingCount; ++i) mesh_division::MeshDivision(t, grid, i, s.PixelsPerMetre);
    });
    benchmark::DoNotOptimize(t.BlockCount);
    state.ResumeTiming();
    const double action = bench_rows::Seconds([&] { form.Command6_Click(); });
    state.PauseTiming();
    bench_rows::Add(row, action, floor);
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = action / floor;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Step5DivideEveryBuilding)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return bench_rows::RunAndPrint(argc, argv, Base());
}
