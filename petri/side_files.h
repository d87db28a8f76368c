// The five side files of a Petri net, beside <stem>.Sdata: transition-analysis
// items, households, shelters, obstructions and danger zones. CP932 CSV with
// CR LF, text cells quoted (a blank cell is " "), numbers bare; element numbers
// 0-based in the files and 1-based in memory.
//
// The readers never trust the files: a data row is a line actually present (a
// last line without CR LF counts), every count is checked against the lines or
// cells that follow it, numbers must fit their fields. A malformed file is
// refused with store::DataFileError naming the file and line. Element numbers
// are not checked against a net here; the carry-over treats a number outside
// its table as "no match".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/petri_records.h"

namespace petri {

enum class SideFile { TranAnalysis = 0, Household = 1, Shelter = 2, Obstruction = 3, DangerZone = 4 };

std::filesystem::path SideFilePath(const std::filesystem::path& stem, SideFile kind);

// The mesh a danger-zone file's cell numbers refer to (its second line).
struct DangerZoneMesh {
  bool present = false;
  std::int32_t MeshWidth = 0;
  std::int16_t PixelsPerMetre = 0;
};

struct SideFilesRead {
  store::PetriSideTables tables;
  DangerZoneMesh dangerMesh;
  // Side files that were present but not taken (a household or shelter file
  // whose second header cell is not "X座標").
  std::vector<std::filesystem::path> notTaken;
};

// ReadSideFiles: reads those of the five side files of `stem` that exist, in
// the order household, shelter, obstruction, danger zone, transition analysis.
// A household or shelter file with a wrong header is skipped on its own.
// Throws store::DataFileError for an unreadable or malformed file.
SideFilesRead ReadSideFiles(const std::filesystem::path& stem);

// Parses one side file's bytes (CP932) into `tables` (replacing that kind's
// table). Returns false when the file is not taken because of its header.
// `mesh` receives the danger-zone file's mesh.
bool ParseSideFile(SideFile kind, std::string_view bytes, const std::filesystem::path& name,
                   store::PetriSideTables& tables, DangerZoneMesh* mesh = nullptr);

// The bytes (CP932) of one side file written from `tables`. Households and
// shelters first take the position of their set place in `net` (0, 0 when it
// names no place) and keep it. The danger-zone file records meshWidth and
// pixelsPerMetre on its second line. Throws store::DataFileError (naming
// `name`) for a value that cannot be written.
std::string FormatSideFile(SideFile kind, store::PetriSideTables& tables, const store::PetriNet& net,
                           std::int32_t meshWidth, std::int16_t pixelsPerMetre, const std::filesystem::path& name);

// The record count of one kind.
std::int32_t SideCount(const store::PetriSideTables& tables, SideFile kind);

}  // namespace petri
