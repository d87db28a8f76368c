/*
 * Flame height and tilt are computed from wind speed, the view function sums the edge terms of a
 * tilted flame rectangle, and tree-position rows are indexed by ordered cell pair. Build must run
 * before Find, because Find relies on the pair map and on the per-cell involved_ flags that Build
 * fills together. ScreenFromRow turns a matched row into screen figures, with the caller supplying
 * the distance.
 */
#include "simulator/fire/heat_flame.h"

#include <algorithm>
#include <cmath>

namespace simulator {

// Every flame formula below goes through this clamp, so a speed of 0 or less gives the same result
// as 2.
double FlameWindSpeed(double windSpeed) { return windSpeed < 2.0 ? 2.0 : windSpeed; }

double FlameHeight(double r, double windSpeed) {
  const double v = FlameWindSpeed(windSpeed);
  // At r = 10 the first bracketed term is 0, which leaves only 3.98 / r^0.6 inside the bracket.
  return 4.7 * (0.0133 * (r - 10) * kFlameF + 3.98 / std::pow(r, 0.6)) * std::pow(r * r * r / v, 0.2);
}

double FlameTilt(double windSpeed) {
  const double v = FlameWindSpeed(windSpeed);
  // After the clamp, v is 2 exactly here, so u would be 1 and √(1 − u²) would be 0. This case
  // returns the fixed constant instead of taking atan of a division by zero.
  if (v * v == 4) return kUprightTilt;
  const double u = std::pow(2 / v, 0.2);
  return std::atan(u / std::sqrt(1 - u * u));
}

double ViewFunction(const FlameGeometry& g, double s, double l, double r1, double r2, double r3) {
  const double p = g.p;
  const double q = g.q;
  const double a1 = std::atan(s / r1);
  const double a3 = std::atan(s / r3);
  const double ap = std::atan(s / p);
  const double sum = (q / r1 * a1 + s / r2 * std::atan(q / r2)) * g.sinTheta - (p / r1 * a1 - ap) * g.cosTheta -
                     ((q - l) / r3 * a3 + s / r2 * std::atan((q - l) / r2)) * g.sinTheta +
                     (p / r3 * a3 - ap) * g.cosTheta;
  return sum / kPiSingle;
}

// Each cell is flattened to i·(rows_ + 1) + j, with the source in the high 32 bits and the target
// in the low 32. For example, with rows_ = 9, cell (2, 3) becomes 23 and the key is (23 << 32) |
// t.
std::uint64_t TreeScreenIndex::Key(int si, int sj, int ti, int tj) const {
  const auto stride = static_cast<std::uint64_t>(rows_) + 1;
  const std::uint64_t s = static_cast<std::uint64_t>(si) * stride + static_cast<std::uint64_t>(sj);
  const std::uint64_t t = static_cast<std::uint64_t>(ti) * stride + static_cast<std::uint64_t>(tj);
  return (s << 32) | t;
}

void TreeScreenIndex::Build(const Model& model) {
  pairs_.clear();
  columns_ = model.MeshColumns > 0 ? model.MeshColumns : 0;
  rows_ = model.MeshRows > 0 ? model.MeshRows : 0;
  // The size (columns + 1)·(rows + 1) keeps the index i·(rows_ + 1) + j in range for every i up to
  // columns_ and every j up to rows_.
  involved_.assign(static_cast<std::size_t>(columns_ + 1) * static_cast<std::size_t>(rows_ + 1), 0);
  auto inMesh = [&](int i, int j) { return i >= 1 && i <= columns_ && j >= 1 && j <= rows_; };
  auto mark = [&](int i, int j) {
    if (inMesh(i, j)) involved_[static_cast<std::size_t>(i) * (rows_ + 1) + j] = 1;
  };
  // The load leaves the tree-position tables holding TreePositionCount rows
  // and every polygon number among 1..TreeCount.
  const std::int32_t count = model.TreePositionCount;
  for (std::int32_t row = 1; row <= count; ++row) {
    const std::int32_t tree = model.TreePosTreeNo[row];
    // Only tree belts shield: a green area's rows name its own cells, and a
    // polygon marked "N" is no longer used, though its rows stay in the file.
    if (tree >= 1 && tree <= model.TreeCount && model.TreeClass[tree] != "Z1") continue;
    const int k = model.TreePosK[row], l = model.TreePosL[row];
    const int i = model.TreePosI[row], j = model.TreePosJ[row];
    if (!inMesh(k, l) || !inMesh(i, j)) continue;  // such a row can never match a pair of mesh cells
    // try_emplace leaves the first row in file order in place for a pair. The (I,J)→(K,L)
    // orientation is the one marked towardProtected.
    pairs_.try_emplace(Key(i, j, k, l), Match{row, true});
    pairs_.try_emplace(Key(k, l, i, j), Match{row, false});
    mark(k, l);
    mark(i, j);
  }
}

bool TreeScreenIndex::Involves(int i, int j) const {
  // The bounds test comes before the index, so cells outside the mesh read as not involved.
  if (i < 1 || i > columns_ || j < 1 || j > rows_) return false;
  return involved_[static_cast<std::size_t>(i) * (rows_ + 1) + j] != 0;
}

const TreeScreenIndex::Match* TreeScreenIndex::Find(int sourceI, int sourceJ, int targetI, int targetJ) const {
  // Both cheap flag tests must pass before the hash lookup is done.
  if (pairs_.empty() || !Involves(sourceI, sourceJ) || !Involves(targetI, targetJ)) return nullptr;
  auto it = pairs_.find(Key(sourceI, sourceJ, targetI, targetJ));
  return it == pairs_.end() ? nullptr : &it->second;
}

TreeScreen ScreenFromRow(const Model& model, std::int32_t row, double screenDistance) {
  TreeScreen s;
  s.distance = screenDistance;
  s.height = model.TreePosHeight[row];
  s.width = model.TreePosWidth[row];
  // For example, a shield rate of 30 gives a transmission of 0.7.
  s.transmission = 1 - model.TreePosShieldRate[row] * 0.01;
  return s;
}

}  // namespace simulator
