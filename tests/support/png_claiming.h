// Picture files made byte by byte: the parts of a PNG file, and the files of
// the tests of pictures too large to open.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

// The bytes of a 32-bit number, most significant first, as PNG stores it.
std::string BigEndian32(std::uint32_t v);

// A PNG chunk of `type` holding `data`: its length, type, data and CRC.
std::string PngChunk(const std::string& type, const std::string& data);

// A well-formed PNG file whose header claims `width` x `height` pixels of
// `depth` bits a channel in colour type `colour` (a palette of two colours
// with colour type 3); its data is a few zero rows, as a reader refuses the
// size before it gets to them.
std::string PngClaiming(std::uint32_t width, std::uint32_t height, int depth, int colour);

}  // namespace test_support
