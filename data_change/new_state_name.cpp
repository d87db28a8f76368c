#include "data_change/new_state_name.h"

#include <string_view>
#include <system_error>

#include "store/data_files.h"

namespace data_change {

std::string ProposeStateName(const std::filesystem::path& baseFolder, const std::string& dataName) {
  const std::filesystem::path parent = store::DataNameFolderPath(baseFolder, dataName);
  for (int n = 1;; ++n) {
    const std::string name = "変更" + std::to_string(n);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(parent / name, ec))) return name;
  }
}

bool StateNameAccepted(const std::string& text) {
  if (text.empty()) return false;
  std::string_view trimmed = text;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!trimmed.empty() && blank(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && blank(trimmed.back())) trimmed.remove_suffix(1);
  return trimmed.find_first_of("\\/:*?<>|") == std::string_view::npos;
}

}  // namespace data_change
