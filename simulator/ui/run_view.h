// The run control of the simulator's main window: the fire engine, the run's
// control with the window's listeners of each minute (the display, the
// snapshots, the evacuees' results), the start, pause / resume / back and
// repeat-stop buttons, the repeat menu item, and the two timers: the run's
// minute timer (Timer1) and the repeat countdown (Timer2), started and stopped
// to match the run's phase after every action and tick.
#pragma once

#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/services/prompter.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/run_control.h"

namespace varmo {

class MapView;

class RunView {
 public:
  // What the run asks of the window it runs in.
  struct Hooks {
    std::function<bool()> dataShown;  // the data display is on
    std::function<void()> present;    // the frames show the model again
    // Loads the state again for the next repeated run; true when it is shown.
    std::function<bool(const std::filesystem::path&)> reload;
  };

  // The timers belong to the window; the engine lives here from the start so
  // that the map can hold it before the run is bound.
  RunView(simulator::Model& model, platform::Prompter& prompter, QTimer& timer1, QTimer& timer2);
  ~RunView();
  // Builds the run's control with the window's minute listeners on `map`.
  void Bind(MapView& map, Hooks hooks);

  simulator::FireEngine& Engine() { return engine_; }

  // ---- the user's actions ----
  void PressStart();    // "開始" / "次へ"; nothing without data shown
  void PressPause();    // "一時停止" / "再開" / "火災設定へ戻る"
  void StopRepeat();    // the countdown's stop button
  void ToggleRepeat();  // "シミュレーションをリピート実行する"
  // ---- the timers' ticks ----
  void RunTick();
  void CountdownTick();
  // Starts, retimes or stops the two timers to match the run's phase.
  void SyncTimers();
  // The result message of every evacuee at the end of a run with chosen evacuees.
  void ShowEvacueeResults();

 private:
  simulator::Model& model_;
  platform::Prompter& prompter_;
  QTimer& timer1_;
  QTimer& timer2_;
  Hooks hooks_;
  bool ticking_ = false;  // a timer tick is under way (a message box it shows runs the event loop)
  simulator::FireEngine engine_;
  std::unique_ptr<simulator::RunControl> run_;
};

}  // namespace varmo
