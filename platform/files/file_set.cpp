#include "platform/files/file_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <span>
#include <string_view>
#include <system_error>

#include "platform/files/content_hash.h"
#include "platform/files/file_modes.h"
#include "platform/files/set_journal.h"
#include "platform/files/unique_name.h"
#include "platform/files/user_key.h"
#include "platform/system/parallel.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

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

// The pieces of a span, one after the other; handed over as a
// FileSet::PieceSource by std::ref, which takes no memory.
struct SpanPieces {
  std::span<const std::string_view> pieces;
  std::size_t next = 0;
  std::optional<std::string_view> operator()() {
    if (next == pieces.size()) return std::nullopt;
    return pieces[next++];
  }
};

// Writes a new file completely, the pieces `next` gives one after the other
// (the file must not exist), and returns it open: the caller flushes and
// closes it. The write-back to disk of each piece is started as soon as it is
// written, so the disk works on every file of a set, and on the first pieces
// of a file made as it is written, while the rest is still being written.
int WriteNewFileOpen(const fs::path& path, const FileSet::PieceSource& next) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, "ファイル", "を書き込めません", errno);
  int err = 0;
  off_t written = 0;
  try {
    while (err == 0) {
      const std::optional<std::string_view> bytes = next();
      if (!bytes) break;
      err = WriteAll(fd, *bytes);
      // Only a hint: the flush is what makes the file durable.
      if (err == 0 && !bytes->empty())
        ::sync_file_range(fd, written, static_cast<off_t>(bytes->size()), SYNC_FILE_RANGE_WRITE);
      written += static_cast<off_t>(bytes->size());
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (err != 0) {
    ::close(fd);
    Fail(path, "ファイル", "を書き込めません", err);
  }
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
void WriteNewFile(const fs::path& path, std::string_view bytes) {
  SpanPieces pieces{std::span(&bytes, 1)};
  FlushAndClose(WriteNewFileOpen(path, std::ref(pieces)), path);
}

[[noreturn]] void FailKind(const fs::path& path, FileKind kind) {
  throw NotRegularFileError("ファイル「" + PathText(path) + "」を書き込めません: " + std::string(KindText(kind)), kind,
                            std::string(KindText(kind)));
}

// The files a commit replaces or deletes, held (by O_PATH handles) over the
// renames and unlinks. A file's blocks are freed when its last name and handle
// go, and on a file system that discards freed blocks that waits for the
// disk: held, the old files are let go of together, on the work threads, so
// those waits overlap instead of adding up one rename after another, and
// with what the commit does after them.
class HeldFiles {
 public:
  HeldFiles() = default;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  void Hold(const fs::path& path) {
    fds_.push_back(-1);
    fds_.back() = ::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
  }
  // Starts letting go of every file held; they are all closed once this goes.
  void Release() noexcept {
    if (fds_.empty() || closing_.Valid()) return;
    try {
      closing_ = StartTask([this] { RunTogether(fds_.size(), [this](std::size_t k) { CloseHeld(k); }); });
    } catch (const std::exception&) {
      for (std::size_t k = 0; k < fds_.size(); ++k) CloseHeld(k);  // no memory to hand it over
    }
  }
  ~HeldFiles() {
    Release();
    // Done here when no thread took it up. In a child made by fork() while a
    // thread of the parent was closing them, the child's copies stay open
    // until it ends.
    try {
      if (closing_.Valid()) closing_.Get();
    } catch (const TaskLost&) {
    }
  }

 private:
  void CloseHeld(std::size_t k) noexcept {
    if (fds_[k] >= 0) ::close(fds_[k]);
    fds_[k] = -1;
  }

  std::vector<int> fds_;
  Task<void> closing_;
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

FileSet::FileSet(fs::path folder, TargetRule rule) : folder_(Absolute(folder)), rule_(std::move(rule)) {}

FileSet::~FileSet() {
  CloseUnflushed();
  if (!abandoned_ && !done_) {
    try {
      RollBack();
    } catch (...) {
    }
  }
  LetGo();
  if (!stagingName_.empty()) set_journal::MarkClosed(PathText(staging_));
}

void FileSet::StopAfterStepsForTesting(int steps) {
  stopAfter = steps;
  stepsTaken = 0;
}

int FileSet::StepsForTesting() { return stepsTaken; }

void FileSet::RecoveryStep() {
  ++stepsTaken;
  const int left = stopAfter.load();
  if (left < 0) return;
  if (left == 0) {
    stopAfter = -1;
    throw SimulatedKill{};
  }
  stopAfter = left - 1;
}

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

bool FileSet::IsStagingName(std::string_view name) { return set_journal::OwnerOf(name) != 0; }

const fs::path& FileSet::StagingFolder() {
  if (!staging_.empty()) return staging_;
  if (done_) throw FileError("フォルダ「" + PathText(folder_) + "」のファイルの組は既に書き込み済みです");
  // The folder is the set's from here to the end of its commit: no opening
  // reads it half-saved. A save never writes without it.
  if (!folderLock_.Held()) folderLock_ = FolderLock(folder_, FolderAccess::Exclusive);
  if (!folderLock_.Held()) {
    const std::string reason = "他のプログラムがこのデータを開いています。しばらくしてから、もう一度保存して下さい";
    throw FolderBusyError("フォルダ「" + PathText(folder_) + "」のデータを保存できません: " + reason, reason);
  }
  const std::optional<set_journal::Identity> folderId = set_journal::IdentityOf(folder_);
  if (!folderId) Fail(folder_, "フォルダ", "に作業用のフォルダを作れません", errno);
  key_ = UserKey();
  FinishEarlierSets();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(set_journal::kPrefix) + UniqueSuffix('-');
    const fs::path candidate = folder_ / name;
    set_journal::MarkOpen(PathText(candidate));
    if (::mkdir(candidate.c_str(), 0777) == 0) {
      staging_ = candidate;
      stagingName_ = name;
      const std::optional<set_journal::Identity> stagingId = set_journal::IdentityOf(staging_);
      binding_ = set_journal::BindingOf(*folderId, stagingId.value_or(set_journal::Identity{}), name);
      Step();
      ownerLock_ = set_journal::HoldOwnerLock(staging_, set_journal::LockSeal(key_, binding_), [this] { Step(); });
      Step();
      return staging_;
    }
    const int err = errno;
    set_journal::MarkClosed(PathText(candidate));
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
  SpanPieces pieces{std::span(&bytes, 1)};
  WritePieces(target, std::ref(pieces));
}

void FileSet::Write(const fs::path& target, const std::vector<std::string>& pieces) {
  std::vector<std::string_view> views(pieces.begin(), pieces.end());
  SpanPieces source{views};
  WritePieces(target, std::ref(source));
}

FileSet::StagedFile FileSet::StageFile(const fs::path& target, const PieceSource& next) const {
  const fs::path staged = staging_ / fs::path(target.filename());
  ReleaseCachedPages(target);
  // What the file holds is recorded as its bytes pass on their way to it.
  ContentHash hash;
  const PieceSource hashed = [&]() -> std::optional<std::string_view> {
    std::optional<std::string_view> piece = next();
    if (piece) hash.Add(*piece);
    return piece;
  };
  StagedFile file;
  try {
    file.fd = WriteNewFileOpen(staged, hashed);
  } catch (const FileError& e) {
    ::unlink(staged.c_str());
    throw FileError("ファイル「" + PathText(target) + "」を書き込めません: " + e.Reason(), e.Reason());
  } catch (...) {
    ::unlink(staged.c_str());
    throw;
  }
  file.size = hash.Size();
  file.hash = hash.Value();
  return file;
}

void FileSet::WritePieces(const fs::path& target, const PieceSource& next) {
  const std::string name = StagedNameFor(target);
  StagingFolder();
  const StagedFile file = StageFile(target, next);
  unflushed_.push_back({file.fd, target});
  entries_.push_back({Kind::File, name, target, {}, true, file.size, file.hash});
  Step();
}

void FileSet::WriteTogether(std::span<const Staging> files) {
  std::vector<std::string> names;
  for (const Staging& f : files) {
    names.push_back(StagedNameFor(f.target));
    if (std::count(names.begin(), names.end(), names.back()) > 1)
      throw FileError("ファイル「" + PathText(f.target) + "」を一度に二回書き込むことはできません");
  }
  if (files.empty()) return;
  StagingFolder();
  std::vector<StagedFile> written(files.size());
  std::vector<std::exception_ptr> failures(files.size());
  platform::RunTogether(files.size(), [&](std::size_t i) {
    try {
      written[i] = StageFile(files[i].target, files[i].source);
    } catch (const FileError& e) {
      failures[i] = std::make_exception_ptr(StagingError(e, files[i].target));
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  const auto failed = std::find_if(failures.begin(), failures.end(), [](const auto& f) { return f != nullptr; });
  if (failed != failures.end()) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (written[i].fd < 0) continue;
      ::close(written[i].fd);
      ::unlink((staging_ / fs::path(files[i].target.filename())).c_str());
    }
    std::rethrow_exception(*failed);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    unflushed_.push_back({written[i].fd, files[i].target});
    entries_.push_back({Kind::File, names[i], files[i].target, {}, true, written[i].size, written[i].hash});
    Step();
  }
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
  if (!set_journal::IsBareName(PathText(e.target.filename())) ||
      (Absolute(e.target).parent_path() / "x").lexically_normal() != (folder_ / "x").lexically_normal())
    Fail(e.target, "ファイル", "を書き込めません: 組の他のファイルと別のフォルダにあります", 0);
  // The same rule as the recovery's: a target the folder's rule allows, and
  // no file written through a link that leads out of the folder.
  set_journal::Entry entry;
  entry.kind = set_journal::LetterOf(e.kind);
  entry.staged = e.staged;
  entry.target = PathText(e.target.filename());
  if (const std::optional<set_journal::Identity> folderId = set_journal::IdentityOf(folder_); folderId) {
    const int refusal = set_journal::RefusalOf(folder_, *folderId, entry, rule_);
    if (refusal == EPERM || refusal == EINVAL)
      Fail(e.target, "ファイル", "を書き込めません: このフォルダに保存するファイルではありません", 0);
    if (refusal == EXDEV)
      Fail(e.target, "ファイル", "を書き込めません: シンボリックリンクがフォルダの外を指しています", 0);
  }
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
      // The old folder is moved aside into the staging folder, which takes
      // leave to write the folder itself (its ".." changes) where the user is
      // not privileged: refused now, not after the commit point.
      if (::access(e.written.c_str(), W_OK) != 0) {
        if (errno != EACCES) Fail(e.target, "フォルダ", "を置き換えられません", errno);
        throw FileError("フォルダ「" + PathText(e.target) + "」を置き換えられません: 読み取り専用のフォルダです",
                        "読み取り専用のフォルダです");
      }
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
        // Until it is given the old file's group (when carried out), the
        // staged file's group is the user's: one that is not the old one gets
        // no more than the old group's outsiders had.
        struct stat own {};
        if (::lstat(staged.c_str(), &own) != 0) Fail(e.target, "ファイル", "を書き込めません", errno);
        const mode_t carried = CarriedMode(st.st_mode, false);
        if (::chmod(staged.c_str(), own.st_gid == st.st_gid ? carried : WithinOthers(carried)) != 0)
          Fail(e.target, "ファイル", "を書き込めません", errno);
      } else if (errno != ENOENT) {
        Fail(e.target, "ファイル", "を書き込めません", errno);
      }
      break;
    }
  }
  // The rename must stay on one file system.
  struct stat parent {};
  struct stat own {};
  if (::stat(set_journal::FolderOf(e.written).c_str(), &parent) != 0)
    Fail(e.target, "ファイル", "を書き込めません", errno);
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
  // ".journal.new" and flushed while every file Write staged is flushed, all
  // at once on the work threads (each one's write-back started when it was
  // written), so the waits for the disk overlap; all are on disk before the journal is
  // renamed into place below. Then the files are closed and the first failure,
  // in staging order and the journal's last, is reported.
  RecordContents();
  std::string listText;
  const std::string text = JournalText(listText);
  const fs::path journalNew = staging_ / set_journal::kJournalNew;
  std::vector<int> errors(unflushed_.size(), 0);
  const std::vector<Unflushed> files = std::move(unflushed_);
  unflushed_.clear();
  std::exception_ptr journalFailure;
  // Part 0 writes the journal, part k + 1 flushes file k.
  RunTogether(files.size() + 1, [&](std::size_t part) {
    if (part > 0) {
      if (::fsync(files[part - 1].fd) != 0 && errno != EINVAL) errors[part - 1] = errno;
      return;
    }
    try {
      WriteNewFile(journalNew, text);
    } catch (...) {
      journalFailure = std::current_exception();
    }
  });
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
  const std::optional<set_journal::List> entries = set_journal::ParseList(listText, set_journal::ListForm::Present);
  if (!entries) {  // cannot be: every target was checked to be a bare name of the folder
    RollBack();
    Fail(folder_, "フォルダ", "のファイルの組を書き込めません", EINVAL);
  }
  failed_.clear();
  SyncFolder(staging_);  // the staged files' names are durable before the commit point
  Step();
  if (::rename(journalNew.c_str(), (staging_ / set_journal::kJournal).c_str()) != 0) {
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
    // The earlier sets it supersedes go first, then its changes.
    (void)set_journal::RemoveSuperseded(folder_, entries->superseded, [this] { Step(); });
    err = set_journal::RollForward(
        folder_, staging_, entries->entries, [this] { Step(); }, failed_);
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
  set_journal::RemoveStaging(staging_, [this] { Step(); });
  LetGo();
}

std::string FileSet::JournalText(std::string& listText) {
  // Each target by its name in the folder (a link's own name: the recovery
  // writes through it too), with what its staged entry holds, sealed with the
  // user's key for this folder.
  std::vector<set_journal::Entry> list;
  for (const Entry& e : entries_) {
    set_journal::Entry entry;
    entry.kind = set_journal::LetterOf(e.kind);
    entry.staged = e.staged;
    entry.target = PathText(e.target.filename());
    entry.recorded = true;
    entry.size = e.size;
    entry.hash = e.hash;
    entry.identity = set_journal::Identity{static_cast<dev_t>(e.device), static_cast<ino_t>(e.inode)};
    entry.listed = e.kind == Kind::Folder;
    entry.files = e.files;
    list.push_back(std::move(entry));
  }
  // Earlier sets of this user's that could not be finished, all of whose
  // targets this set replaces, are named in its journal: its roll-forward,
  // here or in any later recovery, deletes them, so the folder never holds
  // them beside the new set.
  std::vector<set_journal::Superseded> superseded;
  try {
    superseded = SupersededSets();
  } catch (const std::bad_alloc&) {
    superseded.clear();  // left for the openings
  }
  listText = set_journal::FormatEntries(list, superseded);
  std::string text = set_journal::SealedJournal(key_, binding_, listText);
  if (text.size() > set_journal::kLargestJournal) {
    // A journal no recovery would read: refused while nothing has changed.
    RollBack();
    failed_.clear();
    const std::string reason = "一度に書き込むファイルが多すぎます";
    throw FileError("フォルダ「" + PathText(folder_) + "」のファイルの組を書き込めません: " + reason, reason);
  }
  return text;
}

void FileSet::RecordContents() {
  // The files the caller wrote (Adopt, and the files of a staged folder) are
  // read back, at once on the work threads; Write recorded its own.
  std::vector<Entry*> unread;
  std::vector<Entry*> folders;
  for (Entry& e : entries_) {
    if (e.kind == Kind::File && !e.recorded) unread.push_back(&e);
    if (e.kind == Kind::Folder) {
      struct stat st {};
      const int got = ::lstat((staging_ / e.staged).c_str(), &st);
      if (got != 0 || !S_ISDIR(st.st_mode)) {
        const int err = got != 0 ? errno : ENOTDIR;
        failed_ = e.target;
        RollBack();
        Fail(e.target, "フォルダ", "を書き込めません", err);
      }
      e.device = static_cast<unsigned long long>(st.st_dev);
      e.inode = static_cast<unsigned long long>(st.st_ino);
      folders.push_back(&e);
    }
  }
  std::vector<char> read(unread.size() + folders.size(), 0);
  RunTogether(read.size(), [&](std::size_t k) {
    try {
      if (k >= unread.size()) {
        Entry& e = *folders[k - unread.size()];
        // A folder holds regular files only, each of one name.
        if (std::optional<std::vector<FolderFile>> files = set_journal::FolderFilesOf(staging_ / e.staged)) {
          e.files = std::move(*files);
          read[k] = 1;
        }
      } else if (const std::optional<FileContent> content = ContentOf(staging_ / unread[k]->staged)) {
        unread[k]->size = content->size;
        unread[k]->hash = content->hash;
        read[k] = 1;
      }
    } catch (const std::bad_alloc&) {
    }
  });
  for (std::size_t k = 0; k < read.size(); ++k) {
    if (read[k] != 0) continue;
    const bool folder = k >= unread.size();
    const fs::path target = folder ? folders[k - unread.size()]->target : unread[k]->target;
    failed_ = target;
    RollBack();
    if (folder) Fail(target, "フォルダ", "を書き込めません", EIO);
    Fail(target, "ファイル", "の書き込む内容を読み込めません", EIO);
  }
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
  set_journal::RemoveStaging(staging_, [] {});
  done_ = true;
  LetGo();
}

void FileSet::LetGo() noexcept {
  if (ownerLock_ >= 0) ::close(ownerLock_);
  ownerLock_ = -1;
  folderLock_.Release();
}

}  // namespace platform
