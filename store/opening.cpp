#include "store/opening.h"

#include <exception>
#include <mutex>
#include <new>
#include <set>

#include "common/codes.h"
#include "platform/files.h"
#include "store/set_rules.h"
#include "store/table_files.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// The data name of the status file in `stateFolder`; empty when it cannot be read.
std::string DataNameIn(const fs::path& stateFolder) {
  try {
    return ReadStatusFile(stateFolder / std::string(common::kStatusFileName)).DataName;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

bool IsDataSetFolderOf(const fs::path& folder, const fs::path& stateFolder) {
  const std::string name = platform::PathText(folder.filename());
  if (name.empty() || name == "." || name == "..") return false;
  std::error_code ec;
  const fs::path status = stateFolder / std::string(common::kStatusFileName);
  const fs::path named =
      fs::exists(fs::symlink_status(status, ec)) ? stateFolder : folder / std::string(common::StateKind::Initial);
  return DataNameIn(named) == name;
}

std::string BusyText(const fs::path& folder, bool saving) {
  return std::string(saving ? "　他のプログラムがこのデータを保存しています！　\r\n"
                              "　保存が終わってから、もう一度開いて下さい。　\r\n"
                            : "　このデータの保存が途中で止まっていて、完了できません！　\r\n"
                              "　フォルダの状態を確かめてから、もう一度開いて下さい。　\r\n") +
         "　フォルダパス:\r\n　" + platform::PathText(folder);
}

Opening::Opening(const fs::path& stateFolder) {
  if (stateFolder.empty()) return;
  const auto deadline = std::chrono::steady_clock::now() + platform::FolderLock::Wait();
  const fs::path parent = stateFolder.parent_path();
  platform::FileSet::Recovery state;
  platform::FileSet::Recovery dataSet;
  try {
    state = platform::FileSet::Recover(stateFolder, StateFolderRule(), deadline);
    if (state.whole && !parent.empty() && IsDataSetFolderOf(parent, stateFolder))
      dataSet = platform::FileSet::Recover(parent, DataSetFolderRule(), deadline);
    std::vector<fs::path> foreign = std::move(dataSet.foreign);
    for (fs::path& f : state.foreign) foreign.push_back(std::move(f));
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
  // A folder that holds a set that could not be finished is not read.
  if (!state.whole || !dataSet.whole) {
    busy_ = BusyText(!state.whole ? stateFolder : parent, !state.whole ? state.busy : dataSet.busy);
    return;
  }
  if (!parent.empty()) dataName_ = platform::FolderLock(parent, platform::FolderAccess::Shared, deadline);
  if (dataName_.Held() || parent.empty())
    state_ = platform::FolderLock(stateFolder, platform::FolderAccess::Shared, deadline);
  if (!state_.Held()) {
    dataName_.Release();
    busy_ = BusyText(stateFolder, true);
  }
}

}  // namespace store
