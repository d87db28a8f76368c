// Generation of the net from a road network: settings, junction subnets, lanes,
// evacuee links and the finishing passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "petri/generation.h"
#include "petri/net_model.h"
#include "tests/petri/petri_fixture.h"

namespace {

using petri_fixture::Network;

std::vector<std::int32_t> ArcsFrom(const store::PetriNet& net, const std::string& kind, std::int32_t no) {
  std::vector<std::int32_t> dst;
  for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
    if (net.Arcs[k].SrcKind == kind && net.Arcs[k].SrcNo == no) dst.push_back(net.Arcs[k].DstNo);
  }
  return dst;
}

TEST(LaneSettings, RefusesWhatTheGenerationWouldDivideBy) {
  struct Case {
    petri::NetSettings settings;
    std::int16_t ppm;
  };
  const Case refused[] = {
      {{"0", "10", "10", true}, 2},      {{"", "10", "10", true}, 2},     {{"abc", "10", "10", true}, 2},
      {{"4", "0", "10", true}, 2},       {{"4", "0.2", "10", true}, 2},  // 0.4 pixels rounds to 0
      {{"4", "10", "0", false}, 2},      {{"4", "10", "-3", false}, 2},   {{"4", "10", "10", true}, 0},
      {{"1e300", "10", "10", false}, 2}, {{"1e20", "10", "10", true}, 2}, {{"1000.5", "10", "10", true}, 2},
  };
  for (const Case& c : refused) {
    std::string problem;
    EXPECT_FALSE(petri::ComputeLaneSettings(c.settings, c.ppm, &problem)) << c.settings.speedText;
    EXPECT_FALSE(problem.empty());
  }
  const auto metres = petri::ComputeLaneSettings({"4.5", "10", "99", true}, 2);
  ASSERT_TRUE(metres);
  EXPECT_DOUBLE_EQ(metres->SpeedPixelsPerSecond, 2.5);
  EXPECT_DOUBLE_EQ(metres->LaneSpacing, 20);
  EXPECT_DOUBLE_EQ(metres->LaneStepSeconds, 8);
  const auto seconds = petri::ComputeLaneSettings({"4.5", "99", "8", false}, 2);
  ASSERT_TRUE(seconds);
  EXPECT_DOUBLE_EQ(seconds->LaneSpacing, 20);
  EXPECT_TRUE(petri::ComputeLaneSettings({"1000", "10", "99", true}, 2));  // the fastest speed taken
}

TEST(Generation, InboundDelayIsWholeSeconds) {
  // 4 km/h at 2 pixels per metre is 2.22 pixels per second: 24 / 2.22 = 10.8 -> 11.
  store::DataStore s = Network({{20, 50}, {80, 50}, {80, 110}}, {{1, 2}, {2, 3}});
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  // Node 1 (dead end) makes 2 places; node 2's first approach: Pout, then Pin.
  EXPECT_EQ(s.Places[4].Delay, 11.0f);
  for (std::int32_t r = 1; r <= s.RoadCount; ++r) {
    for (int slot = 1; slot <= 8; ++slot) EXPECT_NE(s.Roads[r].LaneEnds[slot], 0) << r << "/" << slot;
  }
  EXPECT_EQ(s.Intersections[2].RoadCount(), 2);
  EXPECT_EQ(s.Intersections[2].RoadList, (std::vector<std::int32_t>{0, 1, 2}));
}

struct LaneCase {
  double D;
  std::vector<float> delays;  // lane places of direction 1 in creation order
  int transitions;            // lane transitions of direction 1
};

// A straight road between two dead ends D pixels apart: the lane's start and
// end places lie exactly D apart.
std::vector<const store::Place*> LanePlaces(const store::DataStore& s, std::int32_t y, std::int32_t first) {
  std::vector<const store::Place*> out;
  for (std::int32_t p = first; p <= s.PlaceCount; ++p) {
    if (s.Places[p].Y == y && s.Places[p].Tokens == 0) out.push_back(&s.Places[p]);
  }
  return out;
}

TEST(Generation, LanePiecesAndDelays) {
  const LaneCase cases[] = {
      {15, {1.2f}, 0},
      {25, {5.2f}, 0},
      {35, {3, 8, 3}, 2},
      {100, {8, 8, 8, 8, 8}, 4},
      {110, {10, 8, 8, 8, 10}, 4},
      {115, {3, 8, 8, 8, 8, 8, 3}, 6},
  };
  const petri::LaneSettings lane = *petri::ComputeLaneSettings({"4.5", "10", "10", true}, 2);
  for (const LaneCase& c : cases) {
    SCOPED_TRACE(c.D);
    store::DataStore s = Network({{0, 100}, {c.D, 100}}, {{1, 2}});
    petri::BuildPetriNet(s, lane, false);
    // Junction subnets: 4 places and 6 transitions; direction 1 runs at y = 94.
    const auto places = LanePlaces(s, 94, 5);
    ASSERT_EQ(places.size(), c.delays.size());
    for (std::size_t k = 0; k < places.size(); ++k) EXPECT_FLOAT_EQ(places[k]->Delay, c.delays[k]) << k;
    int transitions = 0;
    for (std::int32_t t = 7; t <= s.TransitionCount; ++t) transitions += s.Transitions[t].Y == 94 ? 1 : 0;
    EXPECT_EQ(transitions, c.transitions);
    // Direction 2 mirrors direction 1 on the other side, made after it.
    EXPECT_EQ(LanePlaces(s, 106, 5).size(), c.delays.size());
    EXPECT_EQ(s.Places[5].Y, 94);
  }
}

TEST(Generation, BlockSectionsGuardEveryLanePlace) {
  const petri::LaneSettings lane = *petri::ComputeLaneSettings({"4.5", "10", "10", true}, 2);
  store::DataStore s = Network({{0, 100}, {100, 100}}, {{1, 2}});
  petri::BuildPetriNet(s, lane, true);
  // Dead ends with block sections: P1, P2, B1, B2 each; lane places from 9 on.
  const store::Place& p1 = s.Places[9];
  EXPECT_EQ(p1.Y, 94);
  EXPECT_EQ(p1.Delay, -2.0f);
  const store::Place& b = s.Places[10];
  EXPECT_EQ(b.X, p1.X);
  EXPECT_EQ(b.Y, 95);  // one pixel to the right of travel
  EXPECT_EQ(b.Tokens, 1);
  const std::int32_t ts = s.Roads[1].LaneEnds[5];
  const std::vector<std::int32_t> into = ArcsFrom(s, "PLACE", 10);
  ASSERT_EQ(into.size(), 1u);
  EXPECT_EQ(into[0], ts);  // B -> Ts
  const std::int32_t t1 = ArcsFrom(s, "PLACE", 9).at(0);
  // T1 -> B comes with P1's block, before P2 (place 11) exists.
  EXPECT_EQ(ArcsFrom(s, "TRAN", t1), (std::vector<std::int32_t>{10, 11}));
  for (std::int32_t p = 1; p <= s.PlaceCount; ++p) {
    if (s.Places[p].Tokens == 0) {
      EXPECT_EQ(s.Places[p].Delay, -2.0f) << p;
    }
  }
}

TEST(Generation, TwoRoadNodeCrossesAndBlocksBothApproaches) {
  store::DataStore plain = Network({{20, 50}, {80, 50}, {80, 110}}, {{1, 2}, {2, 3}});
  petri::BuildPetriNet(plain, petri_fixture::DefaultLane(), false);
  const auto& r1 = plain.Roads[1].LaneEnds;
  const auto& r2 = plain.Roads[2].LaneEnds;
  // Road 1 arrives at node 2 (its end), road 2 leaves it (its start).
  EXPECT_EQ(ArcsFrom(plain, "TRAN", r1[6]), (std::vector<std::int32_t>{r2[1]}));
  EXPECT_EQ(ArcsFrom(plain, "TRAN", r2[8]), (std::vector<std::int32_t>{r1[3]}));

  store::DataStore block = Network({{20, 50}, {80, 50}, {80, 110}}, {{1, 2}, {2, 3}});
  petri::BuildPetriNet(block, petri_fixture::DefaultLane(), true);
  const std::int32_t pin = block.Roads[1].LaneEnds[2];
  const std::int32_t pout = block.Roads[1].LaneEnds[3];
  EXPECT_EQ(block.Places[pin].Delay, -2.0f);
  EXPECT_EQ(block.Places[pout].Delay, -2.0f);
  ASSERT_NE(block.Places[pout].BlockPlace, 0);
  // The guard of road 1's outgoing place is taken by the crossing transition
  // of road 2's approach, which feeds that place.
  const std::int32_t guard = block.Places[pout].BlockPlace;
  const std::vector<std::int32_t> guardOut = ArcsFrom(block, "PLACE", guard);
  EXPECT_NE(std::find(guardOut.begin(), guardOut.end(), block.Roads[2].LaneEnds[8]), guardOut.end());
}

TEST(Generation, FourRoadNodeBranches) {
  store::DataStore s =
      Network({{100, 100}, {40, 100}, {160, 100}, {100, 40}, {100, 160}}, {{1, 2}, {1, 3}, {1, 4}, {1, 5}});
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  const std::int32_t fan = s.Roads[1].LaneEnds[8];  // fan-out of the approach on road 1
  ASSERT_EQ(s.Transitions[fan].Kind, 2);
  const std::vector<std::int32_t> branches = ArcsFrom(s, "TRAN", fan);
  ASSERT_EQ(branches.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(s.Places[branches[k]].PlaceFlag, static_cast<std::int16_t>(k + 1));
    EXPECT_EQ(s.Places[branches[k]].Visible, 0);
  }
  auto leadsTo = [&](std::int32_t branchPlace) {
    const std::int32_t bt = ArcsFrom(s, "PLACE", branchPlace).at(0);
    return ArcsFrom(s, "TRAN", bt);
  };
  EXPECT_EQ(leadsTo(branches[0]), (std::vector<std::int32_t>{s.Roads[2].LaneEnds[1]}));
  EXPECT_EQ(leadsTo(branches[2]), (std::vector<std::int32_t>{s.Roads[4].LaneEnds[1]}));
  EXPECT_EQ(leadsTo(branches[3]), (std::vector<std::int32_t>{s.Roads[1].LaneEnds[1]}));  // U-turn
  for (std::int32_t t = 1; t <= s.TransitionCount; ++t) {
    if (s.Transitions[t].Kind == 1) {
      EXPECT_EQ(s.Transitions[t].BranchCount, 4) << t;
    }
  }
}

TEST(Generation, BorderNodesLetTokensLeave) {
  store::DataStore s =
      Network({{100, 5, true}, {40, 60}, {160, 60}, {100, 80}, {5, 200, true}}, {{1, 2}, {1, 3}, {1, 4}, {4, 5}});
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  const std::int32_t fan = s.Roads[2].LaneEnds[8];
  const std::vector<std::int32_t> branches = ArcsFrom(s, "TRAN", fan);
  ASSERT_EQ(branches.size(), 3u);
  for (std::size_t k = 0; k < 2; ++k) {
    const std::int32_t bt = ArcsFrom(s, "PLACE", branches[k]).at(0);
    EXPECT_TRUE(ArcsFrom(s, "TRAN", bt).empty());
  }
  const std::int32_t uturn = ArcsFrom(s, "PLACE", branches[2]).at(0);
  EXPECT_EQ(ArcsFrom(s, "TRAN", uturn), (std::vector<std::int32_t>{s.Roads[2].LaneEnds[1]}));
  // The border dead end (node 5, end of road 4) has an exit transition and no
  // way in: nothing feeds its outgoing place.
  const std::int32_t out5 = s.Roads[4].LaneEnds[3];
  for (std::int32_t k = 1; k <= s.ArcCount; ++k) {
    EXPECT_FALSE(s.Arcs[k].DstKind == "PLACE" && s.Arcs[k].DstNo == out5);
  }
}

TEST(Generation, EvacueeSubnetArcOrder) {
  // Road 1 from (0,100) to (100,100); the evacuee stands below it, its hidden
  // node at the foot point (50,100).
  store::DataStore s = Network({{0, 100}, {100, 100}, {50, 100, false, true}}, {{1, 2}}, {{50, 130, 1, 3}});
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  std::int32_t g = 0;
  for (std::int32_t p = 1; p <= s.PlaceCount; ++p) {
    if (s.Places[p].TokenColour == 600) g = p;
  }
  ASSERT_NE(g, 0);
  EXPECT_EQ(s.Places[g].Radius, 2);
  EXPECT_EQ(s.Places[g].Tokens, 1);
  std::int32_t first = 0;
  for (std::int32_t k = 1; k <= s.ArcCount && first == 0; ++k) {
    if (s.Arcs[k].SrcKind == "PLACE" && s.Arcs[k].SrcNo == g) first = k;
  }
  ASSERT_NE(first, 0);
  // Direction 1: G -> Tg -> Pq -> Th -> branch 1 -> bt1 -> N1, six arcs in a row.
  const char* kinds[] = {"PLACE", "TRAN", "PLACE", "TRAN", "PLACE", "TRAN"};
  for (int k = 0; k < 6; ++k) {
    const store::Arc& a = s.Arcs[first + k];
    EXPECT_EQ(a.SrcKind, kinds[k]) << k;
    if (k > 0) {
      EXPECT_EQ(a.SrcNo, s.Arcs[first + k - 1].DstNo) << k;
    }
  }
  const std::int32_t tg = s.Arcs[first].DstNo;
  const std::int32_t th = s.Arcs[first + 2].DstNo;
  const std::int32_t n1 = s.Arcs[first + 5].DstNo;
  EXPECT_EQ(s.Transitions[tg].Kind, 1);
  EXPECT_EQ(s.Transitions[tg].BranchCount, 2);
  EXPECT_EQ(s.Transitions[th].Kind, 2);
  EXPECT_EQ(s.Transitions[th].Visible, -1);
  EXPECT_EQ(s.Places[n1].Y, 94);  // a place of the direction-1 lane
  // Direction 2 adds Th -> branch 2 -> bt2 -> N2 after its lane.
  const std::vector<std::int32_t> branches = ArcsFrom(s, "TRAN", th);
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(s.Places[branches[0]].PlaceFlag, 1);
  EXPECT_EQ(s.Places[branches[1]].PlaceFlag, 2);
  const std::int32_t bt2 = ArcsFrom(s, "PLACE", branches[1]).at(0);
  const std::int32_t n2 = ArcsFrom(s, "TRAN", bt2).at(0);
  EXPECT_EQ(s.Places[n2].Y, 106);
  EXPECT_GT(branches[1], n1);
  // Facing the road (up the screen), branch 1 lies to the right, branch 2 to the left.
  EXPECT_EQ(s.Places[branches[0]].X, 56);
  EXPECT_EQ(s.Places[branches[1]].X, 44);
  // No block places with evacuees, even when asked for.
  store::DataStore asked = Network({{0, 100}, {100, 100}, {50, 100, false, true}}, {{1, 2}}, {{50, 130, 1, 3}});
  petri::BuildPetriNet(asked, petri_fixture::DefaultLane(), true);
  EXPECT_EQ(asked.PlaceCount, s.PlaceCount);
}

TEST(Generation, EvacueeTieLinksToTheEarlierCandidate) {
  // Direction-1 lane places lie at x = 16, 36, 56, 76, 90 on y = 94; the hidden
  // node (46, 100) is equally far from those at 36 and 56.
  store::DataStore s = Network({{0, 100}, {100, 100}, {46, 100, false, true}}, {{1, 2}}, {{46, 130, 1, 3}});
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  std::int32_t g = 0;
  for (std::int32_t p = 1; p <= s.PlaceCount; ++p) {
    if (s.Places[p].TokenColour == 600) g = p;
  }
  ASSERT_NE(g, 0);
  // G -> Tg -> Pq -> Th -> branch 1 -> bt1 -> N1
  const std::int32_t tg = ArcsFrom(s, "PLACE", g).at(0);
  const std::int32_t th = ArcsFrom(s, "PLACE", ArcsFrom(s, "TRAN", tg).at(0)).at(0);
  const std::int32_t bt1 = ArcsFrom(s, "PLACE", ArcsFrom(s, "TRAN", th).at(0)).at(0);
  const std::int32_t n1 = ArcsFrom(s, "TRAN", bt1).at(0);
  EXPECT_EQ(s.Places[n1].X, 36);
  EXPECT_EQ(s.Places[n1].Y, 94);
}

TEST(Generation, EvacueeWithoutConnectionNodeIsSkippedAndReported) {
  store::DataStore s = Network({{0, 100}, {100, 100}, {50, 100, false, true}}, {{1, 2}},
                               {{50, 130, 1, 3}, {30, 130, 1, 0}, {70, 130, 1, 99}});
  const petri::BuildReport report = petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  EXPECT_EQ(report.skippedEvacuees, (std::vector<std::int32_t>{2, 3}));
  int evacueePlaces = 0;
  for (std::int32_t p = 1; p <= s.PlaceCount; ++p) evacueePlaces += s.Places[p].TokenColour == 600;
  EXPECT_EQ(evacueePlaces, 1);
}

TEST(Generation, NetworkProblems) {
  EXPECT_EQ(petri::NetworkProblem(Network({}, {})), "moss");
  EXPECT_EQ(petri::NetworkProblem(Network({{0, 0}}, {})), "moss");
  EXPECT_EQ(petri::NetworkProblem(Network({{0, 0}, {10, 0}}, {{1, 2}})), "");
  EXPECT_EQ(petri::NetworkProblem(Network({{0, 0}, {10, 0}}, {{1, 3}})),
            "道路 1 の端の交差点 3 が交差点.csv にありません（交差点.csv は 2 件）。");
  EXPECT_NE(petri::NetworkProblem(Network({{0, 0}, {10, 0}}, {{2, 2}})), "");
  EXPECT_NE(petri::NetworkProblem(Network({{0, 0}, {1e300, 0}}, {{1, 2}})), "");
  // A one-pixel spacing along a road of 10^7 pixels would make millions of elements.
  const petri::LaneSettings onePixel = *petri::ComputeLaneSettings({"4", "0.5", "10", true}, 2);
  EXPECT_NE(petri::SizeProblem(Network({{0, 0}, {1e7, 0}}, {{1, 2}}), onePixel), "");
  EXPECT_EQ(petri::SizeProblem(Network({{0, 0}, {1e4, 0}}, {{1, 2}}), onePixel), "");
}

// The generation called on its own refuses what the step's start refuses,
// with its message, and changes nothing: it never indexes beyond the tables.
TEST(Generation, ItselfRefusesANetworkWhoseRoadsNameMissingIntersections) {
  const struct {
    const char* name;
    store::DataStore network;
    petri::LaneSettings lane;
    const char* problem;
  } cases[] = {
      {"road end beyond the intersections", Network({{0, 100}, {100, 100}}, {{1, 2}, {2, 5}}),
       petri_fixture::DefaultLane(), "道路 2 の端の交差点 5 が交差点.csv にありません（交差点.csv は 2 件）。"},
      {"road end 0", Network({{0, 100}, {100, 100}}, {{0, 2}}), petri_fixture::DefaultLane(),
       "道路 1 の端の交差点 0 が交差点.csv にありません"},
      {"road from an intersection to itself", Network({{0, 100}, {100, 100}}, {{1, 1}}), petri_fixture::DefaultLane(),
       "同じ交差点 1"},
      {"lanes of no settings", Network({{0, 100}, {100, 100}}, {{1, 2}}), petri::LaneSettings{}, "作成間隔"},
      {"a net too large", Network({{0, 0}, {1e7, 0}}, {{1, 2}}),
       *petri::ComputeLaneSettings({"4", "0.5", "10", true}, 2), "作成間隔"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store::DataStore s = c.network;
    petri::Create_PLACE(s, 0, 1, 2);
    const store::DataStore before = s;
    const petri::BuildReport report = petri::BuildPetriNet(s, c.lane, false);
    EXPECT_NE(report.problem.find(c.problem), std::string::npos) << report.problem;
    EXPECT_EQ(static_cast<const store::PetriNet&>(s), static_cast<const store::PetriNet&>(before));
    EXPECT_EQ(s.Roads, before.Roads);
    EXPECT_EQ(s.Intersections, before.Intersections);
  }
}

// The file counts routing transitions in 16 bits: one per evacuee point on a
// road and one per road end at a junction of three or more roads.
TEST(Generation, RoutingTransitionsBeyondWhatTheFileCountsAreRefused) {
  const petri::LaneSettings lane = petri_fixture::DefaultLane();
  store::DataStore s = Network({{0, 100}, {100, 100}, {100, 0}, {100, 200}}, {{1, 2}, {2, 3}, {2, 4}});
  const std::int32_t junction = 3;  // the three road ends at intersection 2
  auto evacuees = [&](std::int32_t n) {
    s.EvacueePointCount = n;
    s.EvacueePoints.assign(static_cast<std::size_t>(n) + 1, store::EvacueePoint{});
    for (std::int32_t e = 1; e <= n; ++e) s.EvacueePoints[e].ConnectedRoad = 1;
  };
  evacuees(petri::kMaxRoutingTransitions - junction);
  EXPECT_EQ(petri::SizeProblem(s, lane), "");
  evacuees(petri::kMaxRoutingTransitions - junction + 1);
  EXPECT_NE(petri::SizeProblem(s, lane).find("32767"), std::string::npos);
  s.EvacueePoints.back().ConnectedRoad = 0;  // a point on no road gets no subnet
  EXPECT_EQ(petri::SizeProblem(s, lane), "");
}

TEST(Generation, ReportsItsProgressUpToTheEnd) {
  store::DataStore s = Network({{0, 100}, {100, 100}, {100, 0}, {100, 200}}, {{1, 2}, {2, 3}, {2, 4}});
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false,
                       [&](std::int64_t done, std::int64_t total) { seen.emplace_back(done, total); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (std::pair<std::int64_t, std::int64_t>{7, 7}));  // 4 junctions and 3 roads
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

}  // namespace
