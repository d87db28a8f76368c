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
  // One evacuee of building 1 on its way along road 1, and the same file with
  // values no run writes, which the reader refuses: a speed of 0, a position
  // far beyond any picture, a flag that is neither -1 nor 0.
  simulator::Evacuee walking;
  walking.X = 10;
  walking.Y = 10;
  walking.BuildingNo = 1;
  walking.RouteLast = 1;
  walking.Route = {simulator::RoutePoint{0, 0, 10, 10, simulator::kTrue}, simulator::RoutePoint{0, 1, 20, 5, 0}};
  walking.SpeedKmh = 2;
  walking.StartMinute = 1;
  walking.RouteLengthM = 5.6;
  walking.Safe = simulator::kTrue;
  walking.Created = simulator::kTrue;
  evacuees.EvacueeCount = 1;
  evacuees.Evacuees.push_back(walking);
  evacuees.SimulationType = simulator::kFireAndChosen;
  Seed(out, "evacuees_walking", sim_fuzz::kEvacueeFile, 0, simulator::FormatEvacueeFile(evacuees));
  const struct {
    const char* name;
    void (*spoil)(simulator::Evacuee&);
  } refused[] = {
      {"evacuees_speed_0", [](simulator::Evacuee& e) { e.SpeedKmh = 0; }},
      {"evacuees_far", [](simulator::Evacuee& e) { e.Route[1].X = 1e12; }},
      {"evacuees_flag", [](simulator::Evacuee& e) { e.Safe = 5; }},
  };
  for (const auto& r : refused) {
    simulator::EvacueeFile spoilt = evacuees;
    r.spoil(spoilt.Evacuees[1]);
    Seed(out, r.name, sim_fuzz::kEvacueeFile, 0, simulator::FormatEvacueeFile(spoilt));
  }
  const auto names = sim_fuzz::StateFiles();
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::ifstream in(builder.StateFolder() / names[k], std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in) Seed(out, "state" + std::to_string(k), sim_fuzz::kStateFolder, static_cast<std::uint8_t>(k), bytes);
  }
  return 0;
}
