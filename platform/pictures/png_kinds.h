// The kinds of pixels the PNG reader (platform/pictures/png_reading.h) takes, in one
// table: for each, its colour type and depths, whether it comes with a tRNS
// chunk (a transparent grey or colour, or a palette's alphas), the image
// format Qt's reader makes of it, how a row is copied into the image and how
// the colour table is made. A kind is added as one row of that table. Only
// the reader's own sources use this header.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform::png {

// The fields of a file's IHDR chunk that the decoding needs.
struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;   // bits a sample
  int colour = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int channels = 0;
  std::size_t rowBytes = 0;  // a row as stored, without its filter byte
  int filterBytes = 0;       // how far back the filters look: the bytes of a pixel, at least 1
};

// The samples of a pixel of colour type `colour`; 0 for a type PNG has not.
int ChannelsOf(int colour);

// What a row copy needs besides the row.
struct RowCopying {
  std::uint32_t width = 0;
  int depth = 0;
  std::size_t rowBytes = 0;          // a row as stored
  unsigned indices = 256;            // indices from here on read as 0 (a palette's size)
  std::uint32_t key[3] = {0, 0, 0};  // the transparent grey, or red, green and blue
};

// Copies one row undone (as stored, without its filter byte) into the
// image's row `out`; returns the bytes of `out` its pixels take.
using RowCopy = std::size_t (*)(const RowCopying& c, const unsigned char* row, unsigned char* out);

// Whether a kind comes with a tRNS chunk.
enum class Transparency { Without, With, Either };

// How the image's colour table is made.
enum class ColourTable {
  None,
  GreyMono,  // white and black, one of them transparent with a tRNS chunk
  GreyRamp,  // the greys of the depth, one of them transparent with a tRNS chunk
  Palette,   // the palette, with the tRNS chunk's alphas
};

struct Kind {
  int colour;
  unsigned depths;  // bit d set for a depth of d bits
  Transparency transparency;
  QImage::Format format;  // as Qt's reader makes it of the kind
  RowCopy copy;
  ColourTable table;
};

// The kind of the pixels of colour type `colour` at `depth` bits a sample,
// with a tRNS chunk or without; nullptr when the reader takes no such kind.
const Kind* KindOf(int colour, int depth, bool transparency);

// Whether the reader takes pixels of this colour type and depth, with a tRNS
// chunk or without.
bool TakesDepth(int colour, int depth);

// How the rows of a file become the image's: the kind and what its copy needs.
struct Layout {
  const Kind* kind = nullptr;
  RowCopying copying;
};

// The layout of the rows of a file of header `h` with these palette and tRNS
// chunks, whose kind the reader takes (checked already).
Layout LayoutOf(const Header& h, std::optional<std::string_view> palette, std::optional<std::string_view> transparency);

// The image the rows are decoded into, with its colour table made by the
// steps Qt's reader takes for the same file, so that the tables are alike; a
// null image when it cannot be had.
QImage NewPicture(const Header& h, const Layout& l, std::optional<std::string_view> palette,
                  std::optional<std::string_view> transparency);

// One row undone into the image's row `out` of `outBytes` bytes, its padding
// zeroed.
inline void ToPixels(const Layout& l, const unsigned char* row, unsigned char* out, std::size_t outBytes) {
  const std::size_t used = l.kind->copy(l.copying, row, out);
  if (used < outBytes) std::memset(out + used, 0, outBytes - used);
}

}  // namespace platform::png
