#include "simulator/evacuation/evacuation.h"
#include "platform/services/prompter.h"
#include "simulator/ui/prompts.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <tuple>

namespace simulator {
namespace {

using platform::MsgResult;
constexpr common::Rgb kGround{255, 255, 255};

// A small network (pixels, 2 per metre):
//
//   5 (200,0) exit        6 (300,0) exit flag on a hidden evacuee node
//   |                     |
//   1 (100,100) -- 2 (200,100) -- 3 (300,100) -- 7 (400,100)
//                  |
//                  4 (200,200)
//
// roads 1: 1-2, 2: 2-3, 3: 2-4, 4: 2-5, 5: 3-6, 6: 3-7; building 1 a square
// around (150,140), building 2 one around (250,180).
Model NetworkModel() {
  Model m;
  m.PixelsPerMetre = 2;
  const std::initializer_list<std::tuple<double, double, Flag, Flag>> nodes = {
      {100, 100, 0, 0}, {200, 100, 0, 0}, {300, 100, 0, 0}, {200, 200, 0, 0},
      {200, 0, -1, 0},  {300, 0, -1, -1}, {400, 100, 0, 0}};
  m.Intersections.resize(1);
  for (const auto& [x, y, outside, hidden] : nodes) {
    SimIntersection n;
    n.X = x;
    n.Y = y;
    n.OutsideConnection = outside;
    n.EvacueeConnection = hidden;
    m.Intersections.push_back(n);
  }
  m.Roads = {{}, {1, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 6}, {3, 7}};
  for (std::int32_t r = 1; r <= m.RoadCount(); ++r) {
    m.Intersections[static_cast<std::size_t>(m.Roads[static_cast<std::size_t>(r)].StartNode)].RoadList.push_back(r);
    m.Intersections[static_cast<std::size_t>(m.Roads[static_cast<std::size_t>(r)].EndNode)].RoadList.push_back(r);
  }
  m.SizeBuildings(2);
  m.BuildingCount = 2;
  const double squares[2][2] = {{140, 130}, {240, 170}};
  for (int b = 1; b <= 2; ++b) {
    const double x0 = squares[b - 1][0], y0 = squares[b - 1][1];
    m.BuildingVertexCount[static_cast<std::size_t>(b)] = 4;
    const double xs[4] = {x0, x0 + 20, x0 + 20, x0}, ys[4] = {y0, y0, y0 + 20, y0 + 20};
    for (int v = 1; v <= 4; ++v) {
      m.BuildingX[static_cast<std::size_t>(b)][static_cast<std::size_t>(v)] = xs[v - 1];
      m.BuildingY[static_cast<std::size_t>(b)][static_cast<std::size_t>(v)] = ys[v - 1];
    }
  }
  m.SimState = simulator::SimStage::PickBuilding;
  return m;
}

std::vector<std::int32_t> Nodes(const Evacuee& e) {
  std::vector<std::int32_t> out;
  for (const RoutePoint& p : e.Route) out.push_back(p.Node);
  return out;
}

class EvacueeEditorTest : public ::testing::Test {
 protected:
  // Places an evacuee in building 1 and takes its route to intersection 2.
  void PlaceAndGoTo2() {
    prompter.Expect("次に向かう交差点をクリック", MsgResult::OK);
    ASSERT_EQ(Down(kGround, 150, 140), EvacueeEvent::Changed);
    Node(2);
  }
  EvacueeEvent Node(std::int32_t j) {
    const SimIntersection& n = model.Intersections[static_cast<std::size_t>(j)];
    return Down(kIntersectionColour, n.X + 3, n.Y - 3);  // within the 7-pixel circle
  }
  const Evacuee& E() { return *editor.Current(); }
  // The editor's actions as the window takes them: messages shown and
  // questions asked through the prompter.
  EvacueeEvent Down(common::Rgb colour, double x, double y) {
    return varmo::Settle(prompter, editor, editor.MouseDown(colour, x, y));
  }
  void Save() { varmo::Settle(prompter, editor, {editor.Save()}); }
  void Delete() { varmo::Settle(prompter, editor, {editor.Delete()}); }
  bool ChooseType(std::int16_t type) {
    return varmo::Settle(prompter, editor, editor.ChooseSimulationType(type)) == EvacueeEvent::Changed;
  }

  Model model = NetworkModel();
  platform::ScriptedPrompter prompter;
  EvacueeEditor editor{model};
};

TEST(NearestRoadPoint, ClampsToTheEndsTakesTheFirstOfEqualRoadsAndSurvivesAPointRoad) {
  Model m = NetworkModel();
  struct Case {
    double x, y;
    std::vector<std::int32_t> roads;
    RoadPoint expected;
  };
  const Case cases[] = {
      {150, 140, {1, 3}, {1, 150, 100}},                         // foot of the perpendicular inside road 1
      {50, 90, {1}, {1, 100, 100}},                              // before the start: clamped to it
      {260, 90, {1}, {1, 200, 100}},                             // past the end: clamped to it
      {210, 90, {2, 4}, {2, 210, 100}},                          // 10 pixels from both: the first in the list wins
      {210, 90, {4, 2}, {4, 200, 90}},   {0, 0, {}, {0, 0, 0}},  // no road searched
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestRoadPoint(m, c.x, c.y, c.roads), c.expected) << c.x << "," << c.y;
  }
  // A road whose ends coincide is that one point.
  m.Intersections[7].X = 300;
  m.Intersections[7].Y = 100;
  EXPECT_EQ(NearestRoadPoint(m, 330, 140, {6}), (RoadPoint{6, 300, 100}));
}

TEST(RouteLength, SumsTheStepsInMetres) {
  Evacuee e;
  e.RouteLast = 4;
  e.Route = {{0, 0, 0, 0, -1}, {0, 1, 30, 40, 0}, {1, 1, 30, 100, -1}, {-2, 3, 90, 100, 0}, {-2, 3, 90, 160, 0}};
  EXPECT_DOUBLE_EQ(RouteLengthMetres(e, 2), 115);
  EXPECT_EQ(RouteStepTexts(e), (std::vector<std::string>{"出発点 → (30,40)", "(30,40) → 交差点1", "交差点1 → (90,100)",
                                                         "(90,100) → 到着点"}));
  e.Route[1].X = 30.5;  // halves to the even neighbour
  e.Route[1].Y = 41.5;
  EXPECT_EQ(RouteStepText(e, 0), "出発点 → (30,42)");
}

TEST_F(EvacueeEditorTest, PlacingAnEvacueeStartsItsRouteOnTheNearestRoad) {
  prompter.Expect("次に向かう交差点をクリック", MsgResult::OK);
  EXPECT_EQ(Down(kGround, 10, 10), EvacueeEvent::NotMine);  // outside every building
  ASSERT_EQ(Down(kGround, 145, 135), EvacueeEvent::Changed);
  ASSERT_EQ(model.EvacueeCount(), 1);
  const Evacuee& e = E();
  EXPECT_EQ(e.BuildingNo, 1);
  EXPECT_EQ(e.X, 150);
  EXPECT_EQ(e.Y, 140);
  EXPECT_EQ(e.Route[1], (RoutePoint{0, 1, 150, 100, 0}));
  EXPECT_EQ(e.Safe, -1);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);
  EXPECT_TRUE(model.NewEvacueePending);
  EXPECT_EQ(editor.Panel().Route, std::vector<std::string>{"出発点 → (150,100)"});
  EXPECT_EQ(editor.Panel().BuildingText, "1");
  EXPECT_FALSE(editor.Panel().NumbersEnabled);
  prompter.ExpectNoMore();
}

TEST_F(EvacueeEditorTest, IntersectionClicksExtendReplaceStepBackAndCutBack) {
  PlaceAndGoTo2();
  EXPECT_EQ(Nodes(E()), (std::vector<std::int32_t>{0, 0, 2}));
  EXPECT_EQ(editor.Panel().Route.back(), "(150,100) → 交差点2");

  Node(1);  // the other end of the start's road replaces the first intersection
  EXPECT_EQ(Nodes(E()), (std::vector<std::int32_t>{0, 0, 1}));
  EXPECT_EQ(editor.Panel().Route.back(), "(150,100) → 交差点1");
  Node(2);

  Node(3);  // extend: the road joining 3 to 2
  Node(7);
  EXPECT_EQ(Nodes(E()), (std::vector<std::int32_t>{0, 0, 2, 3, 7}));
  EXPECT_EQ(E().Route[3].Road, 2);
  EXPECT_EQ(E().Route[4].Road, 6);
  EXPECT_EQ(editor.Panel().Route.size(), 4u);
  EXPECT_EQ(editor.Panel().RouteIndex, 3);

  Node(7);  // the last intersection again: nothing
  EXPECT_EQ(E().RouteLast, 4);
  Node(3);  // the one before: one step back
  EXPECT_EQ(Nodes(E()), (std::vector<std::int32_t>{0, 0, 2, 3}));
  EXPECT_EQ(editor.Panel().Route.back(), "交差点2 → 交差点3");

  Node(7);
  Node(2);  // already on the route and not on the last road: cut back to it, list rebuilt
  EXPECT_EQ(Nodes(E()), (std::vector<std::int32_t>{0, 0, 2}));
  EXPECT_EQ(editor.Panel().Route, RouteStepTexts(E()));

  // From an earlier entry: a neighbour of its point cuts the route back there and extends it.
  Node(3);
  Node(7);
  editor.ChooseRouteEntry(1);  // the step ending at intersection 2
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);
  Node(4);
  EXPECT_EQ(Nodes(E()), (std::vector<std::int32_t>{0, 0, 2, 4}));
  EXPECT_EQ(E().Route[3].Road, 3);
  EXPECT_EQ(editor.Panel().Route,
            (std::vector<std::string>{"出発点 → (150,100)", "(150,100) → 交差点2", "交差点2 → 交差点4"}));
  EXPECT_EQ(Down(kIntersectionColour, 500, 500), EvacueeEvent::Ignored);  // no circle there
  prompter.ExpectNoMore();
}

TEST_F(EvacueeEditorTest, AnExitAsksWhetherTheRouteEndsThere) {
  PlaceAndGoTo2();
  prompter.Expect("経路選択を終了しますか？", MsgResult::No);
  Node(5);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);  // No: the route stays open and goes on
  EXPECT_FALSE(editor.Panel().SaveVisible);
  Node(2);
  EXPECT_EQ(E().RouteLast, 2);

  prompter.Expect("経路選択を終了しますか？", MsgResult::Yes).Expect("設定を保存して下さい", MsgResult::OK);
  Node(5);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteToOutside);
  EXPECT_TRUE(editor.Panel().SaveVisible);
  EXPECT_TRUE(LeavesArea(model, 5));

  // The exit flag on a hidden evacuee node is no exit: no question there.
  EXPECT_FALSE(LeavesArea(model, 6));
  editor.ChooseRouteEntry(1);
  Node(3);
  Node(6);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);
  editor.ChooseRouteEntry(static_cast<std::int32_t>(editor.Panel().Route.size()) - 1);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);
  prompter.ExpectNoMore();
}

TEST_F(EvacueeEditorTest, DestinationBuildingAndDraggedArrival) {
  prompter.Expect("次に向かう交差点をクリック", MsgResult::OK);
  Down(kGround, 150, 140);
  EXPECT_EQ(Down(kGround, 250, 180), EvacueeEvent::Ignored);  // no intersection yet
  Node(2);
  prompter.Expect("到着点の位置を修正して", MsgResult::OK);
  ASSERT_EQ(Down(kGround, 250, 180), EvacueeEvent::Changed);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteToBuilding);
  EXPECT_EQ(E().RouteLast, 4);
  EXPECT_EQ(E().Route[3], (RoutePoint{-2, 3, 200, 180, 0}));
  EXPECT_EQ(E().Route[4], (RoutePoint{-2, 3, 250, 180, 0}));
  EXPECT_EQ(editor.Panel().Route.back(), "(200,180) → 到着点");
  EXPECT_TRUE(editor.Panel().SaveVisible);

  // A new destination: the roads of intersection 2 but the one the route came by.
  Down(kGround, 150, 140);
  EXPECT_EQ(E().Route[3], (RoutePoint{-1, 3, 200, 140, 0}));
  EXPECT_EQ(E().Route[4], (RoutePoint{-1, 3, 150, 140, 0}));

  // Dragging the arrival point.
  Down(kArrivalColour, 150, 140);
  EXPECT_EQ(model.SimState, simulator::SimStage::DraggingArrival);
  editor.MouseMove(260, 60);
  EXPECT_EQ(E().Route[3], (RoutePoint{-1, 2, 260, 100, 0}));
  EXPECT_EQ(E().Route[4], (RoutePoint{-1, 2, 260, 60, 0}));
  EXPECT_EQ(editor.Panel().RouteText, "(260,100) → 到着点");
  editor.MouseUp(260, 60);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteToBuilding);
  EXPECT_EQ(editor.Panel().Route, (std::vector<std::string>{"出発点 → (150,100)", "(150,100) → 交差点2",
                                                            "交差点2 → (260,100)", "(260,100) → 到着点"}));
  prompter.ExpectNoMore();
}

TEST_F(EvacueeEditorTest, DraggingTheStartAndTheBlueClickWarnings) {
  PlaceAndGoTo2();
  prompter.Expect("現在の設定の削除・保存を行って下さい！", MsgResult::OK);
  Down(kEvacueeColour, 300, 300);  // another token, far from this one
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);

  prompter.Expect("経路設定をやり直しますか？", MsgResult::No);
  Down(kEvacueeColour, 152, 142);
  EXPECT_EQ(E().RouteLast, 2);

  prompter.Expect("経路設定をやり直しますか？", MsgResult::Yes);
  Down(kEvacueeColour, 152, 142);
  EXPECT_EQ(model.SimState, simulator::SimStage::DraggingStart);
  EXPECT_EQ(E().RouteLast, 1);
  EXPECT_EQ(Down(kEvacueeColour, 152, 142), EvacueeEvent::Ignored);  // a press while dragging
  editor.MouseMove(250, 175);
  EXPECT_EQ(E().X, 250);
  EXPECT_EQ(E().Route[1], (RoutePoint{0, 3, 200, 175, 0}));
  EXPECT_EQ(editor.Panel().RouteText, "出発点 → (200,175)");
  editor.MouseUp(250, 175);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);
  EXPECT_EQ(E().BuildingNo, 2);
  EXPECT_EQ(editor.Panel().BuildingText, "2");
  EXPECT_EQ(editor.Panel().Route, std::vector<std::string>{"出発点 → (200,175)"});

  // Without an intersection yet, a click on the token drags it at once.
  Down(kEvacueeColour, 255, 178);
  EXPECT_EQ(model.SimState, simulator::SimStage::DraggingStart);
  prompter.ExpectNoMore();
}

TEST_F(EvacueeEditorTest, SaveDeleteAndTheNumberListResetTheControls) {
  EXPECT_EQ(editor.Panel().StartMinute, 5);  // after a load
  PlaceAndGoTo2();
  prompter.Expect("到着点の位置を修正して", MsgResult::OK);
  Down(kGround, 250, 180);
  editor.Panel().Speed = "4";
  editor.Panel().StartMinute = 3;
  prompter.Expect("避難者設定の保存が完了しました。", MsgResult::OK);
  Save();
  const Evacuee& first = model.Evacuees[1];
  // (150,140)-(150,100) 40, -(200,100) 50, -(200,180) 80, -(250,180) 50: 220 px at 2 per metre.
  EXPECT_DOUBLE_EQ(first.RouteLengthM, 110);
  EXPECT_EQ(first.SpeedKmh, 4);
  EXPECT_EQ(first.StartMinute, 3);
  EXPECT_EQ(model.SimState, simulator::SimStage::PickBuilding);
  EXPECT_FALSE(model.NewEvacueePending);
  EXPECT_EQ(editor.Panel().Numbers, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(editor.Panel().NumberIndex, 1);
  EXPECT_EQ(editor.Panel().StartMinute, 1);
  EXPECT_EQ(editor.Panel().Speed, "2");
  EXPECT_FALSE(editor.Panel().RouteVisible);

  // Choosing it again shows it; saving again gives the same length.
  editor.ChooseNumber(0);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteToBuilding);
  EXPECT_EQ(editor.Panel().StartMinute, 3);
  EXPECT_EQ(editor.Panel().Speed, "4");
  EXPECT_EQ(editor.Panel().Route.size(), 4u);
  prompter.Expect("保存が完了", MsgResult::OK);
  Save();
  EXPECT_DOUBLE_EQ(model.Evacuees[1].RouteLengthM, 110);
  EXPECT_EQ(editor.Panel().Numbers.size(), 2u);

  editor.ChooseNumber(1);  // the new-evacuee entry
  EXPECT_EQ(editor.Panel().StartMinute, 15);
  EXPECT_EQ(model.SimState, simulator::SimStage::PickBuilding);

  // A second evacuee, then delete the first: the second becomes number 1.
  prompter.Expect("次に向かう交差点", MsgResult::OK);
  Down(kGround, 250, 180);
  prompter.Expect("領域外に接続する", MsgResult::Yes).Expect("設定を保存して下さい", MsgResult::OK);
  Node(4);
  Node(2);
  Node(5);
  prompter.Expect("保存が完了", MsgResult::OK);
  Save();
  ASSERT_EQ(model.EvacueeCount(), 2);
  editor.ChooseNumber(0);
  prompter.Expect("削除してもいいですか？", MsgResult::Cancel);
  Delete();
  EXPECT_EQ(model.EvacueeCount(), 2);
  prompter.Expect("削除してもいいですか？", MsgResult::OK).Expect("避難者を設定する建物をクリック", MsgResult::OK);
  Delete();
  ASSERT_EQ(model.EvacueeCount(), 1);
  EXPECT_EQ(model.Evacuees[1].BuildingNo, 2);
  EXPECT_EQ(editor.Panel().Numbers, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(editor.Panel().StartMinute, 5);
  editor.ChooseNumber(0);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteToOutside);  // a route to the outside
  EXPECT_EQ(editor.Panel().Route.back(), "交差点2 → 交差点5");

  // A table replaced outside placement (evacuees taken from the hand-over file) renumbers the list.
  model.SimState = simulator::SimStage::FireSettings;
  model.Evacuees.push_back(model.Evacuees[1]);
  editor.SyncNumbers();
  EXPECT_EQ(editor.Panel().Numbers, (std::vector<std::string>{"1", "2", "3"}));
  prompter.ExpectNoMore();
}

TEST_F(EvacueeEditorTest, SimulationTypeNeedsBothNetworkFiles) {
  const test_support::TempFolder folder;
  model.StateFolder = folder.Path();
  prompter.Expect("交差点.csvファイルがありません！", MsgResult::OK);
  EXPECT_FALSE(ChooseType(kFireAndChosen));
  EXPECT_EQ(model.SimulationType, kFireAndChosen);  // the menu keeps the new check

  EXPECT_TRUE(ChooseType(kFireOnly));
  EXPECT_EQ(model.IntersectionCount(), 0);
  EXPECT_EQ(model.SimState, simulator::SimStage::FireSettings);
  prompter.ExpectNoMore();
}

}  // namespace
}  // namespace simulator
