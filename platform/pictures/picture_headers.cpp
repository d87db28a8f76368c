#include "platform/pictures/picture_headers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/pictures/picture_bytes.h"
#include "platform/pictures/png_bounds.h"

namespace platform {

using picture_walk::FileBytes;

namespace {

// `walk` ended by the fault it met.
PictureWalk Found(PictureWalk walk, PictureFault fault) {
  walk.fault = fault;
  return walk;
}

std::uint32_t Little(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Whether the zlib stream in the image data `pieces` (each where it begins
// in the file and its bytes) ends, or holds a code zlib refuses, before it
// makes `rows` bytes: its codes are read, no byte is made (png_bounds.h).
bool EndsBeforeRows(FileBytes& b, const std::vector<std::pair<std::uint64_t, std::uint32_t>>& pieces,
                    std::uint64_t rows) {
  std::size_t piece = 0;
  std::uint64_t at = 0;
  const std::function<int()> next = [&]() -> int {
    while (piece < pieces.size() && at == pieces[piece].second) {
      ++piece;
      at = 0;
    }
    return piece == pieces.size() ? -1 : b.At(pieces[piece].first + at++);
  };
  return InflatedBytes(next, rows) < rows;
}

// The bytes of the filtered rows a PNG header of `width` x `height` pixels
// of `depth` bits a sample in colour type `colour` declares, `interlaced`
// (Adam7) or not; nothing for a colour type or depth PNG has not. (Sides of
// a PNG are below 2^31, so a row's bytes fit; their sum saturates.)
std::optional<std::uint64_t> PngRowBytes(std::uint64_t width, std::uint64_t height, int depth, int colour,
                                         bool interlaced) {
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // of colour types 0 to 6
  const int channels = colour >= 0 && colour <= 6 ? kChannels[colour] : 0;
  if (channels == 0 || depth <= 0 || depth > 16 || width >= 0x80000000u || height >= 0x80000000u) return {};
  const auto bits = static_cast<std::uint64_t>(channels * depth);
  const auto rows = [bits](std::uint64_t across, std::uint64_t down) -> std::uint64_t {
    if (across == 0) return 0;
    const std::uint64_t row = 1 + (across * bits + 7) / 8;
    return down > UINT64_MAX / 2 / row ? UINT64_MAX / 2 : down * row;
  };
  if (!interlaced) return rows(width, height);
  // The seven passes of Adam7.
  static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t raw = 0;
  for (const auto& p : kPasses) {
    const auto across = (width + static_cast<std::uint64_t>(p[2] - p[0] - 1)) / static_cast<std::uint64_t>(p[2]);
    const auto down = (height + static_cast<std::uint64_t>(p[3] - p[1] - 1)) / static_cast<std::uint64_t>(p[3]);
    raw = std::min(raw + rows(across, down), UINT64_MAX / 2);
  }
  return raw;
}

// Walks a PNG file's chunks by their lengths, from the one after its
// signature to IEND.
PictureWalk WalkPng(FileBytes& b) {
  PictureWalk walk;
  walk.format = "PNG";
  const auto read32 = [&b](std::uint64_t pos) -> std::optional<std::uint32_t> {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int byte = b.At(pos + static_cast<std::uint64_t>(i));
      if (byte < 0) return std::nullopt;
      v = v << 8 | static_cast<std::uint32_t>(byte);
    }
    return v;
  };
  const int depth = b.At(24), colour = b.At(25);  // IHDR's
  const bool rgb16 = depth == 16 && colour == 2;
  std::uint64_t pos = 8, imageData = 0, chunkBytes = 0;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pieces;  // the image data, while within kPngReadData
  bool imageDataSeen = false;
  while (pos < b.Size()) {
    const std::optional<std::uint32_t> length = read32(pos), type = read32(pos + 4);
    // A length above 2^31 - 1 is no PNG's; one past the end is a chunk cut.
    if (!length || !type || *length > 0x7fffffffu || b.Size() - pos - 8 < std::uint64_t{*length} + 4) {
      walk.fault = PictureFault::kEndsEarly;
      return walk;
    }
    if (*type == 0x49454e44u) break;  // IEND
    if (*type == 0x49444154u) {       // IDAT
      imageData += *length;
      imageDataSeen = true;
      // An empty chunk adds nothing to read: listing it would let a file of
      // empty chunks make the list larger than the file.
      if (imageData <= kPngReadData && *length > 0) pieces.emplace_back(pos + 8, *length);
    } else {
      // The other chunks within libpng's bounds (png_bounds.h).
      chunkBytes += 12 + std::uint64_t{*length};
      if (*length > kPngLargestChunk || chunkBytes > kPngChunkBytes) {
        walk.fault = PictureFault::kPngChunksTooLarge;
        return walk;
      }
    }
    // tRNS: a 16-bit RGB picture with a transparent colour, which only a
    // tRNS of one colour (6 bytes) before the image data gives; another is
    // damage the decoder meets.
    if (*type == 0x74524e53u && rgb16)
      walk.fault = *length == 6 && !imageDataSeen ? PictureFault::kPngRgb16Transparent : PictureFault::kCannotFill;
    pos += 12 + std::uint64_t{*length};
  }
  // The image data, deflated, make at most 1032 bytes of each of theirs
  // (deflate's largest ratio: a copy of 258 bytes coded in two bits), and
  // they make every filtered row the header declares: where they would make
  // 256 times their bytes or more, their codes are read for it
  // (png_bounds.h).
  const std::optional<std::uint64_t> raw =
      PngRowBytes(read32(16).value_or(0), read32(20).value_or(0), depth, colour, b.At(28) == 1);
  if (raw && walk.fault == PictureFault::kNone &&
      (imageData * 1032 < *raw ||
       (imageData <= kPngReadData && imageData * kPngReadRatio <= *raw && EndsBeforeRows(b, pieces, *raw))))
    walk.fault = PictureFault::kCannotFill;
  return walk;
}

// The pixels the LZW codes of a GIF image make, as the decoder reads them,
// from the minimum code size `codeSize`, the data blocks from `pos` on, up to
// the end code (what follows it the decoder never reads), the end of the
// blocks, or `enough` pixels. Each code makes the string of its table entry;
// a code past the table's end, the string of the code before it and one
// pixel more, as the decoder takes it.
std::uint64_t LzwPixels(FileBytes& b, std::uint64_t pos, int codeSize, std::uint64_t enough) {
  const std::uint32_t clear = 1u << codeSize, end = clear + 1;
  std::vector<std::uint32_t> length(4096, 1);  // of each entry's string
  std::uint32_t width = static_cast<std::uint32_t>(codeSize) + 1, next = clear + 2;
  std::int64_t previous = -1;  // none: the first code after a clear code
  std::uint64_t pixels = 0;
  std::uint32_t bits = 0, held = 0;
  for (;;) {
    const int n = b.At(pos);
    if (n <= 0) return pixels;
    for (int i = 1; i <= n; ++i) {
      const int byte = b.At(pos + static_cast<std::uint64_t>(i));
      if (byte < 0) return pixels;
      bits |= static_cast<std::uint32_t>(byte) << held;
      held += 8;
      while (held >= width) {
        const std::uint32_t code = bits & ((1u << width) - 1);
        bits >>= width;
        held -= width;
        if (code == clear) {
          width = static_cast<std::uint32_t>(codeSize) + 1;
          next = clear + 2;
          previous = -1;
          continue;
        }
        if (code == end) return pixels;
        if (previous < 0) {
          pixels += 1;
        } else {
          const auto before = static_cast<std::size_t>(previous);
          pixels += code < next ? length[code] : length[before] + 1;
          if (next < 4096) {
            length[next] = length[before] + 1;
            if (++next >= 1u << width && width < 12) ++width;
          }
        }
        previous = code;
        if (pixels >= enough) return pixels;
      }
    }
    pos += 1 + static_cast<std::uint64_t>(n);
  }
}

// Walks a GIF file: the blocks of extensions before its first image (the
// image Qt's reader takes) and that image's data blocks, by their lengths,
// up to the block that ends the image.
PictureWalk WalkGif(FileBytes& b) {
  PictureWalk walk;
  walk.format = "GIF";
  // The size of a colour table of the flags `flags`, when it has one.
  const auto table = [](int flags) { return (flags & 0x80) != 0 ? std::uint64_t{3} << ((flags & 7) + 1) : 0; };
  // Moves `pos` past a chain of data blocks; false when the file ends first.
  const auto skipBlocks = [&b](std::uint64_t& pos) {
    for (;;) {
      const int n = b.At(pos);
      if (n < 0) return false;
      pos += 1 + static_cast<std::uint64_t>(n);
      if (n == 0) return pos <= b.Size();
    }
  };
  const auto little16 = [&b](std::uint64_t at) { return static_cast<std::uint64_t>(b.At(at) | b.At(at + 1) << 8); };
  const int screenFlags = b.At(10);
  if (screenFlags < 0) return Found(walk, PictureFault::kEndsEarly);
  const std::uint64_t screen = little16(6) * little16(8);
  std::uint64_t pos = 13 + table(screenFlags);
  for (;;) {
    const int block = b.At(pos++);
    if (block < 0) return Found(walk, PictureFault::kEndsEarly);
    if (block == 0x21) {  // an extension: its label, then its data blocks
      if (b.At(pos++) < 0 || !skipBlocks(pos)) return Found(walk, PictureFault::kEndsEarly);
    } else if (block == 0x2c) {  // an image: position, size, flags, its table, code size, data
      const int flags = b.At(pos + 8);
      if (flags < 0) return Found(walk, PictureFault::kEndsEarly);
      const std::uint64_t pixels = little16(pos + 4) * little16(pos + 6);
      pos += 9 + table(flags);
      const int codeSize = b.At(pos++);
      const std::uint64_t data = pos;
      if (codeSize < 0 || !skipBlocks(pos)) return Found(walk, PictureFault::kEndsEarly);
      // A code size the decoder's table of 4096 entries cannot hold.
      if (codeSize > 11) return Found(walk, PictureFault::kCannotFill);
      // An encoder codes every pixel of its image, and the data do not stop
      // before its end code: they make all the image's pixels.
      if (LzwPixels(b, data, codeSize, pixels) < pixels) return Found(walk, PictureFault::kCannotFill);
      // The reader makes a picture of the whole screen, in the background
      // colour where the first image does not cover it, at a cost for each
      // pixel: a screen far larger than its image is a small picture made
      // large, no map. The screen may exceed the image by the image's size
      // again, or by a million pixels (some 1000 x 1000) in any case.
      if (screen > 2 * pixels + (std::uint64_t{1} << 20)) return Found(walk, PictureFault::kCannotFill);
      return walk;
    } else {
      return walk;  // the trailer before any image, or no GIF block: the decoder judges it
    }
  }
}

// Walks a BMP file's pixels: uncompressed, its rows; run-length coded, its
// codes up to the end-of-bitmap code or the last row.
//
// An encoder codes every row of a run-length coded bitmap: its runs and
// pixels, and the end-of-row code after them (the end-of-bitmap code after
// the last). A move (delta) may pass rows over, which the reader leaves
// unwritten, and an end-of-bitmap code before the last row leaves the rows
// after it so: a bitmap of a few codes would declare the largest picture.
// So every row holds a code of its own. And the codes of a row cover its
// pixels: ImageMagick's encoder and Windows' write each pixel in a run of
// one colour or a block of pixels as they are, a code of 2 bytes at least
// for 255 pixels at most. A row of an end-of-row code alone, which the
// reader leaves unwritten, would have a file of 2 bytes a row declare a
// picture of any width: so the runs, the blocks and the moves right (which
// pass pixels over, a code of 4 bytes for 255 pixels at most) cover every
// pixel of the picture, summed over its rows.
PictureWalk WalkBmp(FileBytes& b, const BmpHeader& h) {
  PictureWalk walk;
  walk.format = "BMP";
  walk.fault = PictureFault::kEndsEarly;
  // The pixels start after the headers and the colour table, and within the
  // file: a reader told to look for them elsewhere takes header or table
  // bytes for pixels, or none.
  if (h.pixelsAt < h.tableEnd || h.pixelsAt > b.Size()) return walk;
  const std::uint64_t rows = h.height;
  if (h.compression == 0 || h.compression == 3 || h.compression == 6) {
    const std::uint64_t rowBytes = (h.width * h.bits + 31) / 32 * 4;
    if (b.Size() >= h.pixelsAt && (b.Size() - h.pixelsAt) / rowBytes >= rows) walk.fault = PictureFault::kNone;
    return walk;
  }
  walk.fault = PictureFault::kNone;
  if (h.compression != 1 && h.compression != 2) return walk;  // not a kind Qt's reader takes
  const bool fourBits = h.compression == 2;
  std::uint64_t pos = h.pixelsAt, y = 0;
  std::uint64_t coded = 0;                     // the rows that hold a code
  std::uint64_t codedRow = ~std::uint64_t{0};  // the row of the last code
  std::uint64_t covered = 0;                   // the pixels of runs, blocks and moves right
  bool cut = false;                            // the file ends within the codes
  while (y < rows) {
    const int count = b.At(pos), op = b.At(pos + 1);
    if (op < 0) {
      cut = true;
      break;
    }
    pos += 2;
    if (codedRow != y) ++coded;
    codedRow = y;
    if (count > 0) {  // a run of one colour
      covered += static_cast<std::uint64_t>(count);
      continue;
    }
    if (op == 0) {
      ++y;  // end of a row
    } else if (op == 1) {
      break;               // end of the bitmap
    } else if (op == 2) {  // a move right and down
      const int right = b.At(pos), down = b.At(pos + 1);
      if (down < 0) {
        cut = true;
        break;
      }
      pos += 2;
      covered += static_cast<std::uint64_t>(right);
      y += static_cast<std::uint64_t>(down);
    } else {  // pixels as they are, padded to a whole 16-bit word
      covered += static_cast<std::uint64_t>(op);
      const std::uint64_t bytes = fourBits ? (static_cast<std::uint64_t>(op) + 1) / 2 : static_cast<std::uint64_t>(op);
      pos += (bytes + 1) / 2 * 2;
      if (pos > b.Size()) {
        cut = true;
        break;
      }
    }
  }
  if (cut) {
    walk.fault = PictureFault::kEndsEarly;
  } else if (coded < rows || covered < h.width * rows) {
    walk.fault = PictureFault::kCannotFill;
  }
  return walk;
}

}  // namespace

std::optional<BmpHeader> ReadBmpHeader(std::string_view head) {
  if (head.size() < 26 || !head.starts_with("BM")) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  BmpHeader h;
  h.pixelsAt = Little(p + 10, 4);
  const std::uint32_t infoSize = Little(p + 14, 4);
  h.infoSize = infoSize;
  // Qt's reader takes a header of any size under 40 bytes as the old form
  // of 12, with sides of 16 bits.
  if (infoSize < 40) {
    h.width = Little(p + 18, 2);
    h.height = Little(p + 20, 2);
    h.bits = Little(p + 24, 2);
    if (h.width == 0 || h.height == 0) return std::nullopt;
    // Its colour table, of 3 bytes an entry, follows the header.
    const std::uint64_t colours = h.bits <= 8 ? std::uint64_t{1} << h.bits : 0;
    h.tableEnd = 14 + std::uint64_t{std::max<std::uint32_t>(infoSize, 12)} + 3 * colours;
    return h;
  }
  if (head.size() < 34) return std::nullopt;
  // Signed: a negative height is a picture stored top row first.
  const auto width = static_cast<std::int32_t>(Little(p + 18, 4));
  const auto height = static_cast<std::int32_t>(Little(p + 22, 4));
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  h.width = static_cast<std::uint64_t>(width);
  h.height = static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : height);
  h.bits = Little(p + 28, 2);
  h.compression = Little(p + 30, 4);
  // After the header: the bit masks, where a header of 40 bytes leaves them
  // out, and the colour table of a picture of 8 bits or fewer, of 4 bytes an
  // entry, as many as the header says or else as the bits can name.
  const std::uint64_t masks = infoSize != 40 ? 0 : h.compression == 3 ? 12 : h.compression == 6 ? 16 : 0;
  const std::uint32_t used = head.size() >= 50 ? Little(p + 46, 4) : 0;
  const std::uint64_t colours = h.bits > 8 ? 0 : used != 0 ? used : std::uint64_t{1} << h.bits;
  h.tableEnd = 14 + std::uint64_t{infoSize} + masks + 4 * colours;
  return h;
}

std::optional<GifScreen> ReadGifScreen(std::string_view head) {
  if (head.size() < 10 || !(head.starts_with("GIF87a") || head.starts_with("GIF89a"))) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  return GifScreen{Little(p + 6, 2), Little(p + 8, 2)};
}

namespace {

PictureWalk WalkPicture(FileBytes& bytes, std::string_view head) {
  PictureWalk walk;
  // Qt's reader takes a file for a JPEG by its start-of-image marker alone,
  // and its decoder skips what follows up to the next marker.
  if (head.starts_with("\xff\xd8")) {
    walk = picture_walk::WalkJpeg(bytes);
  } else if (head.starts_with("\x89PNG\r\n\x1a\n")) {
    walk = WalkPng(bytes);
  } else if (ReadGifScreen(head)) {
    walk = WalkGif(bytes);
  } else if (const std::optional<BmpHeader> bmp = ReadBmpHeader(head); bmp && bmp->bits > 0) {
    walk = WalkBmp(bytes, *bmp);
  }
  // Nothing can be said of a file that could not be read through.
  if (bytes.Failed()) {
    PictureWalk none;
    none.format = walk.format;
    return none;
  }
  return walk;
}

}  // namespace

bool UnsupportedKind(PictureFault fault) {
  switch (fault) {
    case PictureFault::kNone:
    case PictureFault::kEndsEarly:
    case PictureFault::kNoEndMarker:
    case PictureFault::kCannotFill:
      return false;
    default:
      return true;
  }
}

PictureWalk WalkPicture(int fd, std::uint64_t size, std::string_view head) {
  FileBytes bytes(fd, size);
  return WalkPicture(bytes, head);
}

PictureWalk WalkPicture(std::string_view file) {
  FileBytes bytes(file);
  return WalkPicture(bytes, file);
}

}  // namespace platform
