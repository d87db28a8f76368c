// The road-network files of codes 11 to 13: intersections, roads and evacuee points.
#include "store/network_files.h"

#include "store/csv_reader.h"
#include "store/csv_writer.h"

namespace store {

namespace fs = std::filesystem;
using common::DataFileCode;
using common::Table;
using csv::CheckRoom;
using csv::Fresh;
using csv::IntText;
using csv::LeastRowBytes;
using csv::Limit;
using csv::NeedRows;
using csv::Reader;
using csv::Writer;

namespace {

// Reads one coordinate cell, refusing values outside ±csv::kMaxCoordinate; intersections and
// evacuee points share this range for X and Y.
double Coordinate(Reader& r) { return r.Double(-csv::kMaxCoordinate, csv::kMaxCoordinate); }

fs::path FileOf(const fs::path& stateFolder, DataFileCode code) { return DataFilePath(stateFolder, code); }

}  // namespace

// The whole read runs inside GuardMemory, so running out of memory is reported as this file's
// DataFileError. CheckRoom weighs `count` against the bytes left, before Fresh allocates the
// table, so a count the file cannot hold fails before any allocation.
Table<common::IntersectionRow> ReadIntersectionFile(const fs::path& stateFolder, std::int32_t count,
                                                    csv::HeldBytes held) {
  const fs::path file = FileOf(stateFolder, DataFileCode::File_Intersections);
  return csv::GuardMemory(file, [&] {
    Reader r(file, DataFileCode::File_Intersections, std::move(held));
    r.ExpectHeader();
    CheckRoom(r, count, LeastRowBytes(2, 0, 2));
    Table<common::IntersectionRow> out;
    Fresh(out, static_cast<std::size_t>(count));
    // Rows are numbered 1..count to match the 1-based table; BeginRow(k) lets errors name the data
    // row.
    for (std::int32_t k = 1; k <= count; ++k) {
      r.BeginRow(k);
      auto& n = out[static_cast<std::size_t>(k)];
      n.X = Coordinate(r);
      n.Y = Coordinate(r);
      n.OutsideConnection = r.Bool();
      n.EvacueeConnection = r.Bool();
    }
    r.ExpectEnd();
    return out;
  });
}

Table<common::RoadRow> ReadRoadFile(const fs::path& stateFolder, std::int32_t count, std::int32_t intersectionCount,
                                    csv::HeldBytes held) {
  const fs::path file = FileOf(stateFolder, DataFileCode::File_Roads);
  return csv::GuardMemory(file, [&] {
    Reader r(file, DataFileCode::File_Roads, std::move(held));
    r.ExpectHeader();
    CheckRoom(r, count, LeastRowBytes(2, 0));
    Table<common::RoadRow> out;
    Fresh(out, static_cast<std::size_t>(count));
    // Limit turns the intersection count into the upper bound for both road ends; a count of 0
    // leaves the ends unchecked, as the readers' contract says.
    const std::int64_t nodes = Limit(intersectionCount);
    for (std::int32_t k = 1; k <= count; ++k) {
      r.BeginRow(k);
      auto& road = out[static_cast<std::size_t>(k)];
      road.StartNode = r.Index32(1, nodes);
      road.EndNode = r.Index32(1, nodes);
      // A road from a node to itself is refused with its row: ends 4,4 fail, while 4,5 pass.
      if (road.EndNode == road.StartNode)
        r.Fail("始点と終点が同じ交差点 " + IntText(road.StartNode) + " です（道路は2つの交差点を結びます）");
    }
    r.ExpectEnd();
    return out;
  });
}

Table<common::EvacueePoint> ReadEvacueeFile(const fs::path& stateFolder, std::int32_t count, std::int32_t buildingCount,
                                            std::int32_t roadCount, std::int32_t intersectionCount,
                                            csv::HeldBytes held) {
  const fs::path file = FileOf(stateFolder, DataFileCode::File_Evacuees);
  return csv::GuardMemory(file, [&] {
    Reader r(file, DataFileCode::File_Evacuees, std::move(held));
    r.ExpectHeader();
    // This check runs before CheckRoom and before allocation. 32768 points are refused, because
    // each point becomes a routing transition that the Petri-net file counts in 16 bits.
    if (count > kMaxEvacueePoints) {
      throw DataFileError(file, "避難者が多すぎます: " + IntText(count) + " 件（" + IntText(kMaxEvacueePoints) +
                                    " 件まで。ペトリネットに収まりません）");
    }
    CheckRoom(r, count, LeastRowBytes(5, 0));
    Table<common::EvacueePoint> out;
    Fresh(out, static_cast<std::size_t>(count));
    for (std::int32_t k = 1; k <= count; ++k) {
      r.BeginRow(k);
      auto& e = out[static_cast<std::size_t>(k)];
      // These three references accept 0 as a lower bound, unlike road ends, which start at 1.
      e.BuildingNo = r.Index32(0, Limit(buildingCount));
      e.X = Coordinate(r);
      e.Y = Coordinate(r);
      e.ConnectedRoad = r.Index32(0, Limit(roadCount));
      e.ConnectionNode = r.Index32(0, Limit(intersectionCount));
    }
    r.ExpectEnd();
    return out;
  });
}

void FailNetworkRecord(const fs::path& stateFolder, DataFileCode code, std::int32_t row, int column,
                       const std::string& problem) {
  const auto& cells = HeaderCells(code);
  const std::string name = column >= 1 && static_cast<std::size_t>(column) <= cells.size()
                               ? cells[static_cast<std::size_t>(column - 1)]
                               : "";
  throw DataFileError(DataFilePath(stateFolder, code), problem, static_cast<std::int64_t>(row) + 1, row, name);
}

// Goes through the table of dependencies and checks only the files that need `missing`: with the
// roads missing, only the evacuee file is checked. A file that holds at least one data row fails
// at row 1 with no column name.
void CheckNothingNeeds(const fs::path& stateFolder, DataFileCode missing) {
  struct Need {
    DataFileCode code, needs;
    const char* problem;
  };
  static const Need needs[] = {
      {DataFileCode::File_Roads, DataFileCode::File_Intersections,
       "交差点.csv がないため、道路の始点・終点の交差点がわかりません"},
      {DataFileCode::File_Evacuees, DataFileCode::File_Intersections,
       "交差点.csv がないため、避難者の接続交差点がわかりません"},
      {DataFileCode::File_Evacuees, DataFileCode::File_Roads, "道路.csv がないため、避難者の接続道路がわかりません"},
  };
  for (const Need& need : needs) {
    if (need.needs != missing) continue;
    const fs::path file = FileOf(stateFolder, need.code);
    std::error_code ec;
    // The error_code form does not throw. Only a path that is not found is skipped; any other path
    // goes on to DataRowCount, which refuses what the readers refuse.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) continue;
    if (DataRowCount(file) > 0) FailNetworkRecord(stateFolder, need.code, 1, 0, need.problem);
  }
}

// NeedRows throws before any row is written when the table is shorter than count + 1. Commit comes
// after the last row, so a failure in any row leaves the previous file whole.
void WriteIntersectionFile(const fs::path& stateFolder, const Table<common::IntersectionRow>& nodes,
                           std::int32_t count) {
  csv::GuardMemory(FileOf(stateFolder, DataFileCode::File_Intersections), [&] {
    Writer w(FileOf(stateFolder, DataFileCode::File_Intersections), DataFileCode::File_Intersections);
    NeedRows(w, nodes, count, "交差点");
    for (std::int32_t k = 1; k <= count; ++k) {
      const auto& n = nodes[static_cast<std::size_t>(k)];
      w.BeginRow(k);
      w.Double(n.X);
      w.Double(n.Y);
      // Flags are written as true for any nonzero value.
      w.Bool(n.OutsideConnection != 0);
      w.Bool(n.EvacueeConnection != 0);
      w.EndRow();
    }
    w.Commit();
  });
}

void WriteRoadFile(const fs::path& stateFolder, const Table<common::RoadRow>& roads, std::int32_t count) {
  csv::GuardMemory(FileOf(stateFolder, DataFileCode::File_Roads), [&] {
    Writer w(FileOf(stateFolder, DataFileCode::File_Roads), DataFileCode::File_Roads);
    NeedRows(w, roads, count, "道路");
    for (std::int32_t k = 1; k <= count; ++k) {
      const auto& road = roads[static_cast<std::size_t>(k)];
      w.BeginRow(k);
      w.Int(road.StartNode);
      // Each end is written and then checked, so w.Fail reports the row it belongs to; ends below
      // 1 are refused, as the reader would refuse them.
      if (road.StartNode < 1) w.Fail("交差点番号 " + IntText(road.StartNode) + " は 1 以上でなければなりません");
      w.Int(road.EndNode);
      if (road.EndNode < 1) w.Fail("交差点番号 " + IntText(road.EndNode) + " は 1 以上でなければなりません");
      w.EndRow();
    }
    w.Commit();
  });
}

void WriteEvacueeFile(const fs::path& stateFolder, const Table<common::EvacueePoint>& points, std::int32_t count) {
  csv::GuardMemory(FileOf(stateFolder, DataFileCode::File_Evacuees), [&] {
    Writer w(FileOf(stateFolder, DataFileCode::File_Evacuees), DataFileCode::File_Evacuees);
    NeedRows(w, points, count, "避難者");
    for (std::int32_t k = 1; k <= count; ++k) {
      const auto& e = points[static_cast<std::size_t>(k)];
      w.BeginRow(k);
      w.Int(e.BuildingNo);
      // Negative references are refused, but 0 is written as it is, matching the reader's lower
      // bound of 0 for these columns.
      if (e.BuildingNo < 0) w.Fail("建物番号が負の数です");
      w.Double(e.X);
      w.Double(e.Y);
      w.Int(e.ConnectedRoad);
      if (e.ConnectedRoad < 0) w.Fail("接続道路番号が負の数です");
      w.Int(e.ConnectionNode);
      if (e.ConnectionNode < 0) w.Fail("接続交差点番号が負の数です");
      w.EndRow();
    }
    w.Commit();
  });
}

}  // namespace store
