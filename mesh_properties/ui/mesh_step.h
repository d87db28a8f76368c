// Step 4 of the data program: the mesh window (width, creation, cell editor, map).
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "mesh_properties/cell_editor.h"
#include "mesh_properties/estimation.h"
#include "mesh_properties/step_rules.h"
#include "platform/services/services.h"
#include "platform/widgets/picture_box.h"
#include "step_frame/host.h"
#include "step_frame/ui/step_ui.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace varmodata {

class Form4 : public QDialog, public step_ui::MapStepControls {
  Q_OBJECT

 public:
  // Step 4, modal over the start screen `owner`. The caller runs Form_Load()
  // before showing it.
  Form4(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner = nullptr);
  ~Form4() override;

  // Opening: background, view, building file, the stored mesh (correction
  // mode) or a fresh preview at 10 m (the help window first).
  void Form_Load();

  // --- handlers (public: tests and the automatic creation press them) ---
  void Option2_Click(int index);
  void Combo3_Click();
  void Combo1_Click();  // both lists choose the cell the two lists name
  void Combo2_Click();
  void Option1_Click(int index);  // 0..5 Option1, 6 Option3
  void Text_Change(int box);      // 1..4
  void Command1_Click();          // save and next
  void Command2_Click();          // exit
  void Command3_Click();          // back
  void Command4_Click();          // zoom in
  void Command5_Click();          // zoom out
  void Command6_Click();          // create the mesh property files
  void Command7_Click();          // store the cell edit
  void Command8_Click();          // undo the cell edit
  void Command9_Click();          // help
  void HScroll1_Change();
  void VScroll1_Change();
  void Menu_File_Save_Click();

  // Drawing routines of the map.
  void DrawBuildings();
  void DrawMeshAttributes();
  void DrawMeshGrid();

  std::int32_t WorkingMeshWidth() const { return workingMeshWidth_; }
  mesh_properties::WidthMode Mode() const { return mode_; }
  const mesh_properties::MeshGridSize& Preview() const { return preview_; }
  const step_frame::MapViewport& Viewport() const { return viewport_; }
  platform::PictureBox& MapBox() { return *Picture2; }

  // --- controls, named as the window names them (the map, the zoom buttons
  // and the menu tail come from MapStepControls) ---
  QGroupBox* Frame2 = nullptr;
  std::array<QRadioButton*, 3> Option2{};
  QGroupBox* Frame5 = nullptr;
  QComboBox* Combo3 = nullptr;
  QLabel* Label16 = nullptr;
  QLabel* Label15 = nullptr;
  QPushButton* Command6 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Shape1 = nullptr;
  QLabel* Shape2 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QComboBox* Combo1 = nullptr;
  QComboBox* Combo2 = nullptr;
  std::array<QRadioButton*, 6> Option1{};
  QRadioButton* Option3 = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QLineEdit* Text3 = nullptr;
  QLineEdit* Text4 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QGroupBox* Frame6 = nullptr;
  QLabel* Shape7 = nullptr;  // the "混合" entry, cut off by the narrow legend
  QGroupBox* Frame4 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command9 = nullptr;
  QAction* Menu_File_Save = nullptr;
  QAction* Menu_File_Exit = nullptr;
  QAction* Menu_Image_Large = nullptr;
  QAction* Menu_Image_Min = nullptr;
  QAction* Menu_Edit_Create = nullptr;
  QAction* Menu_Edit_Reset = nullptr;
  QAction* Menu_Edit_Fix = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Present();
  void ReadControls();
  void RepaintMap(bool resize);
  void Redraw(bool grid);
  void ApplyMode(mesh_properties::WidthMode mode);
  void ShowCellInEditor(int i, int j);
  void ScrollCellIntoView(int i, int j);
  bool LeaveWithEdit(mesh_properties::LeaveStep how);
  // Stores the cell edit in the boxes; false (after a warning) when it is refused.
  bool CommitEdit();
  void Leave(mesh_properties::LeaveStep how);
  void Warn(const std::string& text);
  std::int32_t CellSide() const;
  step_frame::ViewSizes Sizes() const;
  // A scroll bar's new position (the horizontal one when `horizontal`).
  // Runs a handler body; a failed file operation or creation becomes a message
  // and leaves the window as it is. The controls are shown afresh.
  void Run(const std::function<void()>& body);

  store::DataStore& store_;
  platform::Services services_;
  WizardHost& host_;
  step_frame::MapViewport viewport_;
  step_ui::MapViewHandlers mapView_;  // the zoom buttons and scroll bars

  bool backgroundLoaded_ = false;
  bool ready_ = false;        // background and buildings are there: the step can work
  bool hasMeshData_ = false;  // mode 1 can be chosen
  bool running_ = false;      // a creation runs
  bool progressShown_ = false;
  bool presenting_ = false;
  mesh_properties::WidthMode mode_ = mesh_properties::WidthMode::TenMetres;
  std::int32_t workingMeshWidth_ = mesh_properties::kDefaultMeshWidth;
  std::string widthText_ = "10";
  mesh_properties::MeshGridSize preview_;  // the counts shown (the stored ones in mode 1)
  std::string columnText_ = "1";
  std::string rowText_ = "1";
  int columnItems_ = 1;
  int rowItems_ = 1;
  mesh_properties::CellEditorBoxes boxes_{"0", -1, "0.8", "0.1", "0.1"};
  mesh_properties::EditState editState_ = mesh_properties::EditState::Idle;
  std::string progressText_;
  double progressShare_ = 0;
};

}  // namespace varmodata
