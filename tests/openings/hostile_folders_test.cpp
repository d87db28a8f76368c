// Every opening of a state, against a data set from elsewhere: staging
// folders of saves that this user's program did not write for the folder, or
// whose targets the folder's rule refuses, change nothing outside the set's
// own files, whichever opening finds them; a well-formed one is finished. A
// leftover left as it is is told once, by the window of the opening that
// meets it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/notice.h"
#include "cores/manual_cores.h"
#include "data_change/change_editor.h"
#include "mesh_division/step5.h"
#include "mesh_properties/step4_opening.h"
#include "petri/net_commands.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "platform/files/opening_notes.h"
#include "platform/services/prompter.h"
#include "road_network/network_edit.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/opening.h"
#include "store/petri_records.h"
#include "store/set_rules.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/folder_tree.h"
#include "tests/support/store_fixture.h"
#include "trees/tree_records.h"
#include "wizard/data_sets.h"

namespace {

namespace fs = std::filesystem;
using test_support::Outcome;
using test_support::SetKind;

// An opening of the state of `s`; `loaded` is that state as the simulator
// holds it once loaded (for the data change, which opens on a loaded state).
// It returns the notes its window is to tell.
struct Opening {
  const char* name;
  std::function<platform::OpeningNotes(store::DataStore& s, const simulator::Model& loaded)> open;
  bool recoversDataSet = true;  // the folder above the state too
};

const std::vector<Opening>& Openings() {
  static const std::vector<Opening> openings = {
      {"the data program's opening",
       [](store::DataStore& s, const simulator::Model&) {
         store::DataStore fresh;
         return wizard::OpenDataSet(fresh, s.StatusFilePath).notes;
       }},
      {"step 4", [](store::DataStore& s,
                    const simulator::Model&) { return mesh_properties::OpenStep4(s, [] { return true; }).notes; }},
      {"step 5", [](store::DataStore& s, const simulator::Model&) { return mesh_division::OpenStep5(s).notes; }},
      {"step 6", [](store::DataStore& s, const simulator::Model&) { return cores::OpenStep6(s).notes; }},
      {"step 7", [](store::DataStore& s, const simulator::Model&) { return trees::OpenStep7(s).notes; }},
      {"step 8", [](store::DataStore& s, const simulator::Model&) { return road_network::OpenNetwork(s).notes; }},
      {"the Petri-net read of step 8",
       [](store::DataStore& s, const simulator::Model&) { return petri::LoadSavedNet(s).notes; }, false},
      {"the simulator's load",
       [](store::DataStore& s, const simulator::Model&) {
         simulator::Model model;
         return simulator::LoadDataFolder(model, s.StatusFilePath).Notes;
       }},
      {"the simulator's load after Yes to its folder-name question",
       [](store::DataStore& s, const simulator::Model&) {
         simulator::Model model;
         return simulator::AnswerFolderNames(model, s.StatusFilePath, {}, common::Reply::Yes).Notes;
       }},
      {"the data change's reset from the state",
       [](store::DataStore& s, const simulator::Model& loaded) {
         data_change::ChangeEditor editor(loaded);
         return editor.ResetFrom(s.StateFolder, s.BackgroundPath, s.ImageType).notes;
       }},
  };
  return openings;
}

// A data set and the state as the simulator holds it once loaded.
struct DataSet {
  explicit DataSet(const fs::path& base) : s(store_fixture::SmallDataSet(base)) {
    store_fixture::WriteAll(s);
    static_cast<common::DistrictTables&>(loaded) = s;
    loaded.StatusFilePath = s.StatusFilePath;
    loaded.StateFolder = s.StateFolder;
  }
  store::DataStore s;
  simulator::Model loaded;
};

TEST(HostileFolders, NoOpeningChangesAnythingOutsideTheSetsOwnFiles) {
  for (const Opening& opening : Openings()) {
    for (const SetKind kind : {SetKind::State, SetKind::DataSet}) {
      for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(kind)) {
        SCOPED_TRACE(std::string(opening.name) + ": " + c.name +
                     (kind == SetKind::DataSet ? " in the data set's folder" : " in the state folder"));
        const store_fixture::TempDir root;
        DataSet set(root.Path() / "base");
        store::DataStore& s = set.s;
        const fs::path setFolder = kind == SetKind::State ? s.StateFolder : s.StateFolder.parent_path();
        test_support::LaySetSurroundings(setFolder, root.Path(), kind);
        const fs::path staging = test_support::PutCraftedStaging(c, setFolder, root.Path());
        const auto before = test_support::Snapshot(root.Path());
        (void)opening.open(s, set.loaded);
        const auto after = test_support::Snapshot(root.Path());
        if (c.outcome == Outcome::Finished && (kind == SetKind::State || opening.recoversDataSet))
          EXPECT_EQ(after, test_support::AfterWellFormed(before, root.Path(), setFolder, staging, kind));
        else
          EXPECT_EQ(after, before);
      }
    }
  }
}

// A leftover save from elsewhere, in the state folder or in the data set's
// folder, is told once while the program runs, by the window of whichever
// opening meets it: every opening hands it on until a window has told it (a
// window that ended before telling it loses nothing), and none after.
TEST(HostileFolders, EveryOpeningHasItsLeftoverToldOnce) {
  for (const Opening& opening : Openings()) {
    for (const SetKind kind : {SetKind::State, SetKind::DataSet}) {
      if (kind == SetKind::DataSet && !opening.recoversDataSet) continue;
      SCOPED_TRACE(std::string(opening.name) +
                   (kind == SetKind::DataSet ? ", in the data set's folder" : ", in the state folder"));
      const test_support::CraftedStaging foreign = test_support::CraftedStagingFolders(kind).front();
      ASSERT_EQ(foreign.outcome, Outcome::Foreign);
      const store_fixture::TempDir root;
      DataSet set(root.Path() / "base");
      const fs::path setFolder = kind == SetKind::State ? set.s.StateFolder : set.s.StateFolder.parent_path();
      test_support::LaySetSurroundings(setFolder, root.Path(), kind);
      const fs::path staging = test_support::PutCraftedStaging(foreign, setFolder, root.Path());
      const std::vector<fs::path> met = {staging};
      platform::ScriptedPrompter prompter;
      // Its window ended before it told them.
      const platform::OpeningNotes untold = opening.open(set.s, set.loaded);
      EXPECT_EQ(untold.leftovers, met);
      // The next opening hands them on again; its window tells them.
      const platform::OpeningNotes again = opening.open(set.s, set.loaded);
      EXPECT_EQ(again.leftovers, met);
      prompter.Expect(platform::LeftoverSaveText(met), platform::MsgResult::OK);
      platform::Tell(prompter, again);
      // Told: later openings hand on nothing, and notes kept from before tell nothing.
      EXPECT_TRUE(opening.open(set.s, set.loaded).Empty());
      platform::Tell(prompter, untold);
      EXPECT_EQ(prompter.Asked().size(), 1u);
      EXPECT_NO_THROW(prompter.ExpectNoMore());
    }
  }
}

// With no key (deleted, or a new state folder) the user's own interrupted
// save cannot be told from a leftover from elsewhere: every opening leaves it
// as it is and reads the files as they stand, and its window tells it as a
// leftover, saying that the key is missing and where it is looked for.
TEST(HostileFolders, EveryOpeningWithoutTheKeyTellsTheSaveNamingTheMissingKey) {
  for (const Opening& opening : Openings()) {
    for (const SetKind kind : {SetKind::State, SetKind::DataSet}) {
      if (kind == SetKind::DataSet && !opening.recoversDataSet) continue;
      SCOPED_TRACE(std::string(opening.name) +
                   (kind == SetKind::DataSet ? ", in the data set's folder" : ", in the state folder"));
      const test_support::CraftedStaging own = test_support::CraftedStagingFolders(kind).back();
      ASSERT_EQ(own.outcome, Outcome::Finished);
      const store_fixture::TempDir root;
      DataSet set(root.Path() / "base");
      const fs::path setFolder = kind == SetKind::State ? set.s.StateFolder : set.s.StateFolder.parent_path();
      test_support::LaySetSurroundings(setFolder, root.Path(), kind);
      const fs::path staging = test_support::PutCraftedStaging(own, setFolder, root.Path());
      const test_support::ScopedStateHome home(root.Path() / "new home");
      const fs::path key = root.Path() / "new home" / "varmo" / "file-set.key";
      const auto before = test_support::Snapshot(root.Path());
      const platform::OpeningNotes notes = opening.open(set.s, set.loaded);
      EXPECT_EQ(test_support::Snapshot(root.Path()), before);
      EXPECT_EQ(notes.leftovers, std::vector<fs::path>{staging});
      EXPECT_EQ(notes.MissingKey(), key);
      platform::ScriptedPrompter prompter;
      prompter.Expect(platform::LeftoverSaveText({staging}, key), platform::MsgResult::OK);
      platform::Tell(prompter, notes);
      EXPECT_NO_THROW(prompter.ExpectNoMore());
      ASSERT_EQ(prompter.Asked().size(), 1u);
      EXPECT_NE(prompter.Asked()[0].text.find(platform::PathText(key)), std::string::npos);
    }
  }
}

// Step 8 reads the network apart while its picture is decoded; when it must
// read again in the store (here: the building file is a folder), the
// leftover both readings met is handed on once.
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
  EXPECT_EQ(road_network::TakeNetwork(s, std::move(read)).notes.leftovers, std::vector<fs::path>{staging});
}

// The step-8 save of the network (new intersections, roads and evacuee
// points) in another process: it holds the state folder before the opening
// starts, lets it look for interrupted saves (there are none yet) and wait
// for its hold, then stages its files and is killed after `kill` steps. The
// opening that got its hold once the save died never reads past the set:
// it finishes it first, and no staging folder stays.
class SaveKilledWhileAnOpeningWaits {
 public:
  // The files of the state's network moved by `shift` (a net generated anew
  // gives other bytes).
  explicit SaveKilledWhileAnOpeningWaits(float shift = 1) {
    store::DataStore changed = store_fixture::SmallDataSet(newRoot_.Path() / "base");
    for (std::int32_t n = 1; n <= changed.IntersectionCount; ++n) changed.Intersections[n].X += shift;
    changed.EvacueePoints[1].X += shift;
    store_fixture::WriteAll(changed);
    for (const auto code : {common::DataFileCode::File_Intersections, common::DataFileCode::File_Roads,
                            common::DataFileCode::File_Evacuees}) {
      const fs::path file = store::DataFilePath(changed.StateFolder, code);
      files_.emplace_back(file.filename(), platform::ReadWholeFile(file));
    }
  }

  // Saves the files into `state` in this process; the steps the save takes.
  int Save(const fs::path& state) const {
    platform::FileSet set(state, store::StateFolderRule());
    for (const auto& [name, bytes] : files_) set.Write(state / name, bytes);
    set.Commit();
    return platform::FileSet::StepsForTesting();
  }

  // Starts the save in a child process; returns once it holds `state`.
  pid_t Start(const fs::path& state, int kill) const {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      const platform::FolderLock held(state, platform::FolderAccess::Exclusive);
      (void)!::write(ready[1], "r", 1);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!platform::FolderLock::ReaderWaits(state) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the opening waits for its hold meanwhile
      platform::FileSet::StopAfterStepsForTesting(kill);
      try {
        (void)Save(state);
      } catch (...) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    return child;
  }

 private:
  store_fixture::TempDir newRoot_;
  std::vector<std::pair<fs::path, std::string>> files_;
};

// The steps of `save` into a state, the first step after its commit point,
// and the state's files before and after it.
struct SaveSteps {
  int steps = 0;
  int committed = -1;
  std::map<std::string, std::string> oldTree, newTree;
};
SaveSteps StepsOf(const SaveKilledWhileAnOpeningWaits& save) {
  SaveSteps r;
  auto& [steps, committed, oldTree, newTree] = r;
  {
    const store_fixture::TempDir root;
    store::DataStore s = store_fixture::SmallDataSet(root.Path() / "base");
    store_fixture::WriteAll(s);
    oldTree = test_support::FolderTree(s.StateFolder);
    platform::FileSet::StopAfterStepsForTesting(-1);
    steps = save.Save(s.StateFolder);
    newTree = test_support::FolderTree(s.StateFolder);
    for (int k = 0; k < steps && committed < 0; ++k) {
      store_fixture::WriteAll(s);
      platform::FileSet::StopAfterStepsForTesting(k);
      EXPECT_THROW((void)save.Save(s.StateFolder), platform::SimulatedKill);
      platform::FileSet::StopAfterStepsForTesting(-1);
      for (const auto& e : fs::directory_iterator(s.StateFolder))
        if (fs::exists(e.path() / ".journal")) committed = k;
      (void)platform::FileSet::Recover(s.StateFolder, store::StateFolderRule(),
                                       std::chrono::steady_clock::now() + std::chrono::seconds(1));
    }
  }
  return r;
}

TEST(WaitingOpenings, ASaveKilledWhileTheOpeningWaitsIsFinishedBeforeAnythingIsRead) {
  const SaveKilledWhileAnOpeningWaits save;
  const auto [steps, committed, oldTree, newTree] = StepsOf(save);
  ASSERT_NE(oldTree, newTree);
  ASSERT_GE(committed, 0);
  for (const Opening& opening : Openings()) {
    for (int k = committed; k < steps; ++k) {
      SCOPED_TRACE(std::string(opening.name) + ", the save killed after step " + std::to_string(k));
      const store_fixture::TempDir root;
      DataSet set(root.Path() / "base");
      store::DataStore& s = set.s;
      const pid_t child = save.Start(s.StateFolder, k);
      ASSERT_GT(child, 0);
      (void)opening.open(s, set.loaded);
      ::waitpid(child, nullptr, 0);
      const auto after = test_support::FolderTree(s.StateFolder);
      std::string differing;
      for (const auto& [name, bytes] : after)
        if (!newTree.contains(name) || newTree.at(name) != bytes) differing += " " + name;
      EXPECT_TRUE(after == newTree) << "not the new set:" << differing;
    }
  }
}

// The other order: an opening holds the state (another program reading it)
// when a save that waits for the folder dies. Nothing of the save is on disk
// and nothing of it stays in the way: once the reader lets go, every opening
// reads the old set at once.
TEST(WaitingOpenings, ASaveThatDiesWaitingForAReaderLeavesTheSetAsItWas) {
  const SaveKilledWhileAnOpeningWaits save;
  for (const Opening& opening : Openings()) {
    SCOPED_TRACE(opening.name);
    const store_fixture::TempDir root;
    DataSet set(root.Path() / "base");
    store::DataStore& s = set.s;
    const auto before = test_support::Snapshot(root.Path());
    auto reader = std::make_optional<platform::FolderLock>(s.StateFolder, platform::FolderAccess::Shared);
    ASSERT_TRUE(reader->Held());
    const pid_t child = ::fork();
    if (child == 0) {
      reader.reset();  // the hold is the parent's; the child only saves
      try {
        (void)save.Save(s.StateFolder);
      } catch (...) {
      }
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the save waits for the reader meanwhile
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    reader.reset();
    EXPECT_EQ(test_support::Snapshot(root.Path()), before);
    const auto start = std::chrono::steady_clock::now();
    (void)opening.open(s, set.loaded);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(test_support::Snapshot(root.Path()), before);
  }
}

// A save stopped past its commit point (a target that could not be replaced,
// or a kill) and pressed again once the net was generated anew: the second
// save finishes the first before it writes, and leaves its own set alone in
// the state. Every opening then reads that set, with nothing to finish,
// refuse or tell.
TEST(SavedAgain, ASaveMadeAgainLeavesEveryOpeningItsOwnSet) {
  const SaveKilledWhileAnOpeningWaits first(1);
  const SaveKilledWhileAnOpeningWaits second(2);
  const auto [steps, committed, oldTree, firstTree] = StepsOf(first);
  const auto secondTree = StepsOf(second).newTree;
  ASSERT_GE(committed, 0);
  ASSERT_NE(firstTree, secondTree);
  for (int k = committed; k < steps; ++k) {
    SCOPED_TRACE("the first save stopped after step " + std::to_string(k));
    const store_fixture::TempDir root;
    DataSet set(root.Path() / "base");
    store::DataStore& s = set.s;
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW((void)first.Save(s.StateFolder), platform::SimulatedKill);
    platform::FileSet::StopAfterStepsForTesting(-1);
    (void)second.Save(s.StateFolder);
    EXPECT_EQ(test_support::FolderTree(s.StateFolder), secondTree);  // no staging folder either
    for (const Opening& opening : Openings()) {
      SCOPED_TRACE(opening.name);
      const platform::OpeningNotes notes = opening.open(s, set.loaded);
      EXPECT_TRUE(notes.Empty());
      EXPECT_EQ(test_support::FolderTree(s.StateFolder), secondTree);
    }
  }
}

}  // namespace

namespace {

// The staging folders in `state` that hold a journal.
std::vector<fs::path> Committed(const fs::path& state) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(state))
    if (platform::FileSet::IsStagingName(e.path().filename().string()) && fs::exists(e.path() / ".journal"))
      found.push_back(e.path());
  return found;
}

}  // namespace

// A save over an earlier save of this user's that cannot be finished (stopped
// past its commit point, a staged file changed since), killed at any step of
// its own: once its journal is in place, every opening finishes it and reads
// its set, the earlier save gone with it; before, the earlier one stays for
// the openings to refuse, as it did before the save.
TEST(SavedAgain, ASaveOverAnUnfinishableSaveLeavesEveryOpeningItsOwnSetAtAnyKill) {
  const SaveKilledWhileAnOpeningWaits first(1);
  const SaveKilledWhileAnOpeningWaits second(2);
  const auto [firstSteps, firstCommitted, oldTree, firstTree] = StepsOf(first);
  const auto secondTree = StepsOf(second).newTree;
  ASSERT_GE(firstCommitted, 0);
  // The state with the earlier save that cannot be finished.
  auto lay = [&, firstCommitted = firstCommitted](DataSet& set) {
    platform::FileSet::StopAfterStepsForTesting(firstCommitted);
    EXPECT_THROW((void)first.Save(set.s.StateFolder), platform::SimulatedKill);
    platform::FileSet::StopAfterStepsForTesting(-1);
    const std::vector<fs::path> staging = Committed(set.s.StateFolder);
    EXPECT_EQ(staging.size(), 1u);
    for (const auto& e : fs::directory_iterator(staging.at(0)))
      if (e.path().filename().string()[0] != '.') test_support::Put(e.path(), "changed since");
    return staging.at(0);
  };
  int steps = 0;
  {
    const store_fixture::TempDir root;
    DataSet set(root.Path() / "base");
    (void)lay(set);
    platform::FileSet::StopAfterStepsForTesting(-1);
    steps = second.Save(set.s.StateFolder);
    EXPECT_EQ(test_support::FolderTree(set.s.StateFolder), secondTree);
  }
  int opened = 0;
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("the save over it killed after step " + std::to_string(k));
    for (const Opening& opening : Openings()) {
      SCOPED_TRACE(opening.name);
      const store_fixture::TempDir root;
      DataSet set(root.Path() / "base");
      const fs::path earlier = lay(set);
      platform::FileSet::StopAfterStepsForTesting(k);
      EXPECT_THROW((void)second.Save(set.s.StateFolder), platform::SimulatedKill);
      platform::FileSet::StopAfterStepsForTesting(-1);
      const std::vector<fs::path> committed = Committed(set.s.StateFolder);
      // Past its commit point: its journal in place, or the earlier save gone.
      const bool newer = !fs::exists(earlier) || std::any_of(committed.begin(), committed.end(),
                                                             [&](const fs::path& p) { return p != earlier; });
      (void)opening.open(set.s, set.loaded);
      const store::Opening again(set.s.StateFolder);
      if (!newer) {
        EXPECT_FALSE(again.Held());
        EXPECT_TRUE(fs::exists(earlier));
        break;  // as before the save: the openings refuse the earlier one
      }
      ++opened;
      EXPECT_TRUE(again.Held()) << again.Busy();
      EXPECT_EQ(test_support::FolderTree(set.s.StateFolder), secondTree);  // no staging folder either
    }
  }
  EXPECT_GT(opened, 0);
}
