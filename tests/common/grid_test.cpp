#include "common/grid.h"

#include <gtest/gtest.h>

using namespace common;

TEST(CellGrid, IndexesColumnsAndRowsFromZeroToCount) {
  CellGrid<int> g(3, 2, -1);
  EXPECT_EQ(g.StoredCount(), 4u * 3u);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 2; ++j) g(i, j) = i * 10 + j;
  EXPECT_EQ(g(3, 2), 32);
  EXPECT_EQ(g(0, 0), 0);
  EXPECT_TRUE(g.InMesh(3, 2));
  EXPECT_FALSE(g.InMesh(0, 1));
  EXPECT_FALSE(g.InMesh(4, 1));
  EXPECT_TRUE(g.InRange(0, 0));
  // Column-major storage: the next row of the same column is the next element.
  EXPECT_EQ(g.KeyOf(2, 1) + 1, g.KeyOf(2, 2));
  g.Resize(1, 1);
  EXPECT_EQ(g(1, 1), 0);
}
