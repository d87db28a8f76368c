#include "mesh_division/step5.h"

#include <filesystem>

#include "common/codes.h"
#include "mesh_division/finish.h"
#include "step_frame/step_opening.h"
#include "store/data_files.h"

namespace mesh_division {

namespace fs = std::filesystem;

namespace {

std::string Missing(const std::string& name) { return "　" + name + "ファイルが見つかりません！　"; }

std::string Unreadable(const std::string& name, const store::DataFileError& e) {
  return "　" + name + "ファイルが読み込めません！　\r\n" + e.what();
}

}  // namespace

bool ChangedDivisionOffered(const store::DataStore& s) {
  if (s.StateName == kInitialStateName) return false;
  const fs::path initial = InitialStateFolder(s.BaseFolder, s.DataName);
  std::error_code ec;
  for (const char* name : {"建物＿形態.csv", "ブロック＿形態.csv", "メッシュ＿ブロック.csv"})
    if (!fs::is_regular_file(initial / name, ec)) return false;
  return !ChangedDivisionObstacle(s, s.PixelsPerMetre, initial).has_value();
}

Step5Opening OpenStep5(store::DataStore& s) {
  Step5Opening result;
  // The files are read as one state, within the state's opening.
  const step_frame::OpeningNotes notes = step_frame::OpenStepFiles(s.StateFolder, [&] {
    std::error_code ec;
    using common::DataFileCode;
    for (const DataFileCode code :
         {DataFileCode::File_Buildings, DataFileCode::File_MeshLayout, DataFileCode::File_MeshProperties}) {
      const std::string name(common::DataFileName(code));
      if (!fs::exists(store::DataFilePath(s.StateFolder, code), ec)) {
        result.problem = Missing(name);
        return;
      }
      try {
        if (code == DataFileCode::File_Buildings && s.BuildingCount == 0) store::LoadDataFile(s, code);
        if (code == DataFileCode::File_MeshLayout && s.MeshWidth == 0) store::ReadDataFile(s, code);
        if (code == DataFileCode::File_MeshProperties) store::ReadDataFile(s, code);
      } catch (const store::DataFileError& e) {
        result.problem = Unreadable(name, e);
        return;
      }
    }
    if (fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Blocks), ec) &&
        fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshBlocks), ec)) {
      try {
        if (s.BlockCount == 0) {
          store::LoadDataFile(s, common::DataFileCode::File_Blocks);
          store::ReadDataFile(s, common::DataFileCode::File_MeshBlocks);
        }
        result.blocksExist = true;
      } catch (const store::DataFileError& e) {
        // Unreadable blocks are shown as none: a division writes them afresh.
        s.BlockCount = 0;
        ResetBlocks(s);
        result.blockWarning = Unreadable("ブロック＿形態.csv・メッシュ＿ブロック.csv", e);
      }
    }
    result.changedOffered = ChangedDivisionOffered(s);
  });
  result.leftover = notes.leftover;
  if (notes.busy) result.problem = notes.busy;
  return result;
}

}  // namespace mesh_division
