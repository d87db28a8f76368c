/*
 * Runs the fire's minute steps and gathers their errors, each distinct message once per run,
 * passing new ones to the error callback.
 */
#include "simulator/fire/fire_engine.h"

#include "simulator/fire/fire_states.h"
#include "simulator/fire/heat_distance.h"

namespace simulator {

void FireEngine::Report(const std::optional<std::string>& error) {
  if (!error) return;
  // A message already held is dropped, so repeated failures report once.
  if (!reported_.insert(*error).second) return;
  errors_.push_back(*error);
  if (onError_) onError_(*error);
}

void FireEngine::SpreadStep(Model& model) {
  // Minute 0 starts a run, so earlier errors and heat searches are forgotten.
  if (model.ElapsedMinutes == 0) {
    errors_.clear();
    reported_.clear();
    heatSearches_.Clear();
  }
  work_.Run(model);
  if (model.ElapsedMinutes == 0) Report(results_.BeginRun(model));
  states_.Update(model, work_.LitCells());
  UpdateHeatDistances(model, work_.Trees(), heatSearches_);
  Report(results_.AppendHeatLog(model, work_.HeatLog()));
}

void FireEngine::WriteMinuteOutputs(Model& model) { Report(results_.WriteSpreadAreaLine(model)); }

void InstallFireHooks(FireMinuteHooks& hooks, FireEngine& engine) {
  // The listeners hold the engine by reference; it must outlive the hooks.
  hooks.SpreadStep.Add(MinuteListeners::kModelSlot, std::string(kFireEngineListener),
                       [&engine](Model& model) { engine.SpreadStep(model); });
  hooks.DisplayMinute.Add(MinuteListeners::kResultSlot, std::string(kFireEngineListener),
                          [&engine](Model& model) { engine.WriteMinuteOutputs(model); });
}

}  // namespace simulator
