// Generation of the evacuation Petri net from the road network of step 8:
// one subnet per junction, two lanes of places and transitions along every
// road, a small routing subnet per evacuee point, then the finishing passes
// (block arcs, arc counts, branch shares, labels and counts). Element numbers
// and order are those of the saved file format, so the passes run in a fixed
// order and every arc is appended.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/data_store.h"

namespace petri {

// The texts of the settings frame "ぺトリネット設定": speed in km per hour and
// the lane spacing in metres (metresMode) or in seconds.
struct NetSettings {
  std::string speedText = "4";
  std::string metresText = "10";
  std::string secondsText = "10";
  bool metresMode = true;
};

// The working values of one generation.
struct LaneSettings {
  double SpeedPixelsPerSecond = 0;
  double LaneSpacing = 0;  // pixels between two lane transitions
  double LaneStepSeconds = 0;
};

// Works out the lane values from the settings and the scale. Empty, with the
// reason in `problem` (a message for the user), when the speed or the step is
// not a number above 0 or the spacing rounds to less than one pixel: the
// generation would divide by them.
std::optional<LaneSettings> ComputeLaneSettings(const NetSettings& settings, std::int16_t pixelsPerMetre,
                                                std::string* problem = nullptr);

// Why the network cannot become a net, as a message for the user; empty when
// it can. Checks that there are intersections and roads, that road ends name
// two different existing intersections, and that every coordinate is a
// finite number of reasonable size.
std::string NetworkProblem(const store::DataStore& store);

// Why the net would be too large to build or to save, as a message; empty
// when it stays of a workable size: the lanes (a spacing far too small for the
// roads' lengths) with the evacuee subnets, and the routing transitions, which
// the file counts in 16 bits (kMaxRoutingTransitions): one per road end at a
// junction of three or more roads and one per evacuee point on a road.
std::string SizeProblem(const store::DataStore& store, const LaneSettings& lane);

inline constexpr std::int32_t kMaxRoutingTransitions = 32767;

// Fastest speed the settings take, km per hour: no one on a district's roads
// moves faster, and beyond it every delay of the net rounds to nothing.
inline constexpr double kMaxSpeedKmPerHour = 1000;

struct BuildReport {
  // Why no net was built, as a message for the user (NetworkProblem, lane
  // values that no settings give, SizeProblem); empty when it was.
  std::string problem;
  // Evacuee points on a road whose hidden connection node is 0 (or names no
  // intersection): they get no subnet.
  std::vector<std::int32_t> skippedEvacuees;
};

// Reports how far a long generation has come: `done` of `total` steps (the
// junctions, then the roads), now and then and once at the end.
using BuildProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Builds the net into the store's Petri-net tables, replacing what they held,
// and rewrites every intersection's road list, every road's LaneEnds and Angle.
// A network with a NetworkProblem, lanes that ComputeLaneSettings gives for
// no settings, or a SizeProblem is refused: nothing changes and the report's
// `problem` says why. blockSections makes vehicle block sections and is only
// honoured without evacuee points.
BuildReport BuildPetriNet(store::DataStore& store, const LaneSettings& lane, bool blockSections,
                          const BuildProgress& progress = {});

}  // namespace petri
