/*
 * Removes the two repeat-run files of the loaded state folder, taking their paths from the
 * evacuee-record and condition-file helpers and skipping any path that is not a plain file.
 */
#include "simulator/scenario/own_run_files.h"

#include <filesystem>
#include <system_error>

#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/evacuee_records.h"

namespace simulator {

void DeleteRunFiles(const Model& model) {
  if (!model.HasData || model.StateFolder.empty()) return;
  for (const std::filesystem::path& path : {EvacueeFilePath(model), ConditionFilePathOf(model, 2)}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) std::filesystem::remove(path, ec);
  }
}

}  // namespace simulator
