#include "tests/support/folder_held.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace test_support {

bool FolderHeld(const std::filesystem::path& folder) {
  // A lock of its own open folder meets every other holder's, this
  // process's included (the program shares one lock among its own holders).
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (free) ::flock(fd, LOCK_UN);
  ::close(fd);
  return !free;
}

}  // namespace test_support
