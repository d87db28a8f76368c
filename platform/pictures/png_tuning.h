// How the PNG reader (platform/pictures/png_reading.h) divides its work, apart from
// the reader so that its row decoder (platform/pictures/png_rows.h) needs no more of it.
#pragma once

#include <cstdint>

namespace platform {

// How DecodePlainPng() divides its work; the defaults suit every picture,
// tests make them small to reach every path with small pictures.
struct PngReadingTuning {
  int threads = -1;  // besides the caller's; -1: one per 4 MB of rows, up to 7
  // Inflated rows held at once (at least 2 rows): about a run for each
  // worker, in few pages to fault in for the first picture of a process.
  std::uint64_t ringBytes = std::uint64_t{4} << 20;
  std::uint64_t runBytes = std::uint64_t{512} << 10;  // rows a worker claims at once, at least
  std::uint64_t stepBytes = std::uint64_t{1} << 20;   // bytes inflated between two hand-overs
};

}  // namespace platform
