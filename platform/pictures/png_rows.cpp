// The PNG reader's row decoding: the stream inflated into a ring of rows,
// runs of rows claimed by workers, checked against the stream's checksum,
// their filters undone and copied into the image by their kind's row copy.
#include "platform/pictures/png_rows.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/system/memory.h"
#include "platform/system/parallel.h"

namespace platform::png {

namespace {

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
      ToPixels(layout_, s.row.data(), pixels_ + r * pixelRowBytes_, pixelRowBytes_);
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

std::optional<std::uint32_t> DecodeRows(const Header& h, const Layout& layout, QImage& image,
                                        const PngReadingTuning& tuning, const std::vector<std::string_view>& pieces,
                                        std::size_t skip, std::string& trailer, int threads) {
  RowDecoder decoder(h, layout, image, tuning);
  return decoder.Run(pieces, skip, trailer, threads);
}

}  // namespace platform::png
