// Small road networks built in code for the Petri-net tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "petri/generation.h"
#include "store/data_store.h"

namespace petri_fixture {

struct Node {
  double x = 0, y = 0;
  bool outside = false;  // within 10 pixels of the picture border
  bool hidden = false;   // connection node of an evacuee point
};
struct RoadEnds {
  std::int32_t a = 0, b = 0;
};
struct Evacuee {
  double x = 0, y = 0;
  std::int32_t road = 0, node = 0;
};

// A store holding the network, at 2 pixels per metre.
inline store::DataStore Network(std::initializer_list<Node> nodes, std::initializer_list<RoadEnds> roads,
                                std::initializer_list<Evacuee> evacuees = {}) {
  store::DataStore s;
  s.PixelsPerMetre = 2;
  s.Intersections.resize(1);
  for (const Node& n : nodes) {
    decltype(s.Intersections)::value_type rec;
    rec.X = n.x;
    rec.Y = n.y;
    rec.OutsideConnection = n.outside ? -1 : 0;
    rec.EvacueeConnection = n.hidden ? -1 : 0;
    s.Intersections.push_back(rec);
  }
  s.IntersectionCount = static_cast<std::int32_t>(nodes.size());
  s.Roads.resize(1);
  for (const RoadEnds& r : roads) {
    decltype(s.Roads)::value_type rec;
    rec.StartNode = r.a;
    rec.EndNode = r.b;
    s.Roads.push_back(rec);
  }
  s.RoadCount = static_cast<std::int32_t>(roads.size());
  s.EvacueePoints.resize(1);
  for (const Evacuee& e : evacuees) {
    decltype(s.EvacueePoints)::value_type rec;
    rec.X = e.x;
    rec.Y = e.y;
    rec.ConnectedRoad = e.road;
    rec.ConnectionNode = e.node;
    s.EvacueePoints.push_back(rec);
  }
  s.EvacueePointCount = static_cast<std::int32_t>(evacuees.size());
  return s;
}

// 4 km/h and 10 m at 2 pixels per metre: the settings frame's defaults.
inline petri::LaneSettings DefaultLane() { return *petri::ComputeLaneSettings(petri::NetSettings{}, 2); }

}  // namespace petri_fixture
