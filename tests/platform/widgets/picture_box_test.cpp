/*
 * Tests PictureBox and its drawing surface: persistent drawing, overlay drawing made with
 * AutoRedraw off that lasts only until the next Refresh, the paint handler Refresh may run,
 * resizing, the optional 2-pixel frame, and how Qt mouse presses, moves and releases become the
 * box's mouse events. The fixture gives each test a 60 by 40 picture; the mouse fixture writes
 * each handler call to log_ as name(button,shift,x,y), so a test compares the whole sequence at
 * once. Point reads a pixel of the composed picture, overlay included, and is empty outside it,
 * while Image holds only the persistent layer.
 */
#include "platform/widgets/picture_box.h"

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

#include "platform/files/files.h"
#include "tests/support/window_test.h"

namespace platform {
namespace {

using test_support::ClickAt;
using test_support::DoubleClickAt;
using test_support::MoveTo;
using test_support::PressAt;
using test_support::ReleaseAt;

namespace fs = std::filesystem;
using common::Rgb;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The right and bottom part is w - w/2 wide, so odd sizes are covered to the edge: for w = 5 the
// green part is 2 wide, the red part 3.
QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(204, 153, 102));
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h / 2, QColor(0, 128, 0));
  p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(255, 0, 0));
  return img;
}

class PictureBoxTest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Valid pixels are then x 0..59 and y 0..39.
    box_.Surface().SetPictureSize(60, 40);
  }

  PictureBox box_;
};

TEST_F(PictureBoxTest, PointSeesTheOverlayUntilTheNextRefresh) {
  // Box corners are inclusive: 0,0 to 59,39 fills the whole picture.
  box_.Surface().Box(0, 0, 59, 39, common::ClassColour::A, true);  // persistent
  box_.Surface().SetAutoRedraw(false);
  box_.Surface().Box(10, 10, 20, 20, common::MapColour::MarkedCell, true);  // overlay
  EXPECT_EQ(*box_.Surface().Point(15, 15), common::MapColour::MarkedCell);
  EXPECT_EQ(*box_.Surface().Point(30, 15), common::ClassColour::A);
  EXPECT_EQ(box_.Surface().Image().pixelColor(15, 15), QColor(204, 153, 102)) << "overlay must not reach the image";
  EXPECT_EQ(box_.Surface().ComposedImage().pixelColor(15, 15), QColor(0, 0, 255));

  // Refresh drops the overlay, so the persistent colour shows again.
  box_.Refresh();
  EXPECT_EQ(*box_.Surface().Point(15, 15), common::ClassColour::A);

  // Drawing with AutoRedraw on stays across refreshes; Cls with it off only drops the overlay.
  box_.Surface().Box(30, 30, 35, 35, kBlack, true);
  // The box just drawn at 30,30 had AutoRedraw still off, so it is overlay; the one drawn next is
  // persistent.
  box_.Surface().SetAutoRedraw(true);
  box_.Surface().Box(40, 30, 45, 35, kBlack, true);
  box_.Surface().SetAutoRedraw(false);
  // Cls with AutoRedraw off clears only the overlay: the persistent box at 40,30 stays black.
  box_.Surface().Cls();
  box_.Refresh();
  EXPECT_EQ(*box_.Surface().Point(32, 32), common::ClassColour::A);
  EXPECT_EQ(*box_.Surface().Point(42, 32), kBlack);
}

TEST_F(PictureBoxTest, RefreshRunsThePaintHandlerOnlyWithAutoRedrawOff) {
  int paints = 0;
  box_.Paint = [&] {
    ++paints;
    box_.Surface().Box(5, 5, 8, 8, common::MapColour::FireStartCurrent, true);
    box_.Refresh();  // nested refresh from the handler is ignored
  };
  // AutoRedraw starts on, so Refresh does not call Paint, and the picture starts white.
  box_.Refresh();
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(*box_.Surface().Point(6, 6), kWhite);

  box_.Surface().SetAutoRedraw(false);
  box_.Refresh();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(*box_.Surface().Point(6, 6), common::MapColour::FireStartCurrent);
  // With AutoRedraw off the handler's drawing goes to the overlay only.
  EXPECT_EQ(box_.Surface().Image().pixelColor(6, 6), QColor(Qt::white)) << "the paint layer is not persistent";
}

TEST_F(PictureBoxTest, ResizeKeepsWhatWasDrawn) {
  box_.Surface().Box(0, 0, 9, 9, common::ClassColour::B, true);
  // Growing keeps old pixels where they were and fills the new area white.
  box_.Surface().SetPictureSize(100, 80);
  EXPECT_EQ(box_.width(), 100);
  EXPECT_EQ(*box_.Surface().Point(5, 5), common::ClassColour::B);
  EXPECT_EQ(*box_.Surface().Point(90, 70), kWhite);
  // Shrinking cuts the picture: 5,5 is now outside, so Point is empty.
  box_.Surface().SetPictureSize(5, 5);
  EXPECT_EQ(*box_.Surface().Point(4, 4), common::ClassColour::B);
  EXPECT_FALSE(box_.Surface().Point(5, 5).has_value());
}

// The map views measure their pictures with a 2-pixel frame on each side: an
// image 396 pixels wide gives a holder 400 wide.
TEST_F(PictureBoxTest, TheFrameAddsTwoPixelsOnEachSideOutsideThePicture) {
  EXPECT_EQ(box_.OuterWidth(), 60);
  box_.SetBorder(true);
  // 60 + 2 × 2 = 64, and 40 + 4 = 44.
  EXPECT_EQ(box_.OuterWidth(), 64);
  EXPECT_EQ(box_.OuterHeight(), 44);
  EXPECT_EQ(box_.width(), 64);
  // Setting a picture resizes the box to the image: 396 × 300 gives 400 × 304 with the frame.
  box_.Surface().SetPicture(Pattern(396, 300));
  EXPECT_EQ(box_.PictureWidth(), 396);
  EXPECT_EQ(box_.OuterWidth(), 400);
  EXPECT_EQ(box_.OuterHeight(), 304);
  EXPECT_EQ(box_.height(), 304);
  // 0,0 lies in the pattern's green top-left quarter.
  EXPECT_EQ(*box_.Surface().Point(0, 0), (Rgb{0, 128, 0})) << "pixel (0, 0) is the picture's, not the frame's";
  box_.Surface().SaveBmp(temp_ / "holder.bmp");
  // The bmp holds the picture alone, without the frame.
  EXPECT_EQ(QImage(QString::fromStdString(PathText(temp_ / "holder.bmp"))).size(), QSize(396, 300));
  box_.SetBorder(false);
  EXPECT_EQ(box_.OuterWidth(), 396);
}

// --- mouse ----------------------------------------------------------------------------

class PictureBoxMouseTest : public PictureBoxTest {
 protected:
  void SetUp() override {
    PictureBoxTest::SetUp();
    auto record = [this](const char* name) {
      return [this, name](const MouseArgs& a) {
        // x and y are cut to whole pixels for the log.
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

  std::vector<std::string> log_;
};

TEST_F(PictureBoxMouseTest, ClickComesAsDownUpClick) {
  PressAt(box_, 12, 7);
  MoveTo(box_, 13, 8, Qt::LeftButton);
  ReleaseAt(box_, 13, 8);
  MoveTo(box_, 20, 9);
  // Click follows Up; a move with no button held reports button 0.
  EXPECT_EQ(log_,
            (std::vector<std::string>{"Down(1,0,12,7)", "Move(1,0,13,8)", "Up(1,0,13,8)", "Click", "Move(0,0,20,9)"}));
}

TEST_F(PictureBoxMouseTest, ButtonsAndKeysAreBits) {
  // The log shows the bits: right 2, middle 4, Shift 1, Ctrl 2, Alt 4, so Ctrl|Alt is 6 and all
  // three 7.
  PressAt(box_, 1, 2, Qt::RightButton, Qt::ShiftModifier);
  ReleaseAt(box_, 1, 2, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
  PressAt(box_, 3, 4, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  ReleaseAt(box_, 3, 4, Qt::MiddleButton);
  EXPECT_EQ(log_, (std::vector<std::string>{"Down(2,1,1,2)", "Up(2,6,1,2)", "Click", "Down(4,7,3,4)", "Up(4,0,3,4)"}))
      << "the middle button brings no Click";
}

TEST_F(PictureBoxMouseTest, DoubleClickComesAsDownUpClickDblClickUp) {
  // What Qt delivers for a double click: press, release, double click, release.
  DoubleClickAt(box_, 30, 20);
  // The next press is an ordinary click again.
  ClickAt(box_, 31, 21);
  // The second press of the double click brings DblClick instead of Down, and its release an Up
  // with no Click.
  EXPECT_EQ(log_, (std::vector<std::string>{"Down(1,0,30,20)", "Up(1,0,30,20)", "Click", "DblClick", "Up(1,0,30,20)",
                                            "Down(1,0,31,21)", "Up(1,0,31,21)", "Click"}));
}

// Mouse positions are picture pixels inside the frame; the frame itself is no
// part of the picture and brings no events, unless the mouse was pressed on the
// picture and is dragged there. (Picture pixel -1 is the frame's inner line.)
TEST_F(PictureBoxMouseTest, TheFrameBringsNoEventsAndPositionsAreInsideIt) {
  // With the frame, picture pixels run 0..59 and 0..39; -1 and 60/40 and beyond lie on the frame.
  box_.SetBorder(true);
  MoveTo(box_, -1, -1);
  // A press on the frame brings nothing, nor do the drag and release that follow it, even over the
  // picture.
  PressAt(box_, -1, 28);
  MoveTo(box_, 3, 28, Qt::LeftButton);
  ReleaseAt(box_, 3, 28);
  DoubleClickAt(box_, 61, 41);
  EXPECT_TRUE(log_.empty()) << log_.front();

  MoveTo(box_, 0, 0);
  // Pressed on the picture's last pixel, the drag onto the frame still reports, with positions
  // beyond the picture.
  PressAt(box_, 59, 39);
  MoveTo(box_, 61, 41, Qt::LeftButton);
  ReleaseAt(box_, 61, 41);
  EXPECT_EQ(log_, (std::vector<std::string>{"Move(0,0,0,0)", "Down(1,0,59,39)", "Move(1,0,61,41)", "Up(1,0,61,41)"}))
      << "a release over the frame brings no Click";
}

}  // namespace
}  // namespace platform
