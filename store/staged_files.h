// Data files that are replaced together: the store's writers write them into
// a staged set (platform/files/file_set.h), and the set replaces them as one change.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/files/file_set.h"
#include "platform/files/user_key.h"
#include "store/data_files.h"

namespace store {

// Runs `write` with the set's staging folder, where it writes the file named
// like `target` with the store's usual writers, and adds that file to the set.
// A DataFileError of the write names `target`, never the staging folder; one
// of a key that cannot be used names the key (KeyFileError).
void StageDataFile(platform::FileSet& set, const std::filesystem::path& target,
                   const std::function<void(const std::filesystem::path& stagingFolder)>& write);

// Commits the set. A target that cannot be replaced (read-only, a folder in
// its place) throws DataFileError naming it, with every file of the set left
// as it was.
void CommitDataFiles(platform::FileSet& set);

// The error of a save that cannot have the user's key for its seals: it names
// the key file, says what is wrong with it and what to do, and that every data
// file stays as it was. No data file is named: the key is at fault.
DataFileError KeyFileError(const platform::KeyError& e);

}  // namespace store
