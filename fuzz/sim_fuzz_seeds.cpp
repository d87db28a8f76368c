// Writes the seeds of the simulator's fuzz target into the folder given as the
// only argument: a condition file and a "Tmp.tmp" of the tests' small district,
// and every file of its state folder with the index that places it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/sim_fuzz_input.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/scenario/loader.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

void Seed(const fs::path& out, const std::string& name, std::uint8_t mode, std::uint8_t which,
          const std::string& bytes) {
  std::ofstream seed(out / name, std::ios::binary | std::ios::trunc);
  seed.put(static_cast<char>(mode));
  seed.put(static_cast<char>(which));
  seed << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  sim_fixture::TempFolder folder;
  sim_fixture::StateFolderBuilder builder(folder.Path());
  const fs::path status = builder.Write();
  simulator::Model model;
  if (!sim_fuzz::LoadTakingFolderNames(model, status).Succeeded()) {
    std::fprintf(stderr, "the fixture's state folder does not load\n");
    return 1;
  }
  Seed(out, "condition", sim_fuzz::kConditionFile, 0, simulator::FormatConditionFile(model));
  simulator::EvacueeFile evacuees;
  evacuees.EvacueeCount = 0;
  evacuees.Evacuees.resize(1);
  Seed(out, "evacuees", sim_fuzz::kEvacueeFile, 0, simulator::FormatEvacueeFile(evacuees));
  const auto names = sim_fuzz::StateFiles();
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::ifstream in(builder.StateFolder() / names[k], std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in) Seed(out, "state" + std::to_string(k), sim_fuzz::kStateFolder, static_cast<std::uint8_t>(k), bytes);
  }
  return 0;
}
