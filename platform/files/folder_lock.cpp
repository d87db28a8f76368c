#include "platform/files/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

namespace {

constexpr std::chrono::milliseconds kUsualWait{5000};
constexpr std::chrono::milliseconds kPoll{5};

std::atomic<long long> waitMs{-1};

using Key = std::pair<unsigned long long, unsigned long long>;
struct HeldFolder {
  int fd = -1;
  int holders = 0;
  bool exclusive = false;
};

std::mutex& HeldMutex() {
  static std::mutex m;
  return m;
}
// The folders this process holds; never destroyed, so a lock let go at exit
// still finds it.
std::map<Key, HeldFolder>& HeldFolders() {
  static auto* folders = new std::map<Key, HeldFolder>;
  return *folders;
}

enum class Join { NotHeld, Joined, Refused };

// Adds a holder to a folder the process holds already. A folder held shared
// is not joined by an exclusive holder: that holder would write while the
// process's own readers read, and waiting would be waiting for itself.
Join JoinHeld(const Key& key, bool exclusive) {
  std::lock_guard lock(HeldMutex());
  auto& folders = HeldFolders();
  const auto it = folders.find(key);
  if (it == folders.end()) return Join::NotHeld;
  if (exclusive && !it->second.exclusive) return Join::Refused;
  ++it->second.holders;
  return Join::Joined;
}

// The byte of the folder a waiting reader holds a shared record lock on (the
// folder lock itself is a whole-file lock of another kind: they do not meet).
constexpr off_t kWaitingByte = 1;

// A record lock of `type` on the waiting byte.
struct flock WaitingRecord(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kWaitingByte;
  fl.l_len = 1;
  return fl;
}

bool SayWaiting(int fd) {
  struct flock fl = WaitingRecord(F_RDLCK);
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void StopWaiting(int fd) {
  struct flock fl = WaitingRecord(F_UNLCK);
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

// True when a reader of the folder is waiting (not counting `fd`'s own).
bool ReaderWaiting(int fd) {
  struct flock fl = WaitingRecord(F_WRLCK);
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace

std::chrono::milliseconds FolderLock::Wait() {
  const long long ms = waitMs.load();
  return ms < 0 ? kUsualWait : std::chrono::milliseconds(ms);
}

void FolderLock::SetWaitForTesting(std::chrono::milliseconds wait) { waitMs = wait.count(); }

bool FolderLock::ReaderWaits(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool waiting = ReaderWaiting(fd);
  ::close(fd);
  return waiting;
}

FolderLock::FolderLock(const std::filesystem::path& folder, FolderAccess access)
    : FolderLock(folder, access, std::chrono::steady_clock::now() + Wait()) {}

FolderLock::FolderLock(const std::filesystem::path& folder, FolderAccess access,
                       std::chrono::steady_clock::time_point deadline) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    held_ = true;  // nothing to keep apart in a folder nobody can open
    return;
  }
  const Key key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  device_ = key.first;
  inode_ = key.second;
  const bool exclusive = access != FolderAccess::Shared;
  const bool givesWay = access == FolderAccess::Exclusive;
  const int how = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  bool waiting = false;
  while (true) {
    const Join join = JoinHeld(key, exclusive);
    if (join != Join::NotHeld) {
      ::close(fd);
      held_ = registered_ = join == Join::Joined;
      return;
    }
    // A save lets a waiting reader in first.
    if (!givesWay || !ReaderWaiting(fd)) {
      if (::flock(fd, how) == 0) break;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        // No such locks on this file system (or none left): nothing to wait for.
        ::close(fd);
        held_ = true;
        return;
      }
      if (!exclusive && !waiting) waiting = SayWaiting(fd);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
  if (waiting) StopWaiting(fd);
  std::lock_guard lock(HeldMutex());
  auto& folders = HeldFolders();
  const auto it = folders.find(key);
  if (it != folders.end()) {
    // Another thread of the process took it meanwhile (both shared).
    ++it->second.holders;
    ::close(fd);
  } else {
    try {
      folders.emplace(key, HeldFolder{fd, 1, exclusive});
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  held_ = registered_ = true;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : held_(std::exchange(other.held_, false)),
      registered_(std::exchange(other.registered_, false)),
      device_(other.device_),
      inode_(other.inode_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    held_ = std::exchange(other.held_, false);
    registered_ = std::exchange(other.registered_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void FolderLock::Release() noexcept {
  if (registered_) {
    std::lock_guard lock(HeldMutex());
    auto& folders = HeldFolders();
    const auto it = folders.find(Key{device_, inode_});
    if (it != folders.end() && --it->second.holders == 0) {
      ::close(it->second.fd);
      folders.erase(it);
    }
  }
  held_ = registered_ = false;
}

WaitingReader::WaitingReader(const std::filesystem::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ >= 0 && !SayWaiting(fd_)) Release();
}

void WaitingReader::Release() noexcept {
  if (fd_ >= 0) ::close(fd_);  // its record lock goes with it
  fd_ = -1;
}

}  // namespace platform
