#include "platform/picture_headers.h"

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

// Whether a JPEG file ends before its end-of-image marker. The segments are
// walked by their lengths, the entropy-coded data after each start of scan
// searched for the marker that ends them (a 0xFF that is no stuffed byte, no
// fill byte and no restart marker).
bool JpegEndsEarly(FileBytes& b) {
  std::uint64_t pos = 2;  // after the start-of-image marker
  for (;;) {
    // The next marker; stray bytes before it are skipped, as the decoder does.
    pos = b.Find(pos, 0xff);
    int marker = -1;
    do {
      marker = b.At(++pos);
    } while (marker == 0xff);
    if (marker < 0) return true;
    ++pos;
    if (marker == 0xd9) return false;  // end of image
    // Markers without a segment: restarts, and what is no marker at all.
    if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    const int high = b.At(pos), low = b.At(pos + 1);
    if (low < 0) return true;
    const auto length = static_cast<std::uint64_t>(high << 8 | low);
    if (length < 2) return false;  // no JPEG to speak of: the decoder says what is wrong
    pos += length;
    if (pos > b.Size()) return true;
    if (marker != 0xda) continue;
    // The entropy-coded data of a scan.
    for (;;) {
      pos = b.Find(pos, 0xff);
      const int next = b.At(pos + 1);
      if (next < 0) return true;
      if (next == 0x00 || (next >= 0xd0 && next <= 0xd7)) {
        pos += 2;  // a stuffed 0xFF, or a restart marker
      } else if (next == 0xff) {
        pos += 1;  // a fill byte before a marker
      } else {
        break;
      }
    }
  }
}

// Whether a GIF file ends before the data of its first image do (the image
// Qt's reader takes): the blocks of extensions before it and its own data
// blocks are walked by their lengths up to the block that ends the image.
bool GifEndsEarly(FileBytes& b) {
  // The size of a colour table of the flags `flags`, when it has one.
  const auto table = [](int flags) { return (flags & 0x80) != 0 ? std::uint64_t{3} << ((flags & 7) + 1) : 0; };
  // Moves `pos` past a chain of data blocks; false when the file ends first.
  const auto skipBlocks = [&b](std::uint64_t& pos) {
    for (;;) {
      const int n = b.At(pos);
      if (n < 0) return false;
      pos += 1 + static_cast<std::uint64_t>(n);
      if (n == 0) return true;
    }
  };
  const int screenFlags = b.At(10);
  if (screenFlags < 0) return true;
  std::uint64_t pos = 13 + table(screenFlags);
  for (;;) {
    const int block = b.At(pos++);
    if (block < 0) return true;
    if (block == 0x21) {  // an extension: its label, then its data blocks
      if (b.At(pos++) < 0 || !skipBlocks(pos)) return true;
    } else if (block == 0x2c) {  // an image: position, size, flags, its table, code size, data
      const int flags = b.At(pos + 8);
      if (flags < 0) return true;
      pos += 9 + table(flags);
      if (b.At(pos++) < 0) return true;
      return !skipBlocks(pos);
    } else {
      return false;  // the trailer before any image, or no GIF block: the decoder judges it
    }
  }
}

// Whether a BMP file ends before its pixels do: uncompressed, its last row
// with the padding after it (Qt's reader reads each row whole, padding and
// all, and leaves a row it cannot read whole as the memory held, whatever
// that was); run-length coded, its codes before the end-of-bitmap code or the
// last row.
bool BmpEndsEarly(FileBytes& b, const BmpHeader& h) {
  const std::uint64_t rows = h.height;
  if (h.compression == 0 || h.compression == 3 || h.compression == 6) {
    const std::uint64_t rowBytes = (h.width * h.bits + 31) / 32 * 4;
    return b.Size() < h.pixelsAt || (b.Size() - h.pixelsAt) / rowBytes < rows;
  }
  if (h.compression != 1 && h.compression != 2) return false;  // not a kind Qt's reader takes
  const bool fourBits = h.compression == 2;
  std::uint64_t pos = h.pixelsAt, y = 0;
  while (y < rows) {
    const int count = b.At(pos), code = b.At(pos + 1);
    if (code < 0) return true;
    pos += 2;
    if (count > 0) continue;  // a run of one colour
    if (code == 0) {
      ++y;  // end of a row
    } else if (code == 1) {
      return false;          // end of the bitmap
    } else if (code == 2) {  // a move right and down
      const int down = b.At(pos + 1);
      if (down < 0) return true;
      pos += 2;
      y += static_cast<std::uint64_t>(down);
    } else {  // pixels as they are, padded to a whole 16-bit word
      const std::uint64_t bytes =
          fourBits ? (static_cast<std::uint64_t>(code) + 1) / 2 : static_cast<std::uint64_t>(code);
      pos += (bytes + 1) / 2 * 2;
      if (pos > b.Size()) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<BmpHeader> ReadBmpHeader(std::string_view head) {
  if (head.size() < 26 || !head.starts_with("BM")) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  BmpHeader h;
  h.pixelsAt = Little(p + 10, 4);
  const std::uint32_t infoSize = Little(p + 14, 4);
  if (infoSize == 12) {
    h.width = Little(p + 18, 2);
    h.height = Little(p + 20, 2);
    h.bits = Little(p + 24, 2);
    if (h.width == 0 || h.height == 0) return std::nullopt;
    return h;
  }
  if (infoSize < 40 || head.size() < 34) return std::nullopt;
  // Signed: a negative height is a picture stored top row first.
  const auto width = static_cast<std::int32_t>(Little(p + 18, 4));
  const auto height = static_cast<std::int32_t>(Little(p + 22, 4));
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  h.width = static_cast<std::uint64_t>(width);
  h.height = static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : height);
  h.bits = Little(p + 28, 2);
  h.compression = Little(p + 30, 4);
  return h;
}

std::optional<GifScreen> ReadGifScreen(std::string_view head) {
  if (head.size() < 10 || !(head.starts_with("GIF87a") || head.starts_with("GIF89a"))) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  return GifScreen{Little(p + 6, 2), Little(p + 8, 2)};
}

namespace {

std::string_view FormatEndingEarly(FileBytes& bytes, std::string_view head) {
  std::string_view format;
  bool early = false;
  if (head.starts_with("\xff\xd8\xff")) {
    format = "JPEG";
    early = JpegEndsEarly(bytes);
  } else if (ReadGifScreen(head)) {
    format = "GIF";
    early = GifEndsEarly(bytes);
  } else if (const std::optional<BmpHeader> bmp = ReadBmpHeader(head); bmp && bmp->bits > 0) {
    format = "BMP";
    early = BmpEndsEarly(bytes, *bmp);
  }
  return early && !bytes.Failed() ? format : std::string_view();
}

}  // namespace

std::string_view FormatEndingEarly(int fd, std::uint64_t size, std::string_view head) {
  FileBytes bytes(fd, size);
  return FormatEndingEarly(bytes, head);
}

std::string_view FormatEndingEarly(std::string_view file) {
  FileBytes bytes(file);
  return FormatEndingEarly(bytes, file);
}

}  // namespace platform
