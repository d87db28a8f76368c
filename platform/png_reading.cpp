#include "platform/png_reading.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/parallel.h"

namespace platform {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool Named(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The kinds of pixels this reader takes, each with the row of the image Qt's
// reader makes of it (its format, colour table and pixel bytes).
enum class Kind {
  Rgb8,            // RGB32
  Rgba8,           // ARGB32
  RgbKey8,         // RGB with a transparent colour (tRNS): ARGB32, that colour of alpha 0
  GreyAlpha8,      // ARGB32
  Grey1,           // Mono, black 1 and white 0, so the bits inverted
  GreyIndexed,     // grey of 2 or 4 bits, or of 8 with a transparent grey: Indexed8 of a grey table
  Grey8,           // Grayscale8
  Grey16,          // Grayscale16
  GreyKey16,       // grey of 16 bits with a transparent grey: RGBA64, that grey of alpha 0
  GreyAlpha16,     // RGBA64
  Rgb16,           // RGBX64
  Rgba16,          // RGBA64
  Palette1,        // Mono, the palette as its colour table
  PaletteIndexed,  // palette of 2, 4 or 8 bits: Indexed8, an index past the palette taken as 0
};

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;   // bits a sample
  int colour = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int channels = 0;
  std::size_t rowBytes = 0;  // a row as stored, without its filter byte
  int filterBytes = 0;       // how far back the filters look: the bytes of a pixel, at least 1
};

// The fields of an IHDR chunk's 13 bytes when they are of a kind this reader
// takes and the image fits in `limitBytes` as Qt's reader counts it (4 bytes
// a pixel at least, 8 for the kinds it makes 64-bit pixels of: whatever has
// 16-bit samples is counted so here, the grey one too, which Qt's reader
// opens up to the 4-byte size when it has no transparent grey).
std::optional<Header> PlainHeader(const unsigned char* d, std::uint64_t limitBytes) {
  Header h;
  h.width = BigEndian(d);
  h.height = BigEndian(d + 4);
  h.depth = d[8];
  h.colour = d[9];
  const int compression = d[10], filter = d[11], interlace = d[12];
  if (compression != 0 || filter != 0 || interlace != 0) return {};
  const int depth = h.depth;
  switch (h.colour) {
    case 0:
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return {};
      h.channels = 1;
      break;
    case 3:
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return {};
      h.channels = 1;
      break;
    case 2:
    case 4:
    case 6:
      if (depth != 8 && depth != 16) return {};
      h.channels = h.colour == 2 ? 3 : h.colour == 4 ? 2 : 4;
      break;
    default:
      return {};
  }
  // A longer side is left to Qt's reader, to be refused there.
  if (h.width == 0 || h.height == 0 || h.width > kPngLongestSide || h.height > kPngLongestSide) return {};
  if (std::uint64_t{h.width} * h.height * (depth == 16 ? 8 : 4) > limitBytes) return {};
  const std::uint64_t bits = std::uint64_t{h.width} * static_cast<std::uint64_t>(depth * h.channels);
  h.rowBytes = static_cast<std::size_t>((bits + 7) / 8);
  h.filterBytes = std::max(1, depth * h.channels / 8);
  return h;
}

// How the rows of a file become the image's: its kind, the image format, the
// palette's size and the transparent grey or colour.
struct Layout {
  Kind kind = Kind::Rgb8;
  QImage::Format format = QImage::Format_RGB32;
  unsigned colours = 0;              // palette entries
  std::uint32_t key[3] = {0, 0, 0};  // the transparent grey, or red, green and blue
};

std::uint32_t Sample16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// Undoes the filter of one row of `n` bytes: `in` as stored, `prev` the row
// above undone (zeros above the first), `out` the row undone. False for an
// unknown filter.
bool Unfilter(int filter, const unsigned char* in, const unsigned char* prev, unsigned char* out, std::size_t n,
              int bpp) {
  const auto b = static_cast<std::size_t>(bpp);
  switch (filter) {
    case 0:
      std::memcpy(out, in, n);
      return true;
    case 1:  // Sub: the byte to the left
      for (std::size_t i = 0; i < b; ++i) out[i] = in[i];
      for (std::size_t i = b; i < n; ++i) out[i] = static_cast<unsigned char>(in[i] + out[i - b]);
      return true;
    case 2:  // Up: the byte above
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(in[i] + prev[i]);
      return true;
    case 3:  // Average of left and above
      for (std::size_t i = 0; i < b; ++i) out[i] = static_cast<unsigned char>(in[i] + (prev[i] >> 1));
      for (std::size_t i = b; i < n; ++i)
        out[i] = static_cast<unsigned char>(in[i] + ((unsigned{out[i - b]} + prev[i]) >> 1));
      return true;
    case 4:  // Paeth: of left, above and upper left, the nearest to left + above - upper left
      for (std::size_t i = 0; i < b; ++i) out[i] = static_cast<unsigned char>(in[i] + prev[i]);
      for (std::size_t i = b; i < n; ++i) {
        const int left = out[i - b], above = prev[i], corner = prev[i - b];
        const int toLeft = std::abs(above - corner);  // |estimate - left|
        const int toAbove = std::abs(left - corner);  // |estimate - above|
        const int toCorner = std::abs(left + above - 2 * corner);
        const int pick = toLeft <= toAbove && toLeft <= toCorner ? left : toAbove <= toCorner ? above : corner;
        out[i] = static_cast<unsigned char>(in[i] + pick);
      }
      return true;
    default:
      return false;
  }
}

// `n` palette indices copied from `in` to `out`, those past the palette's
// `colours` entries (1 to 256) as 0. A palette picture's rows are this copy
// alone, so it goes 16 bytes at a time where the processor can.
void CopyIndices(const unsigned char* in, unsigned char* out, std::size_t n, unsigned colours) {
  if (colours >= 256) {
    std::memcpy(out, in, n);
    return;
  }
  std::size_t x = 0;
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi8(static_cast<char>(colours - 1));
  for (; x + 16 <= n; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(v, last), v);  // v <= last
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(v, inside));
  }
#endif
  for (; x < n; ++x) out[x] = in[x] < colours ? in[x] : 0;
}

// One row undone (`row`, as stored without its filter byte) into the image's
// row `out` of `outBytes` bytes, its padding zeroed.
void ToPixels(const Header& h, const Layout& l, const unsigned char* row, unsigned char* out, std::size_t outBytes) {
  const std::uint32_t width = h.width;
  std::size_t used = 0;  // bytes of `out` the pixels take
  const auto words = [&](int bytes) {
    used = std::size_t{width} * static_cast<std::size_t>(bytes);
    return out;
  };
  switch (l.kind) {
    case Kind::Rgb8: {
      auto* p = reinterpret_cast<std::uint32_t*>(words(4));
      for (std::uint32_t x = 0; x < width; ++x, row += 3)
        p[x] = 0xff000000u | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
      break;
    }
    case Kind::Rgba8: {
      auto* p = reinterpret_cast<std::uint32_t*>(words(4));
      for (std::uint32_t x = 0; x < width; ++x, row += 4)
        p[x] = (std::uint32_t{row[3]} << 24) | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
      break;
    }
    case Kind::RgbKey8: {
      auto* p = reinterpret_cast<std::uint32_t*>(words(4));
      for (std::uint32_t x = 0; x < width; ++x, row += 3) {
        const bool clear = row[0] == l.key[0] && row[1] == l.key[1] && row[2] == l.key[2];
        p[x] = (clear ? 0u : 0xff000000u) | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
      }
      break;
    }
    case Kind::GreyAlpha8: {
      auto* p = reinterpret_cast<std::uint32_t*>(words(4));
      for (std::uint32_t x = 0; x < width; ++x, row += 2)
        p[x] = (std::uint32_t{row[1]} << 24) | (std::uint32_t{row[0]} * 0x010101u);
      break;
    }
    case Kind::Grey8:
      std::memcpy(words(1), row, width);
      break;
    case Kind::Grey1:
    case Kind::Palette1: {
      used = h.rowBytes;
      if (l.kind == Kind::Grey1) {
        for (std::size_t i = 0; i < used; ++i) out[i] = static_cast<unsigned char>(~row[i]);
      } else {
        std::memcpy(out, row, used);
      }
      if (width % 8 != 0) out[used - 1] &= static_cast<unsigned char>(0xff << (8 - width % 8));  // past the last pixel
      break;
    }
    case Kind::GreyIndexed:
    case Kind::PaletteIndexed: {
      unsigned char* p = words(1);
      const unsigned colours = l.kind == Kind::PaletteIndexed ? l.colours : 256;
      if (h.depth == 8) {
        CopyIndices(row, p, width, colours);
        break;
      }
      // Several pixels a byte, the first in the highest bits.
      const int depth = h.depth;
      const unsigned mask = (1u << depth) - 1;
      std::uint32_t x = 0;
      for (std::size_t i = 0; x < width; ++i) {
        for (int shift = 8 - depth; shift >= 0 && x < width; shift -= depth) {
          const unsigned v = (unsigned{row[i]} >> shift) & mask;
          p[x++] = static_cast<unsigned char>(v < colours ? v : 0);
        }
      }
      break;
    }
    case Kind::Grey16: {
      auto* p = reinterpret_cast<std::uint16_t*>(words(2));
      for (std::uint32_t x = 0; x < width; ++x, row += 2) p[x] = static_cast<std::uint16_t>(Sample16(row));
      break;
    }
    case Kind::GreyKey16:
    case Kind::GreyAlpha16:
    case Kind::Rgb16:
    case Kind::Rgba16: {
      // Four 16-bit words a pixel: red, green, blue and alpha.
      auto* p = reinterpret_cast<std::uint16_t*>(words(8));
      for (std::uint32_t x = 0; x < width; ++x, p += 4) {
        std::uint32_t r = 0, g = 0, b = 0, a = 0xffff;
        if (l.kind == Kind::Rgb16 || l.kind == Kind::Rgba16) {
          r = Sample16(row), g = Sample16(row + 2), b = Sample16(row + 4);
          row += 6;
        } else {
          r = g = b = Sample16(row);
          row += 2;
          if (l.kind == Kind::GreyKey16 && r == l.key[0]) a = 0;
        }
        if (l.kind == Kind::Rgba16 || l.kind == Kind::GreyAlpha16) {
          a = Sample16(row);
          row += 2;
        }
        p[0] = static_cast<std::uint16_t>(r);
        p[1] = static_cast<std::uint16_t>(g);
        p[2] = static_cast<std::uint16_t>(b);
        p[3] = static_cast<std::uint16_t>(a);
      }
      break;
    }
  }
  if (used < outBytes) std::memset(out + used, 0, outBytes - used);
}

// The decoding of the rows. One thread (part 0 of the work) inflates the
// stream into a ring of rows; workers (the other parts) claim runs of inflated
// rows, add them to the stream's checksum and undo their filters into the
// image. A row filtered with None or Sub needs nothing of the row above, so a
// run may start there on any worker; a run that ends where the inflated rows
// end is continued by the same worker, which holds its last row undone. While
// no worker is at work (none taken up by a thread yet, or none at all) the
// inflating thread decodes a run whenever the ring is full, as it does when
// the run to continue is its own.
class RowDecoder {
 public:
  RowDecoder(const Header& h, const Layout& layout, QImage& image, const PngReadingTuning& tuning)
      : h_(h),
        layout_(layout),
        pixels_(image.bits()),
        pixelRowBytes_(static_cast<std::size_t>(image.bytesPerLine())),
        rowBytes_(1 + h.rowBytes),
        ringRows_(std::min<std::uint64_t>(h.height, std::max<std::uint64_t>(2, tuning.ringBytes / rowBytes_))),
        ring_(std::make_unique_for_overwrite<unsigned char[]>(ringRows_ * rowBytes_)),
        batchRows_(std::max<std::uint64_t>(1, tuning.runBytes / rowBytes_)),
        stepBytes_(std::max<std::uint64_t>(1, std::min<std::uint64_t>(tuning.stepBytes, UINT_MAX))) {
    AskLargePages(ring_.get(), ringRows_ * rowBytes_);
  }

  RowDecoder(const RowDecoder&) = delete;
  RowDecoder& operator=(const RowDecoder&) = delete;

  ~RowDecoder() = default;

  // Decodes the deflate stream in `pieces` (the IDAT chunks' data, the first
  // `skip` bytes of the first being the zlib header). Returns the Adler-32
  // checksum of the rows and, in `trailer`, the bytes after the deflate
  // stream; nothing when the stream or a row is amiss.
  std::optional<std::uint32_t> Run(const std::vector<std::string_view>& pieces, std::size_t skip, std::string& trailer,
                                   int threads) {
    scratch_.resize(static_cast<std::size_t>(threads) + 1);
    for (Scratch& s : scratch_) {
      s.above.assign(rowBytes_ - 1, 0);
      s.row.assign(rowBytes_ - 1, 0);
    }
    RunTogether(static_cast<std::size_t>(threads) + 1, [&](std::size_t part) {
      if (part == 0) {
        // Whatever way it ends, the workers still waiting for rows stop.
        struct Stop {
          RowDecoder& decoder;
          ~Stop() { decoder.StopWorkers(); }
        } stop{*this};
        if (!Inflate(pieces, skip, trailer)) Fail();
        while (Decode(0, true)) {  // it helps with what is left
        }
        return;
      }
      const int id = static_cast<int>(part);
      if (!Enter()) return;  // taken up too late: the rows are decoded
      try {
        while (Decode(id, true)) {
        }
      } catch (const std::exception&) {
        Fail();  // out of memory: the caller leaves the file to Qt's reader
      }
      Leave();
    });
    if (bad_ || completeRows_ != h_.height) return std::nullopt;
    return static_cast<std::uint32_t>(checksum_);
  }

 private:
  struct Claim {
    std::uint64_t first = 0, end = 0;
    uLong checksum = 1;
    bool done = false;
  };
  // A worker's rows: the last one it undid (zeros before the first row) and
  // the one it undoes.
  struct Scratch {
    std::vector<unsigned char> above, row;
  };

  unsigned char* RingRow(std::uint64_t row) const { return ring_.get() + (row % ringRows_) * rowBytes_; }
  bool Independent(std::uint64_t row) const { return row == 0 || RingRow(row)[0] <= 1; }

  void Fail() {
    {
      std::lock_guard lock(mutex_);
      bad_ = true;
    }
    changed_.notify_all();
  }

  void StopWorkers() noexcept {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }

  // A worker begins, unless the decoding is over; and ends.
  bool Enter() {
    std::lock_guard lock(mutex_);
    if (stop_ || bad_) return false;
    ++active_;
    return true;
  }
  void Leave() {
    {
      std::lock_guard lock(mutex_);
      --active_;
    }
    changed_.notify_all();
  }

  // Inflates the whole image into the ring, waiting for room. False when the
  // stream is amiss: it fails, ends early or holds more than the image.
  bool Inflate(const std::vector<std::string_view>& pieces, std::size_t skip, std::string& trailer) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    struct End {
      z_stream& z;
      ~End() { inflateEnd(&z); }
    } end{z};
    std::size_t next = 0;
    auto feed = [&] {
      while (z.avail_in == 0 && next < pieces.size()) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[next].data() + skip));
        z.avail_in = static_cast<uInt>(pieces[next].size() - skip);
        skip = 0;
        ++next;
      }
    };
    bool ended = false;
    // Inflates until the output is full or the stream ends; false on a
    // fault or when the input runs out first.
    auto inflateInto = [&](unsigned char* out, std::size_t size) {
      z.next_out = out;
      z.avail_out = static_cast<uInt>(size);
      while (z.avail_out > 0 && !ended) {
        feed();
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
          ended = true;
        } else if (r == Z_BUF_ERROR) {
          if (z.avail_in == 0 && next == pieces.size()) return false;  // no more input
        } else if (r != Z_OK) {
          return false;
        }
      }
      return true;
    };
    const std::uint64_t total = std::uint64_t{h_.height} * rowBytes_;
    const std::uint64_t ringSize = ringRows_ * rowBytes_;
    std::uint64_t produced = 0;
    while (produced < total) {
      std::uint64_t room = 0;
      for (;;) {
        std::unique_lock lock(mutex_);
        const auto hasRoom = [&] { return bad_ || produced < completeRows_ * rowBytes_ + ringSize; };
        // The workers free the ring, unless none is at work or the run to
        // continue is this thread's own.
        const auto decodesHere = [&] { return active_ == 0 || (owner_ == 0 && cursor_ < readyRows_); };
        changed_.wait(lock, [&] { return hasRoom() || decodesHere(); });
        if (bad_) return false;
        if (hasRoom()) {
          room = completeRows_ * rowBytes_ + ringSize - produced;
          break;
        }
        lock.unlock();
        if (!Decode(0, false)) {
          // A worker that came in meanwhile may have claimed the rows: then
          // it frees the ring. Otherwise the ring is full and nobody frees it.
          const std::lock_guard again(mutex_);
          if (bad_ || active_ == 0) return false;
        }
      }
      const std::uint64_t at = produced % ringSize;
      const std::uint64_t want = std::min({room, stepBytes_, ringSize - at, total - produced});
      if (!inflateInto(ring_.get() + at, want) || z.avail_out > 0) return false;  // amiss, or ended early
      produced += want;
      {
        std::lock_guard lock(mutex_);
        readyRows_ = produced / rowBytes_;
      }
      changed_.notify_all();
    }
    // The stream must end here, with no byte more.
    unsigned char extra = 0;
    if (!inflateInto(&extra, 1) || !ended || z.avail_out == 0) return false;
    // What follows it: the rest of its piece and any later pieces.
    trailer.assign(reinterpret_cast<const char*>(z.next_in), z.avail_in);
    for (; next < pieces.size(); ++next) {
      if (trailer.size() + pieces[next].size() > 4) return false;
      trailer.append(pieces[next]);
    }
    return true;
  }

  // Claims the next run of rows for worker `id` (the caller is 0) and decodes
  // it. With `wait` it waits for one to be claimable; false when there is
  // nothing more to claim (every row claimed, a fault, or the end).
  bool Decode(int id, bool wait) {
    Scratch& s = scratch_[static_cast<std::size_t>(id)];
    std::uint64_t first = 0, end = 0, seq = 0;
    {
      std::unique_lock lock(mutex_);
      const auto claimable = [&] { return cursor_ < readyRows_ && (Independent(cursor_) || owner_ == id); };
      if (wait) changed_.wait(lock, [&] { return bad_ || stop_ || cursor_ == h_.height || claimable(); });
      if (bad_ || cursor_ == h_.height || !claimable()) return false;
      first = cursor_;
      end = first + 1;
      while (end < readyRows_ && (end - first < batchRows_ || !Independent(end))) ++end;
      claims_.push_back({first, end, 1, false});  // first: when it fails, nothing is claimed
      cursor_ = end;
      owner_ = end == readyRows_ && end < h_.height ? id : -1;
      seq = claimed_++;
    }
    uLong checksum = adler32(0L, Z_NULL, 0);
    bool ok = true;
    const std::size_t n = rowBytes_ - 1;
    for (std::uint64_t r = first; r < end && ok; ++r) {
      const unsigned char* raw = RingRow(r);
      checksum = adler32(checksum, raw, static_cast<uInt>(rowBytes_));
      ok = Unfilter(raw[0], raw + 1, s.above.data(), s.row.data(), n, h_.filterBytes);
      ToPixels(h_, layout_, s.row.data(), pixels_ + r * pixelRowBytes_, pixelRowBytes_);
      s.above.swap(s.row);
    }
    {
      std::lock_guard lock(mutex_);
      if (!ok) bad_ = true;
      Claim& c = claims_[static_cast<std::size_t>(seq - completedClaims_)];
      c.checksum = checksum;
      c.done = true;
      while (!claims_.empty() && claims_.front().done) {
        const Claim& f = claims_.front();
        checksum_ = adler32_combine(checksum_, f.checksum, static_cast<z_off_t>((f.end - f.first) * rowBytes_));
        completeRows_ = f.end;
        claims_.pop_front();
        ++completedClaims_;
      }
    }
    changed_.notify_all();
    return ok;
  }

  const Header h_;
  const Layout layout_;
  unsigned char* const pixels_;
  const std::size_t pixelRowBytes_;
  const std::size_t rowBytes_;
  const std::uint64_t ringRows_;
  const std::unique_ptr<unsigned char[]> ring_;
  const std::uint64_t batchRows_;
  const std::uint64_t stepBytes_;
  std::vector<Scratch> scratch_;  // one per part, the inflating one's first

  std::mutex mutex_;
  std::condition_variable changed_;
  // Under the mutex:
  std::uint64_t readyRows_ = 0;     // rows inflated
  std::uint64_t cursor_ = 0;        // rows claimed
  int owner_ = -1;                  // the worker that continues the run ending at cursor_
  std::uint64_t completeRows_ = 0;  // rows decoded, all before them too
  std::deque<Claim> claims_;        // claims not yet in completeRows_, in row order
  std::uint64_t claimed_ = 0, completedClaims_ = 0;
  uLong checksum_ = 1;  // Adler-32 of the rows in completeRows_
  bool bad_ = false;
  bool stop_ = false;
  int active_ = 0;  // workers at work
};

}  // namespace

std::optional<PngSize> PngHeaderSize(std::string_view head) {
  if (head.size() < kPngHeaderBytes) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  if (std::memcmp(p, kSignature, 8) != 0 || BigEndian(p + 8) != 13 || !Named(p + 12, "IHDR") ||
      crc32(0L, p + 12, 4 + 13) != BigEndian(p + 29))
    return std::nullopt;
  // A side must be from 1 to 2^31 - 1 pixels; any other is a damaged header.
  const PngSize size{BigEndian(p + 16), BigEndian(p + 20)};
  if (size.width == 0 || size.height == 0 || size.width > INT_MAX || size.height > INT_MAX) return std::nullopt;
  return size;
}

bool PlainPngHeader(std::string_view head, std::uint64_t limitBytes) {
  if (head.size() < kPngHeaderBytes) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  if (std::memcmp(p, kSignature, 8) != 0 || BigEndian(p + 8) != 13 || !Named(p + 12, "IHDR")) return false;
  return PlainHeader(p + 16, limitBytes).has_value();
}

namespace {

// The kind of the pixels of a file of header `h` with these palette and tRNS
// chunks (checked already), and the image format Qt's reader gives it.
Layout LayoutOf(const Header& h, std::optional<std::string_view> palette,
                std::optional<std::string_view> transparency) {
  Layout l;
  const auto* key = transparency ? reinterpret_cast<const unsigned char*>(transparency->data()) : nullptr;
  const bool wide = h.depth == 16;
  switch (h.colour) {
    case 0:
      if (key != nullptr) l.key[0] = Sample16(key);
      if (h.depth == 1) {
        l.kind = Kind::Grey1, l.format = QImage::Format_Mono;
      } else if (wide) {
        l.kind = key != nullptr ? Kind::GreyKey16 : Kind::Grey16;
        l.format = key != nullptr ? QImage::Format_RGBA64 : QImage::Format_Grayscale16;
      } else if (h.depth == 8 && key == nullptr) {
        l.kind = Kind::Grey8, l.format = QImage::Format_Grayscale8;
      } else {
        l.kind = Kind::GreyIndexed, l.format = QImage::Format_Indexed8;
      }
      break;
    case 2:
      if (key != nullptr) l.key[0] = key[1], l.key[1] = key[3], l.key[2] = key[5];
      if (wide) {
        l.kind = Kind::Rgb16, l.format = QImage::Format_RGBX64;
      } else if (key != nullptr) {
        l.kind = Kind::RgbKey8, l.format = QImage::Format_ARGB32;
      } else {
        l.kind = Kind::Rgb8, l.format = QImage::Format_RGB32;
      }
      break;
    case 3:
      l.colours = static_cast<unsigned>(palette->size() / 3);
      if (h.depth == 1) {
        l.kind = Kind::Palette1, l.format = QImage::Format_Mono;
      } else {
        l.kind = Kind::PaletteIndexed, l.format = QImage::Format_Indexed8;
      }
      break;
    case 4:
      l.kind = wide ? Kind::GreyAlpha16 : Kind::GreyAlpha8;
      l.format = wide ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
      break;
    default:
      l.kind = wide ? Kind::Rgba16 : Kind::Rgba8;
      l.format = wide ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
      break;
  }
  return l;
}

// The image the rows are decoded into, with its colour table made by the
// steps Qt's reader takes for the same file, so that the tables are alike.
// Every picture this reader decodes is allocated here.
QImage NewPicture(const Header& h, const Layout& l, std::optional<std::string_view> palette,
                  std::optional<std::string_view> transparency) {
  QImage image(static_cast<int>(h.width), static_cast<int>(h.height), l.format);
  if (image.isNull()) return image;
  switch (l.kind) {
    case Kind::Grey1:  // black for the bits set, as the inverted rows have them
      image.setColorCount(2);
      image.setColor(1, qRgb(0, 0, 0));
      image.setColor(0, qRgb(255, 255, 255));
      if (transparency && l.key[0] == 0) image.setColor(1, qRgba(0, 0, 0, 0));
      if (transparency && l.key[0] == 1) image.setColor(0, qRgba(255, 255, 255, 0));
      break;
    case Kind::GreyIndexed: {
      const int colours = 1 << h.depth;
      image.setColorCount(colours);
      for (int i = 0; i < colours; ++i) {
        const int c = i * 255 / (colours - 1);
        image.setColor(i, qRgba(c, c, c, 0xff));
      }
      if (transparency) image.setColor(static_cast<int>(l.key[0]), 0);
      break;
    }
    case Kind::Palette1:
    case Kind::PaletteIndexed: {
      const auto* rgb = reinterpret_cast<const unsigned char*>(palette->data());
      const auto* alpha = transparency ? reinterpret_cast<const unsigned char*>(transparency->data()) : nullptr;
      const std::size_t alphas = transparency ? transparency->size() : 0;
      // A one-bit image comes with a table of black and white; of a palette
      // of one colour, the white stays second, as with Qt's reader.
      if (l.kind == Kind::PaletteIndexed || image.colorCount() < static_cast<int>(l.colours))
        image.setColorCount(static_cast<int>(l.colours));
      for (std::size_t i = 0; i < l.colours; ++i) {
        image.setColor(static_cast<int>(i),
                       qRgba(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], i < alphas ? alpha[i] : 0xff));
      }
      break;
    }
    default:
      break;
  }
  return image;
}

// DecodePlainPng, which may run out of memory.
QImage Decode(std::string_view bytes, std::uint64_t limitBytes, const PngReadingTuning& tuning) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  if (!PlainPngHeader(bytes.substr(0, kPngHeaderBytes), limitBytes)) return {};
  const Header h = *PlainHeader(p + 16, limitBytes);

  // The chunks: IHDR; before the image data at most one pHYs in metres, the
  // palette (PLTE) of a palette picture and one tRNS; the IDAT run; IEND and
  // nothing after it. Every chunk's CRC must hold.
  std::vector<std::string_view> pieces;
  std::optional<std::pair<int, int>> dotsPerMetre;
  std::optional<std::string_view> palette, transparency;
  bool ended = false;
  std::size_t pos = 8;
  while (pos < size && !ended) {
    if (size - pos < 12) return {};
    const std::uint32_t length = BigEndian(p + pos);
    if (length > size - pos - 12) return {};
    const unsigned char* type = p + pos + 4;
    const unsigned char* data = type + 4;
    if (crc32(0L, type, length + 4) != BigEndian(data + length)) return {};
    const std::string_view chunk(reinterpret_cast<const char*>(data), length);
    if (pos == 8) {
      // IHDR, checked above
    } else if (Named(type, "IDAT")) {
      if (ended) return {};
      pieces.push_back(chunk);
    } else if (Named(type, "IEND")) {
      if (length != 0 || pieces.empty()) return {};
      ended = true;
    } else if (Named(type, "pHYs") && pieces.empty() && !dotsPerMetre && length == 9) {
      const std::uint32_t x = BigEndian(data), y = BigEndian(data + 4);
      if (data[8] != 1 || x == 0 || y == 0 || x > INT_MAX || y > INT_MAX) return {};
      dotsPerMetre = {static_cast<int>(x), static_cast<int>(y)};
    } else if (Named(type, "PLTE") && h.colour == 3 && pieces.empty() && !palette && !transparency) {
      // Whole entries, no more than the depth can index.
      if (length == 0 || length % 3 != 0 || length / 3 > (1u << h.depth)) return {};
      palette = chunk;
    } else if (Named(type, "tRNS") && pieces.empty() && !transparency) {
      // An alpha for each of the first palette entries, or the one grey or
      // colour that is transparent, within the samples' range; the picture
      // of 16-bit RGB with one is left to Qt's reader, which makes another
      // kind of it.
      const bool fits = h.colour == 3   ? palette && length >= 1 && length <= palette->size() / 3
                        : h.colour == 0 ? length == 2 && Sample16(data) < (1u << h.depth)
                        : h.colour == 2 ? length == 6 && h.depth == 8 && data[0] == 0 && data[2] == 0 && data[4] == 0
                                        : false;
      if (!fits) return {};
      transparency = chunk;
    } else {
      return {};  // any other chunk, or a chunk out of its place
    }
    pos += 12 + std::size_t{length};
  }
  if (!ended || pos != size || (h.colour == 3 && !palette)) return {};
  const Layout layout = LayoutOf(h, palette, transparency);

  // The zlib header: deflate, a window of at most 32 KB, no preset dictionary.
  unsigned char head[2] = {0, 0};
  std::size_t got = 0, first = 0, skip = 0;
  while (got < 2 && first < pieces.size()) {
    if (skip < pieces[first].size()) {
      head[got++] = static_cast<unsigned char>(pieces[first][skip++]);
    } else {
      ++first;
      skip = 0;
    }
  }
  if (got < 2 || (head[0] & 0x0f) != 8 || (head[0] >> 4) > 7 || (head[0] * 256 + head[1]) % 31 != 0 ||
      (head[1] & 0x20) != 0)
    return {};
  const std::vector<std::string_view> stream(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end());

  QImage image = NewPicture(h, layout, palette, transparency);
  if (image.isNull()) return {};
  AskLargePages(image);
  if (dotsPerMetre) {
    image.setDotsPerMeterX(dotsPerMetre->first);
    image.setDotsPerMeterY(dotsPerMetre->second);
  }

  // Threads only where there is work for them: one per 4 MB of rows.
  int helpers = tuning.threads;
  if (helpers < 0) {
    const std::uint64_t rowsBytes = std::uint64_t{h.height} * (1 + std::uint64_t{h.rowBytes});
    const int machine = WorkThreads() - 1;
    helpers = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(machine), rowsBytes >> 22));
  }

  std::string trailer;
  RowDecoder decoder(h, layout, image, tuning);
  const std::optional<std::uint32_t> checksum = decoder.Run(stream, skip, trailer, helpers);
  if (!checksum || trailer.size() != 4 ||
      BigEndian(reinterpret_cast<const unsigned char*>(trailer.data())) != *checksum)
    return {};
  return image;
}

}  // namespace

QImage DecodePlainPng(std::string_view bytes, std::uint64_t limitBytes, const PngReadingTuning& tuning) {
  try {
    return Decode(bytes, limitBytes, tuning);
  } catch (const std::bad_alloc&) {
    return {};  // Qt's reader then tries, and says what it lacks
  }
}

}  // namespace platform
