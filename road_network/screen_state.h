// The screen states of the step-8 window as a pure function: which edit modes
// and buttons are usable, their captions and highlight colours, which layers
// are ticked, and which mode a state chooses. The window applies the result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace road_network {

// Captions of the evacuee button, by what it does.
inline constexpr const char* kAllEvacueesCaption = "全建物に避難者設定";
inline constexpr const char* kDeleteEvacueesCaption = "避難者を全削除";

// Highlight of a button: light red for the button to press next, light cyan
// for one that deletes, the button face for one not in use.
enum class Highlight { Face, Red, Cyan };

struct ButtonState {
  bool visible = true;
  bool enabled = false;
  Highlight colour = Highlight::Face;
  bool operator==(const ButtonState&) const = default;
};

struct MenuItemState {
  bool enabled = true;
  bool checked = false;
  bool operator==(const MenuItemState&) const = default;
};

// What the states read besides the state number.
struct ScreenInputs {
  std::int32_t buildingCount = 0;
  std::int32_t evacueePointCount = 0;
  std::int32_t intersectionCount = 0;
  bool blockFileExists = false;  // <StateFolder>/ブロック＿形態.csv
};

// The controls a state sets. A window starts from its design-time settings
// (the defaults here) and passes the present settings in, as a state keeps
// what its row does not set.
struct ScreenControls {
  std::array<bool, 4> optionEnabled{true, true, true, true};
  ButtonState command1;   // 選択図形を削除
  ButtonState command2;   // 簡易道路ネット保存
  ButtonState command12;  // 全建物に避難者設定 / 避難者を全削除
  std::string command12Caption = kAllEvacueesCaption;
  ButtonState command11;  // 避難者設定を保存
  bool frame2Visible = true;
  ButtonState command3;         // ペトリネット作成
  ButtonState command10;        // ペトリネット保存
  bool command7Visible = true;  // 次へ
  bool menuNextEnabled = true;
  bool command8Visible = true;  // 前へ戻る
  bool menuBackEnabled = true;
  MenuItemState viewS;   // 建物表示
  MenuItemState viewR;   // 交差点・道路表示
  MenuItemState viewSZ;  // 避難者表示
  MenuItemState viewP;   // ペトリネット表示
  // Hidden only in state -1 (no background image).
  bool mapVisible = true;  // the map and its scroll bars
  bool zoomFrameVisible = true;
  bool helpVisible = true;  // Command9
  bool modeFrameVisible = true;
  bool menuEditEnabled = true;
  bool menuViewEnabled = true;
  bool menuHelpEnabled = true;
  bool operator==(const ScreenControls&) const = default;
};

struct ScreenStateResult {
  ScreenControls controls;
  // The edit mode the state chooses; the window runs that option's click.
  std::optional<int> chosenMode;
};

// SetScreenState(state) for -1, 0 to 5 and 7; any other number only sets the
// evacuee button's caption and the navigation.
ScreenStateResult ApplyScreenState(int state, const ScreenInputs& in, const ScreenControls& present);

}  // namespace road_network
