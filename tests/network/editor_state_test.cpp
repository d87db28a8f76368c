// The step-8 screen states, the mouse editing and mode choice with their
// messages, the figure scale and the transition bars.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "network/mouse_editing.h"
#include "network/network_edit.h"
#include "network/network_view.h"
#include "network/screen_state.h"

namespace {

using network::Highlight;
using platform::MsgResult;

// The controls a state sets, as one line: options (E/D), chosen mode, buttons
// 2, 12, 11, 3, 10 (h hidden, d disabled, r red, c cyan), frame 2, menus R,
// SZ, P (e/d and ✓), next.
std::string Row(int state, const network::ScreenInputs& in) {
  // Each call starts from default controls, so the row shows only what the state itself sets and
  // nothing carried over from an earlier state.
  const auto r = network::ApplyScreenState(state, in, network::ScreenControls{});
  const auto& c = r.controls;
  std::string row;
  // One letter per option, in order: "DEDD" means that only the second option is enabled.
  for (bool e : c.optionEnabled) row += e ? 'E' : 'D';
  // The state may choose no mode, which reads as "-".
  row += " " + (r.chosenMode ? std::to_string(*r.chosenMode) : std::string("-")) + " ";
  auto button = [&](const network::ButtonState& b) {
    // Hidden wins over disabled, and disabled wins over colour, so a hidden red button still reads
    // 'h'. Any colour but red reads 'c'.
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
  // Every state gets the same inputs, so the rows differ only by state.
  const network::ScreenInputs in{3, 0, 2, true};
  const std::vector<std::pair<int, std::string>> rows = {
      {0, "DEDD 1 dddhh - e✓dd"},       {1, "EEED 2 dddhh - e✓dd"},  {2, "EEED - rddhh - e✓dd"},
      {3, "EEEE 3 drrhh - e✓e✓d"},      {4, "EEEE - drrhh - e✓e✓d"}, {5, "EEEE 0 drdrd F e✓e✓d"},
      {7, "EEEE 0 drdrd F e✓e✓e next"},
  };
  // Streaming the state names the failing row. For example, state 5 gives mode 0, buttons 12 and 3
  // red and the rest disabled, frame 2 shown, R and SZ enabled and checked, and P disabled.
  for (const auto& [state, row] : rows) EXPECT_EQ(Row(state, in), row) << state;
  // road mode needs two intersections while editing
  EXPECT_EQ(Row(2, network::ScreenInputs{3, 0, 1, true}).substr(0, 4), "EEDD");
}

TEST(ScreenState, EvacueeButtonNavigationAndTheBuildingLayer) {
  // The incoming viewS is {enabled, not checked}, so the test can tell whether a state keeps it or
  // rewrites it.
  network::ScreenControls present;
  present.viewS = network::MenuItemState{true, false};
  // with evacuee points the button deletes them (cyan)
  auto r = network::ApplyScreenState(4, network::ScreenInputs{3, 2, 5, true}, present);
  EXPECT_EQ(r.controls.command12Caption, network::kDeleteEvacueesCaption);
  EXPECT_EQ(r.controls.command12.colour, Highlight::Cyan);
  // State 4 leaves viewS exactly as it was passed in.
  EXPECT_EQ(r.controls.viewS, present.viewS);  // kept outside state 0
  // without buildings: delete caption, no next even in state 7, back only with the block file
  r = network::ApplyScreenState(7, network::ScreenInputs{0, 0, 5, false}, present);
  EXPECT_EQ(r.controls.command12Caption, network::kDeleteEvacueesCaption);
  EXPECT_FALSE(r.controls.command7Visible);
  EXPECT_FALSE(r.controls.command8Visible);
  EXPECT_FALSE(r.controls.menuBackEnabled);
  // State 0 rewrites viewS from the first input: 0 gives disabled and unchecked, and 2 gives
  // enabled and checked.
  r = network::ApplyScreenState(0, network::ScreenInputs{0, 0, 0, false}, present);
  EXPECT_EQ(r.controls.viewS, (network::MenuItemState{false, false}));
  r = network::ApplyScreenState(0, network::ScreenInputs{2, 0, 0, false}, present);
  EXPECT_EQ(r.controls.viewS, (network::MenuItemState{true, true}));
  // state -1 hides the work and keeps the back button when the block file exists
  r = network::ApplyScreenState(-1, network::ScreenInputs{2, 0, 0, true}, network::ScreenControls{});
  EXPECT_FALSE(r.controls.mapVisible);
  EXPECT_FALSE(r.controls.modeFrameVisible);
  EXPECT_FALSE(r.controls.command2.visible);
  EXPECT_FALSE(r.controls.menuViewEnabled);
  EXPECT_TRUE(r.controls.command8Visible);
  EXPECT_FALSE(r.chosenMode);
}

// Each test starts from a cleared store and an empty selection. TearDown fails if any scripted
// prompt was left unused.
class Editing : public ::testing::Test {
 public:
  store::DataStore s;
  network::Selection sel;
  platform::ScriptedPrompter prompter;
  const network::ImageSize image{400, 300};

  Editing() { network::ClearNetwork(s); }

  // A full click: press, then release. The result is that of the press, because the release's
  // result is dropped.
  network::EditOutcome Down(network::Mode mode, std::optional<common::Rgb> colour, network::Point p) {
    auto outcome = network::MouseDownLeft(s, sel, mode, colour, p, image, prompter);
    network::MouseUp(sel, mode);
    return outcome;
  }
  network::EditOutcome ClickNode(std::int32_t n) {
    // Clicks at the node's own coordinates in road mode, with the intersection colour given as the
    // colour under the mouse.
    return Down(network::kCreateRoad, network::kIntersectionColour, {s.Intersections[n].X, s.Intersections[n].Y});
  }
  void TearDown() override { prompter.ExpectNoMore(); }
};

TEST_F(Editing, RoadsAreDrawnAsChainsAndRefusedAtFullOrRepeatedEnds) {
  // a hub at 1 and spokes 2..7
  const std::vector<network::Point> points = {{200, 150}, {100, 50}, {300, 50}, {100, 250},
                                              {300, 250}, {200, 50}, {200, 250}};
  // The seven clicks create intersections 1 to 7 in order, and each click reports state 2.
  for (const auto& p : points) EXPECT_EQ(Down(network::kCreateIntersection, std::nullopt, p).screenState, 2);
  ClickNode(2);
  EXPECT_TRUE(sel.RoadStartChosen);
  EXPECT_EQ(ClickNode(1).screenState, 2);  // road 2 -> 1, and 1 starts the next
  EXPECT_EQ(sel.LastSelectedIndex, 1);
  ClickNode(3);  // 1 -> 3
  // A right click in road mode drops the chosen road start, which ends the chain.
  network::MouseDownRight(sel, network::kCreateRoad);
  EXPECT_FALSE(sel.RoadStartChosen);

  // The prompts are queued in the order they are met: first the same node clicked twice, then 1 to
  // 2, which repeats road 2–1.
  prompter.Expect(network::kSameNodeText, MsgResult::OK).Expect(network::kSameRoadText, MsgResult::OK);
  ClickNode(1);
  EXPECT_EQ(ClickNode(1).redraw, network::Redraw::None);
  EXPECT_EQ(ClickNode(2).redraw, network::Redraw::None);  // 2 - 1 exists already
  // Only 2–1 and 1–3 exist, so neither refused click added a road.
  EXPECT_EQ(s.RoadCount, 2);
  network::MouseDownRight(sel, network::kCreateRoad);
  ClickNode(4);
  ClickNode(1);  // 4 -> 1: the hub had two roads, the chain goes on from it
  EXPECT_EQ(sel.LastSelectedIndex, 1);
  // The hub now has four roads: 2–1, 1–3, 4–1 and 1–5.
  ClickNode(5);  // 1 -> 5: four roads at the hub
  network::MouseDownRight(sel, network::kCreateRoad);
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
  // A sixth road at the hub is refused with the full-node message, and the click does not redraw.
  prompter.Expect(network::kNodeFullText, MsgResult::OK);
  ClickNode(7);
  EXPECT_EQ(ClickNode(1).redraw, network::Redraw::None);
  EXPECT_EQ(s.RoadCount, 5);
  EXPECT_EQ(sel.SelectedIndex, 7);  // the selection returns to the start
}

TEST_F(Editing, IntersectionOnARoadAsksWhetherToSplitIt) {
  // Road 1 runs level at y = 100 from x = 100 to x = 300, so the clicks at y = 103 and y = 100
  // land on it.
  network::AddIntersection(s, {100, 100}, image);
  network::AddIntersection(s, {300, 100}, image);
  network::AddRoad(s, 1, 2);
  prompter.Expect(network::kInsertQuestion, MsgResult::Cancel)
      .Expect(network::kInsertQuestion, MsgResult::No)
      .Expect(network::kInsertQuestion, MsgResult::Yes);
  // Cancel adds nothing at all, so there are still two intersections.
  EXPECT_EQ(Down(network::kCreateIntersection, network::kRoadColour, {200, 103}).redraw, network::Redraw::None);
  EXPECT_EQ(s.IntersectionCount, 2);
  // After No, the road is not split and stays one road.
  Down(network::kCreateIntersection, network::kRoadColour, {150, 103});
  EXPECT_EQ(s.RoadCount, 1);
  // After Yes, road 1 is cut at the new intersection 4, which becomes its end, and a second road
  // is added.
  Down(network::kCreateIntersection, network::kRoadColour, {250, 100});
  EXPECT_EQ(s.RoadCount, 2);
  EXPECT_EQ(s.Roads[1].EndNode, 4);
}

TEST_F(Editing, EvacueePointsAreDraggedWithTheirHiddenNodeAndKeepTheirBuilding) {
  network::AddIntersection(s, {100, 100}, image);
  network::AddIntersection(s, {300, 100}, image);
  network::AddRoad(s, 1, 2);
  // Building 1 is the square from 140 to 180 in both axes, with its vertices stored from index 1.
  s.SizeBuildings(1);
  s.BuildingVertexCount[1] = 4;
  const double xs[] = {140, 180, 180, 140}, ys[] = {140, 140, 180, 180};
  for (int v = 0; v < 4; ++v) s.BuildingX[1][v + 1] = xs[v], s.BuildingY[1][v + 1] = ys[v];
  // The point at (160,160) lies inside the square and gets building 1. The point at (250,160) lies
  // outside and gets building 0.
  EXPECT_EQ(Down(network::kCreateEvacuee, std::nullopt, {160, 160}).screenState, 4);
  Down(network::kCreateEvacuee, std::nullopt, {250, 160});
  EXPECT_EQ(s.EvacueePoints[1].BuildingNo, 1);
  EXPECT_EQ(s.EvacueePoints[2].BuildingNo, 0);

  // Clicking one pixel off the point, with the evacuee colour, still grabs it and starts a drag.
  auto outcome = network::MouseDownLeft(s, sel, network::kSelect, network::kEvacueeColour, {161, 161}, image, prompter);
  EXPECT_EQ(sel.SelectedKind, network::kAxes);
  EXPECT_TRUE(sel.Dragging);
  // The drag reports state 4. Node 3's X follows the drag to 220, but its Y stays at 100, on the
  // road.
  EXPECT_EQ(network::MoveSelected(s, sel, {220, 60}), 4);
  const auto up = network::MouseUp(sel, network::kSelect);
  EXPECT_EQ(up.deleteEnabled, true);
  // The point keeps building 1 even though (220,60) is outside the square.
  EXPECT_EQ(s.EvacueePoints[1].BuildingNo, 1);
  EXPECT_EQ(s.Intersections[3].X, 220);
  EXPECT_EQ(s.Intersections[3].Y, 100);
  (void)outcome;
  // a node dragged: state 2, its road's angle follows
  sel.ClearAll();
  network::MouseDownLeft(s, sel, network::kSelect, network::kIntersectionColour, {300, 100}, image, prompter);
  // Node 2 moves to (300,200), so road 1 has dx = 200 and dy = 100, and its angle becomes
  // atan2(100, 200).
  EXPECT_EQ(network::MoveSelected(s, sel, {300, 200}), 2);
  EXPECT_NEAR(s.Roads[1].Angle, std::atan2(100.0, 200.0), 1e-12);
}

TEST_F(Editing, ModeChoiceAsksAboutARoadUnderwayAndUnsavedEvacuees) {
  // Pretends a road start is already held, so changing mode must ask first.
  sel.RoadStartChosen = true;
  prompter.Expect(network::kRoadUnderwayQuestion, MsgResult::Cancel);
  // Cancel keeps both the old mode and the held road start, and nothing is redrawn.
  EXPECT_EQ(network::ChooseMode(s, sel, network::kSelect, false, prompter).redraw, network::Redraw::None);
  EXPECT_TRUE(sel.RoadStartChosen);
  prompter.Expect(network::kRoadUnderwayQuestion, MsgResult::OK);
  EXPECT_EQ(network::ChooseMode(s, sel, network::kSelect, false, prompter).redraw, network::Redraw::Full);
  EXPECT_EQ(network::ChooseMode(s, sel, network::kCreateIntersection, false, prompter).redraw,
            network::Redraw::Full);  // nothing asked any more
  prompter.Expect(network::kSaveEvacueesFirstText, MsgResult::OK);
  // With the fourth argument true, choosing a mode is refused with the save-evacuees message.
  EXPECT_EQ(network::ChooseMode(s, sel, network::kCreateIntersection, true, prompter).redraw, network::Redraw::None);
  // Choosing road mode and then evacuee mode each shows its own hint.
  prompter.Expect(network::kRoadHint, MsgResult::OK).Expect(network::kEvacueeHint, MsgResult::OK);
  network::ChooseMode(s, sel, network::kCreateRoad, false, prompter);
  network::ChooseMode(s, sel, network::kCreateEvacuee, false, prompter);
  // a right click without a road start changes nothing
  EXPECT_EQ(network::MouseDownRight(sel, network::kCreateRoad).redraw, network::Redraw::None);
  EXPECT_EQ(network::MouseDownRight(sel, network::kSelect).redraw, network::Redraw::None);
}

TEST(FigureScale, StepsDownToOneHundredthAndBack) {
  float scale = 1;
  std::string label;
  // Each of the 99 steps down from 1 must succeed; the last of them reaches 1/100.
  for (int n = 2; n <= 100; ++n) {
    const auto step = network::FigureScaleDown(scale);
    ASSERT_TRUE(step) << n;
    scale = step->scale;
    label = step->label;
  }
  EXPECT_EQ(label, "倍率×1/100");
  // Below 1/100 there is no further step down.
  EXPECT_FALSE(network::FigureScaleDown(scale));
  // Stepping up from 0.5 gives 1, stepping up from 2 gives 3, and stepping down from 2 gives 1.
  EXPECT_EQ(network::FigureScaleUp(0.5f).label, "倍率×1");
  EXPECT_EQ(network::FigureScaleUp(0.5f).scale, 1.0f);
  EXPECT_EQ(network::FigureScaleUp(2).label, "倍率×3");
  EXPECT_EQ(network::FigureScaleDown(2)->label, "倍率×1");
}

TEST(FigureScale, TransitionBarsKeepCentreAndDirection) {
  store::PetriNet net;
  net.TransitionCount = 2;
  // Transitions are indexed from 1, so element 0 is left unused.
  net.Transitions.resize(3);
  net.Transitions[1] = store::Transition{};
  net.Transitions[1].X = 100, net.Transitions[1].Y = 50, net.Transitions[1].AngleDeg = 90,
  net.Transitions[1].BarLength = 5;
  net.Transitions[2].X = 10, net.Transitions[2].Y = 10, net.Transitions[2].AngleDeg = -90,
  net.Transitions[2].BarLength = 5;
  // With factor 2, a bar of length 5 is drawn as 10. Each end lies 5 from the centre: the first at
  // Y + 5 and the second at Y − 5, with X unchanged, for both 90° and −90°.
  network::RescaleTransitionBars(net, 2);
  const auto& t1 = net.Transitions[1];
  EXPECT_EQ(t1.DrawnBarLength, 10);
  EXPECT_EQ(std::vector<int>({t1.End1X, t1.End1Y, t1.End2X, t1.End2Y}), std::vector<int>({100, 55, 100, 45}));
  const auto& t2 = net.Transitions[2];
  EXPECT_EQ(std::vector<int>({t2.End1X, t2.End1Y, t2.End2X, t2.End2Y}), std::vector<int>({10, 15, 10, 5}));
  // Factor 3 gives 15, which is 5 × 3. The scaling starts from BarLength, not from the length
  // drawn before.
  network::RescaleTransitionBars(net, 3);
  EXPECT_EQ(net.Transitions[1].DrawnBarLength, 15);
}

}  // namespace
