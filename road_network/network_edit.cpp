/*
 * Edits and reads the road network held in the DataStore: intersections, roads between them,
 * evacuee points, each with a link to a hidden connection node, and building centres. Every table
 * is 1-based, slot 0 is a placeholder, and each count names the last used slot. Deletions erase
 * entries and lower every reference above them, so indices stay dense. PickRoad and PickByColour
 * find what lies under the cursor, and the add, move and delete functions keep road angles and
 * evacuee connections in step. OpenNetwork reads the files in dependency order inside
 * store::OpenAndRead; ReadNetworkApart reads the same files into separate tables, and TakeNetwork
 * moves those tables in.
 */
#include "road_network/network_edit.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <new>
#include <numbers>
#include <system_error>
#include <utility>
#include <vector>

#include "petri/net_model.h"
#include "store/data_files.h"
#include "store/network_files.h"
#include "store/opening.h"

namespace road_network {

namespace fs = std::filesystem;
using common::DataFileCode;

namespace {

// Distance from an image edge within which a new intersection counts as connected to the outside.
constexpr double kBorder = 10;
// Half-width of the band around a road's line that a click hits.
constexpr double kRoadBand = 8;
// Half-size of the square around an evacuee point that a click must fall in.
constexpr double kEvacueeBox = 7;
constexpr double kNodeBox = 8;
// Starting "best" distance, larger than any distance on an image.
constexpr double kFarAway = 99999999;

// Index 0, used for "no node", is never valid.
bool ValidNode(const store::DataStore& s, std::int32_t n) { return n >= 1 && n <= s.IntersectionCount; }

bool ValidRoad(const store::DataStore& s, std::int32_t r) {
  // Both ends must be valid so that geometry code can index Intersections without checks.
  return r >= 1 && r <= s.RoadCount && ValidNode(s, s.Roads[r].StartNode) && ValidNode(s, s.Roads[r].EndNode);
}

void RoadAngle(store::DataStore& s, std::int32_t r) {
  if (ValidRoad(s, r)) s.Roads[r].Angle = petri::ElementDirectionAngle(s, 1, s.Roads[r].StartNode, s.Roads[r].EndNode);
}

template <class T>
void EraseAt(common::Table<T>& table, std::int32_t k) {
  // Slot 0 is the placeholder, so erasing slot k moves every later entry down one index.
  table.erase(table.begin() + k);
}

// Lowers a node reference above the removed node n; a reference to n itself
// (a second point sharing the node, in a hand-edited file) becomes 0 rather
// than name the node that moves into its place.
void Renumber(std::int32_t& ref, std::int32_t n) {
  if (ref == n) {
    ref = 0;
  } else if (ref > n) {
    --ref;
  }
}

// Removes intersection n, lowering every reference above it.
void RemoveNode(store::DataStore& s, std::int32_t n) {
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) Renumber(s.EvacueePoints[k].ConnectionNode, n);
  for (std::int32_t k = 1; k <= s.EvacueeLinkCount(); ++k) Renumber(s.EvacueeLinks[k].EndNode, n);
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    // Road ends equal to n are left alone; n is removed only once no road ends there.
    if (s.Roads[r].StartNode > n) --s.Roads[r].StartNode;
    if (s.Roads[r].EndNode > n) --s.Roads[r].EndNode;
  }
  EraseAt(s.Intersections, n);
  --s.IntersectionCount;
}

void DeleteRoad(store::DataStore& s, std::int32_t r) {
  // Deleting the only road resets the table to its placeholder and detaches every evacuee point.
  if (s.RoadCount == 1) {
    s.Roads.assign(1, store::EditorRoad{});
    s.RoadCount = 0;
    for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) s.EvacueePoints[k].ConnectedRoad = 0;
    return;
  }
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) {
    auto& road = s.EvacueePoints[k].ConnectedRoad;
    if (road == r) {
      road = 0;
    } else if (road > r) {
      --road;
    }
  }
  EraseAt(s.Roads, r);
  --s.RoadCount;
}

void DeleteEvacuee(store::DataStore& s, std::int32_t p) {
  const std::int32_t n = s.EvacueePoints[p].ConnectionNode;
  // Only a hidden node that no road uses goes with its point; a reference to a
  // road intersection (a hand-edited file) is merely dropped.
  bool removeNode = ValidNode(s, n) && s.Intersections[n].EvacueeConnection != 0;
  for (std::int32_t r = 1; removeNode && r <= s.RoadCount; ++r)
    if (s.Roads[r].StartNode == n || s.Roads[r].EndNode == n) removeNode = false;
  // A point that has no link (fewer links than points) loses only the point. Later links are
  // renumbered so that each link's StartNode stays the index of its point; for example, deleting
  // point 2 of 4 moves link 3 to slot 2 with StartNode 2.
  if (p <= s.EvacueeLinkCount()) {
    EraseAt(s.EvacueeLinks, p);
    for (std::int32_t k = p; k <= s.EvacueeLinkCount(); ++k) s.EvacueeLinks[k].StartNode = k;
  }
  EraseAt(s.EvacueePoints, p);
  --s.EvacueePointCount;
  // The node goes last, so RemoveNode renumbers the connection nodes of the points that remain.
  if (removeNode) RemoveNode(s, n);
}

void DeleteIntersection(store::DataStore& s, std::int32_t n) {
  // Roads are collected in ascending order, which the reverse erase below relies on.
  std::vector<std::int32_t> roadsAtNode;
  for (std::int32_t r = 1; r <= s.RoadCount; ++r)
    if (s.Roads[r].StartNode == n || s.Roads[r].EndNode == n) roadsAtNode.push_back(r);
  // With only one intersection left, the whole network is emptied at once.
  if (s.IntersectionCount == 1) {
    s.Intersections.assign(1, store::EditorIntersection{});
    s.IntersectionCount = 0;
    s.Roads.assign(1, store::EditorRoad{});
    s.RoadCount = 0;
    // The links stay, one per evacuee point, without a node.
    for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) {
      s.EvacueePoints[k].ConnectedRoad = 0;
      s.EvacueePoints[k].ConnectionNode = 0;
    }
    for (std::int32_t k = 1; k <= s.EvacueeLinkCount(); ++k) s.EvacueeLinks[k].EndNode = 0;
    return;
  }
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) {
    auto& e = s.EvacueePoints[k];
    // A point on a removed road is detached; any other point's road drops by the number of removed
    // roads below it. For example, if roads 2 and 5 are removed, a point on road 7 moves to road
    // 5.
    if (std::find(roadsAtNode.begin(), roadsAtNode.end(), e.ConnectedRoad) != roadsAtNode.end()) {
      e.ConnectedRoad = 0;
    } else {
      e.ConnectedRoad -= static_cast<std::int32_t>(
          std::count_if(roadsAtNode.begin(), roadsAtNode.end(), [&](std::int32_t r) { return r < e.ConnectedRoad; }));
    }
  }
  // Erasing from the highest index down keeps the lower indices valid.
  for (auto it = roadsAtNode.rbegin(); it != roadsAtNode.rend(); ++it) EraseAt(s.Roads, *it);
  s.RoadCount -= static_cast<std::int32_t>(roadsAtNode.size());
  // The node is removed only after its roads, so no road still names it.
  RemoveNode(s, n);
}

void ClearRoads(store::DataStore& s) {
  s.RoadCount = 0;
  s.Roads.assign(1, store::EditorRoad{});
}

void ClearEvacuees(store::DataStore& s) {
  s.EvacueePointCount = 0;
  s.EvacueePoints.assign(1, store::EvacueePoint{});
  s.EvacueeLinks.assign(1, store::EvacueeLink{});
}

}  // namespace

void ClearNetwork(store::DataStore& s) {
  s.IntersectionCount = 0;
  s.Intersections.assign(1, store::EditorIntersection{});
  ClearRoads(s);
  ClearEvacuees(s);
}

void ComputeBuildingCentres(store::DataStore& s) {
  // Tables of at least one slot, even for a negative BuildingCount.
  const auto n = static_cast<std::size_t>(std::max(s.BuildingCount, 0)) + 1;
  s.BuildingCentreX.assign(n, 0);
  s.BuildingCentreY.assign(n, 0);
  s.BuildingInView.assign(n, 0);
  for (std::int32_t b = 1; b <= s.BuildingCount; ++b) {
    const int count = s.BuildingVertexCount[b];
    // A building with no vertices keeps the centre 0,0.
    if (count < 1) continue;
    double sx = 0, sy = 0;
    // The centre is the mean of the vertices, not the area centroid; for the square
    // (0,0),(10,0),(10,10),(0,10) it is (5,5).
    for (int v = 1; v <= count; ++v) sx += s.BuildingX[b][v], sy += s.BuildingY[b][v];
    s.BuildingCentreX[b] = sx / count;
    s.BuildingCentreY[b] = sy / count;
  }
}

bool IsNearImageBorder(double x, double y, const ImageSize& image) {
  // For an image 640 wide, x counts as near the border when it is at most 10 or at least 630.
  return x <= kBorder || x >= image.width - kBorder || y <= kBorder || y >= image.height - kBorder;
}

// True when roads exist but no road-bearing, non-evacuee intersection is marked as connected to
// the outside; with no roads it is false.
bool LacksBorderExit(const store::DataStore& s) {
  if (s.RoadCount <= 0) return false;
  for (std::int32_t n = 1; n <= s.IntersectionCount; ++n) {
    const auto& node = s.Intersections[n];
    if (node.OutsideConnection != 0 && node.EvacueeConnection == 0 && RoadsAt(s, n) > 0) return false;
  }
  return true;
}

std::int32_t PickRoad(const store::DataStore& s, double x, double y) {
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    if (!ValidRoad(s, r)) continue;
    const auto& a = s.Intersections[s.Roads[r].StartNode];
    const auto& b = s.Intersections[s.Roads[r].EndNode];
    bool hit = false;
    // A vertical road: a band around its x, between the y values of its ends.
    if (a.X == b.X) {
      hit = x >= a.X - kRoadBand && x <= a.X + kRoadBand && y >= std::min(a.Y, b.Y) && y <= std::max(a.Y, b.Y);
    } else if (a.Y == b.Y) {
      hit = x >= std::min(a.X, b.X) && x <= std::max(a.X, b.X) && y >= a.Y - kRoadBand && y <= a.Y + kRoadBand;
    } else {
      const double dx = a.X - b.X, dy = a.Y - b.Y;
      // A road steeper than 45° is tested across a horizontal band around the line's x at the
      // cursor's y; a flatter one across a vertical band. For a road from (0,0) to (10,20) and a
      // click at (6,10), xl = 5, and 6 lies within 5 ± 8, so the road is hit.
      if (dy * dy >= dx * dx) {
        const auto& p1 = a.Y >= b.Y ? b : a;
        const auto& p2 = a.Y >= b.Y ? a : b;
        const double xl = p1.X + (p1.X - p2.X) / (p1.Y - p2.Y) * (y - p1.Y);
        hit = y >= p1.Y && y <= p2.Y && x >= xl - kRoadBand && x <= xl + kRoadBand;
      } else {
        const auto& p1 = a.X >= b.X ? b : a;
        const auto& p2 = a.X >= b.X ? a : b;
        const double yl = p1.Y + (p1.Y - p2.Y) / (p1.X - p2.X) * (x - p1.X);
        hit = x >= p1.X && x <= p2.X && y >= yl - kRoadBand && y <= yl + kRoadBand;
      }
    }
    // The first road hit, in table order, wins, not the nearest one.
    if (hit) return r;
  }
  return 0;
}

void PickByColour(const store::DataStore& s, Selection& sel, Mode mode, std::optional<common::Rgb> colour, Point p) {
  std::optional<common::Rgb> c = colour;
  // A press on the selection colour is read as the colour of the last selected kind, so an already
  // selected node or point can be picked again; after a road it stays unmatched and falls to
  // PickRoad.
  if (c == kSelectionColour) {
    if (sel.LastSelectedKind == kAxes) c = kEvacueeColour;
    if (sel.LastSelectedKind == kNode) c = kIntersectionColour;
  }
  auto nearest = [&](auto&& candidates, std::int32_t count, double box, auto&& eligible) {
    std::int32_t found = 0;
    double best = kFarAway;
    for (std::int32_t k = 1; k <= count; ++k) {
      const auto& rec = candidates[k];
      // The square test comes before the distance, and items that are not eligible are skipped.
      if (!eligible(rec) || rec.X < p.x - box || rec.X > p.x + box || rec.Y < p.y - box || rec.Y > p.y + box) continue;
      const double d = std::hypot(rec.X - p.x, rec.Y - p.y);
      // Strict < keeps the lowest index among equally near items.
      if (d < best) best = d, found = k;
    }
    return found;
  };
  if (c == kEvacueeColour) {
    // In road mode, presses that do not hit a node select nothing.
    if (mode == kCreateRoad) return;
    const std::int32_t k = nearest(s.EvacueePoints, s.EvacueePointCount, kEvacueeBox,
                                   [](const store::EvacueePoint& e) { return e.InView != 0; });
    if (k != 0) sel.SelectedKind = kAxes, sel.SelectedIndex = k;
  } else if (c == kIntersectionColour) {
    // Hidden evacuee connection nodes are never picked as intersections.
    const std::int32_t k =
        nearest(s.Intersections, s.IntersectionCount, kNodeBox,
                [](const store::EditorIntersection& n) { return n.EvacueeConnection == 0 && n.InView != 0; });
    if (k != 0) sel.SelectedKind = kNode, sel.SelectedIndex = k;
  } else {
    if (mode == kCreateRoad) return;
    const std::int32_t r = PickRoad(s, p.x, p.y);
    if (r > 0) sel.SelectedKind = kLink, sel.SelectedIndex = r;
  }
}

void ConnectEvacueeToRoad(store::DataStore& s, std::int32_t k) {
  if (s.EvacueePointCount == 0 || s.RoadCount == 0 || k < 1 || k > s.EvacueePointCount) return;
  auto& point = s.EvacueePoints[k];
  double best = kFarAway;
  Point foot;
  bool found = false;
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    if (!ValidRoad(s, r)) continue;
    const auto& a = s.Intersections[s.Roads[r].StartNode];
    const auto& b = s.Intersections[s.Roads[r].EndNode];
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double length2 = dx * dx + dy * dy;
    // t is the projection of the point onto the road, clamped so that the foot lies on the
    // segment; a zero-length road gives its start. For a=(0,0), b=(10,0) and the point (4,3):
    // t=0.4, the foot is (4,0) and d=3.
    double t = length2 > 0 ? -((a.Y - point.Y) * dy + (a.X - point.X) * dx) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const Point f{a.X + t * dx, a.Y + t * dy};
    const double d = std::hypot(point.X - f.x, point.Y - f.y);
    // Strict < keeps the lowest-numbered road among equally near ones.
    if (d < best) {
      best = d;
      point.ConnectedRoad = r;
      foot = f;
      found = true;
    }
  }
  // ConnectedRoad is set even when the point has no link.
  if (!found || k > s.EvacueeLinkCount()) return;
  auto& link = s.EvacueeLinks[k];
  const double dx = foot.x - point.X, dy = foot.y - point.Y;
  if (dx != 0) {
    // atan alone covers only half the circle; adding π when dx<0 gives the full direction. For
    // dx=-1 and dy=1 this gives -π/4+π = 3π/4.
    link.Angle = std::atan(dy / dx) + (dx < 0 ? std::numbers::pi : 0);
  } else {
    link.Angle = dy >= 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
  }
  // Only a hidden connection node follows its point: a link naming an
  // intersection of the road network (a hand-edited file) leaves it in place.
  const std::int32_t n = link.EndNode;
  if (ValidNode(s, n) && s.Intersections[n].EvacueeConnection != 0) {
    s.Intersections[n].X = foot.x;
    s.Intersections[n].Y = foot.y;
  }
}

std::int32_t AddIntersection(store::DataStore& s, Point p, const ImageSize& image) {
  store::EditorIntersection n;
  n.X = p.x;
  n.Y = p.y;
  n.InView = store::kTrue;
  n.EvacueeConnection = store::kFalse;
  n.OutsideConnection = IsNearImageBorder(p.x, p.y, image) ? store::kTrue : store::kFalse;
  // Resizing to count+1 drops anything past the count, so the new node lands at slot count+1.
  s.Intersections.resize(static_cast<std::size_t>(s.IntersectionCount) + 1);
  s.Intersections.push_back(n);
  return ++s.IntersectionCount;
}

std::int32_t InsertIntersection(store::DataStore& s, std::int32_t r, Point p, const ImageSize& image) {
  const std::int32_t n = AddIntersection(s, p, image);
  // For an invalid r the node is added on its own.
  if (r < 1 || r > s.RoadCount) return n;
  const std::int32_t end = s.Roads[r].EndNode;
  // The road is split: road r from 1 to 2, cut by new node 9, becomes 1→9, plus a new road 9→2.
  s.Roads[r].EndNode = n;
  RoadAngle(s, r);
  AddRoad(s, n, end);
  return n;
}

std::int32_t AddRoad(store::DataStore& s, std::int32_t a, std::int32_t b) {
  store::EditorRoad road;
  road.StartNode = a;
  road.EndNode = b;
  s.Roads.resize(static_cast<std::size_t>(s.RoadCount) + 1);
  s.Roads.push_back(road);
  ++s.RoadCount;
  RoadAngle(s, s.RoadCount);
  return s.RoadCount;
}

// Either end matching counts; a road with both ends at n counts once.
std::int32_t RoadsAt(const store::DataStore& s, std::int32_t n) {
  std::int32_t count = 0;
  for (std::int32_t r = 1; r <= s.RoadCount; ++r)
    if (s.Roads[r].StartNode == n || s.Roads[r].EndNode == n) ++count;
  return count;
}

// Direction is ignored: a→b and b→a both count as joining.
bool RoadJoins(const store::DataStore& s, std::int32_t a, std::int32_t b) {
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    const auto& road = s.Roads[r];
    if ((road.StartNode == a && road.EndNode == b) || (road.StartNode == b && road.EndNode == a)) return true;
  }
  return false;
}

std::int32_t AddEvacueePoint(store::DataStore& s, Point p, std::int32_t buildingNo, bool outside) {
  store::EvacueePoint e;
  e.X = p.x;
  e.Y = p.y;
  e.BuildingNo = buildingNo;
  e.InView = store::kTrue;
  s.EvacueePoints.resize(static_cast<std::size_t>(s.EvacueePointCount) + 1);
  s.EvacueePoints.push_back(e);
  const std::int32_t k = ++s.EvacueePointCount;
  // Every point has its link, so link k stays the link of point k.
  store::EvacueeLink link;
  link.StartNode = k;
  // A hidden connection node is made only when the network has intersections and roads; otherwise
  // the link gets no connection node.
  if (s.IntersectionCount > 0 && s.RoadCount > 0) {
    store::EditorIntersection node;
    node.X = p.x;
    node.Y = p.y;
    node.InView = store::kTrue;
    node.OutsideConnection = outside ? store::kTrue : store::kFalse;
    node.EvacueeConnection = store::kTrue;
    s.Intersections.resize(static_cast<std::size_t>(s.IntersectionCount) + 1);
    s.Intersections.push_back(node);
    link.EndNode = ++s.IntersectionCount;
    s.EvacueePoints[k].ConnectionNode = link.EndNode;
  }
  s.EvacueeLinks.resize(static_cast<std::size_t>(s.EvacueeLinkCount()) + 1);
  s.EvacueeLinks.push_back(link);
  // Attaches the point to its nearest road and moves its hidden node to the foot on that road.
  ConnectEvacueeToRoad(s, k);
  return k;
}

// Returns the screen state to set: 2 after moving a node, 4 after moving a point, 0 when nothing
// moved.
int MoveSelected(store::DataStore& s, const Selection& sel, Point p) {
  const std::int32_t k = sel.SelectedIndex;
  if (sel.SelectedKind == kNode && ValidNode(s, k)) {
    s.Intersections[k].X = p.x;
    s.Intersections[k].Y = p.y;
    // Every road ending at the node gets its angle recomputed.
    for (std::int32_t r = 1; r <= s.RoadCount; ++r)
      if (s.Roads[r].StartNode == k || s.Roads[r].EndNode == k) RoadAngle(s, r);
    return 2;
  }
  if (sel.SelectedKind == kAxes && k >= 1 && k <= s.EvacueePointCount) {
    s.EvacueePoints[k].X = p.x;
    s.EvacueePoints[k].Y = p.y;
    ConnectEvacueeToRoad(s, k);
    return 4;
  }
  return 0;
}

void RebuildRoadLists(store::DataStore& s) {
  for (std::int32_t n = 1; n <= s.IntersectionCount; ++n) {
    // Slot 0 of each RoadList is a placeholder; a road with both ends at one node is listed there
    // twice.
    s.Intersections[n].RoadList.assign(1, 0);
  }
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    for (std::int32_t n : {s.Roads[r].StartNode, s.Roads[r].EndNode}) {
      if (!ValidNode(s, n)) continue;
      s.Intersections[n].RoadList.push_back(r);
    }
  }
}

void DeleteSelectedShape(store::DataStore& s, Selection& sel) {
  const std::int32_t k = sel.SelectedIndex;
  if (sel.SelectedKind == kLink && k >= 1 && k <= s.RoadCount) {
    DeleteRoad(s, k);
  } else if (sel.SelectedKind == kAxes && k >= 1 && k <= s.EvacueePointCount) {
    DeleteEvacuee(s, k);
  } else if (sel.SelectedKind == kNode && ValidNode(s, k)) {
    DeleteIntersection(s, k);
  }
  // Once the network still has roads, the road lists are rebuilt and detached points reattach to
  // their nearest road.
  if (s.IntersectionCount > 0 && s.RoadCount > 0) {
    RebuildRoadLists(s);
    if (s.EvacueePointCount > 0) {
      for (std::int32_t p = 1; p <= s.EvacueePointCount; ++p)
        if (s.EvacueePoints[p].ConnectedRoad == 0) ConnectEvacueeToRoad(s, p);
    }
  }
  sel.ClearSelected();
}

void DeleteAllEvacuees(store::DataStore& s, Selection& sel) {
  // The same as deleting the points one by one from the highest number, in
  // one pass: every hidden node that belongs to a point and ends no road goes,
  // the road ends are renumbered, and the road lists are rebuilt once.
  const auto nodes = static_cast<std::size_t>(s.IntersectionCount) + 1;
  // Marks every node that ends some road; those nodes are never removed here.
  std::vector<bool> roadEnd(nodes, false);
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    for (std::int32_t n : {s.Roads[r].StartNode, s.Roads[r].EndNode})
      if (ValidNode(s, n)) roadEnd[static_cast<std::size_t>(n)] = true;
  }
  std::vector<bool> removed(nodes, false);
  bool any = false;
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) {
    const std::int32_t n = s.EvacueePoints[k].ConnectionNode;
    if (ValidNode(s, n) && s.Intersections[n].EvacueeConnection != 0 && !roadEnd[static_cast<std::size_t>(n)])
      removed[static_cast<std::size_t>(n)] = any = true;
  }
  if (any) {
    // Maps old node indices to new ones, with removed nodes mapping to 0. For example, removing 2
    // and 4 out of 5 maps 1→1, 3→2 and 5→3.
    std::vector<std::int32_t> renumbered(nodes, 0);
    common::Table<store::EditorIntersection> kept(1);
    for (std::int32_t n = 1; n <= s.IntersectionCount; ++n) {
      if (removed[static_cast<std::size_t>(n)]) continue;
      kept.push_back(std::move(s.Intersections[n]));
      renumbered[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(kept.size()) - 1;
    }
    for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
      auto& road = s.Roads[r];
      // Road ends that are not valid keep their value.
      if (ValidNode(s, road.StartNode)) road.StartNode = renumbered[static_cast<std::size_t>(road.StartNode)];
      if (ValidNode(s, road.EndNode)) road.EndNode = renumbered[static_cast<std::size_t>(road.EndNode)];
    }
    s.Intersections = std::move(kept);
    s.IntersectionCount = static_cast<std::int32_t>(s.Intersections.size()) - 1;
  }
  s.EvacueePointCount = 0;
  s.EvacueePoints.assign(1, store::EvacueePoint{});
  s.EvacueeLinks.assign(1, store::EvacueeLink{});
  // With an empty network the road lists are left as they are.
  if (s.IntersectionCount > 0 && s.RoadCount > 0) RebuildRoadLists(s);
  sel.ClearSelected();
}

common::Outcome OfferEvacueesOnAllBuildings(bool deleteAll) {
  return common::Asking(
      deleteAll ? "避難者を全て削除してかまいませんか" : "全ての建物に避難者を設置してかまいませんか？", "確認",
      common::QuestionButtons::OkCancel, common::NoticeIcon::Question);
}

void PlaceEvacueesOnAllBuildings(store::DataStore& s, Selection& sel) {
  DeleteAllEvacuees(s, sel);
  // Centres are recomputed when their table size no longer matches the building count.
  if (s.BuildingCentreX.size() != static_cast<std::size_t>(s.BuildingCount) + 1) ComputeBuildingCentres(s);
  for (std::int32_t b = 1; b <= s.BuildingCount; ++b)
    AddEvacueePoint(s, Point{s.BuildingCentreX[b], s.BuildingCentreY[b]}, b, false);
}

namespace {

// The reading of the network's files, within the state's opening.
void ReadHeldNetworkFiles(store::DataStore& s, OpenResult& result, bool& buildingsFailed) {
  // Anything at a file's path counts as there: a folder, a pipe or a link
  // that leads nowhere goes to the store's reader, which says what it is.
  auto exists = [&](DataFileCode code) {
    std::error_code ec;
    return fs::symlink_status(store::DataFilePath(s.StateFolder, code), ec).type() != fs::file_type::not_found;
  };
  // A failed load records the reader's message as the problem and stops that chain of files.
  auto load = [&](DataFileCode code) {
    try {
      store::LoadDataFile(s, code);
      return true;
    } catch (const store::DataFileError& e) {
      result.problem = platform::ExceptionText(e);
      return false;
    }
  };
  // The set checks: a file that does not fit the ones read before it is
  // refused like a file that cannot be read, and its table stays empty.
  auto fits = [&](auto&& check, auto&& clear) {
    try {
      check();
      return true;
    } catch (const store::DataFileError& e) {
      result.problem = platform::ExceptionText(e);
      clear();
      return false;
    }
  };
  // The buildings file is optional; without it there are zero buildings.
  if (exists(DataFileCode::File_Buildings)) {
    result.buildingsRead = load(DataFileCode::File_Buildings);
    buildingsFailed = !result.buildingsRead;
  } else {
    s.SizeBuildings(0);
  }
  // The network and the net are emptied before reading, so whatever is not read stays empty.
  ComputeBuildingCentres(s);
  ClearNetwork(s);
  petri::ClearNet(s);
  // A missing file leaves its table and the following ones empty; a later
  // file that holds records needing it is refused rather than dropped unsaid.
  auto missing = [&](DataFileCode code) { fits([&] { store::CheckNothingNeeds(s.StateFolder, code); }, [] {}); };
  // Files are read in the order intersections, roads, evacuees; the first one that is missing or
  // failing stops the rest.
  if (!exists(DataFileCode::File_Intersections)) {
    missing(DataFileCode::File_Intersections);
    return;
  }
  if (!load(DataFileCode::File_Intersections)) return;
  if (!exists(DataFileCode::File_Roads)) {
    missing(DataFileCode::File_Roads);
    return;
  }
  if (!load(DataFileCode::File_Roads)) return;
  // Roads whose ends do not fit the intersections read are refused and cleared.
  if (!fits([&] { store::CheckRoadEnds(s.StateFolder, s.Intersections, s.IntersectionCount, s.Roads, s.RoadCount); },
            [&] { ClearRoads(s); }))
    return;
  result.roadsRead = true;
  // Road angles are computed from node positions after reading.
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) RoadAngle(s, r);
  if (!exists(DataFileCode::File_Evacuees)) return;
  if (!load(DataFileCode::File_Evacuees)) return;
  if (!fits(
          [&] {
            store::CheckEvacueeLinks(s.StateFolder, s.Intersections, s.IntersectionCount, s.RoadCount, s.EvacueePoints,
                                     s.EvacueePointCount);
          },
          [&] { ClearEvacuees(s); }))
    return;
  // Links are rebuilt from the points, one per point: link k goes from point k to that point's
  // connection node.
  s.EvacueeLinks.assign(static_cast<std::size_t>(s.EvacueePointCount) + 1, store::EvacueeLink{});
  for (std::int32_t k = 1; k <= s.EvacueePointCount; ++k) {
    auto& link = s.EvacueeLinks[k];
    link.StartNode = k;
    link.EndNode = s.EvacueePoints[k].ConnectionNode;
    // Only a link with a valid node gets an angle.
    if (ValidNode(s, link.EndNode)) link.Angle = petri::ElementDirectionAngle(s, 3, k, link.EndNode);
  }
}

void ReadNetworkFiles(store::DataStore& s, OpenResult& result, bool& buildingsFailed) {
  // Saves and rebuilds that were interrupted are finished (or undone) before
  // anything is read. Running out of memory is reported by the caller, after
  // the leftovers it comes with.
  std::exception_ptr outOfMemory;
  store::OpenedRead opened = store::OpenAndRead(s.StateFolder, [&] {
    try {
      ReadHeldNetworkFiles(s, result, buildingsFailed);
    } catch (const std::bad_alloc&) {
      // Out-of-memory is caught inside the callback so that OpenAndRead's notes are still recorded
      // before it is rethrown.
      outOfMemory = std::current_exception();
    }
  });
  result.notes.Add(opened.notes);
  if (outOfMemory) std::rethrow_exception(outOfMemory);
  // When the folder is busy, the tables are emptied as they would be before a read.
  if (opened.busy) {
    // Another program is saving: nothing is read.
    result.problem = std::move(opened.busy);
    ComputeBuildingCentres(s);
    ClearNetwork(s);
    petri::ClearNet(s);
  }
}

}  // namespace

OpenResult OpenNetwork(store::DataStore& s) {
  OpenResult result;
  try {
    bool buildingsFailed = false;
    ReadNetworkFiles(s, result, buildingsFailed);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the readers (the building centres, the links):
    // the network is left empty and the user told, as for a file too large.
    ClearNetwork(s);
    petri::ClearNet(s);
    result.roadsRead = false;
    // The message is shown in place of any problem a reader reported.
    result.problem = "メモリが足りないため道路ネットワークを読み込めません（ファイルが大きすぎるか壊れています）";
  }
  return result;
}

NetworkReadApart ReadNetworkApart(const store::DataStore& s) {
  NetworkReadApart read;
  store::DataStore& t = read.tables;
  // Only names, paths and settings are copied; the files are read into fresh tables, so `s` stays
  // untouched.
  t.StatusFilePath = s.StatusFilePath;
  t.BaseFolder = s.BaseFolder;
  t.StateFolder = s.StateFolder;
  t.DataName = s.DataName;
  t.StateName = s.StateName;
  t.ImageType = s.ImageType;
  t.CurrentStep = s.CurrentStep;
  t.FurthestStep = s.FurthestStep;
  t.PixelsPerMetre = s.PixelsPerMetre;
  t.BackgroundPath = s.BackgroundPath;
  try {
    ReadNetworkFiles(t, read.result, read.readAgain);
  } catch (const std::bad_alloc&) {
    // When memory runs out, TakeNetwork reads the files again straight into the store.
    read.readAgain = true;
  }
  return read;
}

OpenResult TakeNetwork(store::DataStore& s, NetworkReadApart&& read) {
  // readAgain is also set when the buildings file failed, since ReadNetworkFiles received it as
  // buildingsFailed.
  if (read.readAgain) {
    // What the first reading met is handed on with what the second meets,
    // each leftover once.
    OpenResult again = OpenNetwork(s);
    // The notes of the first reading come first, then those of the second.
    read.result.notes.Add(again.notes);
    again.notes = std::move(read.result.notes);
    return again;
  }
  // Everything ReadNetworkFiles sets: the buildings and their centres, the
  // network, and the net it empties.
  store::DataStore& t = read.tables;
  s.BuildingCount = t.BuildingCount;
  s.BuildingVertexCount = std::move(t.BuildingVertexCount);
  s.BuildingX = std::move(t.BuildingX);
  s.BuildingY = std::move(t.BuildingY);
  s.BuildingClass = std::move(t.BuildingClass);
  s.BuildingCentreX = std::move(t.BuildingCentreX);
  s.BuildingCentreY = std::move(t.BuildingCentreY);
  s.BuildingInView = std::move(t.BuildingInView);
  s.IntersectionCount = t.IntersectionCount;
  s.Intersections = std::move(t.Intersections);
  s.RoadCount = t.RoadCount;
  s.Roads = std::move(t.Roads);
  s.EvacueePointCount = t.EvacueePointCount;
  s.EvacueePoints = std::move(t.EvacueePoints);
  s.EvacueeLinks = std::move(t.EvacueeLinks);
  // The net is emptied, as ReadNetworkFiles does when reading in place.
  petri::ClearNet(s);
  return std::move(read.result);
}

int InitialScreenState(const store::DataStore& s) {
  // No intersections gives 0, intersections without roads gives 1, and with roads the result is 7
  // when the net has places, else 5.
  if (s.IntersectionCount == 0) return 0;
  if (s.RoadCount == 0) return 1;
  return s.PlaceCount > 0 ? 7 : 5;
}

}  // namespace road_network
