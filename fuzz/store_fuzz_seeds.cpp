// Writes the fuzz seeds into the folder given as the only argument: a valid
// file of every code, prefixed with the code's index and the shape byte, once
// with each program's options. The files are those of the tests' small data
// set, whose counts and mesh the seed shape byte describes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
  fs::remove_all(work);
  return 0;
}
