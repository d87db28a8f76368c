// Run control without timers: the start, pause/resume and back buttons, one
// tick of the simulation at a time, the end of a run and the repeat countdown.
// The controller moves model.Phase; whoever owns the timers (the main window,
// or a test) calls Tick() every model.RunTimerInterval ms while RunTimerOn()
// holds, and CountdownTick() every second while CountdownTimerOn() holds.
//
// Rhythm: each simulated minute takes one tick; while evacuees move it takes
// twelve (the spread step in the first, one 5-second evacuation sub-step in
// each, the display and the clock in the twelfth). The display of a minute
// comes when the minute is a multiple of the unit time. The run ends in the
// tick that raises ElapsedMinutes past EndMinutes.
//
// The buttons and the countdown return what the user is to be told. Where a
// button needs an answer first (the fire-only question at the start, the wind
// question at a resume) it stops there and returns the question; the window
// passes the answer to Answer(), which carries on from that point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simulator/scenario/model.h"
#include "simulator/scenario/notice.h"

namespace simulator {

// The listeners of one event of a run, called in a fixed order whatever the
// order they were added in: by slot (the model's own work first, then the
// display, the snapshot and the result files), then by name. Adding a
// listener under a name that is already there replaces it, so a part that
// installs itself twice still runs once.
class MinuteListeners {
 public:
  using Listener = std::function<void(Model&)>;
  // Places in the order of one event.
  enum Slot : int {
    kModelSlot = 0,       // the fire model's own work (spread step, evacuee movement)
    kDisplaySlot = 100,   // the window's display of the minute
    kSnapshotSlot = 200,  // the snapshot of what was displayed
    kResultSlot = 300,    // the result files of the minute
  };

  void Add(int slot, std::string name, Listener listener);
  void Remove(const std::string& name);
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  // Calls every listener in order.
  void operator()(Model& model) const;

 private:
  struct Entry {
    int slot;
    std::string name;
    Listener listener;
  };
  std::vector<Entry> entries_;  // kept in calling order
};

// The per-minute work of the fire model and the window, plugged into the
// controller as ordered listener lists. An empty list does nothing. All run on
// the caller's thread.
struct FireMinuteHooks {
  // The spread step of minute model.ElapsedMinutes: the fire starts of the
  // minute, the wind of the minute (WindTable entry into WindDirection,
  // WindSpeed, the wind boxes and, through ComputeWindCoefficients, the six
  // coefficients), the spread and update passes, block and building states with
  // model.LastTally, and the heat-influence distances.
  MinuteListeners SpreadStep;
  // One evacuation sub-step: the evacuees walk 5 simulated seconds.
  MinuteListeners MoveEvacuees;
  // Refresh of the map between evacuation sub-steps.
  MinuteListeners RefreshMap;
  // The display of minute model.ElapsedMinutes (model.DisplayedMinute is already
  // set to it) and the outputs of the minute (snapshot, result table).
  MinuteListeners DisplayMinute;
  // DrawPicture after a change of state (start, placement, back).
  MinuteListeners Redraw;
  // End of a run with chosen evacuees outside repeat mode: one result message per evacuee.
  MinuteListeners EvacueeResults;
  // End of a run with "画像保存", marked cells and the per-minute distance display: the end snapshot.
  MinuteListeners EndSnapshot;
};

// The start button leads to evacuee placement first: in the fire settings of a
// run that includes evacuees.
inline bool PlacementComesFirst(const Model& model) {
  return model.Phase == RunPhase::FireSettings && model.SimulationType != kFireOnly;
}

// Timer interval of a run-speed item: 5, 1000 or 60000 ms.
std::int32_t RunSpeedInterval(std::int16_t runSpeed);

// The run's own tables, zeroed: MeshFireStates and MeshIgnitionMinute for the
// mesh layout, BuildingIgnitionMinute for the buildings. Done by the load and
// again at the start of every run; the spread step never resizes them.
void SizeRunTables(Model& model);

// Per-cell spread inputs (MeshWoodEquivalent, MeshBuildingSize, MeshBuildingGap),
// allocated afresh for the mesh. A cell whose shares give A + B / 0.6 = 0 gets a
// wood equivalent of 0 (no spread speed); a negative coverage or green density
// counts as 0. Only the tree-position rows that every column holds are
// searched, and cell tables that do not cover the layout leave every input 0.
void PrepareCellInputs(Model& model);
// The six wind coefficients from model.WindSpeed.
void ComputeWindCoefficients(Model& model);

class RunControl {
 public:
  // Reloads the state folder for a repeated run (the window's "はじめから"; with
  // the repeat flag set the loader reads the repeat copy of the condition
  // file); true when the load succeeded.
  using Reload = std::function<bool(Model&)>;

  RunControl(Model& model, FireMinuteHooks hooks, Reload reload = {});

  // The start button: enters evacuee placement first when the run includes
  // evacuees (PlacementComesFirst), else starts the run. Does nothing outside
  // the fire-settings and placement phases, or while a new evacuee is pending.
  // A run with evacuees but none set asks whether to run the fire alone.
  Outcome PressStart();
  // The pause button: pauses a running run, resumes a paused one (with the
  // wind-table rules, asking in the time-varying mode what becomes of changed
  // wind boxes), or goes back from placement to the fire settings.
  Outcome PressPause();
  // The answer to the question of the last outcome; the button carries on.
  // Without a question waiting it does nothing.
  Outcome Answer(Reply reply);
  // One tick of the simulation timer.
  void Tick();
  // One tick (one second) of the repeat countdown.
  Outcome CountdownTick();
  // "リピートを停止".
  void StopRepeat();
  // "シミュレーションをリピート実行する": inverts RepeatRun.
  void ToggleRepeat();

 private:
  void Call(const MinuteListeners& listeners) { listeners(model_); }
  enum class Waiting { Nothing, FireOnly, WindChange };

  void EnterPlacement(Outcome& out);
  void StartRun(Outcome& out);
  void StartRunFromSettings(Outcome& out);
  void Resume(Outcome& out);
  void ResumeWith(Reply reply);
  void EndRun();
  void RestartRepeat(Outcome& out);
  void StopRepeatWithMessage(Outcome& out, const std::string& reason);

  Model& model_;
  FireMinuteHooks hooks_;
  Reload reload_;
  Waiting waiting_ = Waiting::Nothing;
};

}  // namespace simulator
