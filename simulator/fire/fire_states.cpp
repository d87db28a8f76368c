/*
 * Carries each minute's cell fire codes over to blocks and buildings and records the minute's
 * FireTally in model.LastTally. The steps run in a fixed order: CellTally sums the lit cells,
 * BlockPass gives the blocks in those cells class "C" or "D", VisitBlock passes block classes on
 * to their buildings, and the buildings on fire are then counted. UpdateFireStates visits every
 * block in that building pass. FireStateTracker gets the same states by visiting only the blocks
 * of buildings it has activated, and it collects the changed buildings until TakeChangedSince
 * takes them.
 */
#include "simulator/fire/fire_states.h"

#include <algorithm>
#include <bit>

#include "common/vb.h"
#include "simulator/fire/results.h"
#include "simulator/fire/spread_step.h"

namespace simulator {

namespace {

// Only "C" and "D" count as on fire; every other class, "B" and "M" included, does not.
bool IsBuildingOnFire(const std::string& cls) { return cls == "C" || cls == "D"; }

// Sets a run-time class letter ("C" or "D") in place.
void SetClass(std::string& cls, char letter) {
  // A one-letter string is overwritten in place; any other length is replaced by the single
  // letter.
  if (cls.size() == 1) {
    cls[0] = letter;
  } else {
    cls.assign(1, letter);
  }
}

// 1. Tallies of the burning and burnt cells.
FireTally CellTally(const Model& model, const std::vector<std::size_t>& litCells) {
  const auto& codes = model.MeshFireStates;
  const double w = model.MeshWidth;
  // Coverage is used only when its grid has the same shape as the fire-state grid; otherwise every
  // area adds 0 while the counts still grow.
  const bool haveCoverage =
      model.MeshCoverage.Columns() == codes.Columns() && model.MeshCoverage.Rows() == codes.Rows();
  FireTally tally;
  for (const std::size_t c : litCells) {
    const std::int32_t code = codes.At(c);
    const double area = haveCoverage ? w * w * model.MeshCoverage.At(c) : 0.0;
    tally.MeshArea += area;
    ++tally.MeshCount;
    // Code 9 is burnt and any other lit code is burning, so MeshCount counts both kinds and the
    // Burning figures count only the second.
    if (code != 9) {
      tally.BurningMeshArea += area;
      ++tally.BurningMeshCount;
    }
  }
  return tally;
}

// 2. Block pass: the blocks of every burning or burnt cell. `touched(block)`
// is called for every block given a fire class.
template <typename Touched>
void BlockPass(Model& model, const std::vector<std::size_t>& litCells, Touched touched) {
  // The load leaves every table holding its count (the block tables, the
  // building tables and the run's ignition minutes alike).
  const auto& codes = model.MeshFireStates;
  const std::int32_t blockCount = model.BlockCount;
  const std::int32_t rows = model.MeshRows;
  for (const std::size_t c : litCells) {
    const int i = codes.ColumnOf(c);
    const int j = codes.RowOf(c);
    const std::size_t cellNo = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(rows) + j;
    if (cellNo >= model.MeshBlocks.size()) continue;
    const bool burnt = codes.At(c) == 9;
    const common::CellBlockSlots& slots = model.MeshBlocks[cellNo];
    for (int slot = 1; slot <= common::kCellBlockSlots; ++slot) {
      const std::int32_t block = slots[slot];
      // A zero slot ends the cell's list; numbers outside 1..BlockCount are skipped without ending
      // it.
      if (block == 0) break;
      if (block < 1 || block > blockCount) continue;
      std::string& cls = model.BlockClass[block];
      // "B" and "M" blocks keep their class. A block lying in several lit cells ends with the
      // class of the last cell visited.
      if (cls == "B" || cls == "M") continue;
      SetClass(cls, burnt ? 'D' : 'C');
      touched(block);
    }
  }
}

// 3. Building pass for block i (of building b, in the table): turns the
// building burning or burnt and adds the block's area to the tally when its
// building is burning or burnt.
void VisitBlock(Model& model, std::int32_t i, std::int32_t b, int t, FireTally& tally) {
  const std::int32_t blockCount = model.BlockCount;
  const std::string& cls = model.BlockClass[i];
  std::string& building = model.BuildingClass[b];
  if (cls == "C") {
    // A building already "D" stays "D". The ignition minute is set only while it is still 0, so it
    // keeps the first minute.
    if (building != "D") SetClass(building, 'C');
    if (model.BuildingIgnitionMinute[b] == 0) model.BuildingIgnitionMinute[b] = t;
  } else if (cls == "D") {
    // A burnt block turns its building "D" only when none of its links, up to the first zero slot,
    // is a "C" block.
    bool linkedBurning = false;
    const common::BlockLinkSlots& links = model.BlockLinks[i];
    for (int slot = 1; slot <= common::kBlockLinkSlots; ++slot) {
      const std::int32_t other = links[slot];
      if (other == 0) break;
      if (other >= 1 && other <= blockCount && model.BlockClass[other] == "C") {
        linkedBurning = true;
        break;
      }
    }
    if (!linkedBurning) SetClass(building, 'D');
  }
  // The area is judged by the building's class after this visit, so a block of any class adds its
  // area once its building is on fire.
  if (IsBuildingOnFire(building)) tally.BuildingArea += model.BlockArea[i];
}

}  // namespace

void UpdateFireStates(Model& model, const std::vector<std::size_t>& litCells) {
  const int t = model.ElapsedMinutes;
  FireTally tally = CellTally(model, litCells);
  BlockPass(model, litCells, [](std::int32_t) {});

  // 3. Building pass.
  const std::int32_t blockCount = model.BlockCount;
  const std::int32_t buildingCount = model.BuildingCount;
  // Blocks are visited in ascending order, and a building's class may change partway through its
  // blocks, which changes which later blocks add their area.
  for (std::int32_t i = 1; i <= blockCount; ++i) {
    const std::int32_t b = model.BlockBuildingNo[i];
    if (b < 1 || b > buildingCount) continue;
    VisitBlock(model, i, b, t, tally);
  }

  // 4. Buildings burning or burnt.
  for (std::int32_t b = 1; b <= buildingCount; ++b)
    if (IsBuildingOnFire(model.BuildingClass[b])) ++tally.BuildingCount;

  model.LastTally = tally;
}

void FireStateTracker::Rebuild(const Model& model) {
  model_ = &model;
  blockCount_ = std::max(model.BlockCount, 0);
  buildingCount_ = std::max(model.BuildingCount, 0);
  const auto buildings = static_cast<std::size_t>(buildingCount_);
  // Builds a CSR layout. Building b's blocks lie in blocksOf_[firstBlock_[b] .. firstBlock_[b+1]).
  // Counts are stored at b+1 and then summed; for example building 1 with 2 blocks and building 2
  // with 1 gives [0,0,2,3].
  firstBlock_.assign(buildings + 2, 0);
  for (std::int32_t i = 1; i <= blockCount_; ++i) {
    const std::int32_t b = model.BlockBuildingNo[i];
    if (b >= 1 && b <= buildingCount_) ++firstBlock_[static_cast<std::size_t>(b) + 1];
  }
  for (std::size_t b = 1; b < firstBlock_.size(); ++b) firstBlock_[b] += firstBlock_[b - 1];
  blocksOf_.assign(static_cast<std::size_t>(firstBlock_.back()), 0);
  // Copies the start positions to use as write cursors; because i ascends, each building's blocks
  // end up in ascending order.
  std::vector<std::int32_t> next(firstBlock_.begin(), firstBlock_.end() - 1);
  for (std::int32_t i = 1; i <= blockCount_; ++i) {
    const std::int32_t b = model.BlockBuildingNo[i];
    if (b >= 1 && b <= buildingCount_) blocksOf_[static_cast<std::size_t>(next[static_cast<std::size_t>(b)]++)] = i;
  }
  buildingActive_.assign(buildings + 1, 0);
  // One bit per block number, with block i at bit i%64 of word i/64; the extra word leaves room
  // for block BlockCount itself.
  active_.assign(static_cast<std::size_t>(blockCount_) / 64 + 1, 0);
  buildingsOnFire_ = 0;
  for (std::int32_t b = 1; b <= buildingCount_; ++b)
    if (IsBuildingOnFire(model.BuildingClass[b])) {
      ++buildingsOnFire_;
      ActivateBuilding(b);
    }
  for (std::int32_t i = 1; i <= blockCount_; ++i) {
    const std::string& cls = model.BlockClass[i];
    // Buildings of blocks already "C" or "D" are activated too, so their blocks take part in the
    // first pass.
    if (cls == "C" || cls == "D") ActivateBuilding(model.BlockBuildingNo[i]);
  }
}

void FireStateTracker::ActivateBuilding(std::int32_t building) {
  if (building < 1 || building > buildingCount_) return;
  const auto b = static_cast<std::size_t>(building);
  // A building stays active until the next Rebuild; activating it sets the bits of all its blocks.
  if (buildingActive_[b]) return;
  buildingActive_[b] = 1;
  for (std::int32_t k = firstBlock_[b]; k < firstBlock_[b + 1]; ++k) {
    const auto i = static_cast<std::size_t>(blocksOf_[static_cast<std::size_t>(k)]);
    active_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

void FireStateTracker::Update(Model& model, const std::vector<std::size_t>& litCells) {
  const int t = model.ElapsedMinutes;
  // The tracker rebuilds unless it holds the same model object, the next minute, and the same
  // counts. A rebuild reports every building as changed.
  const bool follows = model_ == &model && t == lastMinute_ + 1 && model.BlockCount == blockCount_ &&
                       model.BuildingCount == buildingCount_;
  allChanged_ = !follows;
  if (!follows) Rebuild(model);
  lastMinute_ = t;
  changed_.clear();

  FireTally tally = CellTally(model, litCells);
  // Activating the building of each touched block puts all its blocks into this minute's building
  // pass.
  BlockPass(model, litCells, [&](std::int32_t block) { ActivateBuilding(model.BlockBuildingNo[block]); });

  // 3. Building pass over the active blocks, in block order.
  for (std::size_t w = 0; w < active_.size(); ++w) {
    // bits &= bits − 1 clears the lowest set bit, so blocks come out in ascending order, as in
    // UpdateFireStates.
    for (std::uint64_t bits = active_[w]; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      const std::int32_t b = model.BlockBuildingNo[i];
      const std::string& building = model.BuildingClass[b];
      const char before = building.size() == 1 ? building[0] : '\0';
      const bool wasOnFire = IsBuildingOnFire(building);
      const std::int32_t minute = model.BuildingIgnitionMinute[b];
      VisitBlock(model, i, b, t, tally);
      const bool onFire = IsBuildingOnFire(building);
      if (onFire && !wasOnFire) ++buildingsOnFire_;
      // A building counts as changed when it is on fire with a different letter or its ignition
      // minute moved. A building met through several blocks is pushed more than once, which the
      // unique step below removes.
      if ((onFire && building[0] != before) || model.BuildingIgnitionMinute[b] != minute) changed_.push_back(b);
    }
  }
  std::sort(changed_.begin(), changed_.end());
  changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());

  // 4. Buildings burning or burnt.
  tally.BuildingCount = buildingsOnFire_;
  model.LastTally = tally;

  // After a full scan the marks are reset and every building stays pending until the next take.
  if (allChanged_) {
    pendingAll_ = true;
    pending_.clear();
    pendingMark_.assign(static_cast<std::size_t>(buildingCount_) + 1, 0);
  } else if (!pendingAll_) {
    for (const std::int32_t b : changed_) {
      char& mark = pendingMark_[static_cast<std::size_t>(b)];
      // The mark keeps each building in pending_ only once.
      if (mark) continue;
      mark = 1;
      pending_.push_back(b);
    }
  }
}

bool FireStateTracker::TakeChangedSince(std::vector<std::int32_t>& buildings) {
  buildings.clear();
  const bool known = !pendingAll_;
  if (known) {
    buildings.swap(pending_);
    std::sort(buildings.begin(), buildings.end());
  }
  // Only the returned buildings had marks set. While all are pending, no marks are set, so nothing
  // needs clearing.
  for (const std::int32_t b : buildings) pendingMark_[static_cast<std::size_t>(b)] = 0;
  pending_.clear();
  pendingAll_ = false;
  return known;
}

void UpdateFireStates(Model& model) {
  std::vector<std::size_t> lit;
  const auto& codes = model.MeshFireStates;
  // Column-outer, row-inner order gives litCells the visiting order that UpdateFireStates expects.
  for (int i = 1; i <= codes.Columns(); ++i)
    for (int j = 1; j <= codes.Rows(); ++j) {
      const std::int32_t code = codes(i, j);
      if (code == 9 || IsBurning(code)) lit.push_back(codes.KeyOf(i, j));
    }
  UpdateFireStates(model, lit);
}

MinuteDisplayTexts DisplayTexts(const FireTally& tally, int minute) {
  MinuteDisplayTexts texts;
  texts.burntBuildings = std::to_string(tally.BuildingCount);
  texts.burntBuildingArea = CsvNumberText(tally.BuildingArea);
  texts.elapsedMinutes = std::to_string(minute);
  // Cell areas are rounded half-even to 2 decimals; BuildingArea is shown unrounded.
  texts.burntCellArea = CsvNumberText(common::RoundHalfEven(tally.MeshArea, 2));
  texts.burningLegend = CsvNumberText(common::RoundHalfEven(tally.BurningMeshArea, 2)) + " (㎡)";
  texts.burningCells = std::to_string(tally.BurningMeshCount);
  texts.litCells = std::to_string(tally.MeshCount);
  return texts;
}

}  // namespace simulator
