// The network saves replace their files as one set: after a failed write of
// any file, and after a kill at any step followed by the next opening, the
// state folder holds the whole old set or the whole new one, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "road_network/network_edit.h"
#include "store/data_files.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/folder_tree.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;
using test_support::FolderTree;

enum class Save { Network, Evacuees, EvacueesNone };

class NetworkSaveSet : public ::testing::Test {
 protected:
  void TearDown() override { platform::FileSet::StopAfterStepsForTesting(-1); }

  // A fresh state folder with the old network, and the store edited to the
  // new one: intersection 1 deleted (every number after it moves down), and
  // evacuee points on every building (or none).
  void Reset(Save save) {
    fs::remove_all(dir_.Path());
    fs::create_directories(dir_.Path());
    s_ = store_fixture::SmallDataSet(dir_.Path());
    store_fixture::WriteAll(s_);
    road_network::OpenNetwork(s_);
    road_network::Selection sel;
    sel.SelectedKind = road_network::kNode;
    sel.SelectedIndex = 1;
    road_network::DeleteSelectedShape(s_, sel);
    if (save == Save::EvacueesNone)
      road_network::DeleteAllEvacuees(s_, sel);
    else
      road_network::PlaceEvacueesOnAllBuildings(s_, sel);
  }
  void Run(Save save) {
    if (save == Save::Network)
      road_network::SaveRoadNetwork(s_);
    else
      road_network::SaveEvacuees(s_);
  }
  // The next opening of step 8.
  void Reopen() {
    store::DataStore r;
    r.StatusFilePath = s_.StatusFilePath;
    store::ReadDataFile(r, common::DataFileCode::File_Status);
    road_network::OpenNetwork(r);
  }
  const fs::path& Folder() const { return s_.StateFolder; }

  store_fixture::TempDir dir_;
  store::DataStore s_;
};

TEST_F(NetworkSaveSet, AFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
  struct Case {
    const char* name;
    Save save;
    int spoiled;  // file code
    bool folder;  // a folder in place of the file, else the file read-only
  };
  const Case cases[] = {
      {"network, intersections a folder", Save::Network, 11, true},
      {"network, roads a folder", Save::Network, 12, true},
      {"network, roads read-only", Save::Network, 12, false},
      {"network, status read-only", Save::Network, 0, false},
      {"evacuees, roads a folder", Save::Evacuees, 12, true},
      {"evacuees, evacuees a folder", Save::Evacuees, 13, true},
      {"evacuees, evacuees read-only", Save::Evacuees, 13, false},
      {"no evacuees, roads read-only", Save::EvacueesNone, 12, false},
      {"no evacuees, evacuees a folder", Save::EvacueesNone, 13, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.save);
    const fs::path file = store::DataFilePath(Folder(), common::ToDataFileCode(c.spoiled));
    if (c.folder) {
      fs::remove(file);
      fs::create_directory(file);
    } else {
      fs::permissions(file, fs::perms::owner_read);
    }
    const Tree before = FolderTree(Folder());
    try {
      Run(c.save);
      ADD_FAILURE() << "the save reported success";
    } catch (const store::DataFileError& e) {
      EXPECT_EQ(e.File(), file);
    }
    EXPECT_EQ(FolderTree(Folder()), before);
    Reopen();
    EXPECT_EQ(FolderTree(Folder()), before);
  }
}

TEST_F(NetworkSaveSet, AKillAtAnyStepLeavesTheOldOrTheNewSetAfterTheNextOpening) {
  for (Save save : {Save::Network, Save::Evacuees, Save::EvacueesNone}) {
    Reset(save);
    const Tree oldTree = FolderTree(Folder());
    platform::FileSet::StopAfterStepsForTesting(-1);
    Run(save);
    const int steps = platform::FileSet::StepsForTesting();
    const Tree newTree = FolderTree(Folder());
    ASSERT_NE(oldTree, newTree);
    for (int k = 0; k < steps; ++k) {
      SCOPED_TRACE("save " + std::to_string(static_cast<int>(save)) + " killed after step " + std::to_string(k));
      Reset(save);
      platform::FileSet::StopAfterStepsForTesting(k);
      EXPECT_THROW(Run(save), platform::SimulatedKill);
      Reopen();
      const Tree after = FolderTree(Folder());
      EXPECT_TRUE(after == oldTree || after == newTree);
    }
  }
}

// A save killed at any step whose process id has since been taken by another
// process (as after a restart): the next opening finishes or undoes it all
// the same, its owner's lock being free. The save runs in a child process
// that, once "killed" (its locks let go), lives on with that id.
TEST_F(NetworkSaveSet, AKilledSaveWhoseProcessIdIsTakenIsFinishedByTheNextOpening) {
  Reset(Save::Network);
  const Tree oldTree = FolderTree(Folder());
  platform::FileSet::StopAfterStepsForTesting(-1);
  Run(Save::Network);
  const int steps = platform::FileSet::StepsForTesting();
  const Tree newTree = FolderTree(Folder());
  bool sawNew = false;
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    Reset(Save::Network);
    int killed[2];
    ASSERT_EQ(::pipe(killed), 0);
    const pid_t live = ::fork();
    if (live == 0) {
      platform::FileSet::StopAfterStepsForTesting(k);
      try {
        Run(Save::Network);
      } catch (const platform::SimulatedKill&) {
      }
      (void)!::write(killed[1], "k", 1);
      ::pause();
      ::_exit(0);
    }
    ASSERT_GT(live, 0);
    char c = 0;
    ASSERT_EQ(::read(killed[0], &c, 1), 1);
    ::close(killed[0]);
    ::close(killed[1]);
    Reopen();
    Tree after = FolderTree(Folder());
    // A staging folder made and stopped before its lock holds nothing: it is
    // left to the live process that carries its id.
    std::erase_if(after, [&](const auto& entry) {
      return platform::FileSet::IsStagingName(entry.first) && entry.second == "<dir>" &&
             fs::is_empty(Folder() / entry.first);
    });
    EXPECT_TRUE(after == oldTree || after == newTree);
    sawNew = sawNew || after == newTree;
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
  }
  EXPECT_TRUE(sawNew);
}

// A staging folder that is not this user's for the state folder changes
// nothing anywhere through step 8's opening, which reads the network and says
// so once; one of this user's whose target is refused changes nothing and
// nothing is read; a well-formed one is finished.
TEST(NetworkOpening, ItsRecoveryChangesNothingOutsideTheSetsOwnFolder) {
  using test_support::Outcome;
  for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(test_support::SetKind::State)) {
    SCOPED_TRACE(c.name);
    const store_fixture::TempDir root;
    store::DataStore s = store_fixture::SmallDataSet(root.Path() / "base");
    store_fixture::WriteAll(s);
    test_support::LaySetSurroundings(s.StateFolder, root.Path(), test_support::SetKind::State);
    const fs::path staging = test_support::PutCraftedStaging(c, s.StateFolder, root.Path());
    const auto before = test_support::Snapshot(root.Path());
    const road_network::OpenResult opened = road_network::OpenNetwork(s);
    if (c.outcome == Outcome::Refused) {
      ASSERT_TRUE(opened.problem);
      EXPECT_FALSE(opened.roadsRead);
    } else {
      EXPECT_FALSE(opened.problem) << *opened.problem;
      EXPECT_TRUE(opened.roadsRead);
      EXPECT_EQ(opened.notes.leftovers,
                c.outcome == Outcome::Foreign ? std::vector<fs::path>{staging} : std::vector<fs::path>{});
    }
    EXPECT_EQ(test_support::Snapshot(root.Path()),
              c.outcome == Outcome::Finished ? test_support::AfterWellFormed(before, root.Path(), s.StateFolder,
                                                                             staging, test_support::SetKind::State)
                                             : before);
  }
}

}  // namespace
