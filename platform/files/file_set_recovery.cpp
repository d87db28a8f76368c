// The recovery of file sets (platform/files/file_set.h): what a kill or a failure
// left in a folder is finished or undone, and only when this user's own
// program wrote it for this very folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/files/file_set.h"
#include "platform/files/set_journal.h"
#include "platform/files/user_key.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

namespace sj = set_journal;

// What a staging folder is, judged by its seals alone. Unchecked: a journal
// that may be this user's, which the key cannot check now (it cannot be
// used). Kept: a folder without journal that may be this user's, likewise;
// nothing was changed by it. Keyless: a folder that may be this user's, met
// while there is no key at all; it is a leftover like a foreign one. Unlocked:
// a folder stopped while its lock was made, judged without its seal.
enum class Found { Foreign, Unreadable, Empty, Uncommitted, Committed, Unchecked, Kept, Keyless, Unlocked };

// True when `name` is the only entry of `folder`.
bool OnlyEntry(const fs::path& folder, std::string_view name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view found = entry->d_name;
    if (found != "." && found != ".." && found != name) return false;
  }
  return true;
}

Found Judge(const fs::path& staging, const KeyLookup& key, const sj::Binding& binding, sj::List& list) {
  std::string journal;
  std::int64_t changed = 0;
  switch (sj::ReadSmallFile(staging / sj::kJournal, journal, &changed, sj::kLargestJournal)) {
    case sj::FileState::Unreadable:
      return Found::Unreadable;
    case sj::FileState::Foreign:
      return Found::Foreign;
    case sj::FileState::Read: {
      if (!key.key) {
        // A journal of the program's form cannot be told from this user's own
        // while the key cannot be read; without a key there is nothing of
        // this user's to check it against.
        if (!sj::WellFormed(journal, changed)) return Found::Foreign;
        return key.problem ? Found::Unchecked : Found::Keyless;
      }
      // Read in the one form its seal has, among those taken for its age.
      std::optional<sj::List> opened = sj::OpenJournal(*key.key, binding, journal, changed);
      if (!opened) return Found::Foreign;
      list = std::move(*opened);
      return Found::Committed;
    }
    case sj::FileState::Missing:
      break;
  }
  // No journal: a set that never reached its commit point.
  // One that holds its lock not yet put in place and nothing else was stopped
  // while the lock was made, before anything was staged: nothing in it is of
  // use, and it is judged as an empty one is, by its owner alone. Its seal
  // is not looked at (no secret is compared with bytes anyone could have put
  // there); its bytes need only be what writing a seal leaves.
  if (OnlyEntry(staging, sj::kLockNew)) {
    std::string lock;
    switch (sj::ReadSmallFile(staging / sj::kLockNew, lock)) {
      case sj::FileState::Unreadable:
        return Found::Unreadable;
      case sj::FileState::Foreign:
        return Found::Foreign;
      case sj::FileState::Missing:
        return Found::Empty;  // deleted meanwhile
      case sj::FileState::Read:
        return sj::SealShaped(lock, true) ? Found::Unlocked : Found::Foreign;
    }
  }
  // Else it is known as this user's by the seal in its lock.
  for (const char* name : {sj::kLock, sj::kLockNew}) {
    std::string lock;
    switch (sj::ReadSmallFile(staging / name, lock, &changed)) {
      case sj::FileState::Unreadable:
        return Found::Unreadable;
      case sj::FileState::Foreign:
        return Found::Foreign;
      case sj::FileState::Missing:
        continue;
      case sj::FileState::Read:
        break;
    }
    if (!key.key) {
      if (key.problem) return Found::Kept;
      return sj::SealShaped(lock) ? Found::Keyless : Found::Foreign;
    }
    if (sj::LockFits(*key.key, binding, lock, sj::EarlierFormTaken(changed))) return Found::Uncommitted;
    return Found::Foreign;
  }
  // Neither journal nor lock: this user's only when it is empty (made and
  // stopped before its lock, or deleted all but itself).
  return Found::Empty;
}

// The staging folders in `folder` with their owners, but those this process
// has open.
std::vector<std::pair<fs::path, pid_t>> StagingFolders(const fs::path& folder) {
  std::vector<std::pair<fs::path, pid_t>> sets;
  // Closed however the listing ends (running out of memory included).
  if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir); dir) {
    while (const dirent* entry = ::readdir(dir.get())) {
      const pid_t owner = sj::OwnerOf(entry->d_name);
      if (owner == 0) continue;
      const fs::path path = folder / entry->d_name;
      if (owner == ::getpid() && sj::IsOpen(PathText(path))) continue;  // a set this process has open
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) sets.emplace_back(path, owner);
    }
  }
  return sets;
}

}  // namespace

namespace {

// Holds a staging folder's lock for as long as it lives.
struct Closer {
  explicit Closer(int held) : fd(held) {}
  int fd;
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

namespace {

// A staging folder as it was judged, before anything was done.
struct Judged {
  fs::path staging;
  pid_t owner = 0;
  sj::Identity identity;
  Found found = Found::Foreign;
  sj::List list;
};

// True when a committed set of `judged` supersedes `set`: then `set` is never
// carried out (it would write over the newer set), only deleted with it.
bool Superseded(const Judged& set, const std::vector<Judged>& judged) {
  const std::string name = PathText(set.staging.filename());
  return std::any_of(judged.begin(), judged.end(), [&](const Judged& other) {
    return other.found == Found::Committed &&
           std::any_of(other.list.superseded.begin(), other.list.superseded.end(), [&](const sj::Superseded& s) {
             return s.name == name && s.identity.device == set.identity.device &&
                    s.identity.inode == set.identity.inode;
           });
  });
}

// Carries out a committed set, its staging folder's lock held; false when it
// cannot be finished. The sets it supersedes are deleted first (`removed`
// gets those gone), whichever of them the recovery met first.
bool CarryOut(const fs::path& folder, const sj::Identity& folderId, const TargetRule& rule, const Judged& set,
              bool superseded, const std::function<void()>& step, std::vector<fs::path>& removed) {
  // The whole list is checked before anything is done: every target
  // allowed, every staged entry still what was sealed, or already in its
  // target's place.
  const std::vector<sj::Entry>& entries = set.list.entries;
  bool fits = !superseded;
  for (const sj::Entry& e : entries) fits = fits && sj::RefusalOf(folder, folderId, e, rule) == 0;
  fits = fits && sj::StagedEntriesFit(folder, set.staging, entries);
  if (fits) {
    for (fs::path& gone : sj::RemoveSuperseded(folder, set.list.superseded, step)) removed.push_back(std::move(gone));
  }
  fs::path failed;
  if (fits && sj::RollForward(folder, set.staging, entries, step, failed) == 0) return true;
  // What it moved aside goes back to its place: the folder is as it was
  // before this set, and the staging folder holds nothing of it.
  sj::PutBack(folder, set.staging, entries, step);
  return false;
}

}  // namespace

void FileSet::RecoverHeld(const fs::path& folder, const TargetRule& rule, const KeyLookup& key,
                          const std::vector<std::pair<fs::path, pid_t>>& sets, Recovery& report) {
  const std::optional<sj::Identity> folderId = sj::IdentityOf(folder);
  if (!folderId) {
    report.whole = false;
    return;
  }
  // Every staging folder is judged before any is worked on: which sets the
  // committed ones supersede is then known.
  std::vector<Judged> judged;
  for (const auto& [staging, owner] : sets) {
    const std::optional<sj::Identity> stagingId = sj::IdentityOf(staging);
    if (!stagingId) continue;  // gone meanwhile
    Judged& j = judged.emplace_back();
    j.staging = staging;
    j.owner = owner;
    j.identity = *stagingId;
    j.found = Judge(staging, key, sj::BindingOf(*folderId, *stagingId, PathText(staging.filename())), j.list);
  }
  std::vector<fs::path> removed;  // deleted by the roll-forward of a set that supersedes them
  for (const Judged& j : judged) {
    const fs::path& staging = j.staging;
    if (!sj::EntryExists(staging)) continue;  // deleted meanwhile
    if (j.found == Found::Empty || j.found == Found::Unlocked) {
      int held = -1;
      const bool gone = sj::OwnerGone(staging, j.owner, held);
      const Closer lock(held);
      if (!gone) continue;
      if (j.found == Found::Unlocked) {
        ::unlink((staging / sj::kLockNew).c_str());
        RecoveryStep();
      }
      // rmdir only ever removes an empty folder.
      if (::rmdir(staging.c_str()) != 0 && errno != ENOENT) report.foreign.push_back(staging);
      RecoveryStep();
      continue;
    }
    if (j.found == Found::Foreign || j.found == Found::Keyless) {
      report.foreign.push_back(staging);
      if (j.found == Found::Keyless) {
        report.keyless.push_back(staging);
        report.keyFile = key.file;
      }
      continue;
    }
    if (j.found == Found::Kept) continue;
    if (j.found == Found::Unchecked) {
      report.whole = false;  // nothing is read until the key is mended
      report.key = key.problem;
      continue;
    }
    if (j.found == Found::Unreadable) {
      report.unfinished.push_back(staging);  // tried again next time
      continue;
    }
    int held = -1;
    if (!sj::OwnerGone(staging, j.owner, held)) {
      // Its owner is at work on it (or still holds a set it could not finish).
      report.whole = false;
      report.busy = true;
      continue;
    }
    // Held while the set is worked on, so that no other recovery takes it.
    const Closer lock(held);
    if (j.found == Found::Committed &&
        !CarryOut(folder, *folderId, rule, j, Superseded(j, judged), RecoveryStep, removed)) {
      report.unfinished.push_back(staging);
      continue;
    }
    sj::RemoveStaging(staging, RecoveryStep);
  }
  std::erase_if(report.unfinished, [&](const fs::path& staging) {
    return std::find(removed.begin(), removed.end(), staging) != removed.end();
  });
  // What the sets that stay moved aside and could not put back is the user's:
  // named, so that it is kept.
  for (const fs::path& staging : report.unfinished)
    for (sj::Aside& aside : sj::MovedAside(folder, staging)) report.kept.push_back({aside.folder, aside.place});
  if (!report.unfinished.empty()) report.whole = false;
}

FileSet::Recovery FileSet::Recover(const fs::path& folder, const TargetRule& rule,
                                   std::chrono::steady_clock::time_point deadline) {
  Recovery report;
  // Running out of memory leaves what is not done for the next opening.
  try {
    const std::vector<std::pair<fs::path, pid_t>> sets = StagingFolders(folder);
    if (sets.empty()) return report;
    // The folder is held while sets are finished in it: no opening reads it
    // half-recovered. An opening's recovery does not give way to readers.
    const FolderLock exclusive(folder, FolderAccess::Finishing, deadline);
    if (!exclusive.Held()) {
      report.whole = false;
      report.busy = true;
      return report;
    }
    RecoverHeld(folder, rule, LookUpUserKey(), sets, report);
    // What stays, listed while the folder is still held: a staging folder
    // that is not among these appeared after the recovery.
    for (auto& [staging, owner] : StagingFolders(folder)) report.left.push_back(std::move(staging));
  } catch (const std::bad_alloc&) {
    report.whole = false;
  }
  return report;
}

void FileSet::FinishEarlierSets() {
  // What an earlier save of this user's left in the folder (stopped past its
  // commit point by a failure or a kill, its owner gone or this very process
  // with the set closed) is older than this one: it is finished first, as
  // the folder's next opening would finish it, and this set then writes over
  // it. What is not this user's, or cannot be checked, is left as the
  // openings leave it.
  leftovers_.clear();
  try {
    const std::vector<std::pair<fs::path, pid_t>> sets = StagingFolders(folder_);
    if (sets.empty()) return;
    KeyLookup key;
    key.key = key_;
    Recovery report;
    RecoverHeld(folder_, rule_, key, sets, report);
    // One that cannot be finished is superseded by this set when it replaces
    // everything that one would have written (SupersededSets).
    leftovers_ = std::move(report.unfinished);
  } catch (const std::bad_alloc&) {
    leftovers_.clear();  // left for the openings
  }
}

std::vector<sj::Superseded> FileSet::SupersededSets() const {
  std::vector<sj::Superseded> superseded;
  const std::optional<sj::Identity> folderId = sj::IdentityOf(folder_);
  if (!folderId) return superseded;
  KeyLookup key;
  key.key = key_;
  for (const fs::path& staging : leftovers_) {
    // Judged again: still this user's set for this folder.
    const std::optional<sj::Identity> stagingId = sj::IdentityOf(staging);
    if (!stagingId) continue;
    sj::List list;
    if (Judge(staging, key, sj::BindingOf(*folderId, *stagingId, PathText(staging.filename())), list) !=
        Found::Committed)
      continue;
    const bool replaced = std::all_of(list.entries.begin(), list.entries.end(), [this](const sj::Entry& old) {
      return std::any_of(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return PathText(e.target.filename()) == old.target; });
    });
    if (replaced) superseded.push_back({PathText(staging.filename()), *stagingId});
  }
  return superseded;
}

bool FileSet::AppearedSince(const fs::path& folder, const Recovery& recovery) {
  try {
    for (const auto& [staging, owner] : StagingFolders(folder))
      if (std::find(recovery.left.begin(), recovery.left.end(), staging) == recovery.left.end()) return true;
    return false;
  } catch (const std::bad_alloc&) {
    return true;  // looked at again by a recovery
  }
}

std::string LeftoverSaveText(const std::vector<fs::path>& staging, const fs::path& missingKey) {
  constexpr std::size_t kNamed = 5;
  // What to do first, then why, then the paths. The working folders are never
  // offered for deletion: with the key back, an opening finishes their saves.
  std::string text;
  if (!missingKey.empty()) {
    text =
        "保存の記録に使う鍵を、下の鍵ファイルパスに戻して下さい。戻してからこのデータを開き直すと、"
        "途中で終わった保存が完了します。\r\n"
        "鍵を戻せないときは、その保存をもう一度やり直して下さい。\r\n"
        "保存の記録に使う鍵が見つかりません。このため、途中で終わった保存の作業用フォルダがこのプログラムの"
        "保存のものと確かめられず、保存を完了できませんでした。鍵を削除したり、鍵の置き場所が変わったりすると"
        "起こります。"
        "保存が完了するまでは、このデータのファイルに古い保存と新しい保存のファイルが混ざっていることがあります。\r\n"
        "鍵ファイルパス:\r\n" +
        PathText(missingKey) + "\r\n";
  } else {
    text =
        "このデータのファイルを確かめて、必要であれば保存をやり直して下さい。\r\n"
        "途中で終わった保存の作業用フォルダが残っていますが、このプログラムがこのフォルダのために作ったものと"
        "確かめられないため、そのままにしてあります。このデータのファイルには、古い保存と新しい保存のファイルが"
        "混ざっていることがあります。\r\n";
  }
  text += "作業用フォルダパス（名前が「.」で始まる隠しフォルダ、" + std::to_string(staging.size()) + " 件）:";
  for (std::size_t k = 0; k < staging.size() && k < kNamed; ++k) text += "\r\n" + PathText(staging[k]);
  if (staging.size() > kNamed) text += "\r\nほか " + std::to_string(staging.size() - kNamed) + " 件";
  return text;
}

}  // namespace platform
