// What the main window computes without widgets: ignition-time colours, the
// placement of its controls, the overview geometry, and the map clicks on the
// small district (building k "A", "B", "L" in cells (1,1), (2,1), (3,2); 20-pixel cells).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "simulator/main_layout.h"
#include "simulator/map_clicks.h"
#include "simulator/map_render.h"
#include "simulator/model.h"
#include "simulator/snapshots.h"
#include "tests/support/sim_fixture.h"

namespace {

using common::Rgb;

// Neighbouring minutes 30/31, 60/61, 240/241 and 900/901 straddle bin edges, so the expected
// colours show that an edge minute belongs to the lower bin. A minute of -5 shares the colour of
// minute 0.
TEST(IgnitionTimeColourTest, BinsHoldTheirUpperBound) {
  const struct {
    int minute;
    Rgb colour;
  } cases[] = {{0, {85, 43, 0}},       {30, {85, 43, 0}},    {31, {170, 85, 0}},   {60, {170, 85, 0}},
               {61, {255, 128, 0}},    {240, {255, 255, 0}}, {241, {204, 255, 0}}, {540, {0, 0, 255}},
               {841, {255, 135, 135}}, {900, {255, 70, 70}}, {901, {255, 0, 0}},   {-5, {85, 43, 0}}};
  for (const auto& c : cases) EXPECT_EQ(simulator::IgnitionTimeColour(c.minute), c.colour) << c.minute;
}

TEST(MainLayoutTest, ControlsFollowTheWindowCorner) {
  // Only the named controls get sizes here, and the map picture has none. The layout replaces the
  // scroll bars' lengths given here.
  std::map<std::string, simulator::LayoutSize> sizes{
      {"Command1", {110, 30}}, {"Command2", {110, 30}}, {"Command3", {110, 30}},  {"Command4", {110, 30}},
      {"Command5", {110, 30}}, {"Command6", {110, 30}}, {"Command11", {110, 30}}, {"Command13", {225, 30}},
      {"Frame1", {570, 110}},  {"Frame2", {150, 55}},   {"Frame3", {150, 55}},    {"Frame4", {305, 60}},
      {"Frame5", {305, 209}},  {"Frame6", {305, 100}},  {"VScroll1", {17, 100}},  {"HScroll1", {100, 17}}};
  const auto r = simulator::LayoutControls(895, 725, sizes);
  // In a window 895 × 725, the buttons sit in a right-hand column starting at x = 640. Command4 is
  // one column further right, at 760.
  EXPECT_EQ(r.at("Command1"), (simulator::LayoutRect{640, 595, 110, 30}));
  EXPECT_EQ(r.at("Command4"), (simulator::LayoutRect{760, 630, 110, 30}));
  EXPECT_EQ(r.at("Command6").y, 550);
  EXPECT_EQ(r.at("Command13"), (simulator::LayoutRect{640, 480, 225, 30}));
  EXPECT_EQ(r.at("Frame2").x, 565);
  EXPECT_EQ(r.at("Frame5").y, 125);
  EXPECT_EQ(r.at("Frame1"), (simulator::LayoutRect{5, 550, 570, 110}));
  // The vertical bar stands just right of the map (10 + 528 = 538). It takes the map's height,
  // 518, not the 100 passed in.
  EXPECT_EQ(r.at("VScroll1"), (simulator::LayoutRect{538, 5, 17, 518}));
  // The horizontal bar starts 5 pixels below the map (5 + 518 + 5 = 528) and takes the map's
  // width, 528.
  EXPECT_EQ(r.at("HScroll1"), (simulator::LayoutRect{10, 528, 528, 17}));
  // Picture2 appears in the result even though the sizes give it no entry.
  EXPECT_EQ(r.at("Picture2"), (simulator::LayoutRect{10, 5, 528, 518}));
  // A wider window moves the right column and widens the map.
  const auto wide = simulator::LayoutControls(1095, 725, sizes);
  // 200 more pixels of width move the right column by 200 (565 to 765) and widen the map by the
  // same 200 (528 to 728).
  EXPECT_EQ(wide.at("Frame2").x, 765);
  EXPECT_EQ(wide.at("Picture2").w, 728);
}

TEST(OverviewGeometryTest, WindowFitTriesTheLongSideFirst) {
  // The expected scales are below the plain ratios. For the landscape picture 520 / 2000 = 0.26
  // gives 0.25, and for the portrait picture 440 / 2000 = 0.22 gives 0.2. Both results stay inside
  // 520 × 440.
  const auto landscape = simulator::OverviewWindowFit(520, 440, 2000, 1000);
  EXPECT_DOUBLE_EQ(landscape.scale, 0.25);
  EXPECT_EQ(landscape.w, 500);
  EXPECT_EQ(landscape.h, 250);
  const auto portrait = simulator::OverviewWindowFit(520, 440, 1000, 2000);
  EXPECT_DOUBLE_EQ(portrait.scale, 0.2);
  EXPECT_EQ(portrait.w, 200);
  EXPECT_EQ(portrait.h, 400);
}

TEST(OverviewGeometryTest, InlineOverviewTakesAThirdOfTheWidthOrHalfTheHeight) {
  // A 1200-wide picture in a 600-wide map gets a third of 600, which is 200 pixels, so its scale
  // is 200 / 1200.
  EXPECT_EQ(simulator::InlineOverviewFit(1200, 900, 600, 540).w, 200);
  // For a picture taller than it is wide, the bound is half of the 540 height, which is 270.
  EXPECT_EQ(simulator::InlineOverviewFit(900, 1200, 600, 540).h, 270);
  EXPECT_DOUBLE_EQ(simulator::InlineOverviewFit(1200, 900, 600, 540).scale, 200.0 / 1200);
  EXPECT_EQ(simulator::InlineOverviewFit(0, 900, 600, 540).w, 0);  // no picture: nothing to fit
}

// The arguments are, in order: click position, frame width, overview width, map width, scroll
// maximum, and a scale. A scale of 0 converts by map width over overview width.
TEST(OverviewGeometryTest, ClickNearAnEndScrollsToThatEnd) {
  // Inline overview 200 wide with a 100-wide frame over a 1200-pixel map (scroll maximum 600).
  EXPECT_EQ(simulator::OverviewClick(50, 100, 200, 1200, 600, 0).scrollValue, 0);
  // A click at 150 would centre the 100-wide frame on 100..200, the right end of the overview. So
  // the frame starts at 100 and the scroll reaches its maximum of 600. A click at 50 likewise
  // starts the frame at 0.
  EXPECT_EQ(simulator::OverviewClick(150, 100, 200, 1200, 600, 0).scrollValue, 600);
  EXPECT_EQ(simulator::OverviewClick(150, 100, 200, 1200, 600, 0).frameStart, 100);
  const auto middle = simulator::OverviewClick(90, 100, 200, 1200, 600, 0);
  // The frame is centred on the click: 90 − 100 / 2 = 40.
  EXPECT_EQ(middle.frameStart, 40);
  EXPECT_EQ(middle.scrollValue, 240);  // round(1200 × 40 / 200)
  // The window's picture divides by its scale instead.
  EXPECT_EQ(simulator::OverviewClick(90, 100, 200, 1200, 600, 0.25).scrollValue, 160);
}

TEST(SnapshotTest, NamesAndResultMessages) {
  // Minutes are padded to three digits, and 1234 shows that longer numbers are kept whole.
  EXPECT_EQ(simulator::SnapshotFileName(5), "pic_005分後.jpg");
  EXPECT_EQ(simulator::SnapshotFileName(1234), "pic_1234分後.jpg");
  simulator::Evacuee e;
  e.StartMinute = 5;
  e.Safe = simulator::kTrue;
  e.RouteLengthM = 600;
  e.SpeedKmh = 4;
  // The time is length over speed: 600 m at 4 km/h, about 66.7 m a minute, takes 9 minutes.
  EXPECT_EQ(simulator::EvacueeResultMessage(e, 1),
            "避難者番号 1\r\n：避難開始時刻 5 分後\r\n：避難にかかった時間 9 分");
  e.SpeedKmh = 5;
  // At 5 km/h the same 600 m takes 7.2 minutes, shown as 7.
  EXPECT_NE(simulator::EvacueeResultMessage(e, 1).find("時間 7 分"), std::string::npos);
  // Once Safe is no longer kTrue, the message reports meeting the fire instead of giving a
  // duration.
  e.Safe = 0;
  EXPECT_EQ(simulator::EvacueeResultMessage(e, 2),
            "避難者番号 2\r\n：避難開始時刻 5 分後\r\n：避難途中に火災現場に遭遇しました。");
}

// Sets up a Model holding the small district's tables, drawn at 2 pixels a metre with redrawing
// enabled and with no fire starts or heat points. Each click goes through MapClick with the
// fixture's model and selection.
class MapClickTest : public ::testing::Test {
 protected:
  MapClickTest() {
    // Only the DistrictTables part of the model is replaced, and the rest keeps the values of a
    // fresh Model.
    static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
    m.PixelsPerMetre = 2;
    m.RedrawEnabled = simulator::kTrue;
    // Entries are read from index 1 onwards. A table sized to 0 still holds a slot 0, as the
    // heat-point test below shows.
    common::SizeTable(m.FireStarts, 0);
    common::SizeTable(m.HeatPoints, 0);
  }
  simulator::MapClickOutcome Click(Rgb colour, double x, double y) { return simulator::MapClick(m, sel, colour, x, y); }

  simulator::Model m;
  simulator::MapSelection sel;
};

TEST_F(MapClickTest, BuildingColourAddsTheBlockAndItsColourRemovesIt) {
  // (10, 10) falls in cell (1, 1), the cell of building A and block 1.
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Changed);
  ASSERT_EQ(m.FireStartCount, 1);
  const simulator::FireStart& f = m.FireStarts[1];
  EXPECT_EQ(f.BlockNo, 1);
  EXPECT_EQ(f.OrigBlockClass, "A");
  EXPECT_EQ(f.MeshI, 1);
  EXPECT_EQ(f.MeshJ, 1);
  EXPECT_EQ(f.OrigMeshClass, "A");
  EXPECT_EQ(f.IgnitionMinute, 0);
  // The legend gives the total area of the fire-start blocks: 64 with block 1, and 128 once block
  // 2 is added.
  EXPECT_EQ(m.BurningLegendText, "64 (㎡)");
  EXPECT_EQ(Click(common::ClassColour::B, 30, 10), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(m.BurningLegendText, "128 (㎡)");
  // Orange (a fire start of another minute) removes as well; the others keep their order.
  EXPECT_EQ(Click(common::MapColour::FireStartOther, 10, 10), simulator::MapClickOutcome::Changed);
  ASSERT_EQ(m.FireStartCount, 1);
  // Removing entry 1 shifts block 2 down into index 1.
  EXPECT_EQ(m.FireStarts[1].BlockNo, 2);
  EXPECT_EQ(Click(common::MapColour::FireStartCurrent, 30, 10), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(m.FireStartCount, 0);
  EXPECT_EQ(m.BurningLegendText, "0 (㎡)");
}

TEST_F(MapClickTest, WhatIsIgnored) {
  EXPECT_EQ(Click({255, 255, 255}, 10, 10), simulator::MapClickOutcome::Ignored);       // background
  EXPECT_EQ(Click(common::ClassColour::A, 1, 1), simulator::MapClickOutcome::Changed);  // the outline's edge
  EXPECT_EQ(m.FireStartCount, 0);  // no block under the point: nothing added
  EXPECT_EQ(Click(common::ClassColour::A, 500, 500), simulator::MapClickOutcome::Ignored);  // outside the mesh
  // In state -1 with the ignition-time display on, clicks are refused. In states 2 and 1 the click
  // goes to the evacuation side rather than to the fire starts.
  m.SimState = -1;
  m.ShowIgnitionTime = true;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Ignored);
  m.SimState = 2;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Evacuation);
  m.SimState = 1;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Evacuation);
  m.RedrawEnabled = simulator::kFalse;
  m.SimState = 0;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Ignored);  // nothing loaded
  EXPECT_EQ(m.FireStartCount, 0);
}

TEST_F(MapClickTest, IgnitionMinuteOfANewFireStart) {
  // In time-varying mode, a new fire start takes its minute from ChangeTimeBox.
  m.TimeVaryingMode = true;
  m.ChangeTimeBox = 15;
  Click(common::ClassColour::A, 10, 10);
  EXPECT_EQ(m.FireStarts[1].IgnitionMinute, 15);
  // During a run with the time display off: the minute after the one shown.
  m.SimState = -1;
  m.ShowIgnitionTime = false;
  m.StartEnabled = false;
  m.DisplayedMinute = 42;
  // (50, 30) falls in cell (3, 2), under building L, which is block 3.
  Click(common::ClassColour::L, 50, 30);
  EXPECT_EQ(m.FireStarts[2].IgnitionMinute, 43);
  EXPECT_EQ(m.FireStarts[2].BlockNo, 3);
}

TEST_F(MapClickTest, MeshViewShowsTheCellAndNeverTouchesFireStarts) {
  // In mesh view a click selects its cell. It fills CellTexts with the class name first and the
  // share second.
  m.MeshView = simulator::kTrue;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(m.FireStartCount, 0);
  EXPECT_EQ(sel.SelectedI, 1);
  EXPECT_EQ(sel.SelectedJ, 1);
  EXPECT_EQ(sel.CellTexts[0], "裸木造");
  EXPECT_EQ(sel.CellTexts[1], "16 ％");
  // The colour does not matter here: black at (45, 15) still selects the cell in column 3.
  Click({0, 0, 0}, 45, 15);
  EXPECT_EQ(sel.SelectedI, 3);
  EXPECT_EQ(sel.CellTexts[0], "空地");
  // In state 1 a click outside every building still shows the cell.
  m.SimState = 1;
  // (25, 35) lies in row 2.
  EXPECT_EQ(Click({0, 0, 0}, 25, 35), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(sel.SelectedJ, 2);
}

TEST_F(MapClickTest, HeatDistanceCellsToggleByTheirBlue) {
  m.HeatDistanceMode = simulator::kTrue;
  // White ground and a building colour both add their cell, and neither one makes a fire start.
  Click({255, 255, 255}, 30, 30);
  Click(common::ClassColour::A, 10, 10);
  ASSERT_EQ(m.HeatPointCount, 2);
  EXPECT_EQ(m.HeatPoints[1].MeshI, 2);
  EXPECT_EQ(m.HeatPoints[1].MeshJ, 2);
  EXPECT_EQ(m.FireStartCount, 0);
  // Blue over a cell that is not marked (a safe evacuee) changes nothing.
  Click(common::MapColour::MarkedCell, 50, 10);
  EXPECT_EQ(m.HeatPointCount, 2);
  // Blue over the marked cell (2, 2) removes it, and (1, 1) moves to index 1.
  Click(common::MapColour::MarkedCell, 30, 30);
  ASSERT_EQ(m.HeatPointCount, 1);
  EXPECT_EQ(m.HeatPoints[1].MeshI, 1);
  Click(common::MapColour::MarkedCell, 10, 10);
  EXPECT_EQ(m.HeatPointCount, 0);
  // Emptying the list keeps one slot, as sizing the table to 0 does.
  EXPECT_EQ(m.HeatPoints.size(), 1u);
}

TEST(CellTextTest, SharesRoundHalvesToEven) {
  // 12.5 rounds down to the even 12, and 13.5 rounds up to the even 14.
  EXPECT_EQ(simulator::CellShareText(0.125), "12 ％");
  EXPECT_EQ(simulator::CellShareText(0.135), "14 ％");
  EXPECT_EQ(simulator::CellShareText(1), "100 ％");
  // Class "C" has no cell name, so its text is empty.
  EXPECT_EQ(simulator::CellClassName("C"), "");
  EXPECT_EQ(simulator::CellClassName("Z2"), "緑地");
}

}  // namespace

namespace {

// Fills boxes into an image, both corners included, as the picture box does.
class ImageCanvas : public simulator::MapCanvas {
 public:
  explicit ImageCanvas(QImage& image) : image_(image) {}
  // Only FillBox paints. The outline, line and text calls do nothing, so the images compare fills
  // alone.
  void FillPolygon(const std::vector<QPointF>&, Rgb, Rgb, int) override {}
  void Polyline(const std::vector<QPointF>&, Rgb, int, bool) override {}
  void FillBox(double x1, double y1, double x2, double y2, Rgb c) override {
    QPainter p(&image_);
    // A QRect built from two points includes both of them. A box from 0 to 10 therefore covers 11
    // pixels and shares its last row and column with the next cell.
    p.fillRect(QRect(QPoint(int(x1), int(y1)), QPoint(int(x2), int(y2))), QColor(c.r, c.g, c.b));
  }
  void FrameBox(double, double, double, double, Rgb, int) override {}
  void Line(double, double, double, double, Rgb, int) override {}
  void Text(double, double, const std::string&, Rgb, double) override {}

 private:
  QImage& image_;
};

// MeshWidth 5 at 2 pixels a metre gives 10-pixel cells, the spacing that the reference boxes below
// use.
TEST(MeshAttributesTest, RunsDownAColumnGiveTheSamePixelsAsCellByCell) {
  simulator::Model m;
  m.MeshColumns = 4;
  m.MeshRows = 6;
  m.MeshWidth = 5;
  m.PixelsPerMetre = 2;
  m.MeshClass.Resize(4, 6, "N");
  // Each string is one column i, and its characters run down the rows j, giving runs of equal
  // classes of several lengths. 'Z' stands for class "Z2".
  const char* pattern[4] = {"AALLBB", "NAANZZ", "EEEEEE", "MNMNAB"};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 6; ++j)
      m.MeshClass(i, j) = pattern[i - 1][j - 1] == 'Z' ? "Z2" : std::string(1, pattern[i - 1][j - 1]);
  // Four columns and six rows of 10 pixels need an image of 41 × 61, because the last box includes
  // its far edge at 40 and 60.
  QImage drawn(41, 61, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QImage expected = drawn;
  ImageCanvas canvas(drawn);
  simulator::DrawMeshAttributes(m, canvas);
  ImageCanvas reference(expected);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 6; ++j)
      if (m.MeshClass(i, j) != "N")
        reference.FillBox(10 * (i - 1), 10 * (j - 1), 10 * i, 10 * j, *common::ClassColourTable(m.MeshClass(i, j)));
  // Equal images mean that filling a run of equal cells down a column covers exactly the pixels of
  // filling each cell on its own, shared edges included.
  EXPECT_EQ(drawn, expected);
  // Under the time display during a run no cell is filled.
  m.SimState = -1;
  m.ShowIgnitionTime = true;
  QImage none(41, 61, QImage::Format_RGB32);
  none.fill(Qt::white);
  QImage blank = none;
  ImageCanvas noneCanvas(none);
  simulator::DrawMeshAttributes(m, noneCanvas);
  EXPECT_EQ(none, blank);
}

}  // namespace
