// Step 7 of the data program: the tree belt and green area window.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "platform/services/services.h"
#include "platform/widgets/picture_box.h"
#include "step_frame/host.h"
#include "step_frame/ui/step_ui.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"
#include "trees/tree_entry.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace varmodata {

class Form7 : public QDialog, public step_ui::MapStepControls {
  Q_OBJECT

 public:
  // Step 7, modal over the start screen `owner`. The caller runs Form_Load()
  // before showing it.
  Form7(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner = nullptr);
  ~Form7() override;

  // Opening: background, view, the input files, the tree files (or the help
  // window when there are none), the map.
  void Form_Load();

  // --- handlers (public: tests press them) ---
  void Picture2_MouseMove(const platform::MouseArgs& args);
  void Picture2_Click();
  void Picture2_DblClick();
  void Combo1_Click();  // the polygon number in Combo1's list
  void Combo3_Click();  // the vertex number in Combo3's list
  void Option1_Click(int index);
  void Command1_Click();   // save and next
  void Command2_Click();   // exit
  void Command3_Click();   // back
  void Command4_Click();   // zoom in
  void Command5_Click();   // zoom out
  void Command6_Click();   // close the polygon
  void Command7_Click();   // delete all
  void Command8_Click();   // delete the displayed polygon
  void Command9_Click();   // help
  void Command10_Click();  // store the green area
  void Command11_Click();  // details confirmed
  void Command12_Click();  // protected cells confirmed
  void Command13_Click();  // fire sources confirmed
  void Command14_Click();  // no fire sources
  void HScroll1_Change();
  void VScroll1_Change();

  const trees::TreeEntry& Entry() const { return entry_; }
  const step_frame::MapViewport& Viewport() const { return viewport_; }

  // --- controls, named as the window names them (the map, the zoom buttons
  // and the menu tail come from MapStepControls) ---
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame6 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QComboBox* Combo1 = nullptr;
  std::array<QRadioButton*, 2> Option1{};
  QComboBox* Combo3 = nullptr;
  std::array<QLineEdit*, 25> Text3{};
  std::array<QLineEdit*, 25> Text4{};
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QLabel* Label9 = nullptr;
  QGroupBox* Frame4 = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* Combo4 = nullptr;
  QPushButton* Command12 = nullptr;
  QLabel* Label44 = nullptr;
  QLabel* Label20 = nullptr;
  QComboBox* Combo5 = nullptr;
  QPushButton* Command13 = nullptr;
  QPushButton* Command14 = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QGroupBox* Frame3 = nullptr;
  std::array<QComboBox*, 4> Combo2{};
  QPushButton* Command11 = nullptr;
  QLabel* Picture5 = nullptr;
  QGroupBox* Frame5 = nullptr;
  QLabel* Label29 = nullptr;
  QComboBox* Combo6 = nullptr;
  QComboBox* Combo7 = nullptr;
  QPushButton* Command10 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command9 = nullptr;
  QAction* Menu_File_Exit = nullptr;
  QAction* Menu_Image_Large = nullptr;
  QAction* Menu_Image_Minimum = nullptr;
  QAction* Menu_Edit_Delete = nullptr;
  QAction* Menu_Edit_Clear = nullptr;

 private:
  void BuildControls();
  void BuildEntryFrame();
  void BuildBeltFrames();
  void BuildGreenFrame();
  void Present();
  void ReadDetails();
  void Warn(const std::string& text);
  void Notice(const std::string& text, platform::MsgIcon icon);
  // Runs a handler body; a failed file write becomes a message, the window
  // shows its state afresh either way.
  template <class Body>
  void Run(Body&& body);
  // Deletes through `remove` once the user agrees to the question `asked`
  // holds, then shows the map and the controls afresh.
  template <class Delete>
  void DeleteAfterAsking(const common::Outcome& asked, Delete&& remove);
  void Completed();
  void StartNextCellMessage();

  // --- map ---
  std::int32_t CellSide() const;
  bool Filtered(std::int32_t i, std::int32_t j) const;
  void RepaintBackground();
  void DrawBuildingsAndTrees();
  void DrawMeshAttributes();
  void DrawMeshGrid();
  void DrawSelect();
  // Background, one base layer (the cell classes when `cells`), grid and selection.
  void Repaint(bool cells);
  // After a scroll bar moved: when the view `moved`, the visible cells and the map afresh.

  store::DataStore& store_;
  platform::Services services_;
  WizardHost& host_;
  step_frame::MapViewport viewport_;
  step_ui::MapViewHandlers mapView_;  // the zoom buttons and scroll bars
  trees::TreeEntry entry_;
  bool backgroundLoaded_ = false;
  bool opened_ = false;  // every input file was read: the entry works
  bool presenting_ = false;
};

}  // namespace varmodata
