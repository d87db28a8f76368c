// "Tmp.tmp": the evacuees handed from one repeated run to the next. Binary,
// little-endian, no padding:
//   count           int32   EvacueeCount
//   records         count + 1 Evacuee records (element 0 first), only when count > 0
//   simulation type int16
// An Evacuee record: X f64, Y f64, BuildingNo i32, RouteLast i32, Route,
// RouteIndex i32, SpeedKmh f64, StartMinute i16, RouteLengthM f64, Safe i16,
// Created i16. Route: dimension count i16 (0 for a route never allocated);
// with one dimension the element count i32 (RouteLast + 1) and the lower bound
// i32 (0), then each RoutePoint: Node i32, Road i32, X f64, Y f64, IsNode i16.
// The file is replaced as a whole when written, so nothing of a longer earlier
// file remains; reading checks every count against the file size, every value
// against what the simulator writes (positions within the largest coordinate
// of the data files, flags -1 or 0, speeds above 0, start minutes of 0 or
// later, route lengths of 0 or more) and every reference against the loaded
// tables before anything is taken over. A refusal names the record (the
// evacuee) and its field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/error.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/notice.h"

namespace simulator {

inline constexpr std::string_view kEvacueeFileName = "Tmp.tmp";

// Fastest walk a file may give an evacuee, km per hour (the settings offer 1
// to 10): no one on a district's roads moves faster.
inline constexpr double kMaxEvacueeSpeedKmh = 1000;

class EvacueeFileError : public common::Error {
 public:
  using common::Error::Error;
};

struct EvacueeFile {
  std::int32_t EvacueeCount = 0;
  Table<Evacuee> Evacuees;  // 0..count (element 0 as stored)
  std::int16_t SimulationType = 0;
  bool operator==(const EvacueeFile&) const = default;
};

std::filesystem::path EvacueeFilePath(const Model& model);

// Bytes of the file for the model's evacuees and simulation type.
std::string FormatEvacueeFile(const EvacueeFile& file);
// Parses the bytes. Throws EvacueeFileError on a short, long or malformed file.
EvacueeFile ParseEvacueeFile(const std::string& bytes);
// Checks buildings, intersections, roads, route indices and the simulation type
// against the loaded tables. An evacuee without a route (dimension count 0,
// RouteLast and RouteIndex 0) is accepted: it does not move. Throws
// EvacueeFileError.
void ValidateEvacueeFile(const EvacueeFile& file, const Model& model);

// Writes the model's evacuees and simulation type to the state folder's "Tmp.tmp"
// (atomic replace). Throws platform::FileError when it cannot.
void WriteEvacueeFile(const Model& model);
// Reads "Tmp.tmp" of the state folder into Evacuees (as many as its count)
// and SimulationType. Returns false when there is none, or when it is bad: the
// model is then unchanged and `refusal` holds the message that says why.
bool ReadEvacueeFile(Model& model, std::optional<Notice>& refusal);

}  // namespace simulator
