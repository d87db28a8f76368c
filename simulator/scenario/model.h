// The simulator's program state: one object holding every program-wide
// variable of Varmo under its own name, the data tables of the loaded state
// folder included (inherited from common::DistrictTables, so a table reads
// model.BuildingX[k][v]). Tables are 1-based (element 0 holds no record); cell
// tables are common::CellGrid indexed (I, J). The windows read and write it;
// the loader replaces it as a whole on every successful load.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/building_match.h"
#include "common/district.h"
#include "common/grid.h"

namespace simulator {

using common::CellGrid;
using common::Table;

using common::Flag;
using common::kFalse;
using common::kTrue;

// Wind directions, by where the wind comes from, numbered clockwise from
// north. The spread step turns the number into compass steps; the names the
// boxes and the files show are WindDirectionName's (conditions.h).
enum WindDirectionNumber : std::int16_t {
  kNorth = 0,
  kNorthEast = 1,
  kEast = 2,
  kSouthEast = 3,
  kSouth = 4,
  kSouthWest = 5,
  kWest = 6,
  kNorthWest = 7,
};

// The wind of one simulated minute.
struct WindCondition {
  std::int16_t Direction = kWest;  // WindDirectionNumber: where the wind comes from
  std::int16_t Speed = 0;          // m/s
  Flag IsSet = 0;                  // -1 when this minute is a change point
  bool operator==(const WindCondition&) const = default;
};

// One WindCondition per minute 0..E (index = minute; element 0 is minute 0,
// a real record). Minute 0 is always a change point; every other minute that is
// not a change point holds the wind of the nearest change point before it.
using WindTable = std::vector<WindCondition>;

// One fire start (made by a map click or read from a condition file).
struct FireStart {
  std::int32_t BlockNo = 0;
  std::string OrigBlockClass;  // the block's class before it was made a fire start
  std::int32_t MeshI = 0;
  std::int32_t MeshJ = 0;
  std::string OrigMeshClass;  // the cell's class before
  std::int32_t IgnitionMinute = 0;
  bool operator==(const FireStart&) const = default;
};

// One cell marked for heat-influence distances. Distances in metres (0 = none).
struct HeatDistancePoint {
  std::int32_t MeshI = 0;
  std::int32_t MeshJ = 0;
  float DownwindM = 0, SideM = 0, UpwindM = 0;
  float MaxNW = 0, MaxN = 0, MaxNE = 0, MaxE = 0, MaxSE = 0, MaxS = 0, MaxSW = 0, MaxW = 0;
  std::array<float, 5> TreeCorr{};  // search directions 1..4 (element 0 unused)
  bool operator==(const HeatDistancePoint&) const = default;
};

// One point of an evacuee's route.
struct RoutePoint {
  std::int32_t Node = 0;  // >0 intersection; 0 start / its road point; -building at the arrival
  std::int32_t Road = 0;
  double X = 0;
  double Y = 0;
  Flag IsNode = 0;  // -1 for the start point and intersections
  bool operator==(const RoutePoint&) const = default;
};

// One evacuee. Route holds points 0..RouteLast; an empty Route stands for a
// route that was never allocated.
struct Evacuee {
  double X = 0;
  double Y = 0;
  std::int32_t BuildingNo = 0;
  std::int32_t RouteLast = 0;
  std::vector<RoutePoint> Route;
  std::int32_t RouteIndex = 0;
  double SpeedKmh = 0;
  std::int16_t StartMinute = 0;
  double RouteLengthM = 0;
  Flag Safe = 0;     // -1 while the evacuee has not met the fire
  Flag Created = 0;  // -1 once made
  bool operator==(const Evacuee&) const = default;
};

// A node of the road network as the simulator holds it: the stored fields and
// the roads that meet there, in road-file order.
struct SimIntersection : common::IntersectionRow {
  std::vector<std::int32_t> RoadList;
  bool operator==(const SimIntersection&) const = default;
};

// Figures of the last spread step (kept from the spread step to the display of
// the same minute).
struct FireTally {
  std::int32_t BuildingCount = 0;     // buildings "C" or "D"
  double BuildingArea = 0;            // m², blocks of those buildings
  double MeshArea = 0;                // m², burning and burnt cells
  std::int32_t MeshCount = 0;         // burning and burnt cells
  double BurningMeshArea = 0;         // m², burning cells
  std::int32_t BurningMeshCount = 0;  // burning cells
  bool operator==(const FireTally&) const = default;
};

// Simulation types (the checked item of the simulation-type menu).
enum SimulationTypeCode : std::int16_t {
  kFireOnly = 0,         // "火災シミュレーションのみ"
  kFireAndChosen = 1,    // "火災＋避難(任意)シミュレーション"
  kFireAndEveryone = 2,  // "火災＋避難(全体)シミュレーション"
};

// The phase of a run, which decides what the main window offers. Fire
// settings until the start; evacuee placement between "次へ" and "開始" (when
// the run includes evacuees); running while the simulation timer ticks and
// paused while it waits; ended after the last minute; the repeat countdown
// between the end of a repeated run and the next start.
enum class RunPhase : std::int8_t { FireSettings, Placement, Running, Paused, Ended, RepeatCountdown };

// What the map's clicks do (SimState): a run, the fire settings, or one of the
// stages of placing an evacuee and building its route.
enum class SimStage : std::int16_t {
  Running = -1,         // a run in progress, paused or ended
  FireSettings = 0,     // fire starts and conditions are set
  PickBuilding = 1,     // waiting for a click on the building of a new evacuee
  RouteOpen = 2,        // the next click chooses an intersection or the destination building
  DraggingStart = 3,    // the route's start point is being dragged
  RouteToBuilding = 4,  // the route ends at a building
  DraggingArrival = 5,  // the route's arrival point is being dragged
  RouteToOutside = 6,   // the route ends at an intersection that leads out of the area
};

// Whether the stage is one of evacuee placement (PickBuilding to RouteToOutside).
constexpr bool Placing(SimStage stage) { return stage >= SimStage::PickBuilding && stage <= SimStage::RouteToOutside; }

// Spread judgement (menu "延焼判定の設定").
enum SpreadJudgementCode : std::int16_t {
  kSpeedOnly = 0,
  kSpeedAndLimit = 1,
  kSpeedAndHeat = 2,
  kSpeedLimitOrHeat = 3,
  kSpeedLimitAndHeat = 4,
};

// What outlives a load: the menus and lists of the program, the repeat flag,
// the condition file in use and the initial-state classes of the data set. The
// loader carries it over into the freshly loaded model by one assignment and
// then brings what belongs to a data set up to date.
struct LoadCarryOver {
  std::vector<std::filesystem::path> DataFolderList;
  std::int16_t RunSpeed = 0;      // 0 fast (5 ms), 1 normal (1000 ms), 2 real time (60000 ms)
  bool ShowIgnitionTime = false;  // "時間別の延焼表示を行う"
  bool ShowHeatPerMinute = true;  // "時間毎の熱量影響距離表示を行う"
  bool ShowHeatMaximum = false;   // "最大値の熱量影響距離表示を行う"
  Flag RepeatRun = kFalse;
  double OverviewWindowScale = 0;
  // The condition file in use; empty when none. A repeated run reads its copy
  // and keeps the path in use.
  std::filesystem::path ConditionFilePath;
  std::vector<std::string> StateList;            // the state list ("初期状態" first)
  std::filesystem::path StateListDataSetFolder;  // data-name folder the list belongs to
  Table<std::string> InitialBuildingClass;
  // Buildings of the initial state (those of InitialBuildingClass).
  std::int32_t InitialBuildingCount() const { return static_cast<std::int32_t>(InitialBuildingClass.Count()); }
  // The outlines of those buildings, shared by the copies of the model. Null
  // while the initial classes are not known.
  std::shared_ptr<const common::BuildingOutlines> InitialOutlines;
  std::filesystem::path InitialDataSetFolder;  // data-name folder the initial classes belong to
};

struct Model : common::DistrictTables, LoadCarryOver {
  // ---- project fields (from the data-status file) ----
  std::filesystem::path StatusFilePath;  // empty when nothing was chosen
  std::filesystem::path BaseFolder;
  std::string DataName;
  std::string StateName;
  std::filesystem::path StateFolder;
  std::string ImageType;          // extension with its dot
  std::int16_t CurrentStep = 0;   // kept only to rewrite the status file
  std::int16_t FurthestStep = 0;  // likewise
  std::int16_t PixelsPerMetre = 0;
  std::string BackgroundFileName;         // "背景" + ImageType
  std::string AerialPhotoFileName;        // "航空写真" + ImageType
  std::filesystem::path BackgroundPath;   // picture shown under the map
  std::filesystem::path MapPicturePath;   // the background picture found by the loader
  std::filesystem::path AerialPhotoPath;  // empty when there is none

  // ---- data tables beyond the shared ones ----
  Table<std::int32_t> TreeArea;  // whole m² per tree polygon
  Table<SimIntersection> Intersections;
  Table<common::RoadRow> Roads;
  // Records held by the network tables (none while no network is read).
  std::int32_t IntersectionCount() const { return static_cast<std::int32_t>(Intersections.Count()); }
  std::int32_t RoadCount() const { return static_cast<std::int32_t>(Roads.Count()); }

  // The loaded buildings paired with the initial state's by their outlines
  // (PairWithInitialState): a building is compared with the initial building
  // of the same outline, and an initial building without one was cleared.
  // Empty while the initial state is not known.
  common::BuildingPairing InitialPairing;

  // What the loaded folder offers.
  bool HasData = false;               // a state folder is loaded
  bool DataDisplayed = false;         // the data display is on (the last load or file choice did not fail)
  bool TreesAvailable = false;        // "樹木あり" can be chosen
  bool AerialPhotoAvailable = false;  // "航空写真" can be chosen
  bool NetworkAvailable = false;      // both network files were read
  // Block areas by class (m²), summed by the loader for the legend shares:
  // "A", "L", "M", "B" and any other class.
  std::int64_t AreaA = 0, AreaL = 0, AreaM = 0, AreaB = 0, AreaOther = 0;
  // The green-area sum of the legend shares: AreaOther after a load, the tree
  // polygon areas while trees are chosen.
  std::int64_t GreenShareArea = 0;

  // ---- run-time and condition state ----
  ::simulator::WindTable WindTable;
  Table<FireStart> FireStarts;
  Table<HeatDistancePoint> HeatPoints;
  Table<Evacuee> Evacuees;
  // Records held by the three tables above.
  std::int32_t FireStartCount() const { return static_cast<std::int32_t>(FireStarts.Count()); }
  std::int32_t HeatPointCount() const { return static_cast<std::int32_t>(HeatPoints.Count()); }
  std::int32_t EvacueeCount() const { return static_cast<std::int32_t>(Evacuees.Count()); }
  SimStage SimState = SimStage::FireSettings;
  std::int16_t SimulationType = kFireOnly;
  std::int16_t ElapsedMinutes = 0;
  std::int16_t EndMinutes = 0;
  std::int16_t StepMinutes = 1;
  std::int16_t WindDirection = kWest;  // WindDirectionNumber
  std::int16_t WindSpeed = 3;
  double SideWindK = 0, SideWindD = 0, UpwindK = 0, UpwindD = 0, DownwindK = 0, DownwindD = 0;
  CellGrid<std::int32_t> MeshFireStates;
  CellGrid<std::int32_t> MeshIgnitionMinute;
  Table<std::int32_t> BuildingIgnitionMinute;
  CellGrid<double> MeshWoodEquivalent, MeshBuildingSize, MeshBuildingGap;
  Flag TreesEnabled = kFalse;
  Flag HeatDistanceMode = kFalse;
  Flag RedrawEnabled = kFalse;
  Flag MeshView = kFalse;
  double OverviewScale = 0;
  FireTally LastTally;       // figures of the last spread step
  FireTally DisplayedTally;  // figures of the last displayed minute (the progress frame)

  // ---- settings the logic reads (the values of the main window's boxes and menus) ----
  std::int16_t WindDirectionBox = kWest;  // wind direction box (WindDirectionNumber)
  std::int16_t WindSpeedBox = 3;          // wind speed box
  std::int32_t UnitTimeBox = 1;           // unit time box, minutes: 1, 5, 10, 15, 30 (UnitTimeText)
  std::int32_t EndTimeBox = 180;          // end time box, last minute: 60 .. 900 by 30 (EndTimeText)
  bool TimeVaryingMode = false;           // "時間経過による条件の自動変更"
  std::int32_t ChangeTimeBox = 0;         // minute selected in the change-point time box; -1 none
  bool SaveResults = true;                // "計算結果保存"
  bool SaveImages = false;                // "画像保存"
  std::int16_t SpreadJudgement = kSpeedLimitOrHeat;
  std::int16_t ReceivedHeatRule = 0;  // 0 "従来通り", 1 "風横時火炎面高さ2/3"
  std::int16_t GreenSpreadRule = 1;   // 0 "従来通り", 1 "緑地への延焼判定を行う"
  bool TreesChosen = false;           // "樹木あり" selected
  std::int32_t EvacuationStartBox = 5;
  std::int16_t DisplayedMinute = 0;  // elapsed minutes shown in the progress frame

  // ---- condition editing (time-varying mode) ----
  std::int32_t ConditionListIndex = -1;  // selected item of the condition list; -1 none
  // The condition file can be saved: on once the time-varying mode is turned
  // on or the user goes back from evacuee placement; off when the mode is
  // turned off, a load finds no condition file or the condition dialog ends
  // without one. Saving is offered only in the fire-settings phase.
  bool ConditionSaveAvailable = false;

  // ---- run control ----
  RunPhase Phase = RunPhase::FireSettings;
  std::int32_t RunTimerInterval = 10;  // ms, while the phase is Running
  std::int16_t RepeatCountdown = 0;    // seconds counted in the RepeatCountdown phase
  std::int16_t EvacSubStep = 0;        // 0..11 within a minute while evacuees move
  bool NewEvacueePending = false;      // a new evacuee placed and not yet saved or deleted
};

// The simulation timer runs in the Running phase, the countdown timer in the
// RepeatCountdown phase.
inline bool RunTimerOn(const Model& model) { return model.Phase == RunPhase::Running; }
inline bool CountdownTimerOn(const Model& model) { return model.Phase == RunPhase::RepeatCountdown; }
// The map and the panels show a run (SimState is SimStage::Running): in
// progress, paused or ended. Not the phase RunPhase::Running (RunTimerOn),
// which a pause leaves.
inline bool InRunStage(const Model& model) { return model.SimState == SimStage::Running; }
// The run has started: running, paused, ended or counting down to a repeat.
inline bool RunStarted(const Model& model) {
  return model.Phase == RunPhase::Running || model.Phase == RunPhase::Paused || model.Phase == RunPhase::Ended ||
         model.Phase == RunPhase::RepeatCountdown;
}
// The run has ended (also while the repeat countdown runs).
inline bool RunEnded(const Model& model) {
  return model.Phase == RunPhase::Ended || model.Phase == RunPhase::RepeatCountdown;
}
// A tree polygon marked "N" is no longer used: it is neither drawn, nor green,
// nor a screen, but keeps its rows.
inline bool TreeNoLongerUsed(const Model& model, std::int32_t tree) {
  return tree >= 1 && static_cast<std::size_t>(tree) < model.TreeClass.size() &&
         model.TreeClass[static_cast<std::size_t>(tree)] == "N";
}

}  // namespace simulator
