// What the controls of the simulator's main window show, as one pure function
// of the model: captions, enabled and visible flags, frame sizes and the texts
// of the frames and menus. The model holds the run phase, the condition-edit
// mode and the figures; PanelOf() turns them into the panel, and the window's
// Present() copies the panel into its widgets. No logic reads a panel back.
//
// Member names are the control names of the main window (Command1, Frame5,
// Label2 ...), so Present() reads as one assignment per control. A member that
// stands for several controls says which in its comment.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "simulator/scenario/model.h"
#include "simulator/view/map_render.h"

namespace simulator {

// The program's version, shown in the window caption.
struct ProgramVersion {
  int Major = common::kVersionMajor;
  int Minor = common::kVersionMinor;
  int Revision = common::kVersionPatch;
};

// A command button.
struct ButtonState {
  std::string Caption;
  bool Visible = false;
  bool Enabled = false;
  bool operator==(const ButtonState&) const = default;
};

// A frame (or any other control) shown and enabled as a whole.
struct ControlState {
  bool Visible = false;
  bool Enabled = false;
  bool operator==(const ControlState&) const = default;
};

// Frame heights and widths in pixels.
inline constexpr int kConditionFrameEvacuation = 153;  // Frame5 during evacuee placement
inline constexpr int kConditionFrameShort = 209;       // Frame5 without the change-point controls
inline constexpr int kConditionFrameTall = 313;        // Frame5 in the time-varying mode
inline constexpr int kLegendFrameNarrow = 570;         // Frame1 without the evacuee swatches
inline constexpr int kLegendFrameWide = 657;           // Frame1 with them (runs with evacuation)

struct PanelState {
  // ---- the window ----
  std::string Caption;       // window caption: with the data name, or the no-data caption
  bool DataDisplay = false;  // the data display (else the no-data display)
  ControlState Label7;       // the no-data notice
  std::string Label7Text;
  ControlState Viewport;  // Picture2 with Picture1, HScroll1, VScroll1

  // ---- buttons of the main window ----
  ButtonState Command1;   // "開始" / "次へ"
  ButtonState Command2;   // "終了" (always there)
  ButtonState Command3;   // "一時停止" / "再開" / "火災設定へ戻る"
  ButtonState Command4;   // "はじめから"
  ButtonState Command5;   // "全体図表示"
  ButtonState Command6;   // "メッシュ表示" / "建物表示"
  ButtonState Command11;  // "データ変更"
  ButtonState Command13;  // "熱影響距離計算を行うメッシュ設定" / "出火点設定へ戻る"

  // ---- frames ----
  ControlState Frame1;  // "領域構成データ" (legend)
  int Frame1Width = kLegendFrameNarrow;
  ControlState Frame2;  // "読み込みデータ" (state list)
  ControlState Frame3;  // "背景画像"
  ControlState Frame4;  // "防火樹木設定"
  ControlState Frame5;  // "火災シミュレーション設定"
  int Frame5Height = kConditionFrameShort;
  ControlState Frame6;   // "シミュレーション進行"
  ControlState Frame7;   // "メッシュ構成データ"
  ControlState Frame8;   // "避難シミュレーション設定"
  ControlState Frame9;   // "建物の発火時間の目安"
  ControlState Frame10;  // "次へ": the repeat countdown over the map, with Command12 "リピートを停止"
  std::string Label24;   // text of the countdown

  // ---- the state list and the option groups ----
  ControlState Combo11;   // state list
  ControlState Option30;  // Option3(0) "樹木なし"
  ControlState Option31;  // Option3(1) "樹木あり"

  // ---- fire conditions (Frame5) ----
  ControlState Combo1;  // wind direction
  std::string Combo1Text;
  ControlState Combo2;  // wind speed
  ControlState Combo3;  // unit time
  std::string Combo3Text;
  ControlState Combo4;  // end time
  std::string Combo4Text;
  ControlState Check20;  // Check2(0) "計算結果保存"
  ControlState Check21;  // Check2(1) "画像保存"
  ControlState Check3;   // "時間経過による条件の自動変更"
  ControlState Label38;  // Label3(8) "条件"
  ControlState Combo5;   // change-point time box
  ControlState Combo6;   // condition list
  ButtonState Command7;  // "設定を変更" / "設定を追加"
  ButtonState Command8;  // "設定を削除"

  // ---- evacuee settings (Frame8) ----
  ControlState Combo7;          // evacuee number
  ControlState EvacueeDetails;  // Combo9, Label20, Combo8, Label15, Combo10, Label16
  ButtonState Command9;         // "設定を削除"
  ButtonState Command10;        // "設定を保存"

  // ---- texts of the legend and the progress frame ----
  // Label2(0..6): class shares "12.5 ％" (0 "A", 1 "L", 2 "M", 3 "B", 4 open
  // ground, 6 green area) and, in 5 beside "炎上", the area of the fire starts
  // before a run and of the burning cells of the displayed minute during it.
  std::array<std::string, 7> Label2;
  std::string Label5;   // elapsed minutes of the displayed minute
  std::string Label6;   // burnt cell area, m²
  std::string Label12;  // burnt building area, m²
  std::string Label22;  // burnt buildings
  std::string Label97;  // Label9(7) "炎上メッシュ数"
  std::string Label98;  // Label9(8) "延焼メッシュ数"

  // ---- menus ----
  bool MenuEdit = false;                 // "編集"
  bool MenuEditFConfigSave = false;      // "シミュレーション条件ファイルを保存(&S)"
  bool MenuEditFConfigRead = false;      // "シミュレーション条件ファイルを読み込む..."
  bool MenuCheck = false;                // "延焼判定の設定"
  bool MenuCheck2 = false;               // "受熱量判定の設定"
  bool MenuCheck3 = false;               // "緑地延焼判定の設定"
  bool MenuCheck4 = false;               // "シミュレーション設定"
  std::array<bool, 3> MenuCC4Enabled{};  // simulation types 0..2
  std::array<bool, 3> MenuCC4Checked{};
  std::array<bool, 5> MenuCCChecked{};        // spread judgement 0..4
  std::array<bool, 2> MenuCC2Checked{};       // received heat 0..1
  std::array<bool, 2> MenuCC3Checked{};       // green-area spread 0..1
  std::array<bool, 3> MenuSimSpeedChecked{};  // run speed 0..2
  bool MenuSimRepeatChecked = false;          // "シミュレーションをリピート実行する"
  bool MenuShowFTimeChecked = false;          // "時間別の延焼表示を行う"
  bool MenuShowCLTimeChecked = false;         // "時間毎の熱量影響距離表示を行う"
  bool MenuShowCLTotalChecked = false;        // "最大値の熱量影響距離表示を行う"

  bool operator==(const PanelState&) const = default;
};

// The panel for the model. Pure: the same model always gives the same panel.
PanelState PanelOf(const Model& model, const ProgramVersion& version = {});

// Frame11 "熱量影響距離": the distances of the marked cell under the cursor.
// Without texts the frame keeps the figures it shows.
struct HeatDistanceState {
  bool Visible = false;
  std::optional<HeatDistanceTexts> Texts;
};

// Shown while the data is displayed and the cursor lies on a marked cell.
HeatDistanceState HeatDistanceStateOf(const Model& model, const MapSelection& selection, bool dataShown);

// ---- window texts ----
// Notice shown while no data is loaded (Label7).
std::string NoDataNotice();
// Window captions: with data (version major.minor.0.revision and the data name) and without.
std::string DataCaption(const Model& model, int major, int minor, int revision);
inline constexpr std::string_view kNoDataCaption = "火災延焼シミュレーションVarmo (読み込みデータなし)";
// The legend shares of Label2(0..6) ("12.5 ％"; element 5 is not a share and
// stays empty). T = columns × rows × width²; with T = 0 every share reads
// "0 ％". `s6` is the green-area sum: the blocks of other classes after a load,
// the tree polygons while trees are chosen.
std::array<std::string, 7> ClassAreaShareTexts(const Model& model, std::int64_t s6);
// The green-area sum while trees are chosen: the areas of the tree polygons
// still in use (a polygon marked "N" is no longer used).
std::int64_t ChosenTreeArea(const Model& model);
// Text of the repeat countdown after `counted` seconds (1..9).
std::string CountdownText(int counted);

}  // namespace simulator
