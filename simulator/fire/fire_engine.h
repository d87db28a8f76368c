// The fire model of one run, plugged into the run controller: the spread step
// of every minute (fire starts, wind, spread and update passes, block and
// building states with the minute's figures, heat-influence distances, and the
// received-temperature log), and the result line of every displayed minute.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "simulator/fire/fire_states.h"
#include "simulator/fire/heat_distance.h"
#include "simulator/fire/results.h"
#include "simulator/fire/spread_step.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/run_control.h"

namespace simulator {

class FireEngine {
 public:
  // Called with the text of a result file that could not be written; each
  // text once per run. The run goes on either way.
  using ErrorSink = std::function<void(const std::string&)>;

  FireEngine() = default;
  explicit FireEngine(ErrorSink onError) : onError_(std::move(onError)) {}

  // The spread step of minute model.ElapsedMinutes (the SpreadStep hook).
  void SpreadStep(Model& model);

  // The result line of the displayed minute model.ElapsedMinutes (part of the
  // DisplayMinute hook, after the display and the snapshot).
  void WriteMinuteOutputs(Model& model);

  const SpreadWork& Work() const { return work_; }
  // The buildings changed by the spread steps since the last call, ascending;
  // false when any building may have changed (see FireStateTracker).
  bool TakeChangedBuildings(std::vector<std::int32_t>& buildings) { return states_.TakeChangedSince(buildings); }
  // Result-file errors of the current run, in order.
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  void Report(const std::optional<std::string>& error);

  SpreadWork work_;
  FireStateTracker states_;
  ResultFiles results_;
  HeatSearches heatSearches_;
  ErrorSink onError_;
  std::vector<std::string> errors_;
  std::set<std::string> reported_;
};

// Name of the engine's listeners.
inline constexpr std::string_view kFireEngineListener = "fire engine";

// Adds the engine's spread step to the SpreadStep listeners (model slot) and
// its result line to the DisplayMinute listeners (result slot, after the
// window's display and snapshot, whenever those are added). Installing again
// replaces the engine's listeners. The engine must outlive the hooks.
void InstallFireHooks(FireMinuteHooks& hooks, FireEngine& engine);

}  // namespace simulator
