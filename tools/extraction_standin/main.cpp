// A stand-in for the building-coordinate extraction program, for tests and
// trials of the data program's automatic creation:
//   extraction_standin [--variant NAME] <data-name folder>
// writes <folder>/初期状態/ with "データ作成状況.csv" (the folder's name,
// "初期状態", steps 0 and 0, 2 pixels per metre), "建物＿形態.csv" and
// "背景.png" of a small synthetic district, as the real program leaves them.
// Variants (the option, or the environment variable VARMO_STANDIN_VARIANT):
//   no-buildings      leaves out "建物＿形態.csv"
//   wrong-image-type  records ".jpg" as the image type (the picture stays .png)
//   other-name        records another data name in the status file
#include <QCoreApplication>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/codes.h"
#include "store/data_store.h"
#include "tools/sample_district.h"

namespace {

int Usage() {
  std::cerr << "usage: extraction_standin [--variant no-buildings|wrong-image-type|other-name] <data-name folder>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // image plugins are found through it
  std::string variant;
  if (const char* env = std::getenv("VARMO_STANDIN_VARIANT")) variant = env;
  std::filesystem::path folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--variant" && i + 1 < argc) {
      variant = argv[++i];
    } else if (folder.empty()) {
      folder = std::filesystem::path(arg);
    } else {
      return Usage();
    }
  }
  if (folder.empty()) return Usage();
  if (!variant.empty() && variant != "no-buildings" && variant != "wrong-image-type" && variant != "other-name") {
    return Usage();
  }
  try {
    tools::SampleOptions options;
    options.width = 320;
    options.height = 240;
    options.buildings = 24;
    options.seed = 17;
    const tools::SampleDistrict district = tools::DrawDistrict(options);

    const std::filesystem::path stateFolder = folder / std::filesystem::path(std::string(common::StateKind::Initial));
    std::filesystem::create_directories(stateFolder);
    store::DataStore store;
    static_cast<common::DistrictTables&>(store) = district.tables;
    store.StateFolder = stateFolder;
    store.StatusFilePath = stateFolder / std::filesystem::path(std::string(common::kStatusFileName));
    store.DataName = variant == "other-name" ? "別のデータ" : folder.filename().string();
    store.StateName = std::string(common::StateKind::Initial);
    store.ImageType = variant == "wrong-image-type" ? ".jpg" : ".png";
    store.PixelsPerMetre = static_cast<std::int16_t>(options.pixelsPerMetre);
    if (!district.picture.save(QString::fromStdString((stateFolder / "背景.png").string()), "PNG")) {
      throw std::runtime_error("cannot save the picture");
    }
    if (variant != "no-buildings") store::WriteDataFile(store, common::DataFileCode::File_Buildings);
    store::WriteDataFile(store, common::DataFileCode::File_Status);
    std::cout << stateFolder.string() << ": " << store.BuildingCount << " buildings\n";
  } catch (const std::exception& e) {
    std::cerr << "extraction_standin: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
