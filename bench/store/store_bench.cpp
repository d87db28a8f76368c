// Reading and writing a large state folder: 20,000 buildings, 60,000 blocks,
// a 300 x 300 mesh, with tree and road-network files. The read rate is
// compared with a plain read of the same bytes (open, read, close per file),
// in the benchmark's process and as the first read of a new process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/fresh_process.h"
#include "bench/support/ratio_rows.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/table_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13};

// The state folder of the large state under `base`.
fs::path StateFolder(const fs::path& base) { return store::StateFolderPath(base, "大規模", "初期状態"); }

store::DataStore LargeState(const fs::path& base) {
  std::mt19937 rng(7);
  auto whole = [&](int max) { return static_cast<double>(rng() % static_cast<unsigned>(max)); };
  auto fraction = [&](int max) { return whole(max) + static_cast<double>(rng()) / 4294967296.0; };
  store::DataStore s;
  s.DataName = "大規模";
  s.StateName = "初期状態";
  s.ImageType = ".png";
  s.CurrentStep = 7;
  s.FurthestStep = 7;
  s.PixelsPerMetre = 2;
  s.BaseFolder = base;
  s.StateFolder = StateFolder(base);
  s.StatusFilePath = s.StateFolder / "データ作成状況.csv";
  const char* classes[] = {"A", "B", "L", "M"};

  s.SizeBuildings(20000);
  for (int k = 1; k <= 20000; ++k) {
    int n = 4 + static_cast<int>(rng() % 5);
    s.BuildingVertexCount[k] = n;
    for (int v = 1; v <= n; ++v) {
      s.BuildingX[k][v] = whole(6000);
      s.BuildingY[k][v] = whole(6000);
    }
    s.BuildingClass[k] = classes[rng() % 4];
  }
  s.SizeBlocks(60000);
  common::SizeTable(s.BlockGroupNo, 60000, std::int16_t{1});
  common::SizeTable(s.BlockLinkCheck, 60000, std::string("なし"));
  common::SizeTable(s.BlockLinks, 60000);
  for (int k = 1; k <= 60000; ++k) {
    s.BlockBuildingNo[k] = 1 + (k - 1) / 3;
    int n = 3 + static_cast<int>(rng() % 4);
    s.BlockVertexCount[k] = n;
    for (int v = 1; v <= n; ++v) {  // vertices on mesh lines are whole, cut points fractional
      s.BlockX[k][v] = v % 2 ? fraction(6000) : whole(6000);
      s.BlockY[k][v] = v % 2 ? whole(6000) : fraction(6000);
    }
    s.BlockClass[k] = classes[rng() % 4];
    s.BlockArea[k] = static_cast<int>(rng() % 200);
    s.BlockLinks[k][1] = k;
  }
  s.MeshColumns = 300;
  s.MeshRows = 300;
  s.MeshWidth = 10;
  for (auto* g : {&s.MeshCoverage, &s.MeshRateA, &s.MeshRateB, &s.MeshRateC}) g->Resize(300, 300);
  s.MeshClass.Resize(300, 300, "N");
  common::SizeTable(s.MeshBlocks, 90000);
  const std::string mixed = "E";
  for (int i = 1; i <= 300; ++i) {
    for (int j = 1; j <= 300; ++j) {
      if (rng() % 3 == 0) continue;
      s.MeshClass(i, j) = mixed;
      s.MeshCoverage(i, j) = fraction(1) * 0.8;
      s.MeshRateA(i, j) = 0.25;
      s.MeshRateB(i, j) = 0.125;
      s.MeshRateC(i, j) = 0.625;
      auto& slots = s.MeshBlocks[static_cast<std::size_t>((i - 1) * 300 + j)];
      for (int k = 1; k <= 3; ++k) {
        int b = 1 + static_cast<int>(rng() % 60000);
        while ((k > 1 && slots[1] == b) || (k > 2 && slots[2] == b)) b = b % 60000 + 1;  // a block once per cell
        slots[k] = b;
      }
    }
  }
  s.TreeCount = 200;
  common::SizeTable(s.TreeVertexCount, 200, 4);
  common::SizeTable(s.TreeX, 200);
  common::SizeTable(s.TreeY, 200);
  common::SizeTable(s.TreeClass, 200, std::string("Z1"));
  s.TreePositionCount = 2000;
  for (auto* t : {&s.TreePosTreeNo, &s.TreePosK, &s.TreePosL, &s.TreePosI, &s.TreePosJ}) {
    common::SizeTable(*t, 2000, 1);
  }
  for (auto* t : {&s.TreePosDistance, &s.TreePosHeight, &s.TreePosWidth}) common::SizeTable(*t, 2000, 2.5);
  common::SizeTable(s.TreePosShieldRate, 2000, std::int16_t{80});
  s.IntersectionCount = 3000;
  common::SizeTable(s.Intersections, 3000);
  for (int k = 1; k <= 3000; ++k) {
    s.Intersections[k].X = fraction(6000);
    s.Intersections[k].Y = fraction(6000);
  }
  s.RoadCount = 2999;
  common::SizeTable(s.Roads, 2999);
  for (int k = 1; k <= 2999; ++k) {
    s.Roads[k].StartNode = k;
    s.Roads[k].EndNode = k + 1;
  }
  s.EvacueePointCount = 500;
  common::SizeTable(s.EvacueePoints, 500);
  for (int k = 1; k <= 500; ++k) {
    s.EvacueePoints[k] = {};
    s.EvacueePoints[k].BuildingNo = k;
    s.EvacueePoints[k].ConnectedRoad = k;
    s.EvacueePoints[k].ConnectionNode = k;
  }
  return s;
}

struct Folder {
  fs::path base = fs::temp_directory_path() / ("varmo_store_bench_" + std::to_string(::getpid()));
  store::DataStore state;
  std::int64_t bytes = 0;
  Folder() {
    fs::remove_all(base);
    state = LargeState(base);
    fs::create_directories(state.StateFolder);
    for (int code : kCodes) store::WriteDataFile(state, common::ToDataFileCode(code));
    for (int code : kCodes) bytes += static_cast<std::int64_t>(fs::file_size(Path(code)));
  }
  ~Folder() { fs::remove_all(base); }
  fs::path Path(int code) const { return store::DataFilePath(state.StateFolder, common::ToDataFileCode(code)); }
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

fs::path PathIn(const fs::path& stateFolder, int code) {
  return store::DataFilePath(stateFolder, common::ToDataFileCode(code));
}

void PlainRead(const fs::path& stateFolder, std::string& buffer) {
  for (int code : kCodes) {
    const fs::path path = PathIn(stateFolder, code);
    int fd = ::open(path.c_str(), O_RDONLY);
    buffer.resize(static_cast<std::size_t>(fs::file_size(path)));
    std::size_t got = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0) got += static_cast<std::size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
}

// The read as the simulator opens a state: the status file, the required
// tables at once, the tree tables, then the road network.
void ReadState(const fs::path& stateFolder) {
  using common::DataFileCode;
  store::DataStore s;
  s.StatusFilePath = stateFolder / "データ作成状況.csv";
  s.StateFolder = stateFolder;
  store::LoadDataFile(s, DataFileCode::File_Status);
  constexpr DataFileCode kRequired[] = {DataFileCode::File_MeshLayout, DataFileCode::File_Buildings,
                                        DataFileCode::File_Blocks,     DataFileCode::File_MeshProperties,
                                        DataFileCode::File_MeshBlocks, DataFileCode::File_BlockLinks};
  const auto options = store::FormatOptions::Simulator();
  store::LoadTableFiles(s.StateFolder, kRequired, s, options);
  for (DataFileCode code : {DataFileCode::File_TreePolygons, DataFileCode::File_TreePositions})
    store::LoadTableFile(s.StateFolder, code, s, options);
  for (DataFileCode code : {DataFileCode::File_Intersections, DataFileCode::File_Roads, DataFileCode::File_Evacuees})
    store::LoadDataFile(s, code);
  benchmark::DoNotOptimize(s.BlockX.data());
}

void BM_PlainRead(benchmark::State& st) {
  Folder& f = TheFolder();
  std::string buffer;
  for (auto _ : st) PlainRead(f.state.StateFolder, buffer);
  st.SetBytesProcessed(st.iterations() * f.bytes);
}

void BM_ReadState(benchmark::State& st) {
  Folder& f = TheFolder();
  for (auto _ : st) ReadState(f.state.StateFolder);
  st.SetBytesProcessed(st.iterations() * f.bytes);
  st.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
}

// The read against the plain read of the same bytes, timed back to back.
// The files are read once untimed first, so both find them in the page cache:
// on a busy machine the cache loses them now and then, and a floor read from
// the disk (tens of ms against about 2 ms cached) made the ratio swing by ten
// times from one sample to the next.
void BM_ReadStateAgainstPlainRead(benchmark::State& st) {
  Folder& f = TheFolder();
  std::string buffer;
  for (auto _ : st) {
    PlainRead(f.state.StateFolder, buffer);
    const double plain = bench_rows::Seconds([&] { PlainRead(f.state.StateFolder, buffer); });
    const double read = bench_rows::Seconds([&] { ReadState(f.state.StateFolder); });
    bench_rows::Add("reading a large state (goal 20x) / plain read, both from the page cache", read, plain);
    st.counters["ratio"] = read / plain;
  }
}

// In a new process (FreshRun): a plain read untimed (the files come into the
// page cache and the floor's buffer is touched), the plain read timed, then
// the process's first state read. Returns {read s, plain s, page faults of the read}.
std::vector<double> FirstRead(const fs::path& stateFolder) {
  bench_support::UsersPause();  // the data program reads a state when the user picks it
  std::string buffer;
  PlainRead(stateFolder, buffer);
  const double plain = bench_rows::Seconds([&] { PlainRead(stateFolder, buffer); });
  const double faults = bench_support::MinorFaults();
  const double read = bench_rows::Seconds([&] { ReadState(stateFolder); });
  return {read, plain, bench_support::MinorFaults() - faults};
}

// The first read of a process against its plain read, one new process per sample.
void BM_FirstReadAgainstPlainRead(benchmark::State& st) {
  Folder& f = TheFolder();
  for (auto _ : st) {
    const std::vector<double> r = bench_support::FreshRun({"--first-read", f.state.StateFolder.string()});
    if (r.size() != 3) std::abort();
    bench_rows::Add("first state read of a process (goal 20x) / plain read, both from the page cache", r[0], r[1],
                    r[2]);
    st.counters["ratio"] = r[0] / r[1];
  }
}

// Only the memory of the tables a read fills (sized and zeroed, nothing parsed):
// the part of BM_ReadState that does not depend on the file format.
void BM_SizeTablesOnly(benchmark::State& st) {
  Folder& f = TheFolder();
  const store::DataStore& l = f.state;
  for (auto _ : st) {
    store::DataStore s;
    common::SizeTable(s.BuildingX, l.BuildingX.size() - 1);
    common::SizeTable(s.BuildingY, l.BuildingY.size() - 1);
    common::SizeTable(s.BlockX, l.BlockX.size() - 1);
    common::SizeTable(s.BlockY, l.BlockY.size() - 1);
    common::SizeTable(s.BlockClass, l.BlockClass.size() - 1, std::string("A"));
    common::SizeTable(s.BuildingClass, l.BuildingClass.size() - 1, std::string("A"));
    common::SizeTable(s.BlockLinkCheck, l.BlockLinkCheck.size() - 1, std::string("なし"));
    common::SizeTable(s.MeshBlocks, l.MeshBlocks.size() - 1);
    common::SizeTable(s.BlockLinks, l.BlockLinks.size() - 1);
    for (auto* g : {&s.MeshCoverage, &s.MeshRateA, &s.MeshRateB, &s.MeshRateC}) g->Resize(300, 300);
    s.MeshClass.Resize(300, 300, "N");
    benchmark::DoNotOptimize(s.BlockX.data());
  }
  st.SetBytesProcessed(st.iterations() * f.bytes);
}

void BM_WriteState(benchmark::State& st) {
  Folder& f = TheFolder();
  for (auto _ : st) {
    for (int code : kCodes) store::WriteDataFile(f.state, common::ToDataFileCode(code));
  }
  st.SetBytesProcessed(st.iterations() * f.bytes);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SizeTablesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStateAgainstPlainRead)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstReadAgainstPlainRead)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--first-read") {
    bench_support::PrintFigures(FirstRead(argv[2]));
    return 0;
  }
  return bench_rows::RunAndPrint(argc, argv);
}
