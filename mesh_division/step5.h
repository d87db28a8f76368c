// What the step-5 window decides without its controls: the reading of its
// input files at opening, and which of the two divisions it offers.
#pragma once

#include <optional>
#include <string>

#include "platform/files/opening_notes.h"
#include "store/data_store.h"

namespace mesh_division {

// The state folder's files step 5 reads, tested in this order at opening.
struct Step5Opening {
  // The leftovers the opening left as they are: told before anything else.
  platform::OpeningNotes notes;
  // The message of the first missing input file or of a file that cannot be
  // read; the opening stops there.
  std::optional<std::string> problem;
  // The block files could not be read: shown, and the window goes on as
  // before a division.
  std::optional<std::string> blockWarning;
  // Both block files are there and read: the blocks are shown and save and
  // next is offered.
  bool blocksExist = false;
  // The division of changed buildings is offered (and chosen).
  bool changedOffered = false;
};

// Finishes interrupted saves of the state and waits for a save of another
// program (store::Opening; past the wait, `problem` says so and nothing is
// read). Reads the buildings and the mesh layout while their tables are empty, the
// cell properties every time, and the blocks with their cell slots while the
// block table is empty when both block files exist; then decides the option
// matrix (ChangedDivisionOffered).
Step5Opening OpenStep5(store::DataStore& store);

// The division of changed buildings is offered when the state is not
// "初期状態", the initial state holds "建物＿形態.csv", "ブロック＿形態.csv" and
// "メッシュ＿ブロック.csv", and it can serve the current mesh (same layout and
// scale, files readable: ChangedDivisionObstacle).
bool ChangedDivisionOffered(const store::DataStore& store);

// The texts of the window.
inline constexpr const char* kInitialStateName = "初期状態";

}  // namespace mesh_division
