// A batch on a large picture is painted in bands on several threads; the
// picture must come out byte for byte as painting every shape at once does.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
#include <vector>

#include "map/district_painter.h"
#include "tests/support/gui_application.h"

namespace map {
namespace {

using common::Rgb;

constexpr int kWidth = 2400;
constexpr int kHeight = 1800;  // 4.3 million pixels: large enough for bands

// A dense synthetic district: many small buildings of 3 to 12 corners at
// fractional positions, long thin ones and blocks crossing many bands, trees.
common::DistrictTables SyntheticDistrict() {
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> x(-40, kWidth + 40), y(-40, kHeight + 40), size(2, 30), unit(0, 1);
  const char* const classes[] = {"A", "B", "L", "M", "E", "Z1", "N", "Q"};
  common::DistrictTables t;
  auto fill = [&](std::int32_t count, common::Table<std::int32_t>& n, common::Table<common::VertexRow>& xs,
                  common::Table<common::VertexRow>& ys, common::Table<std::string>* cls, double stretch) {
    for (std::int32_t k = 1; k <= count; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const int corners = 3 + static_cast<int>(unit(random) * 10);
      const double cx = x(random), cy = y(random);
      // Every 50th shape is long and thin, up to half the picture high.
      const double r = k % 50 == 0 ? size(random) * stretch : size(random);
      n[i] = corners;
      for (int v = 1; v <= corners; ++v) {
        const double a = 2 * M_PI * (v + unit(random) * 0.8) / corners;
        xs[i][static_cast<std::size_t>(v)] = cx + r * std::cos(a) * (k % 50 == 0 ? 0.05 : 1);
        ys[i][static_cast<std::size_t>(v)] = cy + r * std::sin(a);
      }
      if (cls != nullptr) (*cls)[i] = classes[k % 8];
    }
  };
  t.SizeBuildings(12000);
  t.BuildingCount = 12000;
  fill(t.BuildingCount, t.BuildingVertexCount, t.BuildingX, t.BuildingY, &t.BuildingClass, 30);
  t.SizeBlocks(400);
  t.BlockCount = 400;
  fill(t.BlockCount, t.BlockVertexCount, t.BlockX, t.BlockY, &t.BlockClass, 20);
  t.SizeTrees(600);
  t.TreeCount = 600;
  fill(t.TreeCount, t.TreeVertexCount, t.TreeX, t.TreeY, nullptr, 10);
  return t;
}

// Everything a full redraw of a map may hold: the background (a halftone
// stretch mixes colours), blocks, buildings, trees, outlines dotted and wide,
// cells and the grid, lines from corner to corner through every band, roads
// of wide round pens, circles, boxes, points and text.
void Scene(platform::DrawingSurface& s, const common::DistrictTables& t) {
  QImage small(7, 5, QImage::Format_RGB32);
  for (int py = 0; py < 5; ++py)
    for (int px = 0; px < 7; ++px) small.setPixel(px, py, qRgb(40 * px, 50 * py, 255 - 30 * px));
  s.StretchFrom(small, small.rect(), QRect(100, 50, 1500, 1300), platform::StretchMode::Halftone);
  s.StretchFrom(small, small.rect(), QRect(1700, 900, 600, 800), platform::StretchMode::Plain);
  DistrictPainter whole(s, MapTransform{});
  whole.Blocks(t);
  whole.Buildings(t, [](int k) { return k % 97 == 0; });
  whole.Trees(t);
  for (int k = 1; k <= t.BuildingCount; k += 13) {
    const Pen dotted{Rgb{200, 0, 200}, 1, platform::PenStyle::Dot};
    const Pen wide{Rgb{0, 0, 255}, 1 + k % 4, platform::PenStyle::Solid};
    whole.Building(t, k, std::nullopt, k % 2 ? dotted : wide);
  }
  DistrictPainter zoomed(s, MapTransform{1.5, 121, 33});
  zoomed.Buildings(t, [](int k) { return k % 5 != 0; });
  zoomed.Grid(CellRange{0, 40, 0, 30}, 37.5, Rgb{255, 0, 0});
  for (int i = 3; i < 60; i += 7) zoomed.Cell(i, (i * 3) % 40, 25, Rgb{255, 255, 0}, i % 2 == 0, 2);
  for (int k = 0; k < 40; ++k) {
    const double a = k * 0.157;
    whole.Line(kWidth / 2.0, kHeight / 2.0, kWidth / 2.0 + 2000 * std::cos(a), kHeight / 2.0 + 2000 * std::sin(a),
               Pen{Rgb{0, 0, 0}, 1 + k % 3, k % 4 == 0 ? platform::PenStyle::Dot : platform::PenStyle::Solid});
  }
  whole.Line(-50.5, -30.5, kWidth + 70.5, kHeight + 20.5, kBlackPen);
  whole.Line(kWidth + 3.5, -7, -9, kHeight + 1.5, kBlackPen);
  for (int k = 0; k < 300; ++k) {
    const double cx = (k * 7919) % kWidth, cy = (k * 104729) % kHeight;
    whole.Circle(cx, cy, 3 + k % 40, k % 3 ? std::optional<Rgb>(Rgb{0, 0, 255}) : std::nullopt,
                 Pen{Rgb{0, 0, 0}, 1 + k % 2});
    whole.Box(cx, cy, cx + 60, cy + 400.5, Rgb{0, 128, 128}, k % 2 == 0, 1 + k % 3);
    s.PSet(cy, cx, Rgb{255, 128, 0});
  }
  whole.Text(300, 298.5, "テスト 123", Rgb{0, 0, 0});
  whole.Polyline({{10, 1790}, {2390, 5}, {1200, 1799.5}, {5, 3}}, Pen{Rgb{128, 0, 0}, 2});
  whole.Buildings(t, [](int k) { return k % 3 != 0; });  // shapes after the text
}

TEST(BandPainting, ABatchOnALargePictureIsThePictureOfOneShapeAtATime) {
  test_support::EnsureGuiApplication();
  const common::DistrictTables t = SyntheticDistrict();
  QImage background(kWidth, kHeight, QImage::Format_RGB32);
  background.fill(QColor(230, 240, 250));
  {
    QPainter p(&background);
    p.fillRect(0, 0, kWidth / 3, kHeight, QColor(250, 250, 210));
  }
  platform::DrawingSurface one, bands;
  for (platform::DrawingSurface* s : {&one, &bands}) {
    s->SetPicture(background);
    s->SetBackColor(Rgb{255, 255, 255});
  }
  Scene(one, t);  // no batch: one painter for every shape
  QImage drawnBefore;
  {
    const platform::DrawingSurface::Batch batch(bands);
    Scene(bands, t);
    // A read inside the batch sees everything drawn so far.
    drawnBefore = bands.Image().copy();
    bands.Line(0, 900, kWidth - 1, 900, Rgb{1, 2, 3});
    EXPECT_EQ(*bands.Point(kWidth / 2, 900), (Rgb{1, 2, 3}));
    bands.Cls();  // a clear in the batch drops what it kept
    Scene(bands, t);
  }
  const QImage& a = one.Image();
  const QImage& b = bands.Image();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.format(), b.format());
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    const auto* rc = reinterpret_cast<const QRgb*>(drawnBefore.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (ra[x] == rb[x] && ra[x] == rc[x]) continue;
      if (differing++ == 0) firstX = x, firstY = y;
    }
  }
  EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
  // The background is still the picture's own: the bands drew on a copy.
  EXPECT_EQ(bands.Picture(), background);
}

}  // namespace
}  // namespace map
