// Burn duration of a cell that turns burning, and the spread time of a pair of
// cells of which at least one is a green area, which uses fixed green-area
// material values instead of the cells' own inputs.
#pragma once

#include <cstdint>

#include "simulator/scenario/model.h"

namespace simulator {

// Burn duration in whole minutes of a cell of side w with coverage g and
// fire-protected-wood share b (the stored fraction 0..1, used as the formula has
// it): Fix((a − 0.25) / (0.288 × (1 − b / 100 + b / 60))) with a = w·√g, a taken
// as 0.250001 when it is 0.25 or less (or has no value: negative coverage).
// Never negative; capped at kMaxScheduleMinutes.
std::int32_t BurnDuration(double meshWidth, double coverage, double rateB);

// Latest minute the model schedules (far beyond any run of at most 900
// minutes); keeps every fire-state code inside 32 bits.
inline constexpr std::int32_t kMaxScheduleMinutes = 1000000;

// SetBurnEnd(I, J): MeshFireStates(I, J) = (ElapsedMinutes + duration)·10 + 8.
void SetBurnEnd(Model& model, int i, int j);

// Spread time of a green pair in minutes, by the fixed values a′ = 0.565,
// a = 4.12 m, d = 2.705 m. `targetOpen`: the target is open ground ("N", k = 6,
// the jump); `jumpCellOk`: the cell beyond it can take the fire. −1 when the
// jump cannot happen. Reads MeshWidth, ElapsedMinutes and the wind
// coefficients. Infinity when the wind coefficients give no speed.
double GreenSpreadTimeFor(const Model& model, int k, bool targetOpen, bool jumpCellOk);

// GreenSpreadTime(k, source I, source J, target I, target J) on the model's
// classes and fire states; −1 for a target outside the mesh.
double GreenSpreadTime(const Model& model, int k, int sourceI, int sourceJ, int targetI, int targetJ);

}  // namespace simulator
