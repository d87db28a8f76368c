// The layout of a fuzz input: byte 0 picks the file code, byte 1 the tables
// the reader checks against, the rest is the file.
#pragma once

#include <cstdint>

#include "store/data_store.h"

namespace store_fuzz {

inline constexpr int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13};
inline constexpr int kCodeCount = 12;

// Byte 1: bits 0-1 mesh columns - 1, bits 2-3 mesh rows - 1; bit 6 set: codes
// 1 to 8 are read and written with the simulator's options; bit 7 set: the
// building, block, tree, intersection and road tables count as loaded (3, 4,
// 2, 4 and 2 records), else as not loaded (0).
inline void PrepareStore(store::DataStore& s, std::uint8_t shape) {
  s.MeshColumns = 1 + (shape & 3);
  s.MeshRows = 1 + ((shape >> 2) & 3);
  s.MeshWidth = 10;
  s.PixelsPerMetre = 2;  // the scale of the small data set: layouts are checked against it
  if (shape & 0x80) {
    s.BuildingCount = 3;
    s.BlockCount = 4;
    s.TreeCount = 2;
    s.IntersectionCount = 4;
    s.RoadCount = 2;
  }
}

inline bool SimulatorOptions(std::uint8_t shape) { return (shape & 0x40) != 0; }

// The shape byte of the seeds: the 3 x 2 mesh and the counts of the tests'
// small data set (store_fixture::SmallDataSet), which the seeds are written from.
inline constexpr std::uint8_t kSeedShape = 0x80 | 2 | (1 << 2);
inline constexpr std::uint8_t kSimulatorSeedShape = kSeedShape | 0x40;

}  // namespace store_fuzz
