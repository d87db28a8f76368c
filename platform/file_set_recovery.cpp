// The recovery of file sets (platform/file_set.h): what a kill or a failure
// left in a folder is finished or undone, and only when this user's own
// program wrote it for this very folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "platform/file_set.h"
#include "platform/set_journal.h"
#include "platform/user_key.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

namespace sj = set_journal;

// What a staging folder is, judged by its seals alone.
enum class Found { Foreign, Unreadable, Empty, Uncommitted, Committed };

Found Judge(const fs::path& staging, const std::optional<std::string>& key, const sj::Binding& binding,
            std::vector<sj::Entry>& entries) {
  if (!key) return Found::Foreign;
  std::string journal;
  switch (sj::ReadSmallFile(staging / sj::kJournal, journal)) {
    case sj::FileState::Unreadable:
      return Found::Unreadable;
    case sj::FileState::Foreign:
      return Found::Foreign;
    case sj::FileState::Read: {
      const std::optional<std::string> list = sj::OpenJournal(*key, binding, journal);
      if (!list) return Found::Foreign;
      std::optional<std::vector<sj::Entry>> parsed = sj::ParseEntries(*list);
      if (!parsed) return Found::Foreign;
      entries = std::move(*parsed);
      return Found::Committed;
    }
    case sj::FileState::Missing:
      break;
  }
  // No journal: a set that never reached its commit point, known as this
  // user's by the seal in its lock.
  std::string lock;
  switch (sj::ReadSmallFile(staging / sj::kLock, lock)) {
    case sj::FileState::Unreadable:
      return Found::Unreadable;
    case sj::FileState::Read:
      return sj::LockFits(*key, binding, lock) ? Found::Uncommitted : Found::Foreign;
    case sj::FileState::Missing:
      // Neither journal nor lock: this user's only when it is empty (made and
      // stopped before its lock, or deleted all but itself).
      return Found::Empty;
    case sj::FileState::Foreign:
      break;
  }
  return Found::Foreign;
}

}  // namespace

FileSet::Recovery FileSet::Recover(const fs::path& folder, const TargetRule& rule,
                                   std::chrono::steady_clock::time_point deadline) {
  Recovery report;
  // Running out of memory leaves what is not done for the next opening.
  try {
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
    if (sets.empty()) return report;
    // The folder is held while sets are finished in it: no opening reads it
    // half-recovered.
    const FolderLock exclusive(folder, FolderAccess::Exclusive, deadline);
    if (!exclusive.Held()) {
      report.whole = false;
      report.busy = true;
      return report;
    }
    const std::optional<sj::Identity> folderId = sj::IdentityOf(folder);
    if (!folderId) {
      report.whole = false;
      return report;
    }
    const std::optional<std::string> key = ExistingUserKey();
    for (const auto& [staging, owner] : sets) {
      const std::optional<sj::Identity> stagingId = sj::IdentityOf(staging);
      if (!stagingId) continue;  // gone meanwhile
      const sj::Binding binding = sj::BindingOf(*folderId, *stagingId);
      std::vector<sj::Entry> entries;
      const Found found = Judge(staging, key, binding, entries);
      if (found == Found::Empty) {
        int held = -1;
        const bool gone = sj::OwnerGone(staging, owner, held);
        if (held >= 0) ::close(held);
        // rmdir only ever removes an empty folder.
        if (gone && ::rmdir(staging.c_str()) != 0 && errno != ENOENT) report.foreign.push_back(staging);
        continue;
      }
      if (found == Found::Foreign) {
        report.foreign.push_back(staging);
        continue;
      }
      if (found == Found::Unreadable) {
        report.whole = false;  // tried again next time
        continue;
      }
      int held = -1;
      if (!sj::OwnerGone(staging, owner, held)) {
        // Its owner is at work on it (or still holds a set it could not finish).
        report.whole = false;
        report.busy = true;
        continue;
      }
      // Held while the set is worked on, so that no other recovery takes it.
      const struct Closer {
        int fd;
        ~Closer() {
          if (fd >= 0) ::close(fd);
        }
      } lock{held};
      if (found == Found::Committed) {
        // The whole list is checked before anything is done.
        bool fits = sj::StagedEntriesFit(staging, entries);
        for (const sj::Entry& e : entries) fits = fits && sj::RefusalOf(folder, *folderId, e, rule) == 0;
        fs::path failed;
        if (!fits || sj::RollForward(
                         folder, staging, entries, [] {}, failed) != 0) {
          report.whole = false;
          continue;
        }
      }
      sj::RemoveStaging(staging, [] {});
    }
  } catch (const std::bad_alloc&) {
    report.whole = false;
  }
  return report;
}

std::string LeftoverSaveText(const std::vector<fs::path>& staging) {
  constexpr std::size_t kNamed = 5;
  std::string text =
      "　途中で終わった保存の作業用フォルダが残っています。　\r\n"
      "　このプログラムがこのフォルダのために作ったものと　\r\n"
      "　確かめられないため、そのままにしてあります。　\r\n"
      "　不要であれば削除して下さい　\r\n"
      "　（名前が「.」で始まる隠しフォルダです）。　\r\n"
      "　フォルダパス（" +
      std::to_string(staging.size()) + " 件）:";
  for (std::size_t k = 0; k < staging.size() && k < kNamed; ++k) text += "\r\n　" + PathText(staging[k]);
  if (staging.size() > kNamed) text += "\r\n　ほか " + std::to_string(staging.size() - kNamed) + " 件";
  return text;
}

}  // namespace platform
