// What the main window computes without widgets: ignition-time colours, the
// placement of its controls, the overview geometry, and the map clicks on the
// small district (building k "A", "B", "L" in cells (1,1), (2,1), (3,2); 20-pixel cells).
#include <gtest/gtest.h>

#include <limits>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "mesh_properties/estimation.h"
#include "platform/pictures/drawing_surface.h"
#include "simulator/scenario/model.h"
#include "simulator/view/main_layout.h"
#include "simulator/view/map_clicks.h"
#include "simulator/view/map_render.h"
#include "simulator/view/panel_state.h"
#include "simulator/view/snapshots.h"
#include "simulator/view/token_stamp.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/sim_fixture.h"

namespace {

using common::Rgb;

// Each bin includes its upper minute: 30 still takes the first colour and 31 the second, 60 the
// second and 61 the third, 240 the yellow one and 241 the next. A negative minute such as -5 falls
// in the first bin with 0.
TEST(IgnitionTimeColourTest, BinsHoldTheirUpperBound) {
  const struct {
    int minute;
    Rgb colour;
  } cases[] = {{0, {85, 43, 0}},       {30, {85, 43, 0}},    {31, {170, 85, 0}},   {60, {170, 85, 0}},
               {61, {255, 128, 0}},    {240, {255, 255, 0}}, {241, {204, 255, 0}}, {540, {0, 0, 255}},
               {841, {255, 135, 135}}, {900, {255, 70, 70}}, {901, {255, 0, 0}},   {-5, {85, 43, 0}}};
  for (const auto& c : cases) EXPECT_EQ(simulator::IgnitionTimeColour(c.minute), c.colour) << c.minute;
}

// The sizes give only widths and heights. "Picture2" is not among them, so its rectangle comes
// from the window size alone.
TEST(MainLayoutTest, ControlsFollowTheWindowCorner) {
  std::map<std::string, simulator::LayoutSize> sizes{
      {"Command1", {110, 30}}, {"Command2", {110, 30}}, {"Command3", {110, 30}},  {"Command4", {110, 30}},
      {"Command5", {110, 30}}, {"Command6", {110, 30}}, {"Command11", {110, 30}}, {"Command13", {225, 30}},
      {"Frame1", {570, 110}},  {"Frame2", {150, 55}},   {"Frame3", {150, 55}},    {"Frame4", {305, 60}},
      {"Frame5", {305, 209}},  {"Frame6", {305, 100}},  {"VScroll1", {17, 100}},  {"HScroll1", {100, 17}}};
  // At 895 × 725 the expected rectangles below put the right button column at x 640 and the map at
  // 10, 5.
  const auto r = simulator::LayoutControls(895, 725, sizes);
  // Command1 and Command4 sit in two columns 120 apart (a 110-wide button and a 10-pixel gap),
  // with Command4 35 lower (a 30-high button and 5 pixels).
  EXPECT_EQ(r.at("Command1"), (simulator::LayoutRect{640, 595, 110, 30}));
  EXPECT_EQ(r.at("Command4"), (simulator::LayoutRect{760, 630, 110, 30}));
  EXPECT_EQ(r.at("Command6").y, 550);
  // Command13, 225 wide, starts in the left button column at x 640, 70 pixels above Command6 at
  // 550.
  EXPECT_EQ(r.at("Command13"), (simulator::LayoutRect{640, 480, 225, 30}));
  EXPECT_EQ(r.at("Frame2").x, 565);
  EXPECT_EQ(r.at("Frame5").y, 125);
  // The legend frame starts 5 from the left edge and shares its top, y 550, with Command6.
  EXPECT_EQ(r.at("Frame1"), (simulator::LayoutRect{5, 550, 570, 110}));
  // The vertical bar starts at 538 = 10 + 528, just right of the map picture, and is as tall as
  // the map (518).
  EXPECT_EQ(r.at("VScroll1"), (simulator::LayoutRect{538, 5, 17, 518}));
  // The horizontal bar sits at y 528 = 5 + 518 + 5 under the map and is as wide as the map (528).
  EXPECT_EQ(r.at("HScroll1"), (simulator::LayoutRect{10, 528, 528, 17}));
  EXPECT_EQ(r.at("Picture2"), (simulator::LayoutRect{10, 5, 528, 518}));
  // A wider window moves the right column and widens the map.
  const auto wide = simulator::LayoutControls(1095, 725, sizes);
  // 200 more window width moves Frame2 from 565 to 765 and widens the map from 528 to 728, so the
  // map takes all the extra width.
  EXPECT_EQ(wide.at("Frame2").x, 765);
  EXPECT_EQ(wide.at("Picture2").w, 728);
}

// At the smallest window the class legend, widened for the evacuee swatches,
// ends left of both button columns.
TEST(MainLayoutTest, WideLegendClearsTheButtonsAtTheSmallestSize) {
  using simulator::LayoutSize;
  // The sizes come from the layout's own constants, so the check follows the layout's values
  // rather than fixed numbers.
  const LayoutSize button{simulator::kButtonWidth, simulator::kButtonHeight};
  std::map<std::string, LayoutSize> sizes{{"Command1", button},
                                          {"Command2", button},
                                          {"Command3", button},
                                          {"Command4", button},
                                          {"Command5", button},
                                          {"Command6", button},
                                          {"Command11", button},
                                          {"Command13", {simulator::kWideButtonWidth, simulator::kButtonHeight}},
                                          {"Frame1", {simulator::kLegendFrameWide, simulator::kLegendFrameHeight}}};
  const auto r = simulator::LayoutControls(simulator::kMinWindowWidth, simulator::kMinWindowHeight, sizes);
  const simulator::LayoutRect legend = r.at("Frame1");
  // Strictly less: the legend's right edge may not even touch a button's left edge. Command11 and
  // Command13 are not checked in this loop.
  for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"})
    EXPECT_LT(legend.x + legend.w, r.at(name).x) << name;
  // The marking button spans the two columns and ends with the right one.
  EXPECT_EQ(r.at("Command13").x + r.at("Command13").w, r.at("Command6").x + r.at("Command6").w);
}

// A 2000 × 1000 map in 520 × 440 gets 0.25, below 520 / 2000 = 0.26, and is 500 × 250. The 1000 ×
// 2000 map gets 0.2, below 440 / 2000 = 0.22, and is 200 × 400.
TEST(OverviewGeometryTest, WindowFitTriesTheLongSideFirst) {
  const auto landscape = simulator::OverviewWindowFit(520, 440, 2000, 1000);
  EXPECT_DOUBLE_EQ(landscape.scale, 0.25);
  EXPECT_EQ(landscape.w, 500);
  EXPECT_EQ(landscape.h, 250);
  const auto portrait = simulator::OverviewWindowFit(520, 440, 1000, 2000);
  EXPECT_DOUBLE_EQ(portrait.scale, 0.2);
  EXPECT_EQ(portrait.w, 200);
  EXPECT_EQ(portrait.h, 400);
}

// A 1200 × 900 picture in 600 × 540 is 200 wide (a third of 600), at scale 200 / 1200. A 900 ×
// 1200 picture is held to half of 540, so it is 270 high.
TEST(OverviewGeometryTest, InlineOverviewTakesAThirdOfTheWidthOrHalfTheHeight) {
  EXPECT_EQ(simulator::InlineOverviewFit(1200, 900, 600, 540).w, 200);
  EXPECT_EQ(simulator::InlineOverviewFit(900, 1200, 600, 540).h, 270);
  EXPECT_DOUBLE_EQ(simulator::InlineOverviewFit(1200, 900, 600, 540).scale, 200.0 / 1200);
  EXPECT_EQ(simulator::InlineOverviewFit(0, 900, 600, 540).w, 0);  // no picture: nothing to fit
}

TEST(OverviewGeometryTest, ClickNearAnEndScrollsToThatEnd) {
  // Inline overview 200 wide with a 100-wide frame over a 1200-pixel map (scroll maximum 600).
  EXPECT_EQ(simulator::OverviewClick(50, 100, 200, 1200, 600, 0).scrollValue, 0);
  // The 100-wide frame is centred on the click. At 150 its start would pass the overview's end, so
  // it stops at 200 − 100 = 100 and the scroll goes to the maximum, 600. At 50 it stops at 0 and
  // the scroll goes to 0.
  EXPECT_EQ(simulator::OverviewClick(150, 100, 200, 1200, 600, 0).scrollValue, 600);
  EXPECT_EQ(simulator::OverviewClick(150, 100, 200, 1200, 600, 0).frameStart, 100);
  // At 90 the frame starts at 90 − 50 = 40, clear of both ends. With a nonzero scale that start is
  // divided by the scale instead, 40 / 0.25 = 160.
  const auto middle = simulator::OverviewClick(90, 100, 200, 1200, 600, 0);
  EXPECT_EQ(middle.frameStart, 40);
  EXPECT_EQ(middle.scrollValue, 240);  // round(1200 × 40 / 200)
  // The window's picture divides by its scale instead.
  EXPECT_EQ(simulator::OverviewClick(90, 100, 200, 1200, 600, 0.25).scrollValue, 160);
}

TEST(SnapshotTest, NamesAndResultMessages) {
  // The minute is padded to three digits (005), and a longer minute is kept whole (1234).
  EXPECT_EQ(simulator::SnapshotFileName(5), "pic_005分後.jpg");
  EXPECT_EQ(simulator::SnapshotFileName(1234), "pic_1234分後.jpg");
  // This evacuee is safe, starts at minute 5 and walks 600 m at 4 km/h. That is 4000 / 60 ≈ 66.7 m
  // a minute, so the walk takes 9 minutes.
  simulator::Evacuee e;
  e.StartMinute = 5;
  e.Safe = simulator::kTrue;
  e.RouteLengthM = 600;
  e.SpeedKmh = 4;
  EXPECT_EQ(simulator::EvacueeResultMessage(e, 1),
            "避難者番号 1\r\n：避難開始時刻 5 分後\r\n：避難にかかった時間 9 分");
  // At 5 km/h the evacuee covers 83.3 m a minute, so 600 m takes 7.2 minutes, written as 7.
  e.SpeedKmh = 5;
  EXPECT_NE(simulator::EvacueeResultMessage(e, 1).find("時間 7 分"), std::string::npos);
  // Times no whole number of 64 bits holds are written as numbers all the same.
  e.RouteLengthM = 1e300;
  // 3.6 km/h is 60 m a minute, so 1e300 m takes 1.666…e298 minutes, written in exponent form with
  // 15 significant digits.
  e.SpeedKmh = 3.6;
  EXPECT_NE(simulator::EvacueeResultMessage(e, 1).find("時間 1.66666666666667E+298 分"), std::string::npos);
  e.SpeedKmh = 1e-300;
  EXPECT_NE(simulator::EvacueeResultMessage(e, 1).find("時間 0 分"), std::string::npos);
  e.RouteLengthM = 600;
  // With Safe at 0 the message gives the start minute and the meeting with the fire instead of a
  // time.
  e.Safe = 0;
  EXPECT_EQ(simulator::EvacueeResultMessage(e, 2),
            "避難者番号 2\r\n：避難開始時刻 5 分後\r\n：避難途中に火災現場に遭遇しました。");
}

// The fixture holds the small district at 2 pixels a metre with redraw on and with no fire starts
// or heat points. Click passes the fixture's model and selection to MapClick.
class MapClickTest : public ::testing::Test {
 protected:
  MapClickTest() {
    // Assigns only the district-table part of the model; the other model fields keep their
    // defaults.
    static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
    m.PixelsPerMetre = 2;
    m.RedrawEnabled = simulator::kTrue;
    common::SizeTable(m.FireStarts, 0);
    common::SizeTable(m.HeatPoints, 0);
  }
  simulator::MapClickOutcome Click(Rgb colour, double x, double y) { return simulator::MapClick(m, sel, colour, x, y); }

  simulator::Model m;
  simulator::MapSelection sel;
};

// Class colour A at (10,10), inside building A's cell (1,1), adds block 1 as fire start 1, and the
// panel's area reads 64 ㎡. Adding block 2 doubles it to 128.
TEST_F(MapClickTest, BuildingColourAddsTheBlockAndItsColourRemovesIt) {
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Changed);
  ASSERT_EQ(m.FireStartCount(), 1);
  const simulator::FireStart& f = m.FireStarts[1];
  EXPECT_EQ(f.BlockNo, 1);
  EXPECT_EQ(f.OrigBlockClass, "A");
  EXPECT_EQ(f.MeshI, 1);
  EXPECT_EQ(f.MeshJ, 1);
  EXPECT_EQ(f.OrigMeshClass, "A");
  EXPECT_EQ(f.IgnitionMinute, 0);
  EXPECT_EQ(simulator::PanelOf(m).Label2[5], "64 (㎡)");
  EXPECT_EQ(Click(common::ClassColour::B, 30, 10), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(simulator::PanelOf(m).Label2[5], "128 (㎡)");
  // Orange (a fire start of another minute) removes as well; the others keep their order.
  EXPECT_EQ(Click(common::MapColour::FireStartOther, 10, 10), simulator::MapClickOutcome::Changed);
  ASSERT_EQ(m.FireStartCount(), 1);
  // Removing block 1 moves block 2 down to slot 1.
  EXPECT_EQ(m.FireStarts[1].BlockNo, 2);
  // The current-minute colour at (30,10) removes the last start, and the area returns to 0.
  EXPECT_EQ(Click(common::MapColour::FireStartCurrent, 30, 10), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(m.FireStartCount(), 0);
  EXPECT_EQ(simulator::PanelOf(m).Label2[5], "0 (㎡)");
}

TEST_F(MapClickTest, WhatIsIgnored) {
  EXPECT_EQ(Click({255, 255, 255}, 10, 10), simulator::MapClickOutcome::Ignored);       // background
  EXPECT_EQ(Click(common::ClassColour::A, 1, 1), simulator::MapClickOutcome::Changed);  // the outline's edge
  EXPECT_EQ(m.FireStartCount(), 0);  // no block under the point: nothing added
  EXPECT_EQ(Click(common::ClassColour::A, 500, 500), simulator::MapClickOutcome::Ignored);  // outside the mesh
  // While running with the ignition time shown, clicks are ignored. In RouteOpen and PickBuilding
  // a building click goes to evacuation instead.
  m.SimState = simulator::SimStage::Running;
  m.ShowIgnitionTime = true;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Ignored);
  m.SimState = simulator::SimStage::RouteOpen;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Evacuation);
  m.SimState = simulator::SimStage::PickBuilding;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Evacuation);
  // With redraw off, FireSettings ignores the click as well.
  m.RedrawEnabled = simulator::kFalse;
  m.SimState = simulator::SimStage::FireSettings;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Ignored);  // nothing loaded
  EXPECT_EQ(m.FireStartCount(), 0);
}

TEST_F(MapClickTest, IgnitionMinuteOfANewFireStart) {
  // In time-varying mode a new start takes the minute held in ChangeTimeBox, here 15.
  m.TimeVaryingMode = true;
  m.ChangeTimeBox = 15;
  Click(common::ClassColour::A, 10, 10);
  EXPECT_EQ(m.FireStarts[1].IgnitionMinute, 15);
  // During a run with the time display off: the minute after the one shown.
  m.SimState = simulator::SimStage::Running;
  m.ShowIgnitionTime = false;
  m.Phase = simulator::RunPhase::Running;
  // With DisplayedMinute at 42 the start is stamped 43. The point (50,30) lies in cell (3,2),
  // building L, which is block 3.
  m.DisplayedMinute = 42;
  Click(common::ClassColour::L, 50, 30);
  EXPECT_EQ(m.FireStarts[2].IgnitionMinute, 43);
  EXPECT_EQ(m.FireStarts[2].BlockNo, 3);
}

TEST_F(MapClickTest, MeshViewShowsTheCellAndNeverTouchesFireStarts) {
  // In mesh view a click selects the cell under it and fills the texts. Cell (1,1) shows its class
  // name and a share of 16 %.
  m.MeshView = simulator::kTrue;
  EXPECT_EQ(Click(common::ClassColour::A, 10, 10), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(m.FireStartCount(), 0);
  EXPECT_EQ(sel.SelectedI, 1);
  EXPECT_EQ(sel.SelectedJ, 1);
  EXPECT_EQ(sel.CellTexts[0], "裸木造");
  EXPECT_EQ(sel.CellTexts[1], "16 ％");
  // The point (45,15) falls in the third column of 20-pixel cells, so cell (3,1) is selected
  // whatever the colour.
  Click({0, 0, 0}, 45, 15);
  EXPECT_EQ(sel.SelectedI, 3);
  EXPECT_EQ(sel.CellTexts[0], "空地");
  // In state 1 a click outside every building still shows the cell.
  m.SimState = simulator::SimStage::PickBuilding;
  // With 20-pixel cells, y 35 is in the second row, so j becomes 2.
  EXPECT_EQ(Click({0, 0, 0}, 25, 35), simulator::MapClickOutcome::Changed);
  EXPECT_EQ(sel.SelectedJ, 2);
}

TEST_F(MapClickTest, HeatDistanceCellsToggleByTheirBlue) {
  // In heat-distance mode a white click at (30,30) marks cell (2,2) even where there is no
  // building, and class A marks (1,1). The points go in click order from slot 1, and no fire start
  // is made.
  m.HeatDistanceMode = simulator::kTrue;
  Click({255, 255, 255}, 30, 30);
  Click(common::ClassColour::A, 10, 10);
  ASSERT_EQ(m.HeatPointCount(), 2);
  EXPECT_EQ(m.HeatPoints[1].MeshI, 2);
  EXPECT_EQ(m.HeatPoints[1].MeshJ, 2);
  EXPECT_EQ(m.FireStartCount(), 0);
  // Blue over a cell that is not marked (a safe evacuee) changes nothing.
  Click(common::MapColour::MarkedCell, 50, 10);
  EXPECT_EQ(m.HeatPointCount(), 2);
  // Blue on a marked cell removes it, and the later point (1,1) moves down to slot 1.
  Click(common::MapColour::MarkedCell, 30, 30);
  ASSERT_EQ(m.HeatPointCount(), 1);
  EXPECT_EQ(m.HeatPoints[1].MeshI, 1);
  Click(common::MapColour::MarkedCell, 10, 10);
  EXPECT_EQ(m.HeatPointCount(), 0);
  // With the count at 0 the table still holds one entry, slot 0, because the table is indexed from
  // 1.
  EXPECT_EQ(m.HeatPoints.size(), 1u);
}

// A click's coordinates turned into a cell: any double, however far or not a
// number, is outside the mesh and changes nothing, in every view and mode.
TEST_F(MapClickTest, ClicksOfAnyCoordinatesOutsideTheMapChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // 4294967296 × 20 pixels divided into 20-pixel cells gives 2^32 cells, which is 0 in 32 bits.
  const double far[] = {nan, inf, -inf, 1e12, -1e12, 1e308, -1e308, 4294967296.0 * 20};
  const Rgb colours[] = {
      common::ClassColour::A, common::MapColour::FireStartOther, common::MapColour::MarkedCell, {255, 255, 255}};
  // Each far value is tried as x, as y and as both, with every colour, in all four combinations of
  // mesh view and heat-distance mode.
  for (const bool meshView : {false, true}) {
    for (const bool heatDistances : {false, true}) {
      m.MeshView = meshView ? simulator::kTrue : simulator::kFalse;
      m.HeatDistanceMode = heatDistances ? simulator::kTrue : simulator::kFalse;
      for (const double x : far) {
        for (const Rgb colour : colours) {
          Click(colour, x, 10);
          Click(colour, 10, x);
          Click(colour, x, x);
        }
      }
      EXPECT_EQ(m.FireStartCount(), 0);
      EXPECT_EQ(m.HeatPointCount(), 0);
      // The selection stays at the row of a default MapSelection.
      EXPECT_EQ(sel.SelectedI, simulator::MapSelection{}.SelectedI);
    }
  }
}

TEST(CellTextTest, SharesRoundHalvesToEven) {
  // 0.125 is 12.5 % and rounds down to 12, while 0.135 is 13.5 % and rounds up to 14; each goes to
  // its even neighbour.
  EXPECT_EQ(simulator::CellShareText(0.125), "12 ％");
  EXPECT_EQ(simulator::CellShareText(0.135), "14 ％");
  EXPECT_EQ(simulator::CellShareText(1), "100 ％");
  EXPECT_EQ(simulator::CellClassName("C"), "");
  EXPECT_EQ(simulator::CellClassName("Z2"), "緑地");
}

}  // namespace

namespace {

// Fills boxes into an image, both corners included, as the picture box does.
class ImageCanvas : public simulator::MapCanvas {
 public:
  // The canvas holds a reference, so the image must outlive it. Only FillBox draws; the other
  // calls are accepted and dropped.
  explicit ImageCanvas(QImage& image) : image_(image) {}
  void FillPolygon(const std::vector<QPointF>&, Rgb, Rgb, int) override {}
  void Polyline(const std::vector<QPointF>&, Rgb, int, bool) override {}
  void FillBox(double x1, double y1, double x2, double y2, Rgb c) override {
    QPainter p(&image_);
    // A QRect built from two corner points includes both corners, so a box from 0 to 10 covers 11
    // pixels. int() truncates the coordinates toward zero.
    p.fillRect(QRect(QPoint(int(x1), int(y1)), QPoint(int(x2), int(y2))), QColor(c.r, c.g, c.b));
  }
  void FrameBox(double, double, double, double, Rgb, int) override {}
  void Line(double, double, double, double, Rgb, int) override {}
  void Text(double, double, const std::string&, Rgb, double) override {}

 private:
  QImage& image_;
};

// Four columns by six rows of 5 m cells at 2 pixels a metre give 10-pixel cells, 40 × 60 pixels in
// all. The image is 41 × 61 because the last box's far corner is filled.
TEST(MeshAttributesTest, RunsDownAColumnGiveTheSamePixelsAsCellByCell) {
  simulator::Model m;
  m.MeshColumns = 4;
  m.MeshRows = 6;
  m.MeshWidth = 5;
  m.PixelsPerMetre = 2;
  m.MeshClass.Resize(4, 6, "N");
  // Each string is one column i, read down j. "AA", "LL" and the six "E" form runs down a column,
  // and "N" cells stay unfilled.
  const char* pattern[4] = {"AALLBB", "NAANZZ", "EEEEEE", "MNMNAB"};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 6; ++j)
      m.MeshClass(i, j) = pattern[i - 1][j - 1] == 'Z' ? "Z2" : std::string(1, pattern[i - 1][j - 1]);
  QImage drawn(41, 61, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QImage expected = drawn;
  ImageCanvas canvas(drawn);
  simulator::DrawMeshAttributes(m, canvas);
  ImageCanvas reference(expected);
  // The reference fills each cell that is not N on its own, from 10(i−1) to 10i, so neighbouring
  // boxes overlap on their shared edge.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 6; ++j)
      if (m.MeshClass(i, j) != "N")
        reference.FillBox(10 * (i - 1), 10 * (j - 1), 10 * i, 10 * j, *common::ClassColourTable(m.MeshClass(i, j)));
  EXPECT_EQ(drawn, expected);
  // Under the time display during a run no cell is filled.
  m.SimState = simulator::SimStage::Running;
  m.ShowIgnitionTime = true;
  QImage none(41, 61, QImage::Format_RGB32);
  none.fill(Qt::white);
  QImage blank = none;
  ImageCanvas noneCanvas(none);
  simulator::DrawMeshAttributes(m, noneCanvas);
  EXPECT_EQ(none, blank);
}

}  // namespace

namespace {

using test_support::RecordingCanvas;

// The fixture sizes fire states and ignition minutes for the 3 × 2 mesh and three buildings.
// AddFireStart appends a start with its block, ignition minute and cell.
class MapRenderTest : public ::testing::Test {
 protected:
  MapRenderTest() {
    static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
    m.PixelsPerMetre = 2;
    m.RedrawEnabled = simulator::kTrue;
    m.MeshFireStates.Resize(3, 2);
    m.MeshIgnitionMinute.Resize(3, 2);
    common::SizeTable(m.BuildingIgnitionMinute, 3);
    common::SizeTable(m.FireStarts, 0);
    common::SizeTable(m.HeatPoints, 0);
  }
  void AddFireStart(std::int32_t block, std::int32_t minute, std::int32_t i, std::int32_t j) {
    simulator::FireStart f;
    f.BlockNo = block;
    f.IgnitionMinute = minute;
    f.MeshI = i;
    f.MeshJ = j;
    m.FireStarts.push_back(f);
  }
  simulator::Model m;
  simulator::MapSelection sel;
  RecordingCanvas canvas;
};

TEST_F(MapRenderTest, FireStartColoursDifferBetweenBuildingAndMeshView) {
  // With ChangeTimeBox at 0, the start of minute 0 is drawn red and the start of minute 10 orange.
  // The blocks come first, then the outlines.
  m.ChangeTimeBox = 0;
  AddFireStart(1, 0, 1, 1);
  AddFireStart(2, 10, 2, 1);
  simulator::DrawFPoly(m, canvas, simulator::MapPicture::Map);
  ASSERT_EQ(canvas.shapes.size(), 4u);  // two blocks, then two building outlines
  EXPECT_EQ(canvas.shapes[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(canvas.shapes[1].colour, (Rgb{255, 100, 30}));
  EXPECT_EQ(canvas.shapes[2].kind, "polyline");
  EXPECT_EQ(canvas.shapes[2].points.size(), 5u);  // closed through the first vertex
  // In mesh view every fire start is red while the time-varying mode is off.
  canvas.shapes.clear();
  // In mesh view the fire start is the second shape and the selection frame the third.
  simulator::DrawFMesh(m, sel, canvas, simulator::MapPicture::Map);
  ASSERT_EQ(canvas.shapes.size(), 3u);
  EXPECT_EQ(canvas.shapes[1].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(canvas.shapes[2].kind, "frame");  // the selected cell, yellow, three pixels
  EXPECT_EQ(canvas.shapes[2].colour, (Rgb{255, 255, 0}));
  EXPECT_EQ(canvas.shapes[2].width, 3);
  // Time-varying mode gives the mesh view the same orange as the building view.
  m.TimeVaryingMode = true;
  canvas.shapes.clear();
  simulator::DrawFMesh(m, sel, canvas, simulator::MapPicture::Map);
  EXPECT_EQ(canvas.shapes[1].colour, (Rgb{255, 100, 30}));
  // After the first minute: no outlines, no cells; the overviews scale and never outline.
  m.DisplayedMinute = 1;
  canvas.shapes.clear();
  simulator::DrawFPoly(m, canvas, simulator::MapPicture::Map);
  EXPECT_EQ(canvas.shapes.size(), 2u);
  m.DisplayedMinute = 0;
  // At OverviewScale 0.5 the inline overview draws the two blocks scaled and no outlines.
  m.OverviewScale = 0.5;
  canvas.shapes.clear();
  simulator::DrawFPoly(m, canvas, simulator::MapPicture::InlineOverview);
  ASSERT_EQ(canvas.shapes.size(), 2u);
  EXPECT_DOUBLE_EQ(canvas.shapes[0].points[0].x(), 1.0);  // vertex (2, 2) at half size
}

TEST_F(MapRenderTest, ATreePolygonMarkedNIsNotDrawnAsATree) {
  // The fixture's tree belt is drawn in green. Once its class is set to "N", nothing is drawn.
  simulator::DrawTrees(m, canvas);
  ASSERT_EQ(canvas.shapes.size(), 1u);  // the fixture's one tree belt
  EXPECT_EQ(canvas.shapes[0].colour, (Rgb{0, 128, 0}));
  m.TreeClass[1] = "N";
  canvas.shapes.clear();
  simulator::DrawTrees(m, canvas);
  EXPECT_TRUE(canvas.shapes.empty());
}

TEST_F(MapRenderTest, HeatLinesFollowTheWindAndTheMaxima) {
  // Cell (2,1) has 23 m downwind, 18 m across, 11 m upwind and a 30 m maximum toward the east.
  simulator::HeatDistancePoint p;
  p.MeshI = 2;
  p.MeshJ = 1;
  p.DownwindM = 23;
  p.SideM = 18;
  p.UpwindM = 11;
  p.MaxE = 30;
  m.HeatPoints.push_back(p);
  m.WindDirection = 0;  // 北: downwind is south
  simulator::DrawCalL(m, canvas, simulator::MapPicture::Map);
  EXPECT_TRUE(canvas.shapes.empty());  // the cell is not burning
  // With fire state 18 four lines are drawn: downwind, two across, then upwind.
  m.MeshFireStates(2, 1) = 18;
  simulator::DrawCalL(m, canvas, simulator::MapPicture::Map);
  ASSERT_EQ(canvas.shapes.size(), 4u);
  const QPointF centre(30, 10);  // cell (2, 1) of 20 pixels
  EXPECT_EQ(canvas.shapes[0].points[0], centre);
  EXPECT_EQ(canvas.shapes[0].points[1], QPointF(30, 10 + 46));  // 23 m × 2 px south
  EXPECT_EQ(canvas.shapes[1].points[1], QPointF(30 + 36, 10));  // across: east and west
  EXPECT_EQ(canvas.shapes[2].points[1], QPointF(30 - 36, 10));
  // 11 m × 2 px gives 22 pixels north.
  EXPECT_EQ(canvas.shapes[3].points[1], QPointF(30, 10 - 22));  // upwind: north
  EXPECT_EQ(canvas.shapes[0].colour, (Rgb{255, 70, 0}));
  EXPECT_EQ(canvas.shapes[0].width, 3);
  // The overview window always draws the maxima, in red.
  m.OverviewWindowScale = 1;
  canvas.shapes.clear();
  simulator::DrawCalL(m, canvas, simulator::MapPicture::OverviewWindow);
  ASSERT_EQ(canvas.shapes.size(), 1u);
  EXPECT_EQ(canvas.shapes[0].points[1], QPointF(30 + 60, 10));
  EXPECT_EQ(canvas.shapes[0].colour, (Rgb{255, 0, 0}));
  // With neither distance display checked nothing is drawn.
  m.ShowHeatPerMinute = false;
  m.ShowHeatMaximum = false;
  canvas.shapes.clear();
  simulator::DrawCalL(m, canvas, simulator::MapPicture::Map);
  EXPECT_TRUE(canvas.shapes.empty());
}

TEST_F(MapRenderTest, IgnitionMinuteAtTheCursorLabelsTheLowerBuilding) {
  m.SimState = simulator::SimStage::Running;
  m.ShowIgnitionTime = true;
  // Building 3 moved over building 1: both hold the cursor.
  m.BuildingX[3] = m.BuildingX[1];
  m.BuildingY[3] = m.BuildingY[1];
  m.BuildingIgnitionMinute[1] = 12;
  m.BuildingIgnitionMinute[3] = 40;
  sel.CursorX = 10;
  sel.CursorY = 40;
  simulator::ShowIgnitionTimeAtCursor(m, sel, canvas);
  EXPECT_TRUE(canvas.shapes.empty());  // nothing under the cursor
  sel.CursorY = 10;
  simulator::ShowIgnitionTimeAtCursor(m, sel, canvas);
  ASSERT_EQ(canvas.shapes.size(), 1u);
  // The label gives building 1's minute, 12, not building 3's 40, and it sits 27 pixels above the
  // cursor.
  EXPECT_EQ(canvas.shapes[0].text, "12 分に発火");
  EXPECT_EQ(canvas.shapes[0].points[0], QPointF(10, 10 - 27));
  m.ShowIgnitionTime = false;
  canvas.shapes.clear();
  simulator::ShowIgnitionTimeAtCursor(m, sel, canvas);
  EXPECT_TRUE(canvas.shapes.empty());
}

TEST_F(MapRenderTest, HeatDistancesOfTheMarkedCellUnderTheCursor) {
  simulator::HeatDistancePoint p;
  p.MeshI = 2;
  p.MeshJ = 1;
  p.DownwindM = 23;
  // The cursor at (25,5) is in the marked cell (2,1). Current[0] is the downwind 23, and
  // Current[1] is an unset 0. Among the maxima, the unset first one shows " - " and MaxN shows 39.
  p.MaxN = 39;
  m.HeatPoints.push_back(p);
  m.SimState = simulator::SimStage::Running;
  m.MeshView = simulator::kTrue;
  sel.CursorX = 25;
  sel.CursorY = 5;
  const auto t = simulator::HeatDistancesAtCursor(m, sel);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Current[0], "23");
  EXPECT_EQ(t->Current[1], "0");
  EXPECT_EQ(t->Maxima[0], " - ");
  EXPECT_EQ(t->Maxima[1], "39");
  // x 5 is in cell (1,1), which is not marked. Outside mesh view there is no readout either.
  sel.CursorX = 5;  // another cell
  EXPECT_FALSE(simulator::HeatDistancesAtCursor(m, sel).has_value());
  sel.CursorX = 25;
  m.MeshView = simulator::kFalse;
  EXPECT_FALSE(simulator::HeatDistancesAtCursor(m, sel).has_value());
}

}  // namespace

namespace {

// What the mesh estimation counts is what the simulator's map shows: buildings
// drawn by the map's building layer and by the counting render are the same
// pixels, vertices at half pixels (where rounding could part them) and one
// building over another included. Drawn whole and as the partial redraw's
// pieces (shapes handed over as points), the map gives those pixels too.
TEST(MapRenderPixels, ABuildingDrawnByTheMapAndByTheCountingRenderIsTheSamePixels) {
  // Vertices lie on half and quarter pixels, and A and L overlap.
  const std::vector<std::pair<std::string, std::vector<QPointF>>> buildings{
      {"A", {{10.5, 8.5}, {47.25, 11.5}, {40.5, 38.75}, {12.5, 30.5}}},
      {"L", {{30.5, 20.5}, {70.5, 22.5}, {66.25, 52.5}, {50.5, 60.5}, {35.75, 45.5}}},
      {"B", {{60, 5}, {88.5, 5}, {88.5, 18.5}, {60, 18.5}}},
      {"M", {{5.5, 50.5}, {25.5, 48.5}, {20.5, 66.5}}},
  };
  simulator::Model m;
  m.BuildingCount = static_cast<std::int32_t>(buildings.size());
  common::SizeTable(m.BuildingVertexCount, buildings.size());
  common::SizeTable(m.BuildingX, buildings.size(), common::VertexRow{});
  common::SizeTable(m.BuildingY, buildings.size(), common::VertexRow{});
  common::SizeTable(m.BuildingClass, buildings.size());
  // The tables are indexed from 1: building k's vertex v goes to [k][v] from the 0-based list.
  for (std::size_t k = 1; k <= buildings.size(); ++k) {
    m.BuildingClass[k] = buildings[k - 1].first;
    m.BuildingVertexCount[k] = static_cast<std::int32_t>(buildings[k - 1].second.size());
    for (std::size_t v = 1; v <= buildings[k - 1].second.size(); ++v) {
      m.BuildingX[k][v] = buildings[k - 1].second[v - 1].x();
      m.BuildingY[k][v] = buildings[k - 1].second[v - 1].y();
    }
  }
  constexpr int kWidth = 96, kHeight = 76;
  const QColor back(250, 250, 245);
  QImage background(kWidth, kHeight, QImage::Format_RGB32);
  background.fill(back);
  // The counting render draws at scale 1 over the whole 96 × 76 picture, on the map's background
  // colour.
  const QImage counted = mesh_properties::RenderDistrict(background, m, 1.0f, QRect(0, 0, kWidth, kHeight))
                             .convertToFormat(QImage::Format_RGB32);

  // Draws the building layer on a drawing surface, either straight through the stamping canvas or
  // through a piece canvas whose one piece covers the whole picture.
  const auto drawn = [&](bool asPieces) {
    platform::DrawingSurface map;
    map.SetBackColor(Rgb{250, 250, 245});
    map.SetPictureSize(kWidth, kHeight);
    simulator::StampingCanvas canvas(map);
    simulator::PieceCanvas pieces(canvas, {QRect(0, 0, kWidth, kHeight)});
    simulator::DrawBuildingLayer(m, asPieces ? static_cast<simulator::MapCanvas&>(pieces) : canvas);
    return map.Image().convertToFormat(QImage::Format_RGB32);
  };
  for (bool asPieces : {false, true}) {
    SCOPED_TRACE(asPieces ? "as pieces" : "whole");
    const QImage view = drawn(asPieces);
    ASSERT_EQ(view.size(), counted.size());
    int differing = 0, keyPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        differing += view.pixel(x, y) != counted.pixel(x, y);
        keyPixels += view.pixel(x, y) != back.rgb();
      }
    }
    EXPECT_EQ(differing, 0);
    // More than 1500 non-background pixels show the buildings were really drawn, so zero
    // differences cannot come from two empty pictures.
    EXPECT_GT(keyPixels, 1500);
  }
}

// The overview pictures draw the fire starts' blocks at their scale through the
// painter; drawn as points already multiplied by the scale (the partial
// redraw's way) they are the same pixels. At 0.3 every corner lands on a half
// pixel, which only a scale used in full precision rounds alike.
TEST(MapRenderPixels, FireStartBlocksOnTheOverviewsAreThePixelsOfTheirScaledCorners) {
  simulator::Model m;
  // One block, class A, carries a single fire start.
  m.BlockCount = 1;
  common::SizeTable(m.BlockVertexCount, 1);
  common::SizeTable(m.BlockX, 1, common::VertexRow{});
  common::SizeTable(m.BlockY, 1, common::VertexRow{});
  common::SizeTable(m.BlockClass, 1);
  m.BlockClass[1] = "A";
  // At scale 0.3 these corners become (4.5,10.5), (28.5,4.5), (22.5,28.5) and (10.5,22.5), all on
  // half pixels.
  const std::vector<QPointF> corners{{15, 35}, {95, 15}, {75, 95}, {35, 75}};
  m.BlockVertexCount[1] = static_cast<std::int32_t>(corners.size());
  for (std::size_t v = 1; v <= corners.size(); ++v) {
    m.BlockX[1][v] = corners[v - 1].x();
    m.BlockY[1][v] = corners[v - 1].y();
  }
  simulator::FireStart f;
  f.BlockNo = 1;
  common::SizeTable(m.FireStarts, 0);
  m.FireStarts.push_back(f);
  m.OverviewScale = 0.3;
  m.OverviewWindowScale = 1.0 / 3.0;
  for (simulator::MapPicture picture : {simulator::MapPicture::InlineOverview, simulator::MapPicture::OverviewWindow}) {
    SCOPED_TRACE(static_cast<int>(picture));
    const auto drawn = [&](bool asPieces) {
      platform::DrawingSurface overview;
      overview.SetPictureSize(40, 40);
      simulator::StampingCanvas canvas(overview);
      simulator::PieceCanvas pieces(canvas, {QRect(0, 0, 40, 40)});
      simulator::DrawFPoly(m, asPieces ? static_cast<simulator::MapCanvas&>(pieces) : canvas, picture);
      return overview.Image();
    };
    const QImage whole = drawn(false);
    // The whole drawing and the one made of pieces must be the same image, and pixel (12,12),
    // inside the block, must be filled.
    EXPECT_EQ(whole, drawn(true));
    EXPECT_NE(whole.pixel(12, 12), qRgb(255, 255, 255));
    if (picture == simulator::MapPicture::InlineOverview) {
      EXPECT_EQ(whole.pixel(4, 10), whole.pixel(12, 12)) << "the corner (4.5, 10.5) rounds to even";
    }
  }
}

}  // namespace
