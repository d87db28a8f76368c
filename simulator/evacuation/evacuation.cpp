/*
 * Builds and edits evacuee routes on the road network, with the geometry helpers the editing
 * needs. Intersections, roads, buildings and evacuees sit in 1-based model tables with slot 0
 * unused. A route holds the start at index 0, its foot on the nearest road at 1, then
 * intersections (positive Node), and for a building destination the road foot and building centre,
 * both with Node set to minus the building number; RouteLast indexes the final point. Mouse
 * handlers dispatch on model_.SimState, and questions return through Answer, which runs the action
 * kept in waiting_.
 */
#include "simulator/evacuation/evacuation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/number.h"
#include "common/vb.h"
#include "simulator/scenario/map_geometry.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/network_files.h"

namespace simulator {

namespace fs = std::filesystem;

namespace {

const char* const kNext = "次へ";
const char* const kCaution = "注意！";

// Converts a 1-based or 0-based table number to a vector index; callers check the sign first.
std::size_t Z(std::int32_t k) { return static_cast<std::size_t>(k); }

// An intersection number is usable only if it is within both the declared count and the vector, so
// a short table cannot be indexed past its end.
bool ValidNode(const Model& m, std::int32_t j) {
  return j >= 1 && j <= m.IntersectionCount() && Z(j) < m.Intersections.size();
}

// Coordinates show as whole pixels rounded half to even, so 2.5 gives "2" and 3.5 gives "4".
std::string Pixel(double v) { return std::to_string(static_cast<long long>(common::RoundHalfEven(v))); }

std::string PointText(const RoutePoint& p) { return "(" + Pixel(p.X) + "," + Pixel(p.Y) + ")"; }

RoutePoint NodePoint(const Model& m, std::int32_t j, std::int32_t road) {
  const SimIntersection& n = m.Intersections[Z(j)];
  return RoutePoint{j, road, n.X, n.Y, kTrue};
}

// A click within 7 pixels of an intersection's mark is on the mark.
bool OnMark(double markX, double markY, double x, double y) {
  const double dx = markX - x, dy = markY - y;
  return dx * dx + dy * dy <= 49;
}

// An intersection with no road but the one a route comes by.
bool DeadEnd(const Model& m, std::int32_t j) { return m.Intersections[Z(j)].RoadList.size() <= 1; }

// Only a route with the two arrival points after at least one intersection ends at a building:
// start, foot, an intersection and two arrival points put RouteLast at 4 or more, and building
// points carry a negative Node.
bool EndsAtBuilding(const Evacuee& e) {
  return e.RouteLast >= 4 && static_cast<std::size_t>(e.RouteLast) < e.Route.size() && e.Route[Z(e.RouteLast)].Node < 0;
}

}  // namespace

// Roads are numbered from 1, and both ends must name a real intersection below the vector size,
// because slot 0 is unused.
bool ValidRoad(const Model& m, std::int32_t r) {
  if (r < 1 || r > m.RoadCount() || Z(r) >= m.Roads.size()) return false;
  const common::RoadRow& road = m.Roads[Z(r)];
  const auto n = static_cast<std::int32_t>(m.Intersections.size());
  return road.StartNode >= 1 && road.StartNode < n && road.EndNode >= 1 && road.EndNode < n;
}

// Projects the point onto each listed road and keeps the closest foot. For a road from (0,0) to
// (10,0) and the point (4,3), t = 0.4, the foot is (4,0) and the distance is 3; for (15,2), t
// clamps to 1 and the foot is the road's end (10,0). If no listed road is valid, the default
// RoadPoint is returned, and callers test its Road against 0.
RoadPoint NearestRoadPoint(const Model& model, double x, double y, const std::vector<std::int32_t>& roads) {
  RoadPoint best;
  double bestD = 99999999;
  for (std::int32_t r : roads) {
    if (!ValidRoad(model, r)) continue;
    const SimIntersection& a = model.Intersections[Z(model.Roads[Z(r)].StartNode)];
    const SimIntersection& b = model.Intersections[Z(model.Roads[Z(r)].EndNode)];
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double len2 = dx * dx + dy * dy;
    // A road whose two ends coincide has zero length, so t is held at 0 to avoid dividing by it.
    double t = len2 > 0 ? -(dx * (a.X - x) + dy * (a.Y - y)) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double fx = a.X + t * dx, fy = a.Y + t * dy;
    const double d = std::hypot(x - fx, y - fy);
    if (d < bestD) {
      bestD = d;
      best = RoadPoint{r, fx, fy};
    }
  }
  return best;
}

RoadPoint NearestRoadPointOnAnyRoad(const Model& model, double x, double y) {
  // A negative road count gives an empty list, and the result is then the default RoadPoint.
  std::vector<std::int32_t> all(static_cast<std::size_t>(std::max(model.RoadCount(), 0)));
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<std::int32_t>(k + 1);
  return NearestRoadPoint(model, x, y, all);
}

// The centre is the plain mean of the building's vertices, which are stored from index 1. An
// unknown building or one with no vertices yields (0,0).
void BuildingCentre(const Model& model, std::int32_t building, double& x, double& y) {
  x = 0;
  y = 0;
  if (building < 1 || Z(building) >= model.BuildingVertexCount.size()) return;
  const int n = model.BuildingVertexCount[Z(building)];
  if (n < 1) return;
  for (int v = 1; v <= n; ++v) {
    x += model.BuildingX[Z(building)][Z(v)];
    y += model.BuildingY[Z(building)][Z(v)];
  }
  x /= n;
  y /= n;
}

// Sums the straight segments from point 0 to RouteLast and converts them with the map scale. For
// example, points (0,0) and (30,40) give 50 pixels, which at 5 pixels per metre is 10 m. A scale
// of 0 or less gives 0.
double RouteLengthMetres(const Evacuee& e, std::int16_t pixelsPerMetre) {
  double pixels = 0;
  for (std::int32_t k = 0; k < e.RouteLast && Z(k + 1) < e.Route.size(); ++k)
    pixels += std::hypot(e.Route[Z(k + 1)].X - e.Route[Z(k)].X, e.Route[Z(k + 1)].Y - e.Route[Z(k)].Y);
  return pixelsPerMetre > 0 ? pixels / pixelsPerMetre : 0;
}

// Text for step k runs from Route[k] to Route[k+1], so a route with RouteLast steps has RouteLast
// texts. Road feet have Node 0 and show as coordinates; only the final point of a building route
// shows as the arrival point.
std::string RouteStepText(const Evacuee& e, std::int32_t k) {
  if (k < 0 || Z(k + 1) >= e.Route.size()) return {};
  const RoutePoint& from = e.Route[Z(k)];
  const RoutePoint& to = e.Route[Z(k + 1)];
  std::string text;
  if (k == 0)
    text = "出発点";
  else if (from.Node > 0)
    text = "交差点" + std::to_string(from.Node);
  else
    text = PointText(from);
  text += " → ";
  if (to.Node > 0)
    text += "交差点" + std::to_string(to.Node);
  else if (k + 1 == e.RouteLast && to.Node < 0)
    text += "到着点";
  else
    text += PointText(to);
  return text;
}

std::vector<std::string> RouteStepTexts(const Evacuee& e) {
  std::vector<std::string> texts;
  for (std::int32_t k = 0; k < e.RouteLast; ++k) texts.push_back(RouteStepText(e, k));
  return texts;
}

// An intersection counts as an exit only if it connects outside the area and is not marked as an
// evacuee connection.
bool LeavesArea(const Model& model, std::int32_t node) {
  if (!ValidNode(model, node)) return false;
  const SimIntersection& n = model.Intersections[Z(node)];
  return n.OutsideConnection == kTrue && n.EvacueeConnection != kTrue;
}

bool NetworkHasExit(const Model& model) {
  for (std::int32_t j = 1; j <= model.IntersectionCount(); ++j)
    if (LeavesArea(model, j)) return true;
  return false;
}

// ---------------------------------------------------------------- editor ----

void EvacueeEditor::ResetAfterLoad() {
  // One entry per evacuee (after a repeat run takes them over) and the new-evacuee entry.
  panel_ = EvacueePanel{};
  panel_.Numbers.clear();
  for (std::int32_t i = 1; i <= model_.EvacueeCount() + 1; ++i) panel_.Numbers.push_back(std::to_string(i));
  panel_.NumberIndex = model_.EvacueeCount();
}

void EvacueeEditor::SyncNumbers() {
  // While an evacuee is being placed, the list can briefly hold fewer entries than count+1, and
  // rebuilding it would drop the selection.
  if (Placing(model_.SimState)) return;
  if (panel_.Numbers.size() != static_cast<std::size_t>(std::max(model_.EvacueeCount(), 0) + 1)) ResetAfterLoad();
}

Evacuee* EvacueeEditor::Current() {
  // The 0-based list index becomes the 1-based evacuee number. The trailing new-evacuee entry
  // falls past the count and yields null.
  const std::int32_t i = panel_.NumberIndex + 1;
  if (i < 1 || i > model_.EvacueeCount() || Z(i) >= model_.Evacuees.size()) return nullptr;
  return &model_.Evacuees[Z(i)];
}

const Evacuee* EvacueeEditor::Current() const { return const_cast<EvacueeEditor*>(this)->Current(); }

bool EvacueeEditor::ReloadNetwork() {
  try {
    // All files are read and the road ends checked before the model is touched. A read that throws
    // therefore leaves the model's network as it was, and the call returns false.
    const fs::path folder = model_.StateFolder;
    const std::int32_t nodes =
        store::DataRowCount(store::DataFilePath(folder, common::DataFileCode::File_Intersections));
    Table<common::IntersectionRow> rows = store::ReadIntersectionFile(folder, nodes);
    const std::int32_t roadCount = store::DataRowCount(store::DataFilePath(folder, common::DataFileCode::File_Roads));
    Table<common::RoadRow> roads = store::ReadRoadFile(folder, roadCount, nodes);
    store::CheckRoadEnds(folder, rows, nodes, roads, roadCount);
    model_.Intersections.clear();
    store::AssignStoredFields(model_.Intersections, rows);
    model_.Roads = std::move(roads);
    // Each road joins the RoadList of both its ends, which route clicks and arrival roads rely on.
    for (std::int32_t r = 1; r <= roadCount; ++r) {
      model_.Intersections[Z(model_.Roads[Z(r)].StartNode)].RoadList.push_back(r);
      model_.Intersections[Z(model_.Roads[Z(r)].EndNode)].RoadList.push_back(r);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

EvacueeOutcome EvacueeEditor::ChooseSimulationType(std::int16_t type) {
  EvacueeOutcome out;
  // A run under way (also paused or ended) keeps its type: changing it would
  // drop its evacuees and its drawing state in the middle of the run.
  if (RunStarted(model_)) return out;
  model_.SimulationType = type;
  model_.SimState = SimStage::FireSettings;
  if (model_.Phase == RunPhase::Placement) model_.Phase = RunPhase::FireSettings;
  // A fire-only run needs no network or evacuees, so all three tables are emptied. The list is
  // then reset to its single new-evacuee entry.
  if (type == kFireOnly) {
    common::SizeTable(model_.Intersections, 0);
    common::SizeTable(model_.Roads, 0);
    common::SizeTable(model_.Evacuees, 0);
    ResetAfterLoad();
    out.Event = EvacueeEvent::Changed;
    return out;
  }
  std::error_code ec;
  if (!fs::is_regular_file(store::DataFilePath(model_.StateFolder, common::DataFileCode::File_Intersections), ec)) {
    out.Tell("交差点.csvファイルがありません！", kCaution, NoticeIcon::Exclamation);
    return out;
  }
  if (!fs::is_regular_file(store::DataFilePath(model_.StateFolder, common::DataFileCode::File_Roads), ec)) {
    out.Tell("道路.csvファイルがありません！", kCaution, NoticeIcon::Exclamation);
    return out;
  }
  // The fire-only choice empties the network; routes need it again.
  if (model_.IntersectionCount() == 0 && !ReloadNetwork()) {
    out.Tell("交差点.csvまたは道路.csvを読み込めません！", kCaution, NoticeIcon::Exclamation);
    return out;
  }
  if (type == kFireAndChosen) {
    common::SizeTable(model_.Evacuees, 0);
    ResetAfterLoad();
    out.Tell("火災シミュレーション設定の後に\r\n避難シミュレーション設定を行います。", kNext, NoticeIcon::None);
  }
  out.Event = EvacueeEvent::Changed;
  return out;
}

void EvacueeEditor::ResetControls(std::int32_t startMinute) {
  panel_.BuildingText = "未設定";
  panel_.StartMinute = startMinute;
  panel_.Speed = "2";
  panel_.SettingsVisible = false;
  panel_.Route.clear();
  panel_.RouteIndex = -1;
  panel_.RouteText.clear();
  panel_.RouteVisible = false;
  panel_.SaveVisible = false;
}

void EvacueeEditor::SelectLastRouteEntry() {
  // An empty route list gives index -1 and empty text.
  panel_.RouteIndex = static_cast<std::int32_t>(panel_.Route.size()) - 1;
  panel_.RouteText = panel_.RouteIndex >= 0 ? panel_.Route[Z(panel_.RouteIndex)] : std::string();
}

void EvacueeEditor::RebuildRouteList(const Evacuee& e) { panel_.Route = RouteStepTexts(e); }

// Keeps points 0..last and the first `last` step texts, one text per kept step. For example,
// cutting at 2 keeps the start, the foot and the first intersection.
void EvacueeEditor::CutBack(Evacuee& e, std::int32_t last) {
  e.RouteLast = last;
  e.Route.resize(Z(last + 1));
  if (panel_.Route.size() > Z(last)) panel_.Route.resize(Z(last));
}

// Route[RouteLast-2] is the last intersection, and its Road is the road the route came in by. The
// arrival may snap to any other road at that intersection.
std::vector<std::int32_t> EvacueeEditor::ArrivalRoads(const Evacuee& e) const {
  std::vector<std::int32_t> roads;
  if (e.RouteLast < 4) return roads;
  const RoutePoint& last = e.Route[Z(e.RouteLast - 2)];
  if (!ValidNode(model_, last.Node)) return roads;
  for (std::int32_t r : model_.Intersections[Z(last.Node)].RoadList)
    if (r != last.Road) roads.push_back(r);
  return roads;
}

EvacueeOutcome EvacueeEditor::MouseDown(common::Rgb colour, double x, double y) {
  EvacueeOutcome out;
  // The colour under the pointer picks the handler: an intersection mark, the evacuee's mark, or
  // anything else as a building click.
  switch (model_.SimState) {
    case SimStage::PickBuilding:
      out.Event = PlaceNew(x, y, out);
      break;
    case SimStage::RouteOpen:
      if (colour == kIntersectionColour)
        out.Event = IntersectionClick(x, y, out);
      else if (colour == kEvacueeColour)
        out.Event = EvacueeClick(x, y, out);
      else
        out.Event = DestinationClick(x, y, out);
      break;
    case SimStage::RouteToBuilding:
      if (colour == kArrivalColour) {
        // Dragging the arrival point only makes sense when the current route really ends at a
        // building.
        if (!EndsAtBuilding(*Current())) break;
        model_.SimState = SimStage::DraggingArrival;
        panel_.NumbersEnabled = false;
        out.Event = EvacueeEvent::Changed;
        break;
      }
      out.Event = ChangeDestination(x, y);
      break;
    default:
      break;
  }
  return out;
}

EvacueeOutcome EvacueeEditor::Answer(Reply reply) {
  EvacueeOutcome out;
  // The pending question is cleared before anything else, so a second reply does nothing. Any
  // reply other than Yes drops the action.
  const Waiting waiting = std::exchange(waiting_, Waiting::Nothing);
  if (reply != Reply::Yes) return out;
  switch (waiting) {
    case Waiting::EndAtExit:
      EndAtExit(out);
      out.Event = EvacueeEvent::Changed;
      break;
    case Waiting::BuildAgain:
      out.Event = BuildAgain();
      break;
    case Waiting::Delete:
      DeleteCurrent(out);
      out.Event = EvacueeEvent::Changed;
      break;
    case Waiting::Nothing:
      break;
  }
  return out;
}

EvacueeEvent EvacueeEditor::PlaceNew(double x, double y, Outcome& out) {
  const std::int32_t b = BuildingAt(model_, x, y);
  if (b == 0) return EvacueeEvent::NotMine;
  Evacuee e;
  BuildingCentre(model_, b, e.X, e.Y);
  e.BuildingNo = b;
  // A new evacuee starts at its building's centre, with point 1 its foot on the nearest road of
  // the whole network. RouteLast 1 means there is no intersection yet.
  e.RouteLast = 1;
  e.Safe = kTrue;
  e.Created = kTrue;
  const RoadPoint f = NearestRoadPointOnAnyRoad(model_, e.X, e.Y);
  e.Route = {RoutePoint{0, 0, e.X, e.Y, kTrue}, RoutePoint{0, f.Road, f.X, f.Y, kFalse}};
  // Slot 0 of the evacuee table is a placeholder, so the first real evacuee lands at index 1.
  if (model_.Evacuees.empty()) model_.Evacuees.resize(1);
  model_.Evacuees.push_back(std::move(e));
  // This selects the evacuee just added: the trailing new-evacuee entry now names it. A further
  // new-evacuee entry is added only by Save.
  panel_.NumberIndex = model_.EvacueeCount() - 1;
  while (panel_.Numbers.size() < Z(model_.EvacueeCount()))
    panel_.Numbers.push_back(std::to_string(panel_.Numbers.size() + 1));

  panel_.BuildingText = std::to_string(b);
  panel_.NumbersEnabled = false;
  panel_.SettingsVisible = true;
  RebuildRouteList(*Current());
  SelectLastRouteEntry();
  panel_.RouteVisible = true;
  model_.NewEvacueePending = true;  // start and back wait until it is saved or deleted
  model_.SimState = SimStage::RouteOpen;
  out.Tell("避難者の位置を調整し、次に向かう交差点をクリックして下さい。", kNext, NoticeIcon::Information);
  return EvacueeEvent::Changed;
}

EvacueeEvent EvacueeEditor::IntersectionClick(double x, double y, Outcome& out) {
  Evacuee* ep = Current();
  if (ep == nullptr) return EvacueeEvent::Ignored;
  Evacuee& e = *ep;
  std::int32_t j = 0;
  // The first intersection, in number order, whose mark lies within 7 pixels wins.
  for (std::int32_t k = 1; k <= model_.IntersectionCount() && j == 0; ++k) {
    if (OnMark(model_.Intersections[Z(k)].X, model_.Intersections[Z(k)].Y, x, y)) j = k;
  }
  if (j == 0) return EvacueeEvent::Ignored;

  // A click on the intersection the route already ends at.
  const bool again = e.RouteLast >= 2 && e.Route[Z(e.RouteLast)].Node == j;
  const std::int32_t s = panel_.RouteIndex;
  // When an earlier step is selected and the click is not the point that step leads to, the route
  // is cut to that point and goes on from there. For example, with RouteLast 5 and step 1
  // selected, it is cut to index 2.
  if (e.RouteLast > 1 && s + 1 != e.RouteLast && s >= 0 && s + 1 < e.RouteLast && j != e.Route[Z(s + 1)].Node)
    CutBack(e, s + 1);
  // A route that ends at a building goes on from its last intersection.
  if (EndsAtBuilding(e)) {
    CutBack(e, e.RouteLast - 2);
    RebuildRouteList(e);
  }

  // This is the road of the current last point. For the foot it is the road the start snaps to,
  // and for an intersection it is the road that led there.
  const std::int32_t r = e.Route[Z(e.RouteLast)].Road;
  const bool onRoad = ValidRoad(model_, r) && (model_.Roads[Z(r)].StartNode == j || model_.Roads[Z(r)].EndNode == j);
  std::int32_t onRoute = 0;
  for (std::int32_t k = 2; k < e.RouteLast && onRoute == 0; ++k)
    if (e.Route[Z(k)].Node == j) onRoute = k;
  // The first intersection must be an end of the foot's road. Choosing one replaces any earlier
  // first choice.
  if (onRoad && e.RouteLast <= 2) {
    if (e.RouteLast == 2) CutBack(e, 1);
    e.Route.push_back(NodePoint(model_, j, r));
    e.RouteLast = 2;
    panel_.Route.push_back(RouteStepText(e, 1));
  } else if (onRoad) {
    // The arrival road's other end is the previous intersection, so clicking it steps back one.
    // Clicking the current end changes nothing.
    if (e.Route[Z(e.RouteLast)].Node != j) CutBack(e, e.RouteLast - 1);
  } else if (onRoute > 0) {
    CutBack(e, onRoute);
    RebuildRouteList(e);
  } else {
    // Otherwise the intersection is appended with the road that links it to the previous one. When
    // no road links them, the road stays 0.
    const std::int32_t previous = e.Route[Z(e.RouteLast)].Node;
    std::int32_t joining = 0;
    for (std::int32_t road : model_.Intersections[Z(j)].RoadList) {
      if (!ValidRoad(model_, road)) continue;
      const common::RoadRow& rr = model_.Roads[Z(road)];
      if ((rr.StartNode == j && rr.EndNode == previous) || (rr.EndNode == j && rr.StartNode == previous)) {
        joining = road;
        break;
      }
    }
    e.Route.push_back(NodePoint(model_, j, joining));
    ++e.RouteLast;
    panel_.Route.push_back(RouteStepText(e, e.RouteLast - 1));
  }

  // From a dead end, or from the same intersection again, the route can only
  // go back: in a network without exits the user is told where it can end.
  if (e.Route[Z(e.RouteLast)].Node == j && (again || DeadEnd(model_, j))) TellNoExit(out);
  panel_.NumbersEnabled = false;
  SelectLastRouteEntry();
  // Reaching an exit offers to end the route there; a Yes later runs EndAtExit through Answer.
  if (LeavesArea(model_, j)) {
    out.Ask = Question{"領域外に接続する交差点が選択されました。\r\n経路選択を終了しますか？", "確認",
                       QuestionButtons::YesNo, NoticeIcon::Question};
    waiting_ = Waiting::EndAtExit;
  }
  return EvacueeEvent::Changed;
}

void EvacueeEditor::EndAtExit(Outcome& out) {
  out.Tell(
      "避難する速度とタイミングを選択して設定を保存して下さい。\r\n経路を修正する場合は，避難シミュレーション設定の\r"
      "\n"
      "経路の表示を変更して、交差点を選択して下さい。",
      kNext, NoticeIcon::Information);
  model_.SimState = SimStage::RouteToOutside;
  panel_.SaveVisible = true;
}

void EvacueeEditor::TellNoExit(Outcome& out) const {
  // Without an exit in the network, a click that can neither end the route
  // nor take it further says where a route can end.
  if (NetworkHasExit(model_)) return;
  out.Tell("この道路網には領域外に接続する交差点がありません！\r\n経路は到着する建物をクリックして終了して下さい。",
           kCaution, NoticeIcon::Exclamation);
}

EvacueeEvent EvacueeEditor::EvacueeClick(double x, double y, Outcome& out) {
  Evacuee* ep = Current();
  if (ep == nullptr) return EvacueeEvent::Ignored;
  Evacuee& e = *ep;
  const double dx = e.X - x, dy = e.Y - y;
  // 100 is 10 squared: only a press within 10 pixels of the evacuee being set counts as grabbing
  // it.
  if (dx * dx + dy * dy > 100) {
    out.Tell("設定を行っている途中です！\r\n現在の設定の削除・保存を行って下さい！", kCaution, NoticeIcon::Exclamation);
    return EvacueeEvent::Ignored;
  }
  // Once the route has an intersection, moving the start would invalidate it, so the user is asked
  // whether to rebuild the route.
  if (e.RouteLast > 1) {
    out.Ask = Question{"経路作成中です！　 経路設定をやり直しますか？", kCaution, QuestionButtons::YesNo,
                       NoticeIcon::Question};
    waiting_ = Waiting::BuildAgain;
    return EvacueeEvent::Ignored;
  }
  // Only the evacuee being set is dragged, even when an earlier one lies as near.
  e.X = x;
  e.Y = y;
  panel_.NumbersEnabled = false;
  model_.SimState = SimStage::DraggingStart;
  return EvacueeEvent::Changed;
}

EvacueeEvent EvacueeEditor::BuildAgain() {
  Evacuee* e = Current();
  if (e == nullptr) return EvacueeEvent::Ignored;
  // Keeps only the start and its road foot, then lets the start be dragged again.
  CutBack(*e, 1);
  RebuildRouteList(*e);
  SelectLastRouteEntry();
  model_.SimState = SimStage::DraggingStart;
  return EvacueeEvent::Changed;
}

EvacueeEvent EvacueeEditor::DestinationClick(double x, double y, Outcome& out) {
  Evacuee* ep = Current();
  if (ep == nullptr) return EvacueeEvent::Ignored;
  Evacuee& e = *ep;
  // The route goes on from the point after the chosen entry.
  const std::int32_t from = panel_.RouteIndex >= 0 ? std::min(panel_.RouteIndex + 1, e.RouteLast) : e.RouteLast;
  // A destination can follow only an intersection, never the start or its foot.
  if (from <= 1 || e.Route[Z(from)].Node <= 0) return EvacueeEvent::Ignored;
  const std::int32_t b = BuildingAt(model_, x, y);
  if (b == 0) {
    // A click on the mark of the intersection the route is at.
    const RoutePoint& at = e.Route[Z(from)];
    if (OnMark(at.X, at.Y, x, y)) TellNoExit(out);
    return EvacueeEvent::Ignored;
  }
  double cx = 0, cy = 0;
  BuildingCentre(model_, b, cx, cy);
  // The arrival snaps to a road at that intersection nearest the building's centre, including the
  // road the route arrived by.
  const RoadPoint f = NearestRoadPoint(model_, cx, cy, model_.Intersections[Z(e.Route[Z(from)].Node)].RoadList);
  if (f.Road == 0) return EvacueeEvent::Ignored;
  if (from != e.RouteLast) {
    CutBack(e, from);
    RebuildRouteList(e);
  }
  e.Route.push_back(RoutePoint{-b, f.Road, f.X, f.Y, kFalse});
  e.Route.push_back(RoutePoint{-b, f.Road, cx, cy, kFalse});
  // Adds two points, so for example RouteLast 3 becomes 5, which meets the 4-or-more rule for a
  // building ending.
  e.RouteLast += 2;
  panel_.Route.push_back(RouteStepText(e, e.RouteLast - 2));
  panel_.Route.push_back(RouteStepText(e, e.RouteLast - 1));
  SelectLastRouteEntry();
  panel_.SaveVisible = true;
  model_.SimState = SimStage::RouteToBuilding;
  out.Tell(
      "必要ならば到着点の位置を修正して、避難速度等の設定を行ってから\r\n保存して下さい。 "
      "経路を修正する場合は避難シミュレーション設定の\r\n経路の表示を変更して、交差点を選択して下さい。",
      kNext, NoticeIcon::Information);
  return EvacueeEvent::Changed;
}

EvacueeEvent EvacueeEditor::ChangeDestination(double x, double y) {
  Evacuee* ep = Current();
  if (ep == nullptr || !EndsAtBuilding(*ep)) return EvacueeEvent::Ignored;
  Evacuee& e = *ep;
  const std::int32_t b = BuildingAt(model_, x, y);
  if (b == 0) return EvacueeEvent::Ignored;
  double cx = 0, cy = 0;
  BuildingCentre(model_, b, cx, cy);
  // Unlike the first choice of a destination, a changed destination may not use the road the route
  // came in by.
  const RoadPoint f = NearestRoadPoint(model_, cx, cy, ArrivalRoads(e));
  if (f.Road == 0) return EvacueeEvent::Ignored;  // no road besides the one the route came by
  e.Route[Z(e.RouteLast)] = RoutePoint{-b, f.Road, cx, cy, kFalse};
  e.Route[Z(e.RouteLast - 1)] = RoutePoint{-b, f.Road, f.X, f.Y, kFalse};
  RebuildRouteList(e);
  panel_.NumbersEnabled = false;
  SelectLastRouteEntry();
  return EvacueeEvent::Changed;
}

EvacueeEvent EvacueeEditor::MouseMove(double x, double y) {
  Evacuee* e = Current();
  if (e == nullptr) return EvacueeEvent::Ignored;
  if (model_.SimState == SimStage::DraggingStart) {
    e->X = x;
    e->Y = y;
    const RoadPoint f = NearestRoadPointOnAnyRoad(model_, x, y);
    // The start and its foot are rewritten in place, so the rest of the route keeps its indices.
    e->Route[0] = RoutePoint{0, 0, x, y, kTrue};
    e->Route[1] = RoutePoint{0, f.Road, f.X, f.Y, kFalse};
    panel_.RouteText = RouteStepText(*e, 0);
    return EvacueeEvent::Changed;
  }
  if (model_.SimState == SimStage::DraggingArrival && EndsAtBuilding(*e)) {
    RoutePoint& arrival = e->Route[Z(e->RouteLast)];
    RoutePoint& roadPoint = e->Route[Z(e->RouteLast - 1)];
    arrival.X = x;
    arrival.Y = y;
    const RoadPoint f = NearestRoadPoint(model_, x, y, ArrivalRoads(*e));
    // When no other road exists, the arrival moves but keeps its old foot.
    if (f.Road != 0) {
      arrival.Road = roadPoint.Road = f.Road;
      roadPoint.X = f.X;
      roadPoint.Y = f.Y;
    }
    panel_.RouteText = RouteStepText(*e, e->RouteLast - 1);
    return EvacueeEvent::Changed;
  }
  return EvacueeEvent::Ignored;
}

EvacueeEvent EvacueeEditor::MouseUp(double x, double y) {
  Evacuee* e = Current();
  if (e == nullptr) return EvacueeEvent::Ignored;
  if (model_.SimState == SimStage::DraggingStart) {
    const std::int32_t b = BuildingAt(model_, x, y);
    // Dropping the start outside any building keeps the earlier building number.
    if (b != 0) {
      e->BuildingNo = b;
      panel_.BuildingText = std::to_string(b);
    }
    RebuildRouteList(*e);
    panel_.RouteIndex = 0;
    panel_.RouteText = panel_.Route.empty() ? std::string() : panel_.Route[0];
    model_.SimState = SimStage::RouteOpen;
    return EvacueeEvent::Changed;
  }
  if (model_.SimState == SimStage::DraggingArrival) {
    RebuildRouteList(*e);
    SelectLastRouteEntry();
    model_.SimState = SimStage::RouteToBuilding;
    return EvacueeEvent::Changed;
  }
  return EvacueeEvent::Ignored;
}

void EvacueeEditor::ChooseRouteEntry(std::int32_t s) {
  const Evacuee* e = Current();
  if (e == nullptr || s < 0 || s >= static_cast<std::int32_t>(panel_.Route.size())) return;
  panel_.RouteIndex = s;
  panel_.RouteText = panel_.Route[Z(s)];
  // Selecting any step but the last reopens the route for editing from that step. The last step
  // restores the stage that matches how the route ends.
  if (s + 1 != e->RouteLast)
    model_.SimState = SimStage::RouteOpen;
  else if (EndsAtBuilding(*e))
    model_.SimState = SimStage::RouteToBuilding;
  else
    model_.SimState =
        LeavesArea(model_, e->Route[Z(e->RouteLast)].Node) ? SimStage::RouteToOutside : SimStage::RouteOpen;
}

void EvacueeEditor::ChooseNumber(std::int32_t index) {
  // Switching evacuees mid-drag would move the wrong evacuee's start, so the switch is refused.
  if (panel_.Numbers.empty() || model_.SimState == SimStage::DraggingStart) return;
  if (index < 0 || index >= static_cast<std::int32_t>(panel_.Numbers.size())) return;
  panel_.NumberIndex = index;
  const Evacuee* e = Current();
  // The trailing new-evacuee entry clears the panel, with a start minute of 15, and waits for a
  // building click.
  if (e == nullptr) {
    ResetControls(15);
    model_.SimState = SimStage::PickBuilding;
    return;
  }
  panel_.BuildingText = std::to_string(e->BuildingNo);
  panel_.StartMinute = e->StartMinute;
  panel_.Speed = std::isfinite(e->SpeedKmh) ? common::FormatNumber(e->SpeedKmh) : "2";
  panel_.SettingsVisible = true;
  RebuildRouteList(*e);
  SelectLastRouteEntry();
  panel_.RouteVisible = true;
  panel_.SaveVisible = true;
  // A loaded route that does not end at a building is treated as ending outside, whatever its last
  // intersection is.
  model_.SimState = EndsAtBuilding(*e) ? SimStage::RouteToBuilding : SimStage::RouteToOutside;
}

Outcome EvacueeEditor::Save() {
  Outcome out;
  model_.SimState = SimStage::PickBuilding;
  if (Evacuee* e = Current()) {
    // Unparsable speed text falls back to 2 km/h. The start minute is narrowed to 16 bits.
    e->SpeedKmh = common::ParseNumberTrimmed(panel_.Speed).value_or(2);
    e->StartMinute = static_cast<std::int16_t>(panel_.StartMinute);
    e->RouteLengthM = RouteLengthMetres(*e, model_.PixelsPerMetre);
    e->Safe = kTrue;
  }
  panel_.NumbersEnabled = true;
  // When the saved evacuee used the trailing entry, a fresh new-evacuee entry is added, and the
  // selection moves to it.
  if (static_cast<std::int32_t>(panel_.Numbers.size()) == model_.EvacueeCount())
    panel_.Numbers.push_back(std::to_string(model_.EvacueeCount() + 1));
  panel_.NumberIndex = static_cast<std::int32_t>(panel_.Numbers.size()) - 1;
  ResetControls(1);
  model_.NewEvacueePending = false;
  out.Tell("避難者設定の保存が完了しました。", kNext, NoticeIcon::Information);
  return out;
}

Outcome EvacueeEditor::Delete() {
  Outcome out;
  if (panel_.Numbers.empty()) return out;
  out.Ask = Question{"設定中の避難者情報を削除してもいいですか？", kCaution, QuestionButtons::OkCancel,
                     NoticeIcon::Exclamation};
  waiting_ = Waiting::Delete;
  return out;
}

void EvacueeEditor::DeleteCurrent(Outcome& out) {
  if (panel_.Numbers.empty()) return;
  const std::int32_t i = panel_.NumberIndex + 1;
  if (Current() != nullptr) {
    // The evacuee table index equals the 1-based number, because slot 0 is a placeholder. The
    // trailing new-evacuee entry erases nothing.
    model_.Evacuees.erase(model_.Evacuees.begin() + i);
  }
  // Later evacuees move up one number; the list keeps one entry per evacuee and the new-evacuee entry.
  panel_.Numbers.clear();
  // Later evacuees move down one number. The rebuilt list ends again at the new-evacuee entry,
  // which becomes selected.
  for (std::int32_t k = 1; k <= model_.EvacueeCount() + 1; ++k) panel_.Numbers.push_back(std::to_string(k));
  panel_.NumberIndex = model_.EvacueeCount();
  model_.SimState = SimStage::PickBuilding;
  panel_.NumbersEnabled = true;
  ResetControls(5);
  model_.NewEvacueePending = false;
  out.Tell("避難者を設定する建物をクリックして下さい。", kNext, NoticeIcon::Information);
}

}  // namespace simulator
