// Running out of memory anywhere in a commit of a file set: once the folder
// is recovered it holds the whole old set or the whole new one, never a mix.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/files/file_set.h"
#include "platform/files/folder_lock.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Every entry of the folder, by name, with its content.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

std::chrono::steady_clock::time_point Soon() { return std::chrono::steady_clock::now() + platform::FolderLock::Wait(); }

TEST(FileSetMemory, AFailedAllocationAnywhereInACommitLeavesOneWholeSet) {
  const std::map<std::string, std::string> before = {{"a", "old a"}, {"b", "old b"}, {"c", "old c"}};
  const std::map<std::string, std::string> after = {{"a", "new a"}, {"b", "new b"}, {"d", "new d"}};
  for (long n = 0;; ++n) {
    const test_support::TempFolder folder;
    for (const auto& [name, text] : before) std::ofstream(folder / name, std::ios::binary) << text;
    bool fired = false;
    {
      platform::FileSet set(folder.Path(), test_support::AnyTarget());
      set.Write(folder / "a", "new a");
      set.Write(folder / "b", "new b");
      set.Remove(folder / "c");
      set.Write(folder / "d", "new d");
      gAllocations = 0;
      gFailAt = n;
      try {
        set.Commit();
      } catch (const std::exception&) {
      }
      fired = gFailAt.load() < 0;
      gFailAt = -1;
    }
    platform::FileSet::Recover(folder.Path(), test_support::AnyTarget(), Soon());
    const auto now = Contents(folder.Path());
    EXPECT_TRUE(now == before || now == after) << "allocation " << n << " left " << now.size() << " entries";
    if (!fired) break;
  }
}

// A recovery that runs out of memory anywhere says so and never lets the
// failure escape: the opening that ran it goes on, and the next one finishes
// the set.
TEST(FileSetMemory, AFailedAllocationAnywhereInARecoveryIsReportedNotThrown) {
  const auto cases = test_support::CraftedStagingFolders(test_support::SetKind::State);
  const test_support::CraftedStaging& wellFormed = cases.back();
  ASSERT_EQ(wellFormed.outcome, test_support::Outcome::Finished);
  for (long n = 0;; ++n) {
    const test_support::TempFolder root;
    const fs::path folder = root / "set";
    test_support::LaySetSurroundings(folder, root.Path(), test_support::SetKind::State);
    test_support::PutCraftedStaging(wellFormed, folder, root.Path());
    gAllocations = 0;
    gFailAt = n;
    bool whole = false;
    EXPECT_NO_THROW(whole = platform::FileSet::Recover(folder, test_support::AnyTarget(), Soon()).whole)
        << "allocation " << n;
    const bool fired = gFailAt.load() < 0;
    gFailAt = -1;
    EXPECT_TRUE(whole || fired);
    const auto again = platform::FileSet::Recover(folder, test_support::AnyTarget(), Soon());
    EXPECT_TRUE(again.whole);
    ASSERT_TRUE(again.foreign.empty()) << again.foreign.front() << " allocation " << n;
    EXPECT_EQ(Contents(folder), (std::map<std::string, std::string>{{"建物＿形態(元ファイル).csv", "new a"}}))
        << "allocation " << n;
    if (!fired) break;
  }
}

}  // namespace
