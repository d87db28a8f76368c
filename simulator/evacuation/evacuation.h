// Evacuees and their routes, apart from any window: the choice of simulation
// type, placing an evacuee in a building, building its route on the road
// network by clicks on the map (extend, replace, step back, cut back, a
// destination building or an intersection that leads out of the area), the
// evacuee settings frame (number, building, start minute, speed, route list)
// and saving or deleting an evacuee.
//
// A route runs: start point (0), the start's road point (1), one or more
// intersections, and either the road point nearest the destination building
// followed by the arrival point at the building's centre, or a last
// intersection that leads out of the area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/codes.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/notice.h"

namespace simulator {

// Colours of the map that route building reacts to.
inline constexpr common::Rgb kIntersectionColour{0, 180, 100};
inline constexpr common::Rgb kEvacueeColour{0, 0, 255};
inline constexpr common::Rgb kArrivalColour{255, 255, 0};

struct RoadPoint {
  std::int32_t Road = 0;  // 0 when no road was searched
  double X = 0;
  double Y = 0;
  bool operator==(const RoadPoint&) const = default;
};

// Whether road r is in the tables and both its end intersections are.
bool ValidRoad(const Model& m, std::int32_t r);

// The point nearest (x, y) on any of `roads`, clamped to each road's ends; of
// roads equally near, the first in the list wins. A road whose two ends lie
// at the same place counts as that one point. Road 0 when the list is empty
// or names no road of the table.
RoadPoint NearestRoadPoint(const Model& model, double x, double y, const std::vector<std::int32_t>& roads);
// The same over every road of the network.
RoadPoint NearestRoadPointOnAnyRoad(const Model& model, double x, double y);

// Mean of the building's vertex coordinates.
void BuildingCentre(const Model& model, std::int32_t building, double& x, double& y);

// Length of the route (points 0..RouteLast) in metres.
double RouteLengthMetres(const Evacuee& evacuee, std::int16_t pixelsPerMetre);

// Text of route step k (from point k to point k + 1), e.g. "出発点 → (30,40)",
// "交差点3 → 交差点7", "(90,100) → 到着点".
std::string RouteStepText(const Evacuee& evacuee, std::int32_t k);
// Texts of every step of the route (RouteLast entries).
std::vector<std::string> RouteStepTexts(const Evacuee& evacuee);

// True when a route may end at the node to leave the area: its outside flag is
// set and it is not the hidden node of an evacuee point (the data program sets
// the outside flag on those too).
bool LeavesArea(const Model& model, std::int32_t node);
// True when some intersection of the network leads out of the area; without
// one a route can only end at a building.
bool NetworkHasExit(const Model& model);

// The evacuee settings frame ("避難シミュレーション設定").
struct EvacueePanel {
  std::vector<std::string> Numbers{"1"};  // evacuee numbers, and one more for a new evacuee
  std::int32_t NumberIndex = 0;           // selected entry (0-based)
  bool NumbersEnabled = true;
  std::string BuildingText = "未設定";
  bool SettingsVisible = false;  // start minute and speed with their labels
  std::int32_t StartMinute = 5;
  std::string Speed = "2";
  std::vector<std::string> Route;  // one entry per route step
  std::int32_t RouteIndex = -1;    // selected route entry; -1 none
  std::string RouteText;           // the text field of the route list
  bool RouteVisible = false;       // the route list, its label and "設定を削除"
  bool SaveVisible = false;        // "設定を保存"
  bool operator==(const EvacueePanel&) const = default;
};

// What a map event did.
enum class EvacueeEvent {
  Ignored,  // nothing changed
  Changed,  // the route, the evacuee or the state changed: repaint
  NotMine,  // a click in placement outside every building: it goes on to the fire-start clicks
};

// What an action of the editor did, and what it has for the user.
struct [[nodiscard]] EvacueeOutcome : Outcome {
  EvacueeEvent Event = EvacueeEvent::Ignored;
};

// Work on the model's evacuees and the settings frame. The actions return
// their messages; an action that needs an answer stops at its question, and
// Answer() carries it on.
class EvacueeEditor {
 public:
  explicit EvacueeEditor(Model& model) : model_(model) {}

  EvacueePanel& Panel() { return panel_; }
  const EvacueePanel& Panel() const { return panel_; }
  // The frame as after a load: only the number "1", start minute 5, speed 2.
  void ResetAfterLoad();
  // Outside placement, the number list follows the evacuee table when it was
  // replaced as a whole (a repeated run takes its evacuees from the hand-over file).
  void SyncNumbers();
  // The evacuee whose number the frame shows; nullptr for the new-evacuee entry.
  Evacuee* Current();
  const Evacuee* Current() const;

  // The simulation-type menu. The event is Changed when the map should be
  // redrawn (Ignored when a network file is missing; the type is taken over all
  // the same). Ignored once a run has started, until the next load.
  EvacueeOutcome ChooseSimulationType(std::int16_t type);

  // The map's mouse events at (x, y); `colour` is the composed picture's colour
  // under a press. A press on an intersection that leads out of the area asks
  // whether the route ends there; a press on the evacuee of a route being built
  // asks whether to build it again.
  EvacueeOutcome MouseDown(common::Rgb colour, double x, double y);
  EvacueeEvent MouseMove(double x, double y);
  EvacueeEvent MouseUp(double x, double y);

  // The route list: entry s chosen.
  void ChooseRouteEntry(std::int32_t s);
  // The number list: entry `index` (0-based) chosen.
  void ChooseNumber(std::int32_t index);
  // "設定を保存" and "設定を削除" (which asks first).
  Outcome Save();
  Outcome Delete();
  // The answer to the question of the last outcome; the action carries on.
  // Without a question waiting it does nothing.
  EvacueeOutcome Answer(Reply reply);

 private:
  enum class Waiting { Nothing, EndAtExit, BuildAgain, Delete };

  EvacueeEvent PlaceNew(double x, double y, Outcome& out);
  EvacueeEvent IntersectionClick(double x, double y, Outcome& out);
  EvacueeEvent EvacueeClick(double x, double y, Outcome& out);
  EvacueeEvent DestinationClick(double x, double y, Outcome& out);
  EvacueeEvent ChangeDestination(double x, double y);
  void CutBack(Evacuee& e, std::int32_t last);
  void RebuildRouteList(const Evacuee& e);
  void SelectLastRouteEntry();
  // Roads of the route's last intersection but the one it was reached by.
  std::vector<std::int32_t> ArrivalRoads(const Evacuee& e) const;
  void ResetControls(std::int32_t startMinute);
  // Tells that a route can end only at a building when no intersection leads out of the area.
  void TellNoExit(Outcome& out) const;
  // The continuations of the questions.
  void EndAtExit(Outcome& out);
  EvacueeEvent BuildAgain();
  void DeleteCurrent(Outcome& out);
  bool ReloadNetwork();

  Model& model_;
  EvacueePanel panel_;
  Waiting waiting_ = Waiting::Nothing;
};

}  // namespace simulator
