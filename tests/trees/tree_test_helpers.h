// Helpers of the tree tests: a file's bytes, the rows of the tree-position
// table, and both tree files read back into a fresh copy of the tables.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/data_files.h"
#include "store/data_store.h"

namespace tree_test {

inline std::string Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tree number, K, L, I, J of every row.
inline std::vector<std::vector<int>> Rows(const common::DistrictTables& t) {
  std::vector<std::vector<int>> rows;
  for (int r = 1; r <= t.TreePositionCount; ++r)
    rows.push_back({t.TreePosTreeNo[r], t.TreePosK[r], t.TreePosL[r], t.TreePosI[r], t.TreePosJ[r]});
  return rows;
}

// Both tree files of the state read back into a copy of `s`.
inline store::DataStore Reread(const store::DataStore& s) {
  store::DataStore back = s;
  back.SizeTrees(0);
  back.SizeTreePositions(0);
  store::LoadDataFile(back, common::DataFileCode::File_TreePolygons);
  store::LoadDataFile(back, common::DataFileCode::File_TreePositions);
  return back;
}

}  // namespace tree_test
