#include "platform/pictures/png_reading.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/gui_application.h"
#include "tests/support/png_claiming.h"
#include "tests/support/source_dir.h"

namespace platform {
namespace {

constexpr std::uint64_t kLimit = std::uint64_t{64} << 20;

using test_support::BigEndian32;
using test_support::PngChunk;

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG file made here, byte by byte, so that every kind of pixels, every
// filter, every split of the stream into chunks and every fault can be had.
struct Png {
  int width = 1, height = 1;
  int colour = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int depth = 8, interlace = 0;
  std::vector<int> filters = {0};  // of row y: filters[y % size]
  std::size_t idatSize = 8192;     // bytes of deflate stream per IDAT chunk
  std::string beforeData;          // chunks between IHDR and the first IDAT
  std::string afterData;           // chunks between the last IDAT and IEND
  std::string afterEnd;            // bytes after IEND
  unsigned seed = 1;
  // Changes to the inflated rows, the stream and the finished file.
  int rowExtraBytes = 0;  // bytes added to (or, negative, taken from) the end of the rows
  bool wrongChecksum = false;
  bool checksumOfImageRows = false;                      // the stream's checksum leaves out rowExtraBytes
  std::function<void(std::vector<std::string>&)> paint;  // changes the pixels made from the seed

  int Channels() const { return colour == 6 ? 4 : colour == 2 ? 3 : colour == 4 ? 2 : 1; }
  std::size_t RowBytes() const {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(Channels() * depth) + 7) / 8;
  }
  // How far back the filters look: the bytes of a pixel, at least 1.
  int FilterBytes() const { return std::max(1, Channels() * depth / 8); }

  // The pixels, row by row, as stored before filtering.
  std::vector<std::string> Rows() const {
    std::mt19937 random(seed);
    std::vector<std::string> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < RowBytes(); ++x) {
        // Smooth parts, where the filters predict well, and noise, where
        // their sums wrap around.
        const auto smooth = static_cast<int>((x * 7 + static_cast<std::size_t>(y) * 3) & 0xff);
        rows[static_cast<std::size_t>(y)] += static_cast<char>(y % 3 == 0 ? random() & 0xff : smooth);
      }
    }
    if (paint) paint(rows);
    return rows;
  }

  std::string Filtered() const {
    const std::vector<std::string> rows = Rows();
    const int bpp = FilterBytes();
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
      stream.replace(stream.size() - 4, 4, BigEndian32(adler));
    }
    std::string file = "\x89PNG\r\n\x1a\n";
    file += PngChunk(
        "IHDR",
        BigEndian32(static_cast<std::uint32_t>(width)) + BigEndian32(static_cast<std::uint32_t>(height)) +
            std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0, static_cast<char>(interlace)});
    file += beforeData;
    for (std::size_t at = 0; at < stream.size(); at += idatSize) file += PngChunk("IDAT", stream.substr(at, idatSize));
    return file + afterData + PngChunk("IEND", "") + afterEnd;
  }
};

QImage QtDecoded(const std::string& bytes) {
  QImageReader::setAllocationLimit(1024);
  return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "PNG");
}

// The bytes of the pixels of row `y` of `image`: without the row's padding
// and, at one bit a pixel, without the bits past the last pixel (Qt's reader
// leaves those as the memory had them).
std::string PixelBytes(const QImage& image, int y) {
  const std::size_t bits = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.depth());
  std::string row(reinterpret_cast<const char*>(image.constScanLine(y)), (bits + 7) / 8);
  if (bits % 8 != 0) row.back() = static_cast<char>(row.back() & (0xff << (8 - bits % 8)));
  return row;
}

// The image is the one Qt's reader gives: the same format, colour table,
// colour space, resolution, offset, texts and pixel bytes (indices, not only
// the colours they stand for).
void ExpectSameImage(const QImage& image, const QImage& expected) {
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.format(), expected.format());
  ASSERT_EQ(image.size(), expected.size());
  EXPECT_EQ(image.colorTable(), expected.colorTable());
  EXPECT_EQ(image.colorSpace(), expected.colorSpace());
  EXPECT_EQ(image.dotsPerMeterX(), expected.dotsPerMeterX());
  EXPECT_EQ(image.dotsPerMeterY(), expected.dotsPerMeterY());
  EXPECT_EQ(image.offset(), expected.offset());
  EXPECT_EQ(image.textKeys(), expected.textKeys());
  for (const QString& key : expected.textKeys()) EXPECT_EQ(image.text(key), expected.text(key)) << key.toStdString();
  for (int y = 0; y < image.height(); ++y) ASSERT_EQ(PixelBytes(image, y), PixelBytes(expected, y)) << "row " << y;
}

// The image of 16-bit RGB rows (6 bytes a pixel, as stored) with the
// transparent colour `key` (a tRNS chunk's 6 bytes), made here as it should
// be: RGBA64, each pixel's red, green and blue as stored, alpha 0 where all
// three equal the key's in all 16 bits, 0xffff elsewhere. Qt's reader gets
// this kind wrong, so the reader's image is compared with this one.
QImage KeyedRgb16(const std::vector<std::string>& rows, int width, const std::string& key) {
  QImage image(width, static_cast<int>(rows.size()), QImage::Format_RGBA64);
  for (int y = 0; y < image.height(); ++y) {
    const std::string& row = rows[static_cast<std::size_t>(y)];
    auto* out = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const std::string pixel = row.substr(static_cast<std::size_t>(x) * 6, 6);
      for (int c = 0; c < 3; ++c) {
        out[4 * x + c] = static_cast<std::uint16_t>(static_cast<unsigned char>(pixel[2 * c]) << 8 |
                                                    static_cast<unsigned char>(pixel[2 * c + 1]));
      }
      out[4 * x + 3] = pixel == key ? 0 : 0xffff;
    }
  }
  return image;
}

void ExpectLikeQt(const std::string& bytes, const PngReadingTuning& tuning, const std::string& what) {
  SCOPED_TRACE(what);
  const QImage expected = QtDecoded(bytes);
  ASSERT_FALSE(expected.isNull());
  ExpectSameImage(DecodePlainPng(bytes, kLimit, tuning), expected);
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
  phys.beforeData = PngChunk("pHYs", BigEndian32(5000) + BigEndian32(4000) + std::string(1, '\x1'));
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

// Every kind of pixels a plan may be saved in: palette, grey, grey with
// alpha and 16-bit colour, with a transparent entry, grey or colour (tRNS)
// where the kind has one, rows of a width that leaves bits over in their last
// byte, indices past the palette, every filter, and the work divided. Of
// 16-bit RGB with a transparent colour, which Qt's reader gets wrong, the
// image is compared with the one made here from the rows instead.
TEST(PngReading, DecodesEveryKindOfPixelsAsQtDoes) {
  test_support::EnsureGuiApplication();
  const auto palette = [](int entries) {
    std::string rgb;
    for (int i = 0; i < entries; ++i)
      rgb += {static_cast<char>(i * 37), static_cast<char>(i * 91), static_cast<char>(i * 13)};
    return PngChunk("PLTE", rgb);
  };
  const auto grey = [](std::uint32_t key) { return PngChunk("tRNS", BigEndian32(key).substr(2)); };
  struct Kind {
    std::string what;
    int colour, depth;
    std::string chunks;  // before the image data
    std::function<void(std::vector<std::string>&)> paint = nullptr;
    std::string rgb16Key = {};  // the transparent colour of 16-bit RGB: not compared with Qt's reader
  };
  std::vector<Kind> kinds;
  for (const int depth : {1, 2, 4, 8}) {
    // Fewer entries than the depth indexes (but at 1 bit): the others read as entry 0.
    const int entries = depth == 1 ? 2 : depth == 2 ? 3 : depth == 4 ? 5 : 200;
    const std::string d = std::to_string(depth);
    kinds.push_back({"palette of " + d + " bits", 3, depth, palette(entries)});
    kinds.push_back({"palette of " + d + " bits, alphas", 3, depth, palette(entries) + PngChunk("tRNS", "\x10")});
  }
  kinds.push_back({"palette of 1 bit, one colour", 3, 1, palette(1)});
  kinds.push_back({"palette of 8 bits, 256 colours, alphas", 3, 8, palette(256) + PngChunk("tRNS", "\x10\x80\x00")});
  // The transparent greys are ones the rows hold.
  for (const auto& [depth, key] :
       std::vector<std::pair<int, std::uint32_t>>{{1, 1}, {2, 2}, {4, 9}, {8, 3}, {16, 0x030a}}) {
    const std::string d = std::to_string(depth);
    kinds.push_back({"grey of " + d + " bits", 0, depth, ""});
    kinds.push_back({"grey of " + d + " bits, a transparent grey", 0, depth, grey(key)});
  }
  kinds.push_back({"grey of 1 bit, black transparent", 0, 1, grey(0)});
  kinds.push_back({"grey and alpha", 4, 8, ""});
  kinds.push_back({"grey and alpha of 16 bits", 4, 16, ""});
  kinds.push_back({"RGB, a transparent colour", 2, 8, PngChunk("tRNS", std::string("\0\3\0\12\0\21", 6))});
  kinds.push_back({"RGB of 16 bits", 2, 16, ""});
  kinds.push_back({"RGBA of 16 bits", 6, 16, ""});
  // The transparent colour in a few pixels of every row, beside colours
  // that differ from it in one byte of one sample, the low or the high.
  const std::string key("\x12\x34\x56\x78\x9a\xbc", 6);
  const auto keyed = [key](std::vector<std::string>& rows) {
    for (std::size_t y = 0; y < rows.size(); ++y) {
      for (std::size_t k = 0; k < 8; ++k) {
        std::string pixel = key;
        if (k > 1) pixel[k - 2] = static_cast<char>(pixel[k - 2] ^ 1);
        rows[y].replace(((y * 5 + k * 4) % (rows[y].size() / 6)) * 6, 6, pixel);
      }
    }
  };
  kinds.push_back({"RGB of 16 bits, a transparent colour", 2, 16, PngChunk("tRNS", key), keyed, key});
  for (const Kind& k : kinds) {
    Png png;
    png.width = 37, png.height = 24, png.colour = k.colour, png.depth = k.depth;
    png.filters = {0, 1, 2, 3, 4}, png.idatSize = 97;
    png.beforeData = PngChunk("pHYs", BigEndian32(3937) + BigEndian32(2835) + std::string(1, '\x1')) + k.chunks;
    png.paint = k.paint;
    const std::string bytes = png.Bytes();
    for (const PngReadingTuning& t : {PngReadingTuning{}, Tiny(0), Tiny(3)}) {
      const std::string what = k.what + ", threads " + std::to_string(t.threads);
      if (k.rgb16Key.empty()) {
        ExpectLikeQt(bytes, t, what);
        continue;
      }
      SCOPED_TRACE(what);
      QImage expected = KeyedRgb16(png.Rows(), png.width, k.rgb16Key);
      expected.setDotsPerMeterX(3937);
      expected.setDotsPerMeterY(2835);
      ExpectSameImage(DecodePlainPng(bytes, kLimit, t), expected);
    }
  }
}

// 16-bit RGB with a transparent colour, of the files a planner's tool wrote
// (the top left pixel of the transparent colour), one with a text after the
// image data: the reader decodes them itself, to the image made here from
// the file's inflated rows, with the file's text. Interlaced, it is left to
// the caller.
TEST(PngReading, DecodesSixteenBitRgbWithATransparentColour) {
  test_support::EnsureGuiApplication();
  const auto read = [](const char* name) {
    std::ifstream in(test_support::SourcePath("tests/platform/pictures") / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* name : {"png_rgb16_key.png", "png_rgb16_key_text.png"}) {
    SCOPED_TRACE(name);
    const std::string bytes = read(name);
    ASSERT_GT(bytes.size(), 33u);
    // The chunks' data, as they are: the tRNS chunk, the rows and the texts.
    std::string key, stream;
    std::vector<std::pair<QString, QString>> texts;
    for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
      std::size_t length = 0;
      for (std::size_t i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(bytes[pos + i]);
      const std::string type = bytes.substr(pos + 4, 4), data = bytes.substr(pos + 8, length);
      if (type == "tRNS") key = data;
      if (type == "IDAT") stream += data;
      if (type == "tEXt") {
        const std::size_t end = data.find('\0');
        texts.emplace_back(QString::fromLatin1(data.substr(0, end)), QString::fromLatin1(data.substr(end + 1)));
      }
      pos += 12 + length;
    }
    const int width = 41, height = 29;
    ASSERT_EQ(key.size(), 6u);
    std::string inflated(static_cast<std::size_t>(height) * (1 + width * 6), '\0');
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size())),
              Z_OK);
    ASSERT_EQ(size, inflated.size());
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
      const std::string row = inflated.substr(static_cast<std::size_t>(y) * (1 + width * 6), 1 + width * 6);
      ASSERT_EQ(row[0], '\0') << "row " << y << " is filtered";  // the rows as stored, unfiltered
      rows.push_back(row.substr(1));
    }
    QImage expected = KeyedRgb16(rows, width, key);
    for (const auto& [k, v] : texts) expected.setText(k, v);
    ASSERT_EQ(rows[0].substr(0, 6), key);
    int clear = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) clear += expected.pixelColor(x, y).alpha() == 0 ? 1 : 0;
    }
    ASSERT_GE(clear, 1);
    ASSERT_LT(clear, width * height);
    for (const PngReadingTuning& t : {PngReadingTuning{}, Tiny(0), Tiny(3)}) {
      SCOPED_TRACE("threads " + std::to_string(t.threads));
      const QImage image = DecodePlainPng(bytes, kLimit, t);
      ExpectSameImage(image, expected);
      ASSERT_FALSE(image.isNull());
      // The top left pixel: the colour as stored, transparent.
      const auto* first = reinterpret_cast<const std::uint16_t*>(image.constScanLine(0));
      EXPECT_EQ(first[0], static_cast<unsigned char>(key[0]) << 8 | static_cast<unsigned char>(key[1]));
      EXPECT_EQ(first[3], 0);
    }
  }
  const std::string interlaced = read("png_rgb16_key_interlaced.png");
  ASSERT_FALSE(interlaced.empty());
  EXPECT_TRUE(DecodePlainPng(interlaced, kLimit).isNull());
  EXPECT_TRUE(DecodePlainPng(interlaced, kLimit, Tiny(3)).isNull());
}

// The chunks the tools write besides the pixels, and others a file may
// hold, before the image data and after it: the reader reads past them and
// gives the image Qt's reader gives, its colour space (of gamma and
// chromaticities, sRGB or an ICC profile, as libpng takes or leaves each)
// and its texts too, which go with the picture into the JPEG snapshot.
// First the files as ImageMagick and an image editor wrote them.
TEST(PngReading, ReadsPastTheChunksToolsAddAsQtDoes) {
  test_support::EnsureGuiApplication();
  for (const char* name :
       {"png_im_palette.png", "png_im_grey.png", "png_im_rgb.png", "png_im_rgb16.png", "png_editor_palette.png",
        "png_editor_grey.png", "png_editor_rgb.png", "png_editor_rgb16.png", "png_colour_space.png", "png_text.png",
        "png_itxt_ztxt.png", "png_grey16_key_gamma.png"}) {
    std::ifstream in(test_support::SourcePath("tests/platform/pictures") / name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const QImage qt = QtDecoded(bytes);
    ASSERT_FALSE(qt.textKeys().isEmpty() && !qt.colorSpace().isValid()) << name;  // something to compare
    for (const PngReadingTuning& t : {PngReadingTuning{}, Tiny(3)}) ExpectLikeQt(bytes, t, name);
  }
  const auto compressed = [](const QByteArray& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                       static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(size);
    return out;
  };
  const auto text = [](const char* key, const std::string& value) {
    return PngChunk("tEXt", key + std::string(1, '\0') + value);
  };
  const std::string gamma = PngChunk("gAMA", BigEndian32(45455));
  const std::string chromaticities =
      PngChunk("cHRM", BigEndian32(31270) + BigEndian32(32900) + BigEndian32(64000) + BigEndian32(33000) +
                           BigEndian32(30000) + BigEndian32(60000) + BigEndian32(15000) + BigEndian32(6000));
  const std::string time = PngChunk("tIME", std::string("\x07\xea\x0c\x0e\x08\x00\x00", 7));
  const std::string profile = PngChunk(
      "iCCP", std::string("ICC profile\0\0", 13) + compressed(QColorSpace(QColorSpace::AdobeRgb).iccProfile()));
  const std::string japanese = "背景の地図";
  struct Case {
    const char* what;
    std::string before, after;  // chunks before the image data (and the palette) and after it
  };
  const Case cases[] = {
      {"ImageMagick's", gamma + chromaticities + PngChunk("bKGD", std::string(6, '\xff')) + time,
       text("date:create", "2026-12-14T14:05:26+00:00") + text("date:modify", "2026-12-14T14:05:26+00:00")},
      {"an image editor's",
       profile + PngChunk("bKGD", std::string(2, '\0')) +
           PngChunk("pHYs", BigEndian32(2835) + BigEndian32(2835) + '\x1') + time +
           text("Comment", "Created with an image editor"),
       ""},
      {"sRGB", PngChunk("sRGB", std::string(1, '\0')) + gamma + chromaticities, ""},
      {"gamma of 1", PngChunk("gAMA", BigEndian32(100000)), ""},
      {"a profile and sRGB", profile + PngChunk("sRGB", std::string(1, '\1')), ""},
      {"a damaged profile", PngChunk("iCCP", std::string("x\0\0", 3) + "not deflate"), ""},
      {"gamma after the image data", "", gamma},
      {"significant bits, a suggested palette",
       PngChunk("sBIT", "\5\5\5") + PngChunk("sPLT", std::string("p\0\x08\1\2\3\4\0\1", 9)), ""},
      {"texts of every kind",
       PngChunk("iTXt", "Title" + std::string("\0\0\0ja\0\0", 7) + japanese) + text("Author", "\xe9"),
       PngChunk("zTXt", "Description" + std::string(2, '\0') + compressed("a plan of the district")) +
           PngChunk("iTXt", "Source" + std::string("\0\1\0\0\0", 5) + compressed(QByteArray::fromStdString(japanese)))},
      {"EXIF, an offset, chunks of no known name",
       PngChunk("eXIf", std::string("MM\0*\0\0\0\x08\0\0", 10)) +
           PngChunk("oFFs", BigEndian32(5) + BigEndian32(7) + '\0') + PngChunk("vpAg", std::string(9, '\1')),
       PngChunk("prVt", "x") + time},
  };
  for (const Case& c : cases) {
    for (const auto& [colour, depth] : std::vector<std::pair<int, int>>{{2, 8}, {3, 4}, {0, 16}}) {
      Png png;
      png.width = 29, png.height = 17, png.colour = colour, png.depth = depth;
      png.filters = {0, 1, 2, 3, 4}, png.idatSize = 200;
      png.beforeData = c.before + (colour == 3 ? PngChunk("PLTE", std::string(3 * 16, '\x3')) : "");
      png.afterData = c.after;
      const std::string bytes = png.Bytes();
      for (const PngReadingTuning& t : {PngReadingTuning{}, Tiny(3)})
        ExpectLikeQt(bytes, t, std::string(c.what) + ", colour " + std::to_string(colour));
    }
  }
}

// Of the chunks read past, the reader hands Qt's reader only those whose
// contents go to the image, within the bounds libpng keeps to: a count of
// texts and suggested palettes it stops at (so the texts are those Qt's
// reader gives for the whole file), and a size past which a chunk is read
// past, the image then carrying the rest.
TEST(PngReading, HandsOnTheChunksQtTakesWithinLibpngsBounds) {
  test_support::EnsureGuiApplication();
  const auto text = [](const std::string& key, const std::string& value) {
    return PngChunk("tEXt", key + std::string(1, '\0') + value);
  };
  const std::string palette = PngChunk("sPLT", std::string("p\0\x08\1\2\3\4\0\1", 9));
  const std::string gamma = PngChunk("gAMA", BigEndian32(45455));
  const auto texts = [&](int from, int to, const std::string& between) {
    std::string out;
    for (int i = from; i < to; ++i) out += text("key " + std::to_string(i), std::to_string(i)) + between;
    return out;
  };
  struct Case {
    const char* what;
    std::string before, after;
  };
  const Case likeQt[] = {
      // libpng keeps 998 of them and reads past the rest, wherever they are.
      {"1,100 texts", texts(0, 600, ""), texts(600, 1100, "")},
      {"texts and suggested palettes", texts(0, 300, palette), texts(300, 700, "")},
      {"texts, then a colour space", texts(0, 1000, "") + gamma, ""},
  };
  for (const Case& c : likeQt) {
    Png png;
    png.width = 13, png.height = 7, png.colour = 3, png.depth = 4;
    png.beforeData = c.before + PngChunk("PLTE", std::string(3 * 16, '\x3'));
    png.afterData = c.after;
    const std::string bytes = png.Bytes();
    EXPECT_LT(QtDecoded(bytes).textKeys().size(), 999) << c.what;  // libpng's bound reached
    ExpectLikeQt(bytes, {}, c.what);
  }
  // A text and a chunk of no known name past libpng's 8,000,000 bytes,
  // between a colour space and texts within the bounds: the image carries
  // these.
  Png png;
  png.width = 13, png.height = 7, png.colour = 2;
  png.beforeData = gamma + text("Title", "plan") + text("Huge", std::string(8'000'001 - 5, 'x')) +
                   PngChunk("abCd", std::string(9'000'000, 'y'));
  png.afterData = text("Author", "me");
  const QImage image = DecodePlainPng(png.Bytes(), kLimit);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.textKeys(), (QStringList{"Author", "Title"}));
  png.beforeData = gamma + text("Title", "plan");
  const QImage without = QtDecoded(png.Bytes());
  EXPECT_EQ(image.colorSpace(), without.colorSpace());
  EXPECT_TRUE(image.colorSpace().isValid());
  ExpectSameImage(image, without);
}

// The plain texts (tEXt), taken by this reader rather than handed to Qt's,
// are the ones Qt's reader gives: the text after the keyword up to a zero
// byte, in Latin-1, whitespace as it stands, the last of one keyword holding;
// and a keyword a compressed or international text has too holds as in Qt's
// image, whichever comes first.
TEST(PngReading, TakesPlainTextsAsQtDoes) {
  test_support::EnsureGuiApplication();
  const auto text = [](const std::string& key, const std::string& value) {
    return PngChunk("tEXt", key + std::string(1, '\0') + value);
  };
  const auto compressed = [](const std::string& key, const std::string& value) {
    uLongf size = compressBound(static_cast<uLong>(value.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(value.data()),
                       static_cast<uLong>(value.size())),
              Z_OK);
    out.resize(size);
    return PngChunk("zTXt", key + std::string(2, '\0') + out);
  };
  const auto international = [](const std::string& key, const std::string& value) {
    return PngChunk("iTXt", key + std::string("\0\0\0\0\0", 5) + value);
  };
  struct Case {
    const char* what;
    std::string before, after;
  };
  const Case cases[] = {
      {"a zero byte within the text", text("Note", std::string("before\0after", 12)), ""},
      {"a keyword alone, an empty text", PngChunk("tEXt", "Keyword") + text("Empty", ""), ""},
      {"an empty keyword", text("", "value"), ""},
      {"Latin-1 bytes", text("Caf\xe9", "\xe9t\xe9 \xff\x80"), text("Author", "\xa9 me")},
      {"whitespace", text("Comment", "  a  plan\r\n\tof the\n\ndistrict  "), ""},
      {"one keyword before the image data and after it", text("Title", "first") + text("Title", "second"),
       text("Title", "third")},
      {"a plain text, then a compressed one of its keyword", text("Title", "plain"), compressed("Title", "compressed")},
      {"a compressed text, then a plain one of its keyword", compressed("Title", "compressed"),
       text("Title", "plain") + text("Other", "x")},
      {"an international text, then a plain one of its keyword",
       international("Title", "\xe8\x83\x8c\xe6\x99\xaf") + text("Other", "y"), text("Title", "plain")},
      {"a damaged compressed text of a plain text's keyword", text("Title", "plain"),
       PngChunk("zTXt", std::string("Title\0\0not deflate", 18))},
      {"plain texts beside others", PngChunk("gAMA", BigEndian32(45455)) + text("A", "1") + compressed("B", "2"),
       international("C", "3") + text("D", "4")},
  };
  for (const Case& c : cases) {
    for (const int colour : {2, 3}) {
      Png png;
      png.width = 23, png.height = 11, png.colour = colour, png.depth = 8;
      png.beforeData = c.before + (colour == 3 ? PngChunk("PLTE", std::string(3 * 256, '\x5')) : "");
      png.afterData = c.after;
      const std::string bytes = png.Bytes();
      for (const PngReadingTuning& t : {PngReadingTuning{}, Tiny(3)})
        ExpectLikeQt(bytes, t, std::string(c.what) + ", colour " + std::to_string(colour));
    }
  }
}

// The part of a file Qt's reader takes the header from gives the size and
// format it gives for the whole file, without the chunks read past (a text
// of megabytes among them); a file whose chunks lead to no image data has
// no such part.
TEST(PngReading, TheHeaderPartGivesTheSizeAndFormatOfTheWholeFile) {
  test_support::EnsureGuiApplication();
  const std::string huge = PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(7'000'000, 'x'));
  const std::string besides = huge + PngChunk("gAMA", BigEndian32(45455)) + PngChunk("sBIT", "\5\5\5") +
                              PngChunk("pHYs", BigEndian32(2835) + BigEndian32(2835) + '\x1');
  struct Kind {
    int colour, depth;
    std::string chunks;  // before the image data: the palette, the alphas
  };
  const Kind kinds[] = {
      {2, 8, ""},
      {6, 8, ""},
      {2, 16, PngChunk("tRNS", std::string(6, '\0'))},
      {0, 8, PngChunk("tRNS", std::string(2, '\0'))},
      {0, 16, ""},
      {3, 1, PngChunk("PLTE", std::string(6, '\x9'))},
      {3, 8, PngChunk("PLTE", std::string(3 * 256, '\x9')) + PngChunk("tRNS", std::string(7, '\x80'))},
  };
  const auto read = [](std::string_view bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return std::pair(reader.size(), reader.imageFormat());
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::to_string(k.colour) + "/" + std::to_string(k.depth));
    Png png;
    png.width = 31, png.height = 9, png.colour = k.colour, png.depth = k.depth;
    png.beforeData = besides + k.chunks;
    png.afterData = huge;
    const std::string bytes = png.Bytes();
    const std::optional<std::string> part = PngHeaderPart(bytes);
    ASSERT_TRUE(part.has_value());
    EXPECT_LT(part->size(), 2'000u);
    EXPECT_EQ(read(*part), read(bytes));
    EXPECT_EQ(read(*part).first, QSize(31, 9));
  }
  Png png;
  const std::string bytes = png.Bytes();
  const std::size_t idat = bytes.find("IDAT") - 4;
  EXPECT_FALSE(PngHeaderPart(bytes.substr(0, idat) + PngChunk("IEND", "")));
  EXPECT_FALSE(PngHeaderPart(bytes.substr(0, idat) + BigEndian32(100) + "tEXt" + "short"));
  EXPECT_FALSE(PngHeaderPart("GIF89a" + bytes.substr(6)));
  EXPECT_FALSE(PngHeaderPart(bytes.substr(0, idat) + PngChunk("ABCD", std::string(70'000, 'z')) + bytes.substr(idat)));
}

// Files as Qt's own writer (libpng) makes them, which choose their filters
// row by row, of each format it writes: RGB, RGBA, 8-bit and 1-bit palette,
// grey of 8 and 16 bits, and RGB(A) of 16 bits.
TEST(PngReading, DecodesWhatQtWritesAsQtReadsIt) {
  test_support::EnsureGuiApplication();
  QImage drawing(301, 203, QImage::Format_ARGB32);
  drawing.fill(QColor(235, 230, 210, 200));
  QPainter p(&drawing);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(120, 60, 30, 90), 5));
  for (int k = 0; k < 40; ++k) p.drawLine(k * 9, 0, 300 - k * 5, 202);
  p.setBrush(QColor(10, 200, 40, 30));
  p.drawEllipse(QPoint(150, 100), 90, 60);
  p.end();
  const QImage plan = drawing.convertToFormat(QImage::Format_RGB32);
  struct Case {
    const char* what;
    QImage picture;
  };
  const Case cases[] = {
      {"RGB", plan},
      {"RGBA", drawing},
      {"palette", plan.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
      {"palette of few colours",
       plan.convertToFormat(QImage::Format_Indexed8, {qRgb(235, 230, 210), qRgb(120, 60, 30)})},
      {"black and white", plan.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)},
      {"grey", plan.convertToFormat(QImage::Format_Grayscale8)},
      {"grey of 16 bits", plan.convertToFormat(QImage::Format_Grayscale16)},
      {"RGB of 16 bits", plan.convertToFormat(QImage::Format_RGBX64)},
      {"RGBA of 16 bits", drawing.convertToFormat(QImage::Format_RGBA64)},
  };
  for (const Case& c : cases) {
    QImage picture = c.picture;
    picture.setDotsPerMeterX(3937);
    picture.setDotsPerMeterY(2835);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const std::string bytes(data.constData(), static_cast<std::size_t>(data.size()));
    ExpectLikeQt(bytes, {}, std::string("written by Qt: ") + c.what);
    ExpectLikeQt(bytes, Tiny(3), std::string("written by Qt, divided: ") + c.what);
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
  const std::string iend = PngChunk("IEND", "");
  const std::string idat = good.substr(8 + 25, 12 + 50);
  const std::string text = PngChunk("tEXt", std::string("Title\0x", 7));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not a PNG", "GIF89a, not a PNG at all, and long enough to hold a header"},
      {"header only", good.substr(0, 33)},
      {"no end", good.substr(0, good.size() - iend.size())},
      {"bytes after the end", with([](Png& p) { p.afterEnd = "x"; })},
      {"a chunk after the end", good + idat},
      {"a chunk between the IDATs",
       good.substr(0, 33 + 62) + PngChunk("pHYs", std::string(8, '\x1') + '\x1') + good.substr(33 + 62)},
      {"a text between the IDATs", good.substr(0, 33 + 62) + text + good.substr(33 + 62)},
      {"image data after a text after the image data", good.substr(0, good.size() - iend.size()) + text + idat + iend},
      {"a critical chunk of no known name", with([](Png& p) { p.beforeData = PngChunk("VRMO", "x"); })},
      {"a chunk's name not of letters", with([](Png& p) { p.beforeData = PngChunk("t3Xt", "x"); })},
      {"a text chunk's CRC",
       [&] {
         std::string file = with([&](Png& p) { p.beforeData = text; });
         file[33 + text.size() - 1] ^= 0x10;
         return file;
       }()},
      {"an animation", with([](Png& p) { p.beforeData = PngChunk("acTL", BigEndian32(1) + BigEndian32(0)); })},
      {"resolution after the image data",
       good.substr(0, good.size() - iend.size()) + PngChunk("pHYs", std::string(8, '\x1') + '\x1') + iend},
      {"resolution without unit", with([](Png& p) {
         p.beforeData = PngChunk("pHYs", BigEndian32(5000) + BigEndian32(5000) + std::string(1, '\0'));
       })},
      {"palette without its PLTE", with([](Png& p) { p.colour = 3; })},
      {"more palette entries than the depth indexes", with([](Png& p) {
         p.colour = 3, p.depth = 1;
         p.beforeData = PngChunk("PLTE", std::string(9, '\x5'));
       })},
      {"a palette entry cut", with([](Png& p) {
         p.colour = 3;
         p.beforeData = PngChunk("PLTE", std::string(4, '\x5'));
       })},
      {"two palettes", with([](Png& p) {
         p.colour = 3;
         p.beforeData = PngChunk("PLTE", std::string(6, '\x5')) + PngChunk("PLTE", std::string(6, '\x5'));
       })},
      {"a palette after the image data",
       [&] {
         const std::string noPalette = with([](Png& p) { p.colour = 3; });
         return noPalette.substr(0, noPalette.size() - iend.size()) + PngChunk("PLTE", std::string(6, '\x5')) + iend;
       }()},
      {"a palette in an RGB picture", with([](Png& p) { p.beforeData = PngChunk("PLTE", std::string(6, '\x5')); })},
      {"a palette in a grey picture", with([](Png& p) {
         p.colour = 0;
         p.beforeData = PngChunk("PLTE", std::string(6, '\x5'));
       })},
      {"alphas before the palette", with([](Png& p) {
         p.colour = 3;
         p.beforeData = PngChunk("tRNS", "\x5") + PngChunk("PLTE", std::string(6, '\x5'));
       })},
      {"more alphas than palette entries", with([](Png& p) {
         p.colour = 3;
         p.beforeData = PngChunk("PLTE", std::string(6, '\x5')) + PngChunk("tRNS", "\x5\x5\x5");
       })},
      {"no alphas", with([](Png& p) {
         p.colour = 3;
         p.beforeData = PngChunk("PLTE", std::string(6, '\x5')) + PngChunk("tRNS", "");
       })},
      {"a transparent colour beside alpha", with([](Png& p) {
         p.colour = 6;
         p.beforeData = PngChunk("tRNS", std::string(6, '\0'));
       })},
      {"a transparent grey past the depth", with([](Png& p) {
         p.colour = 0, p.depth = 2;
         p.beforeData = PngChunk("tRNS", std::string("\0\4", 2));
       })},
      {"a transparent colour past 8 bits",
       with([](Png& p) { p.beforeData = PngChunk("tRNS", std::string("\0\1\1\0\0\1", 6)); })},
      {"RGB of 16 bits, a transparent colour cut short", with([](Png& p) {
         p.depth = 16;
         p.beforeData = PngChunk("tRNS", std::string(4, '\0'));
       })},
      {"a palette of 16 bits", with([](Png& p) {
         p.colour = 3, p.depth = 16;
         p.beforeData = PngChunk("PLTE", std::string(6, '\x5'));
       })},
      {"RGB of 4 bits", with([](Png& p) { p.depth = 4; })},
      {"interlaced palette", with([](Png& p) {
         p.colour = 3, p.interlace = 1;
         p.beforeData = PngChunk("PLTE", std::string(6, '\x5'));
       })},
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
