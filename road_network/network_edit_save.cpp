// Saving the road network: its files written as one set.
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "platform/files/file_set.h"
#include "road_network/network_edit.h"
#include "store/data_files.h"
#include "store/network_files.h"
#include "store/set_rules.h"
#include "store/staged_files.h"

namespace road_network {

namespace fs = std::filesystem;
using common::DataFileCode;

namespace {

void ClampIntersections(store::DataStore& s) {
  for (std::int32_t n = 1; n <= s.IntersectionCount; ++n) {
    auto& node = s.Intersections[n];
    if (node.X < 0) node.X = 0;
    if (node.Y < 0) node.Y = 0;
  }
}

// The network files are saved as one set: the intersections, roads and
// evacuee points refer to each other by number, so a set of which only some
// files are new would be read with wrong references. Either all files of the
// save are replaced, or (on a failure, or after a kill and the recovery at
// the next open) none.
struct NetworkSave {
  bool status = false;    // the data-status file
  bool evacuees = false;  // "避難.csv": written, or deleted without evacuee points
};

void SaveNetworkFiles(store::DataStore& s, NetworkSave what) {
  if (s.StateFolder.empty()) throw store::DataFileError(fs::path(), "状態フォルダが指定されていません");
  auto file = [&](DataFileCode code) { return store::DataFilePath(s.StateFolder, code); };
  platform::FileSet set(s.StateFolder, store::StateFolderRule());
  if (what.status) store::StageStatusFile(set, s);
  store::StageDataFile(set, file(DataFileCode::File_Intersections), [&](const fs::path& staging) {
    store::WriteIntersectionFile(staging, store::StoredFields<common::IntersectionRow>(s.Intersections),
                                 s.IntersectionCount);
  });
  store::StageDataFile(set, file(DataFileCode::File_Roads), [&](const fs::path& staging) {
    store::WriteRoadFile(staging, store::StoredFields<common::RoadRow>(s.Roads), s.RoadCount);
  });
  if (what.evacuees) {
    if (s.EvacueePointCount > 0) {
      store::StageDataFile(set, file(DataFileCode::File_Evacuees), [&](const fs::path& staging) {
        store::WriteEvacueeFile(staging, store::StoredFields<common::EvacueePoint>(s.EvacueePoints),
                                s.EvacueePointCount);
      });
    } else {
      set.Remove(file(DataFileCode::File_Evacuees));
    }
  }
  store::CommitDataFiles(set);
}

}  // namespace

int SaveRoadNetwork(store::DataStore& s) {
  ClampIntersections(s);
  // "避難.csv" goes with the set: an edit since the last evacuee save may have
  // renumbered the intersections and roads its points refer to, and a file
  // left behind would tie them to the wrong ones (or be refused) at the next
  // opening.
  store::RecordSteps(s, 9, std::max<std::int16_t>(s.FurthestStep, 9),
                     [&] { SaveNetworkFiles(s, {.status = true, .evacuees = true}); });
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) ConnectEvacueeToRoad(s, k);
  if (s.IntersectionCount <= 1 || s.RoadCount == 0) return 1;
  return s.EvacueePointCount > 0 ? 4 : 3;
}

void SaveEvacuees(store::DataStore& s) {
  ClampIntersections(s);
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) {
    auto& e = s.EvacueePoints[k];
    if (e.X < 0) e.X = 0;
    if (e.Y < 0) e.Y = 0;
  }
  SaveNetworkFiles(s, {.status = false, .evacuees = true});
}

common::Outcome OfferSaveEvacuees(const store::DataStore& s) {
  if (s.EvacueePointCount != 0) return {};
  return common::Asking("避難者が設定されていません！\r\n道路ネットワークのみ保存します。", "次へ",
                        common::QuestionButtons::OkCancel, common::NoticeIcon::Information);
}

}  // namespace road_network
