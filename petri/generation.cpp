/*
 * Builds a Petri net from the store's road network of intersections, roads and evacuee points,
 * replacing any earlier net. BuildPetriNet first refuses inconsistent data, bad lane settings or
 * an oversized result (NetworkProblem, SizeProblem). Builder::Run then makes a subnet at every
 * intersection, recording each road end's key elements in the road's LaneEnds. Next it builds two
 * lanes per road that join those ends and ties each evacuee point to its nearest lane place.
 * Finish closes block guards, recounts arc totals and copies routing shares and branch labels.
 * ComputeLaneSettings turns the user's speed and interval text into the pixel units the lanes use.
 */
#include "petri/generation.h"

#include <cmath>
#include <string_view>

#include "common/number.h"
#include "common/vb.h"
#include "petri/net_model.h"

namespace petri {

namespace {

using store::kPlaceKind;
using store::kTranKind;

// Coordinates beyond this many pixels cannot come from a background picture;
// refusing them keeps every rounded position inside 32 bits.
constexpr double kMaxCoordinate = 1.0e8;

// Element numbers serve directly as table indices, so every loop here runs from 1 to the count.
std::size_t Ix(std::int32_t n) { return static_cast<std::size_t>(n); }

struct Vec {
  double x = 0, y = 0;
};

// The generation's view of one net under construction.
class Builder {
 public:
  // progress_ is held by reference, so the callback passed to BuildPetriNet must outlive Run.
  Builder(store::DataStore& s, const LaneSettings& lane, bool block, const BuildProgress& progress)
      : s_(s), lane_(lane), block_(block), progress_(progress) {}

  BuildReport Run();

 private:
  // Each helper returns the store's count after the Create_ call as the number of the element just
  // made. Later code relies on new elements getting consecutive numbers; LinkEvacuees, for
  // example, treats every place above laneFirstPlace as made by the current lane.
  std::int32_t Place(double x, double y) {
    Create_PLACE(s_, 0, Round32(x), Round32(y));
    return s_.PlaceCount;
  }
  std::int32_t BlockPlace(double x, double y) {
    Create_PLACE(s_, 3, Round32(x), Round32(y));
    return s_.PlaceCount;
  }
  // Kind 1 marks a routing transition and kind 2 the fan-out transition it feeds; Finish pairs the
  // two by these values.
  std::int32_t Tran(std::int16_t kind, double x, double y, double angle) {
    Create_TRAN(s_, kind, x, y, angle);
    return s_.TransitionCount;
  }
  // Arcs are numbered ArcCount+1, so arc numbers follow creation order; MultiRoad's branch search
  // and Finish's labelling depend on that order.
  void ArcPT(std::int32_t p, std::int32_t t) { Create_ARK(s_, s_.ArcCount + 1, 0, kPlaceKind, p, kTranKind, t); }
  void ArcTP(std::int32_t t, std::int32_t p) {
    Create_ARK(s_, s_.ArcCount + 1, 0, kTranKind, t, kPlaceKind, p);
    if (Ix(p) >= firstInbound_.size()) firstInbound_.resize(Ix(p) + 1, 0);
    // Only the first arc into a place is remembered, so EndTransition(E) yields the transition
    // that fed E when its junction subnet was made, not one added later by a lane or evacuee link.
    if (firstInbound_[Ix(p)] == 0) firstInbound_[Ix(p)] = s_.ArcCount;
  }
  store::Place& P(std::int32_t n) { return s_.Places[Ix(n)]; }
  store::Transition& T(std::int32_t n) { return s_.Transitions[Ix(n)]; }
  store::EditorRoad& R(std::int32_t n) { return s_.Roads[Ix(n)]; }

  void ReserveTables();
  void Junction(std::int32_t i);
  void DeadEnd(std::int32_t i);
  void MultiRoad(std::int32_t i);
  void Lane(std::int32_t r, int direction);
  void LinkEvacuees(std::int32_t r, int direction, std::int32_t S, std::int32_t E, std::int32_t laneFirstPlace);
  void Finish();
  std::int32_t EndTransition(std::int32_t E) const;
  void LanePlaceBlock(std::int32_t p, double angle, std::int32_t in, std::int32_t out);

  // Counts one step of the generation and reports it now and then: about a
  // hundred times in all, so that the window stays alive without slowing it.
  void Step() {
    ++done_;
    if (!progress_) return;
    const std::int64_t total = std::int64_t{s_.IntersectionCount} + s_.RoadCount;
    // Example: 200 intersections and 50 roads give a total of 250 and an interval of 3, so
    // progress is reported at steps 3, 6, …, 249 and at 250.
    const std::int64_t every = total / 100 + 1;
    if (done_ % every == 0 || done_ == total) progress_(done_, total);
  }

  store::DataStore& s_;
  LaneSettings lane_;
  bool block_;
  const BuildProgress& progress_;
  std::int64_t done_ = 0;
  std::vector<std::int32_t> fan_;  // EvacueeFanTransition, 0..EvacueePointCount
  // Lookups that spare the passes a scan of every arc, with the same results:
  // the lowest-numbered arc ending at each place, and the evacuee points of
  // each road in ascending order.
  std::vector<std::int32_t> firstInbound_;
  std::vector<std::vector<std::int32_t>> evacueesOnRoad_;
  BuildReport report_;
};

// All junctions must be built before any lane, since Lane reads the LaneEnds that the junctions
// write. Lane(r, 1) must also precede Lane(r, 2), because the reverse lane reuses the fan-out
// transition the first direction stored in fan_.
BuildReport Builder::Run() {
  // Block sections are built only for a network with no evacuee points.
  if (s_.EvacueePointCount != 0) block_ = false;
  fan_.assign(Ix(s_.EvacueePointCount) + 1, 0);
  evacueesOnRoad_.assign(Ix(s_.RoadCount) + 1, {});
  for (std::int32_t e = 1; e <= s_.EvacueePointCount; ++e) {
    const std::int32_t r = s_.EvacueePoints[Ix(e)].ConnectedRoad;
    if (r >= 1 && r <= s_.RoadCount) evacueesOnRoad_[Ix(r)].push_back(e);
  }
  // Road lists in ascending road number, road angles from their nodes.
  for (std::int32_t i = 1; i <= s_.IntersectionCount; ++i) {
    // Slot 0 is a placeholder so RoadList is 1-based, as DeadEnd and MultiRoad read it. Each road
    // is then appended to both its end nodes in ascending road number; NetworkProblem rejects a
    // road whose ends are the same node, so no road appears twice in one list.
    s_.Intersections[Ix(i)].RoadList.assign(1, 0);
  }
  for (std::int32_t r = 1; r <= s_.RoadCount; ++r) {
    // Zeroed ends let Lane skip a direction whose junction subnets recorded nothing.
    R(r).LaneEnds.fill(0);
    R(r).Angle = ElementDirectionAngle(s_, 1, R(r).StartNode, R(r).EndNode);
    for (std::int32_t node : {R(r).StartNode, R(r).EndNode}) {
      auto& n = s_.Intersections[Ix(node)];
      n.RoadList.push_back(r);
    }
  }
  // The net is cleared after the road lists and angles are prepared and before any element is
  // created, so numbering starts afresh.
  ClearNet(s_);
  ReserveTables();
  for (std::int32_t i = 1; i <= s_.IntersectionCount; ++i) {
    Junction(i);
    Step();
  }
  for (std::int32_t r = 1; r <= s_.RoadCount; ++r) {
    Lane(r, 1);
    Lane(r, 2);
    Step();
  }
  Finish();
  return report_;
}

// The tables grow one element at a time; room for about as many as the
// network makes spares the copies of growing them (an arc is 128 bytes). A
// lane has about one place and one transition per spacing, a road end about
// five of each in its junction's subnet, an evacuee point's subnet about ten;
// arcs are about two and a half per place.
void Builder::ReserveTables() {
  constexpr double kMaxReserved = 4.0e6;  // elements; beyond, the tables simply grow
  double places = 10.0 * s_.EvacueePointCount;
  for (std::int32_t r = 1; r <= s_.RoadCount; ++r) {
    const auto& a = s_.Intersections[Ix(R(r).StartNode)];
    const auto& b = s_.Intersections[Ix(R(r).EndNode)];
    // Example: a 300-pixel road at spacing 30 counts 2 × (10 + 1) = 22 lane elements plus 10 for
    // its junction ends, 32 places in all; without a positive spacing a road counts 2 + 10.
    const double lanes = lane_.LaneSpacing > 0 ? 2 * (std::hypot(b.X - a.X, b.Y - a.Y) / lane_.LaneSpacing + 1) : 2;
    places += lanes + 10;
  }
  // Written as !(places < max) so that a NaN estimate also falls back to the cap.
  if (!(places < kMaxReserved)) places = kMaxReserved;
  const auto n = static_cast<std::size_t>(places) + 1;
  s_.Places.reserve(n);
  s_.Transitions.reserve(n);
  s_.Arcs.reserve(n * 5 / 2);
}

// Every road adds itself to both end nodes. A node with one road becomes a dead end, two or more a
// multi-road junction, and a node with no roads gets no subnet.
void Builder::Junction(std::int32_t i) {
  const std::int32_t n = s_.Intersections[Ix(i)].RoadCount();
  if (n == 1) DeadEnd(i);
  if (n >= 2) MultiRoad(i);
}

// Screen frame of a road end: u along the road away from the node, R to the
// right of a walker leaving the node, L to the left.
struct EndFrame {
  double nx = 0, ny = 0;
  Vec u, right, left;
  // At(a, side, b) lies a pixels sideways plus b pixels along the road from the node centre; e.g.
  // At(6, right, 6) is 6 to the right and 6 away from the node.
  Vec At(double a, const Vec& side, double b) const { return {nx + a * side.x + b * u.x, ny + a * side.y + b * u.y}; }
};

// At a dead end, p1 on the right receives traffic arriving along the road through t1, and p2 on
// the left sends traffic back out through t2. With an outside connection the turning transition
// consumes p1's tokens without passing them to a lane; otherwise it turns them into p2.
void Builder::DeadEnd(std::int32_t i) {
  const auto& node = s_.Intersections[Ix(i)];
  const std::int32_t r = node.RoadList[1];
  const double theta = NodeDirectionAngle(s_, i, R(r).StartNode, R(r).EndNode);
  EndFrame f{node.X,
             node.Y,
             {std::sin(theta), std::cos(theta)},
             {-std::cos(theta), std::sin(theta)},
             {std::cos(theta), -std::sin(theta)}};
  const double angle = R(r).Angle;
  Vec v = f.At(6, f.right, 0);
  const std::int32_t p1 = Place(v.x, v.y);
  v = f.At(6, f.right, 6);
  const std::int32_t t1 = Tran(0, v.x, v.y, angle);
  ArcTP(t1, p1);
  v = f.At(6, f.left, 0);
  const std::int32_t p2 = Place(v.x, v.y);
  v = f.At(6, f.left, 6);
  const std::int32_t t2 = Tran(0, v.x, v.y, angle);
  ArcPT(p2, t2);
  std::int32_t b1 = 0;
  if (block_) {
    P(p1).Delay = -2.0f;
    const double k = P(p1).Radius / std::sqrt(2.0);
    // The offset k·(u − right) has length k·√2 = Radius, so the block place sits on p1's rim,
    // diagonally ahead and to its left.
    b1 = BlockPlace(P(p1).X + k * (f.u.x - f.right.x), P(p1).Y + k * (f.u.y - f.right.y));
    // b1 feeds t1, which fills p1, and is refilled by the turning transition that empties p1, so
    // t1 can fire only while b1 holds a token.
    ArcPT(b1, t1);
  }
  std::int32_t turning = 0;
  if (node.OutsideConnection != 0) {
    v = f.At(6, f.right, -6);
    turning = Tran(0, v.x, v.y, angle);
    ArcPT(p1, turning);
    if (block_) ArcTP(turning, b1);
  } else {
    // The angle runs between the two highest-numbered places.
    turning = Tran(0, node.X, node.Y, ElementDirectionAngle(s_, 2, s_.PlaceCount - 1, s_.PlaceCount));
    ArcPT(p1, turning);
    ArcTP(turning, p2);
    if (block_) {
      P(p2).Delay = -2.0f;
      const double k = P(p2).Radius / std::sqrt(2.0);
      const std::int32_t b2 = BlockPlace(P(p2).X + k * (f.u.x - f.left.x), P(p2).Y + k * (f.u.y - f.left.y));
      ArcTP(turning, b1);
      ArcPT(b2, turning);
      ArcTP(t2, b2);
    }
  }
  auto& ends = R(r).LaneEnds;
  // LaneEnds layout at the start node: 1 is the outgoing place, 5 its transition, 4 the incoming
  // place and 8 the turning transition; at the end node, 3, 7, 2 and 6 hold the same. Lane uses 1,
  // 5 and 2 for the start-to-end lane and 3, 7 and 4 for the reverse.
  if (i == R(r).StartNode) {
    ends[1] = p2, ends[5] = t2, ends[4] = p1, ends[8] = turning;
  } else {
    ends[3] = p2, ends[7] = t2, ends[2] = p1, ends[6] = turning;
  }
}

void Builder::MultiRoad(std::int32_t i) {
  const auto& node = s_.Intersections[Ix(i)];
  const std::int32_t n = node.RoadCount();
  const std::int32_t arcStart = s_.ArcCount;
  // Example: at 8 pixels per second the inbound place delay is RoundHalfEven(24 / 8) = 3.
  const double inboundDelay = common::RoundHalfEven(24 / lane_.SpeedPixelsPerSecond);
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t r = node.RoadList[Ix(j)];
    const double theta = NodeDirectionAngle(s_, i, R(r).StartNode, R(r).EndNode);
    EndFrame f{node.X,
               node.Y,
               {std::sin(theta), std::cos(theta)},
               {-std::cos(theta), std::sin(theta)},
               {std::cos(theta), -std::sin(theta)}};
    const double angle = R(r).Angle;
    // A node with exactly two roads puts its elements closer to the node, and its turning
    // transition feeds the other road directly, without routing.
    const bool two = n == 2;
    Vec v = two ? f.At(3, f.left, 4) : f.At(6, f.left, 8);
    const std::int32_t pout = Place(v.x, v.y);
    v = two ? f.At(3, f.left, 6) : f.At(6, f.left, 12);
    const std::int32_t tout = Tran(0, v.x, v.y, angle);
    ArcPT(pout, tout);
    v = two ? f.At(3, f.right, 3) : f.At(6, f.right, 8);
    const std::int32_t pin = Place(v.x, v.y);
    P(pin).Delay = static_cast<float>(inboundDelay);
    v = two ? f.At(3, f.right, 4) : f.At(6, f.right, 12);
    const std::int32_t tin = Tran(0, v.x, v.y, angle);
    ArcTP(tin, pin);
    std::int32_t bi = 0;
    // pout's guard is stored in BlockPlace, and only its refill arc is made here. The arcs that
    // take the guard back need the transitions entering pout, which exist only after the cross
    // links below, so Finish adds them.
    if (block_ && two) {
      P(pout).Delay = -2.0f;
      const std::int32_t bo =
          BlockPlace(P(pout).X + P(pout).Radius * f.right.x, P(pout).Y + P(pout).Radius * f.right.y);
      P(pout).BlockPlace = bo;
      ArcTP(tout, bo);
      P(pin).Delay = -2.0f;
      bi = BlockPlace(P(pin).X + P(pin).Radius * f.left.x, P(pin).Y + P(pin).Radius * f.left.y);
      ArcPT(bi, tin);
    }
    std::int32_t turning = 0;
    if (two) {
      v = f.At(3, f.right, 2);
      turning = Tran(0, v.x, v.y, angle);
      ArcPT(pin, turning);
      if (block_) ArcTP(turning, bi);
    } else {
      // With three or more roads, the incoming place feeds a routing transition, a hidden place
      // and a fan-out transition. That fan-out has one hidden branch place and one branch
      // transition per road, all stacked at one point. Branch k is labelled k; only the last gets
      // its output here, the U-turn.
      v = f.At(6, f.right, 2);
      const std::int32_t tg = Tran(1, v.x, v.y, angle);
      const std::int32_t pq = Place(v.x, v.y);
      P(pq).Visible = 0;
      turning = Tran(2, v.x, v.y, angle);
      ArcPT(pin, tg);
      ArcTP(tg, pq);
      ArcPT(pq, turning);
      v = f.At(6, f.right, 1);
      for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t bp = Place(v.x, v.y);
        P(bp).Visible = 0;
        P(bp).PlaceFlag = static_cast<std::int16_t>(k);
        ArcTP(turning, bp);
        const std::int32_t bt = Tran(0, v.x, v.y, angle);
        ArcPT(bp, bt);
        if (k == n) ArcTP(bt, pout);  // the U-turn back onto the same road
      }
    }
    auto& ends = R(r).LaneEnds;
    if (i == R(r).StartNode) {
      ends[1] = pout, ends[5] = tout, ends[4] = pin, ends[8] = turning;
    } else {
      ends[3] = pout, ends[7] = tout, ends[2] = pin, ends[6] = turning;
    }
  }
  // With an outside connection no road-to-road links are made, so tokens reaching the turning
  // transition or its branches leave the network there.
  if (node.OutsideConnection != 0) return;
  for (std::int32_t a = 1; a <= n; ++a) {
    for (std::int32_t b = 1; b <= n; ++b) {
      if (b == a) continue;
      const store::EditorRoad& ra = R(node.RoadList[Ix(a)]);
      const store::EditorRoad& rb = R(node.RoadList[Ix(b)]);
      // target is road b's outgoing place at this node; source is road a's turning transition.
      const std::int32_t target = i == rb.StartNode ? rb.LaneEnds[1] : rb.LaneEnds[3];
      if (target == 0) continue;
      const std::int32_t source = i == ra.StartNode ? ra.LaneEnds[8] : ra.LaneEnds[6];
      if (n == 2) {
        ArcTP(source, target);
        continue;
      }
      // The first branch of the fan-out transition whose branch transition has
      // no output yet leads to road b.
      for (std::int32_t k = arcStart; k <= s_.ArcCount; ++k) {
        const store::Arc& fanArc = s_.Arcs[Ix(k)];
        // The scan covers only arcs made for this junction, from arcStart on. It relies on each
        // fan-out arc being followed directly by its branch place's arc to the branch transition,
        // the order the branch loop above creates them in. Example with three roads, seen from
        // road 2: road 1 gets branch 1, road 3 gets branch 2, and branch 3 is the U-turn.
        if (k < 1 || fanArc.SrcKind != kTranKind || fanArc.SrcNo != source) continue;
        if (k + 1 > s_.ArcCount) break;
        const store::Arc& next = s_.Arcs[Ix(k + 1)];
        if (next.SrcKind != kPlaceKind || next.SrcNo != fanArc.DstNo || next.DstKind != kTranKind) continue;
        const std::int32_t bt = next.DstNo;
        bool used = false;
        // A branch transition counts as used once any arc from it exists among this junction's
        // arcs.
        for (std::int32_t m = arcStart; m <= s_.ArcCount && !used; ++m) {
          used = m >= 1 && s_.Arcs[Ix(m)].SrcKind == kTranKind && s_.Arcs[Ix(m)].SrcNo == bt;
        }
        if (!used) {
          ArcTP(bt, target);
          break;
        }
      }
    }
  }
}

// The source of the lowest-numbered arc that ends at E.
std::int32_t Builder::EndTransition(std::int32_t E) const {
  // Returns 0 for a number beyond the places recorded or for a place no transition feeds. For a
  // junction's incoming place, the result is its tin or t1, since that arc is made together with
  // the place.
  if (E < 1 || Ix(E) >= firstInbound_.size() || firstInbound_[Ix(E)] == 0) return 0;
  return s_.Arcs[Ix(firstInbound_[Ix(E)])].SrcNo;
}

// Delay -2 and a block place one pixel to the right of the direction of
// travel, which feeds the transition before the place and is refilled by the
// one after it.
void Builder::LanePlaceBlock(std::int32_t p, double angle, std::int32_t in, std::int32_t out) {
  if (!block_) return;
  P(p).Delay = -2.0f;
  const double rho = P(p).Radius;
  // (−sin a, cos a) is a unit vector at right angles to the travel direction, so the block place
  // sits P(p).Radius from the place's centre.
  const std::int32_t b = BlockPlace(P(p).X + rho * -std::sin(angle), P(p).Y + rho * std::cos(angle));
  ArcPT(b, in);
  ArcTP(out, b);
}

// Builds the lane from S, the outgoing place at its start node, to E, the incoming place at the
// far end. It uses transitions spaced LaneSpacing apart whose places wait LaneStepSeconds, and the
// leftover length goes to the first and last places. When S, Ts or E is 0 no lane is built, but
// evacuee points are still linked.
void Builder::Lane(std::int32_t r, int direction) {
  const auto& ends = R(r).LaneEnds;
  const std::int32_t S = direction == 1 ? ends[1] : ends[3];
  const std::int32_t Ts = direction == 1 ? ends[5] : ends[7];
  const std::int32_t E = direction == 1 ? ends[2] : ends[4];
  const std::int32_t laneFirstPlace = s_.PlaceCount;
  if (S != 0 && E != 0 && Ts != 0) {
    const double v = lane_.SpeedPixelsPerSecond;
    const double s = lane_.LaneSpacing;
    const Point32 ps = PlaceCentre(s_, S), pe = PlaceCentre(s_, E);
    const double D = std::hypot(static_cast<double>(pe.x) - ps.x, static_cast<double>(pe.y) - ps.y);
    const double a = ElementDirectionAngle(s_, 2, S, E);
    const Vec w{std::cos(a), std::sin(a)};
    // n whole spacings fit into the rounded distance, and m is half the remainder. Example: D =
    // 100 and s = 40 give n = 2 and m = 10; since s / 4 = 10 ≥ m, the margins merge into the end
    // places, each waiting (40 + 10) / v. D = 110 gives m = 15 > 10, so the last case applies.
    const std::int32_t n = Round32(D) / Round32(s);
    const double m = (D - n * s) / 2;
    auto centre = [&](std::int32_t t) {
      const Point32 c = TransitionCentre(s_, t);
      return Vec{static_cast<double>(c.x), static_cast<double>(c.y)};
    };
    auto midpoint = [&](std::int32_t t1, std::int32_t t2) {
      const Vec c1 = centre(t1), c2 = centre(t2);
      return Vec{(c1.x + c2.x) / 2, (c1.y + c2.y) / 2};
    };
    // The last place between the newest transition `from` and Te.
    auto lastPlace = [&](std::int32_t from, double delay) {
      const std::int32_t te = EndTransition(E);
      if (te == 0) return;
      const Vec mp = midpoint(from, te);
      const std::int32_t p = Place(mp.x, mp.y);
      P(p).Delay = static_cast<float>(delay);
      ArcTP(from, p);
      ArcPT(p, te);
      LanePlaceBlock(p, a, from, te);
    };
    // A lane shorter than one spacing, or exactly one spacing with a small margin, becomes a
    // single place from Ts to the end transition. Its delay is their centre distance divided by
    // the speed.
    if (n <= 0 || (n == 1 && s / 4 >= m)) {
      const std::int32_t te = EndTransition(E);
      if (te != 0) {
        const Vec c1 = centre(Ts), c2 = centre(te);
        lastPlace(Ts, std::hypot(c2.x - c1.x, c2.y - c1.y) / v);
      }
    } else if (s / 4 >= m) {
      std::int32_t prev = Ts;
      for (std::int32_t k = 1; k <= n - 1; ++k) {
        const Vec c = centre(Ts);
        const std::int32_t tk = Tran(0, c.x + k * s * w.x, c.y + k * s * w.y, a);
        std::int32_t pk = 0;
        if (k == 1) {
          const Vec mp = midpoint(Ts, tk);
          pk = Place(mp.x, mp.y);
          P(pk).Delay = static_cast<float>((s + m) / v);
        } else {
          const Vec ck = centre(tk);
          pk = Place(ck.x - s / 2 * w.x, ck.y - s / 2 * w.y);
          P(pk).Delay = static_cast<float>(lane_.LaneStepSeconds);
        }
        ArcTP(prev, pk);
        ArcPT(pk, tk);
        LanePlaceBlock(pk, a, prev, tk);
        prev = tk;
      }
      lastPlace(prev, (s + m) / v);
    } else {
      const std::int32_t t0 = Tran(0, ps.x + m * w.x, ps.y + m * w.y, a);
      const Vec mp = midpoint(Ts, t0);
      const std::int32_t p0 = Place(mp.x, mp.y);
      P(p0).Delay = static_cast<float>(m / v);
      ArcTP(Ts, p0);
      ArcPT(p0, t0);
      LanePlaceBlock(p0, a, Ts, t0);
      std::int32_t prev = t0;
      for (std::int32_t k = 1; k <= n; ++k) {
        const Vec c = centre(prev);
        const std::int32_t pk = Place(c.x + s / 2 * w.x, c.y + s / 2 * w.y);
        P(pk).Delay = static_cast<float>(lane_.LaneStepSeconds);
        ArcTP(prev, pk);
        const std::int32_t tk = Tran(0, c.x + s * w.x, c.y + s * w.y, a);
        ArcPT(pk, tk);
        LanePlaceBlock(pk, a, prev, tk);
        prev = tk;
      }
      lastPlace(prev, m / v);
    }
  }
  LinkEvacuees(r, direction, S, E, laneFirstPlace);
}

// Each evacuee point on road r is tied to whichever of S, this lane's new places or E lies nearest
// its connection node; a tie keeps the earlier candidate. The first direction builds the evacuee's
// token place, routing pair and branch 1. The second adds branch 2, from the same fan-out
// transition, towards the reverse lane.
void Builder::LinkEvacuees(std::int32_t r, int direction, std::int32_t S, std::int32_t E, std::int32_t laneFirstPlace) {
  std::vector<std::int32_t> candidates;
  if (S != 0) candidates.push_back(S);
  for (std::int32_t p = laneFirstPlace + 1; p <= s_.PlaceCount; ++p) candidates.push_back(p);
  if (E != 0) candidates.push_back(E);
  for (const std::int32_t e : evacueesOnRoad_[Ix(r)]) {
    const auto& ep = s_.EvacueePoints[Ix(e)];
    const std::int32_t c = ep.ConnectionNode;
    // An evacuee point without a valid connection node is reported once, in the first direction.
    if (c < 1 || c > s_.IntersectionCount) {
      if (direction == 1) report_.skippedEvacuees.push_back(e);
      continue;
    }
    const auto& node = s_.Intersections[Ix(c)];
    std::int32_t nearest = 0;
    double best = 99999999;
    for (std::int32_t p : candidates) {
      const Point32 pc = PlaceCentre(s_, p);
      const double d = std::sqrt((pc.x - node.X) * (pc.x - node.X) + (pc.y - node.Y) * (pc.y - node.Y));
      if (d < best) {
        best = d;
        nearest = p;
      }
    }
    // Without a nearest place no subnet is built, and fan_ stays 0, so the second direction skips
    // this evacuee point too.
    if (nearest == 0) continue;
    const double theta = ElementDirectionAngle(s_, 3, e, c);
    const Vec q{ep.X + 6 * std::cos(theta), ep.Y + 6 * std::sin(theta)};
    // The evacuee place starts with one token. Its routing transition sits at q, 6 pixels from the
    // point towards the connection node.
    if (direction == 1) {
      const std::int32_t g = Place(ep.X, ep.Y);
      P(g).Radius = 2;
      P(g).Tokens = 1;
      P(g).TokenColour = 600;
      const double toLane = ElementDirectionAngle(s_, 2, g, nearest);
      const std::int32_t tg = Tran(1, q.x, q.y, toLane);
      ArcPT(g, tg);
      const std::int32_t pq = Place(q.x, q.y);
      P(pq).Radius = 1;
      P(pq).Visible = 0;
      ArcTP(tg, pq);
      const std::int32_t th = Tran(2, q.x, q.y, toLane);
      T(th).Visible = -1;
      ArcPT(pq, th);
      fan_[Ix(e)] = th;
      // Branch 1 sits 6 pixels to one side of q, and branch 2 below sits 6 pixels to the other
      // side.
      const Vec b{q.x + 6 * -std::sin(theta), q.y + 6 * std::cos(theta)};
      const std::int32_t bp = Place(b.x, b.y);
      P(bp).PlaceFlag = 1;
      ArcTP(th, bp);
      const std::int32_t bt = Tran(0, b.x, b.y, ElementDirectionAngle(s_, 2, bp, nearest));
      ArcPT(bp, bt);
      ArcTP(bt, nearest);
    } else {
      if (fan_[Ix(e)] == 0) continue;
      const Vec b{q.x + 6 * std::sin(theta), q.y + 6 * -std::cos(theta)};
      const std::int32_t bp = Place(b.x, b.y);
      P(bp).PlaceFlag = 2;
      ArcTP(fan_[Ix(e)], bp);
      const std::int32_t bt = Tran(0, b.x, b.y, ElementDirectionAngle(s_, 2, bp, nearest));
      ArcPT(bp, bt);
      ArcTP(bt, nearest);
    }
  }
}

// Runs once all arcs except the guard arcs exist.
void Builder::Finish() {
  // Arcs ending at each place, in arc order; the block arcs added below start
  // at places, so these lists stay as they are during the pass.
  std::vector<std::vector<std::int32_t>> placeIn(Ix(s_.PlaceCount) + 1);
  for (std::int32_t k = 1; k <= s_.ArcCount; ++k) {
    const store::Arc& a = s_.Arcs[Ix(k)];
    if (a.DstKind == kPlaceKind && a.SrcKind == kTranKind) placeIn[Ix(a.DstNo)].push_back(k);
  }
  // Entering a guarded outgoing place takes the block token back.
  for (std::int32_t p = 1; p <= s_.PlaceCount; ++p) {
    const std::int32_t guard = P(p).BlockPlace;
    if (guard == 0) continue;
    // Each transition that puts a token into a guarded place takes one from its guard.
    for (const std::int32_t k : placeIn[Ix(p)]) ArcPT(guard, s_.Arcs[Ix(k)].SrcNo);
  }
  std::vector<std::int32_t> routingParent(Ix(s_.TransitionCount) + 1, 0);
  std::vector<std::vector<std::int32_t>> placeOut(Ix(s_.PlaceCount) + 1), tranOut(Ix(s_.TransitionCount) + 1);
  // Arc counts are zeroed and rebuilt from the full arc list, guard arcs included.
  for (auto& p : s_.Places) p.InArcCount = p.OutArcCount = 0;
  for (auto& t : s_.Transitions) t.InArcCount = t.OutArcCount = 0;
  for (std::int32_t k = 1; k <= s_.ArcCount; ++k) {
    const store::Arc& a = s_.Arcs[Ix(k)];
    if (a.SrcKind == kPlaceKind) {
      ++P(a.SrcNo).OutArcCount;
      ++T(a.DstNo).InArcCount;
      placeOut[Ix(a.SrcNo)].push_back(k);
    } else {
      ++T(a.SrcNo).OutArcCount;
      ++P(a.DstNo).InArcCount;
      tranOut[Ix(a.SrcNo)].push_back(k);
    }
  }
  if (s_.PlaceCount == 0 || s_.TransitionCount == 0) return;
  // Each routing transition hands its BranchShare to the fan-out transition behind its hidden
  // place and is recorded as that fan-out's parent.
  for (std::int32_t t = 1; t <= s_.TransitionCount; ++t) {
    if (T(t).Kind != 1) continue;
    for (const std::int32_t k : tranOut[Ix(t)]) {
      for (const std::int32_t l : placeOut[Ix(s_.Arcs[Ix(k)].DstNo)]) {
        const std::int32_t h = s_.Arcs[Ix(l)].DstNo;
        if (T(h).Kind != 2) continue;
        T(h).BranchShare = T(t).BranchShare;
        routingParent[Ix(h)] = t;
      }
    }
  }
  // Branch places are relabelled 1, 2, … in arc order, overriding the flags set earlier, and the
  // count becomes the parent's BranchCount. Example: a three-road junction gives labels 1 to 3 and
  // BranchCount 3; an evacuee point whose reverse lane added nothing gets BranchCount 1.
  for (std::int32_t h = 1; h <= s_.TransitionCount; ++h) {
    if (T(h).Kind != 2) continue;
    std::int16_t label = 0;
    for (const std::int32_t k : tranOut[Ix(h)]) {
      ++label;
      P(s_.Arcs[Ix(k)].DstNo).PlaceFlag = label;
    }
    if (routingParent[Ix(h)] != 0) T(routingParent[Ix(h)]).BranchCount = label;
  }
}

// A coordinate passes only when it is finite and within kMaxCoordinate in absolute value.
bool FiniteCoordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

}  // namespace

// Returns the lane settings, or nullopt with the reason written to *problem when problem is
// non-null. The speed is in km per hour: 3.6 km/h at 10 pixels per metre is 1 m/s, i.e. 10 pixels
// per second.
std::optional<LaneSettings> ComputeLaneSettings(const NetSettings& settings, std::int16_t pixelsPerMetre,
                                                std::string* problem) {
  auto fail = [&](const char* text) -> std::optional<LaneSettings> {
    if (problem != nullptr) *problem = text;
    return std::nullopt;
  };
  const std::optional<double> speed = common::ParseNumberTrimmed(settings.speedText);
  if (!speed || !(*speed > 0)) return fail("移動速度には 0 より大きい数値を入力して下さい。");
  if (!(*speed <= kMaxSpeedKmPerHour)) return fail("移動速度は 1000 km/時 以下の数値を入力して下さい。");
  if (pixelsPerMetre <= 0) return fail("背景画像の縮尺（1メートルピクセル数）が設定されていません。");
  LaneSettings lane;
  lane.SpeedPixelsPerSecond = *speed * 1000 / 3600 * pixelsPerMetre;
  // Metres mode fixes the spacing and derives the step: 2 m gives 20 pixels and, at 10 pixels per
  // second, 2 seconds. Seconds mode fixes the step and derives the spacing from it.
  if (settings.metresMode) {
    const std::optional<double> metres = common::ParseNumberTrimmed(settings.metresText);
    if (!metres || !(*metres > 0)) return fail("作成間隔には 0 より大きい数値を入力して下さい。");
    lane.LaneSpacing = *metres * pixelsPerMetre;
    lane.LaneStepSeconds = lane.LaneSpacing / lane.SpeedPixelsPerSecond;
  } else {
    const std::optional<double> seconds = common::ParseNumberTrimmed(settings.secondsText);
    if (!seconds || !(*seconds > 0)) return fail("作成間隔には 0 より大きい数値を入力して下さい。");
    lane.LaneStepSeconds = *seconds;
    lane.LaneSpacing = lane.SpeedPixelsPerSecond * lane.LaneStepSeconds;
  }
  // Huge inputs can overflow to infinity and a step can underflow to 0, so the results are checked
  // after computing.
  if (!std::isfinite(lane.SpeedPixelsPerSecond) || !std::isfinite(lane.LaneSpacing) ||
      !std::isfinite(lane.LaneStepSeconds) || !(lane.LaneStepSeconds > 0)) {
    return fail("移動速度または作成間隔の値が大きすぎます。");
  }
  // The spacing must round to at least one pixel, since Lane divides by its rounded value.
  if (!(lane.LaneSpacing <= kMaxCoordinate) || common::RoundHalfEven(lane.LaneSpacing) < 1) {
    return fail("作成間隔が道路上で 1 ピクセル未満（または大きすぎる値）になります。値を見直して下さい。");
  }
  return lane;
}

// Returns an empty string when the network holds together, else the first problem found. Evacuee
// road and node numbers are not checked here; Run and LinkEvacuees skip out-of-range ones
// themselves.
std::string NetworkProblem(const store::DataStore& s) {
  if (s.IntersectionCount <= 0 || s.RoadCount <= 0) return "moss";
  // The tables are 1-based, so each must hold more entries than its count.
  if (s.Intersections.size() <= Ix(s.IntersectionCount) || s.Roads.size() <= Ix(s.RoadCount) ||
      s.EvacueePointCount < 0 || s.EvacueePoints.size() <= Ix(s.EvacueePointCount)) {
    return "道路ネットワークのデータが揃っていません。";
  }
  for (std::int32_t i = 1; i <= s.IntersectionCount; ++i) {
    if (!FiniteCoordinate(s.Intersections[Ix(i)].X) || !FiniteCoordinate(s.Intersections[Ix(i)].Y)) {
      return "交差点 " + std::to_string(i) + " の座標が正しくありません。";
    }
  }
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    const auto& road = s.Roads[Ix(r)];
    for (const std::int32_t n : {road.StartNode, road.EndNode}) {
      if (n < 1 || n > s.IntersectionCount) {
        return "道路 " + std::to_string(r) + " の端の交差点 " + std::to_string(n) +
               " が交差点.csv にありません（交差点.csv は " + std::to_string(s.IntersectionCount) + " 件）。";
      }
    }
    if (road.StartNode == road.EndNode) {
      return "道路 " + std::to_string(r) + " の始点と終点が同じ交差点 " + std::to_string(road.StartNode) +
             " です（道路は2つの交差点を結びます）。";
    }
  }
  for (std::int32_t e = 1; e <= s.EvacueePointCount; ++e) {
    const auto& ep = s.EvacueePoints[Ix(e)];
    if (!FiniteCoordinate(ep.X) || !FiniteCoordinate(ep.Y)) {
      return "避難者 " + std::to_string(e) + " の座標が正しくありません。";
    }
  }
  return {};
}

// Returns an empty string or a message. Example: a 300-pixel road at spacing 30 counts 4 × (10 +
// 3) = 52 elements.
std::string SizeProblem(const store::DataStore& s, const LaneSettings& lane) {
  // Each lane makes about one place and one transition per spacing; an
  // evacuee point's subnet four places and four transitions.
  constexpr double kMaxLaneElements = 4.0e6;
  double elements = 0;
  std::vector<std::int64_t> roadsAt(Ix(s.IntersectionCount) + 1, 0);
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    const auto& road = s.Roads[Ix(r)];
    const auto& a = s.Intersections[Ix(road.StartNode)];
    const auto& b = s.Intersections[Ix(road.EndNode)];
    elements += 4 * (std::hypot(b.X - a.X, b.Y - a.Y) / lane.LaneSpacing + 3);
    ++roadsAt[Ix(road.StartNode)];
    ++roadsAt[Ix(road.EndNode)];
  }
  if (elements > kMaxLaneElements) {
    return "作成間隔が道路の長さに対して短すぎるため、ペトリネットが大きくなりすぎます。作成間隔を大きくして下さい。";
  }
  std::int64_t routing = 0;
  // Each road end at a node with three or more roads gets a routing transition, as does each
  // evacuee point on a valid road; a four-road node adds 4.
  for (const std::int64_t n : roadsAt) routing += n >= 3 ? n : 0;
  for (std::int32_t e = 1; e <= s.EvacueePointCount; ++e) {
    const std::int32_t r = s.EvacueePoints[Ix(e)].ConnectedRoad;
    if (r >= 1 && r <= s.RoadCount) ++routing;
  }
  if (routing > kMaxRoutingTransitions) {
    return "避難者と3本以上の道路が交わる交差点が多すぎるため、ペトリネットに収まりません（経路選択のトランジションが"
           " " +
           std::to_string(routing) + " 個、" + std::to_string(kMaxRoutingTransitions) + " 個まで）。";
  }
  return {};
}

// The lane settings are checked again here because a caller may pass settings not made by
// ComputeLaneSettings. A refused report carries a non-empty problem, and the store is then left
// unchanged.
BuildReport BuildPetriNet(store::DataStore& store, const LaneSettings& lane, bool blockSections,
                          const BuildProgress& progress) {
  // Refused before anything changes: a network whose records do not hold
  // together, or lanes no settings give, would index beyond the tables.
  BuildReport refused;
  refused.problem = NetworkProblem(store);
  if (refused.problem.empty() && !(std::isfinite(lane.SpeedPixelsPerSecond) && lane.SpeedPixelsPerSecond > 0 &&
                                   std::isfinite(lane.LaneStepSeconds) && lane.LaneStepSeconds > 0 &&
                                   lane.LaneSpacing <= kMaxCoordinate && common::RoundHalfEven(lane.LaneSpacing) >= 1))
    refused.problem = "移動速度または作成間隔の値が正しくありません。";
  if (refused.problem.empty()) refused.problem = SizeProblem(store, lane);
  if (!refused.problem.empty()) return refused;
  return Builder(store, lane, blockSections, progress).Run();
}

}  // namespace petri
