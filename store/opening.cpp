#include "store/opening.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

#include "common/codes.h"
#include "platform/unique_name.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// The owner's process id of a work folder name ".<state>.<tag>-<pid>-<n>-<r>"
// of a rebuild of an earlier version, and the state's name; pid 0 when the
// name is not one.
struct OldWorkFolder {
  pid_t owner = 0;
  std::string state;
  bool aside = false;  // ".old": the replaced state moved aside
};

OldWorkFolder ParseOldWorkFolder(const std::string& name) {
  OldWorkFolder w;
  if (name.size() < 2 || name[0] != '.') return w;
  for (const char* tag : {".rebuild-", ".old-"}) {
    const std::size_t at = name.rfind(tag);
    if (at == std::string::npos || at < 2) continue;
    const pid_t owner = platform::UniqueSuffixOwner(std::string_view(name).substr(at + std::strlen(tag)), '-');
    if (owner == 0) continue;
    w.owner = owner;
    w.state = name.substr(1, at - 1);
    w.aside = std::strcmp(tag, ".old-") == 0;
    return w;
  }
  return w;
}

void RecoverOldWorkFolders(const fs::path& dataNameFolder) {
  // Old work folders are looked for in a data set's folder only (one holding
  // "初期状態"), never in whatever folder a status file was opened from.
  std::error_code ec;
  if (!fs::is_directory(dataNameFolder / common::StateKind::Initial, ec)) return;
  std::vector<std::string> names;
  // Closed however the listing ends (running out of memory included).
  if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dataNameFolder.c_str()), closedir); dir) {
    while (const dirent* entry = readdir(dir.get()))
      if (entry->d_name[0] == '.') names.emplace_back(entry->d_name);
  }
  for (const std::string& name : names) {
    const OldWorkFolder w = ParseOldWorkFolder(name);
    if (w.owner == 0 || w.owner == ::getpid()) continue;
    if (::kill(w.owner, 0) == 0 || errno != ESRCH) continue;  // its rebuild may still run
    const fs::path folder = dataNameFolder / name;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    // A state moved aside whose place is empty was stopped before the new
    // folder took its place: it is put back. Anything else is a leftover.
    const fs::path state = dataNameFolder / w.state;
    if (w.aside && !fs::exists(fs::symlink_status(state, ec))) {
      fs::rename(folder, state, ec);
      if (!ec) continue;
    }
    fs::remove_all(folder, ec);
  }
}

}  // namespace

platform::FileSet::Recovery RecoverDataSetFolder(const fs::path& dataNameFolder) {
  if (dataNameFolder.empty()) return {};
  platform::FileSet::Recovery recovery = platform::FileSet::Recover(dataNameFolder);
  try {
    RecoverOldWorkFolders(dataNameFolder);
  } catch (const std::bad_alloc&) {
    recovery.whole = false;  // tried again at the next opening
  }
  return recovery;
}

Opening::Opening(const fs::path& stateFolder) {
  if (stateFolder.empty()) return;
  try {
    std::vector<fs::path> foreign = RecoverDataSetFolder(stateFolder.parent_path()).foreign;
    for (fs::path& f : platform::FileSet::Recover(stateFolder).foreign) foreign.push_back(std::move(f));
    // Each is told once while the program runs (one opening follows another
    // when a data set is opened at a step).
    {
      static std::mutex toldMutex;
      static std::set<fs::path> told;
      std::lock_guard lock(toldMutex);
      std::erase_if(foreign, [](const fs::path& f) { return !told.insert(f).second; });
    }
    if (!foreign.empty()) leftover_ = platform::LeftoverSaveText(foreign);
  } catch (const std::bad_alloc&) {
    // Nothing is left even to say it; the leftover stays where it is.
  }
  if (!stateFolder.parent_path().empty())
    dataName_ = platform::FolderLock(stateFolder.parent_path(), platform::FolderAccess::Shared);
  if (dataName_.Held() || stateFolder.parent_path().empty())
    state_ = platform::FolderLock(stateFolder, platform::FolderAccess::Shared);
  if (!state_.Held()) {
    dataName_.Release();
    busy_ =
        "　他のプログラムがこのデータを保存しています！　\r\n"
        "　保存が終わってから、もう一度開いて下さい。　\r\n"
        "　フォルダパス:\r\n　" +
        platform::PathText(stateFolder);
  }
}

}  // namespace store
