// Loading a state into the simulator's main window, and the window's file
// commands: the items of the "Data" folders in the file menu, opening a state
// folder of the user's choice, the state list, going back to the beginning,
// reading and saving the simulation-condition file, the data-change window and
// the end of the program. It keeps what the window shows of the data: none, the
// loaded state, or the state kept in memory after a cancelled file choice.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "simulator/scenario/model.h"

namespace varmo {

class EvacuationView;
class MapView;

class StateFiles {
 public:
  // What a load asks of the window it loads into.
  struct Hooks {
    std::function<void()> present;     // the frames show the model again
    std::function<void()> layout;      // lays the controls out for the loaded map
    std::function<void()> syncTimers;  // the run's timers follow its phase (a load ends a run)
  };

  // `otherItems` are the file menu's items of the "Data" folders, 0 being the hidden template.
  StateFiles(QMainWindow& window, simulator::Model& model, platform::Services services, QMenu& fileMenu,
             std::vector<QAction*>& otherItems);
  void Bind(MapView& map, EvacuationView& evacuation, QComboBox& stateList, Hooks hooks);

  bool DataShown() const { return display_ == Display::Data; }
  // A cancelled file choice: the data stays in memory but is not shown.
  bool Reduced() const { return display_ == Display::Reduced; }
  bool Loading() const { return loading_; }

  // The "Data" folder scan with its menu items, then the status file from the
  // command line (or the sample data beside the program) loaded into the shown window.
  void Startup(const std::string& commandLine);
  // Loads the state whose status file is given and shows it (or no data).
  void Load(const std::filesystem::path& statusFile);

  // ---- the commands ----
  void Open();            // "任意のフォルダにあるデータを開く"
  void OpenOther(int k);  // the k-th "Data" folder item, after asking
  void Reset();           // "はじめに戻る" / "はじめから": the current state again
  void ChooseState();     // the state list's choice
  void SaveConditions();  // "シミュレーション条件ファイルを保存"
  void ReadConditions();  // "シミュレーション条件ファイルを読み込む..."
  void ShowDataChange();  // "データ変更": the data-change window, modal over the window
  // The data-change window on the loaded state: its closing redraws the map,
  // and a rebuild reloads the window on the new state.
  std::unique_ptr<QWidget> MakeDataChangeWindow();
  void Exit();  // "終了": the run's files go and the program ends
  // A close of the window: the run's files go; only "終了" and the session's
  // end let the window close (the close box leaves the program running).
  bool Closing();
  void AllowClose() { closeAllowed_ = true; }

 private:
  enum class Display { NoData, Data, Reduced };

  QMainWindow& window_;
  simulator::Model& model_;
  platform::Services services_;
  QMenu& fileMenu_;
  std::vector<QAction*>& otherItems_;
  MapView* map_ = nullptr;
  EvacuationView* evacuation_ = nullptr;
  QComboBox* stateList_ = nullptr;
  Hooks hooks_;
  Display display_ = Display::NoData;
  bool loading_ = false;
  bool closeAllowed_ = false;
};

}  // namespace varmo
