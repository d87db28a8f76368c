// The view side of the step-8 map as logic: the figure scale that sizes the
// drawn circles and transition bars, the in-view flags of buildings,
// intersections and evacuee points, and the transition bars rescaled for a
// figure scale.
#pragma once

#include <optional>
#include <string>

#include "step_frame/viewport.h"
#include "store/data_store.h"

namespace road_network {

// The figure scale with its label ("倍率×2", "倍率×1/3").
struct FigureScaleStep {
  float scale = 1;
  std::string label = "倍率×1";
};
// One step up: 1, 2, 3 … and from 1/n to 1/(n − 1).
FigureScaleStep FigureScaleUp(float scale);
// One step down: from n to n − 1 and from 1/n to 1/(n + 1); empty below
// 1/100, the smallest figure scale.
std::optional<FigureScaleStep> FigureScaleDown(float scale);

// BuildingInView and the InView flags of intersections and evacuee points:
// -1 when the centre or position lies in `window` (bounds included), else 0.
void UpdateViewFlags(store::DataStore& s, const step_frame::ViewWindow& window);

// Every transition's DrawnBarLength = round(BarLength × scale) and its bar
// ends around its centre along AngleDeg.
void RescaleTransitionBars(store::PetriNet& net, float scale);

}  // namespace road_network
