// Openings beside saves: an opening waits for a save of its folders in
// progress, in another process or not, and never reads a set half-saved.
#include "store/opening.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "store/set_rules.h"
#include "store/table_files.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OpeningBesideSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(state_);
    platform::AtomicWriteFile(state_ / "a.csv", "0");
    platform::AtomicWriteFile(state_ / "b.csv", "0");
  }
  void TearDown() override { platform::FolderLock::SetWaitForTesting(-1ms); }

  // Runs `work` in a child process; it reports on `ready` once under way.
  template <class Work>
  pid_t Child(Work work) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      try {
        work(ready[1]);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    return child;
  }
  static int ExitOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test_support::TempFolder root_;
  fs::path state_ = root_ / "Town" / "初期状態";
};

// Another process saves a set of two files that carry the same number, over
// and over; openings beside it read both files (slowly) each time.
TEST_F(OpeningBesideSaves, NoOpeningReadsTwoSavesMixedOrIsRefused) {
  const fs::path state = state_;
  const pid_t child = Child([&state](int ready) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    for (int n = 1; std::chrono::steady_clock::now() < end; ++n) {
      platform::FileSet set(state, test_support::AnyTarget());
      set.Write(state / "a.csv", std::to_string(n));
      set.Write(state / "b.csv", std::to_string(n));
      set.Commit();
      if (n == 1) (void)!::write(ready, "r", 1);
    }
  });
  int reads = 0, mixed = 0, refused = 0;
  while (::waitpid(child, nullptr, WNOHANG) == 0) {
    const store::Opening opening(state_);
    if (!opening.Held()) {
      ++refused;
      continue;
    }
    const std::string a = platform::ReadWholeFile(state_ / "a.csv");
    std::this_thread::sleep_for(1ms);
    const std::string b = platform::ReadWholeFile(state_ / "b.csv");
    ++reads;
    if (a != b) ++mixed;
  }
  EXPECT_GT(reads, 10);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(refused, 0);
}

// A save of another process that holds the folder: the opening waits for it,
// and says so (reading nothing) only once it lasted longer than the wait.
TEST_F(OpeningBesideSaves, WaitsForASaveAndSaysSoWhenItLastsTooLong) {
  const fs::path state = state_;
  auto holdFor = [&state](std::chrono::milliseconds time) {
    return [&state, time](int ready) {
      const platform::FolderLock save(state, platform::FolderAccess::Exclusive);
      (void)!::write(ready, "r", 1);
      std::this_thread::sleep_for(time);
    };
  };
  platform::FolderLock::SetWaitForTesting(100ms);
  pid_t child = Child(holdFor(2s));
  {
    const store::Opening opening(state_);
    EXPECT_FALSE(opening.Held());
    EXPECT_NE(opening.Busy().find("他のプログラムがこのデータを保存しています"), std::string::npos);
    EXPECT_NE(opening.Busy().find(platform::PathText(state_)), std::string::npos);
  }
  ::kill(child, SIGKILL);
  ExitOf(child);

  platform::FolderLock::SetWaitForTesting(-1ms);  // the usual wait, a few seconds
  child = Child(holdFor(500ms));
  const auto start = std::chrono::steady_clock::now();
  {
    const store::Opening opening(state_);
    EXPECT_TRUE(opening.Held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  }
  EXPECT_EQ(ExitOf(child), 0);
}

// Within one process an opening during its own save (or nested saves) never
// waits for itself.
TEST_F(OpeningBesideSaves, AProcessNeverWaitsForItself) {
  platform::FolderLock::SetWaitForTesting(100ms);
  platform::FileSet save(state_, test_support::AnyTarget());
  save.Write(state_ / "a.csv", "1");
  {
    const store::Opening opening(state_);
    EXPECT_TRUE(opening.Held());
    platform::FileSet nested(state_, test_support::AnyTarget());
    nested.Write(state_ / "c.csv", "c");
    nested.Commit();
  }
  save.Write(state_ / "b.csv", "1");
  save.Commit();
  // Let go at the end: another process takes the folder at once.
  const fs::path state = state_;
  const pid_t child = Child([&state](int ready) {
    const platform::FolderLock other(state, platform::FolderAccess::Exclusive);
    if (!other.Held()) ::_exit(3);
    (void)!::write(ready, "r", 1);
  });
  EXPECT_EQ(ExitOf(child), 0);
  EXPECT_EQ(platform::ReadWholeFile(state_ / "c.csv"), "c");
}

// A reader that holds the folder (stopped right after taking its hold, say)
// keeps every save out: the save writes nothing and says which data is held.
TEST_F(OpeningBesideSaves, ASaveNeverWritesWithoutItsHold) {
  const fs::path state = state_;
  platform::FolderLock::SetWaitForTesting(100ms);
  const pid_t reader = Child([&state](int ready) {
    const platform::FolderLock reading(state, platform::FolderAccess::Shared);
    (void)!::write(ready, "r", 1);
    std::this_thread::sleep_for(10s);
  });
  const auto before = test_support::Snapshot(root_.Path());
  try {
    platform::FileSet set(state_, test_support::AnyTarget());
    set.Write(state_ / "a.csv", "1");
    set.Commit();
    ADD_FAILURE() << "saved beside a reader";
  } catch (const platform::FolderBusyError& e) {
    EXPECT_NE(std::string(e.what()).find(platform::PathText(state_)), std::string::npos) << e.what();
  }
  EXPECT_EQ(test_support::Snapshot(root_.Path()), before);
  ::kill(reader, SIGKILL);
  ExitOf(reader);
}

// A save killed past its commit point while a reader holds the folder: the
// next opening cannot finish it now, says so and reads nothing; once the
// reader has gone, the opening finishes it.
TEST_F(OpeningBesideSaves, AnOpeningNeverReadsASetItCouldNotFinish) {
  platform::FolderLock::SetWaitForTesting(100ms);
  const fs::path state = state_;
  // Names a save writes in a state folder: the opening's recovery allows them.
  platform::AtomicWriteFile(state_ / "x.Ndata", "0");
  platform::AtomicWriteFile(state_ / "x.Sdata", "0");
  const int steps = [&] {
    platform::FileSet::StopAfterStepsForTesting(-1);
    platform::FileSet set(state_, store::StateFolderRule());
    set.Write(state_ / "x.Ndata", "0");
    set.Write(state_ / "x.Sdata", "0");
    set.Commit();
    return platform::FileSet::StepsForTesting();
  }();
  // Killed right after the rename of its journal, the commit point.
  bool found = false;
  for (int k = 0; k < steps && !found; ++k) {
    platform::FileSet::StopAfterStepsForTesting(k);
    try {
      platform::FileSet set(state_, store::StateFolderRule());
      set.Write(state_ / "x.Ndata", "1");
      set.Write(state_ / "x.Sdata", "1");
      set.Commit();
    } catch (const platform::SimulatedKill&) {
    }
    platform::FileSet::StopAfterStepsForTesting(-1);
    bool journal = false;
    for (const auto& e : fs::directory_iterator(state_)) journal = journal || fs::exists(e.path() / ".journal");
    if (journal && platform::ReadWholeFile(state_ / "x.Ndata") == "0") found = true;
    if (!found) {
      const store::Opening clean(state_);  // finishes it: try the next step
      platform::AtomicWriteFile(state_ / "x.Ndata", "0");
      platform::AtomicWriteFile(state_ / "x.Sdata", "0");
    }
  }
  ASSERT_TRUE(found);
  const pid_t reader = Child([&state](int ready) {
    const platform::FolderLock reading(state, platform::FolderAccess::Shared);
    (void)!::write(ready, "r", 1);
    std::this_thread::sleep_for(10s);
  });
  {
    const store::Opening opening(state_);
    EXPECT_FALSE(opening.Held());
    EXPECT_NE(opening.Busy().find(platform::PathText(state_)), std::string::npos);
    EXPECT_EQ(platform::ReadWholeFile(state_ / "x.Ndata"), "0");
  }
  ::kill(reader, SIGKILL);
  ExitOf(reader);
  const store::Opening opening(state_);
  EXPECT_TRUE(opening.Held()) << opening.Busy();
  EXPECT_EQ(platform::ReadWholeFile(state_ / "x.Ndata"), "1");
  EXPECT_EQ(platform::ReadWholeFile(state_ / "x.Sdata"), "1");
}

// The recovery's wait and the hold's wait are one: an opening beside a
// pending set whose folder another program holds gives up after one wait.
TEST_F(OpeningBesideSaves, OneWaitBoundsTheWholeOpening) {
  platform::FolderLock::SetWaitForTesting(400ms);
  const fs::path staging = state_ / (".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-1");
  fs::create_directory(staging);
  platform::AtomicWriteFile(staging / ".journal", test_support::SealedJournal(staging, "D 5:c.csv\nend\n"));
  const fs::path state = state_;
  const pid_t saver = Child([&state](int ready) {
    const platform::FolderLock save(state, platform::FolderAccess::Exclusive);
    (void)!::write(ready, "r", 1);
    std::this_thread::sleep_for(10s);
  });
  const auto start = std::chrono::steady_clock::now();
  {
    const store::Opening opening(state_);
    EXPECT_FALSE(opening.Held());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 700ms);
  ::kill(saver, SIGKILL);
  ExitOf(saver);
}

// Saves that follow each other without a pause: a waiting reader is let in
// between two of them.
TEST_F(OpeningBesideSaves, AWaitingReaderIsLetInBetweenTwoSaves) {
  const fs::path state = state_;
  const pid_t saver = Child([&state](int ready) {
    const auto end = std::chrono::steady_clock::now() + 4s;
    bool told = false;
    while (std::chrono::steady_clock::now() < end) {
      const platform::FolderLock save(state, platform::FolderAccess::Exclusive);
      if (!save.Held()) continue;
      if (!told) {
        (void)!::write(ready, "r", 1);
        told = true;
      }
      std::this_thread::sleep_for(150ms);
    }
  });
  platform::FolderLock::SetWaitForTesting(1s);
  int refused = 0;
  for (int k = 0; k < 8; ++k) {
    const store::Opening opening(state_);
    if (!opening.Held()) ++refused;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(refused, 0);
  ::kill(saver, SIGKILL);
  ExitOf(saver);
}

// Rebuilds of another state of the data set, one right after the other,
// each holding the data set's folder a while: an opening of a state of that
// data set waits for the rebuild under way at most, never for the next one.
TEST_F(OpeningBesideSaves, EveryOpeningGetsInBesideALoopOfRebuilds) {
  common::DataStatus status;
  status.DataName = "Town";
  status.StateName = "初期状態";
  store::WriteStatusFile(state_ / "データ作成状況.csv", status);
  const fs::path dataSet = state_.parent_path();
  const pid_t rebuilds = Child([&dataSet](int ready) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    for (int n = 1; std::chrono::steady_clock::now() < end; ++n) {
      platform::FileSet set(dataSet, test_support::AnyTarget());
      const fs::path built = set.StageFolder(dataSet / "変更1");
      platform::AtomicWriteFile(built / "a.csv", std::to_string(n));
      if (n == 1) (void)!::write(ready, "r", 1);
      std::this_thread::sleep_for(40ms);
      set.Commit();
    }
  });
  // Long enough for one rebuild, with room to spare for a slow disk or a
  // loaded machine (a commit's flushes can take a few hundred ms there), and
  // far shorter than the loop of rebuilds: an opening that waited for the
  // next rebuild too would still be refused.
  platform::FolderLock::SetWaitForTesting(1s);
  int openings = 0, refused = 0;
  while (::waitpid(rebuilds, nullptr, WNOHANG) == 0) {
    const store::Opening opening(state_);
    ++openings;
    if (!opening.Held()) ++refused;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(openings, 10);
  EXPECT_EQ(refused, 0) << "of " << openings;
}

// A state unpacked into an ordinary folder, beside a set of this user's in
// that folder: the folder is not the state's data set's and is never touched.
TEST(OpeningAboveAState, AnOrdinaryFolderIsNeverRecovered) {
  const test_support::TempFolder root;
  const fs::path downloads = root / "Downloads";
  const fs::path state = downloads / "初期状態";
  fs::create_directories(state);
  common::DataStatus status;
  status.DataName = "Town";
  status.StateName = "初期状態";
  store::WriteStatusFile(state / "データ作成状況.csv", status);
  platform::AtomicWriteFile(downloads / "mine.txt", "mine");
  fs::create_directories(downloads / "docs");
  platform::AtomicWriteFile(downloads / "docs" / "a.txt", "a");
  const fs::path staging = downloads / (".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-1");
  fs::create_directories(staging / "d");
  platform::AtomicWriteFile(
      staging / ".journal",
      test_support::SealedJournal(staging, test_support::JournalLine('R', "d", "docs", staging) + "end\n"));
  const auto before = test_support::Snapshot(root.Path());
  {
    const store::Opening opening(state);
    EXPECT_TRUE(opening.Held());
    EXPECT_TRUE(opening.Notes().Empty());
  }
  EXPECT_EQ(test_support::Snapshot(root.Path()), before);
  EXPECT_FALSE(store::IsDataSetFolderOf(downloads, state));
}

}  // namespace

// A rebuild of a state killed between its two renames (the old state moved
// aside into the staging folder, the new one not yet in its place) and then
// refused (a staged file changed since its seal): the opening puts the old
// state back, so that deleting the working folder, as its box advises, loses
// none of the user's data. Where the state's place was taken meanwhile, the
// box names the old state as the folder to move back and keep.
TEST(OpeningAboveAState, ARefusedRebuildLeavesTheOldStateWhereItWas) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "its place taken" : "its place empty");
    const test_support::TempFolder root;
    const fs::path dataSet = root / "Town";
    const fs::path state = dataSet / "初期状態";
    fs::create_directories(state);
    common::DataStatus status;
    status.DataName = "Town";
    status.StateName = "初期状態";
    store::WriteStatusFile(state / "データ作成状況.csv", status);
    const fs::path staging = dataSet / (".varmo-set-" + std::to_string(test_support::EndedProcessId()) + "-0-1");
    test_support::Put(staging / "変更1" / "x.csv", "new x");
    platform::AtomicWriteFile(
        staging / ".journal",
        test_support::SealedJournal(staging, test_support::JournalLine('R', "変更1", "変更1", staging) + "end\n"));
    test_support::Put(staging / ".old-変更1" / "x.csv", "old x");
    test_support::Put(staging / "変更1" / "x.csv", "evil x");
    if (taken) test_support::Put(dataSet / "変更1" / "made.csv", "made since");
    std::string busy;
    {
      const store::Opening opening(state);
      EXPECT_FALSE(opening.Held());
      busy = opening.Busy();
    }
    const fs::path aside = staging / ".old-変更1";
    EXPECT_NE(busy.find(platform::PathText(staging)), std::string::npos) << busy;
    if (taken) {
      EXPECT_EQ(platform::ReadWholeFile(aside / "x.csv"), "old x");
      EXPECT_EQ(busy, store::BusyText(dataSet, false, {staging}, {{aside, dataSet / "変更1"}}));
      EXPECT_NE(busy.find("保存前のフォルダ:\r\n" + platform::PathText(aside) + "\r\n元の場所:\r\n" +
                          platform::PathText(dataSet / "変更1")),
                std::string::npos)
          << busy;
      EXPECT_NE(busy.find("保存前のフォルダは削除しないで下さい。"), std::string::npos) << busy;
      continue;
    }
    EXPECT_EQ(platform::ReadWholeFile(dataSet / "変更1" / "x.csv"), "old x");
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(busy, store::BusyText(dataSet, false, {staging}));
    // The advice followed: the working folder deleted, the data set opens
    // with its old state.
    fs::remove_all(staging);
    const store::Opening opening(state);
    EXPECT_TRUE(opening.Held());
    EXPECT_EQ(platform::ReadWholeFile(dataSet / "変更1" / "x.csv"), "old x");
  }
}
