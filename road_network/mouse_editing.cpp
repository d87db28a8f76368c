/*
 * Turns mouse presses, releases and mode choices on the network map into edits of the DataStore
 * and the Selection. Each function returns an outcome telling the window what to say, what to
 * redraw and which screen state to set. A press that needs a question returns only the question,
 * and the window later passes the reply to AnswerInsert or AnswerRoadUnderway. Making a road takes
 * two presses: the first marks a start node (RoadStartChosen), the second joins it to another
 * node, with LastSelectedKind and LastSelectedIndex holding the start in between.
 */
#include "road_network/mouse_editing.h"

#include "common/hit_tests.h"

namespace road_network {

using common::NoticeIcon;
using common::Reply;

namespace {

const char* const kWarningTitle = "注意！";

// A warning changes nothing else: no redraw and no screen state.
EditOutcome Warning(const char* text) {
  EditOutcome outcome;
  outcome.said.Tell(text, kWarningTitle, NoticeIcon::Exclamation);
  return outcome;
}

void RestoreLast(Selection& sel) {
  sel.SelectedKind = sel.LastSelectedKind;
  sel.SelectedIndex = sel.LastSelectedIndex;
}

EditOutcome CreateIntersection(store::DataStore& s, Point p, const ImageSize& image) {
  // A press on a road adds no node yet; the question is asked and AnswerInsert adds the node once
  // the reply comes.
  if (PickRoad(s, p.x, p.y) != 0) {
    EditOutcome outcome;
    outcome.said.Ask = common::Question{kInsertQuestion, "次へ", common::QuestionButtons::YesNoCancel};
    return outcome;
  }
  AddIntersection(s, p, image);
  return {Redraw::Full, 2, {}};
}

EditOutcome CreateRoad(store::DataStore& s, Selection& sel, std::optional<common::Rgb> colour, Point p) {
  // In road mode PickByColour skips roads and evacuee points, so only a node can be selected here.
  PickByColour(s, sel, kCreateRoad, colour, p);
  EditOutcome outcome{Redraw::Full, std::nullopt, {}};
  if (sel.SelectedKind != kNode) {
    // A press that hits no node puts back the chosen start, if there is one, so the road under way
    // keeps it.
    if (!sel.LastSelectedKind.empty()) RestoreLast(sel);
    return outcome;
  }
  const std::int32_t picked = sel.SelectedIndex;
  const std::int32_t roads = RoadsAt(s, picked);
  // `roads` counts the roads at the picked node before any road is added here.
  if (roads >= kMaxRoadsAtNode) {
    RestoreLast(sel);
    return Warning(kNodeFullText);
  }
  if (sel.RoadStartChosen) {
    const std::int32_t start = sel.LastSelectedIndex;
    // Picking the start again only warns: the start stays chosen and the selection stays as it is.
    if (picked == start) {
      return Warning(kSameNodeText);
    }
    if (RoadJoins(s, start, picked)) {
      RestoreLast(sel);
      return Warning(kSameRoadText);
    }
    AddRoad(s, start, picked);
    outcome.screenState = 2;
  } else {
    sel.RoadStartChosen = true;
  }
  // A node that is now full ends the chain and the whole selection is cleared; otherwise the
  // picked node becomes the start of the next road, so successive presses chain roads from node to
  // node.
  if (roads >= kMaxRoadsAtNode - 1) {
    sel.ClearAll();
  } else {
    sel.LastSelectedKind = sel.SelectedKind;
    sel.LastSelectedIndex = sel.SelectedIndex;
  }
  return outcome;
}

}  // namespace

EditOutcome MouseDownLeft(store::DataStore& s, Selection& sel, Mode mode, std::optional<common::Rgb> colour, Point p,
                          const ImageSize& image) {
  sel.ClearSelected();
  switch (mode) {
    case kSelect:
      PickByColour(s, sel, mode, colour, p);
      // Only nodes and evacuee points can be dragged; a selected road cannot.
      if (sel.SelectedKind == kNode || sel.SelectedKind == kAxes) sel.Dragging = true;
      return {Redraw::Full, std::nullopt, {}};
    case kCreateIntersection:
      return CreateIntersection(s, p, image);
    case kCreateRoad:
      return CreateRoad(s, sel, colour, p);
    case kCreateEvacuee:
      AddEvacueePoint(s, p, common::BuildingAt(s, p.x, p.y), true);
      return {Redraw::Full, 4, {}};
    case kNoMode:
      break;
  }
  return {};
}

EditOutcome AnswerInsert(store::DataStore& s, Selection& sel, Point p, const ImageSize& image, Reply reply) {
  if (reply == Reply::Cancel) return {};
  if (reply == Reply::Yes) {
    InsertIntersection(s, PickRoad(s, p.x, p.y), p, image);
    sel.SelectedIndex = 0;
    return {Redraw::Full, 2, {}};
  }
  AddIntersection(s, p, image);
  return {Redraw::Full, 2, {}};
}

EditOutcome MouseDownRight(Selection& sel, Mode mode) {
  // A right press matters only in road mode while a start is chosen.
  if (mode != kCreateRoad || !sel.RoadStartChosen) return {};
  sel.ClearAll();
  return {Redraw::Full, std::nullopt, {}};
}

MouseUpOutcome MouseUp(Selection& sel, Mode mode) {
  sel.Dragging = false;
  if (mode == kSelect) {
    // The released selection becomes the last one, which PickByColour uses for a press on the
    // selection colour.
    sel.LastSelectedKind = sel.SelectedKind;
    sel.LastSelectedIndex = sel.SelectedIndex;
    return {Redraw::Overlay, !sel.SelectedKind.empty()};
  }
  if (mode == kCreateRoad && !sel.RoadStartChosen) {
    sel.ClearSelected();
    return {Redraw::Full, std::nullopt};
  }
  return {};
}

EditOutcome ChooseMode(const store::DataStore& s, Selection& sel, int index, bool evacueeSavePending) {
  sel.ClearSelected();
  // Switching mode while a road is half made first asks whether to abandon it.
  if (sel.RoadStartChosen) {
    EditOutcome outcome;
    outcome.said.Ask =
        common::Question{kRoadUnderwayQuestion, kWarningTitle, common::QuestionButtons::OkCancel, NoticeIcon::None};
    return outcome;
  }
  // With no road under way, the choice goes on as if the user had answered Yes.
  return AnswerRoadUnderway(s, sel, index, evacueeSavePending, Reply::Yes);
}

EditOutcome AnswerRoadUnderway(const store::DataStore& s, Selection& sel, int index, bool evacueeSavePending,
                               Reply reply) {
  if (reply != Reply::Yes) return {};
  sel.RoadStartChosen = false;
  // Intersection and road modes are refused while evacuee settings wait to be saved; the road
  // start has already been released.
  if ((index == kCreateIntersection || index == kCreateRoad) && evacueeSavePending) {
    EditOutcome outcome;
    outcome.said.Tell(kSaveEvacueesFirstText, kWarningTitle, NoticeIcon::None);
    return outcome;
  }
  EditOutcome outcome{Redraw::Full, std::nullopt, {}};
  // The hints appear only while nothing of that kind exists yet.
  if (index == kCreateRoad && s.RoadCount == 0) outcome.said.Tell(kRoadHint, "次へ", NoticeIcon::None);
  if (index == kCreateEvacuee && s.EvacueePointCount == 0) outcome.said.Tell(kEvacueeHint, "次へ", NoticeIcon::None);
  return outcome;
}

}  // namespace road_network
