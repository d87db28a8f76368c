// Another program's save in progress, for the tests of openings: a child
// process holds a folder exclusively, as a save holds its folder, until the
// object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>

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

}  // namespace test_support
