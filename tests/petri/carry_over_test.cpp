// Carrying settings over from an earlier net onto a regenerated one.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "petri/carry_over.h"
#include "petri/generation.h"
#include "petri/net_files.h"
#include "petri/net_model.h"
#include "petri/side_files.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "tests/petri/petri_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using petri::SideFile;

// A four-road junction with two evacuees on its first road.
store::DataStore Generated() {
  store::DataStore s = petri_fixture::Network(
      {{100, 100}, {40, 100}, {160, 100}, {100, 40}, {100, 160}, {70, 100, false, true}, {55, 100, false, true}},
      {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, {{70, 130, 1, 6}, {55, 70, 1, 7}});
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  return s;
}

// Collects the destination numbers of every arc whose source has the given kind and number,
// scanning arcs 1..ArcCount so the result follows arc order. Index 0 of the arrays is never read.
// A source with no such arc gives an empty vector, which the callers' .at(0) turns into
// std::out_of_range.
std::vector<std::int32_t> From(const store::PetriNet& net, const char* kind, std::int32_t no) {
  std::vector<std::int32_t> out;
  for (std::int32_t k = 1; k <= net.ArcCount; ++k) {
    if (net.Arcs[k].SrcKind == kind && net.Arcs[k].SrcNo == no) out.push_back(net.Arcs[k].DstNo);
  }
  return out;
}

// Evacuee places are told apart only by token colour 600. In the net from Generated the tests
// expect exactly two, in the order of their place numbers.
std::vector<std::int32_t> EvacueePlaces(const store::PetriNet& net) {
  std::vector<std::int32_t> out;
  for (std::int32_t p = 1; p <= net.PlaceCount; ++p) {
    if (net.Places[p].TokenColour == 600) out.push_back(p);
  }
  return out;
}

// Transitions whose position no other transition shares, so matching by
// coordinates finds them again under their own number.
std::vector<std::int32_t> UniqueTransitions(const store::PetriNet& net) {
  // Each transition is compared with every transition, itself included, so a count of exactly 1
  // means no other transition shares its position.
  std::vector<std::int32_t> out;
  for (std::int32_t t = 1; t <= net.TransitionCount; ++t) {
    int same = 0;
    for (std::int32_t u = 1; u <= net.TransitionCount; ++u) {
      same += net.Transitions[u].X == net.Transitions[t].X && net.Transitions[u].Y == net.Transitions[t].Y;
    }
    if (same == 1) out.push_back(t);
  }
  return out;
}

// Every test gets a fresh temporary folder, and the earlier net always lives under the stem "Old"
// inside it.
class CarryOverTest : public ::testing::Test {
 protected:
  // Writes `net` and the side tables that hold records as the earlier net.
  void WriteExisting(store::PetriNet net, store::PetriSideTables side, std::int32_t meshWidth = 10,
                     std::int16_t ppm = 2) {
    platform::AtomicWriteFile(petri::WithSuffix(stem_, ".Sdata"), petri::FormatSdata(net));
    platform::AtomicWriteFile(petri::WithSuffix(stem_, ".Ndata"), petri::FormatNdata(net));
    for (SideFile kind : {SideFile::TranAnalysis, SideFile::Household, SideFile::Shelter, SideFile::Obstruction,
                          SideFile::DangerZone}) {
      // A side kind with no records leaves no file, so carry-over finds nothing of that kind;
      // tests that pass empty tables rely on this to get zero counts.
      if (petri::SideCount(side, kind) == 0) continue;
      // The mesh width and pixels-per-metre go into the side file itself; the danger-zone tests
      // use them to set the mesh that carry-over reads back.
      platform::AtomicWriteFile(petri::SideFilePath(stem_, kind),
                                petri::FormatSideFile(kind, side, net, meshWidth, ppm, "side"));
    }
  }
  // Points the store at the test folder and the old stem, then runs the carry-over. An empty
  // optional fails the expectation, and a default report is returned so the test can go on
  // checking.
  petri::CarryOverReport Carry(store::DataStore& s) {
    s.StateFolder = folder_;
    s.ExistingNetPath = stem_;
    const std::optional<petri::CarryOverReport> report = petri::CarryOverNetSettings(s);
    EXPECT_TRUE(report);
    return report.value_or(petri::CarryOverReport{});
  }

  test_support::TempFolder temp_;
  // Members are initialised in declaration order, so temp_ must stay above folder_ and stem_;
  // otherwise folder_ would bind to an object not yet constructed.
  const fs::path& folder_ = temp_.Path();
  fs::path stem_ = folder_ / "Old";
};

TEST_F(CarryOverTest, OwnRegenerationCarriesEverything) {
  // Both old and fresh come from Generated, so they have the same numbering, which lets the checks
  // compare them index by index.
  store::DataStore old = Generated();
  const std::vector<std::int32_t> g = EvacueePlaces(old);
  ASSERT_EQ(g.size(), 2u);
  // Routing shares set in the earlier net, and one of each side record.
  std::int32_t routing = 0;
  for (std::int32_t t = 1; t <= old.TransitionCount; ++t) {
    // The routing transition chosen is the lowest-numbered one of Kind 1.
    if (old.Transitions[t].Kind == 1 && routing == 0) routing = t;
  }
  old.Transitions[routing].BranchShare = {0, 40, 30, 20, 10, 0};
  store::PetriSideTables side;
  // t1 is the first transition fed by the first evacuee's place.
  const std::int32_t t1 = From(old, "PLACE", g[0]).at(0);
  // As the later checks read these records, the third field is the set place and the last two are
  // the input and output places.
  side.Households = {{}, {0, 0, g[0], 1, 0, 0, 0, 5, -6}};
  side.HouseholdCount = 1;
  store::Shelter shelter;
  shelter.X = 300, shelter.Y = 300, shelter.InputTranCount = 1, shelter.InputTrans = {0, 2};
  shelter.OutputPlaceLists = {{}, {}};
  side.Shelters = {{}, shelter};
  side.ShelterCount = 1;
  store::Obstruction o;
  // The obstruction inhibits transition 1 and t1; the second direction has no entries beyond the
  // unused slot 0.
  o.X = 5, o.Y = 5, o.InhibitTran1 = 1, o.InhibitTran2 = t1;
  o.Count1 = 1, o.Down1 = {0, 1}, o.Up1 = {0, 2}, o.Down2 = {0}, o.Up2 = {0};
  side.Obstructions = {{}, o};
  side.ObstructionCount = 1;
  // The first field is the start transition and the second the end transition, as
  // AnalysisItemsWithoutAMatchAreDropped reads them.
  side.TranAnalysisItems = {{}, {1, 2, t1}};
  side.TranAnalysisCount = 1;
  WriteExisting(old, side);

  store::DataStore fresh = Generated();
  const petri::CarryOverReport r = Carry(fresh);
  EXPECT_EQ(r.routingTotal, 6);  // four junction approaches and two evacuees
  EXPECT_EQ(r.routingUnmatched, 0);
  EXPECT_EQ(r.householdsUnconnected, 0);
  EXPECT_EQ(r.sheltersNotFull, 0);
  EXPECT_EQ(r.obstructionsUnconnected, 0);
  EXPECT_EQ(r.itemsKept, 1);
  EXPECT_EQ(petri::CarryOverMessage(r),
            "6 件 / 6 件中 のカラー確率\r\n1 件 / 1 件中 の世帯接続\r\n1 件 / 1 件中 の避難所接続\r\n"
            "1 件 / 1 件中の阻害接続\r\n0 件の危険区域接続\r\n1 件 / 1 件中のトランジション解析項目\r\n"
            "　の修正が成功しました。");
  // The same index works in both nets only because they were built identically.
  EXPECT_EQ(fresh.Transitions[routing].BranchShare, old.Transitions[routing].BranchShare);
  // Every branch keeps its label.
  for (std::int32_t p = 1; p <= old.PlaceCount; ++p) EXPECT_EQ(fresh.Places[p].PlaceFlag, old.Places[p].PlaceFlag);
  EXPECT_EQ(fresh.HouseholdCount, 1);
  EXPECT_EQ(fresh.Households[1].SetPlace, g[0]);
  // The shelter's place is appended and fed by transition 2 instead of its old outputs.
  const std::int32_t shelterPlace = fresh.Shelters[1].SetPlace;
  // The shelter's place is appended after the existing places. Fresh has as many places as old, so
  // it becomes old.PlaceCount + 1.
  EXPECT_EQ(shelterPlace, old.PlaceCount + 1);
  // The shelter takes over transition 2's outputs: it now feeds only the shelter place, and its
  // former outputs are kept in the shelter's list behind the leading 0 slot.
  EXPECT_EQ(From(fresh, "TRAN", 2), (std::vector<std::int32_t>{shelterPlace}));
  std::vector<std::int32_t> formerOutputs{0};
  for (std::int32_t p : From(old, "TRAN", 2)) formerOutputs.push_back(p);
  EXPECT_EQ(fresh.Shelters[1].OutputPlaceLists[1].Places, formerOutputs);
}

// The lane places an evacuee's two branches feed, and its routing transition.
struct EvacueeLinks {
  std::int32_t routing = 0, branch1 = 0, branch2 = 0, n1 = 0, n2 = 0;
};
// Walks the arcs from evacuee place g to its routing transition, then to that transition's first
// output pq, then to pq's transition fan. From fan it takes the two branch places, and from each
// branch its transition's first output place (n1, n2). Any step without an arc throws.
EvacueeLinks LinksOf(const store::PetriNet& net, std::int32_t g) {
  EvacueeLinks l;
  l.routing = From(net, "PLACE", g).at(0);
  const std::int32_t pq = From(net, "TRAN", l.routing).at(0);
  const std::int32_t fan = From(net, "PLACE", pq).at(0);
  const std::vector<std::int32_t> branches = From(net, "TRAN", fan);
  l.branch1 = branches.at(0);
  l.branch2 = branches.at(1);
  l.n1 = From(net, "TRAN", From(net, "PLACE", l.branch1).at(0)).at(0);
  l.n2 = From(net, "TRAN", From(net, "PLACE", l.branch2).at(0)).at(0);
  return l;
}

TEST_F(CarryOverTest, HouseholdsFollowTheirLanes) {
  store::DataStore old = Generated();
  const std::vector<std::int32_t> g = EvacueePlaces(old);
  store::PetriSideTables side;
  // Evacuee 1 stands below the road facing up: the direction-1 lane (leftward)
  // runs to its left. Evacuee 2 stands above it facing down: the same lane runs
  // to its right.
  side.Households = {{}, {0, 0, g[0], 1, 0, 0, 0, 3, -5}, {0, 0, g[1], 1, 0, 0, 0, -3, 5}};
  side.HouseholdCount = 2;
  WriteExisting(old, side);
  store::DataStore fresh = Generated();
  const petri::CarryOverReport r = Carry(fresh);
  EXPECT_EQ(r.householdsUnconnected, 0);
  const EvacueeLinks e1 = LinksOf(fresh, g[0]);
  EXPECT_EQ(fresh.Households[1].OutputPlace, -e1.n1);  // to the left
  EXPECT_EQ(fresh.Households[1].InputPlace, e1.n2);
  // The whole share goes to branch 1, the branch toward the output lane.
  EXPECT_EQ(fresh.Transitions[e1.routing].BranchShare[1], 100);
  EXPECT_EQ(fresh.Transitions[e1.routing].BranchShare[2], 0);
  EXPECT_EQ(fresh.Places[e1.branch1].PlaceFlag, 1);  // the branch toward the output lane
  EXPECT_EQ(fresh.Places[e1.branch2].PlaceFlag, 2);
  const EvacueeLinks e2 = LinksOf(fresh, g[1]);
  EXPECT_EQ(fresh.Households[2].OutputPlace, e2.n1);
  EXPECT_EQ(fresh.Households[2].InputPlace, -e2.n2);  // keeps its sign
}

TEST_F(CarryOverTest, HouseholdFallsBackToCoordinatesAndUnmatchedOnesAreCleared) {
  store::DataStore old = Generated();
  const std::vector<std::int32_t> g = EvacueePlaces(old);
  store::PetriSideTables side;
  const EvacueeLinks lanes = LinksOf(old, g[0]);
  side.Households = {{},
                     {0, 0, g[0], 1, 0, 0, 0, lanes.n2, -lanes.n1},
                     {0, 0, 9999, 1, 0, 0, 0, 3, 5},
                     {0, 0, g[1], 1, 0, 0, 0, 0, 5}};
  side.HouseholdCount = 3;
  WriteExisting(old, side);
  store::DataStore fresh = Generated();
  // A second output arc on the evacuee place: the lanes cannot be followed.
  petri::Create_ARK(fresh, fresh.ArcCount + 1, 0, "PLACE", g[0], "TRAN", 1);
  const EvacueeLinks before = LinksOf(fresh, g[0]);
  const petri::CarryOverReport r = Carry(fresh);
  // Household 2 names place 9999, which does not exist, and household 3 has no input place.
  // Household 1 is matched by coordinates instead, and its lane numbers stay valid because both
  // nets are numbered alike.
  EXPECT_EQ(r.householdsUnconnected, 2);
  EXPECT_EQ(fresh.Households[1].InputPlace, lanes.n2);
  EXPECT_EQ(fresh.Households[1].OutputPlace, -lanes.n1);
  EXPECT_EQ(fresh.Transitions[before.routing].BranchShare[1], 100);
  EXPECT_EQ(fresh.Households[2].SetPlace, 0);  // its place does not exist
  EXPECT_EQ(fresh.Households[2].OutputPlace, 0);
  EXPECT_EQ(fresh.Households[3].OutputPlace, 0);  // no input place: both cleared
}

TEST_F(CarryOverTest, SheltersTakeOverTheirInputTransitions) {
  store::DataStore old = Generated();
  // A transition with a unique position, so matching by coordinates finds it again under the same
  // number.
  const std::int32_t t = UniqueTransitions(old).at(0);
  store::PetriSideTables side;
  store::Shelter a;
  // Shelter a lists 9999, which matches nothing and is cleared to 0, leaving a not full. Shelter b
  // lists t again.
  a.SetPlace = 1, a.InputTranCount = 2, a.InputTrans = {0, 9999, t}, a.OutputPlaceLists = {{}, {}, {}};
  store::Shelter b;
  b.SetPlace = 2, b.InputTranCount = 1, b.InputTrans = {0, t}, b.OutputPlaceLists = {{}, {}};
  side.Shelters = {{}, a, b};
  side.ShelterCount = 2;
  WriteExisting(old, side);
  store::DataStore fresh = Generated();
  const std::vector<std::int32_t> outputs = From(fresh, "TRAN", t);
  const std::int32_t arcs = fresh.ArcCount;
  const petri::CarryOverReport r = Carry(fresh);
  EXPECT_EQ(r.shelters, 2);
  EXPECT_EQ(r.sheltersNotFull, 1);
  const store::Shelter& s1 = fresh.Shelters[1];
  EXPECT_EQ(s1.InputTrans, (std::vector<std::int32_t>{0, 0, t}));
  EXPECT_EQ(s1.OutputPlaceLists[1].Count, 0);
  EXPECT_EQ(s1.OutputPlaceLists[2].Count, static_cast<std::int32_t>(outputs.size()));
  // Its place stands where the file put the shelter: at its old set place.
  EXPECT_EQ(fresh.Places[s1.SetPlace].X, old.Places[1].X);
  EXPECT_EQ(fresh.Places[s1.SetPlace].Y, old.Places[1].Y);
  EXPECT_EQ(fresh.Places[s1.SetPlace].Radius, 3);
  EXPECT_EQ(fresh.Places[s1.SetPlace].Visible, 0);
  // The second use of transition t records and removes exactly the arc it finds.
  const store::Shelter& s2 = fresh.Shelters[2];
  // By then, a has replaced all of t's outputs with one arc to a's place. b finds only that arc,
  // records it and replaces it with an arc to its own place. So the arc count is arcs −
  // outputs.size() + 1.
  EXPECT_EQ(s2.OutputPlaceLists[1].Count, 1);
  EXPECT_EQ(s2.OutputPlaceLists[1].Places, (std::vector<std::int32_t>{0, s1.SetPlace}));
  EXPECT_EQ(From(fresh, "TRAN", t), (std::vector<std::int32_t>{s2.SetPlace}));
  EXPECT_EQ(fresh.ArcCount, arcs - static_cast<std::int32_t>(outputs.size()) + 1);
}

TEST_F(CarryOverTest, ObstructionsCopyTheirSubnetOrStayUnconnected) {
  store::DataStore old = Generated();
  // Arc 1 of the net as read back is the first input arc of transition 1.
  store::PetriNet readBack;
  // The Sdata and Ndata are round-tripped through ParseNet to learn how the arcs are numbered once
  // read back.
  petri::ParseNet(readBack, petri::FormatSdata(old), "a", petri::FormatNdata(old), "b");
  const store::Arc first = readBack.Arcs[1];
  ASSERT_EQ(first.DstKind, "TRAN");
  store::Obstruction linked;
  linked.X = 400, linked.Y = 400, linked.InhibitTran1 = 1, linked.InhibitTran2 = 2, linked.Time = 60;
  linked.Count1 = 3, linked.Down1 = {0, 1, 1, 2}, linked.Up1 = {0, 2, 2, 3}, linked.Down2 = {0}, linked.Up2 = {0};
  // The subnet is one place, one transition and arc 1 joining them.
  linked.SubnetStartPlace = linked.SubnetEndPlace = first.SrcNo;
  linked.SubnetStartTran = linked.SubnetEndTran = first.DstNo;
  linked.SubnetStartArc = linked.SubnetEndArc = 1;
  store::Obstruction stray = linked;
  // stray's one arc then starts outside its subnet, so nothing can be copied for it.
  stray.SubnetStartPlace = stray.SubnetEndPlace = first.SrcNo + 1;  // arc 1 then ends outside the subnet
  stray.Count1 = 0, stray.Down1 = {0}, stray.Up1 = {0};
  store::PetriSideTables side;
  side.Obstructions = {{}, linked, stray};
  side.ObstructionCount = 2;
  WriteExisting(old, side);
  store::DataStore fresh = Generated();
  const std::int32_t places = fresh.PlaceCount, transitions = fresh.TransitionCount;
  const petri::CarryOverReport r = Carry(fresh);
  EXPECT_EQ(r.obstructionsUnconnected, 1);
  const store::Obstruction& o = fresh.Obstructions[1];
  // Appended in order: linked's own place (places + 1), its subnet's copied place (places + 2) and
  // transition (transitions + 1), then stray's own place (places + 3).
  EXPECT_EQ(o.SetPlace, places + 1);
  EXPECT_EQ(o.Down1, (std::vector<std::int32_t>{0, 1, 1, 2}));
  EXPECT_EQ(o.SubnetStartPlace, places + 2);
  EXPECT_EQ(o.SubnetStartTran, transitions + 1);
  EXPECT_EQ(o.SubnetStartArc, o.SubnetEndArc);
  const store::Arc& copied = fresh.Arcs[o.SubnetStartArc];
  EXPECT_EQ(copied.SrcNo, places + 2);
  EXPECT_EQ(copied.DstNo, transitions + 1);
  EXPECT_EQ(fresh.Places[places + 2].X, old.Places[first.SrcNo].X);
  const store::Obstruction& u = fresh.Obstructions[2];
  EXPECT_EQ(u.SetPlace, places + 3);  // its own place only
  EXPECT_EQ(fresh.PlaceCount, places + 3);
  EXPECT_EQ(u.SubnetStartPlace, 0);
  // An unconnected obstruction has its time cleared, while its inhibited transitions stay as they
  // were.
  EXPECT_EQ(u.Time, 0);
  EXPECT_EQ(u.InhibitTran1, 1);
}

TEST_F(CarryOverTest, DangerZonesConnectTheTransitionsOfTheirCell) {
  store::DataStore old = Generated();
  store::PetriSideTables side;
  // Cell (6, 5) of a 20-pixel mesh: x 100..119, y 80..99.
  side.DangerZones = {{}, {110, 90, 0, 6, 5, 120, 255}};
  side.DangerZoneCount = 1;
  // The mesh width 10 and 2 pixels per metre give the 20-pixel cells used below.
  WriteExisting(old, side, 10, 2);
  platform::AtomicWriteFile(store::DataFilePath(folder_, common::DataFileCode::File_MeshLayout), "");
  store::DataStore fresh = Generated();
  int inCell = 0;
  for (std::int32_t t = 1; t <= fresh.TransitionCount; ++t) {
    // Cells are numbered from 1. For example, X 110 gives 110 / 20 + 1 = 6 and Y 90 gives 90 / 20
    // + 1 = 5.
    inCell += fresh.Transitions[t].X / 20 + 1 == 6 && fresh.Transitions[t].Y / 20 + 1 == 5;
  }
  ASSERT_GE(inCell, 3);
  const std::int32_t arcs = fresh.ArcCount;
  // The file says 10 and the store is set to 7. The store still holding 7 afterwards shows the
  // width is not copied, while PixelsPerMetre does take the file's 2.
  fresh.MeshWidth = 7;  // the data set's own mesh stays as it is
  const petri::CarryOverReport r = Carry(fresh);
  EXPECT_EQ(r.dangerZones, 1);
  // One arc is added per transition in the cell, each of kind −1 and starting at the zone's place.
  EXPECT_EQ(fresh.ArcCount, arcs + inCell);
  EXPECT_EQ(fresh.Arcs[arcs + 1].ArcKind, -1);
  EXPECT_EQ(fresh.Arcs[arcs + 1].SrcNo, fresh.DangerZones[1].SetPlace);
  EXPECT_EQ(fresh.MeshWidth, 7);
  EXPECT_EQ(fresh.PixelsPerMetre, 2);
}

TEST_F(CarryOverTest, DangerZoneMeshOfWidthZeroLeavesZonesUnconnected) {
  store::DataStore old = Generated();
  store::PetriSideTables side;
  side.DangerZones = {{}, {110, 90, 0, 6, 5, 120, 255}};
  side.DangerZoneCount = 1;
  WriteExisting(old, side, 0, 2);
  // This is the same empty layout file as above, so only the mesh width of 0 differs.
  platform::AtomicWriteFile(store::DataFilePath(folder_, common::DataFileCode::File_MeshLayout), "");
  store::DataStore fresh = Generated();
  const std::int32_t places = fresh.PlaceCount, arcs = fresh.ArcCount;
  Carry(fresh);
  // With width 0 the zone is given no place and no arcs.
  EXPECT_EQ(fresh.PlaceCount, places);
  EXPECT_EQ(fresh.ArcCount, arcs);
  EXPECT_EQ(fresh.DangerZones[1].SetPlace, 0);
}

TEST_F(CarryOverTest, AnalysisItemsWithoutAMatchAreDropped) {
  store::DataStore old = Generated();
  store::PetriSideTables side;
  const std::vector<std::int32_t> u = UniqueTransitions(old);
  ASSERT_GE(u.size(), 6u);
  // Item 2 ends at 99999, which matches nothing, so it is dropped. Item 3 then moves up to slot 2.
  side.TranAnalysisItems = {{}, {u[0], u[1], u[2]}, {u[3], 99999, u[3]}, {u[3], u[4], u[5]}};
  side.TranAnalysisCount = 3;
  WriteExisting(old, side);
  store::DataStore fresh = Generated();
  const petri::CarryOverReport r = Carry(fresh);
  EXPECT_EQ(r.itemsRead, 3);
  EXPECT_EQ(r.itemsKept, 2);
  ASSERT_EQ(fresh.TranAnalysisCount, 2);
  EXPECT_EQ(fresh.TranAnalysisItems[1].StartTran, u[0]);
  EXPECT_EQ(fresh.TranAnalysisItems[2].EndTran, u[4]);
  EXPECT_NE(petri::CarryOverMessage(r).find("2 件 / 3 件中のトランジション解析項目"), std::string::npos);
}

// Branch labels of every fan-out transition, keyed by the positions of the
// fan-out and of the place its branch leads to.
std::map<std::array<std::int32_t, 4>, std::int16_t> BranchLabels(const store::PetriNet& net) {
  // Keys use positions only, so two nets whose roads are numbered differently still give
  // comparable maps. Branches that lead to no transition, or whose transition has no output, are
  // skipped.
  std::map<std::array<std::int32_t, 4>, std::int16_t> labels;
  for (std::int32_t h = 1; h <= net.TransitionCount; ++h) {
    if (net.Transitions[h].Kind != 2) continue;
    for (std::int32_t b : From(net, "TRAN", h)) {
      const std::vector<std::int32_t> bt = From(net, "PLACE", b);
      if (bt.empty() || From(net, "TRAN", bt[0]).empty()) continue;
      const store::Place& d = net.Places[From(net, "TRAN", bt[0])[0]];
      labels[{net.Transitions[h].X, net.Transitions[h].Y, d.X, d.Y}] = net.Places[b].PlaceFlag;
    }
  }
  return labels;
}

TEST_F(CarryOverTest, RenumberedRoadsKeepTheirLabels) {
  // The same three-road junction, its roads numbered in another order.
  store::DataStore old =
      petri_fixture::Network({{100, 100}, {40, 100}, {160, 100}, {100, 40}}, {{1, 2}, {1, 3}, {1, 4}});
  petri::BuildPetriNet(old, petri_fixture::DefaultLane(), false);
  WriteExisting(old, {});
  store::DataStore fresh =
      petri_fixture::Network({{100, 100}, {40, 100}, {160, 100}, {100, 40}}, {{1, 4}, {1, 2}, {1, 3}});
  petri::BuildPetriNet(fresh, petri_fixture::DefaultLane(), false);
  // The labels must differ before the carry-over, so equality afterwards can only come from it.
  ASSERT_NE(BranchLabels(fresh), BranchLabels(old));
  const petri::CarryOverReport r = Carry(fresh);
  EXPECT_EQ(r.routingUnmatched, 0);
  EXPECT_EQ(BranchLabels(fresh), BranchLabels(old));
}

TEST_F(CarryOverTest, FanOutOfAnotherSizeIsNotMatched) {
  store::DataStore old = Generated();
  WriteExisting(old, {});
  // The same junction without its fourth road: three branches per approach.
  store::DataStore fresh =
      petri_fixture::Network({{100, 100}, {40, 100}, {160, 100}, {100, 40}}, {{1, 2}, {1, 3}, {1, 4}});
  petri::BuildPetriNet(fresh, petri_fixture::DefaultLane(), false);
  const petri::CarryOverReport r = Carry(fresh);
  // The three approaches each fan out to three branches, while the old net's fan-outs have four,
  // so none matches. No side files were written, so every side count below is zero.
  EXPECT_EQ(r.routingTotal, 3);
  EXPECT_EQ(r.routingUnmatched, 3);
  EXPECT_EQ(r.households + r.shelters + r.obstructions + r.dangerZones + r.itemsRead, 0);
}

TEST_F(CarryOverTest, NothingHappensWithoutTheChosenNetOrOnABadFile) {
  store::DataStore fresh = Generated();
  // Slicing to PetriNet keeps only the net part, for comparing after the failed calls.
  const store::PetriNet before = fresh;
  fresh.ExistingNetPath = stem_;
  // No files exist at the stem yet, so there is nothing to carry over.
  EXPECT_FALSE(petri::CarryOverNetSettings(fresh));
  store::DataStore old = Generated();
  store::PetriSideTables side;
  side.TranAnalysisItems = {{}, {1, 2, 3}};
  side.TranAnalysisCount = 1;
  WriteExisting(old, side);
  // Overwrites the analysis file with a row holding "x" where a number belongs, so reading it
  // throws.
  platform::AtomicWriteFile(petri::SideFilePath(stem_, SideFile::TranAnalysis), "\"h\"\r\n0,x,1,2\r\n");
  EXPECT_THROW(petri::CarryOverNetSettings(fresh), store::DataFileError);
  // The throwing call leaves the fresh net and its analysis table untouched.
  EXPECT_EQ(static_cast<store::PetriNet&>(fresh), before);
  EXPECT_EQ(fresh.TranAnalysisCount, 0);
}

}  // namespace
