// Writes the network fuzz seeds into the folder given as the only argument:
// the network of the tests' small data set whole, without its evacuee file,
// and as mixed sets (intersections saved again without the roads; an evacuee
// file tied to an intersection of the roads).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/network_fuzz_input.h"
#include "store/data_files.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;

namespace {

network_fuzz::Files Saved(store::DataStore& s) {
  network_fuzz::Files files;
  for (std::size_t k = 0; k < 3; ++k) {
    store::WriteDataFile(s, common::ToDataFileCode(network_fuzz::kFileCodes[k]));
    std::ifstream in(store::DataFilePath(s.StateFolder, common::ToDataFileCode(network_fuzz::kFileCodes[k])),
                     std::ios::binary);
    files.bytes[k] = std::string(std::istreambuf_iterator<char>(in), {});
    files.present[k] = true;
  }
  return files;
}

void Put(const fs::path& file, const network_fuzz::Files& files) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << network_fuzz::Join(files);
}

}  // namespace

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
  const network_fuzz::Files whole = Saved(s);
  Put(out / "whole", whole);
  network_fuzz::Files noEvacuees = whole;
  noEvacuees.present[2] = false;
  Put(out / "no_evacuees", noEvacuees);

  store::DataStore mixed = s;
  mixed.IntersectionCount = 0;
  mixed.Intersections.resize(1);
  network_fuzz::Files headerOnly = whole;
  headerOnly.bytes[0] = Saved(mixed).bytes[0];
  Put(out / "header_only_intersections", headerOnly);

  store::DataStore linked = s;
  linked.EvacueePoints[1].ConnectionNode = 2;
  network_fuzz::Files wrongLink = whole;
  wrongLink.bytes[2] = Saved(linked).bytes[2];
  Put(out / "evacuee_on_a_road_intersection", wrongLink);
  fs::remove_all(work);
  return 0;
}
