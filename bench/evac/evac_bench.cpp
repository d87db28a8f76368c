// Speed of the evacuation on the sample district (1000 x 750 pixels, its
// street network, 2 px/m): 10,000 evacuees, each from a building onto its
// nearest road and then along 200 streets of a walk through the network, all
// walking at once (no cell burns, so every one of them moves). Measured: one
// 5-second sub-step of MoveEvacuees, and one redraw of the tokens on the map's
// paint layer (the overlay dropped, then DrawToken), the work the run does
// twelve times a simulated minute.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "bench/support/crowd.h"
#include "bench/support/window_bench.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/services/dialogs.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "platform/services/services.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/evacuation/evacuee_movement.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/ui/main_window.h"
#include "simulator/ui/prompts.h"
#include "simulator/view/evacuation_drawing.h"
#include "simulator/view/token_stamp.h"
#include "store/data_files.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEvacuees = 10000;

std::size_t Z(std::int32_t k) { return static_cast<std::size_t>(k); }

struct Crowd {
  fs::path folder = fs::temp_directory_path() / "varmo_evac_bench";
  simulator::Model model;
  simulator::Table<simulator::Evacuee> start;

  Crowd() {
    std::error_code ec;
    fs::remove_all(folder, ec);
    tools::SampleOptions o;
    o.roadNetwork = true;
    const tools::SampleReport report = tools::MakeSampleDistrict(folder, o);
    bench_support::OkPrompter prompter;
    if (!varmo::LoadDataFolder(model, store::DataFilePath(report.stateFolder, common::DataFileCode::File_Status),
                               prompter)
             .Succeeded()) {
      std::fprintf(stderr, "the sample district did not load\n");
      std::exit(1);
    }
    bench_support::PlaceCrowd(model, kEvacuees);
    model.DisplayedMinute = 1;
    model.SimState = simulator::SimStage::Running;
    start = model.Evacuees;
  }
  ~Crowd() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Crowd& TheCrowd() {
  static Crowd crowd;
  return crowd;
}

void BM_MoveEvacuees(benchmark::State& state) {
  Crowd& c = TheCrowd();
  int steps = 0;
  for (auto _ : state) {
    simulator::MoveEvacuees(c.model);
    if (++steps % 500 == 0) {  // long before anyone arrives: back to the start
      state.PauseTiming();
      c.model.Evacuees = c.start;
      state.ResumeTiming();
    }
  }
  state.counters["evacuees"] = kEvacuees;
}
BENCHMARK(BM_MoveEvacuees)->Unit(benchmark::kMicrosecond);

void BM_DrawTokens(benchmark::State& state) {
  Crowd& c = TheCrowd();
  c.model.Evacuees = c.start;
  for (int k = 0; k < 30; ++k) simulator::MoveEvacuees(c.model);
  platform::DrawingSurface surface;
  surface.SetPictureSize(1000, 750);
  surface.SetAutoRedraw(false);
  simulator::StampingCanvas canvas(surface);
  for (auto _ : state) {
    surface.DropOverlay();
    platform::DrawingSurface::Batch batch(surface);
    simulator::DrawToken(c.model, canvas, simulator::MapPicture::Map, surface.FontSize());
  }
  state.counters["evacuees"] = kEvacuees;
}
BENCHMARK(BM_DrawTokens)->Unit(benchmark::kMicrosecond);

// The same redraw on a picture of a 20,000-building district (7071 x 5303),
// the crowd spread over it: the overlay is kept between redraws and only what
// the last tokens covered is cleared, not the whole picture.
void BM_DrawTokensOnALargePicture(benchmark::State& state) {
  Crowd& c = TheCrowd();
  c.model.Evacuees = c.start;
  for (int k = 0; k < 30; ++k) simulator::MoveEvacuees(c.model);
  simulator::Model spread = c.model;
  for (std::int32_t i = 1; i <= spread.EvacueeCount(); ++i) {
    spread.Evacuees[Z(i)].X *= 7.071;
    spread.Evacuees[Z(i)].Y *= 7.071;
  }
  platform::DrawingSurface surface;
  surface.SetPictureSize(7071, 5303);
  surface.SetAutoRedraw(false);
  simulator::StampingCanvas canvas(surface);
  for (auto _ : state) {
    surface.DropOverlay();
    platform::DrawingSurface::Batch batch(surface);
    simulator::DrawToken(spread, canvas, simulator::MapPicture::Map, surface.FontSize());
  }
  state.counters["evacuees"] = kEvacuees;
}
BENCHMARK(BM_DrawTokensOnALargePicture)->Unit(benchmark::kMicrosecond);

// The same circles without their numbers (as on the inline overview, here at scale 1).
void BM_DrawTokensWithoutNumbers(benchmark::State& state) {
  Crowd& c = TheCrowd();
  c.model.Evacuees = c.start;
  for (int k = 0; k < 30; ++k) simulator::MoveEvacuees(c.model);
  c.model.OverviewScale = 1.0 / 3;
  platform::DrawingSurface surface;
  surface.SetPictureSize(1000, 750);
  surface.SetAutoRedraw(false);
  simulator::StampingCanvas canvas(surface);
  for (auto _ : state) {
    surface.DropOverlay();
    platform::DrawingSurface::Batch batch(surface);
    simulator::DrawToken(c.model, canvas, simulator::MapPicture::InlineOverview, surface.FontSize());
  }
}
BENCHMARK(BM_DrawTokensWithoutNumbers)->Unit(benchmark::kMicrosecond);

// Floor: the same circles and numbers drawn by one bare QPainter into an image of the same kind.
void BM_BarePainterTokens(benchmark::State& state) {
  Crowd& c = TheCrowd();
  c.model.Evacuees = c.start;
  for (int k = 0; k < 30; ++k) simulator::MoveEvacuees(c.model);
  QImage overlay(1000, 750, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    overlay.fill(Qt::transparent);
    QPainter p(&overlay);
    p.setPen(QColor(0, 0, 255));
    p.setBrush(QColor(0, 0, 255));
    for (std::int32_t i = 1; i <= c.model.EvacueeCount(); ++i) {
      const simulator::Evacuee& e = c.model.Evacuees[Z(i)];
      p.drawEllipse(QPoint(static_cast<int>(e.X), static_cast<int>(e.Y)), 10, 10);
    }
    p.setPen(Qt::white);
    for (std::int32_t i = 1; i <= c.model.EvacueeCount(); ++i) {
      const simulator::Evacuee& e = c.model.Evacuees[Z(i)];
      p.drawText(QPoint(static_cast<int>(e.X) - 6, static_cast<int>(e.Y) + 4), QString::number(i));
    }
  }
}
BENCHMARK(BM_BarePainterTokens)->Unit(benchmark::kMicrosecond);

// Times every tick of a timer: from the timer event to the end of its last slot.
class TickClock : public QObject {
 public:
  explicit TickClock(QTimer& timer) {
    timer.installEventFilter(this);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (started_) busy_ += clock_.nsecsElapsed() / 1e6;
      started_ = false;
      ++ticks_;
    });
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer) {
      clock_.start();
      started_ = true;
    }
    return false;
  }
  int Ticks() const { return ticks_; }
  double BusyMs() const { return busy_; }

 private:
  QElapsedTimer clock_;
  bool started_ = false;
  int ticks_ = 0;
  double busy_ = 0;
};

// A one-hour "火災＋避難" run of the sample with its evacuees (10,000), shown
// offscreen and driven by the main window's own Timer1 at the fastest speed,
// the evacuees' tokens drawn on the map at every sub-step. The floor is what
// the timer's intervals allow: 10 ms before the first tick, 5 ms before each other.
void BM_RunWithEvacueesThroughTheWindowTimer(benchmark::State& state) {
  const fs::path base = fs::temp_directory_path() / "varmo_evac_window_bench";
  std::error_code ec;
  fs::remove_all(base, ec);
  tools::SampleOptions o;
  o.roadNetwork = true;
  const tools::SampleReport report = tools::MakeSampleDistrict(base / "Data", o);
  const fs::path status = store::DataFilePath(report.stateFolder, common::DataFileCode::File_Status);
  const bench_support::UnattendedServices unattended(status);
  const platform::Services& services = unattended.services;
  for (auto _ : state) {
    state.PauseTiming();
    simulator::Model model;
    varmo::Form1 form(model, services);
    form.Startup(status.string());
    form.show();
    for (std::int32_t b = model.BuildingCount / 2; b <= model.BuildingCount && model.FireStartCount() == 0; ++b) {
      bench_support::ClickBuilding(form, model, b);
    }
    simulator::ChooseEndTime(model, "1.0");
    model.RunSpeed = 0;
    model.SaveImages = false;
    form.Menu_CC4[1]->trigger();
    form.Command1_Click();  // into the placement stage
    bench_support::PlaceCrowd(model, static_cast<int>(state.range(0)));
    if (model.Phase != simulator::RunPhase::Placement || model.FireStartCount() != 1) {
      state.SkipWithError("no placement stage");
      break;
    }
    form.Present();
    const TickClock clock(*form.Timer1);
    QApplication::processEvents();
    state.ResumeTiming();

    QElapsedTimer wall;
    wall.start();
    form.Command1_Click();
    while (form.Timer1->isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    const int ticks = clock.Ticks();
    const double floorMs = 10.0 + 5.0 * (ticks - 1);
    std::int32_t safe = 0;
    for (std::int32_t i = 1; i <= model.EvacueeCount(); ++i) safe += model.Evacuees[Z(i)].Safe == simulator::kTrue;
    state.counters["evacuees"] = model.EvacueeCount();
    state.counters["ticks"] = ticks;
    state.counters["wall_ms"] = wallMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["wall_per_floor"] = wallMs / floorMs;
    state.counters["tick_ms"] = clock.BusyMs() / ticks;  // the work of one tick
    state.counters["safe_at_end"] = safe;
  }
  fs::remove_all(base, ec);
}
// With a single evacuee, the same run shows what the timer itself reaches.
BENCHMARK(BM_RunWithEvacueesThroughTheWindowTimer)
    ->Arg(kEvacuees)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);  // fonts for the token numbers, and the main window
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
