// The types a file set (platform/files/file_set.h) and its journal
// (platform/files/set_journal.h) share: what a change does, the rule of which
// targets a folder allows, and what a set's seals are bound to.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// What a set's seals are bound to (platform/files/set_journal.h): the set's folder
// and its staging folder by identity, and the staging folder's name.
struct SetBinding {
  unsigned long long folderDevice = 0, folderInode = 0;
  unsigned long long stagingDevice = 0, stagingInode = 0;
  std::string stagingName;
};

// A file of a staged folder, as the journal records it: its name in the
// folder, its size and checksum (platform/files/content_hash.h).
struct FolderFile {
  std::string name;
  unsigned long long size = 0;
  unsigned long long hash = 0;
};

// What a change does to its target.
enum class SetChange { File, Removal, Folder };
// Which entries of `folder` a set may change there; called with a bare name
// that does not start with a dot. The same rule serves the commit and the
// recovery of the folder.
using TargetRule = std::function<bool(const std::filesystem::path& folder, std::string_view name, SetChange change)>;

}  // namespace platform
