// Feeds arbitrary road-network file sets to both programs' readers: the step-8
// opening of the data program and the simulator's reading of intersections and
// roads. Neither may throw anything but the file's error (the opening nothing
// at all); what the opening keeps must hold together (every road end an
// intersection of the roads, every evacuee link a connection node of its own),
// and a network that opened whole must save and open again to the same tables.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/district.h"
#include "fuzz/network_fuzz_input.h"
#include "road_network/network_edit.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/network_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path state = fs::temp_directory_path() / ("varmo_network_fuzz_" + std::to_string(::getpid())) / "初期状態";
    fs::create_directories(state);
    return state;
  }();
  return folder;
}

store::DataStore Opened() {
  store::DataStore s;
  s.StateFolder = Folder();
  road_network::OpenNetwork(s);
  return s;
}

// What the opening keeps fits together, else the set checks let a bad set through.
void CheckKept(const store::DataStore& s) {
  try {
    store::CheckRoadEnds(Folder(), s.Intersections, s.IntersectionCount, s.Roads, s.RoadCount);
    store::CheckEvacueeLinks(Folder(), s.Intersections, s.IntersectionCount, s.RoadCount, s.EvacueePoints,
                             s.EvacueePointCount);
  } catch (const store::DataFileError&) {
    std::abort();
  }
  for (std::int32_t r = 1; r <= s.RoadCount; ++r)
    if (s.Roads[static_cast<std::size_t>(r)].StartNode == s.Roads[static_cast<std::size_t>(r)].EndNode) std::abort();
  if (s.EvacueeLinkCount() != s.EvacueePointCount || s.EvacueePointCount > store::kMaxEvacueePoints) std::abort();
}

// The simulator's way: intersections, then roads, then the set check.
void SimulatorRead() {
  try {
    const std::int32_t nodes =
        store::DataRowCount(store::DataFilePath(Folder(), common::DataFileCode::File_Intersections));
    const auto intersections = store::ReadIntersectionFile(Folder(), nodes);
    const std::int32_t roadCount = store::DataRowCount(store::DataFilePath(Folder(), common::DataFileCode::File_Roads));
    const auto roads = store::ReadRoadFile(Folder(), roadCount, nodes);
    store::CheckRoadEnds(Folder(), intersections, nodes, roads, roadCount);
  } catch (const store::DataFileError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const network_fuzz::Files files = network_fuzz::Split(data, size);
  for (std::size_t k = 0; k < 3; ++k) {
    const fs::path path = store::DataFilePath(Folder(), common::ToDataFileCode(network_fuzz::kFileCodes[k]));
    if (files.present[k]) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << files.bytes[k];
    } else {
      fs::remove(path);
    }
  }
  SimulatorRead();
  store::DataStore s;
  s.StateFolder = Folder();
  const road_network::OpenResult opened = road_network::OpenNetwork(s);
  CheckKept(s);
  if (opened.problem || !files.present[0] || !files.present[1] || !files.present[2]) return 0;

  // A whole network saves and opens again to the same stored fields.
  try {
    for (const int code : network_fuzz::kFileCodes) store::WriteDataFile(s, common::ToDataFileCode(code));
  } catch (const store::DataFileError&) {
    return 0;
  }
  const store::DataStore again = Opened();
  if (again.IntersectionCount != s.IntersectionCount || again.RoadCount != s.RoadCount ||
      again.EvacueePointCount != s.EvacueePointCount)
    std::abort();
  if (store::StoredFields<common::IntersectionRow>(again.Intersections) !=
          store::StoredFields<common::IntersectionRow>(s.Intersections) ||
      store::StoredFields<common::RoadRow>(again.Roads) != store::StoredFields<common::RoadRow>(s.Roads) ||
      store::StoredFields<common::EvacueePoint>(again.EvacueePoints) !=
          store::StoredFields<common::EvacueePoint>(s.EvacueePoints))
    std::abort();
  return 0;
}
