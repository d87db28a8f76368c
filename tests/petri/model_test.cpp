// The constructors and direction angles of the net model.
#include <gtest/gtest.h>

#include <cmath>

#include "petri/net_model.h"
#include "tests/petri/petri_fixture.h"

namespace {

using petri::kPi;

TEST(NetModel, CreatePlaceKinds) {
  store::PetriNet net;
  petri::ClearNet(net);
  petri::Create_PLACE(net, 3, 50, 60);
  petri::Create_PLACE(net, 0, 7, 8);
  ASSERT_EQ(net.PlaceCount, 2);
  const store::Place& block = net.Places[1];
  EXPECT_EQ(block.X, 50);
  EXPECT_EQ(block.Y, 60);
  EXPECT_EQ(block.Radius, 1);
  EXPECT_EQ(block.Tokens, 1);
  EXPECT_EQ(block.TokenColour, -1);
  EXPECT_EQ(block.Delay, -1.0f);
  EXPECT_EQ(block.PlaceFlag, -1);
  EXPECT_EQ(block.Visible, -1);
  EXPECT_EQ(block.AuxValue, -1);
  EXPECT_EQ(block.Active, -1);
  const store::Place& plain = net.Places[2];
  EXPECT_EQ(plain.Tokens, 0);
  EXPECT_EQ(plain.Delay, 0.0f);
  EXPECT_EQ(plain.PlaceFlag, 0);
}

struct TranCase {
  std::int16_t kind;
  double angle;
  std::int32_t deg, end1x, end1y, end2x, end2y;
  std::int16_t visible;
};

TEST(NetModel, CreateTranBarAcrossTheDirection) {
  const TranCase cases[] = {
      {0, 0, 90, 100, 102, 100, 98, -1},        // road pointing right; 102.5 and 97.5 go to even
      {1, kPi, -90, 100, 98, 100, 102, 0},      // pointing left: 270 degrees becomes -90
      {2, kPi / 2, 180, 98, 100, 102, 100, 0},  // pointing down: 180, not -180
      {0, -kPi / 4, 45, 102, 102, 98, 98, -1},  // up and to the right
  };
  for (const TranCase& c : cases) {
    store::PetriNet net;
    petri::Create_TRAN(net, c.kind, 100, 100, c.angle);
    const store::Transition& t = net.Transitions[1];
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(t.AngleDeg, c.deg);
    EXPECT_EQ(t.End1X, c.end1x);
    EXPECT_EQ(t.End1Y, c.end1y);
    EXPECT_EQ(t.End2X, c.end2x);
    EXPECT_EQ(t.End2Y, c.end2y);
    EXPECT_EQ(t.X, 100);
    EXPECT_EQ(t.Y, 100);
    EXPECT_EQ(t.Kind, c.kind);
    EXPECT_EQ(t.Visible, c.visible);
    EXPECT_EQ(t.BarLength, 5);
    EXPECT_EQ(t.BranchShare, (std::array<std::int16_t, 6>{0, 100, 0, 0, 0, 0}));
  }
}

TEST(NetModel, CreateArkArrowHeadAndKind) {
  store::PetriNet net;
  petri::ClearNet(net);
  petri::Create_PLACE(net, 0, 0, 0);
  petri::Create_TRAN(net, 0, 10, 0, kPi / 2);  // bar across a downward road: centre stays (10, 0)
  ASSERT_EQ(net.Transitions[1].X, 10);
  petri::Create_ARK(net, net.ArcCount + 1, 0, "PLACE", 1, "TRAN", 1);
  ASSERT_EQ(net.ArcCount, 1);
  const store::Arc& a = net.Arcs[1];
  EXPECT_EQ(a.SrcX, 0);
  EXPECT_EQ(a.DstX, 10);
  EXPECT_EQ(a.DstY, 0);
  EXPECT_EQ(a.Head1X, 7);
  EXPECT_EQ(a.Head1Y, -1);
  EXPECT_EQ(a.Head2X, 7);
  EXPECT_EQ(a.Head2Y, 1);
  EXPECT_DOUBLE_EQ(a.Angle, 2.827433388230811);
  EXPECT_EQ(a.ArcKind, 0);

  // Recomputing an existing arc with kind -1 keeps its kind.
  net.Arcs[1].ArcKind = -1;
  petri::Create_ARK(net, 1, -1, "PLACE", 1, "TRAN", 1);
  EXPECT_EQ(net.ArcCount, 1);
  EXPECT_EQ(net.Arcs[1].ArcKind, -1);

  // Same x: pi/2 when the destination is lower or at the same point, 3pi/2 when higher.
  petri::Create_PLACE(net, 0, 10, 20);
  petri::Create_ARK(net, net.ArcCount + 1, 0, "TRAN", 1, "PLACE", 2);
  EXPECT_DOUBLE_EQ(net.Arcs[2].Angle, kPi / 2 - 2.827433388230811 + 5.654866776461622);
  petri::Create_PLACE(net, 0, 10, -20);
  petri::Create_ARK(net, net.ArcCount + 1, 0, "TRAN", 1, "PLACE", 3);
  EXPECT_DOUBLE_EQ(net.Arcs[3].Angle, 3 * kPi / 2 - 2.827433388230811 + 5.654866776461622);

  // An element number outside its table reads as (0, 0) instead of past the table.
  petri::Create_ARK(net, net.ArcCount + 1, 0, "TRAN", 99, "PLACE", 1);
  EXPECT_EQ(net.Arcs[4].SrcX, 0);
}

TEST(NetModel, DirectionAngles) {
  store::DataStore s = petri_fixture::Network({{0, 0}, {0, -5}, {-5, 5}, {0, 10}, {10, 0}, {10, 10}}, {});
  EXPECT_DOUBLE_EQ(petri::ElementDirectionAngle(s, 1, 1, 2), 3 * kPi / 2);
  EXPECT_DOUBLE_EQ(petri::ElementDirectionAngle(s, 1, 1, 3), 3 * kPi / 4);
  EXPECT_DOUBLE_EQ(petri::NodeDirectionAngle(s, 1, 1, 4), 0);        // straight below
  EXPECT_DOUBLE_EQ(petri::NodeDirectionAngle(s, 1, 1, 5), kPi / 2);  // to the right
  EXPECT_DOUBLE_EQ(petri::NodeDirectionAngle(s, 4, 1, 4), kPi);      // seen from the other end: up
  const double diagonal = petri::NodeDirectionAngle(s, 1, 1, 6);
  EXPECT_NEAR(diagonal, 9 * kPi / 4, 1e-12);
  EXPECT_NEAR(std::sin(diagonal), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(std::cos(diagonal), std::sqrt(0.5), 1e-12);

  store::DataStore none;
  EXPECT_EQ(petri::ElementDirectionAngle(none, 1, 1, 2), 0);
}

}  // namespace
