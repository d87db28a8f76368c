// The simulator's data-change window (Form5): edits building classes and
// outlines, tree belts, green areas and the pictures of the loaded state on
// its own copies, and rebuilds the edited state into a new state folder.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "data_change/change_editor.h"
#include "data_change/picture_cells.h"
#include "data_change/rebuild.h"
#include "platform/services/services.h"
#include "platform/widgets/picture_box.h"
#include "simulator/scenario/model.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
class QWidget;

namespace varmo {

// What the data-change window asks of the main window.
struct DataChangeHooks {
  std::function<void()> drawPicture;  // every closing ends with it
  std::function<void()> reload;       // reload the state the rebuild made current
};

class Form5 : public QDialog {
  Q_OBJECT

 public:
  // Opens on the state loaded in `model`, which it reads and leaves alone
  // until a rebuild replaces it with the new state.
  Form5(simulator::Model& model, const platform::Services& services, DataChangeHooks hooks, QWidget* owner = nullptr);
  ~Form5() override;

  // ---- handlers (public: tests press them) ----
  void Option2_Click(int index);
  void Combo1_Click();
  void Combo2_Click();
  void Option1_Click(int index);
  void Command4_Click();
  void Command5_Click();
  void Combo3_Click();
  void Combo5_Click();
  void Option3_Click(int index);
  void Command7_Click();
  void Command8_Click();
  void Combo7_Click();
  void Combo11_Click();
  void DetailBox_Change(QComboBox* box);
  void Command9_Click();
  void Command10_Click();
  void Command11_Click();
  void Command12_Click();
  void Command1_Click();  // reset
  void Command2_Click();  // cancel
  void Command3_Click();  // apply
  void Command6_Click();  // change the pictures
  void Picture1_MouseMove(const platform::MouseArgs& args);
  void Picture1_Click();
  void Picture1_DblClick();
  void Timer1_Timer();
  void HScroll1_Change();
  void VScroll1_Change();

  // The rebuild of the edited state into the state `stateName`, with the
  // progress panel shown; the model holds the new state when it is Done.
  // `started` runs once the name is taken and the writing begins.
  data_change::RebuildOutcome ChangeData(const std::string& stateName, const std::function<void()>& started = {});
  // After a rebuild: the main window reloads and this window closes.
  void FinishApplied();

  // Redraws the map from the editor's tables.
  void RedrawChangeMap();
  // Fills the provisional cell classes (counted when anything changed).
  void EstimateMeshClassesByPixels();
  void Present();

  data_change::ChangeEditor& Editor() { return *editor_; }
  platform::PictureBox& MapBox() { return *Picture1; }
  const data_change::ProvisionalCells& Provisional() const { return provisional_; }
  bool Closed() const { return closed_; }
  // Escape: closes like the close box.
  void reject() override;

  // ---- controls ----
  QWidget* Picture2 = nullptr;
  platform::PictureBox* Picture1 = nullptr;
  QScrollBar *HScroll1 = nullptr, *VScroll1 = nullptr;
  QPushButton* Command6 = nullptr;
  QGroupBox* Frame3 = nullptr;
  std::array<QRadioButton*, 2> Option2{};
  QGroupBox* Frame1 = nullptr;
  QComboBox *Combo1 = nullptr, *Combo2 = nullptr;
  std::array<QRadioButton*, 5> Option1{};
  QLabel* Label9 = nullptr;
  QPushButton *Command4 = nullptr, *Command5 = nullptr;
  QGroupBox* Frame4 = nullptr;
  QComboBox *Combo3 = nullptr, *Combo5 = nullptr;
  std::array<QRadioButton*, 3> Option3{};
  QLabel* Label4 = nullptr;
  QPushButton *Command7 = nullptr, *Command8 = nullptr;
  QGroupBox* Frame5 = nullptr;
  QComboBox *Combo7 = nullptr, *Combo6 = nullptr, *Combo8 = nullptr, *Combo9 = nullptr, *Combo10 = nullptr;
  QLabel* Label18 = nullptr;
  QPushButton *Command9 = nullptr, *Command10 = nullptr;
  QGroupBox* Frame6 = nullptr;
  QComboBox *Combo11 = nullptr, *Combo12 = nullptr;
  QLabel* Label26 = nullptr;
  QPushButton *Command11 = nullptr, *Command12 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLabel *Label2 = nullptr, *Label3 = nullptr;
  QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void Wire();
  void LayoutControls();
  void LoadMapPicture();
  void PresentTarget();
  // An information under "次へ".
  void Notice(const std::string& text);
  void Warn(data_change::Refusal refusal);
  void CloseWindow();
  void Closing();

  simulator::Model& model_;
  platform::Services services_;
  DataChangeHooks hooks_;
  std::unique_ptr<data_change::ChangeEditor> editor_;
  data_change::ProvisionalCells provisional_;
  float cursorX_ = 0, cursorY_ = 0;
  bool doubleClicked_ = false;
  bool resetToLoaded_ = false;  // Command1 reads "元の状態に戻す"
  bool busy_ = false;           // a long step runs: the progress panel is shown
  bool closed_ = false;
};

}  // namespace varmo
