// Step 3 of the data program: the building outline editor window.
#pragma once

#include <QDialog>
#include <array>
#include <filesystem>
#include <optional>

#include "outlines/outline_editor.h"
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

class Form3 : public QDialog, public step_ui::MapStepControls {
  Q_OBJECT

 public:
  // Step 3, modal over the start screen `owner`; the caller runs Form_Load()
  // before showing it. Other windows open through `host`: the help window
  // over this one, and step 2 or 4 (or step 3 afresh) once this window has
  // closed itself through the navigator.
  Form3(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner);
  ~Form3() override;

  // Opening: background, view reset, building file, lists; the help window
  // when the state has no building file yet.
  void Form_Load();

  // --- handlers (public: tests and the automatic creation press them) ---
  void Picture2_MouseMove(const platform::MouseArgs& args);
  void Picture2_Click();
  void Picture2_DblClick();
  void Combo1_Click();
  void Combo3_Click();
  void Option1_Click(int index);
  void Command1_Click();  // delete all
  void Command2_Click();  // commit
  void Command3_Click();  // delete one
  void Command4_Click();  // zoom in
  void Command5_Click();  // zoom out
  void Command6_Click();  // exit
  void Command7_Click();  // save and next
  void Command8_Click();  // back
  void Command9_Click();  // help
  void HScroll1_Change();
  void VScroll1_Change();
  void Menu_File_Open_Click();

  // Draws the stored buildings and the outline under entry over the map.
  void DrawBuildings();
  void DrawSelect();

  const step_frame::MapViewport& Viewport() const { return viewport_; }
  const outlines::OutlineEditor& Editor() const { return editor_; }
  platform::PictureBox& MapBox() { return *Picture2; }

  // --- controls, named as the window names them (the map, the zoom buttons
  // and the menu tail come from MapStepControls) ---
  QGroupBox* Frame4 = nullptr;
  QGroupBox* Frame3 = nullptr;
  std::array<QLabel*, 4> Shape{};  // Shape1 .. Shape4
  QGroupBox* Frame1 = nullptr;
  QComboBox* Combo1 = nullptr;
  QComboBox* Combo3 = nullptr;
  std::array<QLineEdit*, 25> Text3{};
  std::array<QLineEdit*, 25> Text4{};
  std::array<QRadioButton*, 4> Option1{};
  QPushButton* Command2 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command3 = nullptr;
  QLabel* Label9 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command9 = nullptr;
  QAction* Menu_File_Open = nullptr;
  QAction* Menu_File_End = nullptr;
  QAction* Menu_Edit_ZoomIn = nullptr;
  QAction* Menu_Edit_ZoomOut = nullptr;
  QAction* Menu_Edit_Joint = nullptr;
  QAction* Menu_Edit_Delete = nullptr;
  QAction* Menu_Edit_Clear = nullptr;

 private:
  void BuildControls();
  void Present();
  void ReadPanel();
  void RepaintMap(bool resize);
  void Redraw(bool resize);  // RepaintMap, then the overlays when there are buildings
  void BringIntoView(std::int32_t building);
  bool HasBackground() const { return backgroundLoaded_; }
  void Warn(const std::string& text);
  template <class Body>
  void Run(Body&& body);

  store::DataStore& store_;
  platform::Services services_;
  WizardHost& host_;
  step_frame::MapViewport viewport_;
  step_ui::MapViewHandlers mapView_;  // the zoom buttons and scroll bars
  outlines::OutlineEditor editor_;
  bool backgroundLoaded_ = false;
  bool presenting_ = false;
};

}  // namespace varmodata
