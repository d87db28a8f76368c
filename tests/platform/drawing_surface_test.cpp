#include "platform/pictures/drawing_surface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/pictures/shared_pixels.h"
#include "tests/support/gui_application.h"
#include "tests/support/png_claiming.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using common::Rgb;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

struct RgbLess {
  bool operator()(const Rgb& a, const Rgb& b) const { return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b); }
};
using Histogram = std::map<Rgb, int, RgbLess>;

Histogram Colours(const DrawingSurface& surface) {
  Histogram h;
  for (int y = 0; y < surface.PictureHeight(); ++y) {
    for (int x = 0; x < surface.PictureWidth(); ++x) ++h[*surface.Point(x, y)];
  }
  return h;
}

std::string Name(Rgb c) {
  return "RGB(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class DrawingSurfaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::EnsureGuiApplication(); }
  void SetUp() override { surface_.SetPictureSize(60, 40); }

  // A picture file and what a reading of it says: empty when it opens.
  struct Reading {
    const char* file;
    std::string bytes;
    std::string reason;
  };
  // Each file opens, or is refused for its reason with the surface as it was;
  // its bytes read whole (as the Petri-net save reads them) give the same.
  void ExpectReadings(std::span<const Reading> readings) {
    for (const Reading& c : readings) {
      SCOPED_TRACE(c.file);
      const fs::path path = dir_ / c.file;
      AtomicWriteFile(path, c.bytes);
      surface_.SetPictureSize(60, 40);
      const std::string refusal =
          c.reason.empty() ? "" : "画像ファイル「" + PathText(path) + "」を読み込めません: " + c.reason + "。";
      try {
        surface_.LoadPicture(path);
        EXPECT_EQ(c.reason, "") << "opened";
      } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
        EXPECT_EQ(surface_.PictureWidth(), 60);
      }
      try {
        const QImage fromBytes = DecodePictureBytes(c.bytes, path);
        EXPECT_EQ(c.reason, "") << "the bytes opened";
        EXPECT_EQ(fromBytes, LoadPictureOf(path));
      } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
        EXPECT_EQ(e.Reason(), c.reason + "。");
      }
    }
  }
  // The picture a surface loads from `path`.
  static QImage LoadPictureOf(const fs::path& path) {
    DrawingSurface surface;
    return surface.LoadPicture(path);
  }

  test_support::TempFolder temp_;
  const fs::path dir_ = temp_.Path();
  DrawingSurface surface_;
};

// The map windows pick by the exact colour under the mouse and count pixels of
// the class colours, so a fill must leave exactly its colour: no antialiasing,
// no blending at slanted edges.
TEST_F(DrawingSurfaceTest, FillsAreExactlyTheClassColours) {
  const Rgb colours[] = {common::ClassColour::A, common::ClassColour::B, common::ClassColour::L,
                         common::ClassColour::M, common::ClassColour::E, common::ClassColour::Z,
                         common::ClassColour::C, common::ClassColour::D, common::MapColour::FireStartOther};
  const std::vector<QPointF> slanted{{3, 2}, {55, 7}, {41, 37}, {9, 30}};
  for (Rgb colour : colours) {
    SCOPED_TRACE(Name(colour));
    surface_.Cls();
    surface_.SetFillStyle(FillStyle::Solid);
    surface_.SetFillColor(colour);
    surface_.SetForeColor(kBlack);
    surface_.Polygon(slanted);
    surface_.Circle(50, 30, 6.5, colour);
    Histogram h = Colours(surface_);
    EXPECT_EQ(h.size(), 3u) << "only background, outline and fill may appear";
    EXPECT_GT(h[colour], 900);
    EXPECT_GT(h[kBlack], 50);
    EXPECT_EQ(*surface_.Point(30, 20), colour);
  }
}

// Stored outlines hold fractional vertices; they are rounded halves to even, and
// vertices of corrupt data far off the picture or not numbers draw no harm.
TEST_F(DrawingSurfaceTest, PolygonsThroughFractionalVerticesRoundHalvesToEven) {
  surface_.SetFillStyle(FillStyle::Solid);
  surface_.SetFillColor(common::ClassColour::L);
  surface_.SetForeColor(common::ClassColour::L);
  surface_.Polygon(std::vector<QPointF>{{0.5, 0.5}, {10.5, 0.5}, {10.5, 10.5}, {0.5, 10.5}});
  EXPECT_EQ(Colours(surface_)[common::ClassColour::L], 11 * 11);
  EXPECT_EQ(*surface_.Point(0, 0), common::ClassColour::L);
  EXPECT_EQ(*surface_.Point(11, 11), kWhite);
  surface_.Polyline(std::vector<QPointF>{{20.5, 30}, {21.5, 30}});
  EXPECT_EQ(*surface_.Point(20, 30), common::ClassColour::L);
  EXPECT_EQ(*surface_.Point(22, 30), common::ClassColour::L);
  EXPECT_EQ(*surface_.Point(23, 30), kWhite);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  surface_.Polygon(std::vector<QPointF>{{1e300, 5}, {nan, -1e300}, {-inf, 40}});
  surface_.Polyline(std::vector<QPointF>{{-1e12, 35}, {1e12, 35}});
  EXPECT_EQ(*surface_.Point(59, 35), common::ClassColour::L);
}

TEST_F(DrawingSurfaceTest, CellRectanglesIncludeBothCorners) {
  surface_.Box(0, 0, 20, 20, common::ClassColour::L, true);  // filled cell of side 20
  Histogram h = Colours(surface_);
  EXPECT_EQ(h[common::ClassColour::L], 21 * 21);
  EXPECT_EQ(*surface_.Point(20, 20), common::ClassColour::L);
  EXPECT_EQ(*surface_.Point(21, 20), kWhite);

  surface_.Cls();
  surface_.Box(20, 20, 10, 10, common::MapColour::Arrival, false);  // outline, corners given in reverse
  h = Colours(surface_);
  EXPECT_EQ(h[common::MapColour::Arrival], 4 * 10);
  EXPECT_EQ(*surface_.Point(10, 10), common::MapColour::Arrival);
  EXPECT_EQ(*surface_.Point(20, 20), common::MapColour::Arrival);
  EXPECT_EQ(*surface_.Point(15, 15), kWhite);  // transparent fill by default
}

TEST_F(DrawingSurfaceTest, PensAndHatchKeepTheirColours) {
  surface_.SetForeColor(common::MapColour::ChangedOutline);
  surface_.SetDrawStyle(PenStyle::Dot);
  surface_.Polyline({{2, 2}, {50, 2}, {50, 30}});
  surface_.SetDrawStyle(PenStyle::Solid);
  surface_.SetDrawWidth(3);
  surface_.Line(5, 35, 40, 20, common::MapColour::RoadLine);
  surface_.SetDrawWidth(1);
  surface_.SetFillStyle(FillStyle::DiagonalCross);
  surface_.SetFillColor(common::MapColour::MarkedCell);
  surface_.Box(10, 8, 30, 18, kBlack, false);
  surface_.PSet(58, 38, common::MapColour::EvacueeNumber);
  Histogram h = Colours(surface_);
  EXPECT_EQ(h.size(), 5u);
  EXPECT_GT(h[common::MapColour::ChangedOutline], 20);
  EXPECT_LT(h[common::MapColour::ChangedOutline], 76) << "a dotted line leaves gaps";
  EXPECT_GT(h[common::MapColour::RoadLine], 80);
  EXPECT_GT(h[common::MapColour::MarkedCell], 20);
  EXPECT_LT(h[common::MapColour::MarkedCell], 19 * 9) << "hatching is not a solid fill";
}

// A dotted style left set from an outline must not break up a wider pen: the
// old control drew every pen wider than one pixel solid.
TEST_F(DrawingSurfaceTest, DottedStyleIsSolidAboveOnePixel) {
  surface_.SetDrawStyle(PenStyle::Dot);
  surface_.SetDrawWidth(3);
  surface_.Box(10, 10, 30, 30, common::MapColour::Arrival, false);
  for (int x = 10; x <= 30; ++x) EXPECT_EQ(*surface_.Point(x, 10), common::MapColour::Arrival) << x;
  surface_.SetDrawWidth(1);
  surface_.Line(0, 35, 59, 35, kBlack);
  EXPECT_LT(Colours(surface_)[kBlack], 40) << "a one-pixel dotted line leaves gaps";
}

// A batch shares one painter over many primitives: the pixels are those of
// drawing one by one, a picture read in between is not changed by what is
// drawn later, and a change of layer or of the picture mid-batch is followed.
TEST_F(DrawingSurfaceTest, ABatchDrawsTheSamePixelsAndReadsAreSnapshots) {
  auto scene = [](DrawingSurface& s, QImage* between) {
    s.SetFillStyle(FillStyle::Solid);
    for (int k = 0; k < 8; ++k) {
      s.SetFillColor(k % 2 ? common::ClassColour::A : common::ClassColour::L);
      s.Polygon({{3.0 + 6 * k, 2.5}, {8.5 + 6 * k, 4}, {6.0 + 6 * k, 20.5}});
    }
    if (between != nullptr) *between = s.Image();
    s.Line(0, 30, 59, 30, kBlack);
    s.SetAutoRedraw(false);
    s.Box(50, 0, 59, 10, common::MapColour::MarkedCell, true);
    s.SetAutoRedraw(true);
    s.Circle(30, 25, 6, common::ClassColour::B);
  };
  DrawingSurface plain;
  plain.SetPictureSize(60, 40);
  scene(plain, nullptr);
  QImage between;
  {
    DrawingSurface::Batch batch(surface_);
    DrawingSurface::Batch nested(surface_);
    scene(surface_, &between);
    EXPECT_EQ(*surface_.Point(55, 5), common::MapColour::MarkedCell) << "the overlay, read inside the batch";
  }
  EXPECT_EQ(surface_.Image(), plain.Image());
  EXPECT_EQ(surface_.ComposedImage(), plain.ComposedImage());
  EXPECT_EQ(between.pixelColor(20, 30), QColor(Qt::white)) << "a picture read earlier stays as it was";

  DrawingSurface::Batch batch(surface_);
  surface_.Box(0, 0, 5, 5, kBlack, true);
  surface_.SetPictureSize(30, 20);  // replaces the image under the shared painter
  surface_.Box(20, 10, 29, 19, common::ClassColour::M, true);
  EXPECT_EQ(*surface_.Point(2, 2), kBlack);
  EXPECT_EQ(*surface_.Point(25, 15), common::ClassColour::M);
}

TEST_F(DrawingSurfaceTest, PointOutsideThePictureIsEmpty) {
  EXPECT_FALSE(surface_.Point(-1, 0).has_value());
  EXPECT_FALSE(surface_.Point(60, 0).has_value());
  EXPECT_FALSE(surface_.Point(0, 39.6).has_value());  // rounds to 40
  EXPECT_TRUE(surface_.Point(59.4, 39.4).has_value());
  DrawingSurface empty;
  EXPECT_FALSE(empty.Point(0, 0).has_value());
  empty.Box(0, 0, 5, 5, kBlack, true);  // drawing on an empty surface does nothing
  EXPECT_THROW(empty.SaveBmp(dir_ / "x.bmp"), FileError);
}

// --- pictures -----------------------------------------------------------------------

QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(204, 153, 102));
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h / 2, QColor(0, 128, 0));
  p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(255, 0, 0));
  return img;
}

// Qt reads gif but cannot write it: a small encoder for test pictures of up to
// four colours. Every code is a pixel index, with a clear code after every two,
// so the codes stay 3 bits wide.
std::string GifBytes(const QImage& image) {
  std::vector<QRgb> palette;
  std::vector<int> indices;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      auto it = std::find(palette.begin(), palette.end(), c);
      if (it == palette.end()) it = palette.insert(palette.end(), c);
      indices.push_back(static_cast<int>(it - palette.begin()));
    }
  }
  EXPECT_LE(palette.size(), 4u);
  palette.resize(4, qRgb(0, 0, 0));
  std::string out = "GIF89a";
  auto u16 = [&](int v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  };
  u16(image.width());
  u16(image.height());
  out += '\x81';  // global colour table of 4 entries
  out += '\0';
  out += '\0';
  for (QRgb c : palette) {
    out += static_cast<char>(qRed(c));
    out += static_cast<char>(qGreen(c));
    out += static_cast<char>(qBlue(c));
  }
  out += ',';
  u16(0);
  u16(0);
  u16(image.width());
  u16(image.height());
  out += '\0';
  out += '\2';  // minimum code size
  std::vector<int> codes{4};
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i > 0 && i % 2 == 0) codes.push_back(4);
    codes.push_back(indices[i]);
  }
  codes.push_back(5);
  std::string data;
  unsigned bits = 0;
  int count = 0;
  for (int code : codes) {
    bits |= static_cast<unsigned>(code) << count;
    count += 3;
    while (count >= 8) {
      data += static_cast<char>(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data += static_cast<char>(bits & 0xff);
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::string block = data.substr(i, 255);
    out += static_cast<char>(block.size());
    out += block;
  }
  out += '\0';
  out += ';';
  return out;
}

bool Near(Rgb got, QColor want, int tolerance) {
  return std::abs(got.r - want.red()) <= tolerance && std::abs(got.g - want.green()) <= tolerance &&
         std::abs(got.b - want.blue()) <= tolerance;
}

TEST_F(DrawingSurfaceTest, BackgroundLoadsFromEveryPictureFormat) {
  struct Case {
    const char* file;
    const char* format;
    int tolerance;  // jpeg is lossy
  };
  const Case cases[] = {{"背景.bmp", "BMP", 0},        {"背景.jpg", "JPEG", 12},
                        {"航空写真.jpeg", "JPEG", 12}, {"背景.gif", "GIF", 0},
                        {"背景.png", "PNG", 0},        {"png_named.jpg", "PNG", 0}};  // content decides, not the name
  const QImage source = Pattern(32, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_ / c.file;
    if (std::string(c.format) == "GIF") {
      AtomicWriteFile(path, GifBytes(source));
    } else {
      ASSERT_TRUE(source.save(QString::fromStdString(PathText(path)), c.format, 100));
    }
    DrawingSurface surface;
    surface.Box(0, 0, 10, 10, kBlack, true);
    surface.LoadPicture(path);
    EXPECT_EQ(surface.PictureWidth(), 32);
    EXPECT_EQ(surface.PictureHeight(), 24);
    EXPECT_TRUE(Near(*surface.Point(4, 4), QColor(0, 128, 0), c.tolerance));
    EXPECT_TRUE(Near(*surface.Point(28, 4), QColor(204, 153, 102), c.tolerance));
    EXPECT_TRUE(Near(*surface.Point(28, 20), QColor(255, 0, 0), c.tolerance));
    // Cls brings the picture back.
    surface.Box(0, 0, 31, 23, kBlack, true);
    surface.Cls();
    EXPECT_TRUE(Near(*surface.Point(28, 20), QColor(255, 0, 0), c.tolerance));
  }
}

// LoadPicture gives the picture as its file decodes, in the file's own form,
// while the surface shows it opaque; an opaque RGB picture is not copied.
TEST_F(DrawingSurfaceTest, LoadPictureGivesThePictureAsItsFileDecodes) {
  const QImage source = Pattern(32, 24);
  QImage transparent = source.convertToFormat(QImage::Format_ARGB32);
  transparent.setPixelColor(3, 3, QColor(10, 20, 30, 40));
  struct Case {
    const char* file;
    QImage picture;
    const char* format;
    QImage::Format decoded;
  };
  const Case cases[] = {
      {"palette.png", source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "PNG",
       QImage::Format_Indexed8},
      {"alpha.png", transparent, "PNG", QImage::Format_ARGB32},
      {"rgb.png", source, "PNG", QImage::Format_RGB32},
      {"photo.jpg", source, "JPEG", QImage::Format_RGB32},
      {"plan.gif", source, "GIF", QImage::Format_RGB32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_ / c.file;
    if (std::string(c.format) == "GIF") {
      AtomicWriteFile(path, GifBytes(c.picture));
    } else {
      ASSERT_TRUE(c.picture.save(QString::fromStdString(PathText(path)), c.format, 90));
    }
    DrawingSurface surface;
    const QImage decoded = surface.LoadPicture(path);
    EXPECT_EQ(decoded.format(), c.decoded);
    EXPECT_EQ(decoded, QImage(QString::fromStdString(PathText(path))));
    EXPECT_EQ(surface.Picture().format(), QImage::Format_RGB32);
    if (c.decoded == QImage::Format_RGB32) {
      EXPECT_EQ(decoded.constBits(), surface.Picture().constBits());
    }
  }
}

TEST_F(DrawingSurfaceTest, AFileThatIsNotAPictureLeavesTheBoxUnchanged) {
  surface_.Box(0, 0, 5, 5, common::ClassColour::M, true);
  const fs::path bad = dir_ / "背景.jpg";
  AtomicWriteFile(bad, "\"not\",\"a picture\"\r\n");
  EXPECT_THROW(surface_.LoadPicture(bad), FileError);
  try {
    surface_.LoadPicture(dir_ / "missing.png");
    ADD_FAILURE() << "loaded";
  } catch (const FileError& e) {  // the reason in the user's words, the system's after it
    EXPECT_EQ(std::string(e.what()),
              "画像ファイル「" + PathText(dir_ / "missing.png") + "」を読み込めません: " + ErrorText(ENOENT) + "。");
  }
  const fs::path truncated = dir_ / "half.png";
  ASSERT_TRUE(Pattern(32, 24).save(QString::fromStdString(PathText(truncated)), "PNG"));
  AtomicWriteFile(truncated, ReadWholeFile(truncated).substr(0, 40));
  EXPECT_THROW(surface_.LoadPicture(truncated), FileError);
  // A named pipe would block a reader until someone writes to it.
  const fs::path pipe = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THROW(surface_.LoadPicture(pipe), FileError);
  EXPECT_THROW(surface_.LoadPicture(dir_), FileError);
  // A file of gigabytes that is no picture fails at its header, without being read whole.
  const fs::path huge = dir_ / "huge.bmp";
  AtomicWriteFile(huge, "BM");
  fs::resize_file(huge, std::uintmax_t{3} << 30);
  EXPECT_THROW(surface_.LoadPicture(huge), FileError);
  EXPECT_EQ(surface_.PictureWidth(), 60);
  EXPECT_EQ(*surface_.Point(2, 2), common::ClassColour::M);
}

// The bytes of a number, least significant first.
std::string Little32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string Little16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// A BMP file header of `width` x `height` pixels of 24 bits, without pixels.
std::string BmpClaiming(std::uint32_t width, std::uint32_t height) {
  return "BM" + Little32(54) + Little32(0) + Little32(54) + Little32(40) + Little32(width) + Little32(height) +
         Little16(1) + Little16(24) + Little32(0) + Little32(0) + Little32(2835) + Little32(2835) + Little32(0) +
         Little32(0);
}

// A TIFF file of one grey pixel, uncompressed.
std::string OnePixelTiff() {
  std::string tiff = std::string("II*\0", 4) + Little32(8) + Little16(8);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    tiff += Little16(tag) + Little16(type) + Little32(1) + Little32(value);
  };
  constexpr std::uint16_t kShort = 3, kLong = 4;
  entry(256, kShort, 1);                  // width
  entry(257, kShort, 1);                  // height
  entry(258, kShort, 8);                  // bits a sample
  entry(259, kShort, 1);                  // no compression
  entry(262, kShort, 1);                  // black is zero
  entry(273, kLong, 8 + 2 + 8 * 12 + 4);  // where the pixels are
  entry(278, kShort, 1);                  // rows a strip
  entry(279, kLong, 1);                   // bytes of the strip
  return tiff + Little32(0) + '\x80';
}

// The bytes of `picture` saved as `format` (progressive, for a JPEG, when asked).
std::string Saved(const QImage& picture, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(90);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(picture)) << format;
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A JPEG file of `picture` whose frame header claims `width` x `height` pixels.
std::string JpegClaiming(const QImage& picture, std::uint16_t width, std::uint16_t height) {
  std::string jpeg = Saved(picture, "JPEG");
  const std::size_t frame = jpeg.find("\xff\xc0");
  EXPECT_NE(frame, std::string::npos);
  jpeg.replace(frame + 5, 4,
               {static_cast<char>(height >> 8), static_cast<char>(height), static_cast<char>(width >> 8),
                static_cast<char>(width)});
  return jpeg;
}

// A picture of noise, so that every part of its file holds picture data.
QImage Noise(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  std::uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      state = state * 1103515245u + 12345u;
      img.setPixel(x, y, qRgb(static_cast<int>(state >> 24), (x * 5) & 0xff, (y * 7) & 0xff));
    }
  }
  return img;
}

// A BMP file of `width` x `height` pixels of 8 bits, run-length coded: runs of
// two pixels, each row ended, the bitmap ended.
std::string Rle8Bmp(int width, int height) {
  std::string runs;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2)
      runs += {static_cast<char>(std::min(2, width - x)), static_cast<char>((x + y) % 4)};
    runs += std::string(2, '\0');
  }
  runs += std::string("\0\1", 2);
  const std::string palette = Little32(0x0000ff) + Little32(0x00ff00) + Little32(0xff0000) + Little32(0x808080);
  const auto offset = static_cast<std::uint32_t>(14 + 40 + palette.size());
  return "BM" + Little32(offset + static_cast<std::uint32_t>(runs.size())) + Little32(0) + Little32(offset) +
         Little32(40) + Little32(static_cast<std::uint32_t>(width)) + Little32(static_cast<std::uint32_t>(height)) +
         Little16(1) + Little16(8) + Little32(1) + Little32(static_cast<std::uint32_t>(runs.size())) + Little32(2835) +
         Little32(2835) + Little32(4) + Little32(4) + palette + runs;
}

// A picture that cannot be read says why, in the user's words: too large to
// open (its size, and the largest that opens for its kind of pixels), no
// picture at all, a format this program does not read, or damaged. Nothing
// of Qt's own English reaches the message.
TEST_F(DrawingSurfaceTest, AnUnreadablePictureSaysWhy) {
  const fs::path saved = dir_ / "saved.png";
  ASSERT_TRUE(Pattern(32, 24).save(QString::fromStdString(PathText(saved)), "PNG"));
  const std::string good = ReadWholeFile(saved);
  std::string changed = good;
  changed[good.size() - 17] ^= 0x55;  // the last byte of the picture data, before its chunk's checksum and IEND
  const auto read = [](const char* format) { return QImageReader::supportedImageFormats().contains(format); };
  const std::string damagedPng =
      "PNG "
      "形式の画像のデータが壊れているか、途中で切れています。元のファイルからもう一度コピーするか、画像ソフトで開いて保"
      "存し直すと開けることがあります";
  const std::string largest32 =
      "開ける大きさは 16384 × 16384 ピクセル、画素数 268,435,456 までです）。画像ソフトで縮小して保存し直すと開けます";
  // A picture that is not opaque RGB is shown through an opaque copy of 4
  // bytes a pixel, which the opening holds besides it.
  const std::string largest8 =
      "開ける大きさは 14654 × 14654 ピクセル、画素数 214,748,364 までです）。画像ソフトで縮小して保存し直すと開けます";
  const std::string largest64 =
      "開ける大きさは 11585 × 11585 ピクセル、画素数 134,217,728 までです）。画像ソフトで縮小して保存し直すと開けます";
  const std::string largest16x4 =
      "開ける大きさは 9459 × 9459 ピクセル、画素数 89,478,485 までです）。画像ソフトで縮小して保存し直すと開けます";
  const Reading cases[] = {
      {"text.png", "\"not\",\"a picture\"\r\n", "ファイルの中身が画像ではありません"},
      {"empty.png", "", "ファイルの中身が画像ではありません"},
      {"half.png", good.substr(0, good.size() / 2), damagedPng},
      {"header only.png", good.substr(0, 33), damagedPng},
      {"changed.png", changed, damagedPng},
      {"huge.png", test_support::PngClaiming(20000, 20000, 8, 2),
       "PNG 形式の画像が大きすぎます（20000 × 20000 ピクセル。" + largest32},
      {"alpha.png", test_support::PngClaiming(16385, 16384, 8, 6),
       "PNG 形式の画像が大きすぎます（16385 × 16384 ピクセル。" + largest64},
      // 16 bits a channel: 8 bytes a pixel and the copy's 4.
      {"deep.png", test_support::PngClaiming(12000, 12000, 16, 6),
       "PNG 形式の画像が大きすぎます（12000 × 12000 ピクセル。" + largest16x4},
      // Of fewer bytes a pixel, and the copy's 4: grey and palette of any
      // depth, grey JPEG.
      {"grey.png", test_support::PngClaiming(20000, 20000, 8, 0),
       "PNG 形式の画像が大きすぎます（20000 × 20000 ピクセル。" + largest8},
      {"grey 1.png", test_support::PngClaiming(16385, 16384, 1, 0),
       "PNG 形式の画像が大きすぎます（16385 × 16384 ピクセル。開ける大きさは 16133 × 16133 ピクセル、画素数 "
       "260,301,048 "
       "までです）。画像ソフトで縮小して保存し直すと開けます"},
      {"grey 4.png", test_support::PngClaiming(40000, 30000, 4, 0),
       "PNG 形式の画像が大きすぎます（40000 × 30000 ピクセル。" + largest8},
      {"grey 16.png", test_support::PngClaiming(16385, 16384, 16, 0),
       "PNG 形式の画像が大きすぎます（16385 × 16384 ピクセル。開ける大きさは 13377 × 13377 ピクセル、画素数 "
       "178,956,970 "
       "までです）。画像ソフトで縮小して保存し直すと開けます"},
      {"palette.png", test_support::PngClaiming(16385, 16384, 8, 3),
       "PNG 形式の画像が大きすぎます（16385 × 16384 ピクセル。" + largest8},
      {"palette 2.png", test_support::PngClaiming(20000, 20000, 2, 3),
       "PNG 形式の画像が大きすぎます（20000 × 20000 ピクセル。" + largest8},
      {"grey alpha 16.png", test_support::PngClaiming(12000, 12000, 16, 4),
       "PNG 形式の画像が大きすぎます（12000 × 12000 ピクセル。" + largest16x4},
      {"photo.jpg", JpegClaiming(Pattern(32, 24), 16385, 16384),
       "JPEG 形式の画像が大きすぎます（16385 × 16384 ピクセル。" + largest32},
      {"grey.jpg", JpegClaiming(Pattern(32, 24).convertToFormat(QImage::Format_Grayscale8), 20000, 20000),
       "JPEG 形式の画像が大きすぎます（20000 × 20000 ピクセル。" + largest8},
      // A GIF picture is its logical screen, here larger than its image, and
      // shown through an opaque copy.
      {"screen.gif",
       [] {
         std::string gif = GifBytes(Pattern(32, 24));
         gif.replace(6, 4, Little16(20000) + Little16(20000));
         return gif;
       }(),
       "GIF 形式の画像が大きすぎます（20000 × 20000 ピクセル。" + largest64},
      {"long.png", test_support::PngClaiming(1'000'001, 1, 8, 2),
       "PNG 形式の画像が大きすぎます（1000001 × 1 ピクセル。開ける幅と高さは 1,000,000 "
       "ピクセルまでです）。画像ソフトで縮小して保存し直すと開けます"},
      {"huge.bmp", BmpClaiming(20000, 20000), "BMP 形式の画像が大きすぎます（20000 × 20000 ピクセル。" + largest32},
      {"scan.tif", OnePixelTiff(), read("tiff") ? "" : "対応していない画像形式（TIFF）です"},
      // A WebP file cut after its header: damaged where Qt reads the format.
      {"photo.webp", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16),
       read("webp") ? "WEBP "
                      "形式の画像のデータが壊れているか、途中で切れています。元のファイルからもう一度コピーするか、画像"
                      "ソフトで開いて保存し直すと開けることがあります"
                    : "対応していない画像形式（WebP）です"},
  };
  ExpectReadings(cases);
}

// A picture whose data end early is refused as damaged, of every kind: Qt's
// JPEG, GIF and BMP readers would take it, filling in what is missing (a BMP
// row short of its padding left as whatever the memory held). Bytes after a
// whole picture still open.
TEST_F(DrawingSurfaceTest, APictureCutShortIsRefusedAsDamaged) {
  const QImage noise = Noise(33, 24);    // rows of 99 bytes at 24 bits, padded to 100
  const QImage photo = Noise(200, 150);  // its header a small part of its file
  const std::string png = Saved(noise, "PNG");
  const std::string jpeg = Saved(photo, "JPEG");
  const std::string progressive = Saved(photo, "JPEG", true);
  const std::string gif = GifBytes(Pattern(32, 24));
  const std::string bmp = Saved(noise, "BMP");
  const std::string indexed = Saved(noise.convertToFormat(QImage::Format_Indexed8), "BMP");
  const std::string rle = Rle8Bmp(33, 24);
  const auto damaged = [](const char* format) {
    return std::string(format) +
           " 形式の画像のデータが壊れているか、途中で切れています。元のファイルからもう一度コピーするか、画像ソフトで開"
           "いて保存し直すと開けることがあります";
  };
  // A JPEG cut in its data is told from a whole one without its end marker
  // by nothing but a decoding.
  const std::string noEndMarker =
      "JPEG 形式の画像の終わりを示す印がありません。画像は欠けていないかもしれませんが、途中で切れたファイルと見分け"
      "られないため開きません。画像ソフトで開いて保存し直すと開けるようになります";
  const auto cut = [](const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); };
  const Reading cases[] = {
      {"half.png", cut(png, png.size() / 2), damaged("PNG")},
      {"third.jpg", cut(jpeg, jpeg.size() / 3), noEndMarker},
      {"no end marker.jpg", cut(jpeg, jpeg.size() - 2), noEndMarker},
      {"half an end marker.jpg", cut(jpeg, jpeg.size() - 1), noEndMarker},
      {"in its header.jpg", cut(jpeg, 100), damaged("JPEG")},
      {"progressive.jpg", cut(progressive, progressive.size() * 2 / 3), noEndMarker},
      {"whole.jpg", jpeg, ""},
      {"whole progressive.jpg", progressive, ""},
      {"bytes after.jpg", jpeg + std::string(300, '\0') + "\xff\xd8 not a picture", ""},
      {"half.gif", cut(gif, gif.size() / 2), damaged("GIF")},
      {"image data unended.gif", cut(gif, gif.size() - 2), damaged("GIF")},
      {"no trailer.gif", cut(gif, gif.size() - 1), ""},
      {"third.bmp", cut(bmp, bmp.size() / 3), damaged("BMP")},
      {"last row cut.bmp", cut(bmp, bmp.size() - 2), damaged("BMP")},
      {"no last padding.bmp", cut(bmp, bmp.size() - 1), damaged("BMP")},  // Qt would leave that row unread
      {"whole.bmp", bmp, ""},
      {"indexed.bmp", cut(indexed, indexed.size() - 40), damaged("BMP")},
      {"runs cut.bmp", cut(rle, rle.size() / 2), damaged("BMP")},
      {"runs unended.bmp", cut(rle, rle.size() - 2), ""},  // every row ended: whole
      {"runs.bmp", rle, ""},
  };
  ExpectReadings(cases);
}

// The failure's text reaches the user in the message of the action that failed.
TEST_F(DrawingSurfaceTest, ASizeNoPictureCanTakeIsRefusedInJapanese) {
  const int width = surface_.PictureWidth();
  try {
    surface_.SetPictureSize(1 << 27, 1);  // wider than any image may be
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "画像が大きすぎてメモリに収まりません");
  }
  EXPECT_EQ(surface_.PictureWidth(), width);
}

// A picture decoded ahead on a worker thread is what a load of the file would
// give at the time of the load, errors included.
TEST_F(DrawingSurfaceTest, APrefetchedPictureLoadsAsTheFileIsWhenLoaded) {
  const auto save = [&](const fs::path& path, QColor colour) {
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(QString::fromStdString(PathText(path)), "PNG"));
  };
  // Long enough for the worker to have decoded the small picture.
  const auto decoded = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
  const fs::path path = dir_ / "背景.png";
  save(path, QColor(255, 0, 0));
  PrefetchPicture(path);
  PrefetchPicture(path);  // a second start of the same file is no second decoding
  surface_.LoadPicture(path);
  EXPECT_EQ(surface_.PictureWidth(), 32);
  EXPECT_EQ(*surface_.Point(3, 3), (Rgb{255, 0, 0}));

  // Replaced after it was decoded: the new content.
  PrefetchPicture(path);
  decoded();
  const fs::path next = dir_ / "next.png";
  save(next, QColor(0, 0, 255));
  fs::rename(next, path);
  surface_.LoadPicture(path);
  EXPECT_EQ(*surface_.Point(3, 3), (Rgb{0, 0, 255}));

  // Missing when decoded, there when loaded; and the reverse, with the message
  // of a load without a prefetch.
  const fs::path late = dir_ / "late.png";
  PrefetchPicture(late);
  decoded();
  save(late, QColor(0, 128, 0));
  surface_.LoadPicture(late);
  EXPECT_EQ(*surface_.Point(3, 3), (Rgb{0, 128, 0}));
  PrefetchPicture(late);
  decoded();
  fs::remove(late);
  try {
    surface_.LoadPicture(late);
    ADD_FAILURE() << "loaded";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "画像ファイル「" + PathText(late) + "」を読み込めません: " + ErrorText(ENOENT) + "。");
  }
  EXPECT_EQ(*surface_.Point(3, 3), (Rgb{0, 128, 0}));

  // A prefetch of another file leaves a load of this one alone, and a dropped
  // prefetch is decoded again.
  PrefetchPicture(next);
  surface_.LoadPicture(path);
  EXPECT_EQ(*surface_.Point(3, 3), (Rgb{0, 0, 255}));
  PrefetchPicture(path);
  DropPrefetchedPicture();
  surface_.LoadPicture(path);
  EXPECT_EQ(*surface_.Point(3, 3), (Rgb{0, 0, 255}));
}

// Aerial photos can be larger than the image reader allows by default (128 MB
// decoded); one beyond any district map is still refused before it is decoded.
TEST_F(DrawingSurfaceTest, LargePicturesLoadAndAbsurdOnesAreRefused) {
  const fs::path large = dir_ / "航空写真.png";
  QImage photo(5800, 5800, QImage::Format_RGB32);  // 134 MB decoded
  photo.fill(QColor(0, 128, 0));
  ASSERT_TRUE(photo.save(QString::fromStdString(PathText(large)), "PNG", 0));
  photo = QImage();
  surface_.LoadPicture(large);
  EXPECT_EQ(surface_.PictureWidth(), 5800);
  EXPECT_EQ(*surface_.Point(5799, 5799), (Rgb{0, 128, 0}));

  // A png whose header claims 100000 x 100000 pixels (40 GB decoded).
  surface_.SetPictureSize(60, 40);
  std::string png = ReadWholeFile(dir_ / "航空写真.png").substr(0, 33);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(16, 100000);
  put32(20, 100000);
  std::uint32_t crc = 0xffffffffu;  // the chunk's CRC-32, so only the size is wrong
  for (char ch : png.substr(12, 17)) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put32(29, ~crc);
  AtomicWriteFile(dir_ / "claims.png", png + ReadWholeFile(large).substr(33));
  EXPECT_THROW(surface_.LoadPicture(dir_ / "claims.png"), FileError);
  EXPECT_EQ(surface_.PictureWidth(), 60);
}

TEST_F(DrawingSurfaceTest, SavesTheImageAsJpegWithQualityAndAsBmp) {
  // A noisy picture, so the quality shows in the size.
  surface_.SetPictureSize(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      surface_.PSet(x, y,
                    Rgb{static_cast<std::uint8_t>(x * 37 % 256), static_cast<std::uint8_t>(y * 91 % 256),
                        static_cast<std::uint8_t>((x * y) % 256)});
    }
  }
  surface_.SetAutoRedraw(false);
  surface_.Box(0, 0, 63, 47, kBlack, true);  // the overlay is not saved

  auto save = [&](const char* name, int quality) {
    surface_.SaveJpeg(dir_ / name, quality);
    return ReadWholeFile(dir_ / name);
  };
  const std::string q1 = save("pic_005分後.jpg", 1);
  const std::string q10 = save("pic_終了時.jpg", 10);
  const std::string q100 = save("q100.jpg", 100);
  EXPECT_EQ(q1.substr(0, 2), "\xff\xd8");
  EXPECT_LT(q1.size(), q10.size());
  EXPECT_LT(q10.size(), q100.size());
  EXPECT_EQ(save("q150.jpg", 150), q100) << "quality above 100 is 100";
  EXPECT_EQ(save("q0.jpg", 0), q1) << "quality below 1 is 1";

  QImage back;
  ASSERT_TRUE(back.loadFromData(QByteArray::fromStdString(q100)));
  EXPECT_EQ(back.size(), QSize(64, 48));
  EXPECT_GT(back.pixelColor(40, 30).red() + back.pixelColor(40, 30).green(), 60) << "saved the overlay";

  surface_.SaveBmp(dir_ / "net.bmp");
  const std::string bmp = ReadWholeFile(dir_ / "net.bmp");
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  ASSERT_TRUE(back.loadFromData(QByteArray::fromStdString(bmp)));
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), surface_.Image());

  // A failed save names the file and leaves no partial file.
  EXPECT_THROW(surface_.SaveJpeg(dir_ / "no" / "pic.jpg", 1), FileError);
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// The overlay keeps its memory when it is dropped and clears only what was
// drawn on it: after a drop, whatever was drawn before, the next drawing gives
// exactly the overlay a fresh surface gets from it alone (no stale pixel).
TEST_F(DrawingSurfaceTest, AReusedOverlayEqualsAFreshOne) {
  PixelShape blob;
  for (int y = -3; y <= 3; ++y) blob.Add(y, -4 + std::abs(y), 4 - std::abs(y));
  // Every primitive, small and apart (so no box around them covers the
  // picture), in and across the picture's edges, with wide and dotted pens.
  auto busy = [&](DrawingSurface& s) {
    s.SetFillStyle(FillStyle::Solid);
    s.SetFillColor(common::ClassColour::A);
    s.SetDrawWidth(5);
    s.Polygon({{-3, 4}, {15.5, -2}, {20, 18}, {8, 20}});
    s.Polyline({{190, 2}, {210, 20}, {180, 25}});
    s.Line(100, 149, 120, 140, kBlack);
    s.SetDrawWidth(1);
    s.SetDrawStyle(PenStyle::Dot);
    s.Box(150, 60, 170, 80, common::ClassColour::M, false);
    s.SetDrawStyle(PenStyle::Solid);
    s.Box(60, 14, 66, 19, common::ClassColour::B, true);
    s.Circle(45, 100, 9, common::ClassColour::L);
    s.PSet(199, 149, kBlack);
    s.SetFontSize(14);
    s.SetFontUnderline(true);
    s.Text(90, 60, "避難 123");
    s.SetFontUnderline(false);
    s.StretchFrom(Pattern(8, 6), QRect(0, 0, 8, 6), QRect(2, 130, 16, 12), StretchMode::Plain);
    s.StampShapes({{&blob, 1, 1, kBlack}, {&blob, 130.4, 120.6, kBlack, 3}, {&blob, 198, 148, kBlack}});
  };
  auto sparse = [&](DrawingSurface& s) {
    s.PSet(30, 70, common::ClassColour::L);
    s.StampShapes({{&blob, 10, 35, kBlack}});
  };
  const auto fresh = [&](auto&& draw) {
    DrawingSurface s;
    s.SetPictureSize(200, 150);
    s.SetAutoRedraw(false);
    draw(s);
    return s.Overlay();
  };
  surface_.SetPictureSize(200, 150);
  surface_.SetAutoRedraw(false);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "one by one" : "in a batch");
    {
      std::optional<DrawingSurface::Batch> batch;
      if (round == 1) batch.emplace(surface_);
      busy(surface_);
      EXPECT_EQ(surface_.Overlay(), fresh(busy));
      surface_.DropOverlay();
      EXPECT_TRUE(surface_.Overlay().isNull());
      EXPECT_EQ(*surface_.Point(45, 100), kWhite);
      sparse(surface_);
      EXPECT_EQ(surface_.Overlay(), fresh(sparse));
    }
    busy(surface_);
    surface_.Cls();  // with AutoRedraw off: the overlay only
    sparse(surface_);
    EXPECT_EQ(surface_.Overlay(), fresh(sparse));
    EXPECT_EQ(surface_.ComposedImage(), [&] {
      DrawingSurface s;
      s.SetPictureSize(200, 150);
      s.SetAutoRedraw(false);
      sparse(s);
      return s.ComposedImage();
    }());
    surface_.DropOverlay();
  }
  // A copy of the overlay taken before the drop keeps what it showed.
  busy(surface_);
  const QImage held = surface_.Overlay();
  surface_.DropOverlay();
  sparse(surface_);
  EXPECT_EQ(held, fresh(busy));
  EXPECT_EQ(surface_.Overlay(), fresh(sparse));
}

// A clear goes back to the background picture in the image's own memory; the
// picture itself, and copies of the image taken before, are never drawn on.
TEST_F(DrawingSurfaceTest, ClearingRestoresTheBackgroundAndLeavesCopiesAlone) {
  const QImage picture = Pattern(60, 40);
  surface_.SetPicture(picture);
  const QImage clear = surface_.Image();
  EXPECT_EQ(clear, picture);
  for (int round = 0; round < 3; ++round) {
    surface_.Box(5 + round, 5, 50, 30, kBlack, true);
    const QImage drawn = surface_.Image();
    surface_.Cls();
    EXPECT_EQ(surface_.Image(), picture) << round;
    EXPECT_EQ(drawn.pixelColor(20, 20), QColor(Qt::black)) << "a copy taken before the clear";
  }
  EXPECT_EQ(surface_.Picture(), picture);
  EXPECT_EQ(clear, picture);
  // A picture smaller than the surface: the rest shows the background colour.
  surface_.SetPicture(Pattern(30, 20));
  surface_.SetPictureSize(60, 40);
  surface_.Box(0, 0, 59, 39, kBlack, true);
  surface_.Cls();
  EXPECT_EQ(*surface_.Point(5, 5), (Rgb{0, 128, 0}));
  EXPECT_EQ(*surface_.Point(45, 30), kWhite);
}

// A picture large enough is held in a memory file that the image drawn on
// maps again, page by page (platform/pictures/shared_pixels.h); here every
// picture is, to show that nothing a caller sees changes: the picture as its
// file decodes (texts and colour space too), what is drawn, cleared and
// saved, and a caller's image handed in, which stays as it was.
TEST_F(DrawingSurfaceTest, APictureHeldInAMemoryFileShowsClearsAndSavesAsOneInTheHeap) {
  const QImage source = Pattern(300, 200);
  QImage described = source;
  described.setText("Comment", "plan");
  described.setColorSpace(QColorSpace::SRgb);
  const struct {
    const char* file;
    const char* format;
  } cases[] = {{"rgb.png", "PNG"}, {"photo.jpg", "JPEG"}, {"plan.bmp", "BMP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_ / c.file;
    ASSERT_TRUE(described.save(QString::fromStdString(PathText(path)), c.format, 90));
    const QImage qt(QString::fromStdString(PathText(path)));
    // The same steps on a surface of each kind: its picture, what is drawn
    // (the image, a copy of it taken before the clear), the clear, the saves.
    struct Seen {
      QImage decoded, picture, drawn, copy, cleared, again;
      std::string jpeg, bmp;
      bool shared = false;
    };
    const auto steps = [&](std::uint64_t sharedFrom) {
      const std::uint64_t before = SetSharedPixelsFrom(sharedFrom);
      Seen seen;
      {
        DrawingSurface surface;
        seen.decoded = surface.LoadPicture(path);
        seen.shared = HasSharedPixels(surface.Picture());
        surface.Box(10, 10, 120, 60, kBlack, true);
        surface.Line(0, 199, 299, 0, kWhite);
        seen.drawn = surface.Image().copy();
        seen.copy = surface.Image();
        surface.SaveJpeg(dir_ / "saved.jpg", 80);
        surface.SaveBmp(dir_ / "saved.bmp");
        seen.jpeg = ReadWholeFile(dir_ / "saved.jpg");
        seen.bmp = ReadWholeFile(dir_ / "saved.bmp");
        surface.Cls();
        seen.cleared = surface.Image().copy();
        surface.Box(100, 100, 140, 150, kBlack, true);
        surface.Cls();  // the image no caller holds: cleared where it is
        seen.again = surface.Image().copy();
        seen.picture = surface.Picture().copy();
      }
      SetSharedPixelsFrom(before);
      return seen;
    };
    const Seen heap = steps(std::numeric_limits<std::uint64_t>::max());
    const Seen shared = steps(0);
    EXPECT_FALSE(heap.shared);
    EXPECT_TRUE(shared.shared);
    EXPECT_EQ(shared.decoded, qt);
    EXPECT_EQ(shared.decoded.text("Comment"), qt.text("Comment"));
    EXPECT_EQ(shared.decoded.colorSpace(), qt.colorSpace());
    EXPECT_EQ(shared.decoded, heap.decoded);
    EXPECT_EQ(shared.drawn, heap.drawn);
    EXPECT_EQ(shared.copy, heap.drawn) << "a copy taken before the clear keeps what was drawn";
    EXPECT_EQ(shared.cleared, qt.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(shared.again, shared.cleared);
    EXPECT_EQ(shared.picture, shared.cleared);
    EXPECT_TRUE(shared.jpeg == heap.jpeg);
    EXPECT_TRUE(shared.bmp == heap.bmp);
  }
  // An image handed in is copied, never given back.
  const std::uint64_t before = SetSharedPixelsFrom(0);
  const QImage handed = source.copy();
  surface_.SetPicture(handed);
  EXPECT_TRUE(HasSharedPixels(surface_.Picture()));
  surface_.Box(0, 0, 50, 50, kBlack, true);
  EXPECT_EQ(handed, source);
  EXPECT_EQ(surface_.Picture(), source);
  // Without the picture the surface keeps its size in the background colour.
  surface_.SetPicture(QImage());
  EXPECT_EQ(surface_.PictureWidth(), 300);
  EXPECT_EQ(*surface_.Point(20, 20), kWhite);
  SetSharedPixelsFrom(before);
}

// A picture that is not opaque RGB is shown over the background colour: the
// same pixels as one painter over the whole picture gives, also for a large
// one made opaque in bands on several threads, in every format the readers
// give.
TEST_F(DrawingSurfaceTest, APictureIsShownOverTheBackgroundColourAsOnePainterDrawsIt) {
  QImage base(1500, 1400, QImage::Format_ARGB32);  // large enough to be made opaque in bands
  for (int y = 0; y < base.height(); ++y)
    for (int x = 0; x < base.width(); ++x) base.setPixel(x, y, qRgba(x * 7, y * 9, (x * y) % 256, (x + y) % 256));
  QImage palette = base.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  palette.setColor(0, qRgba(10, 20, 30, 0));
  palette.setColor(1, qRgba(200, 100, 50, 128));
  QImage mono = base.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  mono.setColor(0, qRgba(255, 255, 255, 0));
  for (const QImage& picture :
       {palette, mono, base.convertToFormat(QImage::Format_Grayscale8),
        base.convertToFormat(QImage::Format_Grayscale16), base, base.convertToFormat(QImage::Format_RGBA64),
        base.convertToFormat(QImage::Format_RGBX64), base.copy(0, 0, 50, 40)}) {
    SCOPED_TRACE(std::to_string(picture.format()) + " " + std::to_string(picture.width()));
    QImage expected(picture.size(), QImage::Format_RGB32);
    expected.fill(QColor(250, 240, 100));
    QPainter p(&expected);
    p.drawImage(0, 0, picture);
    p.end();
    DrawingSurface surface;
    surface.SetBackColor({250, 240, 100});
    surface.SetPicture(picture);
    EXPECT_EQ(surface.Picture(), expected);
  }
}

// Stretching a section reads it where it lies: the same pixels as stretching a
// copy of it, for every format a picture may come in.
TEST_F(DrawingSurfaceTest, StretchOfASectionEqualsStretchOfItsCopy) {
  QImage base(37, 29, QImage::Format_RGB32);
  for (int y = 0; y < base.height(); ++y)
    for (int x = 0; x < base.width(); ++x) base.setPixel(x, y, qRgb(x * 7, y * 9, (x * y) % 256));
  const QRect from(5, 3, 23, 17);
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                                      QImage::Format_Indexed8, QImage::Format_Mono}) {
    const QImage source = base.convertToFormat(format);
    for (const StretchMode mode : {StretchMode::Plain, StretchMode::Halftone}) {
      for (const QRect to : {QRect(0, 0, 60, 40), QRect(3, 2, 23, 17), QRect(1, 1, 11, 8)}) {
        SCOPED_TRACE(std::to_string(format) + (mode == StretchMode::Plain ? " plain " : " halftone ") +
                     std::to_string(to.width()));
        DrawingSurface a, b;
        a.SetPictureSize(60, 40);
        b.SetPictureSize(60, 40);
        a.StretchFrom(source, from, to, mode);
        const QImage copy = source.copy(from);
        b.StretchFrom(copy, copy.rect(), to, mode);
        EXPECT_EQ(a.Image(), b.Image());
      }
    }
  }
}

TEST_F(DrawingSurfaceTest, HalftoneStretchShrinksAnotherPicturesImage) {
  DrawingSurface map;
  map.SetPicture(Pattern(200, 100));
  map.SetAutoRedraw(false);
  map.Box(0, 0, 199, 99, kBlack, true);  // paint layer of the map: never copied
  DrawingSurface overview;
  overview.SetPictureSize(50, 25);
  overview.StretchFrom(map.Image(), QRect(0, 0, 200, 100), QRect(0, 0, 50, 25), StretchMode::Halftone);
  EXPECT_EQ(*overview.Point(10, 5), (Rgb{0, 128, 0}));
  EXPECT_EQ(*overview.Point(40, 20), (Rgb{255, 0, 0}));
  // At the boundary the halftone stretch mixes the two sides.
  const Rgb edge = *overview.Point(25, 12);
  EXPECT_NE(edge, (Rgb{0, 128, 0}));
  EXPECT_NE(edge, (Rgb{255, 0, 0}));
}

// The map views stretch a section of the background over the view: zoomed in,
// every view pixel is a background pixel; zoomed out or scrolled past the
// image, the section reaches beyond the image and that part of the view keeps
// what was there, with the image at the scale of the zoom.
TEST_F(DrawingSurfaceTest, PlainStretchOfASectionKeepsColoursAndScale) {
  const QImage source = Pattern(40, 30);  // green top-left, red bottom-right, rest brown
  const Rgb green{0, 128, 0}, red{255, 0, 0}, brown{204, 153, 102};
  struct Case {
    const char* what;
    QRect from;
    QRect to;
    std::vector<std::pair<QPoint, Rgb>> expect;
  };
  const Case cases[] = {
      {"zoom 3 at (10, 5)",
       QRect(10, 5, 20, 13),
       QRect(0, 0, 60, 39),
       {{{0, 0}, green}, {{29, 29}, green}, {{30, 29}, brown}, {{30, 30}, red}, {{59, 38}, red}, {{0, 39}, kWhite}}},
      {"zoom 1, view wider and higher than the image",
       QRect(0, 0, 60, 40),
       QRect(0, 0, 60, 40),
       {{{19, 14}, green}, {{39, 29}, red}, {{40, 29}, kWhite}, {{39, 30}, kWhite}, {{59, 39}, kWhite}}},
      {"zoom 1/2, scrolled 20 to the right",
       QRect(20, 0, 120, 80),
       QRect(0, 0, 60, 40),
       {{{0, 0}, brown}, {{9, 14}, red}, {{10, 14}, kWhite}, {{9, 15}, kWhite}}},
      {"section left of and above the image",
       QRect(-10, -10, 60, 40),
       QRect(0, 0, 60, 40),
       {{{9, 9}, kWhite}, {{10, 10}, green}, {{49, 39}, red}, {{50, 39}, kWhite}}},
      {"section wholly outside", QRect(40, 0, 60, 40), QRect(0, 0, 60, 40), {{{0, 0}, kWhite}, {{59, 39}, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    surface_.Cls();
    surface_.StretchFrom(source, c.from, c.to, StretchMode::Plain);
    for (const auto& [at, colour] : c.expect)
      EXPECT_EQ(*surface_.Point(at.x(), at.y()), colour) << at.x() << "," << at.y();
    const Histogram h = Colours(surface_);
    for (const auto& [colour, count] : h) {
      EXPECT_TRUE(colour == green || colour == red || colour == brown || colour == kWhite) << Name(colour);
    }
  }
}

// --- Japanese text ----------------------------------------------------------------------

TEST_F(DrawingSurfaceTest, JapaneseLabelsRenderWithAJapaneseFont) {
  ASSERT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) << "no font for Japanese installed";
  const QString label = QString::fromUtf8("120 分に発火");
  const QFont& font = surface_.TextFont();
  EXPECT_TRUE(QFontDatabase::families(QFontDatabase::Japanese).contains(QFontInfo(font).family()))
      << QFontInfo(font).family().toStdString();
  const QFontMetrics metrics(font);
  for (QChar c : QString::fromUtf8("分に発火避難者番号"))
    EXPECT_TRUE(metrics.inFont(c)) << static_cast<int>(c.unicode());

  EXPECT_EQ(surface_.FontSize(), 9);  // map labels are placed by the size in points
  surface_.SetPictureSize(200, 40);
  surface_.SetFontSize(18);
  EXPECT_EQ(surface_.FontSize(), 18);
  surface_.SetForeColor(kBlack);
  surface_.Text(2, 4, label.toStdString());
  Histogram h = Colours(surface_);
  EXPECT_EQ(h.size(), 2u) << "text is drawn without antialiasing";
  EXPECT_GT(h[kBlack], 150);
  // The kanji draw as different shapes, not as one replacement surface repeated.
  auto glyph = [&](const char* text) {
    DrawingSurface one;
    one.SetPictureSize(30, 30);
    one.SetFontSize(18);
    one.Text(0, 0, text);
    return one.Image();
  };
  EXPECT_NE(glyph("分"), glyph("発"));
  EXPECT_NE(glyph("発"), glyph("火"));
}

// The help pages print their titles bold and underlined, and the lines below
// plain; the drawing stays in the persistent image.
TEST_F(DrawingSurfaceTest, BoldAndUnderlinedTextDrawMoreInk) {
  auto ink = [](bool bold, bool underline) {
    DrawingSurface page;
    page.SetPictureSize(300, 40);
    page.SetFontSize(16);
    page.SetFontBold(bold);
    page.SetFontUnderline(underline);
    page.Text(4, 6, "データ作成プログラムの概要");
    page.DropOverlay();
    int count = 0, top = 40;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 300; ++x) {
        if (page.Image().pixelColor(x, y) == Qt::black) {
          ++count;
          top = std::min(top, y);
        }
      }
    }
    return std::pair{count, top};
  };
  const auto [plain, plainTop] = ink(false, false);
  const int bold = ink(true, false).first;
  const int underlined = ink(false, true).first;
  EXPECT_GT(plain, 100);
  EXPECT_GE(plainTop, 6) << "the text hangs from its top";
  EXPECT_GT(bold, plain + plain / 10);
  EXPECT_GE(underlined, plain + 200) << "an underline runs under the whole line";
}

}  // namespace
}  // namespace platform
