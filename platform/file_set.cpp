#include "platform/file_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "platform/unique_name.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".varmo-set-";
// Staged entries keep their targets' names, which never start with a dot;
// the set's own files do.
const char* const kJournal = ".journal";
const char* const kJournalNew = ".journal.new";
// The owner's lock, held while the set lives; the system lets go of it when
// the owner ends, however it ends.
const char* const kLock = ".lock";
const char* const kLockNew = ".lock.new";
constexpr std::string_view kEndLine = "end";

std::mutex& OpenSetsMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& OpenSets() {
  static std::set<std::string> sets;
  return sets;
}

std::atomic<int> stopAfter{-1};
std::atomic<int> stepsTaken{0};

// "<kind>「<path>」<what>: <reason>", in words for the user: `kind` names what
// the path is ("ファイル", "フォルダ"), `what` says what could not be done.
[[noreturn]] void Fail(const fs::path& path, const std::string& kind, const std::string& what, int err) {
  std::string msg = kind + "「" + PathText(path) + "」" + what;
  std::string reason = err != 0 ? ErrorText(err) : std::string();
  if (err != 0) msg += ": " + reason;
  throw FileError(msg, std::move(reason));
}

// Writes a new file completely (the file must not exist) and returns it
// open: the caller flushes and closes it. The write-back to disk is started
// at once, so the disk works on every file of a set while the next ones are
// still being written.
int WriteNewFileOpen(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, "ファイル", "を書き込めません", errno);
  if (const int err = WriteAll(fd, bytes); err != 0) {
    ::close(fd);
    Fail(path, "ファイル", "を書き込めません", err);
  }
  // Only a hint: the flush is what makes the file durable.
  if (!bytes.empty()) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return fd;
}

// Flushes a file written by WriteNewFileOpen to disk and closes it.
void FlushAndClose(int fd, const fs::path& path) {
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int err = errno;
    ::close(fd);
    Fail(path, "ファイル", "を書き込めません", err);
  }
  if (::close(fd) != 0) Fail(path, "ファイル", "を書き込めません", errno);
}

// Writes a new file completely and flushes it; the file must not exist.
void WriteNewFile(const fs::path& path, std::string_view bytes) { FlushAndClose(WriteNewFileOpen(path, bytes), path); }

[[noreturn]] void FailKind(const fs::path& path, FileKind kind) {
  throw NotRegularFileError("ファイル「" + PathText(path) + "」を書き込めません: " + std::string(KindText(kind)), kind,
                            std::string(KindText(kind)));
}

fs::path FolderOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// --- journal ---------------------------------------------------------------
// One line per change: a letter (F file, D removal, R folder) and its fields,
// each written as <length>:<bytes> so that any name survives; a last line
// "end" marks it complete. Targets in the set's folder are kept as bare names,
// so a set still recovers when its folder was moved or renamed meanwhile.

void PutField(std::string& out, std::string_view text) {
  out += ' ';
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

struct JournalEntry {
  char kind = 0;
  std::string staged;
  std::string target;
};

// One entry of a folder: not empty, no separator, not "." or "..".
bool IsBareName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A journal the program writes has a line of a few hundred bytes per file of
// a set; anything near this is not one of ours.
constexpr off_t kLargestJournal = 64 * 1024;

enum class JournalState { Missing, Read, Unreadable, Foreign };

// Reads the journal of a staging folder. Anything but a regular file of at
// most kLargestJournal bytes (a link, a pipe, a folder, a huge file) is
// foreign, found so without blocking and without reading it.
JournalState ReadJournal(const fs::path& journal, std::string& text) {
  const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return JournalState::Missing;
    return errno == ELOOP ? JournalState::Foreign : JournalState::Unreadable;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return JournalState::Unreadable;
  if (!S_ISREG(st.st_mode) || st.st_size > kLargestJournal) return JournalState::Foreign;
  text.assign(static_cast<std::size_t>(kLargestJournal) + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return JournalState::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > static_cast<std::size_t>(kLargestJournal)) return JournalState::Foreign;  // grew meanwhile
  text.resize(got);
  return JournalState::Read;
}

// True when every staged entry the journal names is what it claims to be:
// a regular file for a file, a real folder for a folder, or gone (moved
// already). A link or anything else there makes the journal foreign.
bool StagedEntriesFit(const fs::path& staging, const std::vector<JournalEntry>& entries) {
  for (const JournalEntry& e : entries) {
    if (e.kind == 'D') continue;
    struct stat st {};
    if (::lstat((staging / e.staged).c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    if (e.kind == 'F' ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

std::optional<std::vector<JournalEntry>> ParseJournal(std::string_view text) {
  std::vector<JournalEntry> out;
  std::size_t pos = 0;
  auto field = [&](std::string& into) {
    if (pos >= text.size() || text[pos] != ' ') return false;
    ++pos;
    std::size_t len = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
      len = len * 10 + static_cast<std::size_t>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || pos >= text.size() || text[pos] != ':') return false;
    ++pos;
    if (text.size() - pos < len) return false;
    into.assign(text.substr(pos, len));
    pos += len;
    return true;
  };
  while (pos < text.size()) {
    if (text.substr(pos) == std::string(kEndLine) + "\n") return out;
    JournalEntry e;
    e.kind = text[pos++];
    if (e.kind == 'F' || e.kind == 'R') {
      if (!field(e.staged) || !field(e.target)) return std::nullopt;
    } else if (e.kind == 'D') {
      if (!field(e.target)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (pos >= text.size() || text[pos] != '\n') return std::nullopt;
    ++pos;
    // Every change stays in the set's folder: a target is an entry of it, a
    // staged entry one of the staging folder's own (never its journal or lock).
    if (!IsBareName(e.target)) return std::nullopt;
    if (e.kind != 'D' && (!IsBareName(e.staged) || e.staged[0] == '.')) return std::nullopt;
    out.push_back(std::move(e));
  }
  return std::nullopt;  // no end line
}

bool Exists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Creates the lock of a new staging folder and holds it. It is made and locked
// under another name and only then renamed into place, so that a recovery
// never finds ".lock" free while its owner lives. Returns -1 when it cannot be
// had (no room, no such locks on the drive): the set is then known by its
// owner's process id alone, as when the owner was killed before its lock was
// in place.
int HoldOwnerLock(const fs::path& staging) {
  const fs::path fresh = staging / kLockNew;
  const int fd = ::open(fresh.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX) != 0 || ::rename(fresh.c_str(), (staging / kLock).c_str()) != 0) {
    ::close(fd);
    ::unlink(fresh.c_str());
    return -1;
  }
  return fd;
}

// True when the staging folder's owner is gone, with `lock` holding its lock
// (or -1). A folder with its lock is judged by that lock alone: its owner's
// process id may have been taken by another process since the owner ended
// (after a restart, above all). One without (an owner killed before its lock
// was in place, a set of an earlier version) is judged by the process id.
bool OwnerGone(const fs::path& staging, pid_t owner, int& lock) {
  lock = ::open((staging / kLock).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (lock >= 0) {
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

// The owner process id of a staging folder name; 0 when the name is not one.
pid_t OwnerOf(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
  return UniqueSuffixOwner(name.substr(kPrefix.size()), '-');
}

// Carries out the journal's changes from where they stand; every step is
// skipped when already done. Returns the first failure (errno), 0 when all went.
int RollForward(const fs::path& folder, const fs::path& staging, const std::vector<JournalEntry>& entries,
                const std::function<void()>& step, fs::path& failed) {
  int firstErr = 0;
  auto note = [&](const fs::path& p, int err) {
    if (firstErr == 0) {
      firstErr = err;
      failed = p;
    }
  };
  std::set<fs::path> folders{folder};
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const JournalEntry& e = entries[k];
    fs::path target = folder / e.target;
    if (e.kind == 'F') {
      // A data file that is a link is written through, as the first save did.
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        try {
          target = WriteTarget(target);
        } catch (const FileError&) {
          note(target, ELOOP);
          continue;
        }
      }
    }
    folders.insert(FolderOf(target));
    if (e.kind == 'D') {
      if (Exists(target)) {
        if (::unlink(target.c_str()) != 0 && errno != ENOENT) note(target, errno);
        step();
      }
      continue;
    }
    const fs::path staged = staging / e.staged;
    if (!Exists(staged)) continue;  // moved already
    if (e.kind == 'R') {
      const fs::path aside = staging / (".old-" + e.staged);
      if (Exists(target)) {
        std::error_code ec;
        if (Exists(aside)) fs::remove_all(aside, ec);
        if (::rename(target.c_str(), aside.c_str()) != 0) {
          note(target, errno);
          continue;
        }
        step();
      }
    }
    if (::rename(staged.c_str(), target.c_str()) != 0) {
      note(target, errno);
      continue;
    }
    step();
  }
  for (const fs::path& f : folders) SyncFolder(f);
  return firstErr;
}

// Deletes a finished or abandoned staging folder: the journal first, then the rest.
void RemoveStaging(const fs::path& staging, const std::function<void()>& step) {
  const fs::path journal = staging / kJournal;
  if (Exists(journal)) {
    ::unlink(journal.c_str());
    SyncFolder(staging);
    step();
  }
  std::error_code ec;
  fs::remove_all(staging, ec);
  step();
}

// Runs tasks, which must not throw, each on a thread of its own (here, when
// no thread can be had) and waits for all of them when it goes.
class Together {
 public:
  Together() = default;
  Together(const Together&) = delete;
  Together& operator=(const Together&) = delete;
  ~Together() {
    for (std::thread& t : threads_) t.join();
  }
  template <class Task>
  void Run(const Task& task) noexcept {
    try {
      threads_.emplace_back(task);
    } catch (const std::exception&) {
      task();
    }
  }

 private:
  std::vector<std::thread> threads_;
};

// The files a commit replaces or deletes, held (by O_PATH handles) over the
// renames and unlinks. A file's blocks are freed when its last name and handle
// go, and on a file system that discards freed blocks that waits for the
// disk: held, the old files are let go of together, each on a thread of its
// own, so those waits overlap instead of adding up one rename after another.
class HeldFiles {
 public:
  void Hold(const fs::path& path) {
    fds_.push_back(-1);
    fds_.back() = ::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
  }
  // Starts letting go of every file held; they are all closed once this goes.
  void Release() noexcept {
    for (const int fd : fds_)
      if (fd >= 0) closers_.Run([fd] { ::close(fd); });
    fds_.clear();
  }
  ~HeldFiles() { Release(); }

 private:
  std::vector<int> fds_;
  Together closers_;  // declared last: joined first
};

}  // namespace

// --------------------------------------------------------------- the set ----

namespace {

// Journal entries must not depend on the working folder of the process that
// recovers them.
fs::path Absolute(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

}  // namespace

FileSet::FileSet(fs::path folder) : folder_(Absolute(folder)) {}

FileSet::~FileSet() {
  CloseUnflushed();
  if (!abandoned_ && !done_) {
    try {
      RollBack();
    } catch (...) {
    }
  }
  LetGo();
  if (!stagingName_.empty()) {
    std::lock_guard lock(OpenSetsMutex());
    OpenSets().erase(PathText(staging_));
  }
}

void FileSet::StopAfterStepsForTesting(int steps) {
  stopAfter = steps;
  stepsTaken = 0;
}

int FileSet::StepsForTesting() { return stepsTaken; }

void FileSet::Step() {
  ++stepsTaken;
  int left = stopAfter.load();
  if (left < 0) return;
  if (left == 0) {
    abandoned_ = true;
    stopAfter = -1;
    throw SimulatedKill{};
  }
  stopAfter = left - 1;
}

bool FileSet::IsStagingName(std::string_view name) { return OwnerOf(name) != 0; }

const fs::path& FileSet::StagingFolder() {
  if (!staging_.empty()) return staging_;
  if (done_) throw FileError("フォルダ「" + PathText(folder_) + "」のファイルの組は既に書き込み済みです");
  // The folder is the set's from here to the end of its commit: no opening
  // reads it half-saved. Readers that do not let go in time are not waited
  // for any longer (the save goes on as it would without them).
  if (!folderLock_.Held()) folderLock_ = FolderLock(folder_, FolderAccess::Exclusive);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(kPrefix) + UniqueSuffix('-');
    const fs::path candidate = folder_ / name;
    {
      std::lock_guard lock(OpenSetsMutex());
      OpenSets().insert(PathText(candidate));
    }
    if (::mkdir(candidate.c_str(), 0777) == 0) {
      staging_ = candidate;
      stagingName_ = name;
      ownerLock_ = HoldOwnerLock(staging_);
      Step();
      return staging_;
    }
    const int err = errno;
    {
      std::lock_guard lock(OpenSetsMutex());
      OpenSets().erase(PathText(candidate));
    }
    if (err != EEXIST) Fail(folder_, "フォルダ", "に作業用のフォルダを作れません", err);
  }
  Fail(folder_, "フォルダ", "に作業用のフォルダを作れません", 0);
}

std::string FileSet::StagedNameFor(const fs::path& target) const {
  const std::string name = PathText(target.filename());
  if (name.empty() || name[0] == '.')
    throw FileError("ファイル「" + PathText(target) + "」を書き込めません: 名前が「.」で始まっています");
  for (const Entry& e : entries_)
    if (e.staged == name) throw FileError("ファイル「" + PathText(target) + "」を一度に二回書き込むことはできません");
  return name;
}

void FileSet::Write(const fs::path& target, std::string_view bytes) {
  const std::string name = StagedNameFor(target);
  const fs::path staged = StagingFolder() / fs::path(target.filename());
  ReleaseCachedPages(target);
  int fd = -1;
  try {
    fd = WriteNewFileOpen(staged, bytes);
  } catch (const FileError& e) {
    ::unlink(staged.c_str());
    throw FileError("ファイル「" + PathText(target) + "」を書き込めません: " + e.Reason(), e.Reason());
  }
  unflushed_.push_back({fd, target});
  entries_.push_back({Kind::File, name, target, {}});
  Step();
}

void FileSet::Adopt(const fs::path& target) {
  const std::string name = StagedNameFor(target);
  const fs::path staged = StagingFolder() / fs::path(target.filename());
  struct stat st {};
  if (::lstat(staged.c_str(), &st) != 0) Fail(target, "ファイル", "の書き込む内容がありません", errno);
  if (!S_ISREG(st.st_mode)) Fail(target, "ファイル", "の書き込む内容がありません", 0);
  entries_.push_back({Kind::File, name, target, {}});
}

void FileSet::Remove(const fs::path& target) {
  StagingFolder();
  entries_.push_back({Kind::Removal, {}, target, {}});
}

fs::path FileSet::StageFolder(const fs::path& target) {
  const std::string name = StagedNameFor(target);
  const fs::path staged = StagingFolder() / fs::path(target.filename());
  if (::mkdir(staged.c_str(), 0777) != 0) Fail(target, "フォルダ", "を作れません", errno);
  entries_.push_back({Kind::Folder, name, target, {}});
  Step();
  return staged;
}

// Refuses a target that cannot be replaced, before anything changes.
void FileSet::Check(Entry& e) const {
  // The journal names targets by their names in the set's folder only.
  if (!IsBareName(PathText(e.target.filename())) ||
      (Absolute(e.target).parent_path() / "x").lexically_normal() != (folder_ / "x").lexically_normal())
    Fail(e.target, "ファイル", "を書き込めません: 組の他のファイルと別のフォルダにあります", 0);
  struct stat st {};
  switch (e.kind) {
    case Kind::Removal:
      e.written = Absolute(e.target);
      if (::lstat(e.target.c_str(), &st) != 0) {
        if (errno != ENOENT) Fail(e.target, "ファイル", "を削除できません", errno);
        return;
      }
      if (S_ISDIR(st.st_mode)) FailKind(e.target, FileKind::Folder);
      break;
    case Kind::Folder:
      e.written = Absolute(e.target);
      if (::lstat(e.target.c_str(), &st) != 0) {
        if (errno != ENOENT) Fail(e.target, "", "を置き換えられません", errno);
        break;
      }
      if (!S_ISDIR(st.st_mode)) Fail(e.target, "フォルダ", "を置き換えられません: フォルダではないものがあります", 0);
      break;
    case Kind::File: {
      e.written = Absolute(WriteTarget(e.target));
      const fs::path staged = staging_ / e.staged;
      if (::stat(e.written.c_str(), &st) == 0) {
        const FileKind kind = KindOfMode(st.st_mode);
        if (kind != FileKind::Regular) FailKind(e.target, kind);
        // The permission bits, not access(): a privileged user may write
        // anything, yet a file made read-only is meant to stay as it is.
        const bool noWriteBits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        if (noWriteBits || ::access(e.written.c_str(), W_OK) != 0) {
          // A read-only drive refuses the file for where it lies, not as a read-only file.
          if (!noWriteBits && errno == EROFS) Fail(e.target, "ファイル", "を書き込めません", EROFS);
          throw ReadOnlyFileError("ファイル「" + PathText(e.target) + "」を書き込めません: 読み取り専用のファイルです",
                                  "読み取り専用のファイルです");
        }
        if (::chmod(staged.c_str(), st.st_mode & 07777) != 0) Fail(e.target, "ファイル", "を書き込めません", errno);
      } else if (errno != ENOENT) {
        Fail(e.target, "ファイル", "を書き込めません", errno);
      }
      break;
    }
  }
  // The rename must stay on one file system.
  struct stat parent {};
  struct stat own {};
  if (::stat(FolderOf(e.written).c_str(), &parent) != 0) Fail(e.target, "ファイル", "を書き込めません", errno);
  if (::stat(staging_.c_str(), &own) == 0 && own.st_dev != parent.st_dev)
    Fail(e.target, "ファイル", "を書き込めません: 組の他のファイルと別のドライブ（ファイルシステム）にあります", 0);
}

void FileSet::Commit() {
  if (done_) throw FileError("フォルダ「" + PathText(folder_) + "」のファイルの組は既に書き込み済みです");
  if (entries_.empty()) {
    RollBack();
    done_ = true;
    return;
  }
  try {
    for (Entry& e : entries_) {
      failed_ = e.target;
      Check(e);
    }
  } catch (const FileError&) {
    RollBack();
    throw;
  }
  // The journal, the list of the set's changes, is written whole as
  // ".journal.new" and flushed while every file Write staged is flushed, each
  // on a thread of its own (its write-back started when it was written), so
  // the waits for the disk overlap; all are on disk before the journal is
  // renamed into place below. Then the files are closed and the first failure,
  // in staging order and the journal's last, is reported.
  std::string text;
  for (const Entry& e : entries_) {
    text += e.kind == Kind::File ? 'F' : e.kind == Kind::Removal ? 'D' : 'R';
    if (e.kind != Kind::Removal) PutField(text, e.staged);
    PutField(text, PathText(e.target.filename()));  // a link's own name: the recovery writes through it too
    text += '\n';
  }
  text += kEndLine;
  text += '\n';
  const fs::path journalNew = staging_ / kJournalNew;
  std::vector<int> errors(unflushed_.size(), 0);
  const std::vector<Unflushed> files = std::move(unflushed_);
  unflushed_.clear();
  std::exception_ptr journalFailure;
  {
    Together flushes;
    for (std::size_t k = 0; k < files.size(); ++k) {
      flushes.Run([&errors, k, fd = files[k].fd] {
        if (::fsync(fd) != 0 && errno != EINVAL) errors[k] = errno;
      });
    }
    try {
      WriteNewFile(journalNew, text);
    } catch (...) {
      journalFailure = std::current_exception();
    }
  }
  for (std::size_t k = 0; k < files.size(); ++k)
    if (::close(files[k].fd) != 0 && errors[k] == 0) errors[k] = errno;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (errors[k] == 0) continue;
    failed_ = files[k].target;
    RollBack();
    Fail(files[k].target, "ファイル", "を書き込めません", errors[k]);
  }
  if (journalFailure) {
    RollBack();
    // The journal is the set's own: its failure is the set's, named by its folder.
    failed_.clear();
    try {
      std::rethrow_exception(journalFailure);
    } catch (const FileError& e) {
      throw FileError("フォルダ「" + PathText(folder_) + "」のファイルの組を書き込めません: " + e.Reason(), e.Reason());
    }
  }
  // The files to be replaced or deleted are held from here (nothing changes
  // on disk), so nothing past the commit point allocates for them; the
  // journal's steps are taken from its text before it too.
  HeldFiles replaced;
  for (const Entry& e : entries_)
    if (e.kind != Kind::Folder) replaced.Hold(e.written);
  const auto entries = ParseJournal(text);
  if (!entries) {  // cannot be: every target was checked to be a bare name of the folder
    RollBack();
    Fail(folder_, "フォルダ", "のファイルの組を書き込めません", EINVAL);
  }
  failed_.clear();
  SyncFolder(staging_);  // the staged files' names are durable before the commit point
  Step();
  if (::rename(journalNew.c_str(), (staging_ / kJournal).c_str()) != 0) {
    const int err = errno;
    RollBack();
    Fail(folder_, "フォルダ", "のファイルの組を書き込めません", err);
  }
  SyncFolder(staging_);
  Step();
  // Past the commit point: the new set is what stands, whatever happens now.
  // Nothing rolls back from here; what is not done stays in the staging
  // folder for Recover, running out of memory included.
  done_ = true;
  int err = 0;
  try {
    err = RollForward(
        folder_, staging_, *entries, [this] { Step(); }, failed_);
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
    if (failed_.empty()) failed_ = folder_;
  }
  replaced.Release();
  if (err != 0) {
    // The staging folder stays for Recover (the owner's lock with it, until
    // the set goes); the folder is let go.
    folderLock_.Release();
    throw IncompleteCommitError("「" + PathText(failed_) + "」を置き換えられません: " + ErrorText(err) +
                                "（残りのファイルは次にフォルダを開くときに置き換えられます）");
  }
  RemoveStaging(staging_, [this] { Step(); });
  LetGo();
}

void FileSet::CloseUnflushed() {
  for (const Unflushed& file : unflushed_) ::close(file.fd);
  unflushed_.clear();
}

void FileSet::RollBack() {
  CloseUnflushed();
  if (abandoned_) return;  // stopped by the test hook: left as a kill leaves it
  if (staging_.empty() || done_) {
    done_ = true;
    return;
  }
  entries_.clear();
  RemoveStaging(staging_, [] {});
  done_ = true;
  LetGo();
}

void FileSet::LetGo() noexcept {
  if (ownerLock_ >= 0) ::close(ownerLock_);
  ownerLock_ = -1;
  folderLock_.Release();
}

// ---------------------------------------------------------------- recover ----

FileSet::Recovery FileSet::Recover(const fs::path& folder) {
  Recovery report;
  // Running out of memory leaves what is not done for the next opening.
  try {
    std::vector<std::pair<fs::path, pid_t>> sets;
    // Closed however the listing ends (running out of memory included).
    if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir); dir) {
      while (const dirent* entry = ::readdir(dir.get())) {
        const pid_t owner = OwnerOf(entry->d_name);
        if (owner == 0) continue;
        const fs::path path = folder / entry->d_name;
        if (owner == ::getpid()) {
          std::lock_guard lock(OpenSetsMutex());
          if (OpenSets().count(PathText(path)) > 0) continue;  // a set this process has open
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) sets.emplace_back(path, owner);
      }
    }
    // The folder is held while sets are finished in it: no opening reads it
    // half-recovered. When a save holds it longer than an opening waits,
    // its sets are left for the next opening.
    FolderLock exclusive;
    if (!sets.empty()) {
      exclusive = FolderLock(folder, FolderAccess::Exclusive);
      if (!exclusive.Held()) {
        report.whole = false;
        return report;
      }
    }
    for (const auto& [staging, owner] : sets) {
      int held = -1;
      if (!OwnerGone(staging, owner, held)) continue;  // its owner is at work (or not ours to judge)
      // Held while the set is worked on, so that no other recovery takes it.
      const struct Closer {
        int fd;
        ~Closer() {
          if (fd >= 0) ::close(fd);
        }
      } lock{held};
      // The whole journal is checked before anything is done: a journal this
      // program did not write changes nothing anywhere and stays as it is.
      std::string text;
      const JournalState state = ReadJournal(staging / kJournal, text);
      if (state == JournalState::Unreadable) {
        report.whole = false;  // tried again next time
        continue;
      }
      if (state == JournalState::Read) {
        const std::optional<std::vector<JournalEntry>> entries = ParseJournal(text);
        if (!entries || !StagedEntriesFit(staging, *entries)) {
          report.foreign.push_back(staging);
          continue;
        }
        fs::path failed;
        if (RollForward(
                folder, staging, *entries, [] {}, failed) != 0) {
          report.whole = false;
          continue;
        }
      } else if (state == JournalState::Foreign) {
        report.foreign.push_back(staging);
        continue;
      }
      RemoveStaging(staging, [] {});
    }
  } catch (const std::bad_alloc&) {
    report.whole = false;
  }
  return report;
}

std::string LeftoverSaveText(const std::vector<fs::path>& staging) {
  std::string text =
      "　完了できなかった保存の残りがあります。内容が正しくないため、そのままにしてあります。　\r\n"
      "　フォルダパス:";
  for (const fs::path& folder : staging) text += "\r\n　" + PathText(folder);
  return text;
}

}  // namespace platform
