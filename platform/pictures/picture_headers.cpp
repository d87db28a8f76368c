#include "platform/pictures/picture_headers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/pictures/png_bounds.h"

namespace platform {

namespace {

std::uint32_t Little(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The bytes of a file read a window at a time, for walks that mostly go
// forward and jump over what they need not look at.
class FileBytes {
 public:
  FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  // The bytes of a file already in memory: one window over all of them.
  explicit FileBytes(std::string_view bytes)
      : fd_(-1),
        size_(bytes.size()),
        data_(reinterpret_cast<const unsigned char*>(bytes.data())),
        filled_(bytes.size()) {}

  std::uint64_t Size() const { return size_; }
  // Whether a read failed, or found the file shorter than it was: nothing
  // can then be said of the file.
  bool Failed() const { return failed_; }

  // The byte at `pos`, or -1 past the end or when it cannot be read.
  int At(std::uint64_t pos) {
    if (pos >= size_ || failed_) return -1;
    if ((pos < start_ || pos - start_ >= filled_) && !Load(pos)) return -1;
    return data_[static_cast<std::size_t>(pos - start_)];
  }

  // The position of the first byte `value` at or after `pos`; the size when
  // there is none.
  std::uint64_t Find(std::uint64_t pos, unsigned char value) {
    while (At(pos) >= 0) {
      const unsigned char* from = data_ + (pos - start_);
      const unsigned char* end = data_ + filled_;
      if (const void* hit = std::memchr(from, value, static_cast<std::size_t>(end - from)))
        return start_ + static_cast<std::uint64_t>(static_cast<const unsigned char*>(hit) - data_);
      pos = start_ + filled_;
    }
    return size_;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{256} << 10;

  bool Load(std::uint64_t pos) {
    if (fd_ < 0) return false;  // bytes in memory: past their end
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_)));
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), size_ - pos));
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(fd_, window_.data() + got, want - got, static_cast<off_t>(pos + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    start_ = pos;
    filled_ = got;
    data_ = window_.data();
    return true;
  }

  const int fd_;
  const std::uint64_t size_;
  std::vector<unsigned char> window_;
  const unsigned char* data_ = nullptr;  // the window's bytes
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
  bool failed_ = false;
};

std::uint32_t Big16(int high, int low) { return static_cast<std::uint32_t>(high << 8 | low); }

// The frame of a JPEG file (its first start-of-frame segment), as far as the
// walk needs it.
struct JpegFrame {
  int marker = 0;  // 0xC0 to 0xCF
  std::uint32_t width = 0, height = 0;
  JpegLayout layout;
  int ids[4] = {};  // each component's identifier
  // The 8 x 8 blocks of each component, coded alone in a scan of its own.
  std::uint64_t blocks[4] = {};
  // The units of an interleaved scan, each the blocks of every component
  // of the scan by its sampling factors.
  std::uint64_t units = 0;
};

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Reads the start-of-frame segment of `length` bytes at `pos` (after its
// length field) into `frame`; the fault it shows, if any.
PictureFault ReadJpegFrame(FileBytes& b, std::uint64_t pos, std::uint64_t length, int marker, JpegFrame& frame,
                           int& detail) {
  if (length < 8) return PictureFault::kEndsEarly;
  const int precision = b.At(pos);
  frame.marker = marker;
  frame.height = Big16(b.At(pos + 1), b.At(pos + 2));
  frame.width = Big16(b.At(pos + 3), b.At(pos + 4));
  const int components = b.At(pos + 5);
  if (marker == 0xc3 || marker == 0xc7 || marker == 0xcb || marker == 0xcf) return PictureFault::kLosslessJpeg;
  if ((marker >= 0xc5 && marker <= 0xc7) || marker >= 0xcd) return PictureFault::kHierarchicalJpeg;
  if (precision != 8) {
    detail = precision;
    return PictureFault::kJpegPrecision;
  }
  if (components != 1 && components != 3 && components != 4) {
    detail = components;
    return PictureFault::kJpegComponents;
  }
  if (length != 8 + 3 * static_cast<std::uint64_t>(components) || frame.width == 0) return PictureFault::kEndsEarly;
  if (frame.height == 0) return PictureFault::kJpegHeightLater;
  // Each component's sampling factors (1 to 4 across and down), and of them
  // the largest, which cover the whole picture.
  JpegLayout& l = frame.layout;
  l.components = components;
  for (int c = 0; c < components; ++c) {
    frame.ids[c] = b.At(pos + 6 + 3 * static_cast<std::uint64_t>(c));
    const int factors = b.At(pos + 7 + 3 * static_cast<std::uint64_t>(c));
    l.across[c] = factors >> 4;
    l.down[c] = factors & 15;
    if (l.across[c] < 1 || l.across[c] > 4 || l.down[c] < 1 || l.down[c] > 4) return PictureFault::kEndsEarly;
  }
  const std::uint64_t mostAcross = *std::max_element(l.across, l.across + components);
  const std::uint64_t mostDown = *std::max_element(l.down, l.down + components);
  for (int c = 0; c < components; ++c) {
    frame.blocks[c] = CeilDiv(CeilDiv(frame.width * static_cast<std::uint64_t>(l.across[c]), mostAcross), 8) *
                      CeilDiv(CeilDiv(frame.height * static_cast<std::uint64_t>(l.down[c]), mostDown), 8);
  }
  frame.units = CeilDiv(frame.width, 8 * mostAcross) * CeilDiv(frame.height, 8 * mostDown);
  return PictureFault::kNone;
}

// `walk` ended by the fault it met.
PictureWalk Found(PictureWalk walk, PictureFault fault) {
  walk.fault = fault;
  return walk;
}

// Walks a JPEG file: its segments by their lengths, the entropy-coded data
// after each start of scan searched for the marker that ends them (a 0xFF
// that is no stuffed byte, no fill byte and no restart marker), up to the
// end-of-image marker. Bytes that are no marker where one is due are
// skipped, as the decoder skips them, from the start-of-image marker on.
//
// A Huffman-coded scan codes each 8 x 8 block of each of its components
// with one Huffman code at least for its DC coefficient, and a sequential
// one with one more for its AC coefficients (the end-of-block code when
// they are all 0), each code of one bit at least: a sequential scan holds
// two bits a block at least, a progressive DC scan (the first of a
// component's DC coefficients) one bit a block; a progressive scan of AC
// coefficients, or refining bits, can code a run of any number of blocks in
// a few bits. An encoder codes every block of every component: a sequential
// file each in one scan, a progressive one each in its first DC scan. So
// each such scan's coded bytes hold its bits, and each component comes in
// such a scan. The coded bytes are the data bytes alone: a restart marker,
// a fill byte or the zero byte after a 0xFF is no data of the scan.
// An arithmetic-coded file can code a plain picture in a few bytes (a
// decision costs far less than a bit when it is nearly certain), so no count
// of its data bounds its size.
PictureWalk WalkJpeg(FileBytes& b) {
  PictureWalk walk;
  walk.format = "JPEG";
  std::optional<JpegFrame> frame;
  bool scanned = false;
  unsigned covered = 0;   // the components (bits by their place in the frame) coded in a scan that codes them all
  bool tooFew = false;    // a scan holds fewer coded bits than its blocks need
  std::uint64_t pos = 2;  // after the start-of-image marker
  for (;;) {
    // The next marker; stray bytes before it are skipped, as the decoder does.
    pos = b.Find(pos, 0xff);
    int marker = -1;
    do {
      marker = b.At(++pos);
    } while (marker == 0xff);
    // The file ends: within the data, or after a scan where only the
    // end-of-image marker may be missing.
    if (marker < 0) return Found(walk, scanned ? PictureFault::kNoEndMarker : PictureFault::kEndsEarly);
    ++pos;
    if (marker == 0xd9) break;  // end of image
    // Markers without a segment: restarts, and what is no marker at all.
    if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    const int high = b.At(pos), low = b.At(pos + 1);
    if (low < 0) return Found(walk, PictureFault::kEndsEarly);
    const std::uint64_t length = Big16(high, low);
    if (length < 2) return Found(walk, PictureFault::kEndsEarly);  // no segment is shorter than its length field
    if (pos + length > b.Size()) return Found(walk, PictureFault::kEndsEarly);
    if (marker == 0xde) return Found(walk, PictureFault::kHierarchicalJpeg);  // define hierarchical progression
    const bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (startOfFrame && !frame) {
      frame.emplace();
      if (const PictureFault fault = ReadJpegFrame(b, pos + 2, length, marker, *frame, walk.detail);
          fault != PictureFault::kNone) {
        if (fault != PictureFault::kEndsEarly && frame->width > 0 && frame->height > 0)
          walk.jpegSize = {frame->width, frame->height};
        return Found(walk, fault);
      }
      walk.jpegSize = {frame->width, frame->height};
      walk.jpegLayout = frame->layout;
      walk.jpegLayout.progressive = marker == 0xc2 || marker == 0xca;
      walk.jpegLayout.wholeImage = walk.jpegLayout.progressive;
    }
    // The blocks a scan codes, and the least bits that code them.
    std::uint64_t scanBits = 0;
    if (marker == 0xda && frame) {
      const int count = b.At(pos + 2);
      const std::uint64_t after = pos + 3 + 2 * static_cast<std::uint64_t>(std::max(count, 0));
      const int first = b.At(after), approximation = b.At(after + 2);
      unsigned inScan = 0;
      std::uint64_t alone = 0;
      int unitBlocks = 0;
      for (int k = 0; k < count; ++k) {
        const int id = b.At(pos + 3 + 2 * static_cast<std::uint64_t>(k));
        for (int c = 0; c < frame->layout.components; ++c) {
          if (frame->ids[c] != id || (inScan & 1u << c) != 0) continue;
          inScan |= 1u << c;
          alone = frame->blocks[c];
          unitBlocks += frame->layout.across[c] * frame->layout.down[c];
          break;
        }
      }
      const std::uint64_t blocks = count == 1 ? alone : frame->units * static_cast<std::uint64_t>(unitBlocks);
      // The decoder keeps the coefficients of the whole image when the
      // first scan codes some of the components only.
      if (!scanned && count < frame->layout.components) walk.jpegLayout.wholeImage = true;
      const bool huffman = frame->marker < 0xc8;
      if (frame->marker == 0xc2 || frame->marker == 0xca) {
        // A progressive scan: the first of DC coefficients codes each block.
        if (first == 0 && approximation >= 0 && (approximation >> 4) == 0) {
          covered |= inScan;
          if (huffman) scanBits = blocks;
        }
      } else {
        covered |= inScan;
        if (huffman) scanBits = 2 * blocks;
      }
    }
    pos += length;
    if (marker != 0xda) continue;
    // The entropy-coded data of a scan: its data bytes counted, up to the
    // marker that ends it.
    scanned = true;
    std::uint64_t coded = 0;
    for (;;) {
      const std::uint64_t at = b.Find(pos, 0xff);
      coded += at - pos;
      const int next = b.At(at + 1);
      if (next < 0) {
        if (b.At(at) < 0 || at + 1 == b.Size()) return Found(walk, PictureFault::kNoEndMarker);
        return Found(walk, PictureFault::kEndsEarly);
      }
      if (next == 0x00) {
        coded += 1;  // a 0xFF of the data, and the zero byte stuffed after it
        pos = at + 2;
      } else if (next >= 0xd0 && next <= 0xd7) {
        pos = at + 2;  // a restart marker
      } else if (next == 0xff) {
        pos = at + 1;  // a fill byte before a marker
      } else {
        pos = at;
        break;
      }
    }
    if (coded < scanBits / 8 + (scanBits % 8 != 0)) tooFew = true;
  }
  if (frame && (tooFew || covered != (1u << frame->layout.components) - 1))
    return Found(walk, PictureFault::kCannotFill);
  return walk;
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
      if (imageData <= kPngReadData) pieces.emplace_back(pos + 8, *length);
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
// So every row holds a code of its own.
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
    if (count > 0) continue;  // a run of one colour
    if (op == 0) {
      ++y;  // end of a row
    } else if (op == 1) {
      break;               // end of the bitmap
    } else if (op == 2) {  // a move right and down
      const int down = b.At(pos + 1);
      if (down < 0) {
        cut = true;
        break;
      }
      pos += 2;
      y += static_cast<std::uint64_t>(down);
    } else {  // pixels as they are, padded to a whole 16-bit word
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
  } else if (coded < rows) {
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
    walk = WalkJpeg(bytes);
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

std::uint64_t JpegDecoderBytes(const JpegLayout& layout, std::uint64_t width, std::uint64_t height) {
  if (!layout.wholeImage || layout.components <= 0) return 0;
  const std::uint64_t mostAcross = *std::max_element(layout.across, layout.across + layout.components);
  const std::uint64_t mostDown = *std::max_element(layout.down, layout.down + layout.components);
  if (mostAcross == 0 || mostDown == 0) return 0;
  std::uint64_t bytes = 0;
  for (int c = 0; c < layout.components; ++c) {
    const auto across = static_cast<std::uint64_t>(layout.across[c]);
    const auto down = static_cast<std::uint64_t>(layout.down[c]);
    bytes += CeilDiv(CeilDiv(width * across, 8 * mostAcross), across) * across *
             CeilDiv(CeilDiv(height * down, 8 * mostDown), down) * down * 128;
  }
  return bytes;
}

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
