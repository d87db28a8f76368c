#include "common/building_match.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace common {

namespace {

// The buildings the tables hold rows for, at most their count.
std::int32_t Rows(const DistrictTables& t) {
  const std::size_t held = std::min({t.BuildingVertexCount.size(), t.BuildingX.size(), t.BuildingY.size()});
  const std::int32_t rows = held > 0 ? static_cast<std::int32_t>(held - 1) : 0;
  return std::clamp(t.BuildingCount, 0, rows);
}

// The corners of building k of a table: its vertex count, within the row.
int TableCorners(const DistrictTables& t, std::int32_t k) {
  return std::clamp(t.BuildingVertexCount[static_cast<std::size_t>(k)], 0, kMaxVertices);
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t value) {
  // splitmix64's finaliser over the running value.
  std::uint64_t z = h ^ (value + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Equal coordinates give equal bits: 0 and -0 compare equal, so both count as 0.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value); }

// The hash of an outline of `vertexCount` vertices and `corners` corners,
// corner v at (x(v), y(v)).
template <class X, class Y>
std::uint64_t OutlineHash(std::int32_t vertexCount, int corners, X x, Y y) {
  std::uint64_t h = Mix(0, static_cast<std::uint64_t>(static_cast<std::uint32_t>(vertexCount)));
  for (int v = 1; v <= corners; ++v) h = Mix(Mix(h, Bits(x(v))), Bits(y(v)));
  return h;
}

std::uint64_t HashOf(const DistrictTables& t, std::int32_t k) {
  const auto row = static_cast<std::size_t>(k);
  return OutlineHash(
      t.BuildingVertexCount[row], TableCorners(t, k),
      [&](int v) { return t.BuildingX[row][static_cast<std::size_t>(v)]; },
      [&](int v) { return t.BuildingY[row][static_cast<std::size_t>(v)]; });
}

std::uint64_t HashOf(const BuildingOutlines& o, std::int32_t k) {
  return OutlineHash(
      o.VertexCount(k), o.Corners(k), [&](int v) { return o.X(k, v); }, [&](int v) { return o.Y(k, v); });
}

bool SameOutline(const DistrictTables& t, std::int32_t i, const BuildingOutlines& o, std::int32_t j) {
  const auto row = static_cast<std::size_t>(i);
  if (t.BuildingVertexCount[row] != o.VertexCount(j)) return false;
  const int n = o.Corners(j);
  for (int v = 1; v <= n; ++v) {
    const auto c = static_cast<std::size_t>(v);
    if (t.BuildingX[row][c] != o.X(j, v) || t.BuildingY[row][c] != o.Y(j, v)) return false;
  }
  return true;
}

}  // namespace

BuildingOutlines::BuildingOutlines(const DistrictTables& t) {
  const std::int32_t n = Rows(t);
  std::size_t corners = 0;
  for (std::int32_t k = 1; k <= n; ++k) corners += static_cast<std::size_t>(TableCorners(t, k));
  vertexCount_.assign(static_cast<std::size_t>(n) + 1, 0);
  start_.assign(static_cast<std::size_t>(n) + 2, 0);
  xy_.reserve(2 * corners);
  for (std::int32_t k = 1; k <= n; ++k) {
    const auto row = static_cast<std::size_t>(k);
    vertexCount_[row] = t.BuildingVertexCount[row];
    start_[row] = xy_.size() / 2;
    const int m = TableCorners(t, k);
    for (int v = 1; v <= m; ++v) {
      xy_.push_back(t.BuildingX[row][static_cast<std::size_t>(v)]);
      xy_.push_back(t.BuildingY[row][static_cast<std::size_t>(v)]);
    }
  }
  start_[static_cast<std::size_t>(n) + 1] = xy_.size() / 2;
}

BuildingPairing PairBuildingsByOutline(const DistrictTables& state, const BuildingOutlines& initial) {
  BuildingPairing pairing;
  SizeTable(pairing.InitialOf, static_cast<std::size_t>(std::max(state.BuildingCount, 0)), 0);
  const std::int32_t rows = Rows(state);
  // Rows that are the same on both sides up to the first that differs pair
  // row with row, as the order of equal outlines pairs them: the initial
  // state itself and a state that changed classes only need no more.
  std::int32_t same = 0;
  while (same < rows && same < initial.Count() && SameOutline(state, same + 1, initial, same + 1)) {
    ++same;
    pairing.InitialOf[static_cast<std::size_t>(same)] = same;
  }

  // The others' outlines by hash and, among equal hashes, in building order;
  // outlines can be equal only where their hashes are.
  struct Entry {
    std::uint64_t hash;
    std::int32_t building;
  };
  const auto byHash = [](const Entry& a, const Entry& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.building < b.building;
  };
  std::vector<Entry> initials;
  initials.reserve(static_cast<std::size_t>(initial.Count() - same));
  for (std::int32_t j = same + 1; j <= initial.Count(); ++j) initials.push_back(Entry{HashOf(initial, j), j});
  std::sort(initials.begin(), initials.end(), byHash);
  std::vector<Entry> buildings;
  buildings.reserve(static_cast<std::size_t>(rows - same));
  for (std::int32_t i = same + 1; i <= rows; ++i) buildings.push_back(Entry{HashOf(state, i), i});
  std::sort(buildings.begin(), buildings.end(), byHash);

  std::vector<char> taken(initials.size(), 0);
  std::size_t p = 0;
  for (std::size_t q = 0; q < buildings.size();) {
    const std::uint64_t h = buildings[q].hash;
    std::size_t qEnd = q;
    while (qEnd < buildings.size() && buildings[qEnd].hash == h) ++qEnd;
    while (p < initials.size() && initials[p].hash < h) ++p;
    std::size_t pEnd = p;
    while (pEnd < initials.size() && initials[pEnd].hash == h) ++pEnd;
    // In building order each takes the first initial building of its outline
    // not yet taken; outlines that merely share the hash are passed over.
    std::size_t firstFree = p;
    for (; q < qEnd; ++q) {
      const std::int32_t i = buildings[q].building;
      for (std::size_t r = firstFree; r < pEnd; ++r) {
        if (taken[r] || !SameOutline(state, i, initial, initials[r].building)) continue;
        taken[r] = 1;
        pairing.InitialOf[static_cast<std::size_t>(i)] = initials[r].building;
        break;
      }
      while (firstFree < pEnd && taken[firstFree]) ++firstFree;
    }
    p = pEnd;
  }
  for (std::size_t r = 0; r < initials.size(); ++r)
    if (!taken[r]) pairing.UnpairedInitial.push_back(initials[r].building);
  std::sort(pairing.UnpairedInitial.begin(), pairing.UnpairedInitial.end());
  return pairing;
}

}  // namespace common
