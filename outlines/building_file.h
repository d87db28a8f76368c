// Writing and replacing the building outline file "建物＿形態.csv" of a state
// folder and its backup, always through a complete new file that is renamed
// into place, so a failed write leaves the previous file whole.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/district.h"
#include "common/error.h"
#include "platform/files/file_set.h"
#include "store/data_files.h"
#include "store/data_store.h"

namespace outlines {

inline constexpr std::string_view kBuildingFileName = "建物＿形態.csv";

// A building file that cannot be taken over, or a file operation of the
// outline editor that failed. what() is plain Japanese text for the user.
class OutlineFileError : public common::Error {
 public:
  using common::Error::Error;
};

// Writes the building rows 1..BuildingCount of `tables` in the form of
// "建物＿形態.csv" to `stateFolder / fileName`, replacing an earlier file
// atomically. Throws store::DataFileError (nothing replaced) on failure.
void WriteBuildingFileAs(const std::filesystem::path& stateFolder, std::string_view fileName,
                         const common::DistrictTables& tables);
// The same file staged in `set`, to be replaced together with the set's other files.
void StageBuildingFile(platform::FileSet& set, const std::filesystem::path& stateFolder, std::string_view fileName,
                       const common::DistrictTables& tables);

// The outcome of taking over a picked building file.
enum class TakeOverResult {
  Replaced,  // the state's file now holds the picked file's content
  SameFile,  // the state's own file was picked: nothing to do
};

// Checks a copy of `chosen` (any name, any folder) as a building file (the
// header row, every row readable by the store's reader with its checks of
// counts, vertex counts 0 to 25 and classes), then
// renames that copy over the state's "建物＿形態.csv". The state's own file
// picked again (also under another spelling or through a link) is left as it
// is. Throws OutlineFileError for a bad file or a failed copy or rename, and
// store::DataFileError naming the key for a key that cannot be used
// (store::KeyFileError); the state's file is then unchanged.
TakeOverResult TakeOverBuildingFile(const std::filesystem::path& stateFolder, const std::filesystem::path& chosen);

// True when a file written by steps 4 to 8 lies in the state folder: the mesh
// layout and properties, blocks, cell-to-block table, block links, tree files
// and the road network. Their building numbers follow the outline file's rows.
bool LaterStepFilesExist(const std::filesystem::path& stateFolder);

// Shown once when a change of the outline file renumbered the buildings under
// files of later steps.
std::string RenumberedMessage();

}  // namespace outlines
