// Small state folders for the outline editor's tests, built in code.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/district.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/table_files.h"
#include "tests/support/store_fixture.h"

namespace outline_fixture {

using Outline = std::vector<std::pair<double, double>>;

// Appends a building of the given vertices and class to the tables.
inline void AddBuilding(common::DistrictTables& t, const Outline& vertices, const std::string& cls) {
  const std::int32_t i = t.BuildingCount + 1;
  t.BuildingCount = i;
  t.BuildingVertexCount.resize(i + 1);
  t.BuildingX.resize(i + 1);
  t.BuildingY.resize(i + 1);
  t.BuildingClass.resize(i + 1);
  int k = 0;
  for (auto [x, y] : vertices) {
    ++k;
    t.BuildingX[i][k] = x;
    t.BuildingY[i][k] = y;
  }
  t.BuildingVertexCount[i] = k;
  t.BuildingClass[i] = cls;
}

// A state "Sample/初期状態" under `base` at step 3 (furthest `furthest`), 2 px
// per metre, ".png"; the state folder and the status file are written.
inline store::DataStore StepThreeState(const std::filesystem::path& base, std::int16_t furthest = 3) {
  store::DataStore s;
  s.DataName = "Sample";
  s.StateName = "初期状態";
  s.ImageType = ".png";
  s.CurrentStep = 3;
  s.FurthestStep = furthest;
  s.PixelsPerMetre = 2;
  s.BaseFolder = base;
  s.StateFolder = store::StateFolderPath(base, s.DataName, s.StateName);
  s.StatusFilePath = s.StateFolder / "データ作成状況.csv";
  s.SizeBuildings(0);
  std::filesystem::create_directories(s.StateFolder);
  store::WriteDataFile(s, common::DataFileCode::File_Status);
  return s;
}

inline std::filesystem::path BuildingFile(const store::DataStore& s) {
  return store::DataFilePath(s.StateFolder, common::DataFileCode::File_Buildings);
}

// The building file of a state folder, read back through the store.
inline common::DistrictTables ReadBuildings(const std::filesystem::path& stateFolder,
                                            const std::string& name = "建物＿形態.csv") {
  namespace fs = std::filesystem;
  common::DistrictTables t;
  if (name == "建物＿形態.csv") {
    store::LoadTableFile(stateFolder, common::DataFileCode::File_Buildings, t, store::FormatOptions::DataProgram());
  } else {
    store_fixture::TempDir tmp;
    fs::copy_file(stateFolder / fs::path(std::u8string(name.begin(), name.end())), tmp.Path() / "建物＿形態.csv");
    store::LoadTableFile(tmp.Path(), common::DataFileCode::File_Buildings, t, store::FormatOptions::DataProgram());
  }
  return t;
}

// While alive, no file of this process can grow beyond `bytes`: writes fail
// as on a full disk (also for root, who passes every permission check).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace outline_fixture
