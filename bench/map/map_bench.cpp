// Speed of the simulator's map on a large district (6000 x 4000 pixels,
// 20,000 buildings, 10 m cells at 2 px/m), opened in the real main window
// offscreen: the full redraw (DrawPicture) in building view and in mesh view
// against a bare QPainter fill of the same polygons into an image of the same
// size, and one scroll step, which shows the stored image at a new offset
// without drawing any building. The bare fills draw the same buildings, and
// the filled cells of the mesh, with one painter and nothing else.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/support/bare_fill.h"
#include "bench/support/unattended.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/services.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;

using bench_support::NoDialogs;
using bench_support::OkPrompter;

struct BigMap {
  fs::path folder = fs::temp_directory_path() / "varmo_map_bench";
  OkPrompter prompter;
  NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  platform::ProgramFolder programFolder{folder};
  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;

  BigMap() {
    std::error_code ec;
    fs::remove_all(folder, ec);
    tools::SampleOptions o;
    o.width = 6000;
    o.height = 4000;
    o.buildings = 20000;
    o.dataName = "Big";
    const tools::SampleReport report = tools::MakeSampleDistrict(folder, o);
    form = std::make_unique<varmo::Form1>(
        model, platform::Services{prompter, dialogs, processes, programFolder, navigator, {}});
    form->Startup((report.stateFolder / "データ作成状況.csv").string());
    if (!form->DataShown()) std::abort();
  }
  ~BigMap() {
    form.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// Made at first use and ended by main() while the application still lives:
// its window must not outlive the application, nor its folder the program.
std::unique_ptr<BigMap> theBigMap;

BigMap& Big() {
  if (!theBigMap) theBigMap = std::make_unique<BigMap>();
  return *theBigMap;
}

void BM_BareFill(benchmark::State& state) {
  const simulator::Model& m = Big().model;
  QImage image(Big().form->Map->Picture1->Surface().Image().size(), QImage::Format_RGB32);
  std::vector<QPoint> points;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    bench_support::FillBuildings(p, m, points);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["buildings"] = m.BuildingCount;
}
BENCHMARK(BM_BareFill)->Unit(benchmark::kMillisecond);

void BM_BareFillCells(benchmark::State& state) {
  const simulator::Model& m = Big().model;
  QImage image(Big().form->Map->Picture1->Surface().Image().size(), QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    bench_support::FillCells(p, m);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_BareFillCells)->Unit(benchmark::kMillisecond);

void BM_DrawPictureBuildingView(benchmark::State& state) {
  BigMap& big = Big();
  big.model.MeshView = simulator::kFalse;
  for (auto _ : state) big.form->DrawPicture();
}
BENCHMARK(BM_DrawPictureBuildingView)->Unit(benchmark::kMillisecond);

void BM_DrawPictureMeshView(benchmark::State& state) {
  BigMap& big = Big();
  big.model.MeshView = simulator::kTrue;
  for (auto _ : state) big.form->DrawPicture();
  big.model.MeshView = simulator::kFalse;
  state.counters["cells"] = static_cast<double>(big.model.MeshColumns) * big.model.MeshRows;
}
BENCHMARK(BM_DrawPictureMeshView)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
  BigMap& big = Big();
  big.form->DrawPicture();
  QScrollBar* bar = big.form->Map->HScroll1;
  int value = 0;
  for (auto _ : state) {
    value = (value + 20) % std::max(bar->maximum(), 1);
    bar->setValue(value);
    // The viewport renders the stored image at the new offset.
    benchmark::DoNotOptimize(big.form->Map->Picture2->grab());
  }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theBigMap.reset();
  return 0;
}
