// Keeps the readers of a folder and the saves into it apart, across
// processes: a save holds its folder exclusively from its first staged write
// to the end of its commit, an opening holds the folders it reads shared for
// as long as it reads. The lock is the system's advisory lock on the folder
// itself (nothing is created in it); the system lets it go when the process
// ends, however it ends.
//
// A reader that has to wait says so (a shared byte-range lock on the folder),
// and a save about to take a folder lets such a reader in first: readers are
// let in between two saves, however closely the saves follow each other. An
// opening says so from its start to its hold (WaitingReader), its recovery
// included, which takes the folder exclusively without giving way to readers
// (FolderAccess::Finishing): no save comes in between the recovery and the
// hold.
//
// Within one process a folder is locked once: a second holder of a folder the
// process already holds (an opening during its own save, a save nested in
// another) shares that lock and never waits for itself; the lock goes when the
// last holder lets go. A folder the process holds shared only (an opening) is
// not had exclusively on top: such a request is refused at once, not held,
// as the process's own readers would read the save half-done. A folder that cannot be opened, or whose file system
// has no such locks, is taken as held (nothing to keep apart there).
#pragma once

#include <chrono>
#include <filesystem>

namespace platform {

// Exclusive: a save, which gives way to a waiting reader. Finishing: the
// recovery of an opening, exclusive too, which does not (it is one).
enum class FolderAccess { Shared, Exclusive, Finishing };

class FolderLock {
 public:
  FolderLock() = default;
  // Takes `folder` for `access`, waiting as long as FolderLockWait() for the
  // holders of the other kind. Held() tells whether it was had in time.
  FolderLock(const std::filesystem::path& folder, FolderAccess access);
  // The same, waiting until `deadline` (one bound for several steps).
  FolderLock(const std::filesystem::path& folder, FolderAccess access, std::chrono::steady_clock::time_point deadline);
  ~FolderLock() { Release(); }
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool Held() const { return held_; }
  // Lets go (nothing when not held).
  void Release() noexcept;

  // How long a lock is waited for: a few seconds, or what a test set
  // (a negative wait puts the usual one back).
  static std::chrono::milliseconds Wait();
  static void SetWaitForTesting(std::chrono::milliseconds wait);

  // True when an opening (of another process) waits for `folder`: what a
  // save looks at before it takes the folder.
  static bool ReaderWaits(const std::filesystem::path& folder);

 private:
  bool held_ = false;
  bool registered_ = false;  // counted in the process's list of held folders
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
};

// Says, for as long as it lives, that an opening waits for `folder`: a save
// about to take the folder lets it in first. Nothing when the folder cannot
// be opened.
class WaitingReader {
 public:
  explicit WaitingReader(const std::filesystem::path& folder);
  ~WaitingReader() { Release(); }
  WaitingReader(const WaitingReader&) = delete;
  WaitingReader& operator=(const WaitingReader&) = delete;
  // Stops saying so.
  void Release() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace platform
