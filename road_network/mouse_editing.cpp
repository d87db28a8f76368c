#include "road_network/mouse_editing.h"

#include "common/hit_tests.h"

namespace road_network {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

const char* const kWarningTitle = "注意！";

void Warn(platform::Prompter& prompter, const char* text) {
  prompter.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, kWarningTitle);
}

void RestoreLast(Selection& sel) {
  sel.SelectedKind = sel.LastSelectedKind;
  sel.SelectedIndex = sel.LastSelectedIndex;
}

EditOutcome CreateIntersection(store::DataStore& s, Selection& sel, Point p, const ImageSize& image,
                               platform::Prompter& prompter) {
  const std::int32_t road = PickRoad(s, p.x, p.y);
  if (road != 0) {
    const MsgResult answer = prompter.MsgBox(kInsertQuestion, MsgButtons::YesNoCancel, MsgIcon::Question, "次へ");
    if (answer == MsgResult::Cancel) return {};
    if (answer == MsgResult::Yes) {
      InsertIntersection(s, road, p, image);
      sel.SelectedIndex = 0;
      return {Redraw::Full, 2};
    }
  }
  AddIntersection(s, p, image);
  return {Redraw::Full, 2};
}

EditOutcome CreateRoad(store::DataStore& s, Selection& sel, std::optional<common::Rgb> colour, Point p,
                       platform::Prompter& prompter) {
  PickByColour(s, sel, kCreateRoad, colour, p);
  EditOutcome outcome{Redraw::Full, std::nullopt};
  if (sel.SelectedKind != kNode) {
    if (!sel.LastSelectedKind.empty()) RestoreLast(sel);
    return outcome;
  }
  const std::int32_t picked = sel.SelectedIndex;
  const std::int32_t roads = RoadsAt(s, picked);
  if (roads >= kMaxRoadsAtNode) {
    Warn(prompter, kNodeFullText);
    RestoreLast(sel);
    return {};
  }
  if (sel.RoadStartChosen) {
    const std::int32_t start = sel.LastSelectedIndex;
    if (picked == start) {
      Warn(prompter, kSameNodeText);
      return {};
    }
    if (RoadJoins(s, start, picked)) {
      Warn(prompter, kSameRoadText);
      RestoreLast(sel);
      return {};
    }
    AddRoad(s, start, picked);
    outcome.screenState = 2;
  } else {
    sel.RoadStartChosen = true;
  }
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
                          const ImageSize& image, platform::Prompter& prompter) {
  sel.ClearSelected();
  switch (mode) {
    case kSelect:
      PickByColour(s, sel, mode, colour, p);
      if (sel.SelectedKind == kNode || sel.SelectedKind == kAxes) sel.Dragging = true;
      return {Redraw::Full, std::nullopt};
    case kCreateIntersection:
      return CreateIntersection(s, sel, p, image, prompter);
    case kCreateRoad:
      return CreateRoad(s, sel, colour, p, prompter);
    case kCreateEvacuee:
      AddEvacueePoint(s, p, common::BuildingAt(s, p.x, p.y), true);
      return {Redraw::Full, 4};
    case kNoMode:
      break;
  }
  return {};
}

EditOutcome MouseDownRight(Selection& sel, Mode mode) {
  if (mode != kCreateRoad || !sel.RoadStartChosen) return {};
  sel.ClearAll();
  return {Redraw::Full, std::nullopt};
}

MouseUpOutcome MouseUp(Selection& sel, Mode mode) {
  sel.Dragging = false;
  if (mode == kSelect) {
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

EditOutcome ChooseMode(const store::DataStore& s, Selection& sel, int index, bool evacueeSavePending,
                       platform::Prompter& prompter) {
  sel.ClearSelected();
  if (sel.RoadStartChosen) {
    if (prompter.MsgBox(kRoadUnderwayQuestion, MsgButtons::OKCancel, MsgIcon::None, kWarningTitle) != MsgResult::OK)
      return {};
    sel.RoadStartChosen = false;
  }
  if ((index == kCreateIntersection || index == kCreateRoad) && evacueeSavePending) {
    prompter.MsgBox(kSaveEvacueesFirstText, MsgButtons::OK, MsgIcon::None, kWarningTitle);
    return {};
  }
  if (index == kCreateRoad) {
    sel.RoadStartChosen = false;
    if (s.RoadCount == 0) prompter.MsgBox(kRoadHint, MsgButtons::OK, MsgIcon::None, "次へ");
  }
  if (index == kCreateEvacuee && s.EvacueePointCount == 0)
    prompter.MsgBox(kEvacueeHint, MsgButtons::OK, MsgIcon::None, "次へ");
  return {Redraw::Full, std::nullopt};
}

}  // namespace road_network
