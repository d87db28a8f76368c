#include "simulator/own_run_files.h"

#include <algorithm>
#include <system_error>

#include "simulator/condition_file.h"
#include "simulator/evacuee_records.h"

namespace simulator {

void OwnRunFiles::RememberWritten(const Model& model) {
  if (model.StateFolder.empty()) return;
  Remember(EvacueeFilePath(model));
  Remember(ConditionFilePathOf(model, 2));
}

void OwnRunFiles::Remember(const std::filesystem::path& path) {
  if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
}

void OwnRunFiles::DeleteAll() {
  for (const auto& path : paths_) {
    std::error_code ec;
    // A file that cannot be removed stays; leaving the program never fails on it.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) std::filesystem::remove(path, ec);
  }
  paths_.clear();
}

}  // namespace simulator
