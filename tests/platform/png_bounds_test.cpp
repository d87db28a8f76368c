// The length of what a zlib stream inflates to, read from its codes alone,
// against zlib itself: for streams of every kind of block zlib writes, cut
// anywhere, and damaged anywhere, the count is the bytes zlib makes before
// the stream ends, runs out or is refused.
#include "platform/pictures/png_bounds.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string Deflated(const std::string& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The bytes zlib makes of `stream` before it ends, runs out or fails.
std::uint64_t ZlibMakes(const std::string& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out(1 << 16, '\0');
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK || z.avail_out == out.size()) break;
  }
  const std::uint64_t made = z.total_out;
  inflateEnd(&z);
  return made;
}

std::uint64_t Counted(const std::string& stream, std::uint64_t enough = UINT64_MAX) {
  std::size_t at = 0;
  return InflatedBytes([&]() -> int { return at < stream.size() ? static_cast<unsigned char>(stream[at++]) : -1; },
                       enough);
}

// Rows of a picture as PNG filters leave them: flat ones, ones of lines,
// noise, and a mixture.
std::vector<std::string> Inputs() {
  std::mt19937 random(7);
  std::string flat(200'000, '\0');
  std::string lines;
  for (int y = 0; y < 300; ++y) {
    std::string row(400, '\xf0');
    for (std::size_t x = static_cast<std::size_t>(y) % 37; x < row.size(); x += 37) row[x] = static_cast<char>(y);
    lines += '\x02' + row;
  }
  std::string noise(70'000, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xff);
  return {flat, lines, noise, lines + noise.substr(0, 5000) + flat.substr(0, 90'000), "", "x"};
}

TEST(PngBounds, CountsWhatZlibMakesOfWholeAndCutStreams) {
  for (const std::string& data : Inputs()) {
    for (const int level : {0, 1, 6, 9}) {
      for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        SCOPED_TRACE(std::to_string(data.size()) + " bytes, level " + std::to_string(level) + ", strategy " +
                     std::to_string(strategy));
        const std::string stream = Deflated(data, level, strategy);
        EXPECT_EQ(Counted(stream), data.size());
        EXPECT_EQ(Counted(stream, data.size() / 3), data.size() / 3);  // enough: the rest unread
        for (std::size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 41)
          ASSERT_EQ(Counted(stream.substr(0, cut)), ZlibMakes(stream.substr(0, cut))) << "cut at " << cut;
      }
    }
  }
}

// Damage of every kind (a byte changed anywhere: in a block's header, its
// code tables, its codes, a distance) is counted as zlib counts it: up to
// the code it refuses, or to the stream's changed end.
TEST(PngBounds, CountsWhatZlibMakesOfDamagedStreams) {
  std::mt19937 random(11);
  int refused = 0;
  for (const std::string& data : Inputs()) {
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
      const std::string stream = Deflated(data, 9, strategy);
      for (int k = 0; k < 300 && stream.size() > 2; ++k) {
        std::string damaged = stream;
        const std::size_t at = random() % damaged.size();
        damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
        const std::uint64_t made = ZlibMakes(damaged);
        if (made < data.size()) ++refused;
        ASSERT_EQ(Counted(damaged), made) << "byte " << at << " of " << stream.size() << ", strategy " << strategy;
      }
    }
  }
  EXPECT_GT(refused, 500);  // most damage is found
}

// The stream of deflate's largest ratio (copies of 258 bytes, each in two
// bits of codes) is counted whole; without its last block, short.
TEST(PngBounds, CountsTheDensestStreamAndItsCut) {
  const std::string zeros(10'000'000, '\0');
  const std::string stream = Deflated(zeros, 9, Z_DEFAULT_STRATEGY);
  EXPECT_EQ(Counted(stream), zeros.size());
  const std::string cut = stream.substr(0, stream.size() * 999 / 1000);
  EXPECT_EQ(Counted(cut), ZlibMakes(cut));
  EXPECT_LT(Counted(cut), zeros.size());
}

}  // namespace
}  // namespace platform
