// The road-network files of codes 11 to 13: intersections, roads and evacuee
// points, and the checks of what ties them together. The CSV rules, the
// reading and writing guarantees and DataFileError are described in
// data_files.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/codes.h"
#include "common/district.h"
#include "common/grid.h"
#include "store/csv_common.h"
#include "store/data_files.h"

namespace store {

// --------------------------------------------- road network, codes 11-13 ----

// Each reader returns a 1-based table of `count` records (element 0 empty).
// The first line must be the file's own header (Reader::ExpectHeader): a file
// cut inside it, or with another header, is refused whatever `count` is, since
// a file of no rows is a valid empty network.
// References are checked against the counts given (0 = not checked):
// road ends >= 1 and <= intersectionCount; evacuee BuildingNo >= 0 and
// <= buildingCount, ConnectedRoad >= 0 and <= roadCount, ConnectionNode >= 0
// and <= intersectionCount; coordinates within ±1E+07. Record numbers must be
// written as whole numbers ("1.5" is refused), a road must join two different
// intersections, and "避難.csv" may hold at most kMaxEvacueePoints rows.
// What ties the three files together is checked apart (CheckRoadEnds,
// CheckEvacueeLinks), once the files it needs are read.
// `held`: the file's bytes read before (with its row count), read instead of the file.
common::Table<common::IntersectionRow> ReadIntersectionFile(const std::filesystem::path& stateFolder,
                                                            std::int32_t count, csv::HeldBytes held = std::nullopt);
common::Table<common::RoadRow> ReadRoadFile(const std::filesystem::path& stateFolder, std::int32_t count,
                                            std::int32_t intersectionCount, csv::HeldBytes held = std::nullopt);
common::Table<common::EvacueePoint> ReadEvacueeFile(const std::filesystem::path& stateFolder, std::int32_t count,
                                                    std::int32_t buildingCount, std::int32_t roadCount,
                                                    std::int32_t intersectionCount, csv::HeldBytes held = std::nullopt);

// Most evacuee points a network may have: each becomes a routing transition
// of the Petri net, whose file counts those in 16 bits.
inline constexpr std::int32_t kMaxEvacueePoints = 32767;

// Reports a record of a road-network file that does not fit the others: the
// file of `code` (11 to 13) in `stateFolder`, its data row and column (1-based).
[[noreturn]] void FailNetworkRecord(const std::filesystem::path& stateFolder, common::DataFileCode code,
                                    std::int32_t row, int column, const std::string& problem);

// The files as a set, when the file of `missing` (11 or 12) is not there: the
// files are read in the order "交差点.csv", "道路.csv", "避難.csv", and the
// records of each refer to the files before it, so a later file that holds
// records does not fit without it. Throws DataFileError naming the first such
// file and its first data row; anything at a later file's path that is no
// regular file is refused as the readers refuse it.
void CheckNothingNeeds(const std::filesystem::path& stateFolder, common::DataFileCode missing);

// The roads against the intersections they were read with: every road end
// names an intersection 1..nodeCount that is not the hidden connection node of
// an evacuee point ("避難接続"), so a "道路.csv" of another network (or one left
// from before the intersections were saved again) is refused. Throws
// DataFileError naming "道路.csv", the row and the column.
template <class Node, class Road>
void CheckRoadEnds(const std::filesystem::path& stateFolder, const common::Table<Node>& nodes, std::int32_t nodeCount,
                   const common::Table<Road>& roads, std::int32_t roadCount) {
  for (std::int32_t r = 1; r <= roadCount; ++r) {
    const Road& road = roads[static_cast<std::size_t>(r)];
    const std::int32_t ends[] = {road.StartNode, road.EndNode};
    for (int column = 1; column <= 2; ++column) {
      const std::int32_t n = ends[column - 1];
      if (n < 1 || n > nodeCount) {
        FailNetworkRecord(stateFolder, common::DataFileCode::File_Roads, r, column,
                          "道路の端の交差点 " + std::to_string(n) + " が交差点.csv にありません（交差点.csv は " +
                              std::to_string(nodeCount) + " 件）");
      }
      if (nodes[static_cast<std::size_t>(n)].EvacueeConnection != 0) {
        FailNetworkRecord(stateFolder, common::DataFileCode::File_Roads, r, column,
                          "道路の端の交差点 " + std::to_string(n) +
                              " は、交差点.csv で避難者の接続点（避難接続）になっているため、道路の端にはなりません");
      }
    }
  }
}

// The evacuee points against the intersections and roads: "接続道路番号" is 0
// or a road 1..roadCount; "接続交差点番号" is 0 or a hidden connection node
// ("避難接続") that no other point uses. Throws DataFileError naming
// "避難.csv", the row and the column.
template <class Node, class Point>
void CheckEvacueeLinks(const std::filesystem::path& stateFolder, const common::Table<Node>& nodes,
                       std::int32_t nodeCount, std::int32_t roadCount, const common::Table<Point>& points,
                       std::int32_t pointCount) {
  std::vector<std::int32_t> owner(static_cast<std::size_t>(nodeCount > 0 ? nodeCount : 0) + 1, 0);
  for (std::int32_t k = 1; k <= pointCount; ++k) {
    const Point& p = points[static_cast<std::size_t>(k)];
    if (p.ConnectedRoad < 0 || p.ConnectedRoad > roadCount) {
      FailNetworkRecord(stateFolder, common::DataFileCode::File_Evacuees, k, 4,
                        "避難者の接続道路 " + std::to_string(p.ConnectedRoad) +
                            " が道路.csv にありません（道路.csv は " + std::to_string(roadCount) + " 件）");
    }
    const std::int32_t n = p.ConnectionNode;
    if (n == 0) continue;
    if (n < 0 || n > nodeCount) {
      FailNetworkRecord(stateFolder, common::DataFileCode::File_Evacuees, k, 5,
                        "避難者の接続交差点 " + std::to_string(n) + " が交差点.csv にありません（交差点.csv は " +
                            std::to_string(nodeCount) + " 件）");
    }
    if (nodes[static_cast<std::size_t>(n)].EvacueeConnection == 0) {
      FailNetworkRecord(
          stateFolder, common::DataFileCode::File_Evacuees, k, 5,
          "避難者の接続交差点 " + std::to_string(n) + " は、交差点.csv で避難者の接続点（避難接続）になっていません");
    }
    std::int32_t& first = owner[static_cast<std::size_t>(n)];
    if (first != 0) {
      FailNetworkRecord(stateFolder, common::DataFileCode::File_Evacuees, k, 5,
                        "避難者の接続交差点 " + std::to_string(n) + " は、避難者 " + std::to_string(first) +
                            " の接続交差点と同じです（接続交差点は避難者ごとに別です）");
    }
    first = k;
  }
}

// Writers: header, then records 1..count of the 1-based table. Throw
// DataFileError when the table holds fewer than count + 1 elements.
void WriteIntersectionFile(const std::filesystem::path& stateFolder,
                           const common::Table<common::IntersectionRow>& intersections, std::int32_t count);
void WriteRoadFile(const std::filesystem::path& stateFolder, const common::Table<common::RoadRow>& roads,
                   std::int32_t count);
void WriteEvacueeFile(const std::filesystem::path& stateFolder, const common::Table<common::EvacueePoint>& points,
                      std::int32_t count);

// Copies of the stored fields of a table of records that extend a stored record
// (for example simulator::SimIntersection or store::EditorIntersection).
template <class Base, class Rec>
common::Table<Base> StoredFields(const common::Table<Rec>& table) {
  common::Table<Base> out;
  out.reserve(table.size());
  for (const Rec& r : table) out.push_back(static_cast<const Base&>(r));
  return out;
}

// Puts freshly read stored fields into a table of extended records: the table
// gets src.size() elements; the fields the file does not hold keep their values
// in elements that already existed and are default in new ones.
template <class Rec, class Base>
void AssignStoredFields(common::Table<Rec>& dst, const common::Table<Base>& src) {
  dst.resize(src.size());
  for (std::size_t k = 0; k < src.size(); ++k) static_cast<Base&>(dst[k]) = src[k];
}

}  // namespace store
