/*
 * Reads step 5's input files within the store's opening and decides whether the changed-buildings
 * division is offered. OpenStep5 does all its reading inside the callback it passes to
 * store::OpenAndRead and fills a Step5Opening as it goes. ChangedDivisionOffered runs last, after
 * the blocks are read. The opening's notes are copied out after the callback returns, and a busy
 * message from the opening replaces any problem found.
 */
#include "mesh_division/step5.h"

#include <filesystem>
#include <utility>

#include "common/codes.h"
#include "mesh_division/finish.h"
#include "step_frame/step_opening.h"
#include "store/data_files.h"
#include "store/opening.h"

namespace mesh_division {

namespace fs = std::filesystem;

bool ChangedDivisionOffered(const store::DataStore& s) {
  // The initial state is never offered a division against itself.
  if (s.StateName == kInitialStateName) return false;
  const fs::path initial = InitialStateFolder(s.BaseFolder, s.DataName);
  std::error_code ec;
  for (const char* name : {"建物＿形態.csv", "ブロック＿形態.csv", "メッシュ＿ブロック.csv"})
    if (!fs::is_regular_file(initial / name, ec)) return false;
  // Offered only when ChangedDivisionObstacle finds nothing standing in the way.
  return !ChangedDivisionObstacle(s, s.PixelsPerMetre, initial).has_value();
}

Step5Opening OpenStep5(store::DataStore& s) {
  Step5Opening result;
  // The files are read as one state, within the state's opening.
  store::OpenedRead opened = store::OpenAndRead(s.StateFolder, [&] {
    using common::DataFileCode;
    result.problem = step_frame::ReadRequiredFiles(
        s, {DataFileCode::File_Buildings, DataFileCode::File_MeshLayout, DataFileCode::File_MeshProperties});
    if (result.problem) return;
    std::error_code ec;
    // Both block files must exist. An error while checking leaves `ec` set and counts as the file
    // being absent.
    if (fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Blocks), ec) &&
        fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshBlocks), ec)) {
      try {
        // Blocks already in the table are kept, so reopening the window does not read them again.
        if (s.BlockCount == 0) {
          store::LoadDataFile(s, common::DataFileCode::File_Blocks);
          store::ReadDataFile(s, common::DataFileCode::File_MeshBlocks);
        }
        result.blocksExist = true;
      } catch (const store::DataFileError& e) {
        // Unreadable blocks are shown as none: a division writes them afresh.
        s.BlockCount = 0;
        // The table is emptied so that no partly read blocks stay behind.
        ResetBlocks(s);
        result.blockWarning = step_frame::UnreadableFileText("ブロック＿形態.csv・メッシュ＿ブロック.csv", e);
      }
    }
    result.changedOffered = ChangedDivisionOffered(s);
  });
  result.notes = std::move(opened.notes);
  if (opened.busy) result.problem = std::move(opened.busy);
  return result;
}

}  // namespace mesh_division
