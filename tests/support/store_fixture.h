// A small data set held in the data program's store and written through the
// store's own writer, for tests that need a valid state folder: status
// "Sample" / "初期状態", ".jpg", steps 4 and 5, 2 px per metre; 3 buildings on
// a 3 x 2 mesh of 10 m cells, 4 blocks with their cell slots and links, two
// tree polygons ("Z1", "Z2") with three tree-position rows, and a road network
// of four intersections (one a hidden connection node), two roads and one
// evacuee point. Coordinates include fractions and the shares have at most
// three decimals, so every file reads back and writes again byte for byte.
#pragma once

#include <filesystem>
#include <string>

#include "store/data_store.h"
#include "tests/support/temp_folder.h"

namespace store_fixture {

// A fresh folder under the system temporary folder, removed with the object.
using TempDir = test_support::TempFolder;

// The small data set; StatusFilePath, BaseFolder and StateFolder point at
// base / dataName / stateName (nothing is written).
store::DataStore SmallDataSet(const std::filesystem::path& base, const std::string& dataName = "Sample",
                              const std::string& stateName = "初期状態");

// Creates the state folder and writes every file of the store (codes 0 to 8,
// 11 to 13) through store::WriteDataFile.
void WriteAll(store::DataStore& s);

// The codes that have a file, in reading order.
inline constexpr int kAllCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13};

}  // namespace store_fixture
