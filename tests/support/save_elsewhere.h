// Another program's save in progress, for the tests of openings: a child
// process holds a folder exclusively, as a save holds its folder, until the
// object goes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/files/folder_lock.h"

namespace test_support {

class SaveElsewhere {
 public:
  // Returns once the child holds the folder.
  explicit SaveElsewhere(const std::filesystem::path& folder);
  ~SaveElsewhere();  // ends the child, which lets go
  SaveElsewhere(const SaveElsewhere&) = delete;
  SaveElsewhere& operator=(const SaveElsewhere&) = delete;

 private:
  pid_t child_ = -1;
};

// The check every step's opening shares, on a state written whole with its
// tables then cleared in `s`: while another program saves the state folder,
// `open(s)` waits a short while, reads nothing and gives the busy message;
// once the save is over it reads the state. `open` returns the opening's
// problem text, if any.
template <class Store, class Open>
void ExpectOpeningWaitsForAnotherSave(Store& s, const Open& open) {
  {
    const SaveElsewhere save(s.StateFolder);
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(100));
    const auto problem = open(s);
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("他のプログラムがこのデータを保存しています"), std::string::npos);
    EXPECT_EQ(s.BuildingCount, 0);
  }
  EXPECT_FALSE(open(s));
  EXPECT_GT(s.BuildingCount, 0);
}

}  // namespace test_support
