/*
 * Decides which entry names a save's commit and an opening's recovery may change in the folders of
 * a data set. In a state folder, only single files qualify: exact data-file or backup names,
 * Petri-net names matched by suffix, or the picture named by the folder's status file. In a data
 * set's folder, only safe folder names not starting with a dot qualify, and only when the entry is
 * missing or a real directory.
 */
#include "store/set_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "common/codes.h"
#include "store/data_files.h"
#include "store/petri_records.h"
#include "store/table_files.h"

namespace store {

namespace {

bool EndsWith(std::string_view name, std::string_view suffix, bool anyCase = false) {
  if (name.size() <= suffix.size()) return false;  // a stem before it
  const std::string_view tail = name.substr(name.size() - suffix.size());
  if (!anyCase) return tail == suffix;
  // Only ASCII A–Z are folded, so ".PNG" and ".Png" match ".png" while other bytes compare
  // exactly.
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

}  // namespace

bool IsStateFileName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  // Only numbers from 0 to 13 that IsDataFileCode accepts are tried, each against its exact file
  // name.
  for (int number = 0; number <= 13; ++number)
    if (common::IsDataFileCode(number) && name == common::DataFileName(common::ToDataFileCode(number))) return true;
  if (name == kBuildingBackupFileName) return true;
  // These suffixes compare case-sensitively, unlike the picture suffixes below.
  for (const std::string_view suffix : {".Sdata", ".Ndata"})
    if (EndsWith(name, suffix)) return true;
  for (const std::string_view suffix : kPetriSideFileSuffixes)
    if (EndsWith(name, suffix)) return true;
  // The net's bitmap and its copy of the background picture.
  for (const std::string_view suffix : {".bmp", ".jpg", ".jpeg", ".jpe", ".png", ".gif", ".tif", ".tiff", ".webp"})
    if (EndsWith(name, suffix, true)) return true;
  return false;
}

bool IsNetPictureName(const std::filesystem::path& stateFolder, std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  try {
    const common::DataStatus status = ReadStatusFile(stateFolder / std::string(common::kStatusFileName));
    // Both status fields must be non-empty and pass their checks; with data name "A" and image
    // type ".png", only "A.png" is accepted.
    return !status.DataName.empty() && !status.ImageType.empty() && IsSafeFolderName(status.DataName) &&
           IsSafeImageType(status.ImageType) && name == status.DataName + status.ImageType;
  } catch (const std::exception&) {
    return false;  // no readable status file: no picture type named
  }
}

platform::TargetRule StateFolderRule() {
  return [](const std::filesystem::path& folder, std::string_view name, platform::SetChange change) {
    // A change of a whole folder is never a target in a state folder.
    return change != platform::SetChange::Folder && (IsStateFileName(name) || IsNetPictureName(folder, name));
  };
}

platform::TargetRule DataSetFolderRule() {
  return [](const std::filesystem::path& folder, std::string_view name, platform::SetChange change) {
    if (change != platform::SetChange::Folder || name.empty() || name[0] == '.' || !IsSafeFolderName(name))
      return false;
    struct stat st {};
    // lstat does not follow links, so a link to a folder fails S_ISDIR; a missing name is
    // accepted, and any other lstat failure refuses.
    if (::lstat((folder / std::filesystem::path(std::string(name))).c_str(), &st) != 0) return errno == ENOENT;
    return S_ISDIR(st.st_mode);
  };
}

}  // namespace store
