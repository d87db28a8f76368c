#include "platform/png_reading.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/gui_application.h"

namespace platform {
namespace {

constexpr std::uint64_t kLimit = std::uint64_t{64} << 20;

std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return BigEndian(static_cast<std::uint32_t>(data.size())) + body + BigEndian(crc);
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG file made here, byte by byte, so that every filter, every split of
// the stream into chunks and every fault can be had.
struct Png {
  int width = 1, height = 1;
  int colour = 2;  // 2: RGB, 6: RGBA
  int depth = 8, interlace = 0;
  std::vector<int> filters = {0};  // of row y: filters[y % size]
  std::size_t idatSize = 8192;     // bytes of deflate stream per IDAT chunk
  std::string beforeData;          // chunks between IHDR and the first IDAT
  std::string afterEnd;            // bytes after IEND
  unsigned seed = 1;
  // Changes to the inflated rows, the stream and the finished file.
  int rowExtraBytes = 0;  // bytes added to (or, negative, taken from) the end of the rows
  bool wrongChecksum = false;
  bool checksumOfImageRows = false;  // the stream's checksum leaves out rowExtraBytes

  int Channels() const { return colour == 6 ? 4 : 3; }

  // The pixels, row by row, as stored before filtering.
  std::vector<std::string> Rows() const {
    std::mt19937 random(seed);
    std::vector<std::string> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width * Channels(); ++x) {
        // Smooth parts, where the filters predict well, and noise, where
        // their sums wrap around.
        const int smooth = (x * 7 + y * 3) & 0xff;
        rows[static_cast<std::size_t>(y)] += static_cast<char>(y % 3 == 0 ? random() & 0xff : smooth);
      }
    }
    return rows;
  }

  std::string Filtered() const {
    const std::vector<std::string> rows = Rows();
    const int bpp = Channels();
    std::string out;
    const std::string zero(rows[0].size(), '\0');
    for (int y = 0; y < height; ++y) {
      const std::string& row = rows[static_cast<std::size_t>(y)];
      const std::string& above = y > 0 ? rows[static_cast<std::size_t>(y - 1)] : zero;
      const int filter = filters[static_cast<std::size_t>(y) % filters.size()];
      out += static_cast<char>(filter);
      for (std::size_t i = 0; i < row.size(); ++i) {
        const int raw = static_cast<unsigned char>(row[i]);
        const int a = i >= static_cast<std::size_t>(bpp) ? static_cast<unsigned char>(row[i - bpp]) : 0;
        const int b = static_cast<unsigned char>(above[i]);
        const int c = i >= static_cast<std::size_t>(bpp) ? static_cast<unsigned char>(above[i - bpp]) : 0;
        const int predicted = filter == 1   ? a
                              : filter == 2 ? b
                              : filter == 3 ? (a + b) / 2
                              : filter == 4 ? Paeth(a, b, c)
                                            : 0;
        out += static_cast<char>(raw - predicted);
      }
    }
    if (rowExtraBytes > 0) out += std::string(static_cast<std::size_t>(rowExtraBytes), '\x7');
    if (rowExtraBytes < 0) out.resize(out.size() - static_cast<std::size_t>(-rowExtraBytes));
    return out;
  }

  std::string Bytes() const {
    const std::string rows = Filtered();
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string stream(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                        static_cast<uLong>(rows.size()), 6),
              Z_OK);
    stream.resize(size);
    if (wrongChecksum) stream.back() = static_cast<char>(stream.back() ^ 1);
    if (checksumOfImageRows) {
      const std::size_t imageBytes = rows.size() - static_cast<std::size_t>(rowExtraBytes);
      const auto adler = static_cast<std::uint32_t>(
          adler32(1L, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(imageBytes)));
      stream.replace(stream.size() - 4, 4, BigEndian(adler));
    }
    std::string file = "\x89PNG\r\n\x1a\n";
    file += Chunk("IHDR", BigEndian(static_cast<std::uint32_t>(width)) + BigEndian(static_cast<std::uint32_t>(height)) +
                              std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0,
                                          static_cast<char>(interlace)});
    file += beforeData;
    for (std::size_t at = 0; at < stream.size(); at += idatSize) file += Chunk("IDAT", stream.substr(at, idatSize));
    return file + Chunk("IEND", "") + afterEnd;
  }
};

QImage QtDecoded(const std::string& bytes) {
  QImageReader::setAllocationLimit(1024);
  return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "PNG");
}

void ExpectLikeQt(const std::string& bytes, const PngReadingTuning& tuning, const std::string& what) {
  SCOPED_TRACE(what);
  const QImage expected = QtDecoded(bytes);
  ASSERT_FALSE(expected.isNull());
  const QImage image = DecodePlainPng(bytes, kLimit, tuning);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.format(), expected.format());
  EXPECT_TRUE(image == expected);
  EXPECT_EQ(image.dotsPerMeterX(), expected.dotsPerMeterX());
  EXPECT_EQ(image.dotsPerMeterY(), expected.dotsPerMeterY());
}

// The work divided as for a large picture, on small ones: a ring of a few
// rows, runs of one row, a hand-over every few bytes.
PngReadingTuning Tiny(int threads) { return {threads, 1, 1, 7}; }

TEST(PngReading, DecodesAsQtDoesWithEveryFilterSplitAndDivisionOfTheWork) {
  test_support::EnsureGuiApplication();
  struct Case {
    const char* what;
    Png png;
    std::vector<PngReadingTuning> tunings;
  };
  Png every;
  every.width = 5, every.height = 6, every.filters = {0, 1, 2, 3, 4};
  every.idatSize = 1;  // header, rows and checksum split over one-byte chunks
  Png alpha;
  alpha.width = 33, alpha.height = 70, alpha.colour = 6, alpha.filters = {4, 3, 2, 1, 0}, alpha.idatSize = 100;
  Png chain;  // every row needs the one above: one run through the whole image
  chain.width = 64, chain.height = 300, chain.filters = {4, 3, 2};
  Png mixed;
  mixed.width = 64, mixed.height = 300, mixed.filters = {1, 4, 4, 2, 0, 3};
  Png phys;
  phys.width = 20, phys.height = 10, phys.filters = {2};
  phys.beforeData = Chunk("pHYs", BigEndian(5000) + BigEndian(4000) + std::string(1, '\x1'));
  Png one;
  const std::vector<Case> cases = {
      {"one pixel", one, {{}, Tiny(0)}},
      {"every filter, one-byte chunks", every, {{}, Tiny(0), Tiny(2)}},
      {"RGBA", alpha, {{}, Tiny(0), Tiny(3)}},
      {"one long chain", chain, {{}, Tiny(0), Tiny(4), {4, 5 * 193, 2 * 193, 100}}},
      {"independent rows between", mixed, {{}, Tiny(0), Tiny(5), {2, 3 * 193, 193, 1000}}},
      {"resolution in metres", phys, {{}, Tiny(1)}},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.png.Bytes();
    for (const PngReadingTuning& t : c.tunings)
      ExpectLikeQt(bytes, t, std::string(c.what) + ", threads " + std::to_string(t.threads));
  }
}

// Files as Qt's own writer (libpng) makes them, which choose their filters row by row.
TEST(PngReading, DecodesWhatQtWritesAsQtReadsIt) {
  test_support::EnsureGuiApplication();
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
    QImage picture(301, 203, format);
    picture.fill(QColor(235, 230, 210, 200));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 60, 30, 90), 5));
    for (int k = 0; k < 40; ++k) p.drawLine(k * 9, 0, 300 - k * 5, 202);
    p.setBrush(QColor(10, 200, 40, 30));
    p.drawEllipse(QPoint(150, 100), 90, 60);
    p.end();
    picture.setDotsPerMeterX(3937);
    picture.setDotsPerMeterY(2835);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const std::string bytes(data.constData(), static_cast<std::size_t>(data.size()));
    ExpectLikeQt(bytes, {}, "written by Qt, format " + std::to_string(format));
    ExpectLikeQt(bytes, Tiny(3), "written by Qt, divided, format " + std::to_string(format));
  }
}

// Whatever is not as expected is left to Qt's reader: a null image, at once
// and with every division of the work (no worker may wait for ever).
TEST(PngReading, LeavesEveryOtherFileToQt) {
  test_support::EnsureGuiApplication();
  Png base;
  base.width = 16, base.height = 40, base.filters = {1, 4, 2, 3}, base.idatSize = 50;
  const std::string good = base.Bytes();
  auto with = [&](auto change) {
    Png p = base;
    change(p);
    return p.Bytes();
  };
  std::string badCrc = good;
  badCrc[33 + 8 + 50 + 1] ^= 0x10;  // the first IDAT's CRC, its data intact
  std::string badFilter;
  {
    Png p = base;
    p.filters = {1, 4, 5};  // no such filter, in the third row
    badFilter = p.Bytes();
  }
  const std::string iend = Chunk("IEND", "");
  const std::string idat = good.substr(8 + 25, 12 + 50);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not a PNG", "GIF89a, not a PNG at all, and long enough to hold a header"},
      {"header only", good.substr(0, 33)},
      {"no end", good.substr(0, good.size() - iend.size())},
      {"bytes after the end", with([](Png& p) { p.afterEnd = "x"; })},
      {"a chunk after the end", good + idat},
      {"a chunk between the IDATs",
       good.substr(0, 33 + 62) + Chunk("pHYs", std::string(8, '\x1') + '\x1') + good.substr(33 + 62)},
      {"a text chunk", with([](Png& p) { p.beforeData = Chunk("tEXt", std::string("Title\0x", 7)); })},
      {"gamma", with([](Png& p) { p.beforeData = Chunk("gAMA", BigEndian(45455)); })},
      {"sRGB", with([](Png& p) { p.beforeData = Chunk("sRGB", std::string(1, '\0')); })},
      {"resolution without unit",
       with([](Png& p) { p.beforeData = Chunk("pHYs", BigEndian(5000) + BigEndian(5000) + std::string(1, '\0')); })},
      {"palette", with([](Png& p) { p.colour = 3; })},
      {"grey", with([](Png& p) { p.colour = 0; })},
      {"16 bits", with([](Png& p) { p.depth = 16; })},
      {"interlaced", with([](Png& p) { p.interlace = 1; })},
      {"zero width", with([](Png& p) { p.width = 0; })},
      {"wider than Qt reads", with([](Png& p) { p.width = 1'000'001, p.height = 1; })},
      {"taller than Qt reads", with([](Png& p) { p.width = 1, p.height = 1'000'001; })},
      {"a chunk's CRC", badCrc},
      {"the stream's checksum", with([](Png& p) { p.wrongChecksum = true; })},
      {"the stream ends early", with([](Png& p) { p.rowExtraBytes = -5; })},
      {"the stream holds more", with([](Png& p) { p.rowExtraBytes = 1; })},
      {"the stream holds more, its checksum of the image", with([](Png& p) {
         p.rowExtraBytes = 1;
         p.checksumOfImageRows = true;
       })},
      {"an unknown filter", badFilter},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    for (const PngReadingTuning& t : {PngReadingTuning{}, Tiny(0), Tiny(3)})
      EXPECT_TRUE(DecodePlainPng(bytes, kLimit, t).isNull()) << "threads " << t.threads;
  }
  // Above the size limit: Qt's reader refuses it and says so.
  EXPECT_TRUE(DecodePlainPng(good, 16 * 40 * 4 - 1).isNull());
  EXPECT_FALSE(DecodePlainPng(good, 16 * 40 * 4).isNull());
  EXPECT_TRUE(PlainPngHeader(good, kLimit));
  EXPECT_FALSE(PlainPngHeader(good.substr(0, 20), kLimit));
}

}  // namespace
}  // namespace platform
