// Step 6 of the data program: the building core window.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "cores/manual_cores.h"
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
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace varmodata {

// What the step-6 window shows; Present() sets the controls from it.
struct Form6View {
  bool backgroundLoaded = false;
  bool opened = false;  // the input files were read; the building list is filled
  int mode = 2;         // 0 without cores, 1 manual, 2 with cores
  bool manualEnabled = true;
  bool complete = false;  // save and next offered
  bool navigationShown = true;
  bool nextShown = true;  // "次の建物へ"
  bool progressShown = false;
  std::string progressText;       // Label11: the run's busy text
  bool progressTextShown = true;  // Label11 while the run works
  std::string progressCount;      // Label13
  double progressDone = 0;
  std::int32_t cursorBlock = 0;  // Text2: the block under the cursor, 0 before any
};

class Form6 : public QDialog, public step_ui::MapStepControls {
  Q_OBJECT

 public:
  Form6(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner = nullptr);
  ~Form6() override;

  void Form_Load();

  // --- handlers (public: tests and the automatic creation press them) ---
  void Option1_Click(int index);
  void Combo1_Click();  // the building in Combo1's text
  void List1_Click(int position);
  void Picture2_MouseMove(const platform::MouseArgs& args);
  void Picture2_Click();
  void Command1_Click();   // save and next
  void Command2_Click();   // end
  void Command3_Click();   // back
  void Command4_Click();   // zoom in
  void Command5_Click();   // zoom out
  void Command6_Click();   // links without cores
  void Command7_Click();   // links with cores
  void Command8_Click();   // show the chosen building
  void Command9_Click();   // help
  void Command11_Click();  // store and go to the next building
  void HScroll1_Change();
  void VScroll1_Change();

  void RepaintCoreView();

  const Form6View& View() const { return view_; }
  const cores::CoreChoice& Choice() const { return choice_; }

  // --- controls, named as the window names them (the map, the zoom buttons
  // and the menu tail come from MapStepControls) ---
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame4 = nullptr;
  std::array<QRadioButton*, 3> Option1{};
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QGroupBox* Frame5 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Shape1 = nullptr;
  QLabel* Shape2 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QComboBox* Combo1 = nullptr;
  QListWidget* List1 = nullptr;
  std::array<QLineEdit*, 4> Text1{};
  QLineEdit* Text2 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command9 = nullptr;
  QAction* Menu_File_Exit = nullptr;
  QAction* Menu_Image_Large = nullptr;
  QAction* Menu_Image_Min = nullptr;
  QAction* Menu_Edit_Core1 = nullptr;
  QAction* Menu_Edit_Core2 = nullptr;
  QAction* Menu_Edit_Transfer = nullptr;
  QAction* Menu_Edit_Create = nullptr;

 private:
  void BuildControls();
  void Present();
  void Warn(const std::string& text);
  // Writes the link file; the message for the user when it cannot be written.
  std::optional<std::string> WriteLinks();
  void Choose(std::int32_t building);  // the building choice, then the map follows it
  void ShowJudgement(cores::Judgement j);
  void ScrollToBuilding();
  std::int32_t BuildingInCombo() const;

  store::DataStore& store_;
  platform::Services services_;
  WizardHost& host_;
  step_frame::MapViewport viewport_;
  step_ui::MapViewHandlers mapView_;  // the zoom buttons and scroll bars
  Form6View view_;
  cores::CoreChoice choice_;
  bool presenting_ = false;
};

}  // namespace varmodata
