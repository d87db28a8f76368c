/*
 * Keeps one process-wide set of leftover paths that have already been reported, so notes from
 * later openings can be cut down to the new ones. Untold and MarkTold each hold toldMutex around
 * the set, since openings may run on any thread.
 */
#include "platform/opening_notes.h"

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
  // A linear search per path keeps the list free of duplicates and in first-seen order.
  for (const fs::path& f : other.leftovers)
    if (std::find(leftovers.begin(), leftovers.end(), f) == leftovers.end()) leftovers.push_back(f);
}

OpeningNotes Untold(OpeningNotes notes) {
  const std::lock_guard lock(toldMutex);
  std::erase_if(notes.leftovers, [](const fs::path& f) { return Told().contains(f); });
  return notes;
}

void MarkTold(const OpeningNotes& notes) {
  const std::lock_guard lock(toldMutex);
  Told().insert(notes.leftovers.begin(), notes.leftovers.end());
}

}  // namespace platform
