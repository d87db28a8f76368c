// The road-network records and their edits: picking, the road band, tying
// evacuee points to roads, insertion, deletion with renumbering, the saves
// and the opening, checked on small networks built in code.
#include "road_network/network_edit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "common/district.h"
#include "petri/net_model.h"
#include "platform/texts/text.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using road_network::Point;

// The image size sets the border band: points within 10 pixels of the left, right or bottom edge
// get OutsideConnection (see the cases at 571).
const road_network::ImageSize kImage{400, 300};

// A store with intersections at the given points and roads between them.
store::DataStore Network(const std::vector<Point>& nodes, const std::vector<std::pair<int, int>>& roads) {
  store::DataStore s;
  road_network::ClearNetwork(s);
  for (const Point& p : nodes) road_network::AddIntersection(s, p, kImage);
  for (auto [a, b] : roads) road_network::AddRoad(s, a, b);
  return s;
}

road_network::Selection Selected(const char* kind, std::int32_t index) {
  road_network::Selection sel;
  sel.SelectedKind = kind;
  sel.SelectedIndex = index;
  return sel;
}

// The number of the hidden intersection that ties the evacuee point to its road.
std::int32_t Node(const store::DataStore& s, int evacuee) { return s.EvacueePoints[evacuee].ConnectionNode; }

// The band is measured along one axis: across x for steep roads, across y for flat ones. An
// 8-pixel offset hits, 8.5 misses, and points past a road's ends miss too.
TEST(PickRoad, BandIsEightPixelsAlongTheAxisAcrossTheRoad) {
  // road 1 vertical at x 100 from y 50 to 150; road 2 horizontal at y 200;
  // road 3 steep, road 4 flat
  const auto s = Network({{100, 50}, {100, 150}, {200, 200}, {300, 200}, {50, 250}, {70, 290}, {150, 20}, {250, 40}},
                         {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
  struct Case {
    double x, y;
    std::int32_t road;
  };
  // Road 3 runs from (50,250) to (70,290), so at y 270 it is at x 60 and 68 is 8 away. Road 4 runs
  // from (150,20) to (250,40), so at x 200 it is at y 30 and 38 is 8 away.
  const Case cases[] = {
      {108, 100, 1}, {92, 100, 1},    {108.5, 100, 0}, {100, 151, 0},  // vertical: 8 hits, 8.5 misses, y range
      {250, 208, 2}, {250, 208.5, 0}, {301, 200, 0},                   // horizontal
      {68, 270, 3},  {68.5, 270, 0},                                   // steep: x at y 270 is 60
      {200, 38, 4},  {200, 38.5, 0},                                   // flat: y at x 200 is 30
  };
  // 0 means no road was hit.
  for (const Case& c : cases) EXPECT_EQ(road_network::PickRoad(s, c.x, c.y), c.road) << c.x << "," << c.y;
}

TEST(PickByColour, PicksTheNearestShapeOfTheColourUnderTheCursor) {
  auto s = Network({{100, 100}, {200, 100}}, {{1, 2}});
  // The last argument sets the hidden node's OutsideConnection flag, as the checks at 549 and 557
  // show.
  road_network::AddEvacueePoint(s, {150, 150}, 0, true);
  road_network::AddEvacueePoint(s, {153, 150}, 0, true);
  road_network::Selection sel;
  auto pick = [&](road_network::Mode mode, std::optional<common::Rgb> colour, Point p) {
    sel.ClearSelected();
    road_network::PickByColour(s, sel, mode, colour, p);
    // Gives the picked kind followed by its number. Nothing picked gives an empty kind, so the
    // string is just "0".
    return sel.SelectedKind + std::to_string(sel.SelectedIndex);
  };
  // At x 152, point 2 at 153 is nearer than point 1 at 150. At 151.5 both are 1.5 away, and the
  // lower number wins.
  EXPECT_EQ(pick(road_network::kSelect, road_network::kEvacueeColour, {152, 150}), "AXES2");
  EXPECT_EQ(pick(road_network::kSelect, road_network::kEvacueeColour, {151.5, 150}), "AXES1");  // equal: lower number
  EXPECT_EQ(pick(road_network::kSelect, road_network::kIntersectionColour, {104, 100}), "NODE1");
  EXPECT_EQ(pick(road_network::kSelect, road_network::kRoadColour, {150, 103}), "LINK1");
  // White is no shape's colour, so nothing is picked.
  EXPECT_EQ(pick(road_network::kSelect, common::Rgb{255, 255, 255}, {150, 130}), "0");
  // road mode picks intersections only
  EXPECT_EQ(pick(road_network::kCreateRoad, road_network::kEvacueeColour, {152, 150}), "0");
  EXPECT_EQ(pick(road_network::kCreateRoad, road_network::kRoadColour, {150, 103}), "0");
  // the selection red stands for the colour of the previous selection
  sel.LastSelectedKind = road_network::kNode;
  EXPECT_EQ(pick(road_network::kSelect, road_network::kSelectionColour, {199, 100}), "NODE2");
  sel.LastSelectedKind = road_network::kAxes;
  EXPECT_EQ(pick(road_network::kSelect, road_network::kSelectionColour, {150, 151}), "AXES1");
  // hidden nodes are never picked
  const std::int32_t hidden = Node(s, 1);
  EXPECT_EQ(pick(road_network::kSelect, road_network::kIntersectionColour,
                 {s.Intersections[hidden].X, s.Intersections[hidden].Y}),
            "0");
}

TEST(ConnectEvacueeToRoad, HiddenNodeGoesToTheFootPointOnTheNearestRoad) {
  // Road 1 runs from (100,100) to (200,100), and road 2 from (300,100) to (300,200).
  auto s = Network({{100, 100}, {200, 100}, {300, 100}, {300, 200}}, {{1, 2}, {3, 4}});
  struct Case {
    Point p;
    std::int32_t road;
    Point foot;
    double angle;
  };
  // Each angle runs from the point to its foot. Screen y points down, so going from (150,130) up
  // to (150,100) gives 3π/2. A foot to the left gives π.
  const Case cases[] = {
      {{150, 130}, 1, {150, 100}, 3 * std::numbers::pi / 2},  // straight up to road 1
      {{150, 100}, 1, {150, 100}, std::numbers::pi / 2},      // on the road
      {{60, 100}, 1, {100, 100}, 0},                          // beyond the start: its end
      {{330, 150}, 2, {300, 150}, std::numbers::pi},          // to the left
      {{250, 100}, 1, {200, 100}, std::numbers::pi},          // equal distances: lower road
  };
  for (const Case& c : cases) {
    // The points add up across the cases; the roads stay the same, so each case still finds its
    // own foot.
    const std::int32_t k = road_network::AddEvacueePoint(s, c.p, 0, true);
    const auto& node = s.Intersections[Node(s, k)];
    EXPECT_EQ(s.EvacueePoints[k].ConnectedRoad, c.road) << k;
    EXPECT_DOUBLE_EQ(node.X, c.foot.x) << k;
    EXPECT_DOUBLE_EQ(node.Y, c.foot.y) << k;
    EXPECT_NEAR(s.EvacueeLinks[k].Angle, c.angle, 1e-12) << k;
    EXPECT_EQ(node.EvacueeConnection, store::kTrue);
    EXPECT_EQ(node.OutsideConnection, store::kTrue);
  }
  // a road of no length connects at its start, without a division by zero
  auto z = Network({{50, 50}, {50, 50}}, {{1, 2}});
  // Both ends are at (50,50), so the foot is that point. The false argument leaves
  // OutsideConnection false.
  const std::int32_t k = road_network::AddEvacueePoint(z, {80, 90}, 0, false);
  EXPECT_EQ(z.Intersections[Node(z, k)].X, 50);
  EXPECT_EQ(z.Intersections[Node(z, k)].Y, 50);
  EXPECT_EQ(z.Intersections[Node(z, k)].OutsideConnection, store::kFalse);
}

TEST(Insertion, SplitsTheRoadAndBorderNodesConnectOutside) {
  auto s = Network({{100, 100}, {200, 100}, {100, 200}, {200, 200}, {300, 100}, {300, 200}},
                   {{1, 2}, {3, 4}, {2, 5}, {5, 6}, {4, 6}});
  // Road 3 runs from 2 to 5. The new node 7 at (250,100) splits it: road 3 now ends at 7, and the
  // new road 6 runs from 7 to 5, with its angle taken from the element-direction rule for kind 1.
  const std::int32_t n = road_network::InsertIntersection(s, 3, {250, 100}, kImage);
  EXPECT_EQ(n, 7);
  ASSERT_EQ(s.RoadCount, 6);
  EXPECT_EQ(s.Roads[3].StartNode, 2);
  EXPECT_EQ(s.Roads[3].EndNode, 7);
  EXPECT_EQ(s.Roads[6].StartNode, 7);
  EXPECT_EQ(s.Roads[6].EndNode, 5);
  EXPECT_DOUBLE_EQ(s.Roads[6].Angle, petri::ElementDirectionAngle(s, 1, 7, 5));
  // In a 400 by 300 image: x 10 is inside the band but 11 is not; y 290 and x 390 are inside;
  // (389,289) is outside.
  for (auto [p, outside] : std::vector<std::pair<Point, bool>>{
           {{10, 150}, true}, {{11, 150}, false}, {{200, 290}, true}, {{390, 150}, true}, {{389, 289}, false}}) {
    const std::int32_t k = road_network::AddIntersection(s, p, kImage);
    EXPECT_EQ(s.Intersections[k].OutsideConnection, outside ? store::kTrue : store::kFalse) << p.x << "," << p.y;
  }
}

TEST(LacksBorderExit, OnlyAVisibleBorderIntersectionLetsARouteEnd) {
  struct Case {
    const char* name;
    store::DataStore s;
    bool lacks;
  };
  auto inner = Network({{100, 100}, {300, 100}}, {{1, 2}});
  // The copy's evacuee point is created with the border flag on its hidden node, yet it still
  // lacks an exit: hidden nodes do not count.
  auto clicked = inner;  // a clicked evacuee point's hidden node carries the border flag
  road_network::AddEvacueePoint(clicked, {150, 130}, 0, true);
  // Node 1 is created at x 5, which sets the border flag. Moving it in afterwards does not clear
  // the flag, so the road still has an exit.
  auto dragged = Network({{5, 100}, {300, 100}}, {{1, 2}});  // made at the border, then moved in
  dragged.Intersections[1].X = 100;
  // The border node at (5,5) has no road, so it does not count.
  auto loose = Network({{100, 100}, {300, 100}, {5, 5}}, {{1, 2}});
  // A network with no roads is not reported as lacking an exit.
  Case cases[] = {
      {"no road", Network({{100, 100}, {300, 100}}, {}), false},
      {"inner nodes only", inner, true},
      {"hidden node only", clicked, true},
      {"border end", Network({{100, 100}, {395, 100}}, {{1, 2}}), false},
      {"flag kept after a drag", dragged, false},
      {"border node without a road", loose, true},
  };
  for (const Case& c : cases) EXPECT_EQ(road_network::LacksBorderExit(c.s), c.lacks) << c.name;
}

TEST(DeleteSelectedShape, RoadRenumbersAndReconnectsItsEvacuees) {
  // roads 1..4 along y 100, 200, 300, 400
  auto s = Network({{0, 100}, {300, 100}, {0, 200}, {300, 200}, {0, 300}, {300, 300}, {0, 400}, {300, 400}},
                   {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
  // Hidden nodes 9 and 10 come after the eight road ends.
  road_network::AddEvacueePoint(s, {100, 210}, 0, true);  // on road 2
  road_network::AddEvacueePoint(s, {100, 390}, 0, true);  // on road 4
  road_network::Selection sel = Selected(road_network::kLink, 2);
  road_network::DeleteSelectedShape(s, sel);
  EXPECT_EQ(s.RoadCount, 3);
  EXPECT_EQ(s.Roads[2].StartNode, 5);              // road 3 is now road 2
  // With road 2 at y 200 gone, point (100,210) is 90 from the road at y 300 and 110 from the road
  // at y 100. It moves to y 300, now road 2.
  EXPECT_EQ(s.EvacueePoints[1].ConnectedRoad, 2);  // reconnected to the nearest road left (y 300)
  EXPECT_EQ(s.Intersections[Node(s, 1)].Y, 300);   // and its hidden node moved there
  EXPECT_EQ(s.EvacueePoints[2].ConnectedRoad, 3);
  EXPECT_EQ(s.IntersectionCount, 10);  // the road's ends stay
  EXPECT_EQ(sel.SelectedKind, "");
  // Intersection 1 keeps road 1. Intersection 3 has lost its only road and has none.
  EXPECT_EQ(s.Intersections[1].RoadCount(), 1);
  EXPECT_EQ(s.Intersections[3].RoadCount(), 0);
}

TEST(DeleteSelectedShape, IntersectionTakesItsRoadsAndRenumbersTheRest) {
  // intersection 1 at (100,100) is the end of roads 2 and 5 of 7
  auto s = Network({{100, 100}, {0, 0}, {200, 0}, {0, 200}, {400, 0}, {400, 300}, {500, 0}, {500, 300}},
                   {{2, 3}, {1, 4}, {5, 6}, {3, 5}, {1, 3}, {2, 4}, {7, 8}});
  // The two hidden nodes are 9 and 10, after the eight road ends.
  road_network::AddEvacueePoint(s, {510, 150}, 0, true);  // on road 7
  road_network::AddEvacueePoint(s, {160, 30}, 0, true);   // on road 5
  const Point hidden1{s.Intersections[Node(s, 1)].X, s.Intersections[Node(s, 1)].Y};
  ASSERT_EQ(s.EvacueePoints[1].ConnectedRoad, 7);
  ASSERT_EQ(s.EvacueePoints[2].ConnectedRoad, 5);
  road_network::Selection sel = Selected(road_network::kNode, 1);
  road_network::DeleteSelectedShape(s, sel);
  // Roads 2 and 5 end at intersection 1, so 7 − 2 = 5 roads remain. Removing it leaves 10 − 1 = 9
  // intersections.
  EXPECT_EQ(s.RoadCount, 5);
  EXPECT_EQ(s.IntersectionCount, 9);
  EXPECT_EQ(s.EvacueePoints[1].ConnectedRoad, 5);
  // Every intersection after 1 moves down one, so hidden node 9 becomes 8 at the same place, and
  // old road 7 becomes road 5.
  EXPECT_EQ(Node(s, 1), 8);
  EXPECT_EQ(s.EvacueeLinks[1].EndNode, 8);
  EXPECT_DOUBLE_EQ(s.Intersections[8].X, hidden1.x);
  EXPECT_DOUBLE_EQ(s.Intersections[8].Y, hidden1.y);
  // Point (160,30) lost road 5. The nearest road left is old road 1 from (0,0) to (200,0), 30
  // away, and it keeps number 1 with its ends renumbered to 1 and 2.
  EXPECT_EQ(s.EvacueePoints[2].ConnectedRoad, 1);  // reconnected: road (0,0)-(200,0)
  EXPECT_DOUBLE_EQ(s.Intersections[Node(s, 2)].Y, 0);
  // Every road's ends stay among the seven road intersections; hidden nodes 8 and 9 come after
  // them.
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    EXPECT_GE(s.Roads[r].StartNode, 1);
    EXPECT_LE(s.Roads[r].EndNode, 7);
  }
  EXPECT_EQ(s.Roads[1].StartNode, 1);  // (0,0), formerly 2
  EXPECT_EQ(s.Roads[1].EndNode, 2);
}

TEST(DeleteSelectedShape, EvacueePointTakesItsHiddenNodeAndLink) {
  auto s = Network({{0, 100}, {300, 100}}, {{1, 2}});
  // Hidden nodes 3, 4 and 5, in the order of the points.
  for (double x : {50.0, 100.0, 150.0}) road_network::AddEvacueePoint(s, {x, 150}, 0, true);
  ASSERT_EQ(s.IntersectionCount, 5);
  road_network::Selection sel = Selected(road_network::kAxes, 2);
  // Removing point 2 also removes hidden node 4. Node 5 becomes 4, and point 3 becomes point 2.
  road_network::DeleteSelectedShape(s, sel);
  ASSERT_EQ(s.EvacueePointCount, 2);
  ASSERT_EQ(s.EvacueeLinkCount(), 2);
  EXPECT_EQ(s.IntersectionCount, 4);
  EXPECT_EQ(s.EvacueePoints[2].X, 150);
  EXPECT_EQ(Node(s, 2), 4);
  // A link starts at the evacuee point's own number and ends at its hidden node, and both are
  // renumbered.
  EXPECT_EQ(s.EvacueeLinks[2].StartNode, 2);
  EXPECT_EQ(s.EvacueeLinks[2].EndNode, 4);
  EXPECT_EQ(s.Intersections[4].X, 150);
  road_network::DeleteAllEvacuees(s, sel);
  EXPECT_EQ(s.EvacueePointCount, 0);
  EXPECT_EQ(s.EvacueeLinkCount(), 0);
  EXPECT_EQ(s.IntersectionCount, 2);
}

TEST(DeleteAllEvacuees, GivesWhatDeletingThemOneByOneGives) {
  // hidden nodes between the road network's intersections
  auto s = Network({{0, 100}, {300, 100}}, {{1, 2}});
  // Interleaves the numbers: point 1 gets hidden node 3, the new road end is 4, and points 2 and 3
  // get hidden nodes 5 and 6.
  road_network::AddEvacueePoint(s, {50, 150}, 0, true);
  road_network::AddRoad(s, 2, road_network::AddIntersection(s, {300, 250}, kImage));
  road_network::AddEvacueePoint(s, {250, 200}, 0, true);
  road_network::AddEvacueePoint(s, {100, 50}, 0, true);
  auto oneByOne = s;
  road_network::Selection sel;
  // Deletes from the last point down, the reference that DeleteAllEvacuees must match.
  while (oneByOne.EvacueePointCount > 0) {
    sel = Selected(road_network::kAxes, oneByOne.EvacueePointCount);
    road_network::DeleteSelectedShape(oneByOne, sel);
  }
  road_network::DeleteAllEvacuees(s, sel);
  EXPECT_EQ(s.IntersectionCount, 3);
  // Road 2's end moves from 4 to 3 once hidden node 3 is removed.
  EXPECT_EQ(s.Roads[2].EndNode, 3);
  EXPECT_EQ(s.Intersections, oneByOne.Intersections);
  EXPECT_EQ(s.Roads, oneByOne.Roads);
  EXPECT_EQ(s.EvacueeLinks, oneByOne.EvacueeLinks);
  EXPECT_EQ(s.EvacueePoints, oneByOne.EvacueePoints);
}

TEST(DeleteSelectedShape, AnEvacueeReferringToARoadIntersectionLeavesTheNetworkWhole) {
  auto s = Network({{0, 100}, {300, 100}}, {{1, 2}});
  road_network::AddEvacueePoint(s, {50, 150}, 0, true);
  // Points the evacuee at road intersection 1 instead of its own hidden node 3.
  s.EvacueePoints[1].ConnectionNode = 1;  // as a hand-edited file might hold it
  s.EvacueeLinks[1].EndNode = 1;
  road_network::ConnectEvacueeToRoad(s, 1);  // the point is tied to the road; the intersection stays
  EXPECT_EQ(s.EvacueePoints[1].ConnectedRoad, 1);
  EXPECT_EQ(s.Intersections[1].X, 0);
  EXPECT_EQ(s.Intersections[1].Y, 100);
  road_network::Selection sel = Selected(road_network::kAxes, 1);
  road_network::DeleteSelectedShape(s, sel);
  // Intersection 1 stays, and the unused hidden node 3 stays too, so there are still three
  // intersections and road 1 keeps its ends.
  EXPECT_EQ(s.IntersectionCount, 3);
  EXPECT_EQ(s.Roads[1].StartNode, 1);
  EXPECT_EQ(s.Roads[1].EndNode, 2);
}

TEST(DeleteSelectedShape, AnotherPointSharingTheHiddenNodeLosesOnlyItsReference) {
  auto s = Network({{0, 100}, {300, 100}}, {{1, 2}});
  road_network::AddEvacueePoint(s, {50, 150}, 0, true);               // hidden node 3
  road_network::AddEvacueePoint(s, {250, 150}, 0, true);              // hidden node 4
  road_network::AddEvacueePoint(s, {150, 50}, 0, true);               // hidden node 5
  // Point 2 now shares point 1's hidden node 3. Its own node 4 is still there.
  s.EvacueePoints[2].ConnectionNode = s.EvacueeLinks[2].EndNode = 3;  // as a hand-edited file might hold it
  road_network::Selection sel = Selected(road_network::kAxes, 1);
  // Deleting point 1 removes node 3, so the old point 2 (now point 1) is left with connection node
  // 0 and link end 0.
  road_network::DeleteSelectedShape(s, sel);
  ASSERT_EQ(s.EvacueePointCount, 2);
  EXPECT_EQ(s.EvacueePoints[1].ConnectionNode, 0);
  EXPECT_EQ(s.EvacueeLinks[1].EndNode, 0);
  EXPECT_EQ(s.EvacueePoints[2].ConnectionNode, 4);  // node 5 moved down to 4
  EXPECT_EQ(s.EvacueeLinks[2].EndNode, 4);
  EXPECT_EQ(s.IntersectionCount, 4);
}

// Each test starts from the small data set written to a fresh folder in SetUp.
class SavedNetwork : public ::testing::Test {
 public:
  store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  void SetUp() override { store_fixture::WriteAll(s); }
  // Opens from disk as a new run would: the status file first, then the network. The problem text
  // after << is only read when the check fails.
  store::DataStore Reopened() {
    store::DataStore r;
    r.StatusFilePath = s.StatusFilePath;
    store::ReadDataFile(r, common::DataFileCode::File_Status);
    const auto result = road_network::OpenNetwork(r);
    EXPECT_FALSE(result.problem) << *result.problem;
    return r;
  }
};

TEST_F(SavedNetwork, LastRoadDeletedThenANewRoadAndSaveConnectsEveryPoint) {
  road_network::OpenNetwork(s);
  road_network::Selection sel;
  const std::int32_t a = road_network::AddIntersection(s, {20, 20}, kImage);
  const std::int32_t b = road_network::AddIntersection(s, {20, 120}, kImage);
  road_network::AddRoad(s, a, b);
  road_network::SaveRoadNetwork(s);
  // One evacuee point per building, numbered like the buildings (checked after reopening).
  road_network::PlaceEvacueesOnAllBuildings(s, sel);
  // Deletes road 1 until no road is left, which leaves every point with road 0.
  while (s.RoadCount > 0) {
    sel.SelectedKind = road_network::kLink;
    sel.SelectedIndex = 1;
    road_network::DeleteSelectedShape(s, sel);
  }
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) EXPECT_EQ(s.EvacueePoints[k].ConnectedRoad, 0);
  const std::int32_t c = road_network::AddIntersection(s, {300, 20}, kImage);
  const std::int32_t d = road_network::AddIntersection(s, {300, 120}, kImage);
  road_network::AddRoad(s, c, d);
  // Saving ties each unconnected point to the one road left, the new road at x 300, and moves each
  // hidden node there.
  EXPECT_EQ(road_network::SaveRoadNetwork(s), 4);
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) {
    EXPECT_EQ(s.EvacueePoints[k].ConnectedRoad, s.RoadCount);
    EXPECT_EQ(s.Intersections[Node(s, k)].X, 300);
  }
  // A successful save sets both step numbers to 9.
  EXPECT_EQ(s.CurrentStep, 9);
  EXPECT_EQ(s.FurthestStep, 9);
  road_network::SaveEvacuees(s);

  const store::DataStore r = Reopened();
  EXPECT_EQ(r.IntersectionCount, s.IntersectionCount);
  EXPECT_EQ(r.RoadCount, s.RoadCount);
  ASSERT_EQ(r.EvacueePointCount, s.BuildingCount);
  ASSERT_EQ(r.EvacueeLinkCount(), r.EvacueePointCount);
  for (std::int32_t k = 1; k <= r.EvacueePointCount; ++k) {
    EXPECT_EQ(r.EvacueePoints[k].BuildingNo, k);
    EXPECT_EQ(r.EvacueeLinks[k].StartNode, k);
    EXPECT_EQ(r.EvacueeLinks[k].EndNode, r.EvacueePoints[k].ConnectionNode);
    const auto& hidden = r.Intersections[r.EvacueePoints[k].ConnectionNode];
    EXPECT_EQ(hidden.EvacueeConnection, store::kTrue);
    EXPECT_EQ(hidden.OutsideConnection, store::kFalse);
    // The link angle follows the element-direction rule for kind 3, from point k to its hidden
    // node.
    EXPECT_NEAR(r.EvacueeLinks[k].Angle, petri::ElementDirectionAngle(r, 3, k, r.EvacueePoints[k].ConnectionNode),
                1e-12);
  }
  // Roads and evacuee points both present: the editor opens in state 5.
  EXPECT_EQ(road_network::InitialScreenState(r), 5);
}

// The simple network save renumbers nothing on disk behind the evacuee
// points' backs: after an edit that renumbers intersections and roads, the
// saved set still opens with every evacuee point on its road.
TEST_F(SavedNetwork, TheSimpleSaveAfterARenumberingEditLeavesASetThatOpensWithItsEvacuees) {
  road_network::OpenNetwork(s);
  road_network::Selection sel;
  road_network::PlaceEvacueesOnAllBuildings(s, sel);
  // The points are saved before the deletion, so the saved evacuee file holds the numbers from
  // before the renumbering.
  road_network::SaveEvacuees(s);
  sel.SelectedKind = road_network::kNode;
  sel.SelectedIndex = 1;  // every later intersection and the roads after its own move down
  // Deleting intersection 1 renumbers the later intersections and its roads' successors in memory
  // only, until the road save below.
  road_network::DeleteSelectedShape(s, sel);
  road_network::SaveRoadNetwork(s);

  const store::DataStore r = Reopened();
  EXPECT_EQ(r.IntersectionCount, s.IntersectionCount);
  EXPECT_EQ(r.RoadCount, s.RoadCount);
  ASSERT_EQ(r.EvacueePointCount, s.EvacueePointCount);
  for (std::int32_t k = 1; k <= r.EvacueePointCount; ++k) {
    EXPECT_EQ(r.EvacueePoints[k].ConnectedRoad, s.EvacueePoints[k].ConnectedRoad) << k;
    EXPECT_EQ(r.EvacueePoints[k].ConnectionNode, s.EvacueePoints[k].ConnectionNode) << k;
  }

  // Without evacuee points the simple save removes the file of the old ones.
  road_network::DeleteAllEvacuees(s, sel);
  road_network::SaveRoadNetwork(s);
  // The evacuee file is removed, and a reopening finds no points.
  EXPECT_FALSE(fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Evacuees)));
  EXPECT_EQ(Reopened().EvacueePointCount, 0);
}

// A folder in the way of "道路.csv": nothing is saved, and the step numbers
// stay those of the status file.
TEST_F(SavedNetwork, AFailedSaveKeepsTheStepNumbers) {
  road_network::OpenNetwork(s);
  const std::int32_t a = road_network::AddIntersection(s, {20, 20}, kImage);
  const std::int32_t b = road_network::AddIntersection(s, {20, 120}, kImage);
  road_network::AddRoad(s, a, b);
  s.CurrentStep = 8;
  s.FurthestStep = 8;
  // Writes 8 into the status file, so the check at 826 can show that the failed save left it
  // unchanged.
  store::WriteDataFile(s, common::DataFileCode::File_Status);
  const std::filesystem::path roads = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
  std::filesystem::remove(roads);
  // A non-empty folder at the road file's path makes the write throw DataFileError.
  std::filesystem::create_directories(roads / "blocker");
  EXPECT_THROW(road_network::SaveRoadNetwork(s), store::DataFileError);
  EXPECT_EQ(s.CurrentStep, 8);
  EXPECT_EQ(s.FurthestStep, 8);
  EXPECT_EQ(store::ReadStatusFile(s.StatusFilePath).CurrentStep, 8);
}

TEST_F(SavedNetwork, EverythingDeletedSavesHeaderRowsAndLeadsToStateOne) {
  road_network::OpenNetwork(s);
  road_network::Selection sel;
  road_network::DeleteAllEvacuees(s, sel);
  // Deletes from the highest number down until no intersection is left.
  while (s.IntersectionCount > 0) {
    sel.SelectedKind = road_network::kNode;
    sel.SelectedIndex = s.IntersectionCount;
    road_network::DeleteSelectedShape(s, sel);
  }
  EXPECT_EQ(road_network::SaveRoadNetwork(s), 1);
  road_network::SaveEvacuees(s);
  // Files 11 and 12 are the intersection and road files (see the cases at 955). After the save,
  // each holds only its header row.
  for (int code : {11, 12})
    EXPECT_EQ(store::DataRowCount(store::DataFilePath(s.StateFolder, common::ToDataFileCode(code))), 0) << code;
  EXPECT_FALSE(fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Evacuees)));
  EXPECT_EQ(road_network::InitialScreenState(Reopened()), 0);
}

TEST_F(SavedNetwork, OpeningReadsRoadsOnlyAfterIntersectionsAndEvacueesOnlyAfterRoads) {
  const fs::path roads = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
  // With roads and evacuees removed, only the intersections are read, and the editor opens in
  // state 1.
  fs::remove(roads);
  fs::remove(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Evacuees));
  store::DataStore r = Reopened();
  EXPECT_GT(r.IntersectionCount, 0);
  EXPECT_EQ(r.RoadCount, 0);
  EXPECT_EQ(r.EvacueePointCount, 0);
  EXPECT_EQ(road_network::InitialScreenState(r), 1);
  // a second opening of the same run starts afresh
  r.PlaceCount = 3;
  road_network::OpenNetwork(r);
  EXPECT_EQ(r.PlaceCount, 0);
  EXPECT_EQ(r.EvacueeLinkCount(), 0);

  // a malformed file is reported and leaves its table empty
  std::ofstream(roads, std::ios::binary) << platform::Utf8ToCp932("\"始点交差点番号\",\"終点交差点番号\"\r\n1,99\r\n");
  store::DataStore bad;
  bad.StatusFilePath = s.StatusFilePath;
  store::ReadDataFile(bad, common::DataFileCode::File_Status);
  const auto result = road_network::OpenNetwork(bad);
  EXPECT_TRUE(result.problem);
  EXPECT_EQ(bad.RoadCount, 0);
  EXPECT_GT(bad.IntersectionCount, 0);
  EXPECT_FALSE(result.roadsRead);
}

// Files of two different saves, or changed by hand, and things at a file's
// path that are no file: the opening reports the file with its row and column
// (or what stands there) and leaves that table and the following ones empty.
TEST_F(SavedNetwork, AFileThatDoesNotFitTheOthersIsRefusedWithItsRowAndColumn) {
  // Each case changes a copy of the saved set and writes all three files from it. The counts are
  // what the opening keeps: the refused table and the ones after it stay empty.
  struct Case {
    const char* name;
    std::function<void(store::DataStore&)> change;  // written back as the three files
    const char* says;
    std::int32_t nodes, roads, points;  // what the opening keeps
  } cases[] = {
      {"roads of another network: the intersections saved again without them",
       [](store::DataStore& w) {
         // With no intersections, the first road already names a missing node 1, so nothing at all
         // is kept.
         w.IntersectionCount = 0;
         w.Intersections.resize(1);
       },
       "道路.csv」 2行目（データ1件目）、列「始点交差点番号」: 道路の端の交差点 1 が交差点.csv "
       "にありません（交差点.csv は 0 件）",
       0, 0, 0},
      {"road ending at an evacuee point's connection node", [](store::DataStore& w) { w.Roads[2].EndNode = 4; },
       "道路.csv」 3行目（データ2件目）、列「終点交差点番号」: 道路の端の交差点 4 は、交差点.csv "
       "で避難者の接続点（避難接続）になっているため、道路の端にはなりません",
       4, 0, 0},
      {"road from an intersection to itself", [](store::DataStore& w) { w.Roads[1].EndNode = 1; },
       "道路.csv」 2行目（データ1件目）、列「終点交差点番号」", 4, 0, 0},
      {"evacuee point linked to an intersection of the roads",
       [](store::DataStore& w) { w.EvacueePoints[1].ConnectionNode = 2; },
       "避難.csv」 2行目（データ1件目）、列「接続交差点番号」: 避難者の接続交差点 2 は、交差点.csv "
       "で避難者の接続点（避難接続）になっていません",
       4, 2, 0},
      {"evacuee point on a road of another network", [](store::DataStore& w) { w.EvacueePoints[1].ConnectedRoad = 3; },
       "避難.csv」 2行目（データ1件目）、列「接続道路番号」", 4, 2, 0},
      {"two evacuee points on one connection node",
       [](store::DataStore& w) {
         // Adds a second point, a copy of point 1, with the same connection node 4.
         w.EvacueePointCount = 2;
         w.EvacueePoints.push_back(w.EvacueePoints[1]);
       },
       "避難.csv」 3行目（データ2件目）、列「接続交差点番号」: 避難者の接続交差点 4 は、避難者 1 "
       "の接続交差点と同じです（接続交差点は避難者ごとに別です）",
       4, 2, 0},
  };
  // Note that the road and evacuee cases keep 4 intersections: the refused file empties its own
  // table and the later ones, never the earlier ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::DataStore w = s;
    c.change(w);
    // 11, 12 and 13 are the intersection, road and evacuee files; all three come from the changed
    // copy.
    for (int code : {11, 12, 13}) store::WriteDataFile(w, common::ToDataFileCode(code));
    store::DataStore r;
    r.StatusFilePath = s.StatusFilePath;
    store::ReadDataFile(r, common::DataFileCode::File_Status);
    const auto result = road_network::OpenNetwork(r);
    ASSERT_TRUE(result.problem);
    EXPECT_NE(result.problem->find(c.says), std::string::npos) << *result.problem;
    EXPECT_EQ(r.IntersectionCount, c.nodes);
    EXPECT_EQ(r.RoadCount, c.roads);
    EXPECT_EQ(r.EvacueePointCount, c.points);
    EXPECT_EQ(r.EvacueeLinkCount(), c.points);
    // roadsRead is true exactly when the roads were kept.
    EXPECT_EQ(result.roadsRead, c.roads > 0);
  }

  // What the editor itself saves after the only road was deleted and a new
  // one drawn (a point on a road without a connection node) still opens.
  store::DataStore w = s;
  // Connection node 0 is accepted on reopening: the one point is kept.
  w.EvacueePoints[1].ConnectionNode = 0;
  store::WriteDataFile(w, common::DataFileCode::File_Evacuees);
  EXPECT_EQ(Reopened().EvacueePointCount, 1);
}

// Network files that do not hold together as a set: a file whose records
// need a file that is missing, or a file cut inside its header or under
// another. The opening names the file and the row and leaves that table and
// the following ones empty; the layouts the editor saves open without a word.
TEST_F(SavedNetwork, AMissingOrCutNetworkFileIsRefusedWithItsFileAndRow) {
  auto file = [&](int code) { return store::DataFilePath(s.StateFolder, common::ToDataFileCode(code)); };
  // Builds the file's own header line, each cell quoted and separated by commas, in the file's
  // CP932 encoding.
  auto header = [](int code) {
    std::string line;
    for (const std::string& cell : store::HeaderCells(common::ToDataFileCode(code)))
      line += (line.empty() ? "\"" : ",\"") + cell + "\"";
    return platform::Utf8ToCp932(line);
  };
  auto put = [&](int code, const std::string& bytes) { std::ofstream(file(code), std::ios::binary) << bytes; };
  auto remove = [&](std::initializer_list<int> codes) {
    for (int code : codes) fs::remove(file(code));
  };
  // An empty says means the set must open with no problem. The counts are again what the opening
  // keeps.
  struct Case {
    const char* name;
    std::function<void()> change;  // on the saved set
    const char* says;              // empty: opens without a problem
    std::int32_t nodes, roads, points;
  } cases[] = {
      {"no intersections beside the roads", [&] { remove({11}); },
       "道路.csv」 2行目（データ1件目）: 交差点.csv がないため、道路の始点・終点の交差点がわかりません", 0, 0, 0},
      {"no intersections and no roads beside evacuee points",
       [&] {
         // Without intersections and roads, the evacuee file is refused on its first data row, and
         // all tables stay empty.
         remove({11, 12});
       },
       "避難.csv」 2行目（データ1件目）: 交差点.csv がないため、避難者の接続交差点がわかりません", 0, 0, 0},
      {"no roads beside evacuee points", [&] { remove({12}); },
       "避難.csv」 2行目（データ1件目）: 道路.csv がないため、避難者の接続道路がわかりません", 4, 0, 0},
      {"roads cut inside their header", [&] { put(12, header(12).substr(0, 20)); },
       "道路.csv」 1行目、列「終点交差点番号」: ファイルが見出し行の途中で終わっています", 4, 0, 0},
      {"roads under the header of the intersections", [&] { put(12, header(11) + "\r\n"); },
       "道路.csv」 1行目、列「始点交差点番号」: 見出し行が違います", 4, 0, 0},
      {"intersections cut inside their header", [&] { put(11, header(11).substr(0, 9)); },
       "交差点.csv」 1行目、列「Y座標」: ファイルが見出し行の途中で終わっています", 0, 0, 0},
      {"evacuee points cut inside their header", [&] { put(13, header(13).substr(0, 5)); },
       "避難.csv」 1行目、列「建物番号」: ファイルが見出し行の途中で終わっています", 4, 2, 0},
      {"no network files",
       [&] {
         remove({11, 12, 13});
       },
       "", 0, 0, 0},
      {"intersections alone",
       [&] {
         remove({12, 13});
       },
       "", 4, 0, 0},
      {"no intersections beside header-only roads",
       [&] {
         remove({11, 13});
         // A road file with only its header needs no intersections, so it opens without a problem.
         put(12, header(12) + "\r\n");
       },
       "", 0, 0, 0},
      {"header-only roads beside the intersections, no points",
       [&] {
         put(12, header(12) + "\r\n");
         put(13, header(13) + "\r\n");
       },
       "", 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the full saved set before each change, so the cases do not affect each other.
    store_fixture::WriteAll(s);
    c.change();
    store::DataStore r;
    r.StatusFilePath = s.StatusFilePath;
    store::ReadDataFile(r, common::DataFileCode::File_Status);
    const auto result = road_network::OpenNetwork(r);
    if (*c.says == '\0')
      EXPECT_FALSE(result.problem) << *result.problem;
    else
      EXPECT_NE(result.problem.value_or("").find(c.says), std::string::npos) << result.problem.value_or("(none)");
    EXPECT_EQ(r.IntersectionCount, c.nodes);
    EXPECT_EQ(r.RoadCount, c.roads);
    EXPECT_EQ(r.EvacueePointCount, c.points);
    EXPECT_EQ(r.EvacueeLinkCount(), c.points);
  }
}

// The reading apart, taken into the store afterwards, leaves the store and
// the result of the opening: with good files, missing or refused ones, and a
// building file that cannot be read (the buildings held before then stay).
TEST_F(SavedNetwork, ReadingApartThenTakingIsTheOpening) {
  // Compares the building tables, the network tables and the PetriNet base of two stores.
  auto same = [](const store::DataStore& a, const store::DataStore& b) {
    EXPECT_EQ(a.BuildingCount, b.BuildingCount);
    EXPECT_EQ(a.BuildingVertexCount, b.BuildingVertexCount);
    EXPECT_EQ(a.BuildingX, b.BuildingX);
    EXPECT_EQ(a.BuildingY, b.BuildingY);
    EXPECT_EQ(a.BuildingClass, b.BuildingClass);
    EXPECT_EQ(a.BuildingCentreX, b.BuildingCentreX);
    EXPECT_EQ(a.BuildingCentreY, b.BuildingCentreY);
    EXPECT_EQ(a.BuildingInView, b.BuildingInView);
    EXPECT_EQ(a.IntersectionCount, b.IntersectionCount);
    EXPECT_EQ(a.Intersections, b.Intersections);
    EXPECT_EQ(a.RoadCount, b.RoadCount);
    EXPECT_EQ(a.Roads, b.Roads);
    EXPECT_EQ(a.EvacueePointCount, b.EvacueePointCount);
    EXPECT_EQ(a.EvacueePoints, b.EvacueePoints);
    EXPECT_EQ(a.EvacueeLinkCount(), b.EvacueeLinkCount());
    EXPECT_EQ(a.EvacueeLinks, b.EvacueeLinks);
    EXPECT_EQ(static_cast<const store::PetriNet&>(a), static_cast<const store::PetriNet&>(b));
  };
  const fs::path buildings = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Buildings);
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"every file good", [] {}},
      {"road that does not fit",
       [&] {
         store::DataStore w = s;
         w.Roads[1].EndNode = 1;
         store::WriteDataFile(w, common::DataFileCode::File_Roads);
       }},
      {"evacuee point that does not fit",
       [&] {
         store::DataStore w = s;
         w.EvacueePoints[1].ConnectionNode = 2;
         store::WriteDataFile(w, common::DataFileCode::File_Evacuees);
       }},
      {"no intersection file",
       [&] { fs::remove(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Intersections)); }},
      {"no building file", [&] { fs::remove(buildings); }},
      {"a folder at the building file's path",
       [&] {
         // A folder at the building file's path stands for a building file that cannot be read.
         fs::remove(buildings);
         fs::create_directory(buildings);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left at the building path, whether a file or a folder, so
    // WriteAll can write it again.
    fs::remove_all(buildings);
    store_fixture::WriteAll(s);
    c.change();
    // A store that holds another district and net before the opening.
    store::DataStore held = s;
    held.SizeBuildings(1);
    held.BuildingVertexCount[1] = 1;
    held.BuildingClass[1] = "A";
    held.PlaceCount = 1;
    held.Places.resize(2);
    held.TokenHeaderCount = 7;
    store::DataStore opened = held, taken = held;
    const road_network::OpenResult expected = road_network::OpenNetwork(opened);
    // Reading apart must leave the store unchanged; TakeNetwork must then give the same store and
    // the same result as OpenNetwork.
    road_network::NetworkReadApart read = road_network::ReadNetworkApart(taken);
    same(taken, held);
    const road_network::OpenResult result = road_network::TakeNetwork(taken, std::move(read));
    same(taken, opened);
    EXPECT_EQ(result.buildingsRead, expected.buildingsRead);
    EXPECT_EQ(result.roadsRead, expected.roadsRead);
    EXPECT_EQ(result.problem, expected.problem);
  }
}

TEST_F(SavedNetwork, SomethingOtherThanAFileAtANetworkPathIsReported) {
  // The cases put a named pipe at the intersection path, a folder at the road path and a link to
  // itself at the evacuee path. Each message names what stands there.
  struct Case {
    int code;
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  } cases[] = {
      {11, "named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "名前付きパイプ"},
      {12, "folder", [](const fs::path& p) { fs::create_directory(p); }, "フォルダ"},
      {13, "link loop", [](const fs::path& p) { fs::create_symlink(p, p); }, "循環"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_fixture::WriteAll(s);
    const fs::path odd = store::DataFilePath(s.StateFolder, common::ToDataFileCode(c.code));
    fs::remove(odd);
    c.make(odd);
    store::DataStore r;
    r.StatusFilePath = s.StatusFilePath;
    store::ReadDataFile(r, common::DataFileCode::File_Status);
    const auto result = road_network::OpenNetwork(r);  // returns: the pipe is not waited on
    ASSERT_TRUE(result.problem);
    EXPECT_NE(result.problem->find(c.says), std::string::npos) << *result.problem;
    // Clears the odd path so the next case's WriteAll can write a file there again.
    fs::remove(odd);
  }
}

// The questions of the evacuee buttons come from the logic, whole: the
// window asks them as they are and goes on only on OK.
TEST(EvacueeQuestions, AreAskedAsTheWindowShowsThem) {
  store::DataStore s;
  s.EvacueePointCount = 0;
  // With no evacuee points there is something to ask: whether to save only the road network.
  EXPECT_EQ(road_network::OfferSaveEvacuees(s).Ask,
            (common::Question{"避難者が設定されていません！\r\n道路ネットワークのみ保存します。", "次へ",
                              common::QuestionButtons::OkCancel, common::NoticeIcon::Information}));
  s.EvacueePointCount = 1;
  EXPECT_FALSE(road_network::OfferSaveEvacuees(s).Ask) << "points to save: nothing to ask";
  // The question text depends on deleteAll. The title, the OK/Cancel buttons and the question icon
  // are the same for both.
  for (const bool deleteAll : {false, true}) {
    const common::Outcome offer = road_network::OfferEvacueesOnAllBuildings(deleteAll);
    ASSERT_TRUE(offer.Ask);
    EXPECT_EQ(offer.Ask->Text,
              deleteAll ? "避難者を全て削除してかまいませんか" : "全ての建物に避難者を設置してかまいませんか？");
    EXPECT_EQ(offer.Ask->Title, "確認");
    EXPECT_EQ(offer.Ask->Buttons, common::QuestionButtons::OkCancel);
    EXPECT_EQ(offer.Ask->Icon, common::NoticeIcon::Question);
  }
}

}  // namespace
