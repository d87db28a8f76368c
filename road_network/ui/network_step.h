// Step 8 of the data program: the evacuation road network editor with the
// Petri-net settings and buttons.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "petri/net_commands.h"
#include "petri/net_save.h"
#include "platform/services/services.h"
#include "platform/widgets/picture_box.h"
#include "road_network/mouse_editing.h"
#include "road_network/network_edit.h"
#include "road_network/screen_state.h"
#include "step_frame/host.h"
#include "step_frame/ui/step_ui.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace varmodata {

class Form8 : public QDialog, public step_ui::MapStepControls {
  Q_OBJECT

 public:
  Form8(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner = nullptr);
  ~Form8() override;

  void Form_Load();

  // --- handlers (public: tests press them) ---
  void SetScreenState(int state);
  void Option1_Click(int index);
  void Option2_Click(int index);
  void Text1_Change(int index);
  void Picture2_MouseDown(const platform::MouseArgs& args);
  void Picture2_MouseMove(const platform::MouseArgs& args);
  void Picture2_MouseUp(const platform::MouseArgs& args);
  void Picture2_Paint();
  void Command1_Click();   // delete the selected shape
  void Command2_Click();   // save the road network
  void Command3_Click();   // generate the Petri net
  void Command4_Click();   // zoom in
  void Command5_Click();   // zoom out
  void Command6_Click();   // end
  void Command7_Click();   // next: the help window's final page
  void Command8_Click();   // back: step 7
  void Command9_Click();   // help
  void Command10_Click();  // save the Petri net
  void Command11_Click();  // save the evacuee points
  void Command12_Click();  // evacuee points for all buildings, or delete them all
  void Command13_Click();  // figure scale up
  void Command14_Click();  // figure scale down
  void HScroll1_Change();
  void VScroll1_Change();

  // The full drawing of the map, then the selection.
  void RedrawNetwork();

  const road_network::Selection& Selection() const { return sel_; }
  float FigureScale() const { return figureScale_; }

  // --- controls, named as the window names them (the map, the image zoom
  // buttons and the menu tail come from MapStepControls) ---
  QGroupBox* Frame1 = nullptr;
  std::array<QRadioButton*, 4> Option1{};
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command12 = nullptr;
  QPushButton* Command11 = nullptr;
  QGroupBox* Frame2 = nullptr;
  std::array<QLineEdit*, 3> Text1{};
  std::array<QRadioButton*, 2> Option2{};
  QPushButton* Command3 = nullptr;
  QPushButton* Command10 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QLabel* Label1_5 = nullptr;
  QGroupBox* Frame4 = nullptr;
  QGroupBox* Frame5 = nullptr;
  QPushButton* Command13 = nullptr;
  QPushButton* Command14 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command9 = nullptr;
  QMenu* Menu_File = nullptr;
  QAction* Menu_File_Exit = nullptr;
  QMenu* Menu_Edit = nullptr;
  QAction* Menu_Image_Large = nullptr;
  QAction* Menu_Image_Minimum = nullptr;
  QMenu* Menu_View = nullptr;
  QAction* Menu_View_S = nullptr;
  QAction* Menu_View_R = nullptr;
  QAction* Menu_View_SZ = nullptr;
  QAction* Menu_View_P = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Present();
  void ShowBusy(const std::string& text);
  void Warn(const std::string& text);
  // Records `step` as the step to resume and raises the furthest step to
  // `furthest`, then leaves for that step (9: the help window's final page).
  void LeaveTo(int step, int furthest);
  // The help window at this step's page (8).
  void ShowHelp();
  void Apply(const road_network::EditOutcome& outcome);
  void Redraw(road_network::Redraw redraw);
  road_network::ImageSize Image() const;

  void DrawBackground();
  void DrawBorderBand();
  void DrawBuildings();
  void DrawNetwork();
  void DrawPetriNet();
  void DrawSelection();
  void DrawHandle(double x, double y);

  store::DataStore& store_;
  platform::Services services_;
  WizardHost& host_;
  step_frame::MapViewport viewport_;
  step_ui::MapViewHandlers mapView_;  // the zoom buttons and scroll bars
  road_network::ScreenControls controls_;
  road_network::Selection sel_;
  road_network::Mode mode_ = road_network::kNoMode;
  float figureScale_ = 1;
  std::string figureLabel_ = "倍率×1";
  bool backgroundLoaded_ = false;
  // The background as its file decoded at the opening (its own format: a
  // palette stays a palette), for the Petri-net save.
  petri::DecodedBackground background_;
  bool busy_ = false;
  std::string busyText_;
  bool presenting_ = false;
};

}  // namespace varmodata
