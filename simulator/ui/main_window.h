// The simulator's main window (Form1): its controls, menus and timers, and the
// composition of its frames (each presenting itself from the panel state) with
// the map view, which draws the district, takes the map clicks, shows the
// overviews and saves the snapshots; the run view, which runs the simulation
// with the two timers; and the state files, which load a state and carry out
// the file commands. The handlers stay here for the menus, the program and tests.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "platform/widgets/picture_box.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/evacuation_view.h"
#include "simulator/ui/main_panels.h"
#include "simulator/ui/map_view.h"
#include "simulator/ui/run_view.h"
#include "simulator/ui/state_files.h"
#include "simulator/view/map_render.h"
#include "simulator/view/panel_state.h"

namespace varmo {

class Form2;
class Form4;

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  // The program folder of the services is where "Data" and the sample data lie.
  Form1(simulator::Model& model, platform::Services services, QWidget* parent = nullptr);
  ~Form1() override;

  // Start-up after the window is built: the "Data" folder scan with its menu
  // items, the status file from the command line (or the sample data beside
  // the program), showing the window and loading.
  void Startup(const std::string& commandLine) { files_->Startup(commandLine); }

  // ---- handlers (public so the program, the menus and tests press them) ----
  // The file commands (see StateFiles).
  void Menu_File_Open_Click() { files_->Open(); }
  void Menu_File_Others_Click(int k) { files_->OpenOther(k); }
  void Menu_Edit_Reset_Click() { files_->Reset(); }
  void Combo11_Click() { files_->ChooseState(); }
  void Command2_Click() { files_->Exit(); }
  void Command4_Click() { Menu_Edit_Reset_Click(); }
  void Command5_Click();
  void Command6_Click() { Map->ToggleMeshView(); }
  void Command13_Click();
  // "データ変更": the data-change window, modal over this one.
  void Command11_Click() { files_->ShowDataChange(); }
  // The data-change window on the loaded state, as Command11 shows it: its
  // closing redraws the map, and a rebuild reloads this window on the new state.
  std::unique_ptr<QWidget> MakeDataChangeWindow() { return files_->MakeDataChangeWindow(); }
  // Run control (see RunView): the start button, pause / resume / back, the
  // repeat stop button and menu, and the two timers' ticks (tests call the slots).
  void Command1_Click() { run_->PressStart(); }
  void Command3_Click() { run_->PressPause(); }
  void Command12_Click() { run_->StopRepeat(); }
  void Menu_Sim_Repeat_Click() { run_->ToggleRepeat(); }
  void Timer1_Timer() { run_->RunTick(); }
  void Timer2_Timer() { run_->CountdownTick(); }
  // "樹木なし" (0) / "樹木あり" (1); the latter opens the green-area material window.
  void Option3_Click(int index) { Frame4->Option3_Click(index); }
  void Menu_Show_FTime_Click() { Map->ToggleIgnitionTime(); }
  void Menu_Show_AllArea_Click();
  void Menu_Show_CL_Click(int item) { Map->ToggleHeatDistances(item); }  // 0 per minute, 1 maximum
  void Option2_Click(int index) { Map->ChooseBackground(index); }
  // The map's own events, handled by the map view.
  void HScroll1_Change() { Map->HScroll1_Change(); }
  void VScroll1_Change() { Map->VScroll1_Change(); }
  void Picture1_MouseDown(const platform::MouseArgs& args) { Map->Picture1_MouseDown(args); }
  void Picture1_MouseMove(const platform::MouseArgs& args) { Map->Picture1_MouseMove(args); }
  void Picture3_MouseDown(const platform::MouseArgs& args) { Map->Picture3_MouseDown(args); }

  // ---- drawing ----
  // Sets every control from the model and the window's own state.
  void Present();
  // The map's drawing and snapshots (see MapView).
  void DrawPicture(bool changesOnly = false) { Map->DrawPicture(changesOnly); }
  long SaveSnapshot(std::int32_t minute) { return Map->SaveSnapshot(minute); }
  long SaveEndSnapshot() { return Map->SaveEndSnapshot(); }
  long SavePictureJpeg(const platform::PictureBox* picture, const std::filesystem::path& file, int quality) {
    return Map->SavePictureJpeg(picture, file, quality);
  }
  void LayoutControls();
  void CenterOnMonitor(int which);

  // ---- state for tests and the window tool ----
  simulator::Model& Model() { return model_; }
  const simulator::MapSelection& Selection() const { return Map->Selection(); }
  bool DataShown() const { return files_->DataShown(); }
  // How many displays drew only what changed over the stored map image.
  std::int64_t PartialRedraws() const { return Map->PartialRedraws(); }
  bool LoadInProgress() const { return files_->Loading(); }
  Form2* OverviewWindow() const { return Map->OverviewWindow(); }
  Form4* GreenMaterialWindow() const { return form4_.get(); }
  const std::vector<QAction*>& OtherDataItems() const { return Menu_File_Others; }

  // ---- controls ----
  QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command11, *Command13;
  QLabel* Label7;
  LegendPanel* Frame1;
  StatePanel* Frame2;
  BackgroundPanel* Frame3;
  TreesPanel* Frame4;
  ConditionsPanel* Frame5;
  ProgressPanel* Frame6;
  CellDataPanel* Frame7;
  EvacuationPanel* Frame8;
  IgnitionLegendPanel* Frame9;
  HeatDistancePanel* Frame11;
  MapView* Map;  // owned by mapView_: the map is not a widget, its controls are
  QMenu *Menu_File, *Menu_Edit, *Menu_Show, *Menu_Check, *Menu_Check2, *Menu_Check3, *Menu_Check4;
  QAction *Menu_File_Open, *Menu_Edit_Reset, *Menu_Edit_FConfigSave, *Menu_Edit_FConfigRead;
  std::vector<QAction*> Menu_File_Others;  // 0 is the hidden template
  QAction *Menu_Show_FTime, *Menu_Show_AllArea, *Menu_Show_CL_Time, *Menu_Show_CL_Total;
  std::array<QAction*, 5> Menu_CC{};
  std::array<QAction*, 2> Menu_CC2{};
  std::array<QAction*, 2> Menu_CC3{};
  std::array<QAction*, 3> Menu_CC4{};
  std::array<QAction*, 3> Menu_SimSpeed{};
  QAction* Menu_Sim_Repeat;
  QTimer* Timer1;
  QTimer* Timer2;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void Wire();
  void PresentMenus(const simulator::PanelState& panel);
  // The green-area material window, beside this one.
  void ShowGreenMaterialWindow();
  void RepaintPictures() { Map->RepaintPictures(); }

  simulator::Model& model_;
  platform::Services services_;
  bool presenting_ = false;
  std::unique_ptr<Form4> form4_;
  // The run's engine outlives the map that holds it.
  std::unique_ptr<RunView> run_;
  std::unique_ptr<StateFiles> files_;
  std::unique_ptr<EvacuationView> evacuation_;
  std::unique_ptr<MapView> mapView_;
};

}  // namespace varmo
