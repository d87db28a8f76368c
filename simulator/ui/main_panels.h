// The frames of the simulator's main window, one class per frame. Each builds
// its controls with the names and captions the window is known by and sets
// them from the window's panel state in its own Present(); a frame with
// choices of its own (the fire conditions) also holds their handlers.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <array>
#include <functional>
#include <vector>

#include "platform/services/prompter.h"
#include "platform/widgets/picture_box.h"
#include "simulator/scenario/model.h"
#include "simulator/view/panel_state.h"

namespace varmo {

// A plain filled swatch (the legend shapes).
class Swatch : public QFrame {
 public:
  Swatch(QWidget* parent, const QString& name, int x, int y, int w, int h);
  void SetColour(common::Rgb colour);
};

// Frame1 "領域構成データ": class colours of the map with the area shares.
class LegendPanel : public QGroupBox {
 public:
  explicit LegendPanel(QWidget* parent);
  // Shown, enabled and widened as the panel says, with the class shares.
  void Present(const simulator::PanelState& panel);
  std::array<Swatch*, 11> Shape1{};
  std::array<QLabel*, 11> Label1{};
  std::array<QLabel*, 7> Label2{};
};

// Frame7 "メッシュ構成データ": the data of the selected cell.
class CellDataPanel : public QGroupBox {
 public:
  explicit CellDataPanel(QWidget* parent);
  // The selected cell's position and data, and the burning and burnt cell counts.
  void Present(const simulator::PanelState& panel, const simulator::MapSelection& selection);
  std::array<QLabel*, 2> Label11{};  // column, row
  std::array<QLabel*, 9> Label9{};   // 0..4 class and shares, 7 burning cells, 8 burnt cells
};

// Frame9 "建物の発火時間の目安": the ignition-time legend.
class IgnitionLegendPanel : public QGroupBox {
 public:
  explicit IgnitionLegendPanel(QWidget* parent);
  void Present(const simulator::PanelState& panel);
  std::array<Swatch*, 33> Shape3{};
  QLabel* Label21 = nullptr;
  std::vector<QLabel*> Label17;  // marks under the swatches
};

// Frame2 "読み込みデータ": the state list.
class StatePanel : public QGroupBox {
 public:
  explicit StatePanel(QWidget* parent);
  // The model's states, the loaded one chosen.
  void Present(const simulator::PanelState& panel, const simulator::Model& model);
  QComboBox* Combo11 = nullptr;
};

// Frame3 "背景画像": map picture or aerial photo.
class BackgroundPanel : public QGroupBox {
 public:
  explicit BackgroundPanel(QWidget* parent);
  // The background shown; the aerial photo only when the state has one.
  void Present(const simulator::PanelState& panel, const simulator::Model& model);
  std::array<QRadioButton*, 2> Option2{};
};

// Frame4 "防火樹木設定": tree shielding.
class TreesPanel : public QGroupBox {
 public:
  explicit TreesPanel(QWidget* parent);
  // What a choice asks of the window.
  struct Hooks {
    std::function<bool()> dataShown;
    std::function<void()> present;
    std::function<void()> drawPicture;
    std::function<void()> showGreenMaterial;  // the green-area material window
  };

  void Bind(simulator::Model& model, Hooks hooks);
  void Present(const simulator::PanelState& panel, const simulator::Model& model);
  // "樹木なし" (0) / "樹木あり" (1): trees shield the buildings behind them by
  // the share of their area; the latter opens the green-area material window.
  void Option3_Click(int index);
  std::array<QRadioButton*, 2> Option3{};
  platform::PictureBox* Picture4 = nullptr;

 private:
  // The small tree beside the options while trees are chosen, else nothing.
  void DrawTree(bool trees);

  simulator::Model* model_ = nullptr;
  Hooks hooks_;
  bool treeDrawn_ = false;  // what Picture4 shows
};

// The crossed axes with one green arrow pointing where the wind blows to.
class WindArrows : public QWidget {
 public:
  explicit WindArrows(QWidget* parent);
  // The direction number the wind comes from (WindDirectionNumber); another
  // number shows no arrow. Direction() is its name, empty for none.
  void SetDirection(std::int16_t from);
  QString Direction() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int16_t from_ = -1;
};

// Frame5 "火災シミュレーション設定": wind, times, result switches, change points.
// Each choice goes to the condition logic; the window presents itself after it.
class ConditionsPanel : public QGroupBox {
 public:
  // What a choice asks of the window: present it, repaint the map and the
  // overviews (the change points drawn over them), or repaint the map alone.
  struct Hooks {
    std::function<void()> present;
    std::function<void()> repaintPictures;
    std::function<void()> refreshMap;
  };

  explicit ConditionsPanel(QWidget* parent);
  // Connects the controls to the handlers below, on `model`.
  void Bind(simulator::Model& model, platform::Prompter& prompter, Hooks hooks);
  // The model's conditions in the lists and boxes, enabled as the panel says.
  void Present(const simulator::PanelState& panel);

  // ---- handlers ----
  void Combo1_Click();  // wind direction
  void Combo2_Click();  // wind speed
  // A new unit or end time resets the change points: in the time-varying
  // mode the user is warned first, and Cancel keeps the former value.
  void Combo3_Click();
  void Combo4_Click();
  void Check2_Click(int index, bool on);
  void Check3_Click();
  void Combo5_Click();  // change-point time
  void Combo6_Click();  // condition list
  void Command7_Click();
  void Command8_Click();

  WindArrows* Arrows = nullptr;  // Line1 axes, Line2..Line9 arrows
  QComboBox* Combo1 = nullptr;   // wind direction
  QComboBox* Combo2 = nullptr;   // wind speed
  QComboBox* Combo3 = nullptr;   // unit time
  QComboBox* Combo4 = nullptr;   // end time
  std::array<QCheckBox*, 2> Check2{};
  QCheckBox* Check3 = nullptr;
  QComboBox* Combo5 = nullptr;  // change-point time
  QComboBox* Combo6 = nullptr;  // condition list
  std::array<QLabel*, 9> Label3{};
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;

 private:
  void TimeBoxClick(QComboBox* box, bool endTime);
  void Changed();  // presents the window

  simulator::Model* model_ = nullptr;
  platform::Prompter* prompter_ = nullptr;
  Hooks hooks_;
};

// Frame6 "シミュレーション進行": figures of the run.
class ProgressPanel : public QGroupBox {
 public:
  explicit ProgressPanel(QWidget* parent);
  // The figures of the displayed minute; while shown, on top of the buttons it covers.
  void Present(const simulator::PanelState& panel);
  QLabel* Label5 = nullptr;   // elapsed minutes
  QLabel* Label6 = nullptr;   // burnt cell area
  QLabel* Label22 = nullptr;  // burnt buildings
  QLabel* Label12 = nullptr;  // burnt building area
};

// Frame8 "避難シミュレーション設定": evacuee settings.
class EvacuationPanel : public QGroupBox {
 public:
  explicit EvacuationPanel(QWidget* parent);
  QComboBox* Combo7 = nullptr;
  QLabel* Label19 = nullptr;
  QComboBox* Combo9 = nullptr;
  QComboBox* Combo8 = nullptr;
  QComboBox* Combo10 = nullptr;
  QPushButton* Command9 = nullptr;
  QPushButton* Command10 = nullptr;
};

// Frame11 "熱量影響距離": the distances of the marked cell under the cursor.
class HeatDistancePanel : public QGroupBox {
 public:
  explicit HeatDistancePanel(QWidget* parent);
  void Present(const simulator::HeatDistanceState& state);
  std::array<QLabel*, 10> Label26{};  // 2, 5, 8: downwind, across, upwind
  std::array<QLabel*, 25> Label27{};  // 2, 5, ... 23: NW, N, NE, E, SE, S, SW, W
};

// A red one-pixel frame without fill that lets clicks through to the picture under it.
QFrame* MakeViewFrame(QWidget* parent, const QString& name);

}  // namespace varmo
