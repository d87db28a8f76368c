#include "common/hit_tests.h"

#include <gtest/gtest.h>

#include <functional>

using namespace common;

namespace {

// Squares of side 10 with their top-left corners at `corners`, clockwise on
// screen, in rows `counts`, `xs`, `ys` sized for them.
void PlaceSquares(Table<std::int32_t>& counts, Table<VertexRow>& xs, Table<VertexRow>& ys,
                  std::initializer_list<std::pair<double, double>> corners) {
  std::size_t k = 1;
  for (const auto& [x, y] : corners) {
    const double cx[] = {x, x + 10, x + 10, x}, cy[] = {y, y, y + 10, y + 10};
    counts[k] = 4;
    for (std::size_t v = 0; v < 4; ++v) {
      xs[k][v + 1] = cx[v];
      ys[k][v + 1] = cy[v];
    }
    ++k;
  }
}

// Three squares in each table: 1 and 2 overlap, 3 stands apart.
DistrictTables Town() {
  DistrictTables t;
  t.SizeBuildings(3);
  t.SizeBlocks(3);
  t.SizeTrees(3);
  PlaceSquares(t.BuildingVertexCount, t.BuildingX, t.BuildingY, {{0, 0}, {5, 0}, {40, 40}});
  PlaceSquares(t.BlockVertexCount, t.BlockX, t.BlockY, {{0, 0}, {5, 0}, {40, 40}});
  PlaceSquares(t.TreeVertexCount, t.TreeX, t.TreeY, {{0, 0}, {5, 0}, {40, 40}});
  return t;
}

struct Kind {
  const char* name;
  std::function<std::int32_t(const DistrictTables&, double, double)> at;
  std::function<bool(const DistrictTables&, std::int32_t, double, double)> in;
  std::function<std::int32_t&(DistrictTables&)> count;
  std::function<Table<std::int32_t>&(DistrictTables&)> corners;
};

const Kind kKinds[] = {
    {"buildings", BuildingAt, PointInBuilding, [](DistrictTables& t) -> auto& {return t.BuildingCount;
}  // namespace
, [](DistrictTables& t) -> auto& { return t.BuildingVertexCount; }
}
, {"blocks", BlockAt, PointInBlock, [](DistrictTables& t) -> auto& {return t.BlockCount;
}
, [](DistrictTables& t) -> auto& { return t.BlockVertexCount; }
}
, {"trees", TreeAt, PointInTree, [](DistrictTables& t) -> auto& {return t.TreeCount;
}
, [](DistrictTables& t) -> auto& { return t.TreeVertexCount; }
}
,
}
;

}  // namespace

TEST(DistrictHitTests, TheLowestNumberedOutlineHoldingThePointWins) {
  const DistrictTables t = Town();
  for (const Kind& kind : kKinds) {
    EXPECT_EQ(kind.at(t, 2, 5), 1) << kind.name;
    EXPECT_EQ(kind.at(t, 7, 5), 1) << kind.name;  // in 1 and 2
    EXPECT_EQ(kind.at(t, 12, 5), 2) << kind.name;
    EXPECT_EQ(kind.at(t, 45, 45), 3) << kind.name;
    EXPECT_EQ(kind.at(t, 30, 30), 0) << kind.name;
    EXPECT_TRUE(kind.in(t, 2, 7, 5)) << kind.name;
    EXPECT_FALSE(kind.in(t, 2, 2, 5)) << kind.name;
  }
}

TEST(DistrictHitTests, RecordsPastTheTablesAndOddCornerCountsHoldNothing) {
  for (const Kind& kind : kKinds) {
    DistrictTables t = Town();
    // Rows 0 and past the tables are no records.
    EXPECT_FALSE(kind.in(t, 0, 45, 45)) << kind.name;
    EXPECT_FALSE(kind.in(t, 4, 45, 45)) << kind.name;
    // A count beyond the tables is bounded by them; one below leaves the rest out.
    kind.count(t) = 9;
    EXPECT_EQ(kind.at(t, 30, 30), 0) << kind.name;
    EXPECT_EQ(kind.at(t, 45, 45), 3) << kind.name;
    kind.count(t) = 2;
    EXPECT_EQ(kind.at(t, 45, 45), 0) << kind.name;
    // No corners (or a negative count): no outline; more corners than a row
    // holds count as a full row, whose unused corners sit at (0, 0).
    kind.corners(t)[1] = -3;
    EXPECT_EQ(kind.at(t, 2, 5), 0) << kind.name;
    kind.corners(t)[1] = kMaxVertices + 7;
    EXPECT_TRUE(kind.in(t, 1, 2, 5)) << kind.name;
  }
}
