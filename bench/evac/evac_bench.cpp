// Speed of the evacuation on the sample district (1000 x 750 pixels, its
// street network, 2 px/m): 10,000 evacuees, each from a building onto its
// nearest road and then along 200 streets of a walk through the network, all
// walking at once (no cell burns, so every one of them moves). Measured: one
// 5-second sub-step of MoveEvacuees, and one redraw of the tokens on the map's
// paint layer (the overlay dropped, then DrawToken), the work the run does
// twelve times a simulated minute.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/drawing_surface.h"
#include "platform/prompter.h"
#include "simulator/evacuation.h"
#include "simulator/evacuee_movement.h"
#include "simulator/loader.h"
#include "simulator/surface_canvas.h"
#include "store/data_files.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEvacuees = 10000;
constexpr int kStreets = 200;

class OkPrompter : public platform::Prompter {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon, const std::string&) override {
    return platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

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
    OkPrompter prompter;
    if (!simulator::LoadDataFolder(model, store::DataFilePath(report.stateFolder, 0), prompter).Succeeded()) {
      std::fprintf(stderr, "the sample district did not load\n");
      std::exit(1);
    }
    std::mt19937 rng(7);
    model.Evacuees.resize(1);
    for (int k = 0; k < kEvacuees; ++k) {
      simulator::Evacuee e;
      const std::int32_t b = k % model.BuildingCount + 1;
      simulator::BuildingCentre(model, b, e.X, e.Y);
      e.BuildingNo = b;
      const simulator::RoadPoint f = simulator::NearestRoadPointOnAnyRoad(model, e.X, e.Y);
      e.Route.push_back({0, 0, e.X, e.Y, simulator::kTrue});
      e.Route.push_back({0, f.Road, f.X, f.Y, simulator::kFalse});
      std::int32_t at = model.Roads[Z(f.Road)].EndNode;
      std::int32_t via = f.Road;
      for (int s = 0; s < kStreets; ++s) {
        const auto& n = model.Intersections[Z(at)];
        e.Route.push_back({at, via, n.X, n.Y, simulator::kTrue});
        via = n.RoadList[rng() % n.RoadList.size()];
        at = model.Roads[Z(via)].StartNode == at ? model.Roads[Z(via)].EndNode : model.Roads[Z(via)].StartNode;
      }
      e.RouteLast = static_cast<std::int32_t>(e.Route.size()) - 1;
      e.SpeedKmh = 4;
      e.StartMinute = 1;
      e.Safe = simulator::kTrue;
      e.Created = simulator::kTrue;
      model.Evacuees.push_back(std::move(e));
    }
    model.EvacueeCount = kEvacuees;
    model.DisplayedMinute = 1;
    model.SimState = -1;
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
  simulator::SurfaceCanvas canvas(surface);
  for (auto _ : state) {
    surface.DropOverlay();
    platform::DrawingSurface::Batch batch(surface);
    simulator::DrawToken(c.model, canvas, simulator::MapPicture::Map, surface.FontSize());
  }
  state.counters["evacuees"] = kEvacuees;
}
BENCHMARK(BM_DrawTokens)->Unit(benchmark::kMicrosecond);

// The same circles without their numbers (as on the inline overview, here at scale 1).
void BM_DrawTokensWithoutNumbers(benchmark::State& state) {
  Crowd& c = TheCrowd();
  c.model.Evacuees = c.start;
  for (int k = 0; k < 30; ++k) simulator::MoveEvacuees(c.model);
  c.model.OverviewScale = 1.0 / 3;
  platform::DrawingSurface surface;
  surface.SetPictureSize(1000, 750);
  surface.SetAutoRedraw(false);
  simulator::SurfaceCanvas canvas(surface);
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
    for (std::int32_t i = 1; i <= c.model.EvacueeCount; ++i) {
      const simulator::Evacuee& e = c.model.Evacuees[Z(i)];
      p.drawEllipse(QPoint(static_cast<int>(e.X), static_cast<int>(e.Y)), 10, 10);
    }
    p.setPen(Qt::white);
    for (std::int32_t i = 1; i <= c.model.EvacueeCount; ++i) {
      const simulator::Evacuee& e = c.model.Evacuees[Z(i)];
      p.drawText(QPoint(static_cast<int>(e.X) - 6, static_cast<int>(e.Y) + 4), QString::number(i));
    }
  }
}
BENCHMARK(BM_BarePainterTokens)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);  // fonts for the token numbers
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
