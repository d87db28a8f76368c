// The PNG reader's table of the kinds of pixels it takes, the row copies it
// names (the reader's hot loop: a district's background runs through them
// at up to 190 MB) and the making of the colour tables.
#include "platform/pictures/png_kinds.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace platform::png {

namespace {

std::uint32_t Sample16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// Four bytes a pixel, 0xAARRGGBB: RGB32 (alpha 0xff) and ARGB32.
std::size_t CopyRgb8(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  auto* p = reinterpret_cast<std::uint32_t*>(out);
  const std::uint32_t width = c.width;
  for (std::uint32_t x = 0; x < width; ++x, row += 3)
    p[x] = 0xff000000u | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
  return std::size_t{width} * 4;
}

std::size_t CopyRgbKey8(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  auto* p = reinterpret_cast<std::uint32_t*>(out);
  const std::uint32_t width = c.width;
  const std::uint32_t r = c.key[0], g = c.key[1], b = c.key[2];
  for (std::uint32_t x = 0; x < width; ++x, row += 3) {
    const bool clear = row[0] == r && row[1] == g && row[2] == b;
    p[x] = (clear ? 0u : 0xff000000u) | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
  }
  return std::size_t{width} * 4;
}

std::size_t CopyRgba8(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  auto* p = reinterpret_cast<std::uint32_t*>(out);
  const std::uint32_t width = c.width;
  for (std::uint32_t x = 0; x < width; ++x, row += 4)
    p[x] = (std::uint32_t{row[3]} << 24) | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
  return std::size_t{width} * 4;
}

std::size_t CopyGreyAlpha8(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  auto* p = reinterpret_cast<std::uint32_t*>(out);
  const std::uint32_t width = c.width;
  for (std::uint32_t x = 0; x < width; ++x, row += 2)
    p[x] = (std::uint32_t{row[1]} << 24) | (std::uint32_t{row[0]} * 0x010101u);
  return std::size_t{width} * 4;
}

std::size_t CopyGrey8(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  std::memcpy(out, row, c.width);
  return c.width;
}

std::size_t CopyGrey16(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  auto* p = reinterpret_cast<std::uint16_t*>(out);
  const std::uint32_t width = c.width;
  for (std::uint32_t x = 0; x < width; ++x, row += 2) p[x] = static_cast<std::uint16_t>(Sample16(row));
  return std::size_t{width} * 2;
}

// Four 16-bit words a pixel (RGBX64, RGBA64): red, green, blue and alpha,
// from `kChannels` 16-bit samples (grey, grey and alpha, RGB, RGBA); with
// `kKey`, alpha 0 where every sample equals the transparent grey or colour
// in all 16 bits, 0xffff elsewhere.
template <int kChannels, bool kKey>
std::size_t CopyWide(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  auto* p = reinterpret_cast<std::uint16_t*>(out);
  const std::uint32_t width = c.width;
  const std::uint32_t k0 = c.key[0], k1 = c.key[1], k2 = c.key[2];
  for (std::uint32_t x = 0; x < width; ++x, p += 4, row += 2 * kChannels) {
    std::uint32_t r = 0, g = 0, b = 0, a = 0xffff;
    if constexpr (kChannels >= 3) {
      r = Sample16(row), g = Sample16(row + 2), b = Sample16(row + 4);
      if constexpr (kKey) a = r == k0 && g == k1 && b == k2 ? 0 : 0xffff;
    } else {
      r = g = b = Sample16(row);
      if constexpr (kKey) a = r == k0 ? 0 : 0xffff;
    }
    if constexpr (kChannels == 2 || kChannels == 4) a = Sample16(row + 2 * (kChannels - 1));
    p[0] = static_cast<std::uint16_t>(r);
    p[1] = static_cast<std::uint16_t>(g);
    p[2] = static_cast<std::uint16_t>(b);
    p[3] = static_cast<std::uint16_t>(a);
  }
  return std::size_t{width} * 8;
}

// One bit a pixel (Mono), the first in the highest bit, the bits past the
// last pixel zeroed. Of grey, black is 1 and white 0: the bits inverted.
std::size_t CopyGreyMono(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  const std::size_t used = c.rowBytes;
  for (std::size_t i = 0; i < used; ++i) out[i] = static_cast<unsigned char>(~row[i]);
  if (c.width % 8 != 0) out[used - 1] &= static_cast<unsigned char>(0xff << (8 - c.width % 8));
  return used;
}

std::size_t CopyPaletteMono(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  const std::size_t used = c.rowBytes;
  std::memcpy(out, row, used);
  if (c.width % 8 != 0) out[used - 1] &= static_cast<unsigned char>(0xff << (8 - c.width % 8));
  return used;
}

// `n` indices copied from `in` to `out`, those of `indices` (1 to 256) and
// more as 0. A palette picture's rows are this copy alone, so it goes 16
// bytes at a time where the processor can.
void CopyIndexBytes(const unsigned char* in, unsigned char* out, std::size_t n, unsigned indices) {
  if (indices >= 256) {
    std::memcpy(out, in, n);
    return;
  }
  std::size_t x = 0;
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi8(static_cast<char>(indices - 1));
  for (; x + 16 <= n; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(v, last), v);  // v <= last
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(v, inside));
  }
#endif
  for (; x < n; ++x) out[x] = in[x] < indices ? in[x] : 0;
}

// One byte a pixel (Indexed8) from indices of 2, 4 or 8 bits: a palette's,
// or greys as indices into a table of greys.
std::size_t CopyIndices(const RowCopying& c, const unsigned char* row, unsigned char* out) {
  const std::uint32_t width = c.width;
  const unsigned indices = c.indices;
  if (c.depth == 8) {
    CopyIndexBytes(row, out, width, indices);
    return width;
  }
  // Several pixels a byte, the first in the highest bits.
  const int depth = c.depth;
  const unsigned mask = (1u << depth) - 1;
  std::uint32_t x = 0;
  for (std::size_t i = 0; x < width; ++i) {
    for (int shift = 8 - depth; shift >= 0 && x < width; shift -= depth) {
      const unsigned v = (unsigned{row[i]} >> shift) & mask;
      out[x++] = static_cast<unsigned char>(v < indices ? v : 0);
    }
  }
  return width;
}

constexpr unsigned Depths(std::initializer_list<int> depths) {
  unsigned bits = 0;
  for (const int d : depths) bits |= 1u << d;
  return bits;
}

using T = Transparency;
using Q = QImage;

// Every kind the reader takes, with the image Qt's reader makes of it. The
// first kind that matches a file is its kind.
constexpr Kind kKinds[] = {
    // Grey.
    {0, Depths({1}), T::Either, Q::Format_Mono, CopyGreyMono, ColourTable::GreyMono},
    {0, Depths({2, 4}), T::Either, Q::Format_Indexed8, CopyIndices, ColourTable::GreyRamp},
    {0, Depths({8}), T::Without, Q::Format_Grayscale8, CopyGrey8, ColourTable::None},
    {0, Depths({8}), T::With, Q::Format_Indexed8, CopyIndices, ColourTable::GreyRamp},
    {0, Depths({16}), T::Without, Q::Format_Grayscale16, CopyGrey16, ColourTable::None},
    {0, Depths({16}), T::With, Q::Format_RGBA64, CopyWide<1, true>, ColourTable::None},
    // RGB. Of 16 bits with a transparent colour, Qt's reader makes an RGBA64
    // image but fills it with rows of 6 bytes a pixel, leaving the end of
    // each row as the memory had it; here it is decoded as the grey above is.
    {2, Depths({8}), T::Without, Q::Format_RGB32, CopyRgb8, ColourTable::None},
    {2, Depths({8}), T::With, Q::Format_ARGB32, CopyRgbKey8, ColourTable::None},
    {2, Depths({16}), T::Without, Q::Format_RGBX64, CopyWide<3, false>, ColourTable::None},
    {2, Depths({16}), T::With, Q::Format_RGBA64, CopyWide<3, true>, ColourTable::None},
    // Palette, an index past the palette read as 0.
    {3, Depths({1}), T::Either, Q::Format_Mono, CopyPaletteMono, ColourTable::Palette},
    {3, Depths({2, 4, 8}), T::Either, Q::Format_Indexed8, CopyIndices, ColourTable::Palette},
    // Grey and alpha, RGBA.
    {4, Depths({8}), T::Without, Q::Format_ARGB32, CopyGreyAlpha8, ColourTable::None},
    {4, Depths({16}), T::Without, Q::Format_RGBA64, CopyWide<2, false>, ColourTable::None},
    {6, Depths({8}), T::Without, Q::Format_ARGB32, CopyRgba8, ColourTable::None},
    {6, Depths({16}), T::Without, Q::Format_RGBA64, CopyWide<4, false>, ColourTable::None},
};

bool Matches(const Kind& k, int colour, int depth) {
  return k.colour == colour && depth >= 0 && depth < 32 && (k.depths & (1u << depth)) != 0;
}

}  // namespace

int ChannelsOf(int colour) {
  switch (colour) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

const Kind* KindOf(int colour, int depth, bool transparency) {
  const Transparency wanted = transparency ? T::With : T::Without;
  for (const Kind& k : kKinds) {
    if (Matches(k, colour, depth) && (k.transparency == T::Either || k.transparency == wanted)) return &k;
  }
  return nullptr;
}

bool TakesDepth(int colour, int depth) {
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return Matches(k, colour, depth); });
}

Layout LayoutOf(const Header& h, std::optional<std::string_view> palette,
                std::optional<std::string_view> transparency) {
  Layout l;
  l.kind = KindOf(h.colour, h.depth, transparency.has_value());
  l.copying.width = h.width;
  l.copying.depth = h.depth;
  l.copying.rowBytes = h.rowBytes;
  if (l.kind->table == ColourTable::Palette) l.copying.indices = static_cast<unsigned>(palette->size() / 3);
  // The transparent grey or colour: a 16-bit sample for each channel.
  if (transparency && l.kind->table != ColourTable::Palette) {
    const auto* key = reinterpret_cast<const unsigned char*>(transparency->data());
    for (std::size_t i = 0; i < transparency->size() / 2 && i < 3; ++i) l.copying.key[i] = Sample16(key + 2 * i);
  }
  return l;
}

// Every picture this reader decodes is allocated here.
QImage NewPicture(const Header& h, const Layout& l, std::optional<std::string_view> palette,
                  std::optional<std::string_view> transparency) {
  QImage image(static_cast<int>(h.width), static_cast<int>(h.height), l.kind->format);
  if (image.isNull()) return image;
  const std::uint32_t key = l.copying.key[0];
  switch (l.kind->table) {
    case ColourTable::GreyMono:  // black for the bits set, as the inverted rows have them
      image.setColorCount(2);
      image.setColor(1, qRgb(0, 0, 0));
      image.setColor(0, qRgb(255, 255, 255));
      if (transparency && key == 0) image.setColor(1, qRgba(0, 0, 0, 0));
      if (transparency && key == 1) image.setColor(0, qRgba(255, 255, 255, 0));
      break;
    case ColourTable::GreyRamp: {
      const int colours = 1 << h.depth;
      image.setColorCount(colours);
      for (int i = 0; i < colours; ++i) {
        const int c = i * 255 / (colours - 1);
        image.setColor(i, qRgba(c, c, c, 0xff));
      }
      if (transparency) image.setColor(static_cast<int>(key), 0);
      break;
    }
    case ColourTable::Palette: {
      const auto* rgb = reinterpret_cast<const unsigned char*>(palette->data());
      const auto* alpha = transparency ? reinterpret_cast<const unsigned char*>(transparency->data()) : nullptr;
      const std::size_t alphas = transparency ? transparency->size() : 0;
      const unsigned colours = l.copying.indices;
      // A one-bit image comes with a table of black and white; of a palette
      // of one colour, the white stays second, as with Qt's reader.
      if (l.kind->format != QImage::Format_Mono || image.colorCount() < static_cast<int>(colours))
        image.setColorCount(static_cast<int>(colours));
      for (std::size_t i = 0; i < colours; ++i) {
        image.setColor(static_cast<int>(i),
                       qRgba(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], i < alphas ? alpha[i] : 0xff));
      }
      break;
    }
    case ColourTable::None:
      break;
  }
  return image;
}

}  // namespace platform::png
