// Writes the fuzz seeds into the folder given as the only argument: a valid
// file of every code, prefixed with the code's index and the shape byte, once
// with each program's options. The files are those of the tests' small data
// set, whose counts and mesh the seed shape byte describes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fuzz/fuzz_input.h"
#include "store/data_files.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path work = out / ".state";
  fs::create_directories(out);
  store::DataStore s = store_fixture::SmallDataSet(work);
  store_fixture::WriteAll(s);
  for (int index = 0; index < store_fuzz::kCodeCount; ++index) {
    const int code = store_fuzz::kCodes[index];
    std::ifstream in(store::DataFilePath(s.StateFolder, common::ToDataFileCode(code)), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (const std::uint8_t shape : {store_fuzz::kSeedShape, store_fuzz::kSimulatorSeedShape}) {
      const std::string name = "code" + std::to_string(code) + (shape == store_fuzz::kSeedShape ? "" : "_simulator");
      std::ofstream seed(out / name, std::ios::binary | std::ios::trunc);
      seed.put(static_cast<char>(index));
      seed.put(static_cast<char>(shape));
      seed << bytes;
    }
  }
  // Files of values no program writes, which the readers refuse: a status
  // without a scale past step 2, a cell side beyond 32 bits, a tree width of
  // -1, a shielding rate of 101, a finished building of two vertices (the
  // simulator's options) and a road file too short for its rows.
  auto seed = [&](const std::string& name, int code, std::uint8_t shape, const std::string& bytes) {
    int index = 0;
    while (store_fuzz::kCodes[index] != code) ++index;
    std::ofstream seed(out / name, std::ios::binary | std::ios::trunc);
    seed.put(static_cast<char>(index));
    seed.put(static_cast<char>(shape));
    seed << bytes;
  };
  auto spoilt = [&](int code, const std::function<void(store::DataStore&)>& spoil) {
    store::DataStore t = store_fixture::SmallDataSet(work);
    spoil(t);
    store::WriteDataFile(t, common::ToDataFileCode(code));
    std::ifstream in(store::DataFilePath(t.StateFolder, common::ToDataFileCode(code)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string status = spoilt(0, [](store::DataStore&) {});
  seed("refused_scale", 0, store_fuzz::kSeedShape, status.substr(0, status.rfind(',') + 1) + "0\r\n");
  seed("refused_mesh_width", 1, store_fuzz::kSeedShape,
       spoilt(1, [](store::DataStore& t) { t.MeshWidth = 2147483647; }));
  seed("refused_tree_width", 8, store_fuzz::kSeedShape, spoilt(8, [](store::DataStore& t) { t.TreePosWidth[1] = -1; }));
  seed("refused_tree_rate", 8, store_fuzz::kSeedShape,
       spoilt(8, [](store::DataStore& t) { t.TreePosShieldRate[1] = 101; }));
  seed("refused_two_vertices", 2, store_fuzz::kSimulatorSeedShape,
       spoilt(2, [](store::DataStore& t) { t.BuildingVertexCount[2] = 2; }));
  const std::string roads = spoilt(12, [](store::DataStore&) {});
  seed("refused_short_rows", 12, store_fuzz::kSeedShape, roads.substr(0, roads.find('\n') + 1) + "1\r\n1\r\n1\r\n");
  fs::remove_all(work);
  return 0;
}
