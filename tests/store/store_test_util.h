// Small helpers of the store tests: file bytes, CP932 text and comparing stores.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/texts/text.h"
#include "store/data_store.h"

namespace store_test {

inline std::string Sjis(std::string_view utf8) { return platform::Utf8ToCp932(utf8); }

inline std::string Get(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Put(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Header row of quoted cells (UTF-8), as CP932 bytes with its CR LF.
inline std::string HeaderBytes(std::initializer_list<std::string> cells) {
  std::string line;
  for (const auto& c : cells) line += (line.empty() ? "" : ",") + ("\"" + c + "\"");
  return Sjis(line) + "\r\n";
}

// Everything the files carry, compared field by field (tables, counts, status
// fields and the stored fields of the network). Returns the names that differ.
inline std::string Differences(const store::DataStore& a, const store::DataStore& b) {
  std::string out;
#define VARMO_CMP(field) \
  if (!(a.field == b.field)) out += #field " ";
  VARMO_CMP(StatusFilePath)
  VARMO_CMP(BaseFolder)
  VARMO_CMP(StateFolder)
  VARMO_CMP(DataName)
  VARMO_CMP(StateName)
  VARMO_CMP(ImageType)
  VARMO_CMP(CurrentStep)
  VARMO_CMP(FurthestStep)
  VARMO_CMP(PixelsPerMetre)
  VARMO_CMP(BuildingCount)
  VARMO_CMP(BuildingVertexCount)
  VARMO_CMP(BuildingX)
  VARMO_CMP(BuildingY)
  VARMO_CMP(BuildingClass)
  VARMO_CMP(BlockCount)
  VARMO_CMP(BlockBuildingNo)
  VARMO_CMP(BlockVertexCount)
  VARMO_CMP(BlockX)
  VARMO_CMP(BlockY)
  VARMO_CMP(BlockClass)
  VARMO_CMP(BlockArea)
  VARMO_CMP(MeshColumns)
  VARMO_CMP(MeshRows)
  VARMO_CMP(MeshWidth)
  VARMO_CMP(MeshClass)
  VARMO_CMP(MeshCoverage)
  VARMO_CMP(MeshRateA)
  VARMO_CMP(MeshRateB)
  VARMO_CMP(MeshRateC)
  VARMO_CMP(MeshBlocks)
  VARMO_CMP(BlockGroupNo)
  VARMO_CMP(BlockLinkCheck)
  VARMO_CMP(BlockLinks)
  VARMO_CMP(TreeCount)
  VARMO_CMP(TreeVertexCount)
  VARMO_CMP(TreeX)
  VARMO_CMP(TreeY)
  VARMO_CMP(TreeClass)
  VARMO_CMP(TreePositionCount)
  VARMO_CMP(TreePosTreeNo)
  VARMO_CMP(TreePosK)
  VARMO_CMP(TreePosL)
  VARMO_CMP(TreePosI)
  VARMO_CMP(TreePosJ)
  VARMO_CMP(TreePosDistance)
  VARMO_CMP(TreePosHeight)
  VARMO_CMP(TreePosWidth)
  VARMO_CMP(TreePosShieldRate)
  VARMO_CMP(IntersectionCount)
  VARMO_CMP(Intersections)
  VARMO_CMP(RoadCount)
  VARMO_CMP(Roads)
  VARMO_CMP(EvacueePointCount)
  VARMO_CMP(EvacueePoints)
#undef VARMO_CMP
  return out;
}

}  // namespace store_test
