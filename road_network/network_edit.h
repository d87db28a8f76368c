// The road network of step 8 as logic: the records' edits (intersections,
// roads, evacuee points with their hidden connection nodes and links), picking
// by colour and by the road band, tying an evacuee point to its nearest road,
// deleting with the renumbering of every reference, the image-border test,
// the saves of "交差点.csv", "道路.csv" and "避難.csv", the evacuee points of
// all buildings at once, and reading the network when the window opens.
// No widgets: the window passes the pixel colour under the cursor and the
// background size, and shows what the functions return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/codes.h"
#include "common/notice.h"
#include "platform/files/opening_notes.h"
#include "store/data_store.h"

namespace road_network {

// Kinds of the selected shape.
inline constexpr const char* kNode = "NODE";  // intersection
inline constexpr const char* kLink = "LINK";  // road
inline constexpr const char* kAxes = "AXES";  // evacuee point

// Colours of the drawn shapes, which picking reads back.
inline constexpr common::Rgb kIntersectionColour{0, 100, 255};
inline constexpr common::Rgb kEvacueeColour{255, 100, 0};
inline constexpr common::Rgb kSelectionColour{255, 0, 0};
inline constexpr common::Rgb kRoadColour{0, 255, 100};
inline constexpr common::Rgb kHiddenNodeColour{0, 100, 100};

// Edit modes: the four options of the mode frame.
enum Mode : int { kNoMode = -1, kSelect = 0, kCreateIntersection = 1, kCreateRoad = 2, kCreateEvacuee = 3 };

// Most roads that may meet at an intersection drawn in the editor.
inline constexpr std::int32_t kMaxRoadsAtNode = 5;

// The window's selection variables.
struct Selection {
  std::string SelectedKind;
  std::int32_t SelectedIndex = 0;
  std::string LastSelectedKind;
  std::int32_t LastSelectedIndex = 0;
  bool Dragging = false;
  bool RoadStartChosen = false;

  void ClearSelected() {
    SelectedKind.clear();
    SelectedIndex = 0;
  }
  void ClearAll() {
    ClearSelected();
    LastSelectedKind.clear();
    LastSelectedIndex = 0;
    RoadStartChosen = false;
  }
};

// Size of the background image in pixels.
struct ImageSize {
  double width = 0;
  double height = 0;
};

struct Point {
  double x = 0;
  double y = 0;
};

// Empties the network tables (intersections, roads, evacuee points, links):
// counts 0, only entry 0 left.
void ClearNetwork(store::DataStore& s);

// BuildingCentreX/Y: the mean of each building's vertices; BuildingInView sized too.
void ComputeBuildingCentres(store::DataStore& s);

// True within 10 pixels of the image border (bounds included).
bool IsNearImageBorder(double x, double y, const ImageSize& image);

// True when roads exist but no intersection is a way out of the district: a
// road's end whose "領域外接続" flag is set and that is not the hidden node of
// an evacuee point, the only kind of node at which the simulator lets a route
// end. The stored flag counts, not the position: a dragged intersection keeps
// the flag it got when it was made.
bool LacksBorderExit(const store::DataStore& s);
// The warning says what counts, so that it does not contradict the map when
// an intersection was dragged onto the band.
inline constexpr const char* kNoBorderExitWarning =
    "画像の端の斜線の帯（10ピクセル以内）の中で作成し、道路を接続した交差点がありません！\r\n"
    "帯の中で交差点を作成して道路を接続して下さい。帯の外で作成して帯の中へ移動した交差点は対象になりません。"
    "このままではシミュレーションで避難経路を終了できません。";

// The first road, in number order, whose band of 8 pixels (measured along x
// for steep roads, along y for flat ones, bounds included) holds the point; 0
// when none does.
std::int32_t PickRoad(const store::DataStore& s, double x, double y);

// Picks the shape under the image point p from the colour of the picture
// pixel there: an evacuee point (±7) for the evacuee colour, an intersection
// of the road network (±8) for the intersection colour, the selection red
// standing for the colour of the previous selection, else a road by its band.
// In road mode only intersections are picked. Sets SelectedKind/SelectedIndex.
void PickByColour(const store::DataStore& s, Selection& sel, Mode mode, std::optional<common::Rgb> colour, Point p);

// Ties evacuee point k to its nearest road: ConnectedRoad, the link's Angle
// (point to foot point) and its hidden node moved to the foot point (a node
// of the road network it may name is left in place). A road whose two ends
// coincide has its start as foot point. Nothing without evacuee points or
// roads, or for k outside the table.
void ConnectEvacueeToRoad(store::DataStore& s, std::int32_t k);

// Appends an intersection of the road network at p; returns its number.
std::int32_t AddIntersection(store::DataStore& s, Point p, const ImageSize& image);
// Appends an intersection at p and splits road r there: r becomes A → N, a new
// last road N → B. Returns the new intersection's number.
std::int32_t InsertIntersection(store::DataStore& s, std::int32_t r, Point p, const ImageSize& image);
// Appends the road a → b with its Angle; returns its number.
std::int32_t AddRoad(store::DataStore& s, std::int32_t a, std::int32_t b);
// Roads whose start or end is intersection n.
std::int32_t RoadsAt(const store::DataStore& s, std::int32_t n);
// True when a road joins a and b in either direction.
bool RoadJoins(const store::DataStore& s, std::int32_t a, std::int32_t b);
// Appends an evacuee point at p with the building that holds it; when
// intersections and roads exist, also its hidden node (OutsideConnection
// `outside`) and link, and connects it to its nearest road. Returns its number.
std::int32_t AddEvacueePoint(store::DataStore& s, Point p, std::int32_t buildingNo, bool outside);
// Moves the selected intersection or evacuee point (the latter stays tied to
// its road); returns the screen state the move leads to (2 or 4), 0 when
// nothing moved.
int MoveSelected(store::DataStore& s, const Selection& sel, Point p);

// Deletes the shape of SelectedKind/SelectedIndex with every reference to it
// renumbered, rebuilds the road lists, reconnects the evacuee points left
// without a road, and clears the selection.
void DeleteSelectedShape(store::DataStore& s, Selection& sel);

// Every intersection's RoadList from the roads.
void RebuildRoadLists(store::DataStore& s);

// Deletes every evacuee point (highest number first, with its hidden node and link).
void DeleteAllEvacuees(store::DataStore& s, Selection& sel);
// Replaces the evacuee points by one at the centre of every building, each
// with its hidden node and link, connected to its nearest road.
void PlaceEvacueesOnAllBuildings(store::DataStore& s, Selection& sel);

// "簡易道路ネット保存": CurrentStep 9, FurthestStep raised to 9; negative
// intersection coordinates become 0; the status file, "交差点.csv",
// "道路.csv" and "避難.csv" (deleted without evacuee points) saved as one
// set, so the evacuee points never refer to another save's numbers; every
// evacuee point reconnected after the save. Returns the
// next screen state (1, 3 or 4). Throws store::DataFileError when a file
// cannot be written: then every file and both step numbers stay as they were;
// the tables keep their edits.
int SaveRoadNetwork(store::DataStore& s);
// "避難者設定を保存": negative coordinates become 0; "交差点.csv", "道路.csv"
// and "避難.csv" saved as one set ("避難.csv" deleted with it when there is no
// evacuee point). Throws store::DataFileError; every file then stays as it was.
void SaveEvacuees(store::DataStore& s);
// The question before "避難者設定を保存" when no evacuee point is set (only the
// network would be saved); nothing to ask otherwise. The save follows an OK.
common::Outcome OfferSaveEvacuees(const store::DataStore& s);
// The question before placing an evacuee in every building, or before
// deleting every evacuee point (`deleteAll`). The change follows an OK.
common::Outcome OfferEvacueesOnAllBuildings(bool deleteAll);

// What the window's opening read.
struct OpenResult {
  bool buildingsRead = false;
  bool roadsRead = false;              // "道路.csv" was read: the saved net may be read next
  std::optional<std::string> problem;  // a file that could not be read, for the user
  platform::OpeningNotes notes;        // leftover saves left as they are (store::Opening), told first
};
// Finishes or undoes interrupted saves of the state folder and rebuilds in its
// data set's folder (store::Opening), then reads the
// buildings (when their file exists) and their centres, empties the network and
// the net, then reads "交差点.csv", only then "道路.csv" (road angles), only then
// "避難.csv" (links and their angles). A file that cannot be read, or that does
// not fit the files read before it (store::CheckRoadEnds,
// store::CheckEvacueeLinks), leaves its table and the following ones empty and
// is reported; so is a file that holds records while a file before it is
// missing (store::CheckNothingNeeds), anything but a regular file at a file's
// path, and running out of memory (the whole network then stays empty).
OpenResult OpenNetwork(store::DataStore& s);
// The same reading into a store of its own that has the folders and names of
// `s`, so that it can go on while the window still decodes its background,
// and `s` changes only once that succeeded (TakeNetwork); `s` is not changed.
struct NetworkReadApart {
  store::DataStore tables;
  OpenResult result;
  // The reading went on with the buildings of the store it was for (their
  // file could not be read) or ran out of memory: it is done again there.
  bool readAgain = false;
};
NetworkReadApart ReadNetworkApart(const store::DataStore& s);
// Puts what ReadNetworkApart read into `s`: the store and the result are
// those OpenNetwork(s) gives (it runs OpenNetwork where readAgain is set).
OpenResult TakeNetwork(store::DataStore& s, NetworkReadApart&& read);
// The screen state the window opens in.
int InitialScreenState(const store::DataStore& s);

}  // namespace road_network
