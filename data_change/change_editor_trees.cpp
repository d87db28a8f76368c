// The tree editor of ChangeEditor: selecting a tree or the new slot, its
// class and outline, and the detail view that follows "決定" of a tree belt
// or green area (the protected or green cells with their values, and the
// backup "元に戻す" goes back to).
#include "data_change/change_editor.h"

#include <algorithm>
#include <cmath>

#include "common/vb.h"
#include "data_change/outline_editing.h"
#include "trees/tree_entry.h"

namespace data_change {

namespace {

// Rounds through common::RoundHalfEven, then narrows to a 32-bit integer for the tree-position
// columns.
std::int32_t WholeNumber(double v) { return static_cast<std::int32_t>(common::RoundHalfEven(v)); }

}  // namespace

using internal::AgainstLoaded;
using internal::ChooseOption;
using internal::CompareWithLoaded;
using internal::ConfirmedCount;
using internal::DropUnconfirmed;
using internal::OptionOf;
using internal::PlaceVertex;
using internal::RestoreLoaded;
using internal::SelectEntry;
using internal::SelectSlot;
using internal::SelectVertex;

// Works like SelectBuilding, but while a detail frame is open the selection is ignored and nothing
// changes.
Refusal ChangeEditor::SelectTree(std::int32_t n) {
  if (n < 1 || n > t_.EditTreeCount) return Refusal::None;
  if ((tStage_ == TreeStage::Changing && tSel_.item != 0) || (n != tSel_.item && TreeOutlineOpen()))
    return Refusal::TreesChanging;
  if (detail_ != DetailFrame::None) return Refusal::None;
  if (IsNewTreeSlot(n)) {
    tOptionEnabled_.fill(false);
    // The new tree slot has all options disabled and option 0 preselected until its outline has
    // enough vertices.
    SelectSlot(tSel_, n, 0);  // "Z1：防火樹木"
  } else {
    // The third option is offered only for a loaded tree.
    tOptionEnabled_ = {true, true, IsLoadedTree(n)};
    SelectEntry(tSel_, EditTrees(t_), n, kTreeClasses);
  }
  ShowTreeEditState();
  return Refusal::None;
}

void ChangeEditor::SelectTreeVertex(std::int32_t v) {
  if (SelectVertex(tSel_, v)) ShowTreeEditState();
}

void ChangeEditor::ChooseTreeClass(int option) {
  if (ChooseOption(tSel_, tOptionEnabled_, option)) ShowTreeEditState();
}

void ChangeEditor::AddTreeVertex(float x, float y) {
  if (tSel_.item < 1 || tSel_.item > t_.EditTreeCount || tSel_.vertex < 1 || tSel_.vertex > 25) return;
  PlaceVertex(tSel_, EditTrees(t_), x, y);
  // Vertex 4 here means three points have been placed. Option 0 is forced only when that point is
  // first reached.
  if (tSel_.vertex >= 4) {
    tOptionEnabled_[0] = tOptionEnabled_[1] = true;
    // "N：使用しない" only for a loaded tree: a new one is simply not confirmed.
    tOptionEnabled_[2] = IsLoadedTree(tSel_.item);
    if (tSel_.vertex == 4) tSel_.option = 0;
  }
  ShowTreeEditState();
}

// The first matching rule sets tStage_: a selected option that differs from a stored "Z1"/"Z2",
// then loaded, new-slot and added trees. A stored "N" passes the first rule whatever option is
// chosen.
void ChangeEditor::ShowTreeEditState() {
  const std::int32_t n = tSel_.item, v = tSel_.vertex;
  if (n < 1 || n > t_.EditTreeCount || v < 1) return;
  const auto k = static_cast<std::size_t>(n);
  const std::string& cls = t_.EditTreeClass[k];
  TreeStage stage;
  if ((cls == "Z1" && tSel_.option != 0) || (cls == "Z2" && tSel_.option != 1)) {
    stage = TreeStage::Changing;
  } else if (IsLoadedTree(n)) {
    // Tree entries keep their loaded numbers, so n itself is passed as the loaded index; buildings
    // instead go through LoadedBuildingOf.
    const AgainstLoaded a = CompareWithLoaded(tSel_, EditTrees(t_), LoadedTrees(loaded_), n);
    stage = a == AgainstLoaded::Same    ? TreeStage::Idle
            : a == AgainstLoaded::Short ? TreeStage::UndoOnly
                                        : TreeStage::Changing;
    // A class that differs from the loaded class overrides the vertex comparison, even when the
    // vertices are the same.
    if (cls != loaded_.TreeClass[k]) stage = TreeStage::UndoOnly;
  } else if (IsNewTreeSlot(n)) {
    stage = v < 4 ? TreeStage::Starting : TreeStage::Changing;
  } else {
    // An added tree with fewer than four vertices selected offers only undo; otherwise it is at
    // rest.
    stage = v < 4 ? TreeStage::UndoOnly : TreeStage::Idle;
  }
  tStage_ = stage;
  DetectDataChanges();
}

// Linear scan that returns the first 1-based row of this tree at cell (k, l), or 0 when there is
// none.
std::int32_t ChangeEditor::FirstRowOf(std::int32_t tree, std::int32_t k, std::int32_t l) const {
  for (std::int32_t r = 1; r <= t_.EditTreePosCount; ++r) {
    const auto m = static_cast<std::size_t>(r);
    if (t_.EditTreePosTreeNo[m] == tree && t_.EditTreePosK[m] == k && t_.EditTreePosL[m] == l) return r;
  }
  return 0;
}

// The values given to a tree with no rows. They match the fixed height, width and distance that
// ToggleCellAt gives to green-area rows.
void ChangeEditor::DefaultBoxes() {
  boxWidth_ = loaded_.MeshWidth;
  boxHeight_ = 6;
  boxDistance_ = 1;
  boxRate_ = 100;
  boxDensity_ = 100;
}

// Makes the row current and loads its values into the boxes. A green area shows only density (the
// shield rate); a tree belt shows width, height, distance and rate.
void ChangeEditor::ShowRow(std::int32_t row) {
  if (row < 1 || row > t_.EditTreePosCount) return;
  const auto m = static_cast<std::size_t>(row);
  currentRow_ = row;
  if (detail_ == DetailFrame::GreenArea) {
    boxDensity_ = t_.EditTreePosShieldRate[m];
  } else {
    boxWidth_ = t_.EditTreePosWidth[m];
    boxHeight_ = t_.EditTreePosHeight[m];
    boxDistance_ = t_.EditTreePosDistance[m];
    boxRate_ = t_.EditTreePosShieldRate[m];
  }
}

// The cell list from the rows of the tree being edited, in row order (an entry
// equal to the one before it not repeated); shows the first with its row.
void ChangeEditor::FillCellListFromRows() {
  cells_.clear();
  cellShown_ = -1;
  std::int32_t first = 0;
  for (std::int32_t r = 1; r <= t_.EditTreePosCount; ++r) {
    const auto m = static_cast<std::size_t>(r);
    if (t_.EditTreePosTreeNo[m] != tSel_.item) continue;
    if (first == 0) first = r;
    const std::string text = trees::CellText({t_.EditTreePosK[m], t_.EditTreePosL[m]});
    if (cells_.empty() || cells_.back() != text) cells_.push_back(text);
  }
  if (first != 0) {
    cellShown_ = 0;
    ShowRow(first);
  } else {
    // With no rows, currentRow_ is one past the end. It is not 0, so ShowDetailFrames can report
    // Changed once a row is added, yet it lies outside 1..count, so SetBox writes into no row.
    currentRow_ = t_.EditTreePosCount + 1;
    DefaultBoxes();
  }
}

// Acts only with no detail frame open and from the Idle or Changing stage. The class and the
// vertex count are written first, and class "N" then returns straight to the last entry.
void ChangeEditor::ConfirmTree() {
  const std::int32_t n = tSel_.item, v = tSel_.vertex;
  if (n < 1 || n > t_.EditTreeCount || v < 1 || detail_ != DetailFrame::None) return;
  if (tStage_ != TreeStage::Idle && tStage_ != TreeStage::Changing) return;
  const auto k = static_cast<std::size_t>(n);
  if (tSel_.option >= 0) t_.EditTreeClass[k] = kTreeClasses[static_cast<std::size_t>(tSel_.option)];
  t_.EditTreeVertexCount[k] = ConfirmedCount(v, t_.EditTreeX[k], t_.EditTreeY[k]);
  // Starting is not Changing, so the SelectTree lock does not refuse.
  tStage_ = TreeStage::Starting;
  if (t_.EditTreeClass[k] == "N") {
    SelectTree(t_.EditTreeCount);
    return;
  }
  // "Z1" opens the tree-belt frame, and any other class the green-area frame.
  detail_ = t_.EditTreeClass[k] == "Z1" ? DetailFrame::TreeBelt : DetailFrame::GreenArea;
  // The rows of the other trees first, then this tree's, each in their order.
  std::vector<TreePosRow> rows = TreePosRows(t_);
  std::stable_partition(rows.begin(), rows.end(), [n](const TreePosRow& r) { return r.TreeNo != n; });
  SetTreePosRows(t_, rows);
  FillCellListFromRows();
  // The backup is the reordered table, so UndoDetails restores this order and ShowDetailFrames
  // compares against it.
  backup_ = rows;
  ShowTreeEditState();
  ShowDetailFrames();
}

// Locked while a detail frame is open.
void ChangeEditor::UndoOrDeleteTree() {
  const std::int32_t n = tSel_.item;
  if (n < 1 || n > t_.EditTreeCount || detail_ != DetailFrame::None) return;
  if (TreeButtonDeletes()) {
    EditTrees(t_).Erase(n);
    // The deleted tree's rows go with it, and the rows of the trees after it
    // follow their trees' new numbers.
    std::vector<TreePosRow> rows;
    for (TreePosRow r : TreePosRows(t_)) {
      if (r.TreeNo == n) continue;
      // Renumbering follows Erase. For example, after deleting tree 3, rows of tree 5 become rows
      // of tree 4.
      if (r.TreeNo > n) --r.TreeNo;
      rows.push_back(r);
    }
    SetTreePosRows(t_, rows);
    // UndoOnly rather than Changing, so the SelectTree lock lets the reselection through.
    tStage_ = TreeStage::UndoOnly;
    tSel_.item = 0;
    SelectTree(t_.EditTreeCount);
    return;
  }
  if (IsLoadedTree(n)) {
    RestoreLoaded(tSel_, EditTrees(t_), LoadedTrees(loaded_), n, kTreeClasses);
  } else {
    const int option = OptionOf(t_.EditTreeClass[static_cast<std::size_t>(n)], kTreeClasses);
    // An empty or unknown stored class falls back to option 0.
    tSel_.option = option >= 0 ? option : 0;
    DropUnconfirmed(tSel_, EditTrees(t_));
  }
  tStage_ = TreeStage::Idle;
  ShowTreeEditState();
}

// ----------------------------------------------------------- detail frames ----

void ChangeEditor::ToggleCellAt(float x, float y) {
  if (detail_ == DetailFrame::None) return;
  // s is the side of one mesh cell in pixels. A click falls in column k when (k-1)s < x < ks; for
  // example, with s = 20, x = 45 gives k = 3. A point exactly on a border such as x = 40 hits no
  // cell, and the click is ignored.
  const float s = static_cast<float>(loaded_.MeshWidth) * static_cast<float>(loaded_.PixelsPerMetre);
  std::int32_t hitK = 0, hitL = 0;
  for (std::int32_t k = 1; k <= loaded_.MeshColumns && hitK == 0; ++k)
    if (s * static_cast<float>(k - 1) < x && x < s * static_cast<float>(k)) hitK = k;
  for (std::int32_t l = 1; l <= loaded_.MeshRows && hitL == 0; ++l)
    if (s * static_cast<float>(l - 1) < y && y < s * static_cast<float>(l)) hitL = l;
  if (hitK == 0 || hitL == 0) return;
  const std::string text = trees::CellText({hitK, hitL});
  const auto listed = std::find(cells_.begin(), cells_.end(), text);
  const std::int32_t t = tSel_.item;
  // A listed cell is removed: every row of this tree at that cell goes, along with its list entry.
  // An unlisted cell gets one new row.
  if (listed != cells_.end()) {
    std::vector<TreePosRow> rows = TreePosRows(t_);
    std::erase_if(rows, [&](const TreePosRow& row) { return row.TreeNo == t && row.K == hitK && row.L == hitL; });
    SetTreePosRows(t_, rows);
    cells_.erase(listed);
    if (cells_.empty()) {
      // No row is current any more: a box change must not reach another tree's row.
      cellShown_ = -1;
      currentRow_ = 0;
    } else {
      // The last remaining entry becomes the shown one. ChooseCellEntry calls ShowDetailFrames
      // itself, so this returns early.
      ChooseCellEntry(static_cast<int>(cells_.size()) - 1);
      return;
    }
  } else {
    cells_.push_back(text);
    cellShown_ = static_cast<int>(cells_.size()) - 1;
    TreePosRow row;
    row.TreeNo = t;
    row.K = hitK;
    row.L = hitL;
    // Tree-belt rows take the four boxes rounded. Green-area rows take a fixed height of 6, the
    // mesh width, a distance of 1 and only the density box.
    if (detail_ == DetailFrame::TreeBelt) {
      row.Height = WholeNumber(boxHeight_);
      row.Width = WholeNumber(boxWidth_);
      row.Distance = WholeNumber(boxDistance_);
      row.ShieldRate = static_cast<std::int16_t>(WholeNumber(boxRate_));
    } else {
      row.Height = 6;
      row.Width = loaded_.MeshWidth;
      row.Distance = 1;
      row.ShieldRate = static_cast<std::int16_t>(WholeNumber(boxDensity_));
    }
    std::vector<TreePosRow> rows = TreePosRows(t_);
    rows.push_back(row);
    SetTreePosRows(t_, rows);
    // The new row was appended last, so it becomes the current row and later box changes go to it.
    currentRow_ = t_.EditTreePosCount;
  }
  ShowDetailFrames();
}

// The entry text is parsed back into (k, l) and the first row of this tree at that cell is shown.
// If parsing fails or no row matches, the boxes stay as they were.
void ChangeEditor::ChooseCellEntry(int index) {
  if (detail_ == DetailFrame::None || index < 0 || index >= static_cast<int>(cells_.size())) return;
  cellShown_ = index;
  std::int32_t k = 0, l = 0;
  if (ParseCellText(cells_[static_cast<std::size_t>(index)], k, l))
    if (const std::int32_t row = FirstRowOf(tSel_.item, k, l); row != 0) ShowRow(row);
  ShowDetailFrames();
}

// Rejects non-finite input. The rounded value must lie in 1..100 for Rate and Density and in
// 1..10000 otherwise; for example, a rounded 0, or 101 for Rate, returns false and leaves the box
// unchanged.
bool ChangeEditor::SetBox(Box box, double value) {
  if (!std::isfinite(value)) return false;
  const double whole = common::RoundHalfEven(value);
  // Percentages run to 100; lengths stay within what the tree files hold.
  const double most = box == Box::Rate || box == Box::Density ? 100 : 10000;
  if (whole < 1 || whole > most) return false;
  switch (box) {
    case Box::Width:
      boxWidth_ = whole;
      break;
    case Box::Height:
      boxHeight_ = whole;
      break;
    case Box::Distance:
      boxDistance_ = whole;
      break;
    case Box::Rate:
      boxRate_ = whole;
      break;
    case Box::Density:
      boxDensity_ = whole;
      break;
  }
  // With no detail frame open, only the box value is kept.
  if (detail_ == DetailFrame::None) return true;
  // Rate and Density both write the row's shield rate. A currentRow_ of 0 or one past the end
  // writes nothing.
  if (currentRow_ >= 1 && currentRow_ <= t_.EditTreePosCount) {
    const auto m = static_cast<std::size_t>(currentRow_);
    switch (box) {
      case Box::Width:
        t_.EditTreePosWidth[m] = whole;
        break;
      case Box::Height:
        t_.EditTreePosHeight[m] = whole;
        break;
      case Box::Distance:
        t_.EditTreePosDistance[m] = whole;
        break;
      case Box::Rate:
      case Box::Density:
        t_.EditTreePosShieldRate[m] = static_cast<std::int16_t>(whole);
        break;
    }
  }
  ShowDetailFrames();
  return true;
}

// The stage depends on the row count. With no rows, it is UndoOnly if the backup had rows,
// otherwise NothingToConfirm. With the same count as the backup, every row must match some backup
// row, in any order. With a different count, it is Changed unless currentRow_ is 0.
void ChangeEditor::ShowDetailFrames() {
  if (detail_ == DetailFrame::None) return;
  const std::int32_t count = t_.EditTreePosCount;
  const auto backup = static_cast<std::int32_t>(backup_.size());
  DetailStage stage;
  if (count == 0) {
    stage = backup > 0 ? DetailStage::UndoOnly : DetailStage::NothingToConfirm;
  } else if (count == backup) {
    if (cellShown_ < 0) {
      stage = DetailStage::NothingToConfirm;
    } else {
      const auto rows = TreePosRows(t_);
      const bool same = std::all_of(rows.begin(), rows.end(), [&](const TreePosRow& r) {
        return std::any_of(backup_.begin(), backup_.end(), [&](const TreePosRow& b) {
          return b.TreeNo == r.TreeNo && b.K == r.K && b.L == r.L && b.Height == r.Height && b.Width == r.Width &&
                 b.Distance == r.Distance && b.ShieldRate == r.ShieldRate;
        });
      });
      stage = same ? DetailStage::Unchanged : DetailStage::Changed;
    }
  } else {
    stage = currentRow_ != 0 ? DetailStage::Changed : DetailStage::UndoOnly;
  }
  dStage_ = stage;
  DetectDataChanges();
}

// Needs at least one row and an Unchanged or Changed stage. Confirming the new tree slot appends a
// fresh slot; the detail state is then cleared, and the last entry is reselected.
void ChangeEditor::ConfirmDetails() {
  if (detail_ == DetailFrame::None || t_.EditTreePosCount == 0) return;
  if (dStage_ != DetailStage::Unchanged && dStage_ != DetailStage::Changed) return;
  if (IsNewTreeSlot(tSel_.item)) EditTrees(t_).AppendSlot();
  detail_ = DetailFrame::None;
  cells_.clear();
  cellShown_ = -1;
  currentRow_ = 0;
  tStage_ = TreeStage::Idle;
  SelectTree(t_.EditTreeCount);
}

// Puts back the table as it was when the frame opened, then rebuilds the cell list and boxes from
// it.
void ChangeEditor::UndoDetails() {
  if (detail_ == DetailFrame::None) return;
  SetTreePosRows(t_, backup_);
  FillCellListFromRows();
  ShowDetailFrames();
}

}  // namespace data_change
