// Feeds arbitrary bytes to the simulator's readers: the condition file and
// "Tmp.tmp" readers (parsed, then checked against a loaded district), and the
// loader over a whole state folder in which one file is replaced by the input.
// A reader may fail only with its own error (the condition file also with an
// encoding error); the loader never throws and, when
// it fails, leaves the model as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/sim_fuzz_input.h"
#include "platform/texts/text.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

struct World {
  sim_fixture::TempFolder folder;
  sim_fixture::StateFolderBuilder builder{folder.Path()};
  fs::path status;
  std::vector<std::string> names = sim_fuzz::StateFiles();
  std::vector<std::string> pristine;  // bytes of each file of `names` ("" when absent)
  simulator::Model loaded;

  World() {
    status = builder.Write();
    for (const std::string& name : names) {
      std::ifstream in(builder.StateFolder() / name, std::ios::binary);
      pristine.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!sim_fuzz::LoadTakingFolderNames(loaded, status).Succeeded()) std::abort();
  }
};

World& TheWorld() {
  static World world;
  return world;
}

void Put(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  World& world = TheWorld();
  const auto mode = static_cast<sim_fuzz::Mode>(data[0] % sim_fuzz::kModeCount);
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (mode) {
    case sim_fuzz::kConditionFile:
      try {
        const auto contents = simulator::ParseConditionFile(bytes);
        simulator::ValidateConditionFile(contents, world.loaded);
      } catch (const simulator::ConditionFileError&) {
      } catch (const platform::EncodingError&) {  // bytes that are no CP932 text, reported by the callers
      }
      break;
    case sim_fuzz::kEvacueeFile:
      try {
        const auto file = simulator::ParseEvacueeFile(bytes);
        simulator::ValidateEvacueeFile(file, world.loaded);
      } catch (const simulator::EvacueeFileError&) {
      }
      break;
    default: {
      const std::size_t which = data[1] % world.names.size();
      const fs::path path = world.builder.StateFolder() / world.names[which];
      Put(path, data + 2, size - 2);
      simulator::Model model = world.loaded;
      const simulator::LoadResult result = sim_fuzz::LoadTakingFolderNames(model, world.status);
      if (!result.Succeeded() &&
          (model.StateFolder != world.loaded.StateFolder || model.BuildingCount != world.loaded.BuildingCount ||
           model.BlockCount != world.loaded.BlockCount || model.MeshColumns != world.loaded.MeshColumns ||
           model.MeshRows != world.loaded.MeshRows || model.MeshClass != world.loaded.MeshClass))
        std::abort();  // a failed load changed the model
      // Restore the folder for the next input.
      if (world.pristine[which].empty()) {
        fs::remove(path);
      } else {
        Put(path, reinterpret_cast<const std::uint8_t*>(world.pristine[which].data()), world.pristine[which].size());
      }
      break;
    }
  }
  return 0;
}
