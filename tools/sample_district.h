// The sample district: a synthetic district picture with streets, blocks of
// buildings of the four classes and some open ground, its building outlines,
// and a complete initial state made from them by the project's own steps
// (mesh estimation, division, block links). Deterministic for a given seed and
// size; the build makes the default sample beside the programs, and the
// benchmarks make large districts with it.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/district.h"

namespace tools {

struct SampleOptions {
  int width = 1000;  // picture size in pixels
  int height = 750;
  int buildings = 400;  // at most this many buildings
  std::uint32_t seed = 20261212;
  int pixelsPerMetre = 2;
  int meshWidth = 10;  // metres
  std::string dataName = "SampleData";
  std::string imageType = ".png";  // ".png" or ".jpg"
  // A ".png" written with a colour table, 8 bits a pixel, as street plans are
  // mostly saved; the picture's few colours fit the table exactly.
  bool palette = false;
  // Write the road network ("交差点.csv", "道路.csv", an empty "避難.csv"):
  // an intersection at every street crossing, roads along the streets between
  // neighbouring crossings, and the crossings on the picture's border as
  // evacuation exits. The loader then offers the evacuation simulation.
  bool roadNetwork = false;
};

struct SampleDistrict {
  QImage picture;                 // the background picture
  common::DistrictTables tables;  // the buildings (outlines clockwise on screen)
  // The street network: 1-based tables (element 0 empty).
  common::Table<common::IntersectionRow> intersections;
  common::Table<common::RoadRow> roads;
};

// Draws the picture and lays out the buildings. Outlines have 3 to 25
// vertices at whole pixels inside the picture; some are concave. Throws
// std::invalid_argument for sizes too small to hold a street block.
SampleDistrict DrawDistrict(const SampleOptions& options);

// What a generation made.
struct SampleReport {
  std::filesystem::path stateFolder;
  std::int32_t buildings = 0;
  std::int32_t blocks = 0;
  std::int32_t divisionFaults = 0;  // buildings that gave no blocks
  std::int32_t overflowedCells = 0;
  std::int32_t intersections = 0;  // 0 without the road network
  std::int32_t roads = 0;
};

// Makes <baseFolder>/<dataName>/初期状態/ with "背景" + imageType, the status
// file (steps 7 and 7), "建物＿形態.csv", and the files of steps 4 to 6 made by
// the estimation (zoom 1), the division and the automatic block links, and
// with options.roadNetwork the road-network files. The
// data set is built in a fresh folder beside the target and then put in the
// place of any previous one, so a failed run leaves the old sample whole.
// Throws on any failure.
SampleReport MakeSampleDistrict(const std::filesystem::path& baseFolder, const SampleOptions& options);

}  // namespace tools
