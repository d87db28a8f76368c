// What every opening of a state does before it reads a file: the saves and
// rebuilds a kill or a failure interrupted in the state folder and in its data
// set's folder are finished (or undone), and both folders are held shared
// while the opening reads (platform/folder_lock.h), so that the state is read
// whole, never half-saved by another program.
//
// Only what this user's own program wrote for these very folders is carried
// out (platform/file_set.h); anything else found there is told once and left
// as it is. The folder above the state is recovered only once it is known to
// be that data set's folder: a status file in it (the state's own, or the
// initial state's when the state is missing) names it as its data name. A
// folder a state was unpacked into is never touched.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_set.h"
#include "platform/folder_lock.h"

namespace store {

// True when `folder` is the folder of a data set of which `stateFolder` is
// (or is to be) a state: see above.
bool IsDataSetFolderOf(const std::filesystem::path& folder, const std::filesystem::path& stateFolder);

// The recovery of an opening (the state folder, then its data set's folder),
// then both folders held shared, in that order, until the object goes. One
// wait bounds the whole opening (platform::FolderLock::Wait()). The opening
// says it waits from its start to its hold (platform::WaitingReader), so no
// save comes in between; a set a save left meanwhile all the same (one that
// had taken a folder before the opening began, and was killed while the
// opening waited for its hold) is found once the folders are held, and the
// opening lets go, recovers again and holds them again: it never reads past a
// pending set.
class Opening {
 public:
  // Nothing is done for an empty path.
  explicit Opening(const std::filesystem::path& stateFolder);

  // False when another program's save did not end in time, or a save of this
  // user's that was interrupted cannot be finished now: nothing is to be read
  // then, and Busy() is the message for the user.
  bool Held() const { return busy_.empty(); }
  const std::string& Busy() const { return busy_; }

  // The message for the user when a leftover save was left as it is (one
  // this user's program did not write for the folder), each told once while
  // the program runs; empty otherwise. The opening goes on.
  const std::string& Leftover() const { return leftover_; }

 private:
  platform::FolderLock dataName_;
  platform::FolderLock state_;
  std::string leftover_;
  std::string busy_;
};

// The message of an opening that cannot read a folder now: another program's
// save holds it (`saving`), or an interrupted save cannot be finished, with
// its staging folders (`staging`), what to check and what deleting them
// loses.
std::string BusyText(const std::filesystem::path& folder, bool saving,
                     const std::vector<std::filesystem::path>& staging = {});
// The message of an opening that met an interrupted save it cannot check, as
// the user's key cannot be used: the key, what is wrong with it, what to do.
std::string UncheckedSaveText(const std::filesystem::path& folder, const platform::KeyProblem& problem);
// The message for a recovery of `folder` that was not whole.
std::string RefusalText(const std::filesystem::path& folder, const platform::FileSet::Recovery& recovery);

}  // namespace store
