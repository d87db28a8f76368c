/*
 * Derives the control settings for a screen state from the state number, the building, evacuee and
 * intersection counts and whether the block file exists. It starts from the window's present
 * settings, so whatever a state leaves alone stays as it was. State -1 hides the map and the edit
 * controls, the known states show them with the modes and buttons that state allows, and any other
 * number changes only the evacuee caption, the next and back navigation.
 */
#include "road_network/screen_state.h"

namespace road_network {

namespace {

constexpr ButtonState kUnused{true, false, Highlight::Face};
constexpr ButtonState kHiddenUnused{false, false, Highlight::Face};
constexpr ButtonState kNext{true, true, Highlight::Red};

bool Known(int state) { return (state >= -1 && state <= 5) || state == 7; }

}  // namespace

ScreenStateResult ApplyScreenState(int state, const ScreenInputs& in, const ScreenControls& present) {
  ScreenStateResult result{present, std::nullopt};
  ScreenControls& c = result.controls;

  // With buildings, the caption follows whether evacuee points exist. Without buildings it is the
  // delete caption, so 0 buildings and 0 points still gives 避難者を全削除.
  if (in.buildingCount > 0) {
    c.command12Caption = in.evacueePointCount > 0 ? kDeleteEvacueesCaption : kAllEvacueesCaption;
  } else {
    c.command12Caption = kDeleteEvacueesCaption;
  }
  // Next is hidden and disabled here for every state number; it is shown again only in state 7
  // with buildings.
  c.command7Visible = false;
  c.menuNextEnabled = false;

  if (state == -1) {
    c.mapVisible = false;
    c.zoomFrameVisible = false;
    c.helpVisible = false;
    c.modeFrameVisible = false;
    c.command1.visible = c.command2.visible = c.command12.visible = c.command11.visible = false;
    c.command3.visible = c.command10.visible = false;
    c.frame2Visible = false;
    c.menuEditEnabled = c.menuViewEnabled = c.menuHelpEnabled = false;
  } else if (Known(state)) {
    c.mapVisible = c.zoomFrameVisible = c.helpVisible = c.modeFrameVisible = true;
    c.menuEditEnabled = c.menuViewEnabled = c.menuHelpEnabled = true;
    const bool netStates = state == 5 || state == 7;
    c.optionEnabled[0] = state != 0;
    c.optionEnabled[1] = true;
    // In state 2 the road option is enabled only with at least two intersections, so a single
    // intersection leaves it off.
    c.optionEnabled[2] = state == 2 ? in.intersectionCount >= 2 : state != 0;
    c.optionEnabled[3] = state >= 3;
    switch (state) {
      case 0:
        result.chosenMode = 1;
        break;
      case 1:
        result.chosenMode = 2;
        break;
      case 3:
        result.chosenMode = 3;
        break;
      case 5:
      case 7:
        result.chosenMode = 0;
        break;
      default:
        break;
    }
    c.command1 = kUnused;
    c.command2 = state == 2 ? kNext : kUnused;
    if (state >= 3) {
      c.command12 =
          ButtonState{true, true, c.command12Caption == kDeleteEvacueesCaption ? Highlight::Cyan : Highlight::Red};
    } else {
      c.command12 = kUnused;
    }
    c.command11 = state == 3 || state == 4 ? kNext : kUnused;
    c.frame2Visible = netStates;
    c.command3 = netStates ? kNext : kHiddenUnused;
    c.command10 = netStates ? kUnused : kHiddenUnused;
    c.viewR = MenuItemState{true, true};
    c.viewSZ = state >= 3 ? MenuItemState{true, true} : MenuItemState{false, false};
    // State 7 offers the net layer unticked, also right after a generation or
    // a save: the net is drawn once the user ticks "ペトリネット表示".
    c.viewP = state == 7 ? MenuItemState{true, false} : MenuItemState{false, false};
    // Only state 0 sets the building layer item; the other states keep its present setting.
    if (state == 0) c.viewS = in.buildingCount > 0 ? MenuItemState{true, true} : MenuItemState{false, false};
    if (state == 7 && in.buildingCount > 0) c.command7Visible = c.menuNextEnabled = true;
  }

  // The back button and menu item follow the block file for every state number, known or not.
  c.command8Visible = in.blockFileExists;
  c.menuBackEnabled = in.blockFileExists;
  return result;
}

}  // namespace road_network
