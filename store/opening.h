// What every opening of a state does before it reads a file: the saves and
// rebuilds a kill or a failure interrupted in the state folder and in its data
// set's folder are finished (or undone), and both folders are held shared
// while the opening reads (platform/folder_lock.h), so that the state is read
// whole, never half-saved by another program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_set.h"
#include "platform/folder_lock.h"

namespace store {

// Finishes or undoes what interrupted saves and rebuilds of processes no
// longer running left in a data set's folder: staged sets (platform/file_set.h)
// and the hidden work folders of rebuilds of earlier versions,
// ".<state>.rebuild-…" (deleted) and ".<state>.old-…" (put back as <state>
// when that folder is missing, else deleted). Never throws.
platform::FileSet::Recovery RecoverDataSetFolder(const std::filesystem::path& dataNameFolder);

// The recovery of an opening: the data-name folder above `stateFolder` first
// (a rebuild replaces whole state folders there), then the state folder; then
// both are held shared, in that order, until the object goes. A save of
// another program is waited for (platform::FolderLock::Wait()).
class Opening {
 public:
  // Nothing is done for an empty path.
  explicit Opening(const std::filesystem::path& stateFolder);

  // False when another program's save did not end in time: nothing is to be
  // read then, and Busy() is the message for the user.
  bool Held() const { return busy_.empty(); }
  const std::string& Busy() const { return busy_; }

  // The message for the user when a leftover save was left as it is (a
  // journal this program did not write), each told once while the program
  // runs; empty otherwise. The opening goes on.
  const std::string& Leftover() const { return leftover_; }

 private:
  platform::FolderLock dataName_;
  platform::FolderLock state_;
  std::string leftover_;
  std::string busy_;
};

}  // namespace store
