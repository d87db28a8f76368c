// Received temperature of a neighbouring cell: radiation from the tilted flame
// surface of a burning cell, reduced by a tree screen between the two cells when
// tree shielding is on, plus a convection term (positive downwind and across the
// wind, negative upwind).
#pragma once

#include <string_view>

#include "simulator/fire/heat_flame.h"
#include "simulator/scenario/model.h"

namespace simulator {

// What a received-temperature evaluation needs beyond the model's tables.
struct ReceivedHeatPair {
  int k = 0;                 // wind-relative index 1..8 of the target seen from the source
  int x = 0;                 // distance in whole metres
  bool sourceGreen = false;  // source cell of class "Z2"
  bool targetGreen = false;  // target cell of class "Z2"
};

// Received temperature (°C) for a pair with the screen `screen` (nullptr when
// none stands between the cells). `rule` is the flame-surface rule: 0 "従来通り",
// 1 "風横時火炎面高さ2/3". Always finite and at least 0: where the screened
// geometry has no value (the screen seen edge-on so that x_s·sin θ − 6·cos θ is 0,
// or ρ = 0) the screen is left out and the unscreened value returned, which never
// understates the heat; a distance of 0 or below gives 0.
double ReceivedTemperatureValue(const ReceivedHeatPair& pair, double meshWidth, double windSpeed, int rule,
                                const TreeScreen* screen);

// The tree screen for the pair (source → target) at distance x, when tree
// shielding is on and a row matches; see TreeScreenIndex.
bool FindPairScreen(const Model& model, const TreeScreenIndex& index, int sourceI, int sourceJ, int targetI,
                    int targetJ, int x, TreeScreen& screen);

// ReceivedTemperature(k, source I, source J, target I, target J, x) on the
// model's tables and settings (ReceivedHeatRule, TreesEnabled, MeshClass),
// without logging. Builds the screen index on each call; the spread step keeps
// its own index.
double ReceivedTemperature(const Model& model, int k, int sourceI, int sourceJ, int targetI, int targetJ, int x);

// Position of the target seen from the source, as the received-temperature log
// writes it: "風横" (k = 4, 8), "風下" (6), "風下(斜め)" (5, 7), "風上" (2),
// "風上(斜め)" (1, 3).
std::string_view ReceivingPositionText(int k);

}  // namespace simulator
