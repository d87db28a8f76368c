// What every opening of a state does before it reads a file: the saves and
// rebuilds a kill or a failure interrupted in the state folder and in its data
// set's folder are finished (or undone), and both folders are held shared
// while the opening reads (platform/files/folder_lock.h), so that the state is read
// whole, never half-saved by another program. A folder read apart from its
// state (the folder of a net's files) is opened the same way, alone.
//
// Only what this user's own program wrote for these very folders is carried
// out (platform/files/file_set.h); anything else found there is left as it is and
// handed on as the opening's notes (platform/files/opening_notes.h), for the
// window to tell. The folder above the state is recovered only once it is
// known to be that data set's folder: a status file in it (the state's own,
// or the initial state's when the state is missing) names it as its data
// name. A folder a state was unpacked into is never touched.
//
// An opening reads inside the hold and only there, and lets the hold go before
// it returns, so that no box waits for the user while the folders are held:
// OpenAndRead does so for a read given as a callback (the data program's
// openings, the net's files); the simulator's load and the data change's
// reset hold an Opening for the length of the function that reads.
#pragma once

#include <chrono>
#include <concepts>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_set.h"
#include "platform/files/folder_lock.h"
#include "platform/files/opening_notes.h"

namespace store {

// True when `folder` is the folder of a data set of which `stateFolder` is
// (or is to be) a state: see above.
bool IsDataSetFolderOf(const std::filesystem::path& folder, const std::filesystem::path& stateFolder);

// What an opening recovers and holds beside the folder it reads.
enum class OpeningScope {
  // A state folder: the data set's folder above it too (see above).
  State,
  // The folder alone, by the rule of a state folder: the folder of a net's
  // files, which may be any folder the user chose.
  FolderAlone,
};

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
  explicit Opening(const std::filesystem::path& folder, OpeningScope scope = OpeningScope::State);

  // False when another program's save did not end in time, or a save of this
  // user's that was interrupted cannot be finished now: nothing is to be read
  // then, and Busy() is the message for the user.
  bool Held() const { return busy_.empty(); }
  const std::string& Busy() const { return busy_; }

  // The leftover saves left as they are (ones this user's program did not
  // write for the folders) that no window has told yet. The opening goes on.
  const platform::OpeningNotes& Notes() const { return notes_; }

 private:
  platform::FolderLock dataName_;
  platform::FolderLock state_;
  platform::OpeningNotes notes_;
  std::string busy_;
};

// What an opening that read comes back with beside what its read found.
struct OpenedRead {
  // The folders could not be held (another program's save did not end in
  // time, or an interrupted save cannot be finished now): nothing was read.
  std::optional<std::string> busy;
  // The leftovers the opening met, for the window to tell.
  platform::OpeningNotes notes;
};

// A hold on the folders an opening reads: taken (with its recovery) when it
// is made, let go when it goes.
template <class Hold>
concept FolderHold = std::constructible_from<Hold, const std::filesystem::path&, OpeningScope> &&
    requires(const Hold& h) {
  { h.Held() } -> std::convertible_to<bool>;
  { h.Busy() } -> std::convertible_to<std::string>;
  { h.Notes() } -> std::convertible_to<platform::OpeningNotes>;
};

// Takes the hold on `folder`, runs `read` while it is held (not at all when it
// could not be had), and lets go before returning. An exception of `read`
// passes on, the hold let go (and its notes with it: told by a later opening).
template <FolderHold Hold = Opening>
OpenedRead OpenAndRead(const std::filesystem::path& folder, const std::function<void()>& read,
                       OpeningScope scope = OpeningScope::State) {
  OpenedRead opened;
  const Hold hold(folder, scope);
  opened.notes = hold.Notes();
  if (!hold.Held()) {
    opened.busy = hold.Busy();
    return opened;
  }
  read();
  return opened;
}

// The message of an opening that cannot read a folder now: another program's
// save holds it (`saving`), or an interrupted save cannot be finished, with
// its staging folders (`staging`), what to check and what deleting them
// loses, and the folders in them that hold what was there before the save
// (`kept`), to be moved back before they are deleted.
std::string BusyText(const std::filesystem::path& folder, bool saving,
                     const std::vector<std::filesystem::path>& staging = {},
                     const std::vector<platform::FileSet::Recovery::Aside>& kept = {});
// The message of an opening that met an interrupted save it cannot check, as
// the user's key cannot be used: the key, what is wrong with it, what to do.
std::string UncheckedSaveText(const std::filesystem::path& folder, const platform::KeyProblem& problem);
// The message for a recovery of `folder` that was not whole.
std::string RefusalText(const std::filesystem::path& folder, const platform::FileSet::Recovery& recovery);

}  // namespace store
