// The bounds a PNG file is held to before a decoder reads it, beside the
// size of its picture: on its chunks besides the image data, as libpng's;
// and on its image data, which must make the rows its header declares. Used
// by the walk over a picture file (platform/pictures/picture_headers.h) and
// by the PNG reader (platform/pictures/png_reading.h).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Chunks besides the image data are bounded as libpng (1.6, as built here
// and by default) bounds what it allocates for one: 8,000,000 bytes (its
// chunk malloc max). It warns of a larger one but reads it all the same,
// whole into memory where it keeps it (a text, EXIF: hundreds of megabytes,
// and seconds of CPU for EXIF, which it copies byte by byte) and through its
// checksum where it does not. Of a text, Qt's reader keeps about seven bytes
// for each (libpng's copy and its own, as strings of two bytes a letter);
// the chunks of a file hold 16,000,000 bytes at most in all (twice the
// largest: a profile and a text of metadata), with 12 bytes for each
// chunk's frame. No tool writes such chunks; the walk refuses a file with
// them.
inline constexpr std::uint64_t kPngLargestChunk = 8'000'000;
inline constexpr std::uint64_t kPngChunkBytes = 16'000'000;

// Image data that would make 256 times their bytes or more (a plain
// picture, near deflate's largest ratio of 1032), 4 MB of them at most, are
// read for what they make before a decoder reads them: cut or damaged, and
// ending before the rows, they would have both decoders (ours, then Qt's)
// make and write every row they get, up to a gigabyte, before finding the
// end. Their codes are read instead (InflatedBytes), each making a hundred
// bytes or more, in a few milliseconds a megabyte of data (0.2 s for 4 MB of
// codes of one bit). The data of other pictures make few bytes a code, and
// reading them so would cost about what inflating them does.
inline constexpr std::uint64_t kPngReadRatio = 256;
inline constexpr std::uint64_t kPngReadData = std::uint64_t{4} << 20;

// The bytes the zlib stream read through `next` (each call its next byte, or
// -1 past its end) inflates to before it ends, runs out of input or holds a
// code zlib refuses (a damaged header or block, a code past its table, a
// distance back past the start of the output), counting up to `enough` at
// most: reaching it, the rest is not read. No byte of the output is made:
// the codes are read as zlib's reference decoder (puff) reads them, and the
// lengths of what they make summed.
std::uint64_t InflatedBytes(const std::function<int()>& next, std::uint64_t enough);

}  // namespace platform
