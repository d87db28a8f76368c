/*
 * Tests PairBuildingsByOutline, which matches each building of a state's tables to a building of
 * the initial tables by an identical outline rather than by row. Buildings turns plain vertex
 * lists into district tables numbered from 1. A table of cases shows that outlines must match
 * vertex for vertex (same first vertex, direction and count, no tolerance), that minus zero counts
 * as zero, and that repeated outlines pair in order with the first initial row not yet taken. A
 * seeded random test checks that rule on edited tables, and a last test shows that class and
 * unused vertex slots are ignored.
 */
#include "common/building_match.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace common;

namespace {

using Outline = std::vector<std::pair<double, double>>;

// Outline k-1 becomes row k and its vertex v-1 becomes slot v, because the tables are indexed from
// 1; every building gets the same class.
DistrictTables Buildings(const std::vector<Outline>& outlines, const std::string& cls = "A") {
  DistrictTables t;
  t.SizeBuildings(static_cast<std::int32_t>(outlines.size()));
  for (std::size_t k = 1; k <= outlines.size(); ++k) {
    const Outline& o = outlines[k - 1];
    t.BuildingVertexCount[k] = static_cast<std::int32_t>(o.size());
    for (std::size_t v = 1; v <= o.size(); ++v) {
      t.BuildingX[k][v] = o[v - 1].first;
      t.BuildingY[k][v] = o[v - 1].second;
    }
    t.BuildingClass[k] = cls;
  }
  return t;
}

// Squares at different x share shape and size, so they pair only when every corner is identical,
// never by resemblance.
Outline Square(double x, double y) { return {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}}; }

TEST(PairBuildingsByOutline, PairsByOutlineNotByRow) {
  const Outline a = Square(0, 0), b = Square(20, 0), c = Square(40, 0), d = Square(60, 0);
  const Outline e = Square(80, 0);
  // initialOf gives, for each state building, the initial row it pairs with, or 0 for none;
  // unpaired lists leftover initial rows in increasing order. For initial {a,b,a,a} and state
  // {a,a,b}: the first a takes row 1, the second a takes row 3 (the next free a), b takes row 2,
  // and row 4 is left over.
  struct Case {
    const char* name;
    std::vector<Outline> initial;
    std::vector<Outline> state;
    std::vector<std::int32_t> initialOf;  // per state building, from 1
    std::vector<std::int32_t> unpaired;
  };
  const std::vector<Case> cases = {
      {"unchanged", {a, b, c}, {a, b, c}, {1, 2, 3}, {}},
      {"a cleared building left out: those after it move up a row", {a, b, c, d}, {a, c, d}, {1, 3, 4}, {2}},
      {"the first and the last left out", {a, b, c, d}, {b, c}, {2, 3}, {1, 4}},
      {"a building added at the end", {a, b}, {a, b, e}, {1, 2, 0}, {}},
      {"rows in another order", {a, b, c}, {c, a, b}, {3, 1, 2}, {}},
      {"an outline before the first change and after it", {a, b, a}, {a, a}, {1, 3}, {2}},
      {"equal outlines pair one to one, in order", {a, b, a, a}, {a, a, b}, {1, 3, 2}, {4}},
      {"one more copy than the initial state has", {a, b}, {a, a, b}, {1, 0, 2}, {}},
      {"another first vertex", {a}, {{{10, 0}, {10, 10}, {0, 10}, {0, 0}}}, {0}, {1}},
      {"the other direction", {a}, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, {0}, {1}},
      {"a vertex added on an edge", {a}, {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}}, {0}, {1}},
      {"a vertex dropped", {a}, {{{0, 0}, {10, 0}, {10, 10}}}, {0}, {1}},
      {"a vertex moved by a hair", {a}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10.000001}}}, {0}, {1}},
      {"minus zero is zero", {a}, {{{-0.0, -0.0}, {10, -0.0}, {10, 10}, {-0.0, 10}}}, {1}, {}},
      {"no initial buildings", {}, {a, b}, {0, 0}, {}},
      {"no buildings left", {a, b}, {}, {}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildingPairing p = PairBuildingsByOutline(Buildings(c.state), BuildingOutlines(Buildings(c.initial)));
    // InitialOf is indexed from 1 with slot 0 unused, so it holds one more entry than there are
    // state buildings; the comparison drops slot 0.
    ASSERT_EQ(p.InitialOf.size(), c.state.size() + 1);
    EXPECT_EQ(std::vector<std::int32_t>(p.InitialOf.begin() + 1, p.InitialOf.end()), c.initialOf);
    EXPECT_EQ(p.UnpairedInitial, c.unpaired);
  }
}

// Edited copies of tables full of equal outlines pair as the plain rule
// says: each building, in order, with the first initial building of its
// outline not taken yet.
TEST(PairBuildingsByOutline, AgreesWithTheRuleOnEditedTablesOfRepeatedOutlines) {
  // Three squares and a triangle give only four outlines, so most tables repeat some outline; the
  // fixed seed 7 makes every run see the same 300 rounds.
  const std::vector<Outline> pool = {Square(0, 0), Square(20, 0), Square(40, 0), {{0, 0}, {10, 0}, {10, 10}}};
  std::mt19937 random(7);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::size_t> initial(pick(12));
    for (std::size_t& o : initial) o = pick(pool.size());
    std::vector<std::size_t> state = initial;
    // Each of up to three edits erases, replaces or inserts a building, one third each when the
    // state is not empty; an empty state can only get an insert.
    for (std::size_t edits = pick(4); edits > 0; --edits) {
      if (!state.empty() && pick(3) == 0)
        state.erase(state.begin() + static_cast<std::ptrdiff_t>(pick(state.size())));
      else if (!state.empty() && pick(2) == 0)
        state[pick(state.size())] = pick(pool.size());
      else
        state.insert(state.begin() + static_cast<std::ptrdiff_t>(pick(state.size() + 1)), pick(pool.size()));
    }
    // The reference pairing: state building i takes the lowest initial row j that is still free
    // and has the same pool index, and is 0 when none is left.
    std::vector<std::int32_t> expected(state.size(), 0);
    std::vector<bool> taken(initial.size(), false);
    for (std::size_t i = 0; i < state.size(); ++i)
      for (std::size_t j = 0; j < initial.size(); ++j)
        if (!taken[j] && initial[j] == state[i]) {
          taken[j] = true;
          expected[i] = static_cast<std::int32_t>(j + 1);
          break;
        }
    std::vector<std::int32_t> unpaired;
    for (std::size_t j = 0; j < initial.size(); ++j)
      if (!taken[j]) unpaired.push_back(static_cast<std::int32_t>(j + 1));
    // Equal pool indices give identical vertex lists, so the reference rule and the outline
    // comparison see the same equalities.
    const auto outlines = [&](const std::vector<std::size_t>& picked) {
      std::vector<Outline> o;
      for (std::size_t k : picked) o.push_back(pool[k]);
      return Buildings(o);
    };
    const BuildingPairing p = PairBuildingsByOutline(outlines(state), BuildingOutlines(outlines(initial)));
    ASSERT_EQ(std::vector<std::int32_t>(p.InitialOf.begin() + 1, p.InitialOf.end()), expected) << "round " << round;
    ASSERT_EQ(p.UnpairedInitial, unpaired) << "round " << round;
  }
}

TEST(PairBuildingsByOutline, ClassesAndUnusedCornerSlotsPlayNoPart) {
  // The two tables list the same squares in opposite row order under different classes, so pairing
  // must cross the rows.
  DistrictTables initial = Buildings({Square(0, 0), Square(20, 0)}, "A");
  DistrictTables state = Buildings({Square(20, 0), Square(0, 0)}, "N");
  // Only the corners up to the vertex count are compared.
  state.BuildingX[1][25] = 123;
  const BuildingPairing p = PairBuildingsByOutline(state, BuildingOutlines(initial));
  // Slot 0 is unused; state row 1, Square(20,0), pairs with initial row 2, and state row 2 with
  // initial row 1.
  EXPECT_EQ(p.InitialOf, (Table<std::int32_t>{0, 2, 1}));
  EXPECT_TRUE(p.UnpairedInitial.empty());
}

}  // namespace
