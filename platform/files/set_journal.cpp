#include "platform/files/set_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "platform/files/content_hash.h"
#include "platform/files/file_modes.h"
#include "platform/files/files.h"
#include "platform/files/unique_name.h"

namespace platform::set_journal {

namespace fs = std::filesystem;

namespace {

std::mutex& OpenSetsMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& OpenSets() {
  static std::set<std::string> sets;
  return sets;
}

bool SameIdentity(const std::optional<Identity>& a, const Identity& b) {
  return a && a->device == b.device && a->inode == b.inode;
}

}  // namespace

std::optional<Identity> IdentityOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

Binding BindingOf(const Identity& folder, const Identity& staging, std::string_view stagingName) {
  return {static_cast<unsigned long long>(folder.device), static_cast<unsigned long long>(folder.inode),
          static_cast<unsigned long long>(staging.device), static_cast<unsigned long long>(staging.inode),
          std::string(stagingName)};
}

bool IsBareName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

SetChange ChangeOf(char kind) {
  return kind == 'F' ? SetChange::File : kind == 'D' ? SetChange::Removal : SetChange::Folder;
}

char LetterOf(SetChange change) { return change == SetChange::File ? 'F' : change == SetChange::Removal ? 'D' : 'R'; }

fs::path FolderOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

FileState ReadSmallFile(const fs::path& path, std::string& text, std::int64_t* changed, std::size_t largest) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileState::Missing;
    return errno == ELOOP ? FileState::Foreign : FileState::Unreadable;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileState::Unreadable;
  if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<std::size_t>(st.st_size) > largest)
    return FileState::Foreign;
  if (changed != nullptr) *changed = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  // Room for what it holds and one byte more, which tells a file that grew
  // meanwhile; it grows as far as the largest allowed.
  text.assign(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  while (true) {
    if (got == text.size()) {
      if (text.size() > largest) break;
      text.resize(std::min(largest + 1, text.size() * 2));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileState::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > largest) return FileState::Foreign;  // grew meanwhile
  text.resize(got);
  return FileState::Read;
}

std::optional<std::vector<FolderFile>> FolderFilesOf(const fs::path& folder) {
  std::vector<FolderFile> files;
  {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (files.size() == kMostFolderFiles) return std::nullopt;
      files.push_back({std::string(name)});
    }
  }
  std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
  for (FolderFile& f : files) {
    struct stat st {};
    const fs::path path = folder / f.name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return std::nullopt;
    const std::optional<FileContent> content = ContentOf(path);
    if (!content) return std::nullopt;
    f.size = content->size;
    f.hash = content->hash;
  }
  return files;
}

namespace {

// True when a staged file holds what was recorded: its size and checksum,
// and no other name (a link made to it elsewhere could change it later).
bool HoldsRecorded(const fs::path& path, const struct stat& st, unsigned long long size, unsigned long long hash) {
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  // Its bytes are read only when its size is the one recorded (a file this
  // user's program wrote), so a file put in its place costs no more than the
  // save's own.
  if (static_cast<unsigned long long>(st.st_size) != size) return false;
  const std::optional<FileContent> content = ContentOf(path);
  return content && content->size == size && content->hash == hash;
}

// True when a staged folder holds the files listed, as recorded, and nothing
// else (no other file, folder or link).
bool HoldsListed(const fs::path& folder, const std::vector<FolderFile>& files) {
  std::size_t found = 0;
  {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const auto at = std::lower_bound(files.begin(), files.end(), name,
                                       [](const FolderFile& f, std::string_view n) { return f.name < n; });
      if (at == files.end() || at->name != name) return false;
      ++found;
    }
  }
  if (found != files.size()) return false;
  for (const FolderFile& f : files) {
    const fs::path path = folder / f.name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !HoldsRecorded(path, st, f.size, f.hash)) return false;
  }
  return true;
}

}  // namespace

bool StagedEntriesFit(const fs::path& folder, const fs::path& staging, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.kind == 'D') continue;
    struct stat st {};
    if (::lstat((staging / e.staged).c_str(), &st) == 0) {
      if (e.kind == 'F' ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
      // A folder of the second form is taken as it is, and so is a file of
      // the first form (what they held is not recorded).
      if (e.kind == 'R') {
        if (e.listed && !HoldsListed(staging / e.staged, e.files)) return false;
        continue;
      }
      if (!e.recorded) continue;
      if (!HoldsRecorded(staging / e.staged, st, e.size, e.hash)) return false;
      continue;
    }
    if (errno != ENOENT) return false;
    if (!e.recorded) continue;  // the earlier form: taken as moved
    // Gone: moved already only when its target holds it.
    fs::path target = folder / e.target;
    if (e.kind == 'R') {
      if (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != e.identity.device ||
          st.st_ino != e.identity.inode)
        return false;
      continue;
    }
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      try {
        target = WriteTarget(target);  // checked to stay in the folder (RefusalOf)
      } catch (const FileError&) {
        return false;
      }
    }
    const std::optional<FileContent> content = ContentOf(target);
    if (!content || content->size != e.size || content->hash != e.hash) return false;
  }
  return true;
}

int RefusalOf(const fs::path& folder, const Identity& folderId, const Entry& entry, const TargetRule& rule) {
  if (!IsBareName(entry.target) || entry.target[0] == '.') return EINVAL;
  if (!rule || !rule(folder, entry.target, ChangeOf(entry.kind))) return EPERM;
  if (entry.kind != 'F') return 0;
  const fs::path target = folder / entry.target;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
  // A data file the user made a link inside the set's folder is written
  // through; a link that leads anywhere else is not followed.
  fs::path final;
  try {
    final = WriteTarget(target);
  } catch (const FileError&) {
    return ELOOP;
  }
  return SameIdentity(IdentityOf(FolderOf(final)), folderId) ? 0 : EXDEV;
}

int RollForward(const fs::path& folder, const fs::path& staging, const std::vector<Entry>& entries,
                const std::function<void()>& step, fs::path& failed) {
  int firstErr = 0;
  auto note = [&](const fs::path& p, int err) {
    if (firstErr == 0) {
      firstErr = err;
      failed = p;
    }
  };
  for (const Entry& e : entries) {
    fs::path target = folder / e.target;
    if (e.kind == 'F') {
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        try {
          target = WriteTarget(target);  // checked to stay in the folder (RefusalOf)
        } catch (const FileError&) {
          note(target, ELOOP);
          continue;
        }
      }
    }
    if (e.kind == 'D') {
      if (EntryExists(target)) {
        if (::unlink(target.c_str()) != 0 && errno != ENOENT) note(target, errno);
        step();
      }
      continue;
    }
    const fs::path staged = staging / e.staged;
    if (!EntryExists(staged)) continue;  // moved already
    // What is carried out takes the mode, owner and access lists of what it
    // replaces (a folder moved aside already included), or those of a new
    // file of the program: never what was set on it since.
    const fs::path aside = staging / (std::string(kAsidePrefix) + e.staged);
    int given = 0;
    if (e.kind == 'R' && e.listed) {
      const std::optional<std::string> defaults = ReplacedFolderDefaults(target, aside);
      for (const FolderFile& f : e.files)
        if (given == 0) given = GiveNewFileModes(staged / f.name, defaults);
    }
    if (given == 0) given = TakeModesOfReplaced(target, aside, staged, e.kind == 'R');
    if (given != 0) {
      note(target, given);
      continue;
    }
    if (e.kind == 'R') {
      if (EntryExists(target)) {
        std::error_code ec;
        if (EntryExists(aside)) fs::remove_all(aside, ec);
        if (::rename(target.c_str(), aside.c_str()) != 0) {
          note(target, errno);
          continue;
        }
        step();
      }
    }
    // Moved into another folder, a folder of the user's own needs the user's
    // write permission on itself (its ".." changes) unless the user is
    // privileged: one whose carried mode lacks it has it for the move only
    // (the owner could give it anyway) and its mode after.
    struct stat st {};
    const bool lendWrite = e.kind == 'R' && ::lstat(staged.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                           (st.st_mode & S_IWUSR) == 0 && st.st_uid == ::geteuid() && st.st_uid != 0;
    const mode_t mode = st.st_mode & 07777;
    if (lendWrite &&
        (given = SetModeAndOwner(staged, mode | S_IWUSR, static_cast<uid_t>(-1), static_cast<gid_t>(-1), true)) != 0) {
      note(target, given);
      continue;
    }
    if (::rename(staged.c_str(), target.c_str()) != 0) {
      note(target, errno);
      continue;
    }
    // Failing, the folder keeps the owner's write permission (nothing the
    // owner could not give it); the replacement itself is done.
    if (lendWrite) (void)SetModeAndOwner(target, mode, static_cast<uid_t>(-1), static_cast<gid_t>(-1), true);
    step();
  }
  SyncFolder(folder);  // every target lies in it, links included
  return firstErr;
}

void RemoveStaging(const fs::path& staging, const std::function<void()>& step) {
  const fs::path journal = staging / kJournal;
  if (EntryExists(journal)) {
    ::unlink(journal.c_str());
    SyncFolder(staging);
    step();
  }
  // The sealed lock goes last: a staging folder stopped half-deleted is still
  // known as this user's by it (or is empty).
  // (The listing is read by hand: the iterator of the standard library that
  // takes an error code is noexcept, and ends the program if it runs out of
  // memory.)
  std::vector<std::string> rest;
  if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(staging.c_str()), ::closedir); dir) {
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != ".." && name != kLock && name != kLockNew) rest.emplace_back(name);
    }
  }
  std::error_code ec;
  for (const std::string& name : rest) fs::remove_all(staging / name, ec);
  ::unlink((staging / kLockNew).c_str());
  ::unlink((staging / kLock).c_str());
  ::rmdir(staging.c_str());
  step();
}

void PutBack(const fs::path& folder, const fs::path& staging, const std::vector<Entry>& entries,
             const std::function<void()>& step) {
  bool moved = false;
  for (const Entry& e : entries) {
    if (e.kind != 'R') continue;
    const fs::path aside = staging / (std::string(kAsidePrefix) + e.staged);
    const fs::path place = folder / e.target;
    struct stat st {};
    if (::lstat(aside.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || EntryExists(place)) continue;
    // Only into an empty place: what took it meanwhile stays.
    if (::rename(aside.c_str(), place.c_str()) == 0) {
      moved = true;
      step();
    }
  }
  if (moved) SyncFolder(folder);
}

std::vector<Aside> MovedAside(const fs::path& folder, const fs::path& staging) {
  std::vector<Aside> found;
  if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(staging.c_str()), ::closedir); dir) {
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name.substr(0, kAsidePrefix.size()) != kAsidePrefix || name.size() == kAsidePrefix.size()) continue;
      found.push_back({staging / std::string(name), folder / std::string(name.substr(kAsidePrefix.size()))});
    }
  }
  std::sort(found.begin(), found.end(), [](const Aside& a, const Aside& b) { return a.folder < b.folder; });
  return found;
}

std::vector<fs::path> RemoveSuperseded(const fs::path& folder, const std::vector<Superseded>& superseded,
                                       const std::function<void()>& step) {
  std::vector<fs::path> gone;
  for (const Superseded& s : superseded) {
    const fs::path staging = folder / s.name;
    struct stat st {};
    if (::lstat(staging.c_str(), &st) != 0) {
      if (errno == ENOENT) gone.push_back(staging);  // removed already
      continue;
    }
    if (!S_ISDIR(st.st_mode) || st.st_dev != s.identity.device || st.st_ino != s.identity.inode ||
        IsOpen(PathText(staging)))
      continue;
    int held = -1;
    const bool over = OwnerGone(staging, OwnerOf(s.name), held);
    // Held while it is deleted, so that no recovery takes it meanwhile.
    struct Closer {
      int fd;
      ~Closer() {
        if (fd >= 0) ::close(fd);
      }
    } closer{held};
    if (!over) continue;
    RemoveStaging(staging, step);
    if (!EntryExists(staging)) gone.push_back(staging);
  }
  return gone;
}

pid_t OwnerOf(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
  return UniqueSuffixOwner(name.substr(kPrefix.size()), '-');
}

int HoldOwnerLock(const fs::path& staging, std::string_view seal, const std::function<void()>& step) {
  const fs::path fresh = staging / kLockNew;
  const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  auto fail = [&] {
    ::close(fd);
    ::unlink(fresh.c_str());
    return -1;
  };
  // A kill (the test hook's too) lets go of the lock with the descriptor.
  auto stepHeld = [&] {
    try {
      step();
    } catch (...) {
      ::close(fd);
      throw;
    }
  };
  if (::flock(fd, LOCK_EX) != 0) return fail();
  stepHeld();
  if (WriteAll(fd, seal) != 0) return fail();
  stepHeld();
  if (::rename(fresh.c_str(), (staging / kLock).c_str()) != 0) return fail();
  return fd;
}

bool OwnerGone(const fs::path& staging, pid_t owner, int& lock) {
  for (const char* name : {kLock, kLockNew}) {
    lock = ::open((staging / name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lock < 0) continue;
    struct stat st {};
    if (::fstat(lock, &st) == 0 && S_ISREG(st.st_mode)) {
      if (::flock(lock, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EWOULDBLOCK) {
        ::close(lock);
        lock = -1;
        return false;  // its owner is at work
      }
    }
    ::close(lock);
    lock = -1;
  }
  if (owner == ::getpid()) return true;  // a set of this process that is closed
  return ::kill(owner, 0) != 0 && errno == ESRCH;
}

bool EntryExists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void MarkOpen(const std::string& staging) {
  std::lock_guard lock(OpenSetsMutex());
  OpenSets().insert(staging);
}

void MarkClosed(const std::string& staging) {
  std::lock_guard lock(OpenSetsMutex());
  OpenSets().erase(staging);
}

bool IsOpen(const std::string& staging) {
  std::lock_guard lock(OpenSetsMutex());
  return OpenSets().count(staging) > 0;
}

}  // namespace platform::set_journal
