#include "common/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "common/codes.h"

using namespace common;

TEST(ATan2, QuadrantsAndNearVerticalVectors) {
  EXPECT_DOUBLE_EQ(ATan2(1, 0), 1.570796326794895);
  EXPECT_DOUBLE_EQ(ATan2(-2, 5e-8), -1.570796326794895);
  EXPECT_DOUBLE_EQ(ATan2(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(ATan2(0, -1), 3.14159265358979);
  EXPECT_NEAR(ATan2(-1, -1), -2.3561944901923417, 1e-14);
  EXPECT_NEAR(ATan2(1, -1), 2.3561944901923417, 1e-14);
  EXPECT_NEAR(ATan2(1, 1), 0.7853981633974483, 1e-15);
}

namespace {
VertexRow Row(std::initializer_list<double> v) {
  VertexRow r{};
  int k = 1;
  for (double d : v) r[k++] = d;
  return r;
}
}  // namespace

TEST(PolygonHitTest, SquareInBothOrdersEdgesAndCorners) {
  VertexRow cwX = Row({0, 10, 10, 0}), cwY = Row({0, 0, 10, 10});    // clockwise on screen
  VertexRow ccwX = Row({0, 0, 10, 10}), ccwY = Row({0, 10, 10, 0});  // reversed
  EXPECT_TRUE(PolygonHitTest(4, cwX, cwY, 5, 5));
  EXPECT_TRUE(PolygonHitTest(4, ccwX, ccwY, 5, 5));
  EXPECT_FALSE(PolygonHitTest(4, cwX, cwY, 20, 5));
  EXPECT_FALSE(PolygonHitTest(4, ccwX, ccwY, 20, 5));
  // Points on an edge: inside for the clockwise order, outside for the other.
  EXPECT_TRUE(PolygonHitTest(4, cwX, cwY, 5, 0));
  EXPECT_TRUE(PolygonHitTest(4, cwX, cwY, 10, 5));
  EXPECT_FALSE(PolygonHitTest(4, ccwX, ccwY, 5, 0));
  EXPECT_FALSE(PolygonHitTest(4, ccwX, ccwY, 10, 5));
  // A right-angle corner is inside in both orders.
  EXPECT_TRUE(PolygonHitTest(4, cwX, cwY, 0, 0));
  EXPECT_TRUE(PolygonHitTest(4, ccwX, ccwY, 0, 0));
  // No vertices, no hit.
  VertexRow empty{};
  EXPECT_FALSE(PolygonHitTest(0, empty, empty, 0, 0));
}

TEST(PolygonHitTest, ConcaveOutline) {
  // An L shape: the notch is outside.
  VertexRow x = Row({0, 20, 20, 10, 10, 0}), y = Row({0, 0, 10, 10, 20, 20});
  EXPECT_TRUE(PolygonHitTest(6, x, y, 5, 15));
  EXPECT_TRUE(PolygonHitTest(6, x, y, 15, 5));
  EXPECT_FALSE(PolygonHitTest(6, x, y, 15, 15));
}

TEST(CellAddressing, CellAtPixelAndCellNo) {
  struct Case {
    double x;
    int column;
  } cases[] = {{0, 1}, {19, 1}, {19.5, 2}, {18.5, 1}, {20, 2}, {39.4, 2}, {39.5, 3}, {40, 3}};
  for (auto c : cases) EXPECT_EQ(CellAtPixel(c.x, c.x, 20), (Cell{c.column, c.column})) << c.x;
  // A point no 32-bit column holds is in no cell, whatever the other axis.
  const double inf = std::numeric_limits<double>::infinity();
  for (double far :
       {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e12, -1e12, 1e308, -1e308, 2147483647.0 * 20}) {
    EXPECT_EQ(CellAtPixel(far, 5, 20), Cell{}) << far;
    EXPECT_EQ(CellAtPixel(5, far, 20), Cell{}) << far;
    EXPECT_EQ(CellAtPixel(far, far, 1), Cell{}) << far;
  }
  EXPECT_EQ(CellAtPixel(2147483646.0, -2147483648.0, 1), (Cell{2147483647, -2147483647}));
  EXPECT_EQ(CellAtPixel(5, 5, 0), Cell{});
  EXPECT_EQ(CellNo(1, 1, 10), 1);
  EXPECT_EQ(CellNo(1, 10, 10), 10);
  EXPECT_EQ(CellNo(2, 1, 10), 11);
}

// A mesh width read from a file may be as large as 32 bits hold, and pixels
// per metre up to 32767: the cell side stays within 32 bits instead of
// overflowing, and a negative product counts as no side.
TEST(CellAddressing, CellSidePixelsHoldsWithin32Bits) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t pixelsPerMetre, meshWidth, side;
  } cases[] = {{2, 10, 20},          {1, 1, 1},         {32767, 65538, kMax - 1},
               {32767, 65539, kMax}, {100, kMax, kMax}, {32767, kMax, kMax},
               {0, 10, 0},           {-2, 10, 0},       {2, -10, 0}};
  for (auto c : cases)
    EXPECT_EQ(CellSidePixels(c.pixelsPerMetre, c.meshWidth), c.side) << c.pixelsPerMetre << " " << c.meshWidth;
}

TEST(ClassColours, TableValuesAndUnfilledCodes) {
  EXPECT_EQ(*ClassColourTable("A"), (Rgb{204, 153, 102}));
  EXPECT_EQ(*ClassColourTable("L"), (Rgb{174, 124, 31}));
  EXPECT_EQ(*ClassColourTable("Z1"), (Rgb{0, 128, 0}));
  EXPECT_EQ(*ClassColourTable("D"), (Rgb{95, 235, 235}));
  EXPECT_FALSE(ClassColourTable("N").has_value());
  EXPECT_FALSE(ClassColourTable("Q").has_value());
  EXPECT_EQ(DataFileName(common::DataFileCode::File_MeshProperties), "メッシュ＿性質.csv");
  EXPECT_TRUE(DataFileName(static_cast<common::DataFileCode>(9)).empty());
  EXPECT_TRUE(DataFileName(static_cast<common::DataFileCode>(10)).empty());
  EXPECT_TRUE(DataFileName(static_cast<common::DataFileCode>(14)).empty());
}

// Numbers become file codes only where a file has that code: the gaps 9 and
// 10 and anything outside 0..13 are refused instead of travelling on.
TEST(DataFileCodes, NumbersConvertOnlyWhenAFileHasTheCode) {
  for (int number = -1; number <= 14; ++number) {
    const bool isCode = (number >= 0 && number <= 8) || (number >= 11 && number <= 13);
    EXPECT_EQ(IsDataFileCode(number), isCode) << number;
    if (isCode) {
      EXPECT_EQ(static_cast<int>(ToDataFileCode(number)), number);
      EXPECT_FALSE(DataFileName(ToDataFileCode(number)).empty()) << number;
    } else {
      EXPECT_THROW(ToDataFileCode(number), std::out_of_range) << number;
    }
  }
}
