// Stamped evacuee tokens are the very pixels of tokens drawn one by one (a
// circle, then its number): on every picture, at whole and half pixels, over
// the picture's edges, overlapping, in both layers.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "platform/pictures/drawing_surface.h"
#include "simulator/view/evacuation_drawing.h"
#include "simulator/view/surface_canvas.h"
#include "simulator/view/token_stamp.h"
#include "tests/support/gui_application.h"

namespace {

using simulator::MapPicture;

// Draws tokens as the canvas did before stamping: Circle() and Text() each.
class OneByOneCanvas : public simulator::SurfaceCanvas {
 public:
  using SurfaceCanvas::SurfaceCanvas;
  void Tokens(const std::vector<simulator::TokenMark>& tokens, double radius, common::Rgb numberColour,
              double points) override {
    MapCanvas::Tokens(tokens, radius, numberColour, points);
  }
};

simulator::Model Crowd() {
  simulator::Model m;
  m.OverviewScale = 1.0 / 3;
  m.OverviewWindowScale = 0.37;
  m.Evacuees.resize(1);
  // Whole and half pixels, the four edges, a pile of overlapping tokens, and
  // numbers of one to five digits.
  const double at[][2] = {{50, 50},     {60.5, 50.5},   {71.5, 49.5}, {0, 0},        {199.7, 10},
                          {100, 149.6}, {-4, 80},       {150, 150},   {151, 152},    {153, 149},
                          {120.25, 90}, {130.75, 90.5}, {40, 120},    {185.5, 120.5}};
  for (const auto& p : at) {
    simulator::Evacuee e;
    e.X = p[0];
    e.Y = p[1];
    e.Safe = m.Evacuees.size() % 3 == 0 ? 0 : -1;
    m.Evacuees.push_back(e);
  }
  return m;
}

// The layer drawn on, and the surface's drawing state after the drawing.
struct Drawing {
  QImage layer;
  common::Rgb fore, fill;
  platform::FillStyle fillStyle;
  double fontSize;
};

Drawing Drawn(const simulator::Model& m, MapPicture picture, double points, bool stamped, bool autoRedraw) {
  platform::DrawingSurface surface;
  surface.SetPictureSize(200, 150);
  surface.SetAutoRedraw(autoRedraw);
  surface.SetForeColor(common::Rgb{1, 2, 3});
  surface.SetFillColor(common::Rgb{4, 5, 6});
  if (stamped) {
    simulator::StampingCanvas canvas(surface);
    simulator::DrawToken(m, canvas, picture, points);
  } else {
    OneByOneCanvas canvas(surface);
    simulator::DrawToken(m, canvas, picture, points);
  }
  return {autoRedraw ? surface.Image() : surface.Overlay(), surface.ForeColor(), surface.FillColor(),
          surface.GetFillStyle(), surface.FontSize()};
}

TEST(TokenStamp, StampedTokensAreThePixelsOfTokensDrawnOneByOne) {
  test_support::EnsureGuiApplication();  // fonts
  struct Case {
    MapPicture picture;
    double points;
    bool autoRedraw;
  };
  const Case cases[] = {
      {MapPicture::Map, 9, false},
      {MapPicture::Map, 9, true},
      {MapPicture::Map, 12, false},
      {MapPicture::OverviewWindow, 9, false},
      {MapPicture::InlineOverview, 9, false},
  };
  simulator::Model m = Crowd();
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {  // numbers past the ones already taken
      m.Evacuees.resize(10001, m.Evacuees[1]);
      m.Evacuees[10000].X = 90;
      m.Evacuees[10000].Y = 30;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", picture " << static_cast<int>(c.picture) << ", "
                                      << c.points << " points, AutoRedraw " << c.autoRedraw);
      const Drawing old = Drawn(m, c.picture, c.points, false, c.autoRedraw);
      const Drawing now = Drawn(m, c.picture, c.points, true, c.autoRedraw);
      const QImage& expected = old.layer;
      const QImage& stamped = now.layer;
      ASSERT_FALSE(expected.isNull());
      ASSERT_EQ(stamped.size(), expected.size());
      EXPECT_EQ(now.fore, old.fore);
      EXPECT_EQ(now.fill, old.fill);
      EXPECT_EQ(now.fillStyle, old.fillStyle);
      EXPECT_EQ(now.fontSize, old.fontSize);
      int differing = 0, white = 0;
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
          differing += stamped.pixel(x, y) != expected.pixel(x, y);
          white += qRgb(255, 255, 255) == (expected.pixel(x, y) | 0xff000000u) && qAlpha(expected.pixel(x, y)) != 0;
        }
      EXPECT_EQ(differing, 0);
      if (c.picture != MapPicture::InlineOverview) {
        EXPECT_GT(white, 0) << "the numbers are drawn";
      }
    }
  }
}

// A run redraws the tokens at every sub-step on the overlay it keeps,
// clearing only what the last tokens covered: after each step the overlay is
// the one a fresh picture gets from the tokens where they now stand.
TEST(TokenStamp, TokensRedrawnAsTheyWalkEqualAFreshDrawing) {
  test_support::EnsureGuiApplication();  // fonts
  simulator::Model m = Crowd();
  platform::DrawingSurface kept;
  kept.SetPictureSize(200, 150);
  kept.SetAutoRedraw(false);
  simulator::StampingCanvas canvas(kept);
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    kept.DropOverlay();
    {
      const platform::DrawingSurface::Batch batch(kept);
      simulator::DrawToken(m, canvas, MapPicture::Map, 9);
    }
    EXPECT_EQ(kept.Overlay(), Drawn(m, MapPicture::Map, 9, true, false).layer);
    for (std::size_t k = 1; k < m.Evacuees.size(); ++k) {  // walk, some out of the picture, and meet the fire
      m.Evacuees[k].X += 3.5 + static_cast<double>(k % 4) * 4;
      m.Evacuees[k].Y -= 2.25 * static_cast<double>(k % 3);
      if ((k + static_cast<std::size_t>(step)) % 5 == 0) m.Evacuees[k].Safe = 0;
    }
    if (step == 3) m.Evacuees.resize(m.Evacuees.size() - 4);  // fewer tokens: those left behind must go
  }
}

// Tokens stamped only for an area give that area the pixels of all tokens,
// whichever tokens, circles or numbers its edges cut through, and leave the
// drawing state as all of them do.
TEST(TokenStamp, TokensStampedForAnAreaGiveItThePixelsOfAllTokens) {
  test_support::EnsureGuiApplication();  // fonts
  simulator::Model m = Crowd();
  m.Evacuees.resize(10001, m.Evacuees[5]);  // the last numbered 10000, at the bottom edge
  m.Evacuees[10000].X = 100;
  m.Evacuees[10000].Y = 149.6;
  const Drawing all = Drawn(m, MapPicture::Map, 9, true, false);
  // Each area holds pixels of tokens; the last two only of the number 10000, left and right of its circle.
  const QRect areas[] = {{0, 0, 200, 150},  {0, 0, 1, 1},      {45, 45, 10, 10},  {58, 0, 3, 150},  {0, 88, 200, 2},
                         {150, 145, 50, 5}, {195, 115, 5, 10}, {100, 60, 30, 40}, {84, 140, 5, 10}, {112, 140, 8, 10}};
  for (const QRect& area : areas) {
    SCOPED_TRACE(testing::Message() << "area " << area.x() << "," << area.y() << " " << area.width() << "x"
                                    << area.height());
    platform::DrawingSurface surface;
    surface.SetPictureSize(200, 150);
    surface.SetAutoRedraw(false);
    surface.SetFontSize(20);
    // The tokens as DrawToken() gives them, stamped for the area alone.
    class AreaCanvas : public simulator::SurfaceCanvas {
     public:
      AreaCanvas(platform::DrawingSurface& s, const QRect& a) : SurfaceCanvas(s), surface_(s), area_(a) {}
      void Tokens(const std::vector<simulator::TokenMark>& tokens, double radius, common::Rgb numberColour,
                  double points) override {
        ASSERT_TRUE(simulator::StampTokens(surface_, tokens, radius, numberColour, points, &area_));
      }

     private:
      platform::DrawingSurface& surface_;
      QRect area_;
    } canvas(surface, area);
    simulator::DrawToken(m, canvas, MapPicture::Map, 9);
    EXPECT_EQ(surface.FontSize(), all.fontSize);
    int differing = 0, covered = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        differing += (surface.Overlay().isNull() ? 0u : surface.Overlay().pixel(x, y)) != all.layer.pixel(x, y);
        covered += qAlpha(all.layer.pixel(x, y)) != 0;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(covered, 0);
  }
}

}  // namespace
