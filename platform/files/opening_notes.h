// What an opening of a data folder has to tell the user beside what it read:
// the staging folders of leftover saves it left as they are (saves this
// user's program did not write for that folder, platform/files/file_set.h).
//
// Each leftover is told once while the program runs, and counts as told only
// once a window has shown it (platform::Tell, platform/services/prompter.h): an
// opening hands on every leftover no window has told yet, so one whose
// window ended before it told it is told by the next opening that meets it.
#pragma once

#include <filesystem>
#include <vector>

namespace platform {

struct OpeningNotes {
  // The staging folders of the leftovers, each once, in the order met.
  std::vector<std::filesystem::path> leftovers;
  // Of the leftovers, those that may be the user's own saves, met while the
  // key that seals saves is missing (FileSet::Recovery::keyless), and where
  // the key is looked for.
  std::vector<std::filesystem::path> keyless{};
  std::filesystem::path keyFile{};

  bool Empty() const { return leftovers.empty(); }
  // The key file to name when telling the leftovers: empty unless some were
  // met without the key.
  std::filesystem::path MissingKey() const { return keyless.empty() ? std::filesystem::path() : keyFile; }
  // Takes on the other's leftovers that are not here yet: a command that
  // opens its folders more than once tells what they met once.
  void Add(const OpeningNotes& other);
};

// The notes without the leftovers a window has told already while the
// program runs.
OpeningNotes Untold(OpeningNotes notes);
// Marks the notes' leftovers as told: no later opening hands them on.
void MarkTold(const OpeningNotes& notes);

}  // namespace platform
