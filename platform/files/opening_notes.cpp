/*
 * Remembers, for the whole process and under one mutex, which leftover staging folders have been
 * told: Untold filters notes against that set, and MarkTold adds to it once a window has shown
 * them.
 */
#include "platform/files/opening_notes.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The leftovers told while the program runs. Openings may run on any thread.
std::mutex toldMutex;
std::set<fs::path>& Told() {
  static std::set<fs::path> told;
  return told;
}

}  // namespace

void OpeningNotes::Add(const OpeningNotes& other) {
  for (const fs::path& f : other.leftovers)
    if (std::find(leftovers.begin(), leftovers.end(), f) == leftovers.end()) leftovers.push_back(f);
  for (const fs::path& f : other.keyless)
    if (std::find(keyless.begin(), keyless.end(), f) == keyless.end()) keyless.push_back(f);
  // The key file comes along only with keyless leftovers, so notes without any never overwrite it.
  if (!other.keyless.empty()) keyFile = other.keyFile;
}

OpeningNotes Untold(OpeningNotes notes) {
  const std::lock_guard lock(toldMutex);
  // A told leftover leaves the keyless list too.
  for (std::vector<fs::path>* list : {&notes.leftovers, &notes.keyless})
    std::erase_if(*list, [](const fs::path& f) { return Told().contains(f); });
  return notes;
}

void MarkTold(const OpeningNotes& notes) {
  const std::lock_guard lock(toldMutex);
  Told().insert(notes.leftovers.begin(), notes.leftovers.end());
}

}  // namespace platform
