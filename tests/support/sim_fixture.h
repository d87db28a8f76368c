// Small state folders for the simulator's tests, built in code: a district of
// three buildings on a 3 × 2 mesh of 10 m cells at 2 pixels per metre, written
// as the data files of a state folder (CP932 CSV with CR LF, as the data
// program writes them), with optional tree files, road network and pictures.
// Every part can be changed before Write(), and single files can be replaced
// or removed afterwards to build broken folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/district.h"
#include "tests/support/temp_folder.h"

namespace sim_fixture {

using test_support::TempFolder;

// The small district. Buildings (20 px = 10 m squares inset by 2 px):
//   1 "A" in cell (1, 1), 2 "B" in cell (2, 1), 3 "L" in cell (3, 2).
// One block per building (block k of building k, same outline and class, 64 m²),
// each linked to itself. Cells (1, 1) "A", (2, 1) "B", (3, 2) "L" at coverage
// 0.16, the others "N". One tree belt "Z1" drawn clockwise as a 20 × 20 px
// square (100 m²) and one tree-position row for it (rate 80).
common::DistrictTables SmallDistrict();

struct NetworkTables {
  std::vector<common::IntersectionRow> Intersections;  // 0-based here: row k + 1
  std::vector<common::RoadRow> Roads;
};
// Three intersections on a line across the picture and two roads joining them.
NetworkTables SmallNetwork();

class StateFolderBuilder {
 public:
  // The state folder will be base / dataName / stateName.
  StateFolderBuilder(std::filesystem::path base, std::string dataName = "Sample", std::string stateName = "初期状態");

  common::DataStatus Status;  // names, ".bmp", steps 8 and 8, 2 px per metre
  common::DistrictTables Tables = SmallDistrict();
  NetworkTables Network = SmallNetwork();
  bool WriteTreePolygons = true;
  bool WriteTreePositions = true;
  bool OldTreePositionLayout = false;  // eight columns ending with "植樹幅"
  bool WriteNetwork = true;
  enum class Place { None, StateFolder, DataNameFolder };
  Place Background = Place::StateFolder;
  Place AerialPhoto = Place::StateFolder;

  std::filesystem::path DataNameFolder() const;
  std::filesystem::path StateFolder() const;
  std::filesystem::path StatusFilePath() const;

  // Writes the folder; returns the status file path.
  std::filesystem::path Write() const;

  // Writes one file of the state folder (UTF-8 text converted to CP932).
  void WriteText(const std::string& fileName, const std::string& utf8) const;
  void Remove(const std::string& fileName) const;

 private:
  std::filesystem::path base_;
};

// CSV texts of the data files (UTF-8, CR LF), for tests that edit one line.
std::string StatusCsv(const common::DataStatus& status);
std::string MeshLayoutCsv(const common::DistrictTables& t);
std::string BuildingsCsv(const common::DistrictTables& t);
std::string BlocksCsv(const common::DistrictTables& t);
std::string MeshPropertiesCsv(const common::DistrictTables& t);
std::string MeshBlocksCsv(const common::DistrictTables& t);
std::string BlockLinksCsv(const common::DistrictTables& t);
std::string TreePolygonsCsv(const common::DistrictTables& t);
std::string TreePositionsCsv(const common::DistrictTables& t, bool oldLayout);
std::string IntersectionsCsv(const NetworkTables& n);
std::string RoadsCsv(const NetworkTables& n);

// Bytes of a small white 24-bit BMP picture.
std::string WhiteBmp(int width, int height);

}  // namespace sim_fixture
