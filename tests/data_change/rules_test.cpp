// The rules of the rebuild that work on values alone: outline orientation,
// the fire-source walk, the cell properties from block areas, and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "data_change/rebuild.h"
#include "trees/fire_source.h"

namespace data_change {
namespace {

TEST(OrientClockwise, KeepsClockwiseAndReversesEverythingElse) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> in, out;
  } cases[] = {
      {"clockwise on screen is kept", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"anticlockwise is reversed", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"a zero vote (collinear) is reversed", {{0, 0}, {5, 5}, {10, 10}}, {{10, 10}, {5, 5}, {0, 0}}},
      // Votes are taken without wrap-around: the two triples of this
      // clockwise outline vote -1 and +1, so it is reversed.
      {"a tie of votes is reversed", {{0, 0}, {10, 0}, {10, 10}, {12, 5}}, {{12, 5}, {10, 10}, {10, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::VertexRow x{}, y{};
    for (std::size_t v = 0; v < c.in.size(); ++v) x[v + 1] = c.in[v].first, y[v + 1] = c.in[v].second;
    x[c.in.size() + 1] = 99;  // beyond the count: untouched
    OrientClockwise(static_cast<int>(c.in.size()), x, y);
    for (std::size_t v = 0; v < c.out.size(); ++v) {
      EXPECT_EQ(x[v + 1], c.out[v].first) << v;
      EXPECT_EQ(y[v + 1], c.out[v].second) << v;
    }
    EXPECT_EQ(x[c.in.size() + 1], 99);
  }
}

TEST(DeriveCellProperty, ClassAndSharesFollowTheBlockAreas) {
  struct Case {
    const char* name;
    double a, b, l, m, t;
    std::int32_t width;
    CellProperty expected;
  } cases[] = {
      {"only L", 0, 0, 36, 0, 36, 10, {"L", 0.36, 0.1, 0.8, 0.1}},
      {"only A", 50, 0, 0, 0, 50, 10, {"A", 0.5, 0.9, 0.1, 0}},
      {"only B", 0, 20, 0, 0, 20, 10, {"B", 0.2, 0, 0.2, 0.8}},
      {"only M", 0, 0, 0, 10, 10, 10, {"M", 0.1, 0, 0.35, 0.65}},
      {"60 A and 40 B", 60, 40, 0, 0, 100, 10, {"E", 1, 0.54, 0.14, 0.32}},
      {"A, L and M, shares to three decimals", 10, 0, 10, 10, 30, 10, {"E", 0.3, 0.333, 0.417, 0.25}},
      {"9 m² in a 10 m cell is open but keeps its coverage", 9, 0, 0, 0, 9, 10, {"N", 0.09, 0, 0, 0}},
      {"overlapping buildings exceed 1", 0, 150, 0, 0, 150, 10, {"B", 1.5, 0, 0.2, 0.8}},
      {"an empty cell", 0, 0, 0, 0, 0, 10, {"N", 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CellProperty p = DeriveCellProperty(c.a, c.b, c.l, c.m, c.t, c.width);
    EXPECT_EQ(p.Class, c.expected.Class);
    EXPECT_DOUBLE_EQ(p.Coverage, c.expected.Coverage);
    EXPECT_DOUBLE_EQ(p.RateA, c.expected.RateA);
    EXPECT_DOUBLE_EQ(p.RateB, c.expected.RateB);
    EXPECT_DOUBLE_EQ(p.RateC, c.expected.RateC);
  }
}

// The walk outward in eight directions finds exactly the cells, other than
// the protected cell, that pass the clear-line rule.
TEST(FireSourceCells, AreExactlyTheCellsOnAClearLine) {
  std::mt19937 random(7);
  const char* classes[] = {"N", "N", "N", "A", "E", "Z2"};
  for (int trial = 0; trial < 40; ++trial) {
    common::CellGrid<std::string> g(7, 5);
    for (int i = 1; i <= 7; ++i)
      for (int j = 1; j <= 5; ++j) g(i, j) = classes[random() % 6];
    for (int k = 1; k <= 7; ++k) {
      for (int l = 1; l <= 5; ++l) {
        std::vector<common::Cell> walk = FireSourceCells(g, k, l);
        std::vector<common::Cell> rule;
        for (int i = 1; i <= 7; ++i)
          for (int j = 1; j <= 5; ++j)
            if ((i != k || j != l) && trees::IsClearMeshLine(g, k, l, i, j)) rule.push_back({i, j});
        auto less = [](const common::Cell& p, const common::Cell& q) {
          return std::pair(p.I, p.J) < std::pair(q.I, q.J);
        };
        EXPECT_LE(walk.size(), 8u);
        std::sort(walk.begin(), walk.end(), less);
        ASSERT_EQ(walk, rule) << "trial " << trial << " cell " << k << "," << l;
      }
    }
  }
}

TEST(FireSourceCells, WalkInDirectionOrderAndStopAtTheMeshEdge) {
  common::CellGrid<std::string> g(3, 3, "A");
  // First column: the three leftward directions give nothing.
  EXPECT_EQ(FireSourceCells(g, 1, 2), (std::vector<common::Cell>{{1, 1}, {2, 1}, {2, 2}, {2, 3}, {1, 3}}));
  // An open right neighbour lets the walk reach the cell after it.
  g(2, 1) = "N";
  EXPECT_EQ(FireSourceCells(g, 1, 1), (std::vector<common::Cell>{{3, 1}, {2, 2}, {1, 2}}));
  // Open all around to the edge: no cell.
  g.Fill("N");
  EXPECT_TRUE(FireSourceCells(g, 2, 2).empty());
}

}  // namespace
}  // namespace data_change
