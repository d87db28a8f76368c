// The codes of a deflate stream read one by one, as zlib's reference
// decoder (puff) reads them, with the lengths of what they make summed
// instead of the bytes made; see platform/pictures/png_bounds.h.
#include "platform/pictures/png_bounds.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

constexpr int kMaxBits = 15;              // the longest code
constexpr int kLengthCodes = 286;         // literal/length symbols a dynamic table may code
constexpr int kDistanceCodes = 30;        // distance symbols a table may hold
constexpr std::uint32_t kWindow = 32768;  // the farthest back a distance reaches

// A code table: how many codes of each length, and the symbols in order of
// their codes (canonical Huffman codes, as deflate has them).
struct Table {
  std::array<short, kMaxBits + 1> count{};
  std::array<short, kLengthCodes + kDistanceCodes> symbol{};
};

class Reader {
 public:
  explicit Reader(const std::function<int()>& next) : next_(next) {}

  // `n` bits (up to 16), least significant first; false past the input's end.
  bool Bits(int n, std::uint32_t& out) {
    while (held_ < n) {
      const int byte = next_();
      if (byte < 0) return false;
      bits_ |= static_cast<std::uint32_t>(byte) << held_;
      held_ += 8;
    }
    out = bits_ & ((1u << n) - 1);
    bits_ >>= n;
    held_ -= n;
    return true;
  }

  // The next whole byte, what is left of the current one dropped.
  int Byte() {
    bits_ = 0;
    held_ = 0;
    return next_();
  }

  // The symbol of the next code of `t`; -1 for an input's end or a code the
  // table does not hold.
  int Decode(const Table& t) {
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
      std::uint32_t bit = 0;
      if (!Bits(1, bit)) return -1;
      code |= static_cast<int>(bit);
      const int count = t.count[static_cast<std::size_t>(length)];
      if (code - count < first) return t.symbol[static_cast<std::size_t>(index + (code - first))];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  const std::function<int()>& next_;
  std::uint32_t bits_ = 0;
  int held_ = 0;
};

// Builds `t` from the code lengths of `n` symbols; false for lengths no
// decoder takes: more codes of a length than it has room for, or an
// incomplete set of codes (but for a table of one code, as zlib allows).
bool Build(Table& t, const short* lengths, int n) {
  t.count.fill(0);
  for (int s = 0; s < n; ++s) ++t.count[static_cast<std::size_t>(lengths[s])];
  if (t.count[0] == n) return true;  // no codes: decoding any fails
  int left = 1;
  for (int length = 1; length <= kMaxBits; ++length) {
    left <<= 1;
    left -= t.count[static_cast<std::size_t>(length)];
    if (left < 0) return false;
  }
  std::array<short, kMaxBits + 1> offsets{};
  for (int length = 1; length < kMaxBits; ++length)
    offsets[static_cast<std::size_t>(length) + 1] =
        static_cast<short>(offsets[static_cast<std::size_t>(length)] + t.count[static_cast<std::size_t>(length)]);
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0)
      t.symbol[static_cast<std::size_t>(offsets[static_cast<std::size_t>(lengths[s])]++)] = static_cast<short>(s);
  }
  // Incomplete: zlib takes it only for a single code of one bit.
  return left == 0 || (n - t.count[0] == 1 && t.count[1] == 1);
}

constexpr short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr short kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr short kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Counts what the codes of one Huffman-coded block make into `out`; false
// when the input ends or a code is refused before the block's end.
bool CountBlock(Reader& r, const Table& lengths, const Table& distances, std::uint64_t& out, std::uint64_t enough) {
  while (out < enough) {
    const int symbol = r.Decode(lengths);
    if (symbol < 0) return false;
    if (symbol < 256) {
      ++out;
      continue;
    }
    if (symbol == 256) return true;
    const int l = symbol - 257;
    if (l >= 29) return false;
    std::uint32_t extra = 0;
    if (!r.Bits(kLengthExtra[l], extra)) return false;
    const std::uint64_t length = static_cast<std::uint64_t>(kLengthBase[l]) + extra;
    const int d = r.Decode(distances);
    if (d < 0 || d >= 30 || !r.Bits(kDistanceExtra[d], extra)) return false;
    const std::uint64_t distance = static_cast<std::uint64_t>(kDistanceBase[d]) + extra;
    if (distance > out || distance > kWindow) return false;  // before the start of the output
    out += length;
  }
  return true;
}

// Reads a dynamic block's code tables into `lengths` and `distances`.
bool ReadTables(Reader& r, Table& lengths, Table& distances) {
  std::uint32_t nlen = 0, ndist = 0, ncode = 0;
  if (!r.Bits(5, nlen) || !r.Bits(5, ndist) || !r.Bits(4, ncode)) return false;
  nlen += 257;
  ndist += 1;
  ncode += 4;
  if (nlen > kLengthCodes || ndist > kDistanceCodes) return false;
  static constexpr short kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::array<short, 19> codeLengths{};
  for (std::uint32_t i = 0; i < ncode; ++i) {
    std::uint32_t v = 0;
    if (!r.Bits(3, v)) return false;
    codeLengths[static_cast<std::size_t>(kOrder[i])] = static_cast<short>(v);
  }
  Table codes;
  // The code-length codes must be complete.
  if (!Build(codes, codeLengths.data(), 19)) return false;
  {
    int left = 1;
    for (int length = 1; length <= kMaxBits; ++length)
      left = (left << 1) - codes.count[static_cast<std::size_t>(length)];
    if (left != 0) return false;
  }
  std::array<short, kLengthCodes + kDistanceCodes> all{};
  std::uint32_t at = 0;
  while (at < nlen + ndist) {
    const int symbol = r.Decode(codes);
    if (symbol < 0) return false;
    if (symbol < 16) {
      all[at++] = static_cast<short>(symbol);
      continue;
    }
    short repeated = 0;
    std::uint32_t times = 0;
    if (symbol == 16) {
      if (at == 0 || !r.Bits(2, times)) return false;
      repeated = all[at - 1];
      times += 3;
    } else if (symbol == 17) {
      if (!r.Bits(3, times)) return false;
      times += 3;
    } else {
      if (!r.Bits(7, times)) return false;
      times += 11;
    }
    if (at + times > nlen + ndist) return false;
    while (times-- > 0) all[at++] = repeated;
  }
  if (all[256] == 0) return false;  // no end-of-block code
  return Build(lengths, all.data(), static_cast<int>(nlen)) &&
         Build(distances, all.data() + nlen, static_cast<int>(ndist));
}

}  // namespace

std::uint64_t InflatedBytes(const std::function<int()>& next, std::uint64_t enough) {
  const int cmf = next(), flags = next();
  // Deflate, a window of 32 KB at most, no preset dictionary, a sound check.
  if (cmf < 0 || flags < 0 || (cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flags) % 31 != 0 ||
      (flags & 0x20) != 0)
    return 0;
  Reader r(next);
  std::uint64_t out = 0;
  Table lengths, distances;
  bool last = false;
  while (!last && out < enough) {
    std::uint32_t header = 0;
    if (!r.Bits(3, header)) return out;
    last = (header & 1) != 0;
    switch (header >> 1) {
      case 0: {  // stored: a length, its complement, the bytes
        int b[4];
        for (int& v : b) {
          v = r.Byte();
          if (v < 0) return out;
        }
        const int length = b[0] | b[1] << 8, complement = b[2] | b[3] << 8;
        if (length != (~complement & 0xffff)) return out;
        for (int i = 0; i < length && out < enough; ++i) {
          if (r.Byte() < 0) return out;
          ++out;
        }
        break;
      }
      case 1: {  // the fixed codes
        std::array<short, 288> fixed{};
        std::fill(fixed.begin(), fixed.begin() + 144, 8);
        std::fill(fixed.begin() + 144, fixed.begin() + 256, 9);
        std::fill(fixed.begin() + 256, fixed.begin() + 280, 7);
        std::fill(fixed.begin() + 280, fixed.end(), 8);
        std::array<short, 32> five{};  // 30 and 31 coded, but no distances
        five.fill(5);
        Table fixedLengths, fixedDistances;
        Build(fixedLengths, fixed.data(), 288);
        Build(fixedDistances, five.data(), 32);
        if (!CountBlock(r, fixedLengths, fixedDistances, out, enough)) return out;
        break;
      }
      case 2:
        if (!ReadTables(r, lengths, distances) || !CountBlock(r, lengths, distances, out, enough)) return out;
        break;
      default:
        return out;
    }
  }
  return std::min(out, enough);
}

}  // namespace platform
