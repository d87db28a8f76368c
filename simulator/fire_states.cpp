/*
 * Carries the cell fire states of a minute over to blocks and buildings, and gathers the figures
 * of that minute. The first UpdateFireStates runs three passes in order. It tallies the listed
 * cells, then marks the blocks lying in those cells "C" (burning) or "D" (burnt), then sets
 * building classes and first ignition minutes from the blocks, and stores the tally in
 * model.LastTally. The second overload only builds the cell list by scanning the grid.
 * DisplayTexts turns a stored tally into the label texts of a shown minute.
 */
#include "simulator/fire_states.h"

#include <algorithm>

#include "common/vb.h"
#include "simulator/results.h"
#include "simulator/spread_step.h"

namespace simulator {

namespace {

// Blocks and buildings of class "C" (burning) or "D" (burnt) both count toward the building area
// and the building count.
bool IsBuildingOnFire(const std::string& cls) { return cls == "C" || cls == "D"; }

// Sets a run-time class letter ("C" or "D") in place.
void SetClass(std::string& cls, char letter) {
  // A one-letter class is overwritten in place; an empty or longer class is replaced by the single
  // letter.
  if (cls.size() == 1) {
    cls[0] = letter;
  } else {
    cls.assign(1, letter);
  }
}

}  // namespace

void UpdateFireStates(Model& model, const std::vector<std::size_t>& litCells) {
  const int t = model.ElapsedMinutes;
  const auto& codes = model.MeshFireStates;
  const double w = model.MeshWidth;
  // A cell's area is width squared times its coverage. When the coverage grid's size differs from
  // the state grid, every area is 0 but the counts still grow. Code 9 marks a burnt cell, and
  // every other listed code counts as burning.
  const bool haveCoverage =
      model.MeshCoverage.Columns() == codes.Columns() && model.MeshCoverage.Rows() == codes.Rows();

  // 1. Tallies of the cells.
  FireTally tally;
  for (const std::size_t c : litCells) {
    const std::int32_t code = codes.At(c);
    const double area = haveCoverage ? w * w * model.MeshCoverage.At(c) : 0.0;
    tally.MeshArea += area;
    ++tally.MeshCount;
    if (code != 9) {
      tally.BurningMeshArea += area;
      ++tally.BurningMeshCount;
    }
  }

  // 2. Block pass: the blocks of every burning or burnt cell.
  // The load leaves every table holding its count (the block tables, the
  // building tables and the run's ignition minutes alike).
  const std::int32_t blockCount = model.BlockCount;
  const std::int32_t rows = model.MeshRows;
  for (const std::size_t c : litCells) {
    const int i = codes.ColumnOf(c);
    const int j = codes.RowOf(c);
    // MeshBlocks is 1-based and column-major, so cell (I, J) sits at (I − 1) × rows + J. For
    // example, with 5 rows cell (2, 3) is entry 8. Entries past the table are skipped.
    const std::size_t cellNo = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(rows) + j;
    if (cellNo >= model.MeshBlocks.size()) continue;
    const bool burnt = codes.At(c) == 9;
    const common::CellBlockSlots& slots = model.MeshBlocks[cellNo];
    for (int slot = 1; slot <= common::kCellBlockSlots; ++slot) {
      // Slots fill from the first, and a 0 ends the list. A block found in several cells keeps the
      // state of the last of them in litCells order.
      const std::int32_t block = slots[slot];
      if (block == 0) break;
      if (block < 1 || block > blockCount) continue;
      std::string& cls = model.BlockClass[block];
      if (cls == "B" || cls == "M") continue;
      SetClass(cls, burnt ? 'D' : 'C');
    }
  }

  // 3. Building pass.
  const std::int32_t buildingCount = model.BuildingCount;
  for (std::int32_t i = 1; i <= blockCount; ++i) {
    const std::int32_t b = model.BlockBuildingNo[i];
    if (b < 1 || b > buildingCount) continue;
    const std::string& cls = model.BlockClass[i];
    std::string& building = model.BuildingClass[b];
    // A burning block makes its building burning unless the building is already burnt. It stamps
    // the minute only while the building's minute is still 0, so the first burning minute is kept.
    if (cls == "C") {
      if (building != "D") SetClass(building, 'C');
      if (model.BuildingIgnitionMinute[b] == 0) model.BuildingIgnitionMinute[b] = t;
    } else if (cls == "D") {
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
      // A burnt block makes its building burnt only when none of its linked blocks still burns.
      if (!linkedBurning) SetClass(building, 'D');
    }
    // The area is added per block, using the building's class as it stands after this block. A
    // block whose building is not yet "C" or "D" at that point adds nothing.
    if (IsBuildingOnFire(building)) tally.BuildingArea += model.BlockArea[i];
  }

  // 4. Buildings burning or burnt.
  for (std::int32_t b = 1; b <= buildingCount; ++b)
    if (IsBuildingOnFire(model.BuildingClass[b])) ++tally.BuildingCount;

  model.LastTally = tally;
}

void UpdateFireStates(Model& model) {
  std::vector<std::size_t> lit;
  const auto& codes = model.MeshFireStates;
  for (int i = 1; i <= codes.Columns(); ++i)
    for (int j = 1; j <= codes.Rows(); ++j) {
      const std::int32_t code = codes(i, j);
      // Cells are listed column-outer and row-inner, the visiting order that the first overload
      // expects.
      if (code == 9 || IsBurning(code)) lit.push_back(codes.KeyOf(i, j));
    }
  UpdateFireStates(model, lit);
}

MinuteDisplayTexts DisplayTexts(const FireTally& tally, int minute) {
  MinuteDisplayTexts texts;
  texts.burntBuildings = std::to_string(tally.BuildingCount);
  texts.burntBuildingArea = CsvNumberText(tally.BuildingArea);
  texts.elapsedMinutes = std::to_string(minute);
  // The cell areas are rounded half to even to two decimals before formatting; the building area
  // is formatted as it stands.
  texts.burntCellArea = CsvNumberText(common::RoundHalfEven(tally.MeshArea, 2));
  texts.burningLegend = CsvNumberText(common::RoundHalfEven(tally.BurningMeshArea, 2)) + " (㎡)";
  texts.burningCells = std::to_string(tally.BurningMeshCount);
  texts.litCells = std::to_string(tally.MeshCount);
  return texts;
}

}  // namespace simulator
