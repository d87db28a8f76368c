// How a step of the data program opens its files: one routine every step's
// opening goes through, so that no step reads a file outside the hold and
// none holds the folders while a box waits for the user.
//
// The hold (store::Opening for a state) finishes or undoes the saves a kill
// interrupted, then holds the folders shared; the step's read runs inside it,
// and only there. The hold is let go before the routine returns, also when the
// read throws, so what the read found is shown by the caller with nothing
// held. Nothing is shown here: what the user is to be told comes back as text.
#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "common/codes.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/opening.h"

namespace step_frame {

// What an opening has to tell beside what its read found.
struct OpeningNotes {
  // The folders could not be held (another program's save did not end in
  // time, or an interrupted save cannot be finished now): nothing was read.
  std::optional<std::string> busy;
  // A leftover save that was left as it is, to be told before anything else.
  std::optional<std::string> leftover;
};

// A hold on the folders an opening reads: taken (with its recovery) when it
// is made from the folder, let go when it goes.
template <class Hold>
concept FolderHold = std::constructible_from<Hold, const std::filesystem::path&> && requires(const Hold& h) {
  { h.Held() } -> std::convertible_to<bool>;
  { h.Busy() } -> std::convertible_to<std::string>;
  { h.Leftover() } -> std::convertible_to<std::string>;
};

// Takes the hold on `folder`, runs `read` while it is held (not at all when it
// could not be had), and lets go before returning. An exception of `read`
// passes on, the hold let go.
template <FolderHold Hold = store::Opening>
OpeningNotes OpenStepFiles(const std::filesystem::path& folder, const std::function<void()>& read) {
  OpeningNotes notes;
  const Hold hold(folder);
  if (const std::string leftover = hold.Leftover(); !leftover.empty()) notes.leftover = leftover;
  if (!hold.Held()) {
    notes.busy = hold.Busy();
    return notes;
  }
  read();
  return notes;
}

// "　<name>ファイルが見つかりません！　": a file a step needs is not there.
std::string MissingFileText(const std::string& name);
// "　<name>ファイルが読み込めません！　" and the reason on a line of its own.
std::string UnreadableFileText(const std::string& name, const store::DataFileError& e);

// Within a step's read: the files of `codes`, in that order, each of which
// must be in the state folder of `s`, read by the one rule the steps share
// (the buildings and the blocks while the store holds none, the mesh layout
// while the mesh width is 0, the mesh properties always; any other file is
// only looked for). The first that is missing or cannot be read ends it, and
// what the user is to be told of it comes back.
std::optional<std::string> ReadRequiredFiles(store::DataStore& s, std::initializer_list<common::DataFileCode> codes);

}  // namespace step_frame
