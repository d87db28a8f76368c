/*
 * Builds and measures the numbered tables of a Petri net, whose places, transitions and arcs count
 * from index 1 with element 0 kept as an unused slot. Create_PLACE and Create_TRAN append one
 * element each. Create_ARK derives an arc's ends and arrow head from the centres of the elements
 * it joins, so it must run, or RecomputeArcs must, after those elements are placed. The direction
 * functions read intersections, evacuee points or places and return angles in either a standard or
 * a screen convention.
 */
#include "petri/net_model.h"

#include <cmath>
#include <string>

#include "common/vb.h"

namespace petri {

std::int32_t Round32(double x) { return common::CLng(x); }

void ClearNet(store::PetriNet& net) {
  net.PlaceCount = 0;
  net.Places.assign(1, store::Place{});
  net.TransitionCount = 0;
  net.Transitions.assign(1, store::Transition{});
  net.ArcCount = 0;
  net.Arcs.assign(1, store::Arc{});
}

namespace {

// Grows the table by one numbered element reset to T{}: count 2 with size 3 becomes count 3, size
// 4, element 3 blank; entries past count + 1 are dropped.
template <class T>
void Append(std::vector<T>& table, std::int32_t& count) {
  if (table.empty()) table.resize(1);
  ++count;
  table.resize(static_cast<std::size_t>(count) + 1);
  table[static_cast<std::size_t>(count)] = T{};
}

// The standard direction from (x1, y1) to (x2, y2), y downward.
double StandardAngle(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  // atan gives (-pi/2, pi/2), and adding pi for a leftward step gives (-pi/2, 3pi/2]: from (0, 0)
  // to (-1, 1), -pi/4 becomes 3pi/4.
  if (dx != 0) {
    double a = std::atan(dy / dx);
    if (dx < 0) a += kPi;
    return a;
  }
  // A vertical step, or none at all, gives pi/2 downward and 3pi/2 upward.
  return dy >= 0 ? kPi / 2 : 3 * kPi / 2;
}

}  // namespace

Point32 PlaceCentre(const store::PetriNet& net, std::int32_t no) {
  // Checking the vector size as well keeps a count larger than the table from reading past it.
  if (no < 1 || no > net.PlaceCount || static_cast<std::size_t>(no) >= net.Places.size()) return {};
  const store::Place& p = net.Places[static_cast<std::size_t>(no)];
  return {p.X, p.Y};
}

Point32 TransitionCentre(const store::PetriNet& net, std::int32_t no) {
  if (no < 1 || no > net.TransitionCount || static_cast<std::size_t>(no) >= net.Transitions.size()) return {};
  const store::Transition& t = net.Transitions[static_cast<std::size_t>(no)];
  return {t.X, t.Y};
}

void Create_PLACE(store::PetriNet& net, std::int16_t kind, std::int32_t x, std::int32_t y) {
  Append(net.Places, net.PlaceCount);
  store::Place& p = net.Places[static_cast<std::size_t>(net.PlaceCount)];
  p.X = x;
  p.Y = y;
  p.Radius = 1;
  p.Active = -1;
  p.Visible = -1;
  p.AuxValue = -1;
  if (kind == 3) {
    p.Tokens = 1;
    p.TokenColour = -1;
    p.Delay = -1.0f;
    p.PlaceFlag = -1;
  }
}

void Create_TRAN(store::PetriNet& net, std::int16_t kind, double x, double y, double angle) {
  Append(net.Transitions, net.TransitionCount);
  store::Transition& t = net.Transitions[static_cast<std::size_t>(net.TransitionCount)];
  // The bar lies across the given direction; folding its degrees into (-180, 180] turns the bar of
  // a leftward angle pi, 270, into -90.
  const double bar = angle + kPi / 2;
  double deg = bar * 180 / kPi;
  if (deg > 180) deg -= 360;
  t.AngleDeg = Round32(deg);
  t.BarLength = 5;
  t.DrawnBarLength = 5;
  t.Active = -1;
  const double h = t.BarLength / 2.0;
  t.End1X = Round32(x + h * std::cos(bar));
  t.End1Y = Round32(y + h * std::sin(bar));
  t.End2X = Round32(x - h * std::cos(bar));
  t.End2Y = Round32(y - h * std::sin(bar));
  // Taken from the rounded ends, the centre need not equal (x, y).
  t.X = Round32((static_cast<double>(t.End1X) + t.End2X) / 2);
  t.Y = Round32((static_cast<double>(t.End1Y) + t.End2Y) / 2);
  t.Kind = (kind == 1 || kind == 2) ? kind : 0;
  t.Visible = t.Kind == 0 ? -1 : 0;
  t.BranchShare = {0, 100, 0, 0, 0, 0};
}

void Create_ARK(store::PetriNet& net, std::int32_t no, std::int16_t kind, std::string_view srcKind, std::int32_t srcNo,
                std::string_view dstKind, std::int32_t dstNo) {
  Point32 p1, p2;
  if (srcKind == store::kPlaceKind) {
    p1 = PlaceCentre(net, srcNo);
    p2 = TransitionCentre(net, dstNo);
  } else {
    p1 = TransitionCentre(net, srcNo);
    p2 = PlaceCentre(net, dstNo);
  }
  // A source kind other than store::kPlaceKind is read as a transition, and the points are
  // computed even when no is then refused.
  const double theta = StandardAngle(p1.x, p1.y, p2.x, p2.y);
  const double theta1 = theta - 2.827433388230811;
  const double theta2 = theta1 + 5.654866776461622;
  if (no < 1) return;
  // Missing arcs are appended blank, so no = ArcCount + 3 adds two empty arcs first; no at or
  // below ArcCount rewrites that arc in place.
  if (net.Arcs.empty()) net.Arcs.resize(1);
  while (net.ArcCount < no) Append(net.Arcs, net.ArcCount);
  store::Arc& a = net.Arcs[static_cast<std::size_t>(no)];
  a.SrcKind = std::string(srcKind);
  a.SrcNo = srcNo;
  a.SrcX = p1.x;
  a.SrcY = p1.y;
  a.DstKind = std::string(dstKind);
  a.DstNo = dstNo;
  a.DstX = p2.x;
  a.DstY = p2.y;
  // Both head points lie 3 pixels from the destination centre, along theta1 and theta2.
  a.Head1X = Round32(p2.x + 3 * std::cos(theta1));
  a.Head1Y = Round32(p2.y + 3 * std::sin(theta1));
  a.Head2X = Round32(p2.x + 3 * std::cos(theta2));
  a.Head2Y = Round32(p2.y + 3 * std::sin(theta2));
  a.Angle = theta2;
  if (kind == 0) a.ArcKind = 0;
}

void RecomputeArcs(store::PetriNet& net) {
  for (std::int32_t i = 1; i <= net.ArcCount; ++i) {
    // A copy, so the views handed to Create_ARK stay on strings its assignments to this arc do not
    // replace; passing ArcKind keeps a nonzero kind.
    const store::Arc a = net.Arcs[static_cast<std::size_t>(i)];
    Create_ARK(net, i, a.ArcKind, a.SrcKind, a.SrcNo, a.DstKind, a.DstNo);
  }
}

namespace {

struct PointD {
  double x = 0, y = 0;
};

PointD NodeAt(const store::DataStore& s, std::int32_t no) {
  if (no < 1 || no > s.IntersectionCount || static_cast<std::size_t>(no) >= s.Intersections.size()) return {};
  const auto& n = s.Intersections[static_cast<std::size_t>(no)];
  return {n.X, n.Y};
}

PointD EvacueeAt(const store::DataStore& s, std::int32_t no) {
  if (no < 1 || no > s.EvacueePointCount || static_cast<std::size_t>(no) >= s.EvacueePoints.size()) return {};
  const auto& e = s.EvacueePoints[static_cast<std::size_t>(no)];
  return {e.X, e.Y};
}

PointD PlaceAt(const store::PetriNet& net, std::int32_t no) {
  const Point32 p = PlaceCentre(net, no);
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace

double NodeDirectionAngle(const store::DataStore& store, std::int32_t k, std::int32_t a, std::int32_t b) {
  PointD p1, p2;
  if (k == 0) {
    p1 = PlaceAt(store, a);
    p2 = PlaceAt(store, b);
  } else if (k == a) {
    p1 = NodeAt(store, a);
    p2 = NodeAt(store, b);
  } else {
    p1 = NodeAt(store, b);
    p2 = NodeAt(store, a);
  }
  // Same column: 0 when b lies below a, pi when above or at the same point.
  if (p1.x == p2.x) return p1.y < p2.y ? 0 : kPi;
  if (p1.y == p2.y) return p1.x < p2.x ? kPi / 2 : 3 * kPi / 2;
  // From (0, 0) to (1, 1): atan(-1) + 3pi/2 = 5pi/4, plus pi as b lies right, is 9pi/4, i.e. pi/4,
  // between down and right.
  double angle = std::atan((p2.y - p1.y) / (p1.x - p2.x)) + 3 * kPi / 2;
  if (p1.x < p2.x) angle += kPi;
  return angle;
}

double ElementDirectionAngle(const store::DataStore& store, int kind, std::int32_t a, std::int32_t b) {
  // Returns 0 for every kind here, places included.
  if (store.IntersectionCount == 0) return 0;
  PointD p1, p2;
  switch (kind) {
    case 1:
      p1 = NodeAt(store, a);
      p2 = NodeAt(store, b);
      break;
    case 2:
      p1 = PlaceAt(store, a);
      p2 = PlaceAt(store, b);
      break;
    case 3:
      p1 = EvacueeAt(store, a);
      p2 = NodeAt(store, b);
      break;
    // An unknown kind leaves both points at (0, 0), which StandardAngle turns into pi/2.
    default:
      break;
  }
  return StandardAngle(p1.x, p1.y, p2.x, p2.y);
}

}  // namespace petri
