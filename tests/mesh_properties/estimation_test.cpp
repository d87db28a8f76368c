#include "mesh_properties/estimation.h"

#include <gtest/gtest.h>

#include <QColor>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/codes.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "platform/pictures/drawing_surface.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/temp_folder.h"

namespace mesh_properties {
namespace {

using common::DistrictTables;

TEST(ClassifyCell, WorkedFigures) {
  struct Case {
    KeyCounts counts;
    float s;
    std::string cls;
    double coverage, a, b, c;
  } cases[] = {
      {{0, 0, 441, 0}, 20, "L", 1.102, 0.1, 0.8, 0.1},  // whole cell, s + 1 pixels a side; 1102.5 to even
      {{1, 0, 0, 0}, 50, "N", 0, 0, 0, 0},              // 0.4 per mille rounds to 0
      {{0, 0, 0, 0}, 20, "N", 0, 0, 0, 0},
      {{200, 0, 200, 0}, 20, "E", 1, 0.5, 0.45, 0.05},
      {{100, 100, 100, 0}, 20, "E", 0.75, 0.333, 0.367, 0.3},
      {{30, 0, 0, 0}, 20, "A", 0.075, 0.9, 0.1, 0},
      {{0, 30, 0, 0}, 20, "B", 0.075, 0, 0.2, 0.8},
      {{0, 0, 0, 3}, 20, "M", 0.008, 0, 0.35, 0.65},  // 7.5 per mille to even
  };
  for (const Case& c : cases) {
    const CellEstimate e = ClassifyCell(c.counts, c.s);
    EXPECT_EQ(e.cls, c.cls) << c.counts.a << "/" << c.counts.b << "/" << c.counts.l << "/" << c.counts.m;
    EXPECT_DOUBLE_EQ(e.coverage, c.coverage) << c.cls;
    EXPECT_DOUBLE_EQ(e.rateA, c.a) << c.cls;
    EXPECT_DOUBLE_EQ(e.rateB, c.b) << c.cls;
    EXPECT_DOUBLE_EQ(e.rateC, c.c) << c.cls;
  }
}

TEST(MeshLayout, CountsTheGridValuesThatDoNotExceedTheHolder) {
  EXPECT_EQ(MeshLayout(400, 400, 20), (MeshGridSize{21, 21}));
  EXPECT_EQ(MeshLayout(399, 41, 20), (MeshGridSize{20, 3}));
  EXPECT_EQ(MeshLayoutForImage(396, 96, 2, 10), (MeshGridSize{21, 6}));  // holder 400 x 100
  EXPECT_THROW(MeshLayout(400, 400, 0), EstimationError);
}

DistrictTables Buildings(const std::vector<std::pair<std::string, std::vector<QPointF>>>& list) {
  DistrictTables t;
  t.BuildingCount = static_cast<int>(list.size());
  common::SizeTable(t.BuildingVertexCount, list.size());
  common::SizeTable(t.BuildingX, list.size(), common::VertexRow{});
  common::SizeTable(t.BuildingY, list.size(), common::VertexRow{});
  common::SizeTable(t.BuildingClass, list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    t.BuildingClass[k + 1] = list[k].first;
    t.BuildingVertexCount[k + 1] = static_cast<int>(list[k].second.size());
    for (std::size_t v = 0; v < list[k].second.size(); ++v) {
      t.BuildingX[k + 1][v + 1] = list[k].second[v].x();
      t.BuildingY[k + 1][v + 1] = list[k].second[v].y();
    }
  }
  return t;
}

std::vector<QPointF> Rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

QImage Background(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(250, 250, 245));
  return img;
}

TEST(Estimation, CountsTheRenderedDistrictCellByCell) {
  // 2 px/m, 10 m cells: c = 20. Image 96 x 76, holder 100 x 80: 6 x 5 cells.
  QImage bg = Background(96, 76);
  const auto a = common::ClassColour::A;
  for (int x = 2; x < 7; ++x)
    for (int y = 2; y < 7; ++y) bg.setPixel(x, y, qRgb(a.r, a.g, a.b));  // key colour in the picture itself
  DistrictTables t = Buildings({
      {"L", Rect(15, 15, 45, 45)},  // covers cell (2, 2) entirely
      {"L", Rect(55, 15, 85, 45)},  // painted over by the next one
      {"B", Rect(55, 15, 85, 45)},
      {"M", Rect(22, 42, 38, 58)},  // inside cell (2, 3), its outline black
  });
  EstimateMeshClassesByPixels(t, bg, 2, 10);
  EXPECT_EQ(t.MeshWidth, 10);
  EXPECT_EQ(t.MeshColumns, 6);
  EXPECT_EQ(t.MeshRows, 5);
  EXPECT_EQ(t.MeshClass(2, 2), "L");
  EXPECT_DOUBLE_EQ(t.MeshCoverage(2, 2), 1.102);
  EXPECT_EQ(t.MeshRateB(2, 2), 0.8);
  EXPECT_EQ(t.MeshClass(4, 2), "B");
  EXPECT_EQ(t.MeshClass(2, 3), "E");  // the L building's edge and the M building
  EXPECT_EQ(t.MeshClass(1, 1), "E");  // picture pixels of the "A" colour count
  EXPECT_EQ(t.MeshClass(6, 1), "N");  // beyond the image
  EXPECT_EQ(t.MeshCoverage(6, 1), 0);
  EXPECT_EQ(t.MeshClass(0, 0), "");

  // A lone building: 15 x 15 fill pixels inside its black outline.
  DistrictTables lone = Buildings({{"M", Rect(22, 42, 38, 58)}});
  EstimateMeshClassesByPixels(lone, Background(96, 76), 2, 10);
  EXPECT_EQ(lone.MeshClass(2, 3), "M");
  EXPECT_DOUBLE_EQ(lone.MeshCoverage(2, 3), 0.562);  // 225 / 400, 562.5 to even
}

TEST(Estimation, CountsAtTheZoomGivenAndNotByTiles) {
  // At zoom 2 the cell side is 40 view pixels and the window 41.
  DistrictTables t = Buildings({{"L", Rect(15, 15, 45, 45)}});
  EstimateMeshClassesByPixels(t, Background(96, 76), 2, 10, {2.0f, std::int64_t{1} << 23, {}});
  EXPECT_DOUBLE_EQ(t.MeshCoverage(2, 2), 1.051);  // 1681 / 1600

  // Random buildings counted in one piece and cell by cell give the same tables.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 300), size(3, 40);
  const char* classes[] = {"A", "B", "L", "M"};
  std::vector<std::pair<std::string, std::vector<QPointF>>> list;
  for (int k = 0; k < 150; ++k) {
    const double x = pos(rng), y = pos(rng) * 0.7;
    list.push_back({classes[k % 4], {{x, y}, {x + size(rng), y + 3}, {x + 4, y + size(rng)}}});
  }
  for (float zoom : {1.0f, 2.0f, 0.5f}) {
    DistrictTables whole = Buildings(list), tiled = Buildings(list);
    int calls = 0;
    EstimateMeshClassesByPixels(whole, Background(300, 210), 1, 10, {zoom, std::int64_t{1} << 30, {}});
    EstimateMeshClassesByPixels(tiled, Background(300, 210), 1, 10,
                                {zoom, 1, [&](std::int64_t done, std::int64_t total) {
                                   ++calls;
                                   EXPECT_LE(done, total);
                                 }});
    EXPECT_EQ(calls, tiled.MeshColumns * tiled.MeshRows);
    EXPECT_EQ(whole.MeshClass, tiled.MeshClass) << zoom;
    EXPECT_EQ(whole.MeshCoverage, tiled.MeshCoverage) << zoom;
    EXPECT_EQ(whole.MeshRateB, tiled.MeshRateB) << zoom;
  }
}

// What the estimation counts is what a map view shows: the counting render and
// a view drawing the buildings through the map painter give the same pixels at
// every zoom, with vertices at half pixels (where rounding could part them).
TEST(Estimation, ABuildingDrawnByTheViewAndByTheCountingRenderIsTheSamePixels) {
  const DistrictTables t = Buildings({
      {"A", {{10.5, 8.5}, {47.25, 11.5}, {40.5, 38.75}, {12.5, 30.5}}},
      {"L", {{30.5, 20.5}, {70.5, 22.5}, {66.25, 52.5}, {50.5, 60.5}, {35.75, 45.5}}},  // over the first
      {"B", {{60, 5}, {88.5, 5}, {88.5, 18.5}, {60, 18.5}}},
      {"N", {{5.5, 50.5}, {25.5, 48.5}, {20.5, 66.5}}},  // no class colour: green
  });
  const QImage background = Background(96, 76);
  for (float zoom : {1.0f, 2.0f, 3.0f, 1.0f / 3.0f}) {
    SCOPED_TRACE(zoom);
    const int w = static_cast<int>(96 * zoom) + 2, h = static_cast<int>(76 * zoom) + 2;
    platform::DrawingSurface view;
    view.SetBackColor(common::Rgb{250, 250, 245});
    view.SetPictureSize(w, h);
    map::DistrictPainter(view, map::MapTransform{zoom}).Buildings(t);

    const QImage counted = RenderDistrict(background, t, zoom, QRect(0, 0, w, h));
    ASSERT_EQ(counted.size(), view.Image().size());
    int differing = 0, keyPixels = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (x < background.width() * zoom && y < background.height() * zoom) {
          differing += counted.pixel(x, y) != view.Image().pixel(x, y);
        }
        keyPixels += counted.pixel(x, y) != qRgb(250, 250, 245) && counted.pixel(x, y) != qRgb(255, 255, 255);
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(keyPixels, 300 * zoom * zoom);

    // A rendering from another origin (as the estimation's tiles are made,
    // taking in whole buildings) keeps every pixel in its place.
    const QRect wider(-7, -5, w + 7, h + 5);
    EXPECT_EQ(RenderDistrict(background, t, zoom, wider).copy(7, 5, w, h), counted);
  }
}

TEST(CountKeyPixels, CountsOnlyTheCellsOfItsTable) {
  // A 30 x 30 view all "L", cells of 10 pixels: asked for cells 0..5 of a
  // 2 x 2 table, it counts cells 1..2 (11 x 11 pixels each) and nothing else.
  const auto l = common::ClassColour::L;
  QImage view(30, 30, QImage::Format_RGB32);
  view.fill(QColor(l.r, l.g, l.b));
  common::CellGrid<KeyCounts> counts(2, 2);
  CountKeyPixels(view, 0, 0, 10, 0, 5, 0, 5, counts);
  EXPECT_EQ(counts(2, 2).l, 121);
  EXPECT_EQ(counts(0, 0).l, 0);
}

TEST(Estimation, RefusesBadInputAndLeavesTheTablesAlone) {
  DistrictTables t = Buildings({{"L", Rect(15, 15, 45, 45)}});
  t.MeshWidth = 7;
  EXPECT_THROW(EstimateMeshClassesByPixels(t, QImage(), 2, 10), EstimationError);
  EXPECT_THROW(EstimateMeshClassesByPixels(t, Background(10, 10), 0, 10), EstimationError);
  EXPECT_THROW(EstimateMeshClassesByPixels(t, Background(10, 10), 2, 0), EstimationError);
  EXPECT_THROW(EstimateMeshClassesByPixels(t, Background(10, 10), 2, 10, {0.0f, 1, {}}), EstimationError);
  EXPECT_THROW(EstimateMeshClassesByPixels(t, Background(10, 10), 30000, 100000), EstimationError);  // side > 32 bits
  EXPECT_EQ(t.MeshWidth, 7);
  EXPECT_TRUE(t.MeshClass.Empty());
}

TEST(Estimation, DeletesTheDerivedFilesAndWritesLayoutAndProperties) {
  const test_support::TempFolder temp;
  const std::filesystem::path& dir = temp.Path();
  for (int code : {2, 3, 4, 6, 8}) std::ofstream(store::DataFilePath(dir, common::ToDataFileCode(code))) << "x";
  DeleteFilesDerivedAfterStep4(dir);
  for (int code : {1, 3, 4, 5, 6, 7, 8})
    EXPECT_FALSE(std::filesystem::exists(store::DataFilePath(dir, common::ToDataFileCode(code))));
  EXPECT_TRUE(
      std::filesystem::exists(store::DataFilePath(dir, common::DataFileCode::File_Buildings)));  // the buildings stay

  DistrictTables t = Buildings({{"L", Rect(15, 15, 45, 45)}});
  EstimateMeshClassesByPixels(t, Background(36, 36), 2, 10);
  WriteMeshPropertyFiles(dir, t);
  DistrictTables back;
  store::LoadTableFile(dir, common::DataFileCode::File_MeshLayout, back, store::FormatOptions::DataProgram());
  store::LoadTableFile(dir, common::DataFileCode::File_MeshProperties, back, store::FormatOptions::DataProgram());
  EXPECT_EQ(back.MeshColumns, 3);
  EXPECT_EQ(back.MeshClass, t.MeshClass);
  EXPECT_EQ(back.MeshCoverage, t.MeshCoverage);
}

}  // namespace
}  // namespace mesh_properties
