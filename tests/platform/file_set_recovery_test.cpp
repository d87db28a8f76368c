// The recovery of file sets judged by what their staging folders hold: only
// what this user's program wrote for the folder is carried out, earlier forms
// until their end, a folder stopped before anything was staged without its
// seal, and the user's own set met without the key is told as a leftover.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

class RecoveryTest : public ::testing::Test {
 protected:
  void TearDown() override { set_journal::SetEarlierFormsEndForTesting(std::nullopt); }

  // The old set: a.csv, b.csv and gone.csv, beside a file of no set.
  void WriteOld() {
    AtomicWriteFile(dir_ / "a.csv", "old a");
    AtomicWriteFile(dir_ / "b.csv", "old b");
    AtomicWriteFile(dir_ / "gone.csv", "old gone");
    AtomicWriteFile(dir_ / "keep.txt", "not in the set");
  }
  Tree OldTree() const {
    return {{"a.csv", "old a"}, {"b.csv", "old b"}, {"gone.csv", "old gone"}, {"keep.txt", "not in the set"}};
  }
  // The old set alone in the folder, with an empty staging folder of an
  // ended process.
  fs::path FreshStaging() {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteOld();
    const fs::path staging = dir_ / (".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-1");
    fs::create_directory(staging);
    return staging;
  }

  test_support::TempFolder temp_;
  const fs::path& dir_ = temp_.Path();
};

// A staging folder that is not this user's for this folder (a data set from
// elsewhere may carry one) changes nothing anywhere and is reported; one that
// is, but names a target the folder's rule or a link refuses, changes nothing
// either and leaves the folder not whole; a well-formed one is carried out
// within the set's folder.
TEST_F(RecoveryTest, RecoveryActsOnTheSetsOwnFolderOnly) {
  const platform::TargetRule stateRule = [](const fs::path&, std::string_view name, SetChange change) {
    return change != SetChange::Folder && name != "mine.txt";
  };
  const platform::TargetRule dataSetRule = [](const fs::path& folder, std::string_view name, SetChange change) {
    return change == SetChange::Folder && !fs::is_symlink(folder / std::string(name));
  };
  for (const auto kind : {test_support::SetKind::State, test_support::SetKind::DataSet}) {
    for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(kind)) {
      SCOPED_TRACE(c.name);
      const test_support::TempFolder root;
      const fs::path folder = root / "base" / "Sample" / "state";
      test_support::LaySetSurroundings(folder, root.Path(), kind);
      const fs::path staging = test_support::PutCraftedStaging(c, folder, root.Path());
      const auto before = test_support::Snapshot(root.Path());
      const FileSet::Recovery recovery =
          FileSet::Recover(folder, kind == test_support::SetKind::State ? stateRule : dataSetRule, Soon());
      switch (c.outcome) {
        case test_support::Outcome::Foreign: {
          EXPECT_EQ(test_support::Snapshot(root.Path()), before);
          EXPECT_EQ(recovery.foreign, std::vector<fs::path>{staging});
          const std::string text = LeftoverSaveText(recovery.foreign);
          EXPECT_NE(text.find(PathText(staging)), std::string::npos) << text;
          EXPECT_TRUE(recovery.whole);
          break;
        }
        case test_support::Outcome::Refused:
          EXPECT_EQ(test_support::Snapshot(root.Path()), before);
          EXPECT_TRUE(recovery.foreign.empty());
          EXPECT_FALSE(recovery.whole);
          EXPECT_FALSE(recovery.busy);
          break;
        case test_support::Outcome::Finished:
          EXPECT_EQ(test_support::Snapshot(root.Path()),
                    test_support::AfterWellFormed(before, root.Path(), folder, staging, kind));
          EXPECT_TRUE(recovery.foreign.empty());
          EXPECT_TRUE(recovery.whole);
          break;
      }
    }
  }
}

// A valid journal of this user's, moved with its folder on the same drive,
// is finished there; copied to another folder it is left as it is.
TEST_F(RecoveryTest, AMovedFolderIsFinishedACopyIsNot) {
  const test_support::CraftedStaging wellFormed =
      test_support::CraftedStagingFolders(test_support::SetKind::State).back();
  const test_support::TempFolder root;
  const fs::path folder = root / "set";
  test_support::LaySetSurroundings(folder, root.Path(), test_support::SetKind::State);
  const fs::path staging = test_support::PutCraftedStaging(wellFormed, folder, root.Path());
  fs::copy(folder, root / "copy", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::rename(folder, root / "moved");
  const FileSet::Recovery copy = FileSet::Recover(root / "copy", test_support::AnyTarget(), Soon());
  EXPECT_EQ(copy.foreign, std::vector<fs::path>{root / "copy" / staging.filename()});
  EXPECT_EQ(ReadWholeFile(root / "copy" / "建物＿形態(元ファイル).csv"), "old a");
  const FileSet::Recovery moved = FileSet::Recover(root / "moved", test_support::AnyTarget(), Soon());
  EXPECT_TRUE(moved.whole);
  EXPECT_TRUE(moved.foreign.empty());
  EXPECT_EQ(ReadWholeFile(root / "moved" / "建物＿形態(元ファイル).csv"), "new a");
  EXPECT_FALSE(fs::exists(root / "moved" / staging.filename()));
}

// The notice of many leftovers counts them and names the first few.
TEST(LeftoverSaveText, CountsAndNamesTheFirstFew) {
  std::vector<fs::path> many;
  for (int k = 0; k < 5000; ++k) many.push_back("/data/Town/.varmo-set-" + std::to_string(k) + "-0-1");
  const std::string text = LeftoverSaveText(many);
  EXPECT_LT(text.size(), 1000u);
  EXPECT_NE(text.find("5000 件"), std::string::npos);
  EXPECT_NE(text.find("/data/Town/.varmo-set-0-0-1"), std::string::npos);
  EXPECT_EQ(text.find("/data/Town/.varmo-set-4999-0-1"), std::string::npos);
}

// A staging folder stopped while its lock was put in place holds only
// ".lock.new", and nothing was staged in it yet: it is judged by its owner
// alone, as an empty one is, and removed once the owner is gone when the file
// holds no more than the form of a seal, whatever seal (nothing is compared
// with the key, and there need be none). A ".lock.new" beside other entries
// must hold this folder's whole seal. Anything else is a leftover left as it
// is.
TEST_F(RecoveryTest, AStagingFolderStoppedWhileItsLockWasMadeIsJudgedWithoutItsSeal) {
  namespace sj = set_journal;
  enum class Lock { Seal, Start, Nothing, OtherStart, OtherName, NoSeal, TooLong };
  const struct {
    const char* name;
    Lock lock;
    bool stagedFile = false;
    bool held = false;   // its owner at work, holding the lock
    bool noKey = false;  // no key in the state folder now
    bool removed = false;
  } cases[] = {
      {"the whole seal", Lock::Seal, false, false, false, true},
      {"the start of the seal", Lock::Start, false, false, false, true},
      {"nothing yet", Lock::Nothing, false, false, false, true},
      {"hex digits that do not start the seal", Lock::OtherStart, false, false, false, true},
      {"the seal of a staging folder of another name", Lock::OtherName, false, false, false, true},
      {"the whole seal, no key now", Lock::Seal, false, false, true, true},
      {"no seal", Lock::NoSeal, false, false, false, false},
      {"longer than a seal", Lock::TooLong, false, false, false, false},
      {"the whole seal, its owner at work", Lock::Seal, false, true, false, false},
      {"the whole seal, a staged file beside it", Lock::Seal, true, false, false, true},
      {"the start of the seal, a file beside it", Lock::Start, true, false, false, false},
      {"the seal of another name, a file beside it", Lock::OtherName, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path staging = FreshStaging();
    const std::string name = PathText(staging.filename());
    sj::Binding binding = sj::BindingOf(*sj::IdentityOf(dir_), *sj::IdentityOf(staging), name);
    const std::string seal = sj::LockSeal(UserKey(), binding);
    binding.stagingName = ".varmo-set-1-0-1";
    const std::string lock = c.lock == Lock::Seal         ? seal
                             : c.lock == Lock::Start      ? seal.substr(0, 10)
                             : c.lock == Lock::Nothing    ? std::string()
                             : c.lock == Lock::OtherStart ? (seal[0] == '0' ? "1" : "0") + seal.substr(1, 9)
                             : c.lock == Lock::OtherName  ? sj::LockSeal(UserKey(), binding)
                             : c.lock == Lock::NoSeal     ? std::string("not a seal")
                                                          : seal + "0";
    AtomicWriteFile(staging / ".lock.new", lock);
    if (c.stagedFile) AtomicWriteFile(staging / "a.csv", "new a");
    const int held = c.held ? ::open((staging / ".lock.new").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.held) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    std::optional<test_support::ScopedStateHome> home;
    if (c.noKey) home.emplace(temp_ / "no key");
    const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
    home.reset();
    if (held >= 0) ::close(held);
    EXPECT_TRUE(recovery.whole);
    EXPECT_EQ(fs::exists(staging), !c.removed);
    const bool left = !c.removed && !c.held;
    EXPECT_EQ(recovery.foreign, left ? std::vector<fs::path>{staging} : std::vector<fs::path>{});
    EXPECT_EQ(ReadWholeFile(dir_ / "a.csv"), "old a");
  }
}

// A seal of the previous version's form is taken only on a journal or lock
// last changed before that form's end: its journal is finished as that
// version did (a staged file that is gone counts as moved), its lock lets its
// staging folder be deleted. Written since the end, both are leftovers, left
// as they are.
TEST_F(RecoveryTest, SealsOfTheEarlierFormAreTakenUntilTheirEnd) {
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  for (const bool beforeEnd : {true, false}) {
    for (const bool journal : {true, false}) {
      SCOPED_TRACE(std::string(journal ? "a journal" : "a lock") + (beforeEnd ? " before the end" : " after it"));
      const fs::path staging = FreshStaging();
      AtomicWriteFile(staging / "a.csv", "new a");
      if (journal) {
        // b.csv's staged file is gone: the earlier form does not say what it held.
        const std::string list = "F 5:a.csv 5:a.csv\nF 5:b.csv 5:b.csv\nD 8:gone.csv\nend\n";
        AtomicWriteFile(staging / ".journal", test_support::EarlierSealedJournal(staging, list));
      } else {
        AtomicWriteFile(staging / ".lock", test_support::EarlierLockSeal(staging));
      }
      // The real end lies before any file a test makes.
      set_journal::SetEarlierFormsEndForTesting(beforeEnd ? std::optional(now + 3600) : std::nullopt);
      const Tree before = FolderTree(dir_);
      const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
      EXPECT_TRUE(recovery.whole);
      if (!beforeEnd) {
        EXPECT_EQ(recovery.foreign, std::vector<fs::path>{staging});
        EXPECT_EQ(FolderTree(dir_), before);
      } else if (journal) {
        EXPECT_TRUE(recovery.foreign.empty());
        EXPECT_EQ(FolderTree(dir_), (Tree{{"a.csv", "new a"}, {"b.csv", "old b"}, {"keep.txt", "not in the set"}}));
      } else {
        EXPECT_TRUE(recovery.foreign.empty());
        EXPECT_EQ(FolderTree(dir_), OldTree());
      }
    }
  }
}

// A journal of the second form, which recorded a staged folder by its
// identity alone, is finished as that version did (the folder taken as it
// stands) when it was last changed before that form's end; written since, it
// is a leftover, left as it is.
TEST_F(RecoveryTest, AStagedFolderOfTheSecondFormIsTakenUntilItsEnd) {
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  for (const bool beforeEnd : {true, false}) {
    SCOPED_TRACE(beforeEnd ? "before the end" : "after it");
    const fs::path staging = FreshStaging();
    fs::create_directories(dir_ / "state");
    AtomicWriteFile(dir_ / "state" / "x.csv", "old x");
    fs::create_directory(staging / "d");
    AtomicWriteFile(staging / "d" / "x.csv", "new x");
    const set_journal::Identity id = *set_journal::IdentityOf(staging / "d");
    const std::string list = "R 1:d 5:state " + std::to_string(std::to_string(id.device).size()) + ":" +
                             std::to_string(id.device) + " " + std::to_string(std::to_string(id.inode).size()) + ":" +
                             std::to_string(id.inode) + "\nend\n";
    AtomicWriteFile(staging / ".journal", test_support::SecondSealedJournal(staging, list));
    set_journal::SetEarlierFormsEndForTesting(beforeEnd ? std::optional(now + 3600) : std::nullopt);
    const FileSet::Recovery recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
    EXPECT_TRUE(recovery.whole);
    EXPECT_EQ(recovery.foreign, beforeEnd ? std::vector<fs::path>{} : std::vector<fs::path>{staging});
    EXPECT_EQ(ReadWholeFile(dir_ / "state" / "x.csv"), beforeEnd ? "new x" : "old x");
  }
}

// While there is no key (deleted, or a new state folder) a set of the user's
// own cannot be told from a leftover from elsewhere: it is left as it is and
// reported as one that may be the user's, with where the key is looked for,
// and its notice says that the key is missing and where it belongs. Put back,
// the key finishes it. What is not of the program's form is a plain leftover.
TEST_F(RecoveryTest, WithoutAKeyTheUsersOwnSetIsALeftoverThatNamesTheMissingKey) {
  const struct {
    const char* name;
    void (*fill)(const fs::path& staging);
    bool keyless;
  } cases[] = {
      {"a sealed journal",
       [](const fs::path& s) {
         AtomicWriteFile(s / "a.csv", "new a");
         AtomicWriteFile(s / ".journal",
                         test_support::SealedJournal(s, test_support::JournalLine('F', "a.csv", "a.csv", s) + "end\n"));
       },
       true},
      {"a sealed lock, nothing committed",
       [](const fs::path& s) {
         AtomicWriteFile(s / "a.csv", "new a");
         AtomicWriteFile(s / ".lock",
                         set_journal::LockSeal(
                             UserKey(), set_journal::BindingOf(*set_journal::IdentityOf(s.parent_path()),
                                                               *set_journal::IdentityOf(s), PathText(s.filename()))));
       },
       true},
      {"a journal of no form", [](const fs::path& s) { AtomicWriteFile(s / ".journal", "not a journal"); }, false},
      {"a lock of no form", [](const fs::path& s) { AtomicWriteFile(s / ".lock", "not a seal"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path staging = FreshStaging();
    c.fill(staging);
    const Tree before = FolderTree(dir_);
    FileSet::Recovery recovery;
    {
      const test_support::ScopedStateHome home(temp_ / "new home");
      recovery = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
    }
    EXPECT_TRUE(recovery.whole);
    EXPECT_EQ(FolderTree(dir_), before);
    EXPECT_EQ(recovery.foreign, std::vector<fs::path>{staging});
    EXPECT_EQ(recovery.keyless, c.keyless ? std::vector<fs::path>{staging} : std::vector<fs::path>{});
    if (!c.keyless) continue;
    const fs::path key = temp_ / "new home" / "varmo" / "file-set.key";
    EXPECT_EQ(recovery.keyFile, key);
    const std::string told = LeftoverSaveText(recovery.foreign, recovery.keyFile);
    for (const std::string& said : {std::string("鍵が見つかりません"), PathText(key), PathText(staging)})
      EXPECT_NE(told.find(said), std::string::npos) << told;
    EXPECT_EQ(LeftoverSaveText(recovery.foreign).find("鍵"), std::string::npos);
    // The key where it was: the set is this user's again.
    const FileSet::Recovery again = FileSet::Recover(dir_, test_support::AnyTarget(), Soon());
    EXPECT_TRUE(again.whole);
    EXPECT_TRUE(again.foreign.empty());
    EXPECT_FALSE(fs::exists(staging));
  }
}

}  // namespace
}  // namespace platform
