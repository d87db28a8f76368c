/*
 * Carries the settings of an existing Petri net, read from the files at ExistingNetPath, over to
 * the store's newly generated net, the working net, by matching elements that sit at equal
 * positions. CarryOverNetSettings copies the store's net, reads the existing net and its side
 * tables, counts arcs on both and hands them to a CarryOver job. Routing and Households walk the
 * working net's adjacency, so they must run before Shelters, which removes and appends arcs.
 * Obstructions, DangerZones and Analysis then renumber or append. The working net and the side
 * tables go back into the store, and a CarryOverReport of matched totals feeds CarryOverMessage.
 */
#include "petri/carry_over.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/number.h"
#include "common/vb.h"
#include "petri/net_files.h"
#include "petri/net_model.h"
#include "petri/side_files.h"
#include "store/data_files.h"

namespace petri {

namespace fs = std::filesystem;
using store::kPlaceKind;
using store::kTranKind;

namespace {

// Element numbers are 1-based and slot 0 of every net vector is left unused, so number n sits at
// index n.
std::size_t Ix(std::int32_t n) { return static_cast<std::size_t>(n); }

// Numbers outside 1..count, including 0 and the -1 that Lookup returns for none, fail these
// checks, so callers can pass such results straight in.
bool IsPlace(const store::PetriNet& net, std::int64_t n) { return n >= 1 && n <= net.PlaceCount; }
bool IsTransition(const store::PetriNet& net, std::int64_t n) { return n >= 1 && n <= net.TransitionCount; }

// Rebuilds every element's in and out arc counts from arcs 1..ArcCount. A place-sourced arc adds
// an out arc to its place and an in arc to its destination transition; any other arc counts the
// other way round. An arc end whose number is out of range is skipped.
void CountArcs(store::PetriNet& net) {
  for (auto& p : net.Places) p.InArcCount = p.OutArcCount = 0;
  for (auto& t : net.Transitions) t.InArcCount = t.OutArcCount = 0;
  for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
    const store::Arc& a = net.Arcs[Ix(k)];
    if (a.SrcKind == kPlaceKind) {
      if (IsPlace(net, a.SrcNo)) ++net.Places[Ix(a.SrcNo)].OutArcCount;
      if (IsTransition(net, a.DstNo)) ++net.Transitions[Ix(a.DstNo)].InArcCount;
    } else {
      if (IsTransition(net, a.SrcNo)) ++net.Transitions[Ix(a.SrcNo)].OutArcCount;
      if (IsPlace(net, a.DstNo)) ++net.Places[Ix(a.DstNo)].InArcCount;
    }
  }
}

// The arcs leaving each element, in arc order.
struct Adjacency {
  // Both lists are indexed by element number with slot 0 empty; each holds arc numbers in
  // ascending order, so the first entry is the lowest-numbered arc leaving that element.
  std::vector<std::vector<std::int32_t>> placeOut, tranOut;
  explicit Adjacency(const store::PetriNet& net)
      : placeOut(Ix(net.PlaceCount) + 1), tranOut(Ix(net.TransitionCount) + 1) {
    for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
      const store::Arc& a = net.Arcs[Ix(k)];
      if (a.SrcKind == kPlaceKind && IsPlace(net, a.SrcNo)) placeOut[Ix(a.SrcNo)].push_back(k);
      if (a.SrcKind == kTranKind && IsTransition(net, a.SrcNo)) tranOut[Ix(a.SrcNo)].push_back(k);
    }
  }
};

// Follows arcs from element n and returns the element found, or -1. Kind 1: from transition n,
// through each place it feeds, to the first Kind-2 transition that place feeds. Kinds 2 to 6: the
// place at the end of transition n's (kind - 1)th out arc, so kind 3 gives the second branch. Kind
// 7: from place n, the first transition with out arcs, then the place its first out arc reaches.
// Any other kind gives -1.
std::int32_t Lookup(int kind, std::int32_t n, const store::PetriNet& net, const Adjacency& adj) {
  if (kind == 1) {
    if (!IsTransition(net, n)) return -1;
    for (std::int32_t k : adj.tranOut[Ix(n)]) {
      const std::int32_t p = net.Arcs[Ix(k)].DstNo;
      if (net.Arcs[Ix(k)].DstKind != kPlaceKind || !IsPlace(net, p)) continue;
      for (std::int32_t l : adj.placeOut[Ix(p)]) {
        const std::int32_t h = net.Arcs[Ix(l)].DstNo;
        if (net.Arcs[Ix(l)].DstKind == kTranKind && IsTransition(net, h) && net.Transitions[Ix(h)].Kind == 2) {
          return h;
        }
      }
    }
    return -1;
  }
  if (kind >= 2 && kind <= 6) {
    if (!IsTransition(net, n) || net.Transitions[Ix(n)].OutArcCount == 0) return -1;
    const auto& out = adj.tranOut[Ix(n)];
    const std::size_t which = static_cast<std::size_t>(kind - 2);
    // A transition with fewer out arcs than the branch asked for yields -1; kind 6, for example,
    // needs at least five out arcs.
    if (which >= out.size()) return -1;
    const std::int32_t p = net.Arcs[Ix(out[which])].DstNo;
    return IsPlace(net, p) ? p : -1;
  }
  // Only the first transition with an out arc is tried: if its first out arc does not end at a
  // place, the result is -1 even when a later transition would lead to one.
  if (kind == 7) {
    if (!IsPlace(net, n) || net.Places[Ix(n)].OutArcCount == 0) return -1;
    for (std::int32_t k : adj.placeOut[Ix(n)]) {
      const std::int32_t t = net.Arcs[Ix(k)].DstNo;
      if (!IsTransition(net, t) || net.Transitions[Ix(t)].OutArcCount == 0) continue;
      if (adj.tranOut[Ix(t)].empty()) continue;
      const std::int32_t p = net.Arcs[Ix(adj.tranOut[Ix(t)].front())].DstNo;
      return IsPlace(net, p) ? p : -1;
    }
    return -1;
  }
  return -1;
}

// Holds the existing and working nets with their adjacency and applies each carry-over step to the
// working net and the side tables; ex_ is only read.
class CarryOver {
 public:
  // The adjacency members are built from ex_ and w_ after the nets are moved in, which works
  // because ex_ and w_ are declared before exAdj_ and wAdj_.
  CarryOver(store::PetriNet existing, store::PetriNet working)
      : ex_(std::move(existing)), w_(std::move(working)), exAdj_(ex_), wAdj_(w_) {}

  // A positive kind looks up in the existing net, a negative kind in the working net with the sign
  // dropped: L(-7, p) is kind 7 on working place p.
  std::int32_t L(int kind, std::int32_t n) const {
    return kind > 0 ? Lookup(kind, n, ex_, exAdj_) : Lookup(-kind, n, w_, wAdj_);
  }
  // The first working place / transition at the position of existing element n.
  std::int32_t MatchPlace(std::int64_t n) const {
    if (!IsPlace(ex_, n)) return 0;
    const store::Place& e = ex_.Places[Ix(static_cast<std::int32_t>(n))];
    // Gives 0 when n is not an existing place or no working place has exactly the same X and Y;
    // with several at that position the lowest number wins.
    for (std::int32_t j = 1; j <= w_.PlaceCount; ++j) {
      if (w_.Places[Ix(j)].X == e.X && w_.Places[Ix(j)].Y == e.Y) return j;
    }
    return 0;
  }
  std::int32_t MatchTransition(std::int64_t n) const {
    if (!IsTransition(ex_, n)) return 0;
    const store::Transition& e = ex_.Transitions[Ix(static_cast<std::int32_t>(n))];
    for (std::int32_t j = 1; j <= w_.TransitionCount; ++j) {
      if (w_.Transitions[Ix(j)].X == e.X && w_.Transitions[Ix(j)].Y == e.Y) return j;
    }
    return 0;
  }

  void Routing(CarryOverReport& report);
  void Households(store::PetriSideTables& side, CarryOverReport& report);
  void Shelters(store::PetriSideTables& side, CarryOverReport& report);
  void Obstructions(store::PetriSideTables& side, CarryOverReport& report);
  void DangerZones(store::PetriSideTables& side, const DangerZoneMesh& mesh);
  void Analysis(store::PetriSideTables& side, CarryOverReport& report);

  store::PetriNet& Working() { return w_; }
  const store::PetriNet& Existing() const { return ex_; }

 private:
  // Adds a marker place (radius 3, AuxValue -1) at the rounded position and returns the
  // incremented PlaceCount as its number, which equals its index while Places holds PlaceCount + 1
  // entries.
  std::int32_t AppendMarkPlace(double x, double y) {
    store::Place p;
    p.X = Round32(x);
    p.Y = Round32(y);
    p.Radius = 3;
    p.AuxValue = -1;
    w_.Places.push_back(p);
    return ++w_.PlaceCount;
  }
  // Appends an arc after the last one and raises ArcCount; neither the elements' arc counts nor
  // wAdj_ are updated.
  void AppendArc(const char* srcKind, std::int32_t srcNo, const char* dstKind, std::int32_t dstNo,
                 std::int16_t arcKind) {
    store::Arc a;
    a.SrcKind = srcKind;
    a.SrcNo = srcNo;
    a.DstKind = dstKind;
    a.DstNo = dstNo;
    a.ArcKind = arcKind;
    w_.Arcs.push_back(std::move(a));
    ++w_.ArcCount;
  }
  bool HouseholdLanes(store::Household& h, std::int32_t j);

  store::PetriNet ex_, w_;
  Adjacency exAdj_, wAdj_;  // wAdj_ holds until the shelters change the arcs
};

// For each working Kind-1 transition, searches the existing ones of the same kind and position
// whose Kind-2 follower also matches the working follower in position and out-arc count. The first
// such match supplies all five branch shares, and branch place flags are copied where the places
// after the branches coincide.
void CarryOver::Routing(CarryOverReport& report) {
  for (std::int32_t i = 1; i <= w_.TransitionCount; ++i) {
    store::Transition& ti = w_.Transitions[Ix(i)];
    if (ti.Kind != 1) continue;
    ++report.routingTotal;
    const std::int32_t b = L(-1, i);
    bool matched = false;
    for (std::int32_t j = 1; j <= ex_.TransitionCount && !matched; ++j) {
      const store::Transition& tj = ex_.Transitions[Ix(j)];
      if (tj.Kind != ti.Kind || tj.X != ti.X || tj.Y != ti.Y) continue;
      const std::int32_t a = L(1, j);
      // Without a Kind-2 follower on either side the candidate is skipped and the search moves to
      // the next existing transition.
      if (a == -1 || b == -1) continue;
      const store::Transition& ta = ex_.Transitions[Ix(a)];
      const store::Transition& tb = w_.Transitions[Ix(b)];
      if (ta.X != tb.X || ta.Y != tb.Y || ta.OutArcCount != tb.OutArcCount) continue;
      matched = true;
      for (int k = 1; k <= 5; ++k) ti.BranchShare[Ix(k)] = tj.BranchShare[Ix(k)];
      // Up to five branches per side: existing branch place bo with next place dO pairs with the
      // first working branch place bn whose next place dn lies at dO's position, and bo's
      // PlaceFlag goes to bn.
      for (std::int32_t da = 1; da <= ta.OutArcCount && da <= 5; ++da) {
        const std::int32_t bo = L(da + 1, a);
        const std::int32_t dO = L(7, bo);
        if (bo == -1 || dO == -1) continue;
        for (std::int32_t de = 1; de <= tb.OutArcCount && de <= 5; ++de) {
          const std::int32_t bn = L(-(de + 1), b);
          const std::int32_t dn = L(-7, bn);
          if (bn == -1 || dn == -1) continue;
          if (w_.Places[Ix(dn)].X == ex_.Places[Ix(dO)].X && w_.Places[Ix(dn)].Y == ex_.Places[Ix(dO)].Y) {
            w_.Places[Ix(bn)].PlaceFlag = ex_.Places[Ix(bo)].PlaceFlag;
            break;
          }
        }
      }
    }
    // Counted once per Kind-1 transition without a match; CarryOverMessage prints the total minus
    // this.
    if (!matched) ++report.routingUnmatched;
  }
}

// Renumbers the lanes of household h whose evacuee place is working place j
// through the generated evacuee subnet; false when the subnet is not there.
bool CarryOver::HouseholdLanes(store::Household& h, std::int32_t j) {
  // The evacuee place must have exactly one out arc; its transition t1 leads by kind 1 to Kind-2
  // transition th, whose first two branches b1 and b2 lead on to places p1 and p2.
  if (w_.Places[Ix(j)].OutArcCount != 1 || wAdj_.placeOut[Ix(j)].empty()) return false;
  const std::int32_t t1 = w_.Arcs[Ix(wAdj_.placeOut[Ix(j)].front())].DstNo;
  if (!IsTransition(w_, t1)) return false;
  const std::int32_t th = L(-1, t1);
  if (th == -1) return false;
  const std::int32_t b1 = L(-2, th), b2 = L(-3, th);
  const std::int32_t p1 = L(-7, b1), p2 = L(-7, b2);
  if (p1 == -1 || p2 == -1) return false;
  const store::Place& pj = w_.Places[Ix(j)];
  const store::Place& pp1 = w_.Places[Ix(p1)];
  // u runs from the evacuee place to p1, w from p1 to the centre of the transition p1 feeds or,
  // when that gives no offset, to the place after p1. The sign of the cross product picks the
  // lanes: j at (0, 0), p1 at (10, 0) and the centre at (10, 10) give u (10, 0), w (0, 10), c =
  // 100, so right is p1 and left p2.
  const double ux = static_cast<double>(pp1.X) - pj.X, uy = static_cast<double>(pp1.Y) - pj.Y;
  double wx = 0, wy = 0;
  if (!wAdj_.placeOut[Ix(p1)].empty()) {
    const Point32 c = TransitionCentre(w_, w_.Arcs[Ix(wAdj_.placeOut[Ix(p1)].front())].DstNo);
    wx = static_cast<double>(c.x) - pp1.X;
    wy = static_cast<double>(c.y) - pp1.Y;
  }
  if (wx == 0 && wy == 0) {
    const std::int32_t q = L(-7, p1);
    if (q == -1) return false;
    wx = static_cast<double>(w_.Places[Ix(q)].X) - pp1.X;
    wy = static_cast<double>(w_.Places[Ix(q)].Y) - pp1.Y;
  }
  const double c = ux * wy - uy * wx;
  const std::int32_t right = c >= 0 ? p1 : p2;
  const std::int32_t left = c >= 0 ? p2 : p1;
  // A negative output place takes the left lane negated, with the input on the right; otherwise
  // the output takes the right lane and the input the left. The input keeps its own sign either
  // way.
  const std::int32_t inSign = h.InputPlace < 0 ? -1 : 1;
  if (h.OutputPlace < 0) {
    h.OutputPlace = -left;
    h.InputPlace = inSign * right;
  } else {
    h.OutputPlace = right;
    h.InputPlace = inSign * left;
  }
  // The evacuee transition then sends the whole share to its first branch.
  w_.Transitions[Ix(t1)].BranchShare[1] = 100;
  w_.Transitions[Ix(t1)].BranchShare[2] = 0;
  const bool towardP1 = std::abs(h.OutputPlace) == p1;
  // The branch leading to the chosen output place is flagged 1, the other 2.
  w_.Places[Ix(b1)].PlaceFlag = towardP1 ? 1 : 2;
  w_.Places[Ix(b2)].PlaceFlag = towardP1 ? 2 : 1;
  return true;
}

// Each household's SetPlace is matched by position. An unmatched household, or one lacking an
// input or output place, is cleared and counted unconnected. Otherwise its lanes are rebuilt
// through the evacuee subnet or, failing that, its input and output are matched by position with
// signs kept.
void CarryOver::Households(store::PetriSideTables& side, CarryOverReport& report) {
  report.households = side.HouseholdCount;
  for (std::int32_t i = 1; i <= side.HouseholdCount; ++i) {
    store::Household& h = side.Households[Ix(i)];
    const std::int32_t j = MatchPlace(h.SetPlace);
    if (j == 0) {
      h.SetPlace = h.InputPlace = h.OutputPlace = 0;
      ++report.householdsUnconnected;
      continue;
    }
    // Reads the old number before the next line overwrites it; a nonzero match means h.SetPlace is
    // an existing place number.
    w_.Places[Ix(j)].TokenColour = ex_.Places[Ix(h.SetPlace)].TokenColour;
    h.SetPlace = j;
    if (h.InputPlace == 0 || h.OutputPlace == 0) {
      h.InputPlace = h.OutputPlace = 0;
      ++report.householdsUnconnected;
      continue;
    }
    if (HouseholdLanes(h, j)) continue;
    // An input of -12 whose existing place 12 sits where working place 30 does becomes -30.
    const std::int64_t in = h.InputPlace, out = h.OutputPlace;
    const std::int32_t newIn = MatchPlace(std::llabs(in));
    const std::int32_t newOut = MatchPlace(std::llabs(out));
    if (newIn == 0 || newOut == 0) {
      h.InputPlace = h.OutputPlace = 0;
      ++report.householdsUnconnected;
      continue;
    }
    h.InputPlace = in < 0 ? -newIn : newIn;
    h.OutputPlace = out < 0 ? -newOut : newOut;
  }
}

// Each shelter gets a new marker place. Each of its input transitions is matched by position; a
// matched one loses all its out arcs, whose destinations are recorded in its output list, and gets
// one arc to the shelter's place instead. Any unmatched transition marks the shelter not full.
void CarryOver::Shelters(store::PetriSideTables& side, CarryOverReport& report) {
  report.shelters = side.ShelterCount;
  for (std::int32_t i = 1; i <= side.ShelterCount; ++i) {
    store::Shelter& s = side.Shelters[Ix(i)];
    s.SetPlace = AppendMarkPlace(s.X, s.Y);
    // Both per-transition vectors become 1-based with InputTranCount slots; the list reset below
    // keeps a placeholder 0 so recorded places start at index 1.
    s.InputTrans.resize(Ix(s.InputTranCount) + 1, 0);
    s.OutputPlaceLists.resize(Ix(s.InputTranCount) + 1);
    bool full = true;
    for (std::int32_t k = 1; k <= s.InputTranCount; ++k) {
      store::ShelterOutputList& list = s.OutputPlaceLists[Ix(k)];
      const std::int32_t t = MatchTransition(s.InputTrans[Ix(k)]);
      s.InputTrans[Ix(k)] = t;
      list = store::ShelterOutputList{0, {0}};
      if (t == 0) {
        full = false;
        continue;
      }
      // The transition now feeds the shelter; the list records what it fed.
      std::vector<store::Arc> kept;
      kept.reserve(w_.Arcs.size());
      for (std::size_t a = 0; a < w_.Arcs.size(); ++a) {
        const store::Arc& arc = w_.Arcs[a];
        // Arc 0 is the placeholder and is always kept. Removing arcs renumbers all later ones, so
        // wAdj_ and the elements' arc counts no longer fit the arcs after this.
        if (a >= 1 && arc.SrcKind == kTranKind && arc.SrcNo == t) {
          list.Places.push_back(arc.DstNo);
          ++list.Count;
        } else {
          kept.push_back(arc);
        }
      }
      w_.Arcs = std::move(kept);
      w_.ArcCount = static_cast<std::int32_t>(w_.Arcs.size() - 1);
      AppendArc(kTranKind, t, kPlaceKind, s.SetPlace, 0);
    }
    if (!full) ++report.sheltersNotFull;
  }
}

// Each obstruction gets a marker place, and both inhibit transitions must match by position. The
// Down and Up lists alternate places at odd and transitions at even positions and are matched the
// same way, recording old-to-new numbers. Its subnet, given as place, transition and arc ranges of
// the existing net, is then appended. Any failure clears the lists, subnet ranges and settings and
// counts it unconnected.
void CarryOver::Obstructions(store::PetriSideTables& side, CarryOverReport& report) {
  report.obstructions = side.ObstructionCount;
  for (std::int32_t i = 1; i <= side.ObstructionCount; ++i) {
    store::Obstruction& o = side.Obstructions[Ix(i)];
    o.SetPlace = AppendMarkPlace(o.X, o.Y);
    o.InhibitTran1 = MatchTransition(o.InhibitTran1);
    o.InhibitTran2 = MatchTransition(o.InhibitTran2);
    bool connected = o.InhibitTran1 != 0 && o.InhibitTran2 != 0;
    if (!connected) o.InhibitTran1 = o.InhibitTran2 = 0;
    std::vector<std::int32_t> placeMap(Ix(ex_.PlaceCount) + 1, 0), tranMap(Ix(ex_.TransitionCount) + 1, 0);
    // Stops at the first element without a match; Down1 and Up1 share Count1, Down2 and Up2 share
    // Count2.
    auto matchList = [&](std::int32_t count, std::vector<std::int32_t>& list) {
      list.resize(Ix(count) + 1, 0);
      for (std::int32_t k = 1; k <= count && connected; ++k) {
        const std::int32_t old = list[Ix(k)];
        const std::int32_t now = (k % 2 == 1) ? MatchPlace(old) : MatchTransition(old);
        if (now == 0) {
          connected = false;
          break;
        }
        ((k % 2 == 1) ? placeMap : tranMap)[Ix(old)] = now;
        list[Ix(k)] = now;
      }
    };
    if (connected) {
      matchList(o.Count1, o.Down1);
      matchList(o.Count1, o.Up1);
      matchList(o.Count2, o.Down2);
      matchList(o.Count2, o.Up2);
    }
    // The subnet is copied only when its ranges lie in the existing net and
    // every arc of it ends at an element that gets a number.
    // A range of numbers 0 (written -1, none) or with its end before its start is empty.
    auto empty = [](std::int32_t start, std::int32_t end) { return (start <= 0 && end <= 0) || start > end; };
    const bool placesEmpty = empty(o.SubnetStartPlace, o.SubnetEndPlace);
    const bool transEmpty = empty(o.SubnetStartTran, o.SubnetEndTran);
    const bool arcsEmpty = empty(o.SubnetStartArc, o.SubnetEndArc);
    if (connected) {
      connected = (placesEmpty || (IsPlace(ex_, o.SubnetStartPlace) && IsPlace(ex_, o.SubnetEndPlace))) &&
                  (transEmpty || (IsTransition(ex_, o.SubnetStartTran) && IsTransition(ex_, o.SubnetEndTran))) &&
                  (arcsEmpty || (o.SubnetStartArc >= 1 && o.SubnetEndArc <= ex_.ArcCount));
    }
    // Subnet elements are numbered after the working net's current ones, the marker place just
    // appended included: with PlaceCount 40 and subnet places 12 to 14 they become 41, 42 and 43.
    // List elements keep their matched numbers.
    std::vector<std::int32_t> newPlaceMap = placeMap, newTranMap = tranMap;
    if (connected) {
      for (std::int32_t p = o.SubnetStartPlace, n = w_.PlaceCount + 1; !placesEmpty && p <= o.SubnetEndPlace;
           ++p, ++n) {
        newPlaceMap[Ix(p)] = n;
      }
      for (std::int32_t t = o.SubnetStartTran, n = w_.TransitionCount + 1; !transEmpty && t <= o.SubnetEndTran;
           ++t, ++n) {
        newTranMap[Ix(t)] = n;
      }
      // An arc end gets a number when it is a subnet element or a list element; 0 means it has
      // none.
      auto mapped = [&](const std::string& kind, std::int32_t no) {
        if (kind == kPlaceKind) return IsPlace(ex_, no) ? newPlaceMap[Ix(no)] : 0;
        return IsTransition(ex_, no) ? newTranMap[Ix(no)] : 0;
      };
      // Every arc is checked before anything is copied, so a failed obstruction adds no subnet
      // elements.
      for (std::int32_t a = o.SubnetStartArc; !arcsEmpty && a <= o.SubnetEndArc && connected; ++a) {
        const store::Arc& arc = ex_.Arcs[Ix(a)];
        connected = mapped(arc.SrcKind, arc.SrcNo) != 0 && mapped(arc.DstKind, arc.DstNo) != 0;
      }
      if (connected) {
        for (std::int32_t p = o.SubnetStartPlace; !placesEmpty && p <= o.SubnetEndPlace; ++p) {
          const store::Place& e = ex_.Places[Ix(p)];
          store::Place n;
          // Only these fields are copied; the rest keep their defaults.
          n.X = e.X, n.Y = e.Y, n.Radius = e.Radius, n.TokenColour = e.TokenColour, n.GeneRate = e.GeneRate;
          n.Tokens = e.Tokens, n.PlaceFlag = e.PlaceFlag, n.Delay = e.Delay;
          w_.Places.push_back(n);
          ++w_.PlaceCount;
        }
        for (std::int32_t t = o.SubnetStartTran; !transEmpty && t <= o.SubnetEndTran; ++t) {
          const store::Transition& e = ex_.Transitions[Ix(t)];
          store::Transition n;
          n.X = e.X, n.Y = e.Y, n.BarLength = e.BarLength, n.AngleDeg = e.AngleDeg, n.Kind = e.Kind;
          n.BranchShare = e.BranchShare;
          w_.Transitions.push_back(n);
          ++w_.TransitionCount;
        }
        const std::int32_t firstArc = w_.ArcCount + 1;
        for (std::int32_t a = o.SubnetStartArc; !arcsEmpty && a <= o.SubnetEndArc; ++a) {
          store::Arc n = ex_.Arcs[Ix(a)];
          n.SrcNo = mapped(n.SrcKind, n.SrcNo);
          n.DstNo = mapped(n.DstKind, n.DstNo);
          w_.Arcs.push_back(std::move(n));
          ++w_.ArcCount;
        }
        // Gives 0 for negative or out-of-range numbers, so a range marked -1 becomes 0.
        auto through = [](const std::vector<std::int32_t>& map, std::int32_t no) {
          return no >= 0 && Ix(no) < map.size() ? map[Ix(no)] : 0;
        };
        o.SubnetStartPlace = through(newPlaceMap, o.SubnetStartPlace);
        o.SubnetEndPlace = through(newPlaceMap, o.SubnetEndPlace);
        o.SubnetStartTran = through(newTranMap, o.SubnetStartTran);
        o.SubnetEndTran = through(newTranMap, o.SubnetEndTran);
        // The arc range becomes the block just appended, from its first new arc to the new last
        // arc.
        o.SubnetStartArc = arcsEmpty ? 0 : firstArc;
        o.SubnetEndArc = arcsEmpty ? 0 : w_.ArcCount;
      }
    }
    if (!connected) {
      ++report.obstructionsUnconnected;
      o.SubnetStartPlace = o.SubnetStartTran = o.SubnetStartArc = 0;
      o.SubnetEndPlace = o.SubnetEndTran = o.SubnetEndArc = 0;
      o.Count1 = o.Count2 = 0;
      o.Down1.assign(1, 0), o.Up1.assign(1, 0), o.Down2.assign(1, 0), o.Up2.assign(1, 0);
      o.Voice1 = o.Voice2 = o.Colour1 = o.Colour2 = 0;
      o.Time = 0;
    }
  }
}

// d is the mesh cell size in pixels. Every working transition gets its 1-based cell from its
// position: X 120 with d 50 gives MeshI 3. Each zone then gets a marker place and an arc of kind
// -1 to every transition 1..TransitionCount in the zone's cell. A cell size of zero or less
// returns before any division.
void CarryOver::DangerZones(store::PetriSideTables& side, const DangerZoneMesh& mesh) {
  // The zones' cells refer to the mesh recorded in their file; without a
  // usable one they stay as read.
  const std::int64_t d = std::int64_t{mesh.PixelsPerMetre} * mesh.MeshWidth;
  if (!mesh.present || d <= 0) return;
  for (auto& t : w_.Transitions) {
    t.MeshI = static_cast<std::int32_t>(t.X / d + 1);
    t.MeshJ = static_cast<std::int32_t>(t.Y / d + 1);
  }
  for (std::int32_t i = 1; i <= side.DangerZoneCount; ++i) {
    store::DangerZone& z = side.DangerZones[Ix(i)];
    z.SetPlace = AppendMarkPlace(z.X, z.Y);
    for (std::int32_t j = 1; j <= w_.TransitionCount; ++j) {
      const store::Transition& t = w_.Transitions[Ix(j)];
      if (t.MeshI == z.MeshI && t.MeshJ == z.MeshJ) AppendArc(kPlaceKind, z.SetPlace, kTranKind, j, -1);
    }
  }
}

// Keeps an item only when its start, end and target transitions all match by position, renumbering
// them; the rest drop out. Slot 0 of the new table is a default item, so the count is its size
// minus one.
void CarryOver::Analysis(store::PetriSideTables& side, CarryOverReport& report) {
  report.itemsRead = side.TranAnalysisCount;
  std::vector<store::TranAnalysisItem> kept(1);
  for (std::int32_t i = 1; i <= side.TranAnalysisCount; ++i) {
    store::TranAnalysisItem item = side.TranAnalysisItems[Ix(i)];
    item.StartTran = MatchTransition(item.StartTran);
    if (item.StartTran == 0) continue;
    item.EndTran = MatchTransition(item.EndTran);
    if (item.EndTran == 0) continue;
    item.TargetTran = MatchTransition(item.TargetTran);
    if (item.TargetTran == 0) continue;
    kept.push_back(item);
  }
  side.TranAnalysisItems = std::move(kept);
  side.TranAnalysisCount = static_cast<std::int32_t>(side.TranAnalysisItems.size() - 1);
  report.itemsKept = side.TranAnalysisCount;
}

}  // namespace

// Builds fresh adjacency for the chosen net on every call; the sign of kind picks the net as in
// CarryOver::L.
std::int32_t LookupArcs(int kind, std::int32_t n, const store::PetriNet& existing, const store::PetriNet& working) {
  if (kind > 0) return Lookup(kind, n, existing, Adjacency(existing));
  return Lookup(-kind, n, working, Adjacency(working));
}

// One CRLF-separated line per step giving successes out of the total, the danger zones only as a
// count, then a closing success line; successes are totals minus the unmatched or unconnected
// counts.
std::string CarryOverMessage(const CarryOverReport& r) {
  auto n = [](std::int32_t v) { return common::FormatWhole(v); };
  return n(r.routingTotal - r.routingUnmatched) + " 件 / " + n(r.routingTotal) + " 件中 のカラー確率\r\n" +
         n(r.households - r.householdsUnconnected) + " 件 / " + n(r.households) + " 件中 の世帯接続\r\n" +
         n(r.shelters - r.sheltersNotFull) + " 件 / " + n(r.shelters) + " 件中 の避難所接続\r\n" +
         n(r.obstructions - r.obstructionsUnconnected) + " 件 / " + n(r.obstructions) + " 件中の阻害接続\r\n" +
         n(r.dangerZones) + " 件の危険区域接続\r\n" + n(r.itemsKept) + " 件 / " + n(r.itemsRead) +
         " 件中のトランジション解析項目\r\n" + "　の修正が成功しました。";
}

// Returns nullopt and changes nothing when the store's net lacks places, transitions or arcs, or
// the chosen net's .Ndata or .Sdata file is not found; a filesystem error counts as not found.
std::optional<CarryOverReport> CarryOverNetSettings(store::DataStore& s) {
  if (s.PlaceCount == 0 || s.TransitionCount == 0 || s.ArcCount == 0) return std::nullopt;
  const fs::path stem = s.ExistingNetPath;
  std::error_code ec;
  if (!fs::exists(ResolveSuffix(stem, ".Ndata"), ec) || !fs::exists(ResolveSuffix(stem, ".Sdata"), ec)) {
    return std::nullopt;
  }
  // Copies only the store's PetriNet part; the store itself is written only at the end.
  store::PetriNet working = s;
  CountArcs(working);
  store::PetriNet existing;
  // A leftover save in the chosen net's folder is that net's, not this data
  // set's: it is not told here.
  (void)ReadNetFiles(existing, stem);
  CountArcs(existing);
  CarryOver job(std::move(existing), std::move(working));
  CarryOverReport report;
  // Routing and Households must run before Shelters, which rewrites the working arcs their
  // adjacency lookups rely on.
  job.Routing(report);
  SideFilesRead side = ReadSideFiles(stem);
  job.Households(side.tables, report);
  job.Shelters(side.tables, report);
  job.Obstructions(side.tables, report);
  report.dangerZones = side.tables.DangerZoneCount;
  // Zones are counted in the report even when the mesh layout file is missing; they then get no
  // marker places or arcs.
  if (side.tables.DangerZoneCount != 0 &&
      fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshLayout), ec)) {
    job.DangerZones(side.tables, side.dangerMesh);
  }
  if (side.tables.TranAnalysisCount != 0) job.Analysis(side.tables, report);
  // The header values of the chosen net stay, as reading it left them.
  store::PetriNet result = std::move(job.Working());
  result.TokenHeaderCount = job.Existing().TokenHeaderCount;
  result.GeneCount = job.Existing().GeneCount;
  result.GenePlaces = job.Existing().GenePlaces;
  result.GenerateTranZCount = job.Existing().GenerateTranZCount;
  result.GenerateTranZList = job.Existing().GenerateTranZList;
  // Replaces the store's net and side tables through its base parts.
  static_cast<store::PetriNet&>(s) = std::move(result);
  static_cast<store::PetriSideTables&>(s) = std::move(side.tables);
  return report;
}

}  // namespace petri
