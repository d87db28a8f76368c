#include "platform/folder_lock.h"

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

// Adds a holder to a folder the process holds already; false when it holds
// none.
bool JoinHeld(const Key& key) {
  std::lock_guard lock(HeldMutex());
  auto& folders = HeldFolders();
  const auto it = folders.find(key);
  if (it == folders.end()) return false;
  ++it->second.holders;
  return true;
}

}  // namespace

std::chrono::milliseconds FolderLock::Wait() {
  const long long ms = waitMs.load();
  return ms < 0 ? kUsualWait : std::chrono::milliseconds(ms);
}

void FolderLock::SetWaitForTesting(std::chrono::milliseconds wait) { waitMs = wait.count(); }

FolderLock::FolderLock(const std::filesystem::path& folder, FolderAccess access) {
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
  const int how = (access == FolderAccess::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + Wait();
  while (true) {
    if (JoinHeld(key)) {
      ::close(fd);
      held_ = registered_ = true;
      return;
    }
    if (::flock(fd, how) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // No such locks on this file system (or none left): nothing to wait for.
      ::close(fd);
      held_ = true;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
  std::lock_guard lock(HeldMutex());
  auto& folders = HeldFolders();
  const auto it = folders.find(key);
  if (it != folders.end()) {
    // Another thread of the process took it meanwhile (both shared).
    ++it->second.holders;
    ::close(fd);
  } else {
    try {
      folders.emplace(key, HeldFolder{fd, 1});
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

}  // namespace platform
