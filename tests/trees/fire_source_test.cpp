/*
 * Checks IsClearMeshLine on a 9 x 9 grid of "A" cells with the protected cell fixed at (5,5). A
 * candidate on the same row, column or diagonal passes only when every cell strictly between them
 * is "N". A knight-like offset fails, as does a candidate off the table or an open "N" candidate
 * next to the protected cell. The second test shows that neither the protected cell nor any cell
 * past the candidate is consulted.
 */
#include "trees/fire_source.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace trees {
namespace {

using Grid = common::CellGrid<std::string>;

// A 9 x 9 mesh of "A" cells with the listed cells set to `cls`.
Grid Mesh(std::initializer_list<std::pair<int, int>> cells, const std::string& cls = "N") {
  Grid g(9, 9, "A");
  for (const auto& [i, j] : cells) g(i, j) = cls;
  return g;
}

TEST(IsClearMeshLine, CellsBetweenMustAllBeOpen) {
  struct Case {
    const char* name;
    Grid grid;
    int i, j;
    bool expected;
  } cases[] = {
      {"column, all open between", Mesh({{5, 6}, {5, 7}, {5, 8}}), 5, 9, true},
      {"column, one not open", Mesh({{5, 6}, {5, 8}}), 5, 9, false},
      {"column upward", Mesh({{5, 4}, {5, 3}}), 5, 2, true},
      {"row leftward", Mesh({{4, 5}, {3, 5}}), 2, 5, true},
      {"row rightward, blocked", Mesh({{6, 5}}), 8, 5, false},
      {"diagonal up-left", Mesh({{4, 4}, {3, 3}}), 2, 2, true},
      {"diagonal up-left, blocked", Mesh({{4, 4}}), 2, 2, false},
      {"diagonal up-right", Mesh({{6, 4}, {7, 3}}), 8, 2, true},
      {"diagonal down-right", Mesh({{6, 6}}), 7, 7, true},
      {"diagonal down-left", Mesh({{4, 6}, {3, 7}}), 2, 8, true},
      {"knight-like offset", Mesh({{4, 4}, {3, 3}, {4, 5}, {3, 4}}), 2, 3, false},
      {"open candidate next to the cell", Mesh({{6, 5}}), 6, 5, false},
      {"a non-open neighbour whatever is around", Mesh({}), 4, 6, true},
      {"the protected cell itself", Mesh({}), 5, 5, true},
      {"lower-case n is not open", Mesh({{5, 6}}, "n"), 5, 7, false},
      {"a green cell blocks", Mesh({{5, 6}}, "Z2"), 5, 7, false},
      {"a mixed cell blocks", Mesh({{6, 6}}, "E"), 7, 7, false},
      {"an empty class blocks", Mesh({{6, 5}}, ""), 7, 5, false},
      {"candidate outside the table", Mesh({}), 5, 12, false},
  };
  // Every case uses the protected cell (5,5), and SCOPED_TRACE names the failing case in the
  // report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsClearMeshLine(c.grid, 5, 5, c.i, c.j), c.expected);
  }
}

TEST(IsClearMeshLine, NeverReadsTheProtectedCellOrCellsBeyondTheCandidate) {
  Grid g = Mesh({{5, 6}});
  g(5, 5) = "";   // the protected cell
  g(5, 8) = "E";  // beyond the candidate
  // An empty class blocks when it lies between, and only (5,6) lies between (5,5) and (5,7), so
  // this true result shows that neither (5,5) nor (5,8) is read.
  EXPECT_TRUE(IsClearMeshLine(g, 5, 5, 5, 7));
  g(5, 5) = "N";  // an open protected cell does not change it either
  EXPECT_TRUE(IsClearMeshLine(g, 5, 5, 5, 7));
}

}  // namespace
}  // namespace trees
