#include "platform/files/file_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class FileSetTest : public ::testing::Test {
 protected:
  void TearDown() override { FileSet::StopAfterStepsForTesting(-1); }

  // Old set: a.csv, b.csv, gone.csv and the folder "state" with one file.
  void WriteOld() {
    AtomicWriteFile(dir_ / "a.csv", "old a");
    AtomicWriteFile(dir_ / "b.csv", "old b");
    AtomicWriteFile(dir_ / "gone.csv", "old gone");
    AtomicWriteFile(dir_ / "keep.txt", "not in the set");
  }
  // New set: a.csv and b.csv replaced, c.csv added, gone.csv removed.
  void StageNew(FileSet& set) {
    set.Write(dir_ / "a.csv", "new a");
    AtomicWriteFile(set.StagingFolder() / "b.csv", "new b");  // as a store writer would
    set.Adopt(dir_ / "b.csv");
    set.Write(dir_ / "c.csv", std::vector<std::string>{"new", "", " c"});  // in pieces, one empty
    set.Remove(dir_ / "gone.csv");
  }
  // The old set alone in the folder, then the new one saved and killed after
  // `steps` steps.
  void SaveNewKilledAfter(int steps) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteOld();
    FileSet::StopAfterStepsForTesting(steps);
    EXPECT_THROW(
        {
          FileSet set(dir_, test_support::AnyTarget());
          StageNew(set);
          set.Commit();
        },
        SimulatedKill);
  }
  Tree OldTree() const {
    return {{"a.csv", "old a"}, {"b.csv", "old b"}, {"gone.csv", "old gone"}, {"keep.txt", "not in the set"}};
  }
  Tree NewTree() const {
    return {{"a.csv", "new a"}, {"b.csv", "new b"}, {"c.csv", "new c"}, {"keep.txt", "not in the set"}};
  }

  test_support::TempFolder temp_;
  const fs::path& dir_ = temp_.Path();
};

TEST_F(FileSetTest, CommitReplacesTheWholeSetAndLeavesNothingBehind) {
  WriteOld();
  {
    FileSet set(dir_, test_support::AnyTarget());
    StageNew(set);
    EXPECT_TRUE(FileSet::IsStagingName(set.StagingFolder().filename().string()));
    EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "old a");  // nothing changes before the commit
    set.Commit();
  }
  EXPECT_EQ(FolderTree(dir_), NewTree());
}

TEST_F(FileSetTest, KeepsThePermissionBitsOfAReplacedFile) {
  AtomicWriteFile(dir_ / "a.csv", "old");
  fs::permissions(dir_ / "a.csv", fs::perms::owner_read | fs::perms::owner_write);
  FileSet set(dir_, test_support::AnyTarget());
  set.Write(dir_ / "a.csv", "new");
  set.Commit();
  EXPECT_EQ(fs::status(dir_ / "a.csv").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileSetTest, ATargetThatCannotBeReplacedRefusesTheWholeSet) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& dir);
    const char* failed;  // the target the refusal names
    const char* says;    // the reason, in the user's words
  };
  const Case cases[] = {
      {"folder in place of the first file",
       [](const fs::path& d) { fs::remove(d / "a.csv"), fs::create_directory(d / "a.csv"); }, "a.csv", "フォルダです"},
      {"folder in place of a later file",
       [](const fs::path& d) { fs::remove(d / "b.csv"), fs::create_directory(d / "b.csv"); }, "b.csv", "フォルダです"},
      {"read-only later file", [](const fs::path& d) { fs::permissions(d / "b.csv", fs::perms::owner_read); }, "b.csv",
       "読み取り専用のファイルです"},
      {"folder in place of the removed file",
       [](const fs::path& d) { fs::remove(d / "gone.csv"), fs::create_directory(d / "gone.csv"); }, "gone.csv",
       "フォルダです"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteOld();
    c.spoil(dir_);
    const Tree before = FolderTree(dir_);
    FileSet set(dir_, test_support::AnyTarget());
    StageNew(set);
    try {
      set.Commit();
      ADD_FAILURE() << "committed";
    } catch (const FileError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("「" + PathText(dir_ / c.failed) + "」"), std::string::npos) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    EXPECT_EQ(set.FailedTarget(), dir_ / c.failed);
    EXPECT_EQ(FolderTree(dir_), before);
  }
}

// The commit applies the folder's rule as the recovery does: a set with a
// target the rule refuses changes nothing.
TEST_F(FileSetTest, ATargetTheRuleRefusesRefusesTheWholeSet) {
  WriteOld();
  const Tree before = FolderTree(dir_);
  FileSet set(dir_, [](const fs::path&, std::string_view name, SetChange) { return name != "c.csv"; });
  StageNew(set);
  EXPECT_THROW(set.Commit(), FileError);
  EXPECT_EQ(FolderTree(dir_), before);
}

// A named pipe in place of a target is refused by the commit, and the write
// before it (which gives back the cached pages of a replaced file) does not
// wait for a writer at the pipe's other end.
TEST_F(FileSetTest, ANamedPipeInPlaceOfATargetIsRefusedWithoutBeingOpened) {
  ASSERT_EQ(::mkfifo((dir_ / "a.csv").c_str(), 0644), 0);
  FileSet set(dir_, test_support::AnyTarget());
  set.Write(dir_ / "a.csv", "new a");
  EXPECT_THROW(set.Commit(), NotRegularFileError);
  EXPECT_TRUE(fs::is_fifo(dir_ / "a.csv"));
}

// A data file the user made a link inside the set's folder is written
// through and stays a link; a link that leads out of the folder (into a
// sub-folder, above it, absolute, through a chain, dangling) refuses the set.
TEST_F(FileSetTest, ALinkIsWrittenThroughWithinTheFolderOnly) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it names
    bool written;
  };
  const Case cases[] = {
      {"in the folder", {{"a.csv", "real-a.csv"}}, true},
      {"a chain in the folder", {{"a.csv", "b-link.csv"}, {"b-link.csv", "real-a.csv"}}, true},
      {"into a sub-folder", {{"a.csv", "sub/real-a.csv"}}, false},
      {"above the folder", {{"a.csv", "../outside.csv"}}, false},
      {"absolute", {{"a.csv", "@/outside.csv"}}, false},
      {"a chain out of the folder", {{"a.csv", "b-link.csv"}, {"b-link.csv", "../outside.csv"}}, false},
      {"dangling outside", {{"a.csv", "../missing.csv"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::TempFolder root;
    const fs::path set = root / "set";
    fs::create_directories(set / "sub");
    AtomicWriteFile(set / "real-a.csv", "old");
    AtomicWriteFile(set / "sub" / "real-a.csv", "old");
    AtomicWriteFile(root / "outside.csv", "outside");
    for (const auto& [link, to] : c.links)
      fs::create_symlink(to[0] == '@' ? root.Path() / to.substr(2) : fs::path(to), set / link);
    const auto before = test_support::Snapshot(root.Path());
    FileSet files(set, test_support::AnyTarget());
    files.Write(set / "a.csv", "new");
    if (c.written) {
      files.Commit();
      EXPECT_TRUE(fs::is_symlink(set / "a.csv"));
      EXPECT_EQ(ReadWholeFile(set / "real-a.csv"), "new");
    } else {
      EXPECT_THROW(files.Commit(), FileError);
      EXPECT_EQ(test_support::Snapshot(root.Path()), before);
    }
  }
}

// The journal names a linked file by the link's own name: a save killed past
// its commit point is finished through the link, which stays.
TEST_F(FileSetTest, AKilledSaveOfALinkedFileIsFinishedThroughTheLink) {
  fs::create_directories(dir_ / "set");
  auto run = [&] {
    FileSet set(dir_ / "set", test_support::AnyTarget());
    set.Write(dir_ / "set" / "a.csv", "new");
    set.Write(dir_ / "set" / "b.csv", "new b");
    set.Commit();
  };
  auto reset = [&] {
    fs::remove_all(dir_ / "set");
    fs::create_directories(dir_ / "set");
    AtomicWriteFile(dir_ / "set" / "real-a.csv", "old");
    fs::create_symlink("real-a.csv", dir_ / "set" / "a.csv");
  };
  reset();
  run();
  const int steps = FileSet::StepsForTesting();
  bool sawNew = false;
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    reset();
    FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(run(), SimulatedKill);
    const FileSet::Recovery recovery = FileSet::Recover(dir_ / "set", test_support::AnyTarget(), Soon());
    EXPECT_TRUE(recovery.whole);
    EXPECT_TRUE(recovery.foreign.empty());
    EXPECT_TRUE(fs::is_symlink(dir_ / "set" / "a.csv"));
    const std::string a = ReadWholeFile(dir_ / "set" / "real-a.csv");
    const bool isNew = fs::exists(dir_ / "set" / "b.csv");
    EXPECT_EQ(a, isNew ? "new" : "old");
    sawNew = sawNew || isNew;
    EXPECT_EQ(test_support::Snapshot(dir_ / "set").size(), isNew ? 3u : 2u);  // no staging folder left
  }
  EXPECT_TRUE(sawNew);
}

TEST_F(FileSetTest, DestroyedWithoutCommitLeavesTheOldSet) {
  WriteOld();
  {
    FileSet set(dir_, test_support::AnyTarget());
    StageNew(set);
  }
  EXPECT_EQ(FolderTree(dir_), OldTree());
}

// Written files stay open until the commit flushes them: whatever way the
// set ends, none of them is left open.
TEST_F(FileSetTest, StagedFilesAreClosedWhateverWayTheSetEnds) {
  auto openFiles = [] {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  struct Case {
    const char* name;
    void (*end)(FileSet& set, const fs::path& dir);
  };
  const Case cases[] = {
      {"committed", [](FileSet& set, const fs::path&) { set.Commit(); }},
      {"rolled back", [](FileSet& set, const fs::path&) { set.RollBack(); }},
      {"destroyed", [](FileSet&, const fs::path&) {}},
      {"refused at the commit",
       [](FileSet& set, const fs::path& dir) {
         fs::permissions(dir / "b.csv", fs::perms::owner_read);
         EXPECT_THROW(set.Commit(), FileError);
       }},
      {"killed while staging",
       [](FileSet& set, const fs::path& dir) {
         FileSet::StopAfterStepsForTesting(0);
         EXPECT_THROW(set.Write(dir / "d.csv", "new d"), SimulatedKill);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteOld();
    const int before = openFiles();
    {
      FileSet set(dir_, test_support::AnyTarget());
      StageNew(set);
      c.end(set, dir_);
    }
    FileSet::StopAfterStepsForTesting(-1);
    EXPECT_EQ(openFiles(), before);
  }
}

// A kill after every step of staging and commit, then the recovery the next
// open runs: the old set or the new one, and nothing else.
TEST_F(FileSetTest, AKillAtAnyStepRecoversToTheOldOrTheNewSet) {
  WriteOld();
  FileSet::StopAfterStepsForTesting(-1);
  {
    FileSet set(dir_, test_support::AnyTarget());
    StageNew(set);
    set.Commit();
  }
  const int steps = FileSet::StepsForTesting();
  ASSERT_GT(steps, 6);
  bool sawOld = false, sawNew = false;
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    SaveNewKilledAfter(k);
    EXPECT_TRUE(FileSet::Recover(dir_, test_support::AnyTarget(), Soon()).whole);
    const Tree after = FolderTree(dir_);
    EXPECT_TRUE(after == OldTree() || after == NewTree());
    sawOld = sawOld || after == OldTree();
    sawNew = sawNew || after == NewTree();
    // A second recovery (killed again during the first) changes nothing.
    EXPECT_TRUE(FileSet::Recover(dir_, test_support::AnyTarget(), Soon()).whole);
    EXPECT_EQ(FolderTree(dir_), after);
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

// A save killed at any step, then its recovery killed at any of its own: the
// recovery after that leaves the old set or the new one, and no staging
// folder.
TEST_F(FileSetTest, ARecoveryKilledAtAnyStepIsFinishedByTheNext) {
  WriteOld();
  FileSet::StopAfterStepsForTesting(-1);
  {
    FileSet set(dir_, test_support::AnyTarget());
    StageNew(set);
    set.Commit();
  }
  const int steps = FileSet::StepsForTesting();
  int recoveriesKilled = 0;
  for (int k = 0; k < steps; ++k) {
    for (int j = 0;; ++j) {
      SCOPED_TRACE("save killed after step " + std::to_string(k) + ", its recovery after step " + std::to_string(j));
      SaveNewKilledAfter(k);
      FileSet::StopAfterStepsForTesting(j);
      bool killed = false;
      try {
        (void)FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
      } catch (const SimulatedKill&) {
        killed = true;
      }
      FileSet::StopAfterStepsForTesting(-1);
      EXPECT_TRUE(FileSet::Recover(dir_, test_support::AnyTarget(), Soon()).whole);
      const Tree after = FolderTree(dir_);
      EXPECT_TRUE(after == OldTree() || after == NewTree());
      if (!killed) break;
      ++recoveriesKilled;
    }
  }
  EXPECT_GT(recoveriesKilled, steps);
}

TEST_F(FileSetTest, AStagedFolderReplacesItsTargetAtAnyKill) {
  const Tree oldTree = {{"state", "<dir>"}, {"state/x.csv", "old x"}, {"state/y.csv", "old y"}};
  const Tree newTree = {{"state", "<dir>"}, {"state/x.csv", "new x"}};
  auto run = [&] {
    FileSet set(dir_, test_support::AnyTarget());
    const fs::path built = set.StageFolder(dir_ / "state");
    AtomicWriteFile(built / "x.csv", "new x");
    set.Commit();
  };
  auto reset = [&] {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "state");
    AtomicWriteFile(dir_ / "state" / "x.csv", "old x");
    AtomicWriteFile(dir_ / "state" / "y.csv", "old y");
  };
  reset();
  FileSet::StopAfterStepsForTesting(-1);
  run();
  EXPECT_EQ(FolderTree(dir_), newTree);
  const int steps = FileSet::StepsForTesting();
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    reset();
    FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(run(), SimulatedKill);
    EXPECT_TRUE(FileSet::Recover(dir_, test_support::AnyTarget(), Soon()).whole);
    const Tree after = FolderTree(dir_);
    EXPECT_TRUE(after == oldTree || after == newTree);
  }
}

// A staging folder whose lock is held is its owner's, whatever process id its
// name carries: the folder is not whole while it is held; once the lock is
// free the set is taken.
TEST_F(FileSetTest, AStagingFolderIsTakenOnlyWhenItsLockIsFree) {
  WriteOld();
  const fs::path staging = dir_ / (".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-1");
  fs::create_directory(staging);
  AtomicWriteFile(staging / "a.csv", "new a");
  AtomicWriteFile(
      staging / ".journal",
      test_support::SealedJournal(staging, test_support::JournalLine('F', "a.csv", "a.csv", staging) + "end\n"));
  AtomicWriteFile(staging / ".lock", "");
  const int held = ::open((staging / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const FileSet::Recovery busy = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
  EXPECT_FALSE(busy.whole);
  EXPECT_TRUE(busy.busy);
  EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "old a");  // left to its owner
  ::close(held);
  EXPECT_TRUE(FileSet::Recover(dir_, test_support::AnyTarget(), Soon()).whole);
  EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "new a");
  EXPECT_FALSE(fs::exists(staging));
}

TEST_F(FileSetTest, RecoverLeavesOpenSetsAndLiveProcessesAlone) {
  WriteOld();
  FileSet set(dir_, test_support::AnyTarget());
  StageNew(set);
  // A set of a running process (pid 1 stands for one).
  const fs::path foreign = dir_ / ".varmo-set-1-0-0";
  fs::create_directory(foreign);
  EXPECT_TRUE(FileSet::Recover(dir_, test_support::AnyTarget(), Soon()).whole);
  EXPECT_TRUE(fs::exists(set.StagingFolder() / "a.csv"));
  EXPECT_TRUE(fs::exists(foreign));
  set.Commit();
  fs::remove(foreign);
  EXPECT_EQ(FolderTree(dir_), NewTree());
  EXPECT_FALSE(FileSet::IsStagingName("交差点.csv"));
  EXPECT_FALSE(FileSet::IsStagingName(".varmo-set-x"));
}

// A file whose pieces are made as it is written gets them one after the
// other; a maker that fails leaves nothing of its file, and the rest of the
// set is committed as it was staged.
TEST_F(FileSetTest, AFileOfPiecesMadeAsItIsWritten) {
  WriteOld();
  FileSet set(dir_, test_support::AnyTarget());
  StageNew(set);
  const std::vector<std::string> pieces = {"made", "", " as", " written"};
  std::size_t next = 0;
  set.WriteTogether(std::vector<FileSet::Staging>{{dir_ / "d.csv", [&]() -> std::optional<std::string_view> {
                                                     if (next == pieces.size()) return std::nullopt;
                                                     return pieces[next++];
                                                   }}});
  struct Failure {};
  int calls = 0;
  EXPECT_THROW(set.WriteTogether(std::vector<FileSet::Staging>{{dir_ / "e.csv",
                                                                [&]() -> std::optional<std::string_view> {
                                                                  if (++calls == 2) throw Failure{};
                                                                  return "begun";
                                                                }}}),
               Failure);
  EXPECT_FALSE(fs::exists(set.StagingFolder() / "e.csv"));
  set.Commit();
  Tree expected = NewTree();
  expected["d.csv"] = "made as written";
  EXPECT_EQ(FolderTree(dir_), expected);
}

// Files staged together are all staged, or none of them: a source that fails
// is passed on as it is, a file that cannot be written as StagingError naming
// it, and the set commits what it held before.
TEST_F(FileSetTest, FilesStagedTogetherAreStagedWholeOrNotAtAll) {
  WriteOld();
  FileSet set(dir_, test_support::AnyTarget());
  StageNew(set);
  const auto whole = [](std::string bytes) {
    return FileSet::PieceSource([bytes, given = false]() mutable -> std::optional<std::string_view> {
      if (given) return std::nullopt;
      given = true;
      return bytes;
    });
  };
  struct Failure {};
  const std::vector<FileSet::Staging> failing = {
      {dir_ / "d.csv", whole("d")},
      {dir_ / "e.csv", [&]() -> std::optional<std::string_view> { throw Failure{}; }},
      {dir_ / "f.csv", whole("f")}};
  EXPECT_THROW(set.WriteTogether(failing), Failure);
  // A file already in the staging folder cannot be written anew.
  AtomicWriteFile(set.StagingFolder() / "g.csv", "in the way");
  try {
    set.WriteTogether(std::vector<FileSet::Staging>{{dir_ / "d.csv", whole("d")}, {dir_ / "g.csv", whole("g")}});
    ADD_FAILURE() << "g.csv was written over what stands in its way";
  } catch (const StagingError& e) {
    EXPECT_EQ(e.Target(), dir_ / "g.csv");
  }
  fs::remove(set.StagingFolder() / "g.csv");
  for (const char* name : {"d.csv", "e.csv", "f.csv"}) EXPECT_FALSE(fs::exists(set.StagingFolder() / name)) << name;
  EXPECT_THROW(
      set.WriteTogether(std::vector<FileSet::Staging>{{dir_ / "h.csv", whole("1")}, {dir_ / "h.csv", whole("2")}}),
      FileError);
  set.WriteTogether(std::vector<FileSet::Staging>{{dir_ / "d.csv", whole("new d")}, {dir_ / "e.csv", whole("")}});
  set.Commit();
  Tree expected = NewTree();
  expected["d.csv"] = "new d";
  expected["e.csv"] = "";
  EXPECT_EQ(FolderTree(dir_), expected);
}

// The staging folder of a set that reached its commit point, when one stands
// in `dir` (its journal in place).
std::optional<fs::path> CommittedStaging(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (FileSet::IsStagingName(e.path().filename().string()) && fs::exists(e.path() / ".journal")) return e.path();
  return std::nullopt;
}

// A save stopped at any step (by a kill, or by a failure past its commit
// point: either leaves its staging folder to a closed set of this process)
// and then made again with other contents, the net generated anew, leaves
// the second save's files and no staging folder: the first is finished or
// rolled back before the second writes over it. A second save of part of
// the set writes over the first one's whole set.
TEST_F(FileSetTest, ASaveAfterAStoppedSaveLeavesNoStagingFolder) {
  WriteOld();
  FileSet::StopAfterStepsForTesting(-1);
  {
    FileSet set(dir_, test_support::AnyTarget());
    StageNew(set);
    set.Commit();
  }
  const int steps = FileSet::StepsForTesting();
  for (const bool wholeSet : {true, false}) {
    for (int k = 0; k < steps; ++k) {
      SCOPED_TRACE(std::string(wholeSet ? "the whole set" : "part of it") + " saved after a save stopped at step " +
                   std::to_string(k));
      SaveNewKilledAfter(k);
      // The first save's set is the new one once its journal is in place.
      const bool firstNew = CommittedStaging(dir_) || fs::exists(dir_ / "c.csv");
      {
        FileSet again(dir_, test_support::AnyTarget());
        again.Write(dir_ / "a.csv", "newer a");
        if (wholeSet) {
          again.Write(dir_ / "b.csv", "newer b");
          again.Write(dir_ / "c.csv", "newer c");
          again.Remove(dir_ / "gone.csv");
        }
        again.Commit();
      }
      Tree expected = wholeSet   ? Tree{{"b.csv", "newer b"}, {"c.csv", "newer c"}, {"keep.txt", "not in the set"}}
                      : firstNew ? NewTree()
                                 : OldTree();
      expected["a.csv"] = "newer a";
      EXPECT_EQ(FolderTree(dir_), expected);  // hidden folders included
      const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
      EXPECT_TRUE(recovery.whole);
      EXPECT_TRUE(recovery.foreign.empty());
    }
  }
}

// An earlier set of this user's that cannot be finished (a staged file
// changed since it was sealed) is deleted by a save that replaces or removes
// every target it names, past that save's commit point; a save of part of
// it leaves it for the openings to refuse. A staging folder not sealed with
// this user's key is left as it is by every save.
TEST_F(FileSetTest, ASaveClearsAnUnfinishableSetOfItsOwnOnlyWhenItReplacesAllOfIt) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "a save of all its targets" : "a save of part of them");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteOld();
    const fs::path own = dir_ / (".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-1");
    fs::create_directory(own);
    AtomicWriteFile(own / "a.csv", "new a");
    const std::string line = test_support::JournalLine('F', "a.csv", "a.csv", own);
    AtomicWriteFile(own / "a.csv", "new A");
    AtomicWriteFile(own / ".journal",
                    test_support::SealedJournal(own, line + test_support::JournalLine('D', "", "gone.csv") + "end\n"));
    const fs::path foreign = dir_ / (".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-2");
    fs::create_directory(foreign);
    AtomicWriteFile(foreign / "a.csv", "planted");
    AtomicWriteFile(foreign / ".journal", test_support::JournalLine('F', "a.csv", "a.csv", foreign) + "end\n");
    {
      FileSet set(dir_, test_support::AnyTarget());
      set.Write(dir_ / "a.csv", "newer a");
      if (all) set.Remove(dir_ / "gone.csv");
      set.Commit();
    }
    EXPECT_EQ(fs::exists(own), !all);
    EXPECT_EQ(ReadWholeFile(foreign / "a.csv"), "planted");
    EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "newer a");
    EXPECT_EQ(fs::exists(dir_ / "gone.csv"), !all);
    const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
    EXPECT_EQ(recovery.whole, all);
    EXPECT_EQ(recovery.unfinished, all ? std::vector<fs::path>{} : std::vector<fs::path>{own});
    EXPECT_EQ(recovery.foreign, std::vector<fs::path>{foreign});
  }
}

// What is carried out takes the mode and owner of the file it replaces, or
// the mode of a new file of the program: never what was set on the staged
// file after its seal.
TEST_F(FileSetTest, ACarriedOutFileTakesTheModeAndOwnerOfWhatItReplaces) {
  const bool root = ::geteuid() == 0;  // only then can owners be given
  std::optional<fs::path> staging;
  // Stopped at the commit point: the journal in place, nothing carried out.
  for (int k = 0; !staging; ++k) {
    ASSERT_LT(k, 100);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteOld();
    ASSERT_EQ(::chmod((dir_ / "a.csv").c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown((dir_ / "a.csv").c_str(), 1234, 5678), 0);
    }
    FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(
        {
          FileSet set(dir_, test_support::AnyTarget());
          set.Write(dir_ / "a.csv", "new a");
          set.Write(dir_ / "c.csv", "new c");
          set.Commit();
        },
        SimulatedKill);
    staging = CommittedStaging(dir_);
  }
  ASSERT_EQ(ReadWholeFile(dir_ / "a.csv"), "old a");
  for (const char* name : {"a.csv", "c.csv"}) {
    if (root) {
      ASSERT_EQ(::chown((*staging / name).c_str(), 4321, 4321), 0);
    }
    ASSERT_EQ(::chmod((*staging / name).c_str(), 04777), 0);
  }
  ASSERT_TRUE(FileSet::Recover(dir_, test_support::AnyTarget(), Soon()).whole);
  struct stat a {};
  struct stat c {};
  ASSERT_EQ(::stat((dir_ / "a.csv").c_str(), &a), 0);
  ASSERT_EQ(::stat((dir_ / "c.csv").c_str(), &c), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "new a");
  EXPECT_EQ(a.st_mode & 07777, 0640u);
  EXPECT_EQ(c.st_mode & 07777, NewFileMode());
  if (root) {
    EXPECT_EQ(a.st_uid, 1234u);
    EXPECT_EQ(a.st_gid, 5678u);
    EXPECT_EQ(c.st_uid, 0u);
  }
}

// The files of a staged folder are sealed with the set, each by its size and
// checksum: a folder whose files were changed after the seal is not carried
// out, and its target stays as it was.
TEST_F(FileSetTest, AStagedFolderChangedAfterItsSealIsRefused) {
  struct Alteration {
    const char* name;
    void (*alter)(const fs::path& built, const fs::path& dir);
  };
  const Alteration alterations[] = {
      {"unaltered", [](const fs::path&, const fs::path&) {}},
      {"a file changed", [](const fs::path& b, const fs::path&) { AtomicWriteFile(b / "x.csv", "evil x"); }},
      {"a file cut", [](const fs::path& b, const fs::path&) { fs::resize_file(b / "x.csv", 1); }},
      {"a file deleted", [](const fs::path& b, const fs::path&) { fs::remove(b / "y.csv"); }},
      {"a file planted", [](const fs::path& b, const fs::path&) { AtomicWriteFile(b / "z.csv", "z"); }},
      {"a file linked from outside",
       [](const fs::path& b, const fs::path& d) { fs::create_hard_link(b / "x.csv", d / "x-link"); }},
      {"a file made a link",
       [](const fs::path& b, const fs::path& d) {
         AtomicWriteFile(d / "x-elsewhere", "new x");
         fs::remove(b / "x.csv");
         fs::create_symlink(d / "x-elsewhere", b / "x.csv");
       }},
  };
  for (const Alteration& c : alterations) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "set" / "state");
    AtomicWriteFile(dir_ / "set" / "state" / "x.csv", "old x");
    std::optional<fs::path> staging;
    for (int k = 0; !staging; ++k) {
      ASSERT_LT(k, 100);
      FileSet::StopAfterStepsForTesting(k);
      EXPECT_THROW(
          {
            FileSet set(dir_ / "set", test_support::AnyTarget());
            const fs::path built = set.StageFolder(dir_ / "set" / "state");
            AtomicWriteFile(built / "x.csv", "new x");
            AtomicWriteFile(built / "y.csv", "new y");
            set.Commit();
          },
          SimulatedKill);
      staging = CommittedStaging(dir_ / "set");
      if (!staging) {
        ASSERT_TRUE(FileSet::Recover(dir_ / "set", test_support::AnyTarget(), Soon()).whole);
      }
    }
    c.alter(*staging / "state", dir_);
    const bool unaltered = std::string_view(c.name) == "unaltered";
    const FileSet::Recovery recovery = FileSet::Recover(dir_ / "set", test_support::AnyTarget(), Soon());
    EXPECT_EQ(recovery.whole, unaltered);
    EXPECT_EQ(ReadWholeFile(dir_ / "set" / "state" / "x.csv"), unaltered ? "new x" : "old x");
  }
}

}  // namespace
}  // namespace platform
