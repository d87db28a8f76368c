// One simulated minute of the cell fire model: the fire starts of the minute
// ignite, the minute's wind is taken from the wind table, every burning cell
// tries to spread to its eight neighbours (with a jump over open ground
// straight downwind), and every cell's state advances.
//
// Fire-state codes (MeshFireStates): 0 nothing pending; 6 ignites in this
// minute's update pass; P·10 + 7 ignition pending at minute P; E·10 + 8
// burning, burns out at minute E; 9 burnt out.
//
// Every pass visits the cells column by column (I outer, J inner) and the
// neighbours of a cell in the order k = 1..8; the results depend on this order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulator/fire/heat_flame.h"
#include "simulator/scenario/model.h"

namespace simulator {

// What the spread step needs to know of a cell's class, prepared once per run.
enum class CellKind : std::uint8_t {
  Burnable = 0,        // any class that spread can ignite ("A", "L", "E" up to 0.3 fire-resistant, ...)
  Open = 1,            // "N": open ground, crossed only by the downwind jump
  Resistant = 2,       // "B" or "M": never ignited by spread
  ResistantMixed = 3,  // "E" with a fire-resistant share above 0.3: never ignited by spread
  Green = 4,           // "Z2": green area
};

// One evaluation of the received temperature, as the log records it.
struct HeatLogRow {
  std::int32_t minute = 0;
  std::int32_t sourceI = 0, sourceJ = 0, targetI = 0, targetJ = 0;
  std::int32_t k = 0;  // wind-relative index (decides the position text)
  double value = 0;
  bool operator==(const HeatLogRow&) const = default;
};

// Working state of the spread step for one run.
class SpreadWork {
 public:
  // Prepares the per-run tables from the model: the class of every cell as a
  // CellKind and the tree-screen index; the per-cell spread inputs when they are
  // missing. Called by the spread step at minute 0 (and whenever the mesh size
  // no longer matches). Cell tables that do not match the mesh layout leave
  // the mesh without cells: nothing burns, nothing is read out of bounds.
  void Prepare(Model& model);
  bool Prepared(const Model& model) const;

  const TreeScreenIndex& Trees() const { return trees_; }

  // Rows of the received-temperature log produced by the last spread step
  // (only while tree shielding and result saving are on).
  const std::vector<HeatLogRow>& HeatLog() const { return heatLog_; }
  // Keys (common::CellGrid::Key) of the cells burning or burnt after the last
  // update pass, in visiting order.
  const std::vector<std::size_t>& LitCells() const { return litCells_; }

  // Steps 1 to 4 of the minute model.ElapsedMinutes.
  void Run(Model& model);

  // Cell kind by (I, J) inside the mesh.
  CellKind Kind(int i, int j) const { return kinds_(i, j); }

 private:
  struct Minute;  // per-minute constants
  void StartFires(Model& model);
  void TakeWind(Model& model);
  void SpreadPass(Model& model);
  void UpdatePass(Model& model);
  void SpreadFrom(Model& model, const Minute& m, int si, int sj, std::int32_t code);
  double Received(const Model& model, const Minute& m, int k, int si, int sj, int ti, int tj, double distance);
  bool Held(std::size_t index) const;

  int meshColumns_ = -1;  // the model's layout when prepared
  int meshRows_ = -1;
  int columns_ = 0;
  int rows_ = 0;
  common::CellGrid<CellKind> kinds_;  // same shape as the model's cell tables
  TreeScreenIndex trees_;
  std::vector<HeatLogRow> heatLog_;
  std::vector<std::size_t> litCells_;
  std::vector<std::size_t> held_;  // cells of the fire starts of this minute
  // Received temperature without a screen depends only on k and whether source
  // and target are green areas (for the minute's wind); cached per minute.
  double unscreened_[9][2][2] = {};
  bool unscreenedKnown_[9][2][2] = {};
};

// Burning (E·10 + 8) and pending (P·10 + 7) codes.
inline bool IsBurning(std::int32_t code) { return code > 0 && code % 10 == 8; }
inline bool IsPending(std::int32_t code) { return code > 0 && code % 10 == 7; }

}  // namespace simulator
