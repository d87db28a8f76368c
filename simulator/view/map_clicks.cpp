/*
 * Turns a click on the map into an edit of the model: MapClick filters by load state and stage,
 * then by mode and by the colour under the mouse chooses to toggle a heat-distance mark, show cell
 * data, remove a fire start or add one. The helpers share ClickedCell and read the HeatPoints and
 * FireStarts tables from index 1.
 */
#include "simulator/view/map_clicks.h"

#include <algorithm>
#include <cmath>

#include "common/geometry.h"
#include "common/hit_tests.h"
#include "common/vb.h"
#include "simulator/scenario/conditions.h"
#include "simulator/view/map_hit_tests.h"

namespace simulator {

namespace {

using common::Rgb;

// True for 1..size−1, the entries of a table read from index 1.
bool InTable(std::int32_t index, std::size_t size) { return index >= 1 && static_cast<std::size_t>(index) < size; }

// The cell under the point, when it lies in the mesh.
std::optional<common::Cell> ClickedCell(const Model& m, double x, double y) {
  const std::int32_t s = CellSidePixels(m);
  // A non-positive cell side means there is no mesh to click.
  if (s <= 0) return std::nullopt;
  const common::Cell cell = common::CellAtPixel(x, y, s);
  if (!m.MeshClass.InMesh(cell.I, cell.J) || cell.I > m.MeshColumns || cell.J > m.MeshRows) return std::nullopt;
  return cell;
}

bool ToggleMark(Model& m, Rgb colour, double x, double y) {
  const auto cell = ClickedCell(m, x, y);
  if (!cell) return false;
  // Any other colour adds a mark; the marked-cell colour removes the first mark at that cell. Both
  // return true once the click lies in the mesh.
  if (colour != common::MapColour::MarkedCell) {
    HeatDistancePoint p;
    p.MeshI = cell->I;
    p.MeshJ = cell->J;
    // Resizing to count + 1 first puts the new mark at index count + 1, e.g. with 3 marks the
    // table becomes 4 long and the mark goes to index 4.
    m.HeatPoints.resize(static_cast<std::size_t>(std::max(m.HeatPointCount(), 0)) + 1);
    m.HeatPoints.push_back(p);
    return true;
  }
  for (std::int32_t k = 1; k <= m.HeatPointCount(); ++k) {
    const HeatDistancePoint& p = m.HeatPoints[static_cast<std::size_t>(k)];
    if (p.MeshI == cell->I && p.MeshJ == cell->J) {
      m.HeatPoints.erase(m.HeatPoints.begin() + k);
      break;
    }
  }
  return true;
}

void ShowCellData(const Model& m, MapSelection& sel, double x, double y) {
  const auto cell = ClickedCell(m, x, y);
  if (!cell) return;
  sel.SelectedI = cell->I;
  sel.SelectedJ = cell->J;
  const std::string name = CellClassName(m.MeshClass(cell->I, cell->J));
  // An unnamed class leaves the previous class text in place.
  if (!name.empty()) sel.CellTexts[0] = name;
  // E.g. a coverage of 0.125 becomes 12.5, rounds to 12 and reads "12 ％".
  sel.CellTexts[1] = CellShareText(m.MeshCoverage(cell->I, cell->J));
  sel.CellTexts[2] = CellShareText(m.MeshRateA(cell->I, cell->J));
  sel.CellTexts[3] = CellShareText(m.MeshRateB(cell->I, cell->J));
  sel.CellTexts[4] = CellShareText(m.MeshRateC(cell->I, cell->J));
}

void RemoveFireStart(Model& m, double x, double y) {
  for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
    const FireStart& f = m.FireStarts[static_cast<std::size_t>(k)];
    // Only the first fire start whose block holds the point is removed, after its cell gets back
    // the class saved when it was added.
    if (!common::PointInBlock(m, f.BlockNo, x, y)) continue;
    if (m.MeshClass.InMesh(f.MeshI, f.MeshJ)) m.MeshClass(f.MeshI, f.MeshJ) = f.OrigMeshClass;
    m.FireStarts.erase(m.FireStarts.begin() + k);
    return;
  }
}

// Adds a fire start on the block under the point; false when no block of the
// cell belongs to a building holding the point (the rounded edge of an outline).
bool AddFireStart(Model& m, std::string_view letter, double x, double y) {
  const auto cell = ClickedCell(m, x, y);
  if (!cell) return false;
  const std::int32_t no = common::CellNo(cell->I, cell->J, m.MeshRows);
  if (!InTable(no, m.MeshBlocks.size())) return false;
  FireStart f;
  f.OrigBlockClass = std::string(letter);
  // A later qualifying slot overrides an earlier one.
  for (int slot = 1; slot <= common::kCellBlockSlots; ++slot) {
    const std::int32_t block = m.MeshBlocks[static_cast<std::size_t>(no)][static_cast<std::size_t>(slot)];
    if (!InTable(block, m.BlockBuildingNo.size())) continue;
    if (!common::PointInBuilding(m, m.BlockBuildingNo[static_cast<std::size_t>(block)], x, y)) continue;
    f.BlockNo = block;
  }
  // No slot held a block of a building containing the point.
  if (f.BlockNo == 0) return false;
  f.MeshI = cell->I;
  f.MeshJ = cell->J;
  f.OrigMeshClass = m.MeshClass(cell->I, cell->J);
  // Before a run the fire starts at minute 0, or at the change time (not below 0) in time-varying
  // mode; during a run it ignites the minute after the shown one, e.g. 15 when 14 is displayed.
  if (!RunStarted(m))
    f.IgnitionMinute = m.TimeVaryingMode ? std::max(m.ChangeTimeBox, 0) : 0;
  else
    f.IgnitionMinute = m.DisplayedMinute + 1;
  m.FireStarts.resize(static_cast<std::size_t>(std::max(m.FireStartCount(), 0)) + 1);
  m.FireStarts.push_back(f);
  return true;
}

std::string_view BuildingLetter(Rgb colour) {
  if (colour == common::ClassColour::A) return "A";
  if (colour == common::ClassColour::L) return "L";
  if (colour == common::ClassColour::M) return "M";
  if (colour == common::ClassColour::B) return "B";
  // Other colours give an empty letter, which MapClick treats as no building.
  return {};
}

}  // namespace

std::string CellClassName(const std::string& code) {
  if (code == "A") return "裸木造";
  if (code == "B") return "耐火造";
  if (code == "L") return "防火木造";
  if (code == "M") return "準耐火造";
  if (code == "E") return "混成";
  if (code == "N") return "空地";
  if (code == "Z2") return "緑地";
  return {};
}

std::string CellShareText(double value) {
  const double rounded = common::RoundHalfEven(value * 100);
  if (!std::isfinite(rounded)) return " ％";
  return std::to_string(static_cast<long long>(rounded)) + " ％";
}

MapClickOutcome MapClick(Model& m, MapSelection& sel, Rgb colour, double x, double y) {
  if (m.RedrawEnabled != kTrue) return MapClickOutcome::Ignored;  // nothing loaded
  // Fire settings always go on, a run only with the ignition-time display off; building picking
  // hands clicks on a building to evacuation setting and handles others here; every other stage
  // belongs to evacuation.
  switch (m.SimState) {
    case SimStage::FireSettings:
      break;
    case SimStage::Running:
      if (m.ShowIgnitionTime) return MapClickOutcome::Ignored;
      break;
    case SimStage::PickBuilding:
      if (BuildingAt(m, x, y) != 0) return MapClickOutcome::Evacuation;
      break;
    default:
      return MapClickOutcome::Evacuation;
  }
  // Checks go in order of priority: heat-distance mode, then mesh view, then a fire-start colour,
  // then a building class colour.
  if (m.HeatDistanceMode == kTrue) {
    if (!ToggleMark(m, colour, x, y)) return MapClickOutcome::Ignored;
  } else if (m.MeshView == kTrue) {
    if (!ClickedCell(m, x, y)) return MapClickOutcome::Ignored;
    ShowCellData(m, sel, x, y);
  } else if (colour == common::MapColour::FireStartCurrent || colour == common::MapColour::FireStartOther) {
    RemoveFireStart(m, x, y);
  } else if (const std::string_view letter = BuildingLetter(colour); !letter.empty()) {
    if (!ClickedCell(m, x, y)) return MapClickOutcome::Ignored;
    // AddFireStart's result is not checked, so the outcome is Changed even when no block
    // qualified.
    AddFireStart(m, letter, x, y);
  } else {
    return MapClickOutcome::Ignored;
  }
  return MapClickOutcome::Changed;
}

}  // namespace simulator
