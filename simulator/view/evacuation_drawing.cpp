// The drawing of the road network, the routes and the evacuees.
#include "simulator/view/evacuation_drawing.h"

#include <algorithm>
#include <vector>

#include "simulator/evacuation/evacuation.h"
#include "simulator/evacuation/evacuee_movement.h"

namespace simulator {

using common::Rgb;

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRoadColour{0, 255, 100};
constexpr Rgb kNodeColour{0, 180, 100};
constexpr Rgb kRouteColour{255, 100, 0};
constexpr Rgb kMarkColour{255, 0, 0};
constexpr Rgb kArrivalMark{255, 255, 0};
constexpr Rgb kSafeColour{0, 0, 255};
constexpr Rgb kDangerColour{255, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Turns a signed model index into a subscript for the model's vectors.
std::size_t Z(std::int32_t k) { return static_cast<std::size_t>(k); }

// Sizes of the marks on one picture.
struct Marks {
  // Defaults are those of the main map picture; only the two overview pictures change them in
  // MarksFor. Radii are in picture pixels and are not multiplied by scale again when drawn.
  double scale = 1;
  int lineWidth = 3;
  double nodeRadius = 7;
  double tokenRadius = 10;
  bool numbers = true;
  double textScale = 1;
};

// Overview marks follow the overview's scale, e.g. an inline overview at scale 0.25 gets nodes of
// radius 6 and tokens of 7.5. Only the inline overview drops the numbers, and only the overview
// window scales the text offsets.
Marks MarksFor(const Model& m, MapPicture picture) {
  Marks k;
  k.scale = PictureScale(m, picture);
  if (picture == MapPicture::InlineOverview) {
    k.lineWidth = 5;
    k.nodeRadius = 24 * k.scale;
    k.tokenRadius = 30 * k.scale;
    k.numbers = false;
  } else if (picture == MapPicture::OverviewWindow) {
    k.lineWidth = 5;
    k.nodeRadius = 16 * k.scale;
    k.tokenRadius = 20 * k.scale;
    k.textScale = k.scale;
  }
  return k;
}

// Draws roads, intersections and route lines through one canvas with one set of marks; it holds
// references, so the model, canvas and marks must outlive it, as they do in DrawRoad.
class RoadDrawer {
 public:
  RoadDrawer(const Model& m, MapCanvas& canvas, const Marks& marks) : m_(m), canvas_(canvas), k_(marks) {}

  void Road(std::int32_t r) {
    // Indexes that ValidRoad rejects draw nothing, so candidate lists may hold any value.
    if (!ValidRoad(m_, r)) return;
    const SimIntersection& a = m_.Intersections[Z(m_.Roads[Z(r)].StartNode)];
    const SimIntersection& b = m_.Intersections[Z(m_.Roads[Z(r)].EndNode)];
    canvas_.Line(a.X * k_.scale, a.Y * k_.scale, b.X * k_.scale, b.Y * k_.scale, kRoadColour, k_.lineWidth);
  }
  void RoadEnds(std::int32_t r) {
    if (!ValidRoad(m_, r)) return;
    // The end node goes first, so the start node's circle lies on top where the two overlap.
    Node(m_.Intersections[Z(m_.Roads[Z(r)].EndNode)], kNodeColour);
    Node(m_.Intersections[Z(m_.Roads[Z(r)].StartNode)], kNodeColour);
  }
  void Node(const SimIntersection& n, Rgb fill) { Mark(n.X, n.Y, fill); }
  void Mark(double x, double y, Rgb fill) { canvas_.Circle(x * k_.scale, y * k_.scale, k_.nodeRadius, fill, kBlack); }
  // Joins Route[0] through Route[RouteLast], one segment per step; a RouteLast of 0 or less draws
  // nothing.
  void RouteLines(const Evacuee& e) {
    for (std::int32_t k = 0; k < e.RouteLast; ++k) {
      const RoutePoint& a = e.Route[Z(k)];
      const RoutePoint& b = e.Route[Z(k + 1)];
      canvas_.Line(a.X * k_.scale, a.Y * k_.scale, b.X * k_.scale, b.Y * k_.scale, kRouteColour, k_.lineWidth);
    }
  }

 private:
  const Model& m_;
  MapCanvas& canvas_;
  const Marks& k_;
};

}  // namespace

void DrawRoad(const Model& model, MapCanvas& canvas, MapPicture picture, std::int32_t settingNumber,
              std::int32_t routeEntry) {
  if (model.IntersectionCount() < 1 || model.RoadCount() < 1) return;
  const Marks marks = MarksFor(model, picture);
  RoadDrawer draw(model, canvas, marks);
  const SimStage state = model.SimState;
  // While fires are set or a building is picked, the whole network is shown; intersections are
  // left off in heat-distance mode and where they are joined to evacuees.
  if (state == SimStage::FireSettings || state == SimStage::PickBuilding) {
    for (std::int32_t r = 1; r <= model.RoadCount(); ++r) draw.Road(r);
    if (model.HeatDistanceMode == kTrue) return;
    for (std::int32_t j = 1; j <= model.IntersectionCount() && Z(j) < model.Intersections.size(); ++j)
      if (model.Intersections[Z(j)].EvacueeConnection != kTrue) draw.Node(model.Intersections[Z(j)], kNodeColour);
    return;
  }
  // Route drawing needs a stage from RouteOpen to RouteToOutside in the enum's order, and an
  // existing evacuee with a route.
  if (state < SimStage::RouteOpen || state > SimStage::RouteToOutside) return;
  if (settingNumber < 1 || settingNumber > model.EvacueeCount() || Z(settingNumber) >= model.Evacuees.size()) return;
  const Evacuee& e = model.Evacuees[Z(settingNumber)];
  if (!HasRoute(e)) return;
  if (state == SimStage::RouteOpen) {
    // The candidates are the roads at the point after the chosen entry: with RouteLast 3, a
    // routeEntry of 5 clamps to 2 and picks Route[3]. At a node every road there is offered,
    // elsewhere only the point's road.
    const std::int32_t s = std::clamp(routeEntry, 0, e.RouteLast - 1);
    const RoutePoint& p = e.Route[Z(s + 1)];
    std::vector<std::int32_t> candidates;
    if (p.Node > 0 && Z(p.Node) < model.Intersections.size() && p.IsNode == kTrue)
      candidates = model.Intersections[Z(p.Node)].RoadList;
    else
      candidates = {p.Road};
    // Candidate roads go first, the route over them, node circles over both and the red mark last,
    // so the mark stays visible.
    for (std::int32_t r : candidates) draw.Road(r);
    draw.RouteLines(e);
    for (std::int32_t r : candidates) draw.RoadEnds(r);
    draw.Mark(p.X, p.Y, kMarkColour);
  } else if (state == SimStage::DraggingStart) {
    // Only the first leg from Route[0] to Route[1] is drawn, with the road of Route[1], so two
    // points are needed.
    if (e.Route.size() < 2) return;
    draw.Road(e.Route[1].Road);
    canvas.Line(e.Route[0].X * marks.scale, e.Route[0].Y * marks.scale, e.Route[1].X * marks.scale,
                e.Route[1].Y * marks.scale, kRouteColour, marks.lineWidth);
    draw.RoadEnds(e.Route[1].Road);
    draw.Mark(e.Route[1].X, e.Route[1].Y, kMarkColour);
  } else {
    // The remaining route stages show the whole route with the arrival point in yellow; while the
    // arrival is dragged, the point before it is marked red as well.
    draw.RouteLines(e);
    if (state == SimStage::DraggingArrival && e.RouteLast >= 1)
      draw.Mark(e.Route[Z(e.RouteLast - 1)].X, e.Route[Z(e.RouteLast - 1)].Y, kMarkColour);
    draw.Mark(e.Route[Z(e.RouteLast)].X, e.Route[Z(e.RouteLast)].Y, kArrivalMark);
  }
}

void DrawToken(const Model& model, MapCanvas& canvas, MapPicture picture, double fontPoints) {
  if (model.EvacueeCount() < 1) return;
  const Marks marks = MarksFor(model, picture);
  thread_local std::vector<TokenMark> tokens;  // kept for its room: drawn at every sub-step
  tokens.clear();
  for (std::int32_t i = 1; i <= model.EvacueeCount() && Z(i) < model.Evacuees.size(); ++i) {
    const Evacuee& e = model.Evacuees[Z(i)];
    TokenMark t;
    // Evacuees are numbered from 1, so the token for Evacuees[i] carries the number i.
    t.colour = e.Safe == kTrue ? kSafeColour : kDangerColour;
    t.x = e.X * marks.scale;
    t.y = e.Y * marks.scale;
    if (marks.numbers) {
      t.number = i;
      int digits = 1;
      // Counts decimal digits by dividing by ten: 123 gives 123, 12, 1 and so 3 digits. The text
      // shifts left a third of the font size per digit and up half of it, e.g. font 9 moves 123
      // left by 9 and up by 4.5.
      for (std::int32_t n = i; n >= 10; n /= 10) ++digits;
      t.numberX = t.x - fontPoints / 3 * digits * marks.textScale;
      t.numberY = t.y - fontPoints / 2 * marks.textScale;
    }
    tokens.push_back(t);
  }
  canvas.Tokens(tokens, marks.tokenRadius, kWhite, fontPoints);
}

}  // namespace simulator
