#include "mesh_properties/step4_opening.h"

#include <filesystem>

#include "common/codes.h"
#include "store/data_files.h"
#include "store/opening.h"

namespace mesh_properties {

namespace fs = std::filesystem;

Step4Opening OpenStep4(store::DataStore& s, const std::function<bool()>& takePicture) {
  using common::DataFileCode;
  Step4Opening result;
  store::OpenedRead opened = store::OpenAndRead(s.StateFolder, [&] {
    // The building file is read while the background picture is still being
    // decoded on the window's worker thread; what the reading found counts
    // only after the picture. A failed load leaves the building count at 0.
    std::error_code ec;
    result.buildingFileFound = fs::exists(store::DataFilePath(s.StateFolder, DataFileCode::File_Buildings), ec);
    if (result.buildingFileFound && s.BuildingCount == 0) {
      try {
        store::LoadDataFile(s, DataFileCode::File_Buildings);
      } catch (...) {
        result.buildingsUnread = std::current_exception();
      }
    }
    result.pictureLoaded = takePicture();
    if (!result.pictureLoaded || !result.buildingFileFound || result.buildingsUnread) return;
    if (!fs::exists(store::DataFilePath(s.StateFolder, DataFileCode::File_MeshLayout), ec) ||
        !fs::exists(store::DataFilePath(s.StateFolder, DataFileCode::File_MeshProperties), ec))
      return;
    try {
      if (s.MeshWidth == 0) store::ReadDataFile(s, DataFileCode::File_MeshLayout);
      store::ReadDataFile(s, DataFileCode::File_MeshProperties);
      result.meshRead = true;
    } catch (const store::DataFileError& e) {
      result.meshProblem =
          std::string("メッシュデータが読み込めません！もう一度作成して下さい。\r\n") + platform::ExceptionText(e);
    }
  });
  result.notes = std::move(opened.notes);
  result.busy = std::move(opened.busy);
  return result;
}

}  // namespace mesh_properties
