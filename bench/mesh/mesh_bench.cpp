// Speed of the mesh steps on a large district (6000 x 4000 pixels, 20,000
// buildings, 10 m cells at 2 px/m): the key-colour counting against a bare
// scan of the same rendering, the whole estimation, the division of every
// building, the cell registration with the coverage update, and the block links.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdint>

#include "cores/block_links.h"
#include "mesh_division/division.h"
#include "mesh_properties/estimation.h"
#include "tools/sample_district.h"

namespace {

constexpr int kPixelsPerMetre = 2;
constexpr int kMeshWidth = 10;

struct BigDistrict {
  tools::SampleDistrict district;
  mesh_properties::MeshGridSize grid;
  QImage rendering;                // the whole district as the estimation draws it, zoom 1
  common::DistrictTables divided;  // after estimation and division

  BigDistrict() {
    tools::SampleOptions o;
    o.width = 6000;
    o.height = 4000;
    o.buildings = 20000;
    district = tools::DrawDistrict(o);
    grid = mesh_properties::MeshLayoutForImage(o.width, o.height, kPixelsPerMetre, kMeshWidth);
    // The cell side in pixels is 2 × 10 = 20, and the rendering is sized to one pixel past the
    // last pixel the column and row counting spans reach, so the counting benchmark can cover
    // every cell of the grid.
    const float s = static_cast<float>(kPixelsPerMetre * kMeshWidth);
    const auto last = mesh_properties::CountingSpan(s, grid.columns);
    const auto bottom = mesh_properties::CountingSpan(s, grid.rows);
    rendering = mesh_properties::RenderDistrict(district.picture, district.tables, 1.0f,
                                                QRect(0, 0, last.last + 1, bottom.last + 1));
    // The division works on a copy of the sample tables, so `district.tables` stays undivided for
    // the estimation benchmark and `divided` serves as the shared starting point for the division,
    // registration and link benchmarks.
    divided = district.tables;
    mesh_properties::EstimateMeshClassesByPixels(divided, district.picture, kPixelsPerMetre, kMeshWidth);
    const auto g = mesh_division::MakeDivisionGrid(kPixelsPerMetre, kMeshWidth, divided.MeshColumns, divided.MeshRows);
    // Blocks are reset before dividing, and buildings are taken in order from 1 through
    // BuildingCount inclusive.
    mesh_division::ResetBlocks(divided);
    for (std::int32_t i = 1; i <= divided.BuildingCount; ++i)
      mesh_division::MeshDivision(divided, g, i, kPixelsPerMetre);
  }
};

// The district is a function-local static, so it is built on first use. Each benchmark calls Big()
// before its timed loop, so the costly setup is never counted.
BigDistrict& Big() {
  static BigDistrict big;
  return big;
}

// Widening to 64 bits before multiplying keeps the pixel count, and its later product with the
// iteration count, from overflowing int.
std::int64_t ImagePixels(const QImage& img) { return static_cast<std::int64_t>(img.width()) * img.height(); }

void BM_BareScan(benchmark::State& state) {
  const QImage& img = Big().rendering;
  // XOR-folding every pixel into `seen`, then passing it to DoNotOptimize, stops the compiler from
  // dropping the scan as dead code.
  for (auto _ : state) {
    // Reads every pixel once: the least any counting must do.
    std::uint32_t seen = 0;
    const int width = img.width();
    for (int y = 0; y < img.height(); ++y) {
      // Each row is fetched through constScanLine, so the image's row stride is followed rather
      // than assumed.
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < width; ++x) seen ^= line[x];
    }
    benchmark::DoNotOptimize(seen);
  }
  // With kIsRate the total pixels read over all iterations is divided by elapsed time, which gives
  // a throughput to compare with BM_CountKeyPixels.
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(ImagePixels(img)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

void BM_CountKeyPixels(benchmark::State& state) {
  BigDistrict& big = Big();
  const float s = static_cast<float>(kPixelsPerMetre * kMeshWidth);
  for (auto _ : state) {
    // A new counts grid is built in every iteration, so its allocation is timed and no counts
    // carry over from the previous pass.
    common::CellGrid<mesh_properties::KeyCounts> counts(big.grid.columns, big.grid.rows);
    mesh_properties::CountKeyPixels(big.rendering, 0, 0, s, 1, big.grid.columns, 1, big.grid.rows, counts);
    benchmark::DoNotOptimize(counts.Data());
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(ImagePixels(big.rendering)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CountKeyPixels)->Unit(benchmark::kMillisecond);

void BM_EstimateWholeDistrict(benchmark::State& state) {
  BigDistrict& big = Big();
  for (auto _ : state) {
    // The undivided tables are copied inside the loop, so every estimate starts from the same
    // input; the copy is part of the timing.
    common::DistrictTables t = big.district.tables;
    mesh_properties::EstimateMeshClassesByPixels(t, big.district.picture, kPixelsPerMetre, kMeshWidth);
    benchmark::DoNotOptimize(t.MeshCoverage.Data());
  }
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(ImagePixels(big.district.picture)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EstimateWholeDistrict)->Unit(benchmark::kMillisecond);

void BM_DivideAllBuildings(benchmark::State& state) {
  BigDistrict& big = Big();
  // The divided tables are copied once, outside the timed loop.
  common::DistrictTables t = big.divided;
  const auto g = mesh_division::MakeDivisionGrid(kPixelsPerMetre, kMeshWidth, t.MeshColumns, t.MeshRows);
  for (auto _ : state) {
    // Resetting the blocks first removes the previous pass's blocks, so each iteration divides the
    // same buildings from scratch.
    mesh_division::ResetBlocks(t);
    for (std::int32_t i = 1; i <= t.BuildingCount; ++i) mesh_division::MeshDivision(t, g, i, kPixelsPerMetre);
    benchmark::DoNotOptimize(t.BlockCount);
  }
  state.counters["buildings/s"] =
      benchmark::Counter(static_cast<double>(t.BuildingCount) * state.iterations(), benchmark::Counter::kIsRate);
  // The block count left after the last pass is reported as a plain counter, not as a rate.
  state.counters["blocks"] = t.BlockCount;
}
BENCHMARK(BM_DivideAllBuildings)->Unit(benchmark::kMillisecond);

void BM_RegisterBlocksAndCoverage(benchmark::State& state) {
  BigDistrict& big = Big();
  common::DistrictTables t = big.divided;
  for (auto _ : state) {
    // MeshBlocks is refilled with empty slots for all columns × rows cells in each pass, computed
    // in size_t, so registration never finds the previous pass's entries.
    common::SizeTable(t.MeshBlocks, static_cast<std::size_t>(t.MeshColumns) * t.MeshRows, common::CellBlockSlots{});
    const auto report = mesh_division::RegisterAllBlocks(t, kPixelsPerMetre);
    mesh_division::UpdateMeshCoverage(t);
    benchmark::DoNotOptimize(report.overflowBlocks.size());
  }
  state.counters["buildings/s"] =
      benchmark::Counter(static_cast<double>(t.BuildingCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegisterBlocksAndCoverage)->Unit(benchmark::kMillisecond);

void BM_BuildBlockLinks(benchmark::State& state) {
  BigDistrict& big = Big();
  // The links are rebuilt over the same divided tables in each iteration.
  common::DistrictTables t = big.divided;
  for (auto _ : state) {
    const auto r = cores::BuildBlockLinks(t, {true, false});
    benchmark::DoNotOptimize(r.unresolved);
  }
  state.counters["buildings/s"] =
      benchmark::Counter(static_cast<double>(t.BuildingCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildBlockLinks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
