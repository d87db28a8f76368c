// The whole contents of a folder, to compare a folder before and after a save.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/files/files.h"

namespace test_support {

// Everything below `root`: relative path -> bytes ("<dir>" for a folder).
inline std::map<std::string, std::string> FolderTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = platform::PathText(std::filesystem::relative(e.path(), root));
    tree[rel] = e.is_directory() ? std::string("<dir>") : platform::ReadWholeFile(e.path());
  }
  return tree;
}

}  // namespace test_support
