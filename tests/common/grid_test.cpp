/*
 * Tests the container types behind the district tables. CellGrid keeps index 0 on both axes beside
 * 1..count, stores each column's rows next to each other, and only 1..count counts as inside the
 * mesh. Table is a vector indexed from 1 whose Holds accepts only its exact count.
 * DistrictTables::CountMismatch names, by file and column, the first table whose size does not fit
 * its count.
 */
#include "common/grid.h"

#include "common/district.h"

#include <gtest/gtest.h>

using namespace common;

TEST(CellGrid, IndexesColumnsAndRowsFromZeroToCount) {
  // A 3 by 2 grid stores (3+1)×(2+1) = 12 values because row 0 and column 0 are kept.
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
  // After Resize, (1,1) reads 0: neither the 11 stored before nor the -1 fill given at
  // construction.
  g.Resize(1, 1);
  EXPECT_EQ(g(1, 1), 0);
}

TEST(Table, CountsItsRecordsAndChecksIndexesInDebugBuilds) {
  Table<int> t;
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_TRUE(t.Holds(0));
  // Three records plus the unused slot 0 give size 4; Holds(2) is false, so Holds needs the exact
  // count, not a bound.
  SizeTable(t, 3, 7);
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t.Count(), 3u);
  EXPECT_TRUE(t.Holds(3));
  EXPECT_FALSE(t.Holds(2));
  EXPECT_FALSE(t.Holds(-1));
  t.push_back(9);
  EXPECT_EQ(t[4], 9);
  const std::vector<int> plain = t;  // still a vector wherever one is taken
  EXPECT_EQ(plain.size(), 5u);
#ifndef NDEBUG
  EXPECT_DEATH(static_cast<void>(t[5]), "");
#endif
}

TEST(DistrictTables, NamesTheFirstTableThatDoesNotHoldItsCount) {
  DistrictTables d;
  EXPECT_EQ(d.CountMismatch(), "");
  d.SizeBuildings(2);
  d.SizeBlocks(3);
  d.SizeBlockLinks(3);
  d.MeshColumns = 2;
  d.MeshRows = 1;
  for (auto* grid : {&d.MeshCoverage, &d.MeshRateA, &d.MeshRateB, &d.MeshRateC}) grid->Resize(2, 1);
  d.MeshClass.Resize(2, 1);
  SizeTable(d.MeshBlocks, 2);
  EXPECT_EQ(d.CountMismatch(), "");
  d.BlockArea.pop_back();
  EXPECT_EQ(d.CountMismatch(), "ブロック＿形態.csv の面積");
  d.BlockArea.push_back(0);
  d.MeshRateB.Resize(1, 2);
  EXPECT_EQ(d.CountMismatch(), "メッシュ＿性質.csv のB:防火木造率");
  d.MeshRateB.Resize(2, 1);
  d.TreePositionCount = 1;
  EXPECT_EQ(d.CountMismatch(), "植樹＿位置.csv の植樹番号");
}
