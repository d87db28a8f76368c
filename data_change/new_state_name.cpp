/*
 * Proposes the first free "変更n" name inside the data-name folder and tests a typed name for
 * emptiness and forbidden characters.
 */
#include "data_change/new_state_name.h"

#include <system_error>

#include "store/data_files.h"

namespace data_change {

std::string ProposeStateName(const std::filesystem::path& baseFolder, const std::string& dataName) {
  const std::filesystem::path parent = store::DataNameFolderPath(baseFolder, dataName);
  for (int n = 1;; ++n) {
    const std::string name = "変更" + std::to_string(n);
    std::error_code ec;
    // symlink_status makes a link count as taken even when its target is missing. The loop has no
    // upper bound.
    if (!std::filesystem::exists(std::filesystem::symlink_status(parent / name, ec))) return name;
  }
}

bool StateNameAccepted(const std::string& text) {
  return !text.empty() && text.find_first_of("\\/:*?<>|") == std::string::npos;
}

}  // namespace data_change
