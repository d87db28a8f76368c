// Every opening of a state, against a data set from elsewhere: staging
// folders of saves that this user's program did not write for the folder, or
// whose targets the folder's rule refuses, change nothing outside the set's
// own files, whichever opening finds them; a well-formed one is finished.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/notice.h"
#include "cores/manual_cores.h"
#include "data_change/change_editor.h"
#include "mesh_division/step5.h"
#include "mesh_properties/step4_opening.h"
#include "petri/net_files.h"
#include "platform/file_set.h"
#include "platform/files.h"
#include "road_network/network_edit.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/petri_records.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/store_fixture.h"
#include "trees/tree_records.h"
#include "wizard/data_sets.h"

namespace {

namespace fs = std::filesystem;
using test_support::Outcome;
using test_support::SetKind;

// An opening of the state of `s`; `loaded` is that state as the simulator
// holds it once loaded (for the data change, which opens on a loaded state).
struct Opening {
  const char* name;
  std::function<void(store::DataStore& s, const simulator::Model& loaded)> open;
  bool recoversDataSet = true;  // the folder above the state too
};

const std::vector<Opening>& Openings() {
  static const std::vector<Opening> openings = {
      {"the data program's opening",
       [](store::DataStore& s, const simulator::Model&) {
         store::DataStore fresh;
         std::string leftover;
         (void)wizard::OpenDataSet(fresh, s.StatusFilePath, &leftover);
       }},
      {"step 4",
       [](store::DataStore& s, const simulator::Model&) { (void)mesh_properties::OpenStep4(s, [] { return true; }); }},
      {"step 5", [](store::DataStore& s, const simulator::Model&) { (void)mesh_division::OpenStep5(s); }},
      {"step 6", [](store::DataStore& s, const simulator::Model&) { (void)cores::OpenStep6(s); }},
      {"step 7", [](store::DataStore& s, const simulator::Model&) { (void)trees::OpenStep7(s); }},
      {"step 8", [](store::DataStore& s, const simulator::Model&) { (void)road_network::OpenNetwork(s); }},
      {"the Petri-net read",
       [](store::DataStore& s, const simulator::Model&) {
         store::PetriNet net;
         try {
           petri::ReadNetFiles(net, s.StateFolder / s.DataName);
         } catch (const std::exception&) {
         }
       },
       false},
      {"the simulator's load",
       [](store::DataStore& s, const simulator::Model&) {
         simulator::Model model;
         (void)simulator::LoadDataFolder(model, s.StatusFilePath);
       }},
      {"the simulator's load after Yes to its folder-name question",
       [](store::DataStore& s, const simulator::Model&) {
         simulator::Model model;
         (void)simulator::AnswerFolderNames(model, s.StatusFilePath, {}, common::Reply::Yes);
       }},
      {"the data change's reset from the state",
       [](store::DataStore& s, const simulator::Model& loaded) {
         data_change::ChangeEditor editor(loaded);
         try {
           editor.ResetFrom(s.StateFolder, s.BackgroundPath, s.ImageType);
         } catch (const std::exception&) {
         }
       }},
  };
  return openings;
}

TEST(HostileFolders, NoOpeningChangesAnythingOutsideTheSetsOwnFiles) {
  for (const Opening& opening : Openings()) {
    for (const SetKind kind : {SetKind::State, SetKind::DataSet}) {
      for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(kind)) {
        SCOPED_TRACE(std::string(opening.name) + ": " + c.name +
                     (kind == SetKind::DataSet ? " in the data set's folder" : " in the state folder"));
        const store_fixture::TempDir root;
        store::DataStore s = store_fixture::SmallDataSet(root.Path() / "base");
        store_fixture::WriteAll(s);
        simulator::Model loaded;  // the state as loaded, from its tables
        static_cast<common::DistrictTables&>(loaded) = s;
        loaded.StatusFilePath = s.StatusFilePath;
        loaded.StateFolder = s.StateFolder;
        const fs::path setFolder = kind == SetKind::State ? s.StateFolder : s.StateFolder.parent_path();
        test_support::LaySetSurroundings(setFolder, root.Path(), kind);
        const fs::path staging = test_support::PutCraftedStaging(c, setFolder, root.Path());
        const auto before = test_support::Snapshot(root.Path());
        opening.open(s, loaded);
        const auto after = test_support::Snapshot(root.Path());
        if (c.outcome == Outcome::Finished && (kind == SetKind::State || opening.recoversDataSet))
          EXPECT_EQ(after, test_support::AfterWellFormed(before, root.Path(), setFolder, staging, kind));
        else
          EXPECT_EQ(after, before);
      }
    }
  }
}

// A leftover the opening of a step 4 to 8 meets first is handed to its
// window, to be told: none is marked as told and then dropped.
TEST(HostileFolders, EveryStepHandsOnTheLeftoverItMeets) {
  const std::vector<std::pair<const char*, std::function<std::optional<std::string>(store::DataStore&)>>> steps = {
      {"step 4", [](store::DataStore& s) { return mesh_properties::OpenStep4(s, [] { return true; }).leftover; }},
      {"step 5", [](store::DataStore& s) { return mesh_division::OpenStep5(s).leftover; }},
      {"step 6", [](store::DataStore& s) { return cores::OpenStep6(s).leftover; }},
      {"step 7", [](store::DataStore& s) { return trees::OpenStep7(s).leftover; }},
      {"step 8", [](store::DataStore& s) { return road_network::OpenNetwork(s).leftover; }},
  };
  const test_support::CraftedStaging unsealed = test_support::CraftedStagingFolders(SetKind::State).front();
  ASSERT_EQ(unsealed.outcome, Outcome::Foreign);
  for (const auto& [name, open] : steps) {
    SCOPED_TRACE(name);
    const store_fixture::TempDir root;
    store::DataStore s = store_fixture::SmallDataSet(root.Path() / "base");
    store_fixture::WriteAll(s);
    test_support::LaySetSurroundings(s.StateFolder, root.Path(), SetKind::State);
    const fs::path staging = test_support::PutCraftedStaging(unsealed, s.StateFolder, root.Path());
    EXPECT_EQ(open(s), std::optional<std::string>(platform::LeftoverSaveText({staging})));
    EXPECT_EQ(open(s), std::nullopt) << "told once";
  }
}

// Step 8 reads the network apart while its picture is decoded; when it must
// read again in the store (here: the building file is a folder), the
// leftover the first reading met is handed on, not dropped.
TEST(HostileFolders, Step8ReadingAgainHandsOnTheLeftoverOfTheFirstReading) {
  const test_support::CraftedStaging unsealed = test_support::CraftedStagingFolders(SetKind::State).front();
  const store_fixture::TempDir root;
  store::DataStore s = store_fixture::SmallDataSet(root.Path() / "base");
  store_fixture::WriteAll(s);
  const fs::path buildings = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Buildings);
  fs::remove(buildings);
  fs::create_directory(buildings);  // named as a folder by the reader
  test_support::LaySetSurroundings(s.StateFolder, root.Path(), SetKind::State);
  const fs::path staging = test_support::PutCraftedStaging(unsealed, s.StateFolder, root.Path());
  road_network::NetworkReadApart read = road_network::ReadNetworkApart(s);
  ASSERT_TRUE(read.readAgain);
  EXPECT_EQ(road_network::TakeNetwork(s, std::move(read)).leftover,
            std::optional<std::string>(platform::LeftoverSaveText({staging})));
}

}  // namespace
