// The building editor of ChangeEditor: selecting a building or the new slot,
// its class, the outline entry, "決定" and "元に戻す"/"削除する".
#include "data_change/change_editor.h"

#include "data_change/outline_editing.h"

namespace data_change {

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
using internal::Vertex25Set;

// Numbers outside 1..EditBuildingCount are ignored without a refusal. The lock check below needs
// both the stage and bSel_.item, which is why the confirm and delete paths reset them before
// calling back in here.
Refusal ChangeEditor::SelectBuilding(std::int32_t n) {
  if (n < 1 || n > t_.EditBuildingCount) return Refusal::None;
  // The list is locked while an outline or class change waits; the window's own
  // selections stop here too, so the pending edit stays as it is.
  if ((bStage_ == BuildingStage::Changing && bSel_.item != 0) || (n != bSel_.item && BuildingOutlineOpen()))
    return Refusal::BuildingsChanging;
  // The new slot starts with every class option disabled and option 2 preselected.
  // AddBuildingVertex turns the options on once enough vertices are placed.
  if (IsNewBuildingSlot(n)) {
    bOptionEnabled_.fill(false);
    SelectSlot(bSel_, n, 2);  // "L：防火木造"
  } else {
    bOptionEnabled_.fill(true);
    // An existing entry gets all options enabled, and SelectEntry selects its stored class from
    // kBuildingClasses.
    SelectEntry(bSel_, EditBuildings(t_), n, kBuildingClasses);
  }
  ShowBuildingEditState();
  return Refusal::None;
}

void ChangeEditor::SelectBuildingVertex(std::int32_t v) {
  if (SelectVertex(bSel_, v)) ShowBuildingEditState();
}

void ChangeEditor::ChooseBuildingClass(int option) {
  if (ChooseOption(bSel_, bOptionEnabled_, option)) ShowBuildingEditState();
}

void ChangeEditor::AddBuildingVertex(float x, float y) {
  // Acts only on a selected entry whose selected vertex is in 1..25, the size of a vertex row.
  if (bSel_.item < 1 || bSel_.item > t_.EditBuildingCount || bSel_.vertex < 1 || bSel_.vertex > 25) return;
  PlaceVertex(bSel_, EditBuildings(t_), x, y);
  // PlaceVertex moves the selection one past the vertex just placed, so vertex 4 means three
  // points are down. Options open from then on, but option 2 is forced only on first reaching
  // exactly 4, so a class chosen later is kept.
  if (bSel_.vertex >= 4) {
    bOptionEnabled_.fill(true);
    if (bSel_.vertex == 4) bSel_.option = 2;
  }
  ShowBuildingEditState();
}

// The checks run in a fixed order, and the first match sets bStage_. A selected class that differs
// from the stored class comes first, then a loaded building whose class differs from the loaded
// one, then the loaded vertex comparison, then the new slot, and last an added building.
void ChangeEditor::ShowBuildingEditState() {
  const std::int32_t n = bSel_.item, v = bSel_.vertex;
  if (n < 1 || n > t_.EditBuildingCount || v < 1) return;
  const auto k = static_cast<std::size_t>(n);
  const std::int32_t c = t_.EditBuildingVertexCount[k];
  const bool set25 = Vertex25Set(t_.EditBuildingX[k], t_.EditBuildingY[k]);
  const std::string& cls = t_.EditBuildingClass[k];
  const int clsOption = OptionOf(cls, kBuildingClasses);
  const std::int32_t from = LoadedBuildingOf(n);
  BuildingStage stage;
  // A stored class not found in kBuildingClasses gives -1, which skips this check.
  if (clsOption >= 0 && clsOption != bSel_.option) {
    stage = BuildingStage::Changing;
  } else if (from > 0 && cls != loaded_.BuildingClass[static_cast<std::size_t>(from)]) {
    stage = BuildingStage::Changing;
  } else if (from > 0) {
    const AgainstLoaded a = CompareWithLoaded(bSel_, EditBuildings(t_), LoadedBuildings(loaded_), from);
    stage = a == AgainstLoaded::Same    ? BuildingStage::Idle
            : a == AgainstLoaded::Short ? BuildingStage::Incomplete
                                        : BuildingStage::Changing;
  } else if (IsNewBuildingSlot(n)) {
    // For the new slot: v == 1 (nothing placed) is Idle, 2 or 3 is Incomplete, and 4 or more is an
    // outline worth confirming.
    stage = v == 1 ? BuildingStage::Idle : v < 4 ? BuildingStage::Incomplete : BuildingStage::Changing;
  } else {
    // For an added building, the outline is at rest when the selection sits just after the
    // confirmed vertices. For example, c = 5 with v = 6 is IdleAdded, while v = 4 is Changing. At
    // vertex 25, c must be 25 with vertex 25 set, or 24 with it unset.
    if (v == 1)
      stage = BuildingStage::IdleAdded;
    else if (v < 4)
      stage = BuildingStage::Incomplete;
    else if (v == 25)
      stage = (c == 25 && set25) || (c == 24 && !set25) ? BuildingStage::IdleAdded : BuildingStage::Changing;
    else
      stage = c == v - 1 ? BuildingStage::IdleAdded : BuildingStage::Changing;
  }
  bStage_ = stage;
  DetectDataChanges();
}

// Acts only in the Changing stage. ConfirmedCount turns the selected vertex into a count; for
// example, v = 7 stores 6 vertices.
void ChangeEditor::ConfirmBuilding() {
  const std::int32_t n = bSel_.item, v = bSel_.vertex;
  if (n < 1 || n > t_.EditBuildingCount || v < 1 || bStage_ != BuildingStage::Changing) return;
  const auto k = static_cast<std::size_t>(n);
  if (bSel_.option >= 0) t_.EditBuildingClass[k] = kBuildingClasses[static_cast<std::size_t>(bSel_.option)];
  t_.EditBuildingVertexCount[k] = ConfirmedCount(v, t_.EditBuildingX[k], t_.EditBuildingY[k]);
  // Confirming the new slot appends a fresh slot, plus a 0 in loadedOf_ so that list stays
  // parallel to the entries.
  if (IsNewBuildingSlot(n)) {
    EditBuildings(t_).AppendSlot();
    loadedOf_.push_back(0);
  }
  // The stage is set to Idle first, otherwise SelectBuilding would refuse while Changing.
  bStage_ = BuildingStage::Idle;
  SelectBuilding(t_.EditBuildingCount);
}

void ChangeEditor::UndoOrDeleteBuilding() {
  const std::int32_t n = bSel_.item;
  if (n < 1 || n > t_.EditBuildingCount) return;
  // The new slot is emptied rather than erased, so a slot to draw in remains. Any other entry is
  // erased together with its loadedOf_ element, which moves the entries after it down one number.
  if (BuildingButtonDeletes() || (IsNewBuildingSlot(n) && bStage_ == BuildingStage::Idle)) {
    if (IsNewBuildingSlot(n)) {
      EditBuildings(t_).Empty(n);
    } else {
      EditBuildings(t_).Erase(n);
      if (static_cast<std::size_t>(n) < loadedOf_.size()) loadedOf_.erase(loadedOf_.begin() + n);
    }
    bStage_ = BuildingStage::Idle;
    bSel_.item = 0;
    SelectBuilding(t_.EditBuildingCount);
    return;
  }
  // Undo restores a loaded building from the loaded tables. An added one takes its option back
  // from the stored class and loses the vertices placed after its confirmed count.
  if (IsLoadedBuilding(n)) {
    RestoreLoaded(bSel_, EditBuildings(t_), LoadedBuildings(loaded_), LoadedBuildingOf(n), kBuildingClasses);
  } else {
    bSel_.option = OptionOf(t_.EditBuildingClass[static_cast<std::size_t>(n)], kBuildingClasses);
    DropUnconfirmed(bSel_, EditBuildings(t_));
  }
  bStage_ = BuildingStage::Idle;
  ShowBuildingEditState();
}

}  // namespace data_change
