#include "simulator/evacuation/evacuee_movement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/view/evacuation_drawing.h"
#include "tests/support/recording_canvas.h"

namespace simulator {
namespace {

// A straight route along y = 0 through the given x positions (the first is the start).
Evacuee Along(std::initializer_list<double> xs, double speedKmh = 4, std::int16_t startMinute = 1) {
  Evacuee e;
  for (double x : xs) e.Route.push_back(RoutePoint{0, 0, x, 0, 0});
  e.Route[0].IsNode = -1;
  e.RouteLast = static_cast<std::int32_t>(e.Route.size()) - 1;
  e.X = e.Route[0].X;
  e.SpeedKmh = speedKmh;
  e.StartMinute = startMinute;
  e.Safe = -1;
  e.Created = -1;
  return e;
}

TEST(EvacueeMovement, DistanceOfASubStep) {
  EXPECT_NEAR(SubStepPixels(4, 2), 11.11, 0.005);
  EXPECT_NEAR(SubStepPixels(4, 2) * 12, 133.3, 0.05);
}

TEST(EvacueeMovement, WalksAcrossRoutePointsStopsExactlyAndPassesZeroLengthSteps) {
  struct Case {
    std::initializer_list<double> route;
    double pixels;
    double x;
    std::int32_t index;
    bool arrived;
  };
  const Case cases[] = {
      {{0, 10, 30}, 5, 5, 0, false},    // within the first step
      {{0, 10, 30}, 10, 10, 1, false},  // the budget ends on a route point: it stops there
      {{0, 10, 30}, 15, 15, 1, false},  // the rest of the budget goes on along the next step
      {{0, 10, 30}, 100, 30, 2, true},  // arrived; the rest is dropped
      {{0, 0, 10}, 5, 5, 1, false},     // a road point on the start: passed, no division by zero
      {{0, 10, 10, 20}, 10, 10, 1, false}, {{0, 10, 10, 20}, 12, 12, 2, false},
  };
  for (const Case& c : cases) {
    Evacuee e = Along(c.route);
    EXPECT_EQ(WalkRoute(e, c.pixels), c.arrived);
    EXPECT_DOUBLE_EQ(e.X, c.x) << c.pixels;
    EXPECT_EQ(e.RouteIndex, c.index) << c.pixels;
    EXPECT_EQ(e.Y, 0);
  }
}

// A 3 × 1 mesh of 10 m cells at 2 pixels per metre (20-pixel cells).
Model MeshModel() {
  Model m;
  m.PixelsPerMetre = 2;
  m.MeshWidth = 10;
  m.MeshColumns = 3;
  m.MeshRows = 1;
  m.MeshFireStates.Resize(3, 1, 0);
  m.Evacuees.resize(1);
  return m;
}

TEST(EvacueeMovement, StartMinuteGateAndMeetingTheFire) {
  Model m = MeshModel();
  m.Evacuees.push_back(Along({2, 40}, 4, 3));
  m.MeshFireStates(1, 1) = 18;  // burning
  m.DisplayedMinute = 2;
  MoveEvacuees(m);
  EXPECT_EQ(m.Evacuees[1].X, 2);  // not due: neither moved nor tested
  EXPECT_EQ(m.Evacuees[1].Safe, -1);

  m.DisplayedMinute = 3;
  MoveEvacuees(m);
  EXPECT_NEAR(m.Evacuees[1].X, 2 + 11.111, 0.001);
  EXPECT_EQ(m.Evacuees[1].Safe, 0);
  const double stopped = m.Evacuees[1].X;
  MoveEvacuees(m);
  EXPECT_EQ(m.Evacuees[1].X, stopped);  // it stays where it met the fire

  // Burnt (9) counts; a code ending in 8 counts; 7 does not.
  for (const auto& [code, safe] : std::vector<std::pair<int, Flag>>{{9, 0}, {28, 0}, {7, -1}}) {
    Model n = MeshModel();
    n.Evacuees.push_back(Along({2, 40}));
    n.DisplayedMinute = 1;
    n.MeshFireStates(1, 1) = code;
    MoveEvacuees(n);
    EXPECT_EQ(n.Evacuees[1].Safe, safe) << code;
  }
}

TEST(EvacueeMovement, ArrivedEvacueesStayTestedUnlessTheyLeftThroughAnExit) {
  Model m = MeshModel();
  m.Evacuees.push_back(Along({2, 5, 50}));  // ends at a building (road point, arrival)
  Evacuee out = Along({2, 5, 10, 50});      // ends at an exit after another intersection
  out.Route[2].IsNode = -1;
  out.Route[3].IsNode = -1;
  m.Evacuees.push_back(out);
  m.DisplayedMinute = 1;
  for (int k = 0; k < 12; ++k) MoveEvacuees(m);
  EXPECT_EQ(m.Evacuees[1].X, 50);
  EXPECT_EQ(m.Evacuees[2].X, 50);
  m.MeshFireStates(3, 1) = 8;  // the fire reaches the cell they stand in
  MoveEvacuees(m);
  EXPECT_EQ(m.Evacuees[1].Safe, 0);
  EXPECT_EQ(m.Evacuees[2].Safe, -1);

  // A position outside the mesh is no burning cell.
  Model far = MeshModel();
  far.Evacuees.push_back(Along({500, 600}));
  far.DisplayedMinute = 1;
  MoveEvacuees(far);
  EXPECT_EQ(far.Evacuees[1].Safe, -1);
}

TEST(EvacueeMovement, AWalkEndingExactlyOnABurningExitMeetsTheFire) {
  // 3.6 km/h at 2 pixels per metre: exactly 10 pixels per sub-step. The route
  // runs in cell (2, 1) to an exit reached from another intersection: 3 + 3 + 4 pixels.
  struct Case {
    double speedKmh;
    Flag safe;
  };
  const Case cases[] = {
      {3.6, 0},   // the distance runs out on the exit: tested there
      {7.2, -1},  // the exit passed with distance left: out of the area
  };
  for (const Case& c : cases) {
    Model m = MeshModel();
    Evacuee e = Along({22, 25, 28, 32}, c.speedKmh);
    e.Route[2].IsNode = -1;
    e.Route[3].IsNode = -1;
    m.Evacuees.push_back(e);
    m.DisplayedMinute = 1;
    m.MeshFireStates(2, 1) = 8;
    MoveEvacuees(m);
    EXPECT_EQ(m.Evacuees[1].X, 32) << c.speedKmh;
    EXPECT_EQ(m.Evacuees[1].Safe, c.safe) << c.speedKmh;
  }
}

using test_support::RecordingCanvas;

TEST(EvacueeDrawing, TokensAreBlueOrRedAndNumberedExceptOnTheInlineOverview) {
  Model m = MeshModel();
  m.OverviewScale = 0.5;
  m.Evacuees.push_back(Along({30, 40}));
  m.Evacuees.push_back(Along({60, 40}));
  m.Evacuees[2].Safe = 0;
  RecordingCanvas map;
  DrawToken(m, map, MapPicture::Map, 9);
  EXPECT_EQ(map.Fills(), (std::vector<common::Rgb>{{0, 0, 255}, {255, 0, 0}}));
  EXPECT_EQ(map.Texts(), (std::vector<std::string>{"1", "2"}));
  EXPECT_DOUBLE_EQ(map.TextCorners()[0].x(), 30 - 3);
  EXPECT_DOUBLE_EQ(map.TextCorners()[0].y(), -4.5);
  RecordingCanvas inlineOverview;
  DrawToken(m, inlineOverview, MapPicture::InlineOverview, 9);
  EXPECT_EQ(inlineOverview.Fills().size(), 2u);
  EXPECT_TRUE(inlineOverview.Texts().empty());
}

TEST(EvacueeDrawing, RoadsOnlyWithANetworkAndHiddenNodesNotDrawn) {
  Model m;
  RecordingCanvas empty;
  DrawRoad(m, empty, MapPicture::Map, 0, 0);  // fire only: no network
  EXPECT_EQ(empty.Count("line"), 0);
  m.Intersections.resize(3);
  m.Intersections[2].X = 100;
  m.Intersections[2].EvacueeConnection = -1;
  m.Roads = {{}, {1, 2}};
  RecordingCanvas c;
  DrawRoad(m, c, MapPicture::Map, 0, 0);
  EXPECT_EQ(c.Count("line"), 1);
  EXPECT_EQ(c.Fills().size(), 1u);  // intersection 1 only
}

}  // namespace
}  // namespace simulator
