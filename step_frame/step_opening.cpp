/*
 * Produces the user texts for a missing or unreadable data file, and walks a list of file codes,
 * checking that each exists in the state folder and loading or reading only those the store still
 * lacks.
 */
#include "step_frame/step_opening.h"

#include <filesystem>
#include <system_error>

#include "platform/files/files.h"

namespace step_frame {

namespace fs = std::filesystem;

std::string MissingFileText(const std::string& name) { return "　" + name + "ファイルが見つかりません！　"; }

std::string UnreadableFileText(const std::string& name, const store::DataFileError& e) {
  return "　" + name + "ファイルが読み込めません！　\r\n" + platform::ExceptionText(e);
}

std::optional<std::string> ReadRequiredFiles(store::DataStore& s, std::initializer_list<common::DataFileCode> codes) {
  using common::DataFileCode;
  for (const DataFileCode code : codes) {
    const std::string name(common::DataFileName(code));
    // With the error_code overload a filesystem error does not throw; exists then returns false
    // and the file counts as missing.
    std::error_code ec;
    if (!fs::exists(store::DataFilePath(s.StateFolder, code), ec)) return MissingFileText(name);
    try {
      // Buildings and blocks load only while their counts are 0, so a store that already holds
      // them is not loaded again.
      if (code == DataFileCode::File_Buildings && s.BuildingCount == 0) store::LoadDataFile(s, code);
      if (code == DataFileCode::File_Blocks && s.BlockCount == 0) store::LoadDataFile(s, code);
      if (code == DataFileCode::File_MeshLayout && s.MeshWidth == 0) store::ReadDataFile(s, code);
      if (code == DataFileCode::File_MeshProperties) store::ReadDataFile(s, code);
    } catch (const store::DataFileError& e) {
      return UnreadableFileText(name, e);
    }
  }
  return std::nullopt;
}

}  // namespace step_frame
