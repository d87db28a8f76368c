// The paths around a load: the data folders of the program's folder, the
// status file to open at start-up and of a state, and the files a run leaves
// in its state folder.
#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/codes.h"
#include "platform/files/files.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/scenario/loader.h"
#include "store/data_files.h"

namespace simulator {

namespace fs = std::filesystem;
using platform::IsFile;

namespace {

const std::string kStatusName(common::kStatusFileName);

}  // namespace

std::vector<fs::path> ScanDataFolders(const fs::path& programFolder) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(programFolder / "Data", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    if (IsFile(it->path() / std::string(common::StateKind::Initial) / kStatusName)) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

fs::path StartupStatusFilePath(const std::string& commandLine, const fs::path& programFolder) {
  const std::string path = StripQuotes(commandLine);
  if (!path.empty()) return fs::path(path);
  const fs::path sample = programFolder / "Data" / "SampleData" / std::string(common::StateKind::Initial) / kStatusName;
  return IsFile(sample) ? sample : fs::path();
}

fs::path InitialStatusFilePath(const fs::path& dataNameFolder) {
  return dataNameFolder / std::string(common::StateKind::Initial) / kStatusName;
}

fs::path StateStatusFilePath(const Model& model, const std::string& stateName) {
  if (stateName == model.StateName || !store::IsSafeFolderName(stateName) || model.DataName.empty()) return {};
  return store::StateFolderPath(model.BaseFolder, model.DataName, stateName) / kStatusName;
}

void DeleteRunFiles(const Model& model) {
  if (model.StateFolder.empty()) return;
  for (const std::string_view name : {kEvacueeFileName, kRepeatConditionFileName}) {
    const fs::path path = model.StateFolder / std::string(name);
    // Only a plain file goes: a link of that name may point anywhere, and a
    // folder of that name is not ours. One that cannot be removed stays.
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
  }
}

}  // namespace simulator
