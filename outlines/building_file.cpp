// Writing, checking and replacing the building outline file.
#include "outlines/building_file.h"

#include <atomic>
#include <random>
#include <system_error>

#include "platform/files.h"
#include "store/data_files.h"

namespace outlines {

namespace fs = std::filesystem;

namespace {

fs::path U8Path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

// A fresh folder inside the state folder for one operation, removed with the
// object. Files made in it are renamed into the state folder, which stays
// atomic because both lie on the same file system.
class WorkFolder {
 public:
  explicit WorkFolder(const fs::path& parent) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate =
          parent / (".outline-work-" + std::to_string(random()) + "-" + std::to_string(counter++));
      std::error_code ec;
      if (fs::create_directory(candidate, ec)) {
        path_ = candidate;
        return;
      }
      if (ec && ec != std::errc::file_exists) break;
    }
    throw OutlineFileError("作業用のフォルダを作成できません： " + platform::PathText(parent));
  }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void RenameInto(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw OutlineFileError("ファイルを書き込めません： " + platform::PathText(to));
}

}  // namespace

void WriteBuildingFileAs(const fs::path& stateFolder, std::string_view fileName, const common::DistrictTables& tables) {
  const fs::path target = stateFolder / U8Path(fileName);
  if (fileName == kBuildingFileName) {  // the store's writer replaces it atomically itself
    store::WriteTableFile(stateFolder, 2, tables, store::FormatOptions::DataProgram());
    return;
  }
  WorkFolder work(stateFolder);
  store::WriteTableFile(work.Path(), 2, tables, store::FormatOptions::DataProgram());
  RenameInto(work.Path() / U8Path(kBuildingFileName), target);
}

namespace {

common::DistrictTables CheckedCopy(const fs::path& chosen, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_regular_file(chosen, ec)) {
    throw OutlineFileError("　選択したファイルが見つかりません：　" + platform::PathText(chosen));
  }
  const fs::path copy = folder / U8Path(kBuildingFileName);
  // The header row as the store writes it, to compare the picked file's with.
  store::WriteTableFile(folder, 2, common::DistrictTables{}, store::FormatOptions::DataProgram());
  const std::string header = platform::ReadWholeFile(copy);
  if (!fs::copy_file(chosen, copy, fs::copy_options::overwrite_existing, ec) || ec) {
    throw OutlineFileError("　選択したファイルを読み込めません：　" + platform::PathText(chosen));
  }
  if (platform::ReadWholeFile(copy).compare(0, header.size(), header) != 0) {
    throw OutlineFileError("　選択したファイルは建物＿形態ファイルではありません。　\r\n　" +
                           platform::PathText(chosen) + "　");
  }
  common::DistrictTables tables;
  try {
    store::LoadTableFile(folder, 2, tables, store::FormatOptions::DataProgram());
  } catch (const store::DataFileError& e) {
    throw OutlineFileError("　選択したファイルは建物＿形態ファイルとして読み込めません。　\r\n" + e.Problem() +
                           (e.Row() > 0 ? "（" + std::to_string(e.Row()) + "件目）" : std::string()));
  }
  return tables;
}

}  // namespace

TakeOverResult TakeOverBuildingFile(const fs::path& stateFolder, const fs::path& chosen) {
  const fs::path own = stateFolder / U8Path(kBuildingFileName);
  std::error_code ec;
  if (fs::exists(own, ec) && fs::equivalent(own, chosen, ec) && !ec) return TakeOverResult::SameFile;
  WorkFolder work(stateFolder);
  CheckedCopy(chosen, work.Path());
  RenameInto(work.Path() / U8Path(kBuildingFileName), own);
  return TakeOverResult::Replaced;
}

bool LaterStepFilesExist(const fs::path& stateFolder) {
  for (int code : {1, 3, 4, 5, 6, 7, 8, 11, 12, 13}) {
    std::error_code ec;
    if (fs::exists(store::DataFilePath(stateFolder, code), ec)) return true;
  }
  return false;
}

std::string RenumberedMessage() {
  return "　建物データの番号が変わりました。　\r\n"
         "　Step4（メッシュ設定）からStep6までのデータを作成し直して下さい。　\r\n"
         "　（作成し直すとそれらのファイルは書き換えられます。）　\r\n"
         "　道路ネットワークの避難者の位置も確認して下さい。　";
}

}  // namespace outlines
