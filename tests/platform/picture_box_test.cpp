#include "platform/picture_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/platform/qt_app.h"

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

Histogram Colours(const PictureBox& box) {
  Histogram h;
  for (int y = 0; y < box.PictureHeight(); ++y) {
    for (int x = 0; x < box.PictureWidth(); ++x) ++h[*box.Point(x, y)];
  }
  return h;
}

std::string Name(Rgb c) {
  return "RGB(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class PictureBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform_test::EnsureApp(); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varmo_picture_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    box_.SetPictureSize(60, 40);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  PictureBox box_;
};

// The map windows pick by the exact colour under the mouse and count pixels of
// the class colours, so a fill must leave exactly its colour: no antialiasing,
// no blending at slanted edges.
TEST_F(PictureBoxTest, FillsAreExactlyTheClassColours) {
  const Rgb colours[] = {common::ClassColour::A, common::ClassColour::B, common::ClassColour::L,
                         common::ClassColour::M, common::ClassColour::E, common::ClassColour::Z,
                         common::ClassColour::C, common::ClassColour::D, common::MapColour::FireStartOther};
  const std::vector<QPointF> slanted{{3, 2}, {55, 7}, {41, 37}, {9, 30}};
  for (Rgb colour : colours) {
    SCOPED_TRACE(Name(colour));
    box_.Cls();
    box_.SetFillStyle(FillStyle::Solid);
    box_.SetFillColor(colour);
    box_.SetForeColor(kBlack);
    box_.Polygon(slanted);
    box_.Circle(50, 30, 6.5, colour);
    Histogram h = Colours(box_);
    EXPECT_EQ(h.size(), 3u) << "only background, outline and fill may appear";
    EXPECT_GT(h[colour], 900);
    EXPECT_GT(h[kBlack], 50);
    EXPECT_EQ(*box_.Point(30, 20), colour);
  }
}

// Stored outlines hold fractional vertices; they are rounded halves to even, and
// vertices of corrupt data far off the picture or not numbers draw no harm.
TEST_F(PictureBoxTest, PolygonsThroughFractionalVerticesRoundHalvesToEven) {
  box_.SetFillStyle(FillStyle::Solid);
  box_.SetFillColor(common::ClassColour::L);
  box_.SetForeColor(common::ClassColour::L);
  box_.Polygon(std::vector<QPointF>{{0.5, 0.5}, {10.5, 0.5}, {10.5, 10.5}, {0.5, 10.5}});
  EXPECT_EQ(Colours(box_)[common::ClassColour::L], 11 * 11);
  EXPECT_EQ(*box_.Point(0, 0), common::ClassColour::L);
  EXPECT_EQ(*box_.Point(11, 11), kWhite);
  box_.Polyline(std::vector<QPointF>{{20.5, 30}, {21.5, 30}});
  EXPECT_EQ(*box_.Point(20, 30), common::ClassColour::L);
  EXPECT_EQ(*box_.Point(22, 30), common::ClassColour::L);
  EXPECT_EQ(*box_.Point(23, 30), kWhite);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  box_.Polygon(std::vector<QPointF>{{1e300, 5}, {nan, -1e300}, {-inf, 40}});
  box_.Polyline(std::vector<QPointF>{{-1e12, 35}, {1e12, 35}});
  EXPECT_EQ(*box_.Point(59, 35), common::ClassColour::L);
}

TEST_F(PictureBoxTest, CellRectanglesIncludeBothCorners) {
  box_.Box(0, 0, 20, 20, common::ClassColour::L, true);  // filled cell of side 20
  Histogram h = Colours(box_);
  EXPECT_EQ(h[common::ClassColour::L], 21 * 21);
  EXPECT_EQ(*box_.Point(20, 20), common::ClassColour::L);
  EXPECT_EQ(*box_.Point(21, 20), kWhite);

  box_.Cls();
  box_.Box(20, 20, 10, 10, common::MapColour::Arrival, false);  // outline, corners given in reverse
  h = Colours(box_);
  EXPECT_EQ(h[common::MapColour::Arrival], 4 * 10);
  EXPECT_EQ(*box_.Point(10, 10), common::MapColour::Arrival);
  EXPECT_EQ(*box_.Point(20, 20), common::MapColour::Arrival);
  EXPECT_EQ(*box_.Point(15, 15), kWhite);  // transparent fill by default
}

TEST_F(PictureBoxTest, PensAndHatchKeepTheirColours) {
  box_.SetForeColor(common::MapColour::ChangedOutline);
  box_.SetDrawStyle(PenStyle::Dot);
  box_.Polyline({{2, 2}, {50, 2}, {50, 30}});
  box_.SetDrawStyle(PenStyle::Solid);
  box_.SetDrawWidth(3);
  box_.Line(5, 35, 40, 20, common::MapColour::RoadLine);
  box_.SetDrawWidth(1);
  box_.SetFillStyle(FillStyle::DiagonalCross);
  box_.SetFillColor(common::MapColour::MarkedCell);
  box_.Box(10, 8, 30, 18, kBlack, false);
  box_.PSet(58, 38, common::MapColour::EvacueeNumber);
  Histogram h = Colours(box_);
  EXPECT_EQ(h.size(), 5u);
  EXPECT_GT(h[common::MapColour::ChangedOutline], 20);
  EXPECT_LT(h[common::MapColour::ChangedOutline], 76) << "a dotted line leaves gaps";
  EXPECT_GT(h[common::MapColour::RoadLine], 80);
  EXPECT_GT(h[common::MapColour::MarkedCell], 20);
  EXPECT_LT(h[common::MapColour::MarkedCell], 19 * 9) << "hatching is not a solid fill";
}

// A dotted style left set from an outline must not break up a wider pen: the
// old control drew every pen wider than one pixel solid.
TEST_F(PictureBoxTest, DottedStyleIsSolidAboveOnePixel) {
  box_.SetDrawStyle(PenStyle::Dot);
  box_.SetDrawWidth(3);
  box_.Box(10, 10, 30, 30, common::MapColour::Arrival, false);
  for (int x = 10; x <= 30; ++x) EXPECT_EQ(*box_.Point(x, 10), common::MapColour::Arrival) << x;
  box_.SetDrawWidth(1);
  box_.Line(0, 35, 59, 35, kBlack);
  EXPECT_LT(Colours(box_)[kBlack], 40) << "a one-pixel dotted line leaves gaps";
}

TEST_F(PictureBoxTest, PointSeesTheOverlayUntilTheNextRefresh) {
  box_.Box(0, 0, 59, 39, common::ClassColour::A, true);  // persistent
  box_.SetAutoRedraw(false);
  box_.Box(10, 10, 20, 20, common::MapColour::MarkedCell, true);  // overlay
  EXPECT_EQ(*box_.Point(15, 15), common::MapColour::MarkedCell);
  EXPECT_EQ(*box_.Point(30, 15), common::ClassColour::A);
  EXPECT_EQ(box_.Image().pixelColor(15, 15), QColor(204, 153, 102)) << "overlay must not reach the image";
  EXPECT_EQ(box_.ComposedImage().pixelColor(15, 15), QColor(0, 0, 255));

  box_.Refresh();
  EXPECT_EQ(*box_.Point(15, 15), common::ClassColour::A);

  // Drawing with AutoRedraw on stays across refreshes; Cls with it off only drops the overlay.
  box_.Box(30, 30, 35, 35, kBlack, true);
  box_.SetAutoRedraw(true);
  box_.Box(40, 30, 45, 35, kBlack, true);
  box_.SetAutoRedraw(false);
  box_.Cls();
  box_.Refresh();
  EXPECT_EQ(*box_.Point(32, 32), common::ClassColour::A);
  EXPECT_EQ(*box_.Point(42, 32), kBlack);
}

TEST_F(PictureBoxTest, RefreshRunsThePaintHandlerOnlyWithAutoRedrawOff) {
  int paints = 0;
  box_.Paint = [&] {
    ++paints;
    box_.Box(5, 5, 8, 8, common::MapColour::FireStartCurrent, true);
    box_.Refresh();  // nested refresh from the handler is ignored
  };
  box_.Refresh();
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(*box_.Point(6, 6), kWhite);

  box_.SetAutoRedraw(false);
  box_.Refresh();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(*box_.Point(6, 6), common::MapColour::FireStartCurrent);
  EXPECT_EQ(box_.Image().pixelColor(6, 6), QColor(Qt::white)) << "the paint layer is not persistent";
}

TEST_F(PictureBoxTest, PointOutsideThePictureIsEmpty) {
  EXPECT_FALSE(box_.Point(-1, 0).has_value());
  EXPECT_FALSE(box_.Point(60, 0).has_value());
  EXPECT_FALSE(box_.Point(0, 39.6).has_value());  // rounds to 40
  EXPECT_TRUE(box_.Point(59.4, 39.4).has_value());
  PictureBox empty;
  EXPECT_FALSE(empty.Point(0, 0).has_value());
  empty.Box(0, 0, 5, 5, kBlack, true);  // drawing on an empty box does nothing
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

TEST_F(PictureBoxTest, BackgroundLoadsFromEveryPictureFormat) {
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
    PictureBox box;
    box.Box(0, 0, 10, 10, kBlack, true);
    box.LoadPicture(path);
    EXPECT_EQ(box.PictureWidth(), 32);
    EXPECT_EQ(box.PictureHeight(), 24);
    EXPECT_TRUE(Near(*box.Point(4, 4), QColor(0, 128, 0), c.tolerance));
    EXPECT_TRUE(Near(*box.Point(28, 4), QColor(204, 153, 102), c.tolerance));
    EXPECT_TRUE(Near(*box.Point(28, 20), QColor(255, 0, 0), c.tolerance));
    // Cls brings the picture back.
    box.Box(0, 0, 31, 23, kBlack, true);
    box.Cls();
    EXPECT_TRUE(Near(*box.Point(28, 20), QColor(255, 0, 0), c.tolerance));
  }
}

TEST_F(PictureBoxTest, AFileThatIsNotAPictureLeavesTheBoxUnchanged) {
  box_.Box(0, 0, 5, 5, common::ClassColour::M, true);
  const fs::path bad = dir_ / "背景.jpg";
  AtomicWriteFile(bad, "\"not\",\"a picture\"\r\n");
  EXPECT_THROW(box_.LoadPicture(bad), FileError);
  EXPECT_THROW(box_.LoadPicture(dir_ / "missing.png"), FileError);
  const fs::path truncated = dir_ / "half.png";
  ASSERT_TRUE(Pattern(32, 24).save(QString::fromStdString(PathText(truncated)), "PNG"));
  AtomicWriteFile(truncated, ReadWholeFile(truncated).substr(0, 40));
  EXPECT_THROW(box_.LoadPicture(truncated), FileError);
  // A named pipe would block a reader until someone writes to it.
  const fs::path pipe = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THROW(box_.LoadPicture(pipe), FileError);
  EXPECT_THROW(box_.LoadPicture(dir_), FileError);
  // A file of gigabytes that is no picture fails at its header, without being read whole.
  const fs::path huge = dir_ / "huge.bmp";
  AtomicWriteFile(huge, "BM");
  fs::resize_file(huge, std::uintmax_t{3} << 30);
  EXPECT_THROW(box_.LoadPicture(huge), FileError);
  EXPECT_EQ(box_.PictureWidth(), 60);
  EXPECT_EQ(*box_.Point(2, 2), common::ClassColour::M);
}

// Aerial photos can be larger than the image reader allows by default (128 MB
// decoded); one beyond any district map is still refused before it is decoded.
TEST_F(PictureBoxTest, LargePicturesLoadAndAbsurdOnesAreRefused) {
  const fs::path large = dir_ / "航空写真.png";
  QImage photo(5800, 5800, QImage::Format_RGB32);  // 134 MB decoded
  photo.fill(QColor(0, 128, 0));
  ASSERT_TRUE(photo.save(QString::fromStdString(PathText(large)), "PNG", 0));
  photo = QImage();
  box_.LoadPicture(large);
  EXPECT_EQ(box_.PictureWidth(), 5800);
  EXPECT_EQ(*box_.Point(5799, 5799), (Rgb{0, 128, 0}));

  // A png whose header claims 100000 x 100000 pixels (40 GB decoded).
  box_.SetPictureSize(60, 40);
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
  EXPECT_THROW(box_.LoadPicture(dir_ / "claims.png"), FileError);
  EXPECT_EQ(box_.PictureWidth(), 60);
}

TEST_F(PictureBoxTest, SavesTheImageAsJpegWithQualityAndAsBmp) {
  // A noisy picture, so the quality shows in the size.
  box_.SetPictureSize(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      box_.PSet(x, y,
                Rgb{static_cast<std::uint8_t>(x * 37 % 256), static_cast<std::uint8_t>(y * 91 % 256),
                    static_cast<std::uint8_t>((x * y) % 256)});
    }
  }
  box_.SetAutoRedraw(false);
  box_.Box(0, 0, 63, 47, kBlack, true);  // the overlay is not saved

  auto save = [&](const char* name, int quality) {
    box_.SaveJpeg(dir_ / name, quality);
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

  box_.SaveBmp(dir_ / "net.bmp");
  const std::string bmp = ReadWholeFile(dir_ / "net.bmp");
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  ASSERT_TRUE(back.loadFromData(QByteArray::fromStdString(bmp)));
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), box_.Image());

  // A failed save names the file and leaves no partial file.
  EXPECT_THROW(box_.SaveJpeg(dir_ / "no" / "pic.jpg", 1), FileError);
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(PictureBoxTest, HalftoneStretchShrinksAnotherPicturesImage) {
  PictureBox map;
  map.SetPicture(Pattern(200, 100));
  map.SetAutoRedraw(false);
  map.Box(0, 0, 199, 99, kBlack, true);  // paint layer of the map: never copied
  PictureBox overview;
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
TEST_F(PictureBoxTest, PlainStretchOfASectionKeepsColoursAndScale) {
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
    box_.Cls();
    box_.StretchFrom(source, c.from, c.to, StretchMode::Plain);
    for (const auto& [at, colour] : c.expect) EXPECT_EQ(*box_.Point(at.x(), at.y()), colour) << at.x() << "," << at.y();
    const Histogram h = Colours(box_);
    for (const auto& [colour, count] : h) {
      EXPECT_TRUE(colour == green || colour == red || colour == brown || colour == kWhite) << Name(colour);
    }
  }
}

TEST_F(PictureBoxTest, ResizeKeepsWhatWasDrawn) {
  box_.Box(0, 0, 9, 9, common::ClassColour::B, true);
  box_.SetPictureSize(100, 80);
  EXPECT_EQ(box_.width(), 100);
  EXPECT_EQ(*box_.Point(5, 5), common::ClassColour::B);
  EXPECT_EQ(*box_.Point(90, 70), kWhite);
  box_.SetPictureSize(5, 5);
  EXPECT_EQ(*box_.Point(4, 4), common::ClassColour::B);
  EXPECT_FALSE(box_.Point(5, 5).has_value());
}

// The map views measure their pictures with a 2-pixel frame on each side: an
// image 396 pixels wide gives a holder 400 wide.
TEST_F(PictureBoxTest, TheFrameAddsTwoPixelsOnEachSideOutsideThePicture) {
  EXPECT_EQ(box_.OuterWidth(), 60);
  box_.SetBorder(true);
  EXPECT_EQ(box_.OuterWidth(), 64);
  EXPECT_EQ(box_.OuterHeight(), 44);
  EXPECT_EQ(box_.width(), 64);
  box_.SetPicture(Pattern(396, 300));
  EXPECT_EQ(box_.PictureWidth(), 396);
  EXPECT_EQ(box_.OuterWidth(), 400);
  EXPECT_EQ(box_.OuterHeight(), 304);
  EXPECT_EQ(box_.height(), 304);
  EXPECT_EQ(*box_.Point(0, 0), (Rgb{0, 128, 0})) << "pixel (0, 0) is the picture's, not the frame's";
  box_.SaveBmp(dir_ / "holder.bmp");
  EXPECT_EQ(QImage(QString::fromStdString(PathText(dir_ / "holder.bmp"))).size(), QSize(396, 300));
  box_.SetBorder(false);
  EXPECT_EQ(box_.OuterWidth(), 396);
}

// --- Japanese text ----------------------------------------------------------------------

TEST_F(PictureBoxTest, JapaneseLabelsRenderWithAJapaneseFont) {
  ASSERT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) << "no font for Japanese installed";
  const QString label = QString::fromUtf8("120 分に発火");
  const QFont& font = box_.TextFont();
  EXPECT_TRUE(QFontDatabase::families(QFontDatabase::Japanese).contains(QFontInfo(font).family()))
      << QFontInfo(font).family().toStdString();
  const QFontMetrics metrics(font);
  for (QChar c : QString::fromUtf8("分に発火避難者番号"))
    EXPECT_TRUE(metrics.inFont(c)) << static_cast<int>(c.unicode());

  EXPECT_EQ(box_.FontSize(), 9);  // map labels are placed by the size in points
  box_.SetPictureSize(200, 40);
  box_.SetFontSize(18);
  EXPECT_EQ(box_.FontSize(), 18);
  box_.SetForeColor(kBlack);
  box_.Text(2, 4, label.toStdString());
  Histogram h = Colours(box_);
  EXPECT_EQ(h.size(), 2u) << "text is drawn without antialiasing";
  EXPECT_GT(h[kBlack], 150);
  // The kanji draw as different shapes, not as one replacement box repeated.
  auto glyph = [&](const char* text) {
    PictureBox one;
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
TEST_F(PictureBoxTest, BoldAndUnderlinedTextDrawMoreInk) {
  auto ink = [](bool bold, bool underline) {
    PictureBox page;
    page.SetPictureSize(300, 40);
    page.SetFontSize(16);
    page.SetFontBold(bold);
    page.SetFontUnderline(underline);
    page.Text(4, 6, "データ作成プログラムの概要");
    page.Refresh();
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

// --- mouse ----------------------------------------------------------------------------

class PictureBoxMouseTest : public PictureBoxTest {
 protected:
  void SetUp() override {
    PictureBoxTest::SetUp();
    auto record = [this](const char* name) {
      return [this, name](const MouseArgs& a) {
        log_.push_back(std::string(name) + "(" + std::to_string(a.button) + "," + std::to_string(a.shift) + "," +
                       std::to_string(static_cast<int>(a.x)) + "," + std::to_string(static_cast<int>(a.y)) + ")");
      };
    };
    box_.MouseDown = record("Down");
    box_.MouseMove = record("Move");
    box_.MouseUp = record("Up");
    box_.Click = [this] { log_.push_back("Click"); };
    box_.DblClick = [this] { log_.push_back("DblClick"); };
  }

  void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), box_.mapToGlobal(QPointF(at)), button, held, modifiers);
    QApplication::sendEvent(&box_, &event);
  }

  std::vector<std::string> log_;
};

TEST_F(PictureBoxMouseTest, ClickComesAsDownUpClick) {
  Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {12, 7});
  Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {13, 8});
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {13, 8});
  Send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {20, 9});
  EXPECT_EQ(log_,
            (std::vector<std::string>{"Down(1,0,12,7)", "Move(1,0,13,8)", "Up(1,0,13,8)", "Click", "Move(0,0,20,9)"}));
}

TEST_F(PictureBoxMouseTest, ButtonsAndKeysAreBits) {
  Send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {1, 2}, Qt::ShiftModifier);
  Send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {1, 2}, Qt::ControlModifier | Qt::AltModifier);
  Send(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {3, 4},
       Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  Send(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, {3, 4});
  EXPECT_EQ(log_, (std::vector<std::string>{"Down(2,1,1,2)", "Up(2,6,1,2)", "Click", "Down(4,7,3,4)", "Up(4,0,3,4)"}))
      << "the middle button brings no Click";
}

TEST_F(PictureBoxMouseTest, DoubleClickComesAsDownUpClickDblClickUp) {
  // What Qt delivers for a double click: press, release, double click, release.
  Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {30, 20});
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {30, 20});
  Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {30, 20});
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {30, 20});
  // The next press is an ordinary click again.
  Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {31, 21});
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {31, 21});
  EXPECT_EQ(log_, (std::vector<std::string>{"Down(1,0,30,20)", "Up(1,0,30,20)", "Click", "DblClick", "Up(1,0,30,20)",
                                            "Down(1,0,31,21)", "Up(1,0,31,21)", "Click"}));
}

// Mouse positions are picture pixels inside the frame; the frame itself is no
// part of the picture and brings no events, unless the mouse was pressed on the
// picture and is dragged there.
TEST_F(PictureBoxMouseTest, TheFrameBringsNoEventsAndPositionsAreInsideIt) {
  box_.SetBorder(true);
  Send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {1, 1});
  Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {1, 30});
  Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {5, 30});
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 30});
  Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {63, 43});
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {63, 43});
  EXPECT_TRUE(log_.empty()) << log_.front();

  Send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {2, 2});
  Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {61, 41});
  Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {63, 43});
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {63, 43});
  EXPECT_EQ(log_, (std::vector<std::string>{"Move(0,0,0,0)", "Down(1,0,59,39)", "Move(1,0,61,41)", "Up(1,0,61,41)"}))
      << "a release over the frame brings no Click";
}

}  // namespace
}  // namespace platform
