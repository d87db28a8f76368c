#include "platform/pictures/picture_headers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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
  // The 8 x 8 blocks of the component of fewest blocks.
  std::uint64_t fewestBlocks = 0;
};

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
  int across[4] = {}, down[4] = {}, mostAcross = 1, mostDown = 1;
  for (int c = 0; c < components; ++c) {
    const int factors = b.At(pos + 7 + 3 * static_cast<std::uint64_t>(c));
    across[c] = factors >> 4;
    down[c] = factors & 15;
    if (across[c] < 1 || across[c] > 4 || down[c] < 1 || down[c] > 4) return PictureFault::kEndsEarly;
    mostAcross = std::max(mostAcross, across[c]);
    mostDown = std::max(mostDown, down[c]);
  }
  const auto blocks = [](std::uint64_t pixels, int factor, int most) {
    const std::uint64_t samples = (pixels * static_cast<std::uint64_t>(factor) + static_cast<std::uint64_t>(most) - 1) /
                                  static_cast<std::uint64_t>(most);
    return (samples + 7) / 8;
  };
  frame.fewestBlocks = UINT64_MAX;
  for (int c = 0; c < components; ++c) {
    frame.fewestBlocks = std::min(frame.fewestBlocks,
                                  blocks(frame.width, across[c], mostAcross) * blocks(frame.height, down[c], mostDown));
  }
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
// end-of-image marker.
PictureWalk WalkJpeg(FileBytes& b) {
  PictureWalk walk;
  walk.format = "JPEG";
  std::optional<JpegFrame> frame;
  std::uint64_t entropyBytes = 0;
  bool scanned = false;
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
    }
    pos += length;
    if (marker != 0xda) continue;
    // The entropy-coded data of a scan.
    scanned = true;
    const std::uint64_t start = pos;
    for (;;) {
      pos = b.Find(pos, 0xff);
      const int next = b.At(pos + 1);
      if (next < 0) {
        if (b.At(pos) < 0 || pos + 1 == b.Size()) return Found(walk, PictureFault::kNoEndMarker);
        return Found(walk, PictureFault::kEndsEarly);
      }
      if (next == 0x00 || (next >= 0xd0 && next <= 0xd7)) {
        pos += 2;  // a stuffed 0xFF, or a restart marker
      } else if (next == 0xff) {
        pos += 1;  // a fill byte before a marker
      } else {
        break;
      }
    }
    entropyBytes += pos - start;
  }
  // Arithmetic-coded frames (SOF9 and above) are not counted: see the header.
  if (frame && frame->marker < 0xc8 && entropyBytes < frame->fewestBlocks / 8 + (frame->fewestBlocks % 8 != 0))
    return Found(walk, PictureFault::kCannotFill);
  return walk;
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
  const bool rgb16 = b.At(24) == 16 && b.At(25) == 2;  // IHDR's depth and colour type
  std::uint64_t pos = 8;
  while (pos < b.Size()) {
    const std::optional<std::uint32_t> length = read32(pos), type = read32(pos + 4);
    // A length above 2^31 - 1 is no PNG's; one past the end is a chunk cut.
    if (!length || !type || *length > 0x7fffffffu || b.Size() - pos - 8 < std::uint64_t{*length} + 4) {
      walk.fault = PictureFault::kEndsEarly;
      return walk;
    }
    if (*type == 0x49454e44u) break;                                                     // IEND
    if (*type == 0x74524e53u && rgb16) walk.fault = PictureFault::kPngRgb16Transparent;  // tRNS
    pos += 12 + std::uint64_t{*length};
  }
  return walk;
}

// Walks a GIF file: the blocks of extensions before its first image (the
// image Qt's reader takes) and that image's data blocks, by their lengths,
// up to the block that ends the image.
PictureWalk WalkGif(FileBytes& b) {
  PictureWalk walk;
  walk.format = "GIF";
  // The size of a colour table of the flags `flags`, when it has one.
  const auto table = [](int flags) { return (flags & 0x80) != 0 ? std::uint64_t{3} << ((flags & 7) + 1) : 0; };
  // Moves `pos` past a chain of data blocks, adding up their bytes; false
  // when the file ends first.
  const auto skipBlocks = [&b](std::uint64_t& pos, std::uint64_t& bytes) {
    for (;;) {
      const int n = b.At(pos);
      if (n < 0) return false;
      pos += 1 + static_cast<std::uint64_t>(n);
      bytes += static_cast<std::uint64_t>(n);
      if (n == 0) return pos <= b.Size();
    }
  };
  const int screenFlags = b.At(10);
  if (screenFlags < 0) return Found(walk, PictureFault::kEndsEarly);
  std::uint64_t pos = 13 + table(screenFlags), ignored = 0;
  for (;;) {
    const int block = b.At(pos++);
    if (block < 0) return Found(walk, PictureFault::kEndsEarly);
    if (block == 0x21) {  // an extension: its label, then its data blocks
      if (b.At(pos++) < 0 || !skipBlocks(pos, ignored)) return Found(walk, PictureFault::kEndsEarly);
    } else if (block == 0x2c) {  // an image: position, size, flags, its table, code size, data
      const int flags = b.At(pos + 8);
      if (flags < 0) return Found(walk, PictureFault::kEndsEarly);
      const auto little16 = [&b](std::uint64_t at) { return static_cast<std::uint64_t>(b.At(at) | b.At(at + 1) << 8); };
      const std::uint64_t pixels = little16(pos + 4) * little16(pos + 6);
      pos += 9 + table(flags);
      const int codeSize = b.At(pos++);
      std::uint64_t bytes = 0;
      if (codeSize < 0 || !skipBlocks(pos, bytes)) return Found(walk, PictureFault::kEndsEarly);
      const std::uint64_t codes = bytes * 8 / static_cast<std::uint64_t>(codeSize + 1);
      if (pixels > codes * 4096) return Found(walk, PictureFault::kCannotFill);
      return walk;
    } else {
      return walk;  // the trailer before any image, or no GIF block: the decoder judges it
    }
  }
}

// Walks a BMP file's pixels: uncompressed, its rows; run-length coded, its
// codes up to the end-of-bitmap code or the last row.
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
  while (y < rows) {
    const int count = b.At(pos), code = b.At(pos + 1);
    if (code < 0) break;
    pos += 2;
    if (count > 0) continue;  // a run of one colour
    if (code == 0) {
      ++y;  // end of a row
    } else if (code == 1) {
      return walk;           // end of the bitmap
    } else if (code == 2) {  // a move right and down
      const int down = b.At(pos + 1);
      if (down < 0) break;
      pos += 2;
      y += static_cast<std::uint64_t>(down);
    } else {  // pixels as they are, padded to a whole 16-bit word
      const std::uint64_t bytes =
          fourBits ? (static_cast<std::uint64_t>(code) + 1) / 2 : static_cast<std::uint64_t>(code);
      pos += (bytes + 1) / 2 * 2;
      if (pos > b.Size()) break;
    }
  }
  if (y < rows) walk.fault = PictureFault::kEndsEarly;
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
  if (head.starts_with("\xff\xd8\xff")) {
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
