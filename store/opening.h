// What every opening of a state does before it reads a file: the saves and
// rebuilds a kill or a failure interrupted in the state folder and in its data
// set's folder are finished (or undone), so that the state is read whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_set.h"

namespace store {

// Finishes or undoes what interrupted saves and rebuilds of processes no
// longer running left in a data set's folder: staged sets (platform/file_set.h)
// and the hidden work folders of rebuilds of earlier versions,
// ".<state>.rebuild-…" (deleted) and ".<state>.old-…" (put back as <state>
// when that folder is missing, else deleted). Never throws.
platform::FileSet::Recovery RecoverDataSetFolder(const std::filesystem::path& dataNameFolder);

// The recovery of an opening: the data-name folder above `stateFolder` first
// (a rebuild replaces whole state folders there), then the state folder.
class Opening {
 public:
  // Nothing is done for an empty path.
  explicit Opening(const std::filesystem::path& stateFolder);

  // The message for the user when a leftover save was left as it is (a
  // journal this program did not write); empty otherwise. The opening goes on.
  const std::string& Leftover() const { return leftover_; }

 private:
  std::string leftover_;
};

}  // namespace store
