// Two holds of one folder within one process: the second joins the first,
// except an exclusive hold on top of a shared one, which is refused at once
// and leaves the shared hold as it was.
#include "platform/files/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/temp_folder.h"

namespace {

using platform::FolderAccess;
using platform::FolderLock;

// What another process could have of the folder now: a lock of its own open
// file description, taken and let go at once.
bool OthersCouldHave(const std::filesystem::path& folder, FolderAccess access) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool had = ::flock(fd, (access == FolderAccess::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  ::close(fd);
  return had;
}

TEST(FolderLock, ASecondHoldInTheProcessJoinsTheFirstUnlessItWouldWriteUnderItsReaders) {
  struct Case {
    FolderAccess first, second;
    bool secondHeld;
    bool othersMayRead;  // while both are (or the first is) held
  } cases[] = {
      {FolderAccess::Shared, FolderAccess::Shared, true, true},
      {FolderAccess::Exclusive, FolderAccess::Shared, true, false},
      {FolderAccess::Exclusive, FolderAccess::Exclusive, true, false},
      {FolderAccess::Shared, FolderAccess::Exclusive, false, true},
  };
  FolderLock::SetWaitForTesting(std::chrono::milliseconds(2000));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
    const test_support::TempFolder folder;
    {
      FolderLock first(folder.Path(), c.first);
      ASSERT_TRUE(first.Held());
      const auto start = std::chrono::steady_clock::now();
      FolderLock second(folder.Path(), c.second);
      EXPECT_EQ(second.Held(), c.secondHeld);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));  // no wait for itself
      EXPECT_EQ(OthersCouldHave(folder.Path(), FolderAccess::Shared), c.othersMayRead);
      EXPECT_FALSE(OthersCouldHave(folder.Path(), FolderAccess::Exclusive));
      // With the first let go, a joined second holds the folder on; a refused
      // one holds nothing.
      first.Release();
      EXPECT_EQ(OthersCouldHave(folder.Path(), FolderAccess::Exclusive), !second.Held());
    }
    // Every hold let go: the folder is free, and the process may have it exclusively.
    EXPECT_TRUE(OthersCouldHave(folder.Path(), FolderAccess::Exclusive));
    FolderLock after(folder.Path(), FolderAccess::Exclusive);
    EXPECT_TRUE(after.Held());
  }
  FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
}

}  // namespace
