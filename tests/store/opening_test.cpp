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

#include "platform/file_set.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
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
      platform::FileSet set(state);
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
  platform::FileSet save(state_);
  save.Write(state_ / "a.csv", "1");
  {
    const store::Opening opening(state_);
    EXPECT_TRUE(opening.Held());
    platform::FileSet nested(state_);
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

}  // namespace
