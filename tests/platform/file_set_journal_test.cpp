// What a set's journal carries beyond its changes: the earlier sets of this
// user's it supersedes, gone with it at any kill; the folders its roll-forward
// moved aside, put back when the set cannot be finished; and the bound on its
// size, one for the writer and the reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_set.h"
#include "platform/files/set_journal.h"
#include "platform/files/user_key.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/folder_tree.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;
using test_support::FolderTree;

std::chrono::steady_clock::time_point Soon() { return std::chrono::steady_clock::now() + FolderLock::Wait(); }

std::string StagingName(int serial) {
  return ".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-" + std::to_string(serial);
}

std::optional<fs::path> CommittedStaging(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (FileSet::IsStagingName(e.path().filename().string()) && fs::exists(e.path() / ".journal")) return e.path();
  return std::nullopt;
}

class JournalTest : public ::testing::Test {
 protected:
  void TearDown() override { FileSet::StopAfterStepsForTesting(-1); }

  // The old set (a.csv, gone.csv) beside a file of no set, with a set of this
  // user's that cannot be finished: its staged a.csv changed after its seal.
  fs::path OldWithUnfinishable() {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    AtomicWriteFile(dir_ / "a.csv", "old a");
    AtomicWriteFile(dir_ / "gone.csv", "old gone");
    AtomicWriteFile(dir_ / "keep.txt", "not in the set");
    const fs::path own = dir_ / StagingName(1);
    fs::create_directory(own);
    AtomicWriteFile(own / "a.csv", "new a");
    const std::string line = test_support::JournalLine('F', "a.csv", "a.csv", own);
    AtomicWriteFile(own / "a.csv", "new A");
    AtomicWriteFile(own / ".journal",
                    test_support::SealedJournal(own, line + test_support::JournalLine('D', "", "gone.csv") + "end\n"));
    return own;
  }
  // A save of every target the unfinishable set names.
  void SaveOver() {
    FileSet set(dir_, test_support::AnyTarget());
    set.Write(dir_ / "a.csv", "newer a");
    set.Remove(dir_ / "gone.csv");
    set.Commit();
  }

  test_support::TempFolder temp_;
  const fs::path& dir_ = temp_.Path();
};

// A save that supersedes an unfinishable set of this user's, killed at any
// step and recovered (the recovery killed too, at any of its own steps),
// leaves the old set with the unfinishable one, as before the save, or the
// new set alone, which every opening reads: the new journal names the
// superseded set, and its roll-forward deletes it wherever it is carried out.
TEST_F(JournalTest, ASupersededSetGoesWithTheSaveAtAnyKill) {
  const Tree oldTree = {{"a.csv", "old a"}, {"gone.csv", "old gone"}, {"keep.txt", "not in the set"}};
  const Tree newTree = {{"a.csv", "newer a"}, {"keep.txt", "not in the set"}};
  OldWithUnfinishable();
  FileSet::StopAfterStepsForTesting(-1);
  SaveOver();
  EXPECT_EQ(FolderTree(dir_), newTree);
  const int steps = FileSet::StepsForTesting();
  int sawOld = 0, sawNew = 0;
  for (int k = 0; k < steps; ++k) {
    for (int j = -1;; ++j) {
      SCOPED_TRACE("killed after step " + std::to_string(k) + ", its recovery after step " + std::to_string(j));
      const fs::path own = OldWithUnfinishable();
      FileSet::StopAfterStepsForTesting(k);
      EXPECT_THROW(SaveOver(), SimulatedKill);
      bool killed = false;
      if (j >= 0) {
        FileSet::StopAfterStepsForTesting(j);
        try {
          (void)FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
        } catch (const SimulatedKill&) {
          killed = true;
        }
      }
      FileSet::StopAfterStepsForTesting(-1);
      const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
      const Tree after = FolderTree(dir_);
      if (ReadWholeFile(dir_ / "a.csv") == "newer a") {
        ++sawNew;
        EXPECT_TRUE(recovery.whole);
        EXPECT_TRUE(recovery.unfinished.empty());
        EXPECT_EQ(after, newTree);  // hidden folders included
      } else {
        ++sawOld;
        EXPECT_FALSE(recovery.whole);
        EXPECT_EQ(recovery.unfinished, std::vector<fs::path>{own});
        Tree expected = oldTree;
        for (const auto& [path, bytes] : after)
          if (path.rfind(own.filename().string(), 0) == 0) expected[path] = bytes;
        EXPECT_EQ(after, expected);
      }
      if (j >= 0 && !killed) break;
    }
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

// The superseded set is deleted only while it is the folder the journal
// recorded: a folder of that name made since is left as it is, and the
// set's own changes are carried out all the same. A list of the third form
// names nothing superseded: a line that does is not the program's.
TEST_F(JournalTest, OnlyTheRecordedFolderIsSuperseded) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the recorded folder" : "another folder of its name");
    const fs::path own = OldWithUnfinishable();
    const std::optional<set_journal::Identity> ownId = set_journal::IdentityOf(own);
    ASSERT_TRUE(ownId);
    if (!same) {
      fs::rename(own, dir_ / "moved");
      fs::create_directory(own);
      AtomicWriteFile(own / "other.txt", "not the set's");
    }
    const fs::path staging = dir_ / StagingName(2);
    fs::create_directory(staging);
    AtomicWriteFile(staging / "a.csv", "newer a");
    const std::string list = test_support::JournalLine('F', "a.csv", "a.csv", staging) +
                             test_support::JournalLine('D', "", "gone.csv") +
                             set_journal::FormatEntries({}, {{own.filename().string(), *ownId}});
    AtomicWriteFile(staging / ".journal", test_support::SealedJournal(staging, list));
    const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
    EXPECT_TRUE(recovery.whole);
    // The folder made since is no set's: told, and left.
    EXPECT_EQ(recovery.foreign, same ? std::vector<fs::path>{} : std::vector<fs::path>{own});
    EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "newer a");
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(fs::exists(own), !same);
    if (!same) {
      EXPECT_EQ(ReadWholeFile(own / "other.txt"), "not the set's");
    }
    fs::remove_all(dir_ / "moved");
  }
  const fs::path own = OldWithUnfinishable();
  const fs::path staging = dir_ / StagingName(2);
  fs::create_directory(staging);
  AtomicWriteFile(staging / "a.csv", "newer a");
  const std::string list = test_support::JournalLine('F', "a.csv", "a.csv", staging) +
                           set_journal::FormatEntries({}, {{own.filename().string(), *set_journal::IdentityOf(own)}});
  AtomicWriteFile(staging / ".journal", test_support::ThirdSealedJournal(staging, list));
  const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
  EXPECT_EQ(recovery.foreign, std::vector<fs::path>{staging});
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "old a");
}

// A set superseded by a committed one is never carried out, whichever the
// recovery meets first: the newer set, its changes carried out already (a
// kill before its staging folder went), stands, and the older goes with it.
TEST_F(JournalTest, ASupersededSetIsNeverCarriedOut) {
  for (const int older : {1, 2}) {
    SCOPED_TRACE("the older set's staging folder " + StagingName(older));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path old = dir_ / StagingName(older);
    const fs::path newer = dir_ / StagingName(3 - older);
    test_support::Put(old / "a.csv", "older a");
    AtomicWriteFile(old / ".journal",
                    test_support::SealedJournal(old, test_support::JournalLine('F', "a.csv", "a.csv", old) + "end\n"));
    test_support::Put(newer / "a.csv", "newer a");
    const std::string list = test_support::JournalLine('F', "a.csv", "a.csv", newer) +
                             set_journal::FormatEntries({}, {{old.filename().string(), *set_journal::IdentityOf(old)}});
    AtomicWriteFile(newer / ".journal", test_support::SealedJournal(newer, list));
    fs::rename(newer / "a.csv", dir_ / "a.csv");  // carried out already
    const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
    EXPECT_TRUE(recovery.whole);
    EXPECT_EQ(FolderTree(dir_), (Tree{{"a.csv", "newer a"}}));
  }
}

// A journal of the third form, as the previous version wrote it, is carried
// out whenever it was written.
TEST_F(JournalTest, AJournalOfTheThirdFormIsCarriedOut) {
  AtomicWriteFile(dir_ / "a.csv", "old a");
  fs::create_directories(dir_ / "state");
  AtomicWriteFile(dir_ / "state" / "x.csv", "old x");
  const fs::path staging = dir_ / StagingName(1);
  fs::create_directories(staging / "state");
  AtomicWriteFile(staging / "a.csv", "new a");
  AtomicWriteFile(staging / "state" / "x.csv", "new x");
  const std::string list = test_support::JournalLine('F', "a.csv", "a.csv", staging) +
                           test_support::JournalLine('R', "state", "state", staging) + "end\n";
  AtomicWriteFile(staging / ".journal", test_support::ThirdSealedJournal(staging, list));
  const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
  EXPECT_TRUE(recovery.whole);
  EXPECT_TRUE(recovery.foreign.empty());
  EXPECT_EQ(FolderTree(dir_), (Tree{{"a.csv", "new a"}, {"state", "<dir>"}, {"state/x.csv", "new x"}}));
}

// A staged folder killed between the two renames of its commit (its target
// moved aside into the staging folder, the new folder not yet in its place)
// and then changed, so the set cannot be finished: the recovery puts the old
// folder back where it was, so that deleting the staging folder loses none
// of it. Where its place was taken meanwhile it stays, named to be kept.
TEST_F(JournalTest, ARefusedSetPutsBackWhatItMovedAside) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "its place taken" : "its place empty");
    const fs::path set = dir_ / "set";
    std::optional<fs::path> staging;
    for (int k = 0; !staging; ++k) {
      ASSERT_LT(k, 100);
      fs::remove_all(dir_);
      fs::create_directories(set / "state");
      AtomicWriteFile(set / "state" / "x.csv", "old x");
      FileSet::StopAfterStepsForTesting(k);
      EXPECT_THROW(
          {
            FileSet s(set, test_support::AnyTarget());
            const fs::path built = s.StageFolder(set / "state");
            AtomicWriteFile(built / "x.csv", "new x");
            s.Commit();
          },
          SimulatedKill);
      const std::optional<fs::path> committed = CommittedStaging(set);
      if (committed && !fs::exists(set / "state") && fs::exists(*committed / ".old-state")) staging = committed;
    }
    FileSet::StopAfterStepsForTesting(-1);
    AtomicWriteFile(*staging / "state" / "x.csv", "evil x");
    if (taken) {
      fs::create_directories(set / "state");
      AtomicWriteFile(set / "state" / "made.csv", "made since");
    }
    const FileSet::Recovery recovery = FileSet::Recover(set, test_support::AnyTarget(), Soon());
    EXPECT_FALSE(recovery.whole);
    EXPECT_EQ(recovery.unfinished, std::vector<fs::path>{*staging});
    if (taken) {
      EXPECT_EQ(ReadWholeFile(set / "state" / "made.csv"), "made since");
      EXPECT_EQ(ReadWholeFile(*staging / ".old-state" / "x.csv"), "old x");
      ASSERT_EQ(recovery.kept.size(), 1u);
      EXPECT_EQ(recovery.kept[0].folder, *staging / ".old-state");
      EXPECT_EQ(recovery.kept[0].place, set / "state");
    } else {
      EXPECT_EQ(FolderTree(set / "state"), (Tree{{"x.csv", "old x"}}));
      EXPECT_FALSE(fs::exists(*staging / ".old-state"));
      EXPECT_TRUE(recovery.kept.empty());
    }
    // Recovered again, nothing changes.
    const FileSet::Recovery again = FileSet::Recover(set, test_support::AnyTarget(), Soon());
    EXPECT_FALSE(again.whole);
    EXPECT_EQ(again.kept.size(), recovery.kept.size());
  }
}

// A staged folder of 1,500 files, whose journal is longer than the 64 KiB
// the recovery once read, killed past its commit point, is carried out by
// the next recovery.
TEST_F(JournalTest, AStagedFolderOfManyFilesKilledPastItsCommitPointIsCarriedOut) {
  constexpr int kFiles = 1500;
  auto name = [](int k) { return "block_properties_table_" + std::to_string(10000 + k) + ".csv"; };
  std::optional<fs::path> staging;
  for (int k = 0; !staging; ++k) {
    ASSERT_LT(k, 100);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "state");
    AtomicWriteFile(dir_ / "state" / "x.csv", "old x");
    FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(
        {
          FileSet set(dir_, test_support::AnyTarget());
          const fs::path built = set.StageFolder(dir_ / "state");
          for (int f = 0; f < kFiles; ++f) test_support::Put(built / name(f), std::to_string(f));
          set.Commit();
        },
        SimulatedKill);
    staging = CommittedStaging(dir_);
  }
  FileSet::StopAfterStepsForTesting(-1);
  EXPECT_GT(fs::file_size(*staging / ".journal"), 64u * 1024u);
  const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
  EXPECT_TRUE(recovery.whole);
  EXPECT_TRUE(recovery.foreign.empty());
  EXPECT_FALSE(fs::exists(*staging));
  EXPECT_FALSE(fs::exists(dir_ / "state" / "x.csv"));
  EXPECT_EQ(ReadWholeFile(dir_ / "state" / name(0)), "0");
  EXPECT_EQ(ReadWholeFile(dir_ / "state" / name(kFiles - 1)), std::to_string(kFiles - 1));
}

// A set whose journal would be longer than any recovery reads is refused
// before its commit point, nothing changed; a journal of that length found
// in a staging folder is not the program's.
TEST_F(JournalTest, AJournalLongerThanTheReaderReadsIsNeverCommitted) {
  AtomicWriteFile(dir_ / "keep.txt", "old");
  const Tree before = FolderTree(dir_);
  {
    FileSet set(dir_, test_support::AnyTarget());
    // Lines of the longest names: more of them than the bound holds.
    const std::size_t lines = set_journal::kLargestJournal / (2 * 255) + 1;
    for (std::size_t k = 0; k < lines; ++k) {
      const std::string number = std::to_string(k);
      set.Write(dir_ / (number + std::string(255 - number.size(), 'x')), "");
    }
    try {
      set.Commit();
      ADD_FAILURE() << "committed";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("多すぎます"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(FolderTree(dir_), before);  // hidden folders included
  const fs::path staging = dir_ / StagingName(1);
  fs::create_directory(staging);
  AtomicWriteFile(staging / ".journal", std::string(set_journal::kLargestJournal + 1, 'F'));
  const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
  EXPECT_EQ(recovery.foreign, std::vector<fs::path>{staging});
}

}  // namespace
}  // namespace platform
