/*
 * Checks the sample district generator. The first test draws a district with default options and
 * checks each building outline: 3 to 25 corners, all inside the picture, and a clockwise direction
 * on screen. It also checks the mix of concave shapes and classes, and that a second draw with the
 * same options matches. The second test checks that a palette background, written as indexed PNG,
 * holds the drawn picture's exact colours.
 */
#include "tools/sample_district.h"

#include <gtest/gtest.h>

#include <QImage>
#include <map>

#include "tests/support/temp_folder.h"

namespace {

// Twice the shoelace area over corners 1..n, with the last corner wrapping to the first; y grows
// downward, so positive means clockwise on screen. Example: (0,0),(1,0),(1,1) sums 0 + 1 + 0 = 1.
double SignedArea2(const common::DistrictTables& t, int k) {
  const int n = t.BuildingVertexCount[k];
  double s = 0;
  for (int v = 1; v <= n; ++v) {
    const int w = v == n ? 1 : v + 1;
    s += t.BuildingX[k][v] * t.BuildingY[k][w] - t.BuildingX[k][w] * t.BuildingY[k][v];
  }
  return s;
}

// The cross product of the incoming and outgoing edges at each corner, with u and w wrapping at
// the ends; a convex outline never goes negative.
bool Concave(const common::DistrictTables& t, int k) {
  const int n = t.BuildingVertexCount[k];
  for (int v = 1; v <= n; ++v) {
    const int u = v == 1 ? n : v - 1, w = v == n ? 1 : v + 1;
    const double cross = (t.BuildingX[k][v] - t.BuildingX[k][u]) * (t.BuildingY[k][w] - t.BuildingY[k][v]) -
                         (t.BuildingY[k][v] - t.BuildingY[k][u]) * (t.BuildingX[k][w] - t.BuildingX[k][v]);
    if (cross < 0) return true;  // a left turn on a clockwise outline
  }
  return false;
}

TEST(SampleDistrict, OutlinesAreClockwiseInsideThePictureAndMostlyWood) {
  tools::SampleOptions o;
  const tools::SampleDistrict d = tools::DrawDistrict(o);
  const common::DistrictTables& t = d.tables;
  // Some buildings may be dropped, but at least nine tenths of those asked for are kept.
  ASSERT_GT(t.BuildingCount, o.buildings * 9 / 10);
  ASSERT_LE(t.BuildingCount, o.buildings);
  EXPECT_EQ(d.picture.size(), QSize(o.width, o.height));
  std::map<std::string, int> classes;
  int concave = 0;
  for (int k = 1; k <= t.BuildingCount; ++k) {
    const int n = t.BuildingVertexCount[k];
    ASSERT_GE(n, 3);
    ASSERT_LE(n, 25);
    EXPECT_GT(SignedArea2(t, k), 0) << "building " << k << " runs clockwise on screen";
    for (int v = 1; v <= n; ++v) {
      ASSERT_GE(t.BuildingX[k][v], 0);
      ASSERT_LT(t.BuildingX[k][v], o.width);
      ASSERT_GE(t.BuildingY[k][v], 0);
      ASSERT_LT(t.BuildingY[k][v], o.height);
    }
    ++classes[t.BuildingClass[k]];
    concave += Concave(t, k) ? 1 : 0;
  }
  EXPECT_GT(concave, t.BuildingCount / 5);
  EXPECT_GT(classes["A"] + classes["L"], t.BuildingCount * 7 / 10);
  EXPECT_GT(classes["B"], 0);
  EXPECT_GT(classes["M"], 0);

  // The same seed and size give the same district.
  const tools::SampleDistrict again = tools::DrawDistrict(o);
  EXPECT_EQ(again.picture, d.picture);
  EXPECT_EQ(again.tables.BuildingX, t.BuildingX);
  EXPECT_EQ(again.tables.BuildingClass, t.BuildingClass);
}

// A palette background holds the picture's own pixels: its few colours fit
// the table exactly.
TEST(SampleDistrict, APaletteBackgroundHoldsThePicturesPixels) {
  test_support::TempFolder temp;
  tools::SampleOptions o;
  o.palette = true;
  const tools::SampleReport r = tools::MakeSampleDistrict(temp.Path(), o);
  // Read back from the state folder as written, before any conversion.
  const QImage written(QString::fromStdString((r.stateFolder / "背景.png").string()));
  EXPECT_EQ(written.format(), QImage::Format_Indexed8);
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), tools::DrawDistrict(o).picture);
}

}  // namespace
