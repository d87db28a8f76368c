#include "platform/files/set_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "common/number.h"
#include "platform/files/content_hash.h"
#include "platform/files/file_modes.h"
#include "platform/files/files.h"
#include "platform/files/unique_name.h"
#include "platform/files/user_key.h"

namespace platform::set_journal {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEndLine = "end\n";
constexpr std::string_view kSealTag = "seal ";
// A journal the program writes has a line of a few hundred bytes per file of
// a set; anything near this is not one of ours.
constexpr off_t kLargestFile = 64 * 1024;

void PutField(std::string& out, std::string_view text) {
  out += ' ';
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// The forms of the sealed texts: the present one, the second one (a staged
// folder by its identity alone), and the first one whose seals bound the two
// identities alone.
constexpr std::string_view kJournalForm = "varmo-file-set journal 3";
constexpr std::string_view kSecondJournalForm = "varmo-file-set journal 2";
constexpr std::string_view kEarlierJournalForm = "varmo-file-set journal 1";
// The most files a staged folder's line lists (a rebuilt state has a few
// dozen); a list that claims more is not one of ours.
constexpr std::size_t kMostFolderFiles = 10000;
constexpr std::string_view kLockForm = "varmo-file-set lock 2";
constexpr std::string_view kEarlierLockForm = "varmo-file-set lock 1";

// A seal as SealOf writes it: 64 lower-case hex digits.
constexpr std::size_t kSealSize = 64;

// No stand-in: the end is kEarlierFormsEnd.
constexpr std::int64_t kNoStandIn = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> earlierFormsEnd{kNoStandIn};

// What a seal binds, in the present form (with the staging folder's name) or
// the earlier one.
std::string BindingText(std::string_view form, const Binding& b, bool named = true) {
  std::string text = std::string(form) + "\nfolder " + std::to_string(b.folderDevice) + " " +
                     std::to_string(b.folderInode) + "\nstaging " + std::to_string(b.stagingDevice) + " " +
                     std::to_string(b.stagingInode) + "\n";
  if (named) {
    text += "name";
    PutField(text, b.stagingName);
    text += '\n';
  }
  return text;
}

// A number of a journal field: decimal (at most 20 digits that fit), or
// exactly 16 lower-case hex digits.
bool Number(std::string_view text, unsigned long long& value, bool hex) {
  if (text.empty() || text.size() > (hex ? 16u : 20u) || (hex && text.size() != 16)) return false;
  value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    const unsigned long long base = hex ? 16 : 10;
    if (value > (~0ULL - digit) / base) return false;
    value = value * base + digit;
  }
  return true;
}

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

std::string FormatEntries(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) {
    text += e.kind;
    if (e.kind != 'D') PutField(text, e.staged);
    PutField(text, e.target);
    if (e.kind == 'F') {
      PutField(text, std::to_string(e.size));
      PutField(text, common::FormatHex64(e.hash));
    } else if (e.kind == 'R') {
      PutField(text, std::to_string(static_cast<unsigned long long>(e.identity.device)));
      PutField(text, std::to_string(static_cast<unsigned long long>(e.identity.inode)));
      PutField(text, std::to_string(e.files.size()));
      for (const FolderFile& f : e.files) {
        PutField(text, f.name);
        PutField(text, std::to_string(f.size));
        PutField(text, common::FormatHex64(f.hash));
      }
    }
    text += '\n';
  }
  text += kEndLine;
  return text;
}

std::optional<std::vector<Entry>> ParseEntries(std::string_view text, bool recorded) {
  return ParseEntries(text, recorded ? ListForm::Present : ListForm::First);
}

std::optional<std::vector<Entry>> ParseEntries(std::string_view text, ListForm form) {
  const bool recorded = form != ListForm::First;
  std::vector<Entry> out;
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
    if (text.substr(pos) == kEndLine) return out;
    Entry e;
    e.kind = text[pos++];
    e.recorded = recorded;
    if (e.kind == 'F' || e.kind == 'R') {
      if (!field(e.staged) || !field(e.target)) return std::nullopt;
      std::string first, second;
      if (recorded) {
        unsigned long long a = 0, b = 0;
        if (!field(first) || !field(second) || !Number(first, a, false) || !Number(second, b, e.kind == 'F'))
          return std::nullopt;
        if (e.kind == 'F') {
          e.size = a;
          e.hash = b;
        } else {
          e.identity = Identity{static_cast<dev_t>(a), static_cast<ino_t>(b)};
        }
      }
      if (e.kind == 'R' && form == ListForm::Present) {
        // The folder's files, each name once, in the order of their names.
        std::string count;
        unsigned long long n = 0;
        if (!field(count) || !Number(count, n, false) || n > kMostFolderFiles) return std::nullopt;
        e.listed = true;
        for (unsigned long long k = 0; k < n; ++k) {
          FolderFile f;
          std::string size, hash;
          if (!field(f.name) || !field(size) || !field(hash) || !Number(size, f.size, false) ||
              !Number(hash, f.hash, true) || !IsBareName(f.name) || (!e.files.empty() && e.files.back().name >= f.name))
            return std::nullopt;
          e.files.push_back(std::move(f));
        }
      }
    } else if (e.kind == 'D') {
      if (!field(e.target)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (pos >= text.size() || text[pos] != '\n') return std::nullopt;
    ++pos;
    // Every change stays in the set's folder: a target is an entry of it that
    // does not start with a dot, a staged entry one of the staging folder's
    // own (never its journal or lock).
    if (!IsBareName(e.target) || e.target[0] == '.') return std::nullopt;
    if (e.kind != 'D' && (!IsBareName(e.staged) || e.staged[0] == '.')) return std::nullopt;
    out.push_back(std::move(e));
  }
  return std::nullopt;  // no end line
}

std::string SealedJournal(std::string_view key, const Binding& binding, std::string_view list) {
  std::string text(list);
  text += kSealTag;
  text += SealOf(key, BindingText(kJournalForm, binding) + std::string(list));
  text += '\n';
  return text;
}

std::optional<JournalText> SplitJournal(std::string_view journal) {
  // "<list>seal <hex>\n", the list ending with its end line.
  const std::size_t at = journal.rfind(std::string(kEndLine) + std::string(kSealTag));
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view list = journal.substr(0, at + kEndLine.size());
  std::string_view seal = journal.substr(list.size() + kSealTag.size());
  if (seal.empty() || seal.back() != '\n') return std::nullopt;
  seal.remove_suffix(1);
  return JournalText{std::string(list), std::string(seal)};
}

bool EarlierFormTaken(std::int64_t changed) {
  const std::int64_t standIn = earlierFormsEnd.load(std::memory_order_relaxed);
  return changed < (standIn == kNoStandIn ? kEarlierFormsEnd : standIn);
}

bool SecondFormTaken(std::int64_t changed) {
  const std::int64_t standIn = earlierFormsEnd.load(std::memory_order_relaxed);
  return changed < (standIn == kNoStandIn ? kSecondFormEnd : standIn);
}

void SetEarlierFormsEndForTesting(std::optional<std::int64_t> end) {
  earlierFormsEnd.store(end.value_or(kNoStandIn), std::memory_order_relaxed);
}

std::optional<std::vector<Entry>> OpenJournal(std::string_view key, const Binding& binding, std::string_view journal,
                                              bool earlierTaken, bool secondTaken) {
  const std::optional<JournalText> text = SplitJournal(journal);
  if (!text) return std::nullopt;
  if (SealFits(key, BindingText(kJournalForm, binding) + text->list, text->seal)) return ParseEntries(text->list);
  if (secondTaken && SealFits(key, BindingText(kSecondJournalForm, binding) + text->list, text->seal))
    return ParseEntries(text->list, ListForm::Second);
  if (earlierTaken && SealFits(key, BindingText(kEarlierJournalForm, binding, false) + text->list, text->seal))
    return ParseEntries(text->list, false);
  return std::nullopt;
}

std::string LockSeal(std::string_view key, const Binding& binding) {
  return SealOf(key, BindingText(kLockForm, binding));
}

bool LockFits(std::string_view key, const Binding& binding, std::string_view lock, bool earlierTaken) {
  return SealFits(key, BindingText(kLockForm, binding), lock) ||
         (earlierTaken && SealFits(key, BindingText(kEarlierLockForm, binding, false), lock));
}

bool SealShaped(std::string_view text, bool start) {
  if (start ? text.size() > kSealSize : text.size() != kSealSize) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

FileState ReadSmallFile(const fs::path& path, std::string& text, std::int64_t* changed) {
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
  if (!S_ISREG(st.st_mode) || st.st_size > kLargestFile) return FileState::Foreign;
  if (changed != nullptr) *changed = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  text.assign(static_cast<std::size_t>(kLargestFile) + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileState::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > static_cast<std::size_t>(kLargestFile)) return FileState::Foreign;  // grew meanwhile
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
    const fs::path aside = staging / (".old-" + e.staged);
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
    if (::rename(staged.c_str(), target.c_str()) != 0) {
      note(target, errno);
      continue;
    }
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
