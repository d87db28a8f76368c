#include "map/map_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace map {
namespace {

TEST(MapTransform, BackgroundPointsToViewPixelsRoundHalvesToEven) {
  struct Case {
    MapTransform transform;
    double x, y;
    QPoint pixel;
  };
  const float third = 1.0f / 3.0f;
  const Case cases[] = {
      {{}, 10.5, 11.5, {10, 12}},
      {{}, -0.5, 2.4999, {0, 2}},
      {{2, 5, 3}, 10.25, 3.75, {10, 2}},             // (10.25 − 5) × 2 = 10.5, (3.75 − 3) × 2 = 1.5
      {{2, 5, 3}, 2, 0, {-6, -6}},                   // left of and above the view
      {{third, 30, 0}, 120, 0, {30, 0}},             // 90 × single(1/3) = 30.0000009
      {{2, 0, 0, 100, 50}, 60.25, 30.75, {20, 12}},  // 120.5 → 120, 61.5 → 62, less the origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(c.transform.ToView(c.x, c.y), c.pixel);
    // And back: the background point of the unrounded view position.
    const QPointF back = c.transform.ToBackground(c.transform.ToViewF(c.x, c.y).x(), c.transform.ToViewF(c.x, c.y).y());
    EXPECT_NEAR(back.x(), c.x, 1e-9);
    EXPECT_NEAR(back.y(), c.y, 1e-9);
  }
  // A clicked view pixel is the background point it shows.
  const MapTransform zoomed{3, 40, 20};
  EXPECT_EQ(zoomed.ToBackground(30, 15), QPointF(50, 25));
  EXPECT_EQ(zoomed.ToViewLength(7), 21);
}

// Coordinates no picture reaches stay outside every picture, and are safe to draw.
TEST(MapTransform, FarAwayPositionsAreHeldOutsideEveryPicture) {
  const MapTransform t{2, 0, 0, 5, 5};
  EXPECT_EQ(t.ToView(1e12, -1e12), QPoint(10000000 - 5, -10000000 - 5));
  EXPECT_EQ(t.ToView(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()),
            QPoint(-5, 10000000 - 5));
}

TEST(MapTransform, TheViewShowsItsSectionOfTheBackground) {
  EXPECT_EQ((MapTransform{2, 10, 20}).BackgroundSection(449, 441), QRectF(10, 20, 224.5, 220.5));
  EXPECT_EQ((MapTransform{0.5f, 0, 30}).BackgroundSection(449, 441), QRectF(0, 30, 898, 882));
}

}  // namespace
}  // namespace map
