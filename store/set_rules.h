// Which entries the saves of this program change in the folders of a data
// set: the one rule that a save's commit and an opening's recovery apply to
// every target of a file set (platform/files/file_set.h).
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/files/file_set.h"

namespace store {

// In a state folder, files only: the data files and the status file, the
// outline file's backup, and the Petri-net files ("<net>.Sdata", ".Ndata",
// ".bmp", the copy of the background picture and the side files).
bool IsStateFileName(std::string_view name);
// The net's copy of the background in a picture type of any other name:
// "<data name><image type>" as the state folder's status file names them.
bool IsNetPictureName(const std::filesystem::path& stateFolder, std::string_view name);
// Either of the two.
platform::TargetRule StateFolderRule();

// In a data set's folder, whole state folders only: a name that is missing
// there or a real folder (never a link).
platform::TargetRule DataSetFolderRule();

}  // namespace store
