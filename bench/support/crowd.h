// A crowd for the benchmarks that move or draw evacuees: evacuees placed
// straight into the model, each with a long walk through the street network,
// without the run that would create them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>

#include "simulator/evacuation/evacuation.h"
#include "simulator/scenario/model.h"

namespace bench_support {

inline std::size_t Index(std::int32_t k) { return static_cast<std::size_t>(k); }

// `count` evacuees, each from a building onto its nearest road and then along
// 200 streets of a random walk through the network, at 4 km/h from minute 1.
inline void PlaceCrowd(simulator::Model& model, int count) {
  std::mt19937 rng(7);
  model.Evacuees.resize(1);
  for (int k = 0; k < count; ++k) {
    simulator::Evacuee e;
    const std::int32_t b = k % model.BuildingCount + 1;
    simulator::BuildingCentre(model, b, e.X, e.Y);
    e.BuildingNo = b;
    const simulator::RoadPoint f = simulator::NearestRoadPointOnAnyRoad(model, e.X, e.Y);
    e.Route.push_back({0, 0, e.X, e.Y, simulator::kTrue});
    e.Route.push_back({0, f.Road, f.X, f.Y, simulator::kFalse});
    std::int32_t at = model.Roads[Index(f.Road)].EndNode;
    std::int32_t via = f.Road;
    for (int s = 0; s < 200; ++s) {
      const auto& n = model.Intersections[Index(at)];
      e.Route.push_back({at, via, n.X, n.Y, simulator::kTrue});
      via = n.RoadList[rng() % n.RoadList.size()];
      at =
          model.Roads[Index(via)].StartNode == at ? model.Roads[Index(via)].EndNode : model.Roads[Index(via)].StartNode;
    }
    e.RouteLast = static_cast<std::int32_t>(e.Route.size()) - 1;
    e.SpeedKmh = 4;
    e.StartMinute = 1;
    e.Safe = simulator::kTrue;
    e.Created = simulator::kTrue;
    model.Evacuees.push_back(std::move(e));
  }
}

}  // namespace bench_support
