// Picture files made byte by byte for the tests of pictures too large to open.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

// A well-formed PNG file whose header claims `width` x `height` pixels of
// `depth` bits a channel in colour type `colour` (a palette of two colours
// with colour type 3); its data is a few zero rows, as a reader refuses the
// size before it gets to them.
std::string PngClaiming(std::uint32_t width, std::uint32_t height, int depth, int colour);

}  // namespace test_support
