/*
 * Assembles PNG bytes by hand: a signature, then chunks that each carry their big-endian length
 * and a CRC, with a header claiming any size over a tiny zlib-compressed body.
 */
#include "tests/support/png_claiming.h"

#include <zlib.h>

namespace test_support {

// Each char cast keeps the low eight bits, so 0x01020304 gives bytes 01 02 03 04.
std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The CRC covers the type and the data, not the length.
  return BigEndian32(static_cast<std::uint32_t>(data.size())) + body +
         BigEndian32(static_cast<std::uint32_t>(
             crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string PngClaiming(std::uint32_t width, std::uint32_t height, int depth, int colour) {
  std::string header = BigEndian32(width) + BigEndian32(height);
  // Compression, filter and interlace methods are all zero.
  header += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
  const std::string rows(64, '\0');
  // compressBound gives the worst-case size; the string is cut to what compress wrote.
  uLongf size = compressBound(rows.size());
  std::string stream(size, '\0');
  compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(rows.data()), rows.size());
  stream.resize(size);
  // A palette picture has its palette before the data.
  const std::string palette = colour == 3 ? PngChunk("PLTE", std::string(6, '\x40')) : std::string();
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + palette + PngChunk("IDAT", stream) + PngChunk("IEND", "");
}

}  // namespace test_support
