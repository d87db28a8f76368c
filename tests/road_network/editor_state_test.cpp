// The step-8 screen states, the mouse editing and mode choice with their
// messages, the figure scale and the transition bars.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/services/prompter.h"
#include "road_network/mouse_editing.h"
#include "road_network/network_edit.h"
#include "road_network/network_view.h"
#include "road_network/screen_state.h"

namespace {

using platform::MsgResult;
using road_network::Highlight;

// The controls a state sets, as one line: options (E/D), chosen mode, buttons
// 2, 12, 11, 3, 10 (h hidden, d disabled, r red, c cyan), frame 2, menus R,
// SZ, P (e/d and ✓), next.
std::string Row(int state, const road_network::ScreenInputs& in) {
  // Starting from default controls makes each row show only what the state itself sets. The same
  // inputs apply to every row.
  const auto r = road_network::ApplyScreenState(state, in, road_network::ScreenControls{});
  const auto& c = r.controls;
  std::string row;
  // One letter per mode option, in their order: E when enabled, D when disabled.
  for (bool e : c.optionEnabled) row += e ? 'E' : 'D';
  row += " " + (r.chosenMode ? std::to_string(*r.chosenMode) : std::string("-")) + " ";
  auto button = [&](const road_network::ButtonState& b) {
    // Hidden outranks disabled, and disabled outranks colour. So a visible, enabled button that is
    // not red is written as c.
    row += !b.visible ? 'h' : !b.enabled ? 'd' : b.colour == Highlight::Red ? 'r' : 'c';
  };
  for (const auto* b : {&c.command2, &c.command12, &c.command11, &c.command3, &c.command10}) button(*b);
  row += c.frame2Visible ? " F " : " - ";
  for (const auto* m : {&c.viewR, &c.viewSZ, &c.viewP})
    row += std::string(m->enabled ? "e" : "d") + (m->checked ? "✓" : "");
  row += c.command7Visible ? " next" : "";
  return row;
}

TEST(ScreenState, EachStateSetsItsRow) {
  const road_network::ScreenInputs in{3, 0, 2, true};
  // State 6 is not in the table. State 7 differs from state 5 only in the P menu being enabled and
  // in the next button.
  const std::vector<std::pair<int, std::string>> rows = {
      {0, "DEDD 1 dddhh - e✓dd"},       {1, "EEED 2 dddhh - e✓dd"},  {2, "EEED - rddhh - e✓dd"},
      {3, "EEEE 3 drrhh - e✓e✓d"},      {4, "EEEE - drrhh - e✓e✓d"}, {5, "EEEE 0 drdrd F e✓e✓d"},
      {7, "EEEE 0 drdrd F e✓e✓e next"},
  };
  for (const auto& [state, row] : rows) EXPECT_EQ(Row(state, in), row) << state;
  // road mode needs two intersections while editing
  EXPECT_EQ(Row(2, road_network::ScreenInputs{3, 0, 1, true}).substr(0, 4), "EEDD");
}

TEST(ScreenState, EvacueeButtonNavigationAndTheBuildingLayer) {
  road_network::ScreenControls present;
  // The S menu is enabled and unchecked here, so the checks can tell whether a state keeps it or
  // sets it.
  present.viewS = road_network::MenuItemState{true, false};
  // with evacuee points the button deletes them (cyan)
  auto r = road_network::ApplyScreenState(4, road_network::ScreenInputs{3, 2, 5, true}, present);
  EXPECT_EQ(r.controls.command12Caption, road_network::kDeleteEvacueesCaption);
  EXPECT_EQ(r.controls.command12.colour, Highlight::Cyan);
  EXPECT_EQ(r.controls.viewS, present.viewS);  // kept outside state 0
  // without buildings: delete caption, no next even in state 7, back only with the block file
  r = road_network::ApplyScreenState(7, road_network::ScreenInputs{0, 0, 5, false}, present);
  EXPECT_EQ(r.controls.command12Caption, road_network::kDeleteEvacueesCaption);
  EXPECT_FALSE(r.controls.command7Visible);
  EXPECT_FALSE(r.controls.command8Visible);
  EXPECT_FALSE(r.controls.menuBackEnabled);
  // In state 0 the S menu follows the first input: 0 gives disabled and unchecked, 2 gives enabled
  // and checked.
  r = road_network::ApplyScreenState(0, road_network::ScreenInputs{0, 0, 0, false}, present);
  EXPECT_EQ(r.controls.viewS, (road_network::MenuItemState{false, false}));
  r = road_network::ApplyScreenState(0, road_network::ScreenInputs{2, 0, 0, false}, present);
  EXPECT_EQ(r.controls.viewS, (road_network::MenuItemState{true, true}));
  // state -1 hides the work and keeps the back button when the block file exists
  r = road_network::ApplyScreenState(-1, road_network::ScreenInputs{2, 0, 0, true}, road_network::ScreenControls{});
  EXPECT_FALSE(r.controls.mapVisible);
  EXPECT_FALSE(r.controls.modeFrameVisible);
  EXPECT_FALSE(r.controls.command2.visible);
  EXPECT_FALSE(r.controls.menuViewEnabled);
  EXPECT_TRUE(r.controls.command8Visible);
  EXPECT_FALSE(r.chosenMode);
}

// Plays the window around the editing logic: a store, a selection and a scripted prompter that
// must see each expected message in order.
class Editing : public ::testing::Test {
 public:
  store::DataStore s;
  road_network::Selection sel;
  platform::ScriptedPrompter prompter;
  const road_network::ImageSize image{400, 300};

  // Starts every test from an empty network, so intersection and road numbers begin at 1.
  Editing() { road_network::ClearNetwork(s); }

  // The window's side: the messages shown and the question asked with the prompter.
  road_network::EditOutcome MouseDownLeft(road_network::Mode mode, std::optional<common::Rgb> colour,
                                          road_network::Point p) {
    road_network::EditOutcome outcome = road_network::MouseDownLeft(s, sel, mode, colour, p, image);
    // When the logic asks the insert question, the prompter's answer goes back through
    // AnswerInsert. Its outcome replaces the first one, and its notices are shown instead.
    if (outcome.said.Ask)
      outcome = road_network::AnswerInsert(s, sel, p, image, platform::Ask(prompter, *outcome.said.Ask));
    platform::Show(prompter, outcome.said.Notices);
    return outcome;
  }
  road_network::EditOutcome ChooseMode(int index, bool evacueeSavePending) {
    // Same as MouseDownLeft but for a mode change: a question about a road underway is answered
    // through AnswerRoadUnderway.
    road_network::EditOutcome outcome = road_network::ChooseMode(s, sel, index, evacueeSavePending);
    if (outcome.said.Ask)
      outcome = road_network::AnswerRoadUnderway(s, sel, index, evacueeSavePending,
                                                 platform::Ask(prompter, *outcome.said.Ask));
    platform::Show(prompter, outcome.said.Notices);
    return outcome;
  }

  // A full click, press then release. MouseUp ends any drag or pick the press began.
  road_network::EditOutcome Down(road_network::Mode mode, std::optional<common::Rgb> colour, road_network::Point p) {
    auto outcome = MouseDownLeft(mode, colour, p);
    road_network::MouseUp(sel, mode);
    return outcome;
  }
  // Clicks in road mode at the node's own coordinates, with the intersection colour as the pixel
  // under the cursor.
  road_network::EditOutcome ClickNode(std::int32_t n) {
    return Down(road_network::kCreateRoad, road_network::kIntersectionColour,
                {s.Intersections[n].X, s.Intersections[n].Y});
  }
  // Fails the test when an expected message was never shown.
  void TearDown() override { prompter.ExpectNoMore(); }
};

TEST_F(Editing, RoadsAreDrawnAsChainsAndRefusedAtFullOrRepeatedEnds) {
  // a hub at 1 and spokes 2..7
  const std::vector<road_network::Point> points = {{200, 150}, {100, 50}, {300, 50}, {100, 250},
                                                   {300, 250}, {200, 50}, {200, 250}};
  // Intersections 1 to 7, in the order of the points: 1 is the hub at the centre and 2 to 7 lie
  // around it.
  for (const auto& p : points) EXPECT_EQ(Down(road_network::kCreateIntersection, std::nullopt, p).screenState, 2);
  ClickNode(2);
  EXPECT_TRUE(sel.RoadStartChosen);
  // The click on 1 makes the road 2 to 1 and leaves 1 as the start of the next road, so the clicks
  // form a chain.
  EXPECT_EQ(ClickNode(1).screenState, 2);  // road 2 -> 1, and 1 starts the next
  EXPECT_EQ(sel.LastSelectedIndex, 1);
  ClickNode(3);  // 1 -> 3
  road_network::MouseDownRight(sel, road_network::kCreateRoad);
  EXPECT_FALSE(sel.RoadStartChosen);

  // The two notices are expected in this order: the same-node notice for the second click on 1,
  // then the same-road notice for 2.
  prompter.Expect(road_network::kSameNodeText, MsgResult::OK).Expect(road_network::kSameRoadText, MsgResult::OK);
  ClickNode(1);
  // The first ClickNode(1) starts a new chain. Clicking 1 again is refused with the same-node
  // notice, and nothing is redrawn.
  EXPECT_EQ(ClickNode(1).redraw, road_network::Redraw::None);
  EXPECT_EQ(ClickNode(2).redraw, road_network::Redraw::None);  // 2 - 1 exists already
  EXPECT_EQ(s.RoadCount, 2);
  road_network::MouseDownRight(sel, road_network::kCreateRoad);
  ClickNode(4);
  ClickNode(1);  // 4 -> 1: the hub had two roads, the chain goes on from it
  EXPECT_EQ(sel.LastSelectedIndex, 1);
  ClickNode(5);  // 1 -> 5: four roads at the hub
  road_network::MouseDownRight(sel, road_network::kCreateRoad);
  EXPECT_EQ(s.RoadCount, 4);
  // a hub of four roads starts a road, but the chain ends at once
  ClickNode(1);
  EXPECT_FALSE(sel.RoadStartChosen);
  EXPECT_EQ(sel.LastSelectedKind, "");
  // it can still take a fifth road as its end, which ends the chain; then it is full
  ClickNode(6);
  ClickNode(1);
  EXPECT_EQ(s.RoadCount, 5);
  EXPECT_FALSE(sel.RoadStartChosen);
  prompter.Expect(road_network::kNodeFullText, MsgResult::OK);
  ClickNode(7);
  EXPECT_EQ(ClickNode(1).redraw, road_network::Redraw::None);
  EXPECT_EQ(s.RoadCount, 5);
  EXPECT_EQ(sel.SelectedIndex, 7);  // the selection returns to the start
}

TEST_F(Editing, IntersectionOnARoadAsksWhetherToSplitIt) {
  road_network::AddIntersection(s, {100, 100}, image);
  road_network::AddIntersection(s, {300, 100}, image);
  road_network::AddRoad(s, 1, 2);
  // The three answers are used in order, one per Down below: Cancel, then No, then Yes.
  prompter.Expect(road_network::kInsertQuestion, MsgResult::Cancel)
      .Expect(road_network::kInsertQuestion, MsgResult::No)
      .Expect(road_network::kInsertQuestion, MsgResult::Yes);
  // Cancel adds nothing: the count stays at the two ends.
  EXPECT_EQ(Down(road_network::kCreateIntersection, road_network::kRoadColour, {200, 103}).redraw,
            road_network::Redraw::None);
  EXPECT_EQ(s.IntersectionCount, 2);
  // No leaves the road unsplit: there is still one road.
  Down(road_network::kCreateIntersection, road_network::kRoadColour, {150, 103});
  EXPECT_EQ(s.RoadCount, 1);
  // Yes splits road 1. It now ends at the new node 4, which means the No answer still added
  // intersection 3, and the second half becomes road 2.
  Down(road_network::kCreateIntersection, road_network::kRoadColour, {250, 100});
  EXPECT_EQ(s.RoadCount, 2);
  EXPECT_EQ(s.Roads[1].EndNode, 4);
}

TEST_F(Editing, EvacueePointsAreDraggedWithTheirHiddenNodeAndKeepTheirBuilding) {
  road_network::AddIntersection(s, {100, 100}, image);
  road_network::AddIntersection(s, {300, 100}, image);
  road_network::AddRoad(s, 1, 2);
  s.SizeBuildings(1);
  // Building 1 is a square with four vertices, stored from index 1, spanning (140,140) to
  // (180,180).
  s.BuildingVertexCount[1] = 4;
  const double xs[] = {140, 180, 180, 140}, ys[] = {140, 140, 180, 180};
  for (int v = 0; v < 4; ++v) s.BuildingX[1][v + 1] = xs[v], s.BuildingY[1][v + 1] = ys[v];
  // The first point lies inside the square, so it gets building 1 and screen state 4. The second
  // lies outside and gets building 0.
  EXPECT_EQ(Down(road_network::kCreateEvacuee, std::nullopt, {160, 160}).screenState, 4);
  Down(road_network::kCreateEvacuee, std::nullopt, {250, 160});
  EXPECT_EQ(s.EvacueePoints[1].BuildingNo, 1);
  EXPECT_EQ(s.EvacueePoints[2].BuildingNo, 0);

  // A press one pixel off point 1 with the evacuee colour selects it as an evacuee point and
  // starts a drag.
  auto outcome = MouseDownLeft(road_network::kSelect, road_network::kEvacueeColour, {161, 161});
  EXPECT_EQ(sel.SelectedKind, road_network::kAxes);
  EXPECT_TRUE(sel.Dragging);
  // Point 1's hidden node is intersection 3, the first after the two road ends. Dragged to
  // (220,60), it follows in x but stays on the road at y 100, and the move returns screen state 4.
  EXPECT_EQ(road_network::MoveSelected(s, sel, {220, 60}), 4);
  const auto up = road_network::MouseUp(sel, road_network::kSelect);
  EXPECT_EQ(up.deleteEnabled, true);
  EXPECT_EQ(s.EvacueePoints[1].BuildingNo, 1);
  EXPECT_EQ(s.Intersections[3].X, 220);
  EXPECT_EQ(s.Intersections[3].Y, 100);
  (void)outcome;
  // a node dragged: state 2, its road's angle follows
  sel.ClearAll();
  MouseDownLeft(road_network::kSelect, road_network::kIntersectionColour, {300, 100});
  EXPECT_EQ(road_network::MoveSelected(s, sel, {300, 200}), 2);
  // Node 2 moves to (300,200) and road 1 starts at (100,100), so its angle becomes atan2(100,
  // 200).
  EXPECT_NEAR(s.Roads[1].Angle, std::atan2(100.0, 200.0), 1e-12);
}

TEST_F(Editing, ModeChoiceAsksAboutARoadUnderwayAndUnsavedEvacuees) {
  // Stands for a road whose start was clicked but whose end was not.
  sel.RoadStartChosen = true;
  prompter.Expect(road_network::kRoadUnderwayQuestion, MsgResult::Cancel);
  // Cancel keeps the road start and the old mode, so nothing is redrawn.
  EXPECT_EQ(ChooseMode(road_network::kSelect, false).redraw, road_network::Redraw::None);
  EXPECT_TRUE(sel.RoadStartChosen);
  prompter.Expect(road_network::kRoadUnderwayQuestion, MsgResult::OK);
  // OK drops the road start and redraws everything. The next mode change then has nothing to ask.
  EXPECT_EQ(ChooseMode(road_network::kSelect, false).redraw, road_network::Redraw::Full);
  EXPECT_EQ(ChooseMode(road_network::kCreateIntersection, false).redraw,
            road_network::Redraw::Full);  // nothing asked any more
  prompter.Expect(road_network::kSaveEvacueesFirstText, MsgResult::OK);
  // With evacuee points still unsaved, the change is refused with a notice to save them first.
  EXPECT_EQ(ChooseMode(road_network::kCreateIntersection, true).redraw, road_network::Redraw::None);
  // Choosing road mode and evacuee mode each shows its hint once, in that order.
  prompter.Expect(road_network::kRoadHint, MsgResult::OK).Expect(road_network::kEvacueeHint, MsgResult::OK);
  ChooseMode(road_network::kCreateRoad, false);
  ChooseMode(road_network::kCreateEvacuee, false);
  // a right click without a road start changes nothing
  EXPECT_EQ(road_network::MouseDownRight(sel, road_network::kCreateRoad).redraw, road_network::Redraw::None);
  EXPECT_EQ(road_network::MouseDownRight(sel, road_network::kSelect).redraw, road_network::Redraw::None);
}

TEST(FigureScale, StepsDownToOneHundredthAndBack) {
  float scale = 1;
  std::string label;
  // Ninety-nine steps down from 1 end at 1/100, one denominator per step (1/2, 1/3, …). Below that
  // there is no further step.
  for (int n = 2; n <= 100; ++n) {
    const auto step = road_network::FigureScaleDown(scale);
    ASSERT_TRUE(step) << n;
    scale = step->scale;
    label = step->label;
  }
  EXPECT_EQ(label, "倍率×1/100");
  EXPECT_FALSE(road_network::FigureScaleDown(scale));
  // Up from 0.5 gives 1 exactly, up from 2 gives 3, and down from 2 gives 1.
  EXPECT_EQ(road_network::FigureScaleUp(0.5f).label, "倍率×1");
  EXPECT_EQ(road_network::FigureScaleUp(0.5f).scale, 1.0f);
  EXPECT_EQ(road_network::FigureScaleUp(2).label, "倍率×3");
  EXPECT_EQ(road_network::FigureScaleDown(2)->label, "倍率×1");
}

TEST(FigureScale, TransitionBarsKeepCentreAndDirection) {
  store::PetriNet net;
  net.TransitionCount = 2;
  // Transitions are numbered from 1, so two transitions need three slots.
  net.Transitions.resize(3);
  net.Transitions[1] = store::Transition{};
  net.Transitions[1].X = 100, net.Transitions[1].Y = 50, net.Transitions[1].AngleDeg = 90,
  net.Transitions[1].BarLength = 5;
  net.Transitions[2].X = 10, net.Transitions[2].Y = 10, net.Transitions[2].AngleDeg = -90,
  net.Transitions[2].BarLength = 5;
  // The drawn length is BarLength times the scale: 5 × 2 = 10. The ends lie half of that, 5, on
  // either side of the centre.
  road_network::RescaleTransitionBars(net, 2);
  const auto& t1 = net.Transitions[1];
  EXPECT_EQ(t1.DrawnBarLength, 10);
  // At 90 degrees, transition 1's ends are (100,55) and (100,45). At -90, transition 2's ends
  // (10,15) and (10,5) come out in the same order, End1 with the larger y.
  EXPECT_EQ(std::vector<int>({t1.End1X, t1.End1Y, t1.End2X, t1.End2Y}), std::vector<int>({100, 55, 100, 45}));
  const auto& t2 = net.Transitions[2];
  EXPECT_EQ(std::vector<int>({t2.End1X, t2.End1Y, t2.End2X, t2.End2Y}), std::vector<int>({10, 15, 10, 5}));
  road_network::RescaleTransitionBars(net, 3);
  // Scale 3 gives 15, counted again from BarLength 5 rather than from the drawn 10.
  EXPECT_EQ(net.Transitions[1].DrawnBarLength, 15);
}

}  // namespace
