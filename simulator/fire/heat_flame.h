// The flame model shared by the received temperature of a neighbouring cell and
// the radiant heat at a distance: flame height and tilt from the cell size and
// the wind, the view function of a tilted rectangular flame surface, and the
// lookup of the tree screen that stands between two cells.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "simulator/scenario/model.h"

namespace simulator {

// Constants the flame model holds in single precision, with their exact
// single-precision values.
inline constexpr double kC65 = 0.6499999761581421;      // 0.65f
inline constexpr double kFlameF = 0.5499999761581421;   // 0.65f - 0.1
inline constexpr double kPiSingle = 3.141590118408203;  // 3.14159f
inline constexpr double kUprightTilt = 1.5708;          // tilt of an upright flame

// The flame model is defined from 2 m/s upward (below that the tilt formula
// takes the root of a negative number and the flame height grows without bound
// as the speed nears 0). Lower speeds, which old condition files can hold, are
// taken as 2 m/s: the upright flame, the nearest defined state.
double FlameWindSpeed(double windSpeed);

// Flame height for a burning zone of depth r metres: 4.7 × (0.0133 × (r − 10) × f
// + 3.98 / r^0.6) × (r³ / V)^0.2, V taken by FlameWindSpeed.
double FlameHeight(double r, double windSpeed);

// Angle between flame and ground: 1.5708 at V = 2, else arctan(u / √(1 − u²))
// with u = (2 / V)^0.2, V taken by FlameWindSpeed.
double FlameTilt(double windSpeed);

// Geometry of one evaluation: the flame plane coordinates p and q of the
// receiving point and the tilt.
struct FlameGeometry {
  double p = 0;
  double q = 0;
  double sinTheta = 0;
  double cosTheta = 0;
};

// View function Φ(S, L, R1, R2, R3) of a flame surface of half width S and
// height L seen from the point (p, q).
double ViewFunction(const FlameGeometry& g, double s, double l, double r1, double r2, double r3);

// A tree screen between two cells.
struct TreeScreen {
  double distance = 0;      // x_s: from the source cell to the screen, metres
  double height = 0;        // h_s
  double width = 0;         // b_s
  double transmission = 1;  // τ = 1 − shield rate × 0.01
};

// Index of the tree-position rows by (source cell, target cell) for the screen
// search: for each ordered pair of cells the first row, in file order and
// skipping rows of green-area polygons, for which the target is the row's
// protected cell and the source its fire-source cell ("toward the protected
// cell"), or the source is the protected cell and the target the fire-source
// cell. Built once per run; the tree tables do not change during a run.
class TreeScreenIndex {
 public:
  struct Match {
    std::int32_t row = 0;          // tree-position row
    bool towardProtected = false;  // target is the protected cell
  };

  TreeScreenIndex() = default;
  explicit TreeScreenIndex(const Model& model) { Build(model); }
  void Build(const Model& model);

  // The first matching row for the pair, or nullptr.
  const Match* Find(int sourceI, int sourceJ, int targetI, int targetJ) const;
  bool Empty() const { return pairs_.empty(); }
  // True when the cell appears in any indexed row (a quick pre-test).
  bool Involves(int i, int j) const;

 private:
  std::uint64_t Key(int si, int sj, int ti, int tj) const;
  std::unordered_map<std::uint64_t, Match> pairs_;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::uint8_t> involved_;  // per cell (I, J) of the mesh, column-major
};

// The screen a tree-position row gives, with the screen distance x_s.
TreeScreen ScreenFromRow(const Model& model, std::int32_t row, double screenDistance);

}  // namespace simulator
