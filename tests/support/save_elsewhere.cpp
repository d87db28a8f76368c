/*
 * Holds a folder's exclusive lock from a forked child process for the object's life.
 */
#include "tests/support/save_elsewhere.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/folder_lock.h"

namespace test_support {

SaveElsewhere::SaveElsewhere(const std::filesystem::path& folder) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  child_ = ::fork();
  if (child_ == 0) {
    ::close(ready[0]);
    // Only the child takes the lock; it tells the parent whether it got it.
    const platform::FolderLock save(folder, platform::FolderAccess::Exclusive);
    (void)!::write(ready[1], save.Held() ? "y" : "n", 1);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  // Blocks until the child has reported, so the lock is in place on return.
  if (child_ > 0) (void)!::read(ready[0], &c, 1);
  ::close(ready[0]);
}

SaveElsewhere::~SaveElsewhere() {
  // Killing and reaping the child releases its lock.
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  ::waitpid(child_, nullptr, 0);
}

}  // namespace test_support
