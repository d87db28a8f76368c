// Writing, checking and replacing the building outline file.
#include "outlines/building_file.h"

#include <system_error>

#include "common/codes.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "store/set_rules.h"
#include "store/staged_files.h"
#include "store/table_files.h"

namespace outlines {

namespace fs = std::filesystem;

namespace {

// Builds the path from the bytes as UTF-8 (through std::u8string), so Japanese names such as
// kBuildingFileName are not read in the narrow locale encoding.
fs::path U8Path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

}  // namespace

// Stages the file under fileName in the set: StageDataFile hands over a staging folder, the
// store's writer puts the building table there under the standard name, and that file is renamed
// when another name is asked for. Nothing reaches stateFolder until the set is committed.
void StageBuildingFile(platform::FileSet& set, const fs::path& stateFolder, std::string_view fileName,
                       const common::DistrictTables& tables) {
  const fs::path target = stateFolder / U8Path(fileName);
  store::StageDataFile(set, target, [&](const fs::path& staging) {
    // The store's writer names the file "建物＿形態.csv"; another name is given after.
    store::WriteTableFile(staging, common::DataFileCode::File_Buildings, tables, store::FormatOptions::DataProgram());
    // The standard name needs no rename.
    if (fileName == kBuildingFileName) return;
    std::error_code ec;
    // The rename stays inside the staging folder; its error comes back through ec and is thrown as
    // platform::FileError naming the staged path.
    fs::rename(staging / U8Path(kBuildingFileName), staging / U8Path(fileName), ec);
    if (ec)
      throw platform::FileError("ファイル「" + platform::PathText(staging / U8Path(fileName)) +
                                "」を書き込めません: " + platform::ErrorText(ec));
  });
}

// A set of one file: staged and then committed at once.
void WriteBuildingFileAs(const fs::path& stateFolder, std::string_view fileName, const common::DistrictTables& tables) {
  platform::FileSet set(stateFolder, store::StateFolderRule());
  StageBuildingFile(set, stateFolder, fileName, tables);
  store::CommitDataFiles(set);
}

namespace {

// Writes an empty building table into folder as the reference header, then copies the picked file
// over that same path. The copy must begin with the header's exact bytes, and must then load
// through the store's reader. A reader failure is rethrown as OutlineFileError, with the row when
// Row() is above 0.
common::DistrictTables CheckedCopy(const fs::path& chosen, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_regular_file(chosen, ec)) {
    throw OutlineFileError("選択したファイル「" + platform::PathText(chosen) + "」が見つかりません。");
  }
  const fs::path copy = folder / U8Path(kBuildingFileName);
  // The header row as the store writes it, to compare the picked file's with.
  store::WriteTableFile(folder, common::DataFileCode::File_Buildings, common::DistrictTables{},
                        store::FormatOptions::DataProgram());
  const std::string header = platform::ReadWholeFile(copy);
  // Both a false return and a set ec count as failure; EIO stands in for the code when ec carries
  // none.
  if (!fs::copy_file(chosen, copy, fs::copy_options::overwrite_existing, ec) || ec) {
    throw OutlineFileError("選択したファイル「" + platform::PathText(chosen) +
                           "」を読み込めません: " + platform::ErrorText(ec ? ec.value() : EIO));
  }
  // A file shorter than the header compares unequal, so it is rejected here.
  if (platform::ReadWholeFile(copy).compare(0, header.size(), header) != 0) {
    throw OutlineFileError("選択したファイル「" + platform::PathText(chosen) +
                           "」は建物＿形態ファイルではありません。");
  }
  common::DistrictTables tables;
  try {
    // Reads the copy, which now lies in folder under the standard name.
    store::LoadTableFile(folder, common::DataFileCode::File_Buildings, tables, store::FormatOptions::DataProgram());
  } catch (const store::DataFileError& e) {
    throw OutlineFileError("選択したファイルは建物＿形態ファイルとして読み込めません。\r\n" + e.Problem() +
                           (e.Row() > 0 ? "（" + std::to_string(e.Row()) + "件目）" : std::string()));
  }
  return tables;
}

}  // namespace

// The copy is checked inside the set's staging folder, so a rejected file leaves the state's file
// untouched. Adopt and Commit then put it in place of own. Key, busy-folder and other file errors
// are translated; OutlineFileError from the check passes through unchanged.
TakeOverResult TakeOverBuildingFile(const fs::path& stateFolder, const fs::path& chosen) {
  const fs::path own = stateFolder / U8Path(kBuildingFileName);
  std::error_code ec;
  // If either check fails with an error, the code does not return here and goes on to a full
  // takeover.
  if (fs::exists(own, ec) && fs::equivalent(own, chosen, ec) && !ec) return TakeOverResult::SameFile;
  platform::FileSet set(stateFolder, store::StateFolderRule());
  try {
    CheckedCopy(chosen, set.StagingFolder());
    set.Adopt(own);
    set.Commit();
  } catch (const platform::KeyError& e) {
    throw store::KeyFileError(e);
  } catch (const platform::FolderBusyError& e) {
    throw OutlineFileError("ファイルを書き込めません： " + platform::PathText(own) + "\r\n" + e.Reason());
  } catch (const platform::FileError&) {
    throw OutlineFileError("ファイルを書き込めません： " + platform::PathText(own));
  }
  return TakeOverResult::Replaced;
}

// Stops at the first of the ten files found. An error from exists counts as absent.
bool LaterStepFilesExist(const fs::path& stateFolder) {
  using common::DataFileCode;
  for (const DataFileCode code :
       {DataFileCode::File_MeshLayout, DataFileCode::File_Blocks, DataFileCode::File_MeshProperties,
        DataFileCode::File_MeshBlocks, DataFileCode::File_BlockLinks, DataFileCode::File_TreePolygons,
        DataFileCode::File_TreePositions, DataFileCode::File_Intersections, DataFileCode::File_Roads,
        DataFileCode::File_Evacuees}) {
    std::error_code ec;
    if (fs::exists(store::DataFilePath(stateFolder, code), ec)) return true;
  }
  return false;
}

std::string RenumberedMessage() {
  return "建物データの番号が変わりました。\r\n"
         "Step4（メッシュ設定）からStep6までのデータを作成し直して下さい"
         "（作成し直すとそれらのファイルは書き換えられます）。"
         "道路ネットワークの避難者の位置も確認して下さい。";
}

}  // namespace outlines
