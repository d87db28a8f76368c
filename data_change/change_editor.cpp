// ChangeEditor's opening, the edit target, the map clicks, the change
// detection, what "適用" accepts and the reset; the building editor and the
// tree editor keep their members in change_editor_buildings.cpp and
// change_editor_trees.cpp.
#include "data_change/change_editor.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/building_match.h"
#include "common/codes.h"
#include "common/geometry.h"
#include "data_change/outline_editing.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "store/opening.h"
#include "store/table_files.h"
#include "trees/tree_entry.h"

namespace data_change {

using internal::OutlineLeftOpen;

bool ParseCellText(const std::string& text, std::int32_t& k, std::int32_t& l) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  try {
    k = std::stoi(text.substr(0, comma));
    l = std::stoi(text.substr(comma + 1));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string RefusalText(Refusal refusal) {
  const char* head = refusal == Refusal::BuildingsChanging ? "建物データ変更中です！" : "植樹データ変更中です！";
  return std::string(head) + "\r\n\r\n元に戻す または 決定 ボタンを押して下さい。";
}

// ----------------------------------------------------------------- opening ----

ChangeEditor::ChangeEditor(const simulator::Model& loaded) : loaded_(loaded), t_(OpenEditTables(loaded)) {
  PairWithLoaded(nullptr);
  SelectTree(t_.EditTreeCount);
  SelectBuilding(t_.EditBuildingCount);
  DetectDataChanges();
}

void ChangeEditor::SetTarget(EditTarget target) {
  target_ = target;
  SelectBuilding(t_.EditBuildingCount);
  SelectTree(t_.EditTreeCount);
}

bool ChangeEditor::TargetButtonsEnabled() const {
  if (detail_ != DetailFrame::None) return false;
  if (target_ == EditTarget::Buildings) return bStage_ != BuildingStage::Changing && !BuildingOutlineOpen();
  if (TreeOutlineOpen()) return false;
  // The empty new-tree slot with no vertex entered locks nothing: otherwise a
  // state without trees could never go back to the buildings.
  if (tStage_ == TreeStage::Starting && tSel_.vertex <= 1) return true;
  return tStage_ == TreeStage::Idle;
}

void ChangeEditor::PairWithLoaded(const common::DistrictTables* read) {
  const std::int32_t buildings = t_.EditBuildingCount - 1;  // the new slot stands for none
  loadedOf_.assign(static_cast<std::size_t>(std::max(t_.EditBuildingCount, 0)) + 1, 0);
  if (read == nullptr) {
    for (std::int32_t n = 1; n <= std::min(buildings, loaded_.BuildingCount); ++n)
      loadedOf_[static_cast<std::size_t>(n)] = n;
    return;
  }
  // A state made by the data change can leave cleared buildings out, so the
  // same building can have other numbers in the two states: its outline says
  // which it is.
  const common::BuildingPairing pairing = common::PairBuildingsByOutline(*read, common::BuildingOutlines(loaded_));
  for (std::int32_t n = 1; n <= std::min(buildings, read->BuildingCount); ++n)
    loadedOf_[static_cast<std::size_t>(n)] = pairing.InitialOf[static_cast<std::size_t>(n)];
}

// ------------------------------------------------- map, detection, apply ----

bool ChangeEditor::PointInEditedBuilding(std::int32_t n, float x, float y) const {
  if (n < 1 || n > t_.EditBuildingCount) return false;
  const auto k = static_cast<std::size_t>(n);
  const int c = std::min(std::abs(t_.EditBuildingVertexCount[k]), 25);
  return common::PolygonHitTest(c, t_.EditBuildingX[k], t_.EditBuildingY[k], x, y);
}

bool ChangeEditor::PointInEditedTree(std::int32_t n, float x, float y) const {
  if (n < 1 || n > t_.EditTreeCount) return false;
  const auto k = static_cast<std::size_t>(n);
  const int c = std::clamp(t_.EditTreeVertexCount[k], 0, 25);
  return common::PolygonHitTest(c, t_.EditTreeX[k], t_.EditTreeY[k], x, y);
}

std::int32_t ChangeEditor::PickObjectAtCursor(float x, float y) const {
  if (TreeFrameShown()) {
    for (std::int32_t i = 1; i <= t_.EditTreeCount - 1; ++i)
      if (i != tSel_.item && PointInEditedTree(i, x, y)) return i;
  } else if (BuildingFrameShown()) {
    for (std::int32_t i = 1; i <= t_.EditBuildingCount - 1; ++i)
      if (i != bSel_.item && PointInEditedBuilding(i, x, y)) return -i;
  }
  return 0;
}

Refusal ChangeEditor::RouteMapClick(float x, float y) {
  if (detail_ != DetailFrame::None) {
    ToggleCellAt(x, y);
    return Refusal::None;
  }
  if (BuildingFrameShown() && (bStage_ == BuildingStage::Changing || BuildingOutlineOpen()))
    return Refusal::BuildingsChanging;
  if (TreeFrameShown() && (tStage_ == TreeStage::Changing || TreeOutlineOpen())) return Refusal::TreesChanging;
  const std::int32_t hit = PickObjectAtCursor(x, y);
  if (hit < 0) return SelectBuilding(-hit);
  if (hit > 0) return SelectTree(hit);
  return target_ == EditTarget::Buildings ? SelectBuilding(t_.EditBuildingCount) : SelectTree(t_.EditTreeCount);
}

void ChangeEditor::MapDoubleClick(float x, float y) {
  // In a detail view the outline is confirmed already: a double click there
  // would put a vertex past its count that the tree files cannot hold.
  if (detail_ != DetailFrame::None) return;
  if (target_ == EditTarget::Buildings)
    AddBuildingVertex(x, y);
  else
    AddTreeVertex(x, y);
}

void ChangeEditor::DetectDataChanges() {
  const simulator::Model& m = loaded_;
  const auto differs = [](std::int32_t count, const auto& ec, const auto& cls, const auto& xs, const auto& ys,
                          const auto& lc, const auto& lcls, const auto& lxs, const auto& lys) {
    for (std::int32_t n = 1; n <= count; ++n) {
      const auto k = static_cast<std::size_t>(n);
      if (ec[k] != lc[k] || cls[k] != lcls[k] || xs[k] != lxs[k] || ys[k] != lys[k]) return true;
    }
    return false;
  };
  ChangeTag tag = ChangeTag::None;
  if (t_.EditBuildingCount != m.BuildingCount + 1 ||
      differs(m.BuildingCount, t_.EditBuildingVertexCount, t_.EditBuildingClass, t_.EditBuildingX, t_.EditBuildingY,
              m.BuildingVertexCount, m.BuildingClass, m.BuildingX, m.BuildingY)) {
    tag = ChangeTag::Buildings;
  } else if (t_.EditTreeCount != m.TreeCount + 1 ||
             differs(m.TreeCount, t_.EditTreeVertexCount, t_.EditTreeClass, t_.EditTreeX, t_.EditTreeY,
                     m.TreeVertexCount, m.TreeClass, m.TreeX, m.TreeY) ||
             t_.EditTreePosCount != m.TreePositionCount) {
    tag = ChangeTag::Trees;
  } else {
    const std::vector<TreePosRow> loadedRows = TreePosRows(static_cast<const common::DistrictTables&>(m));
    for (const TreePosRow& r : TreePosRows(t_))
      if (std::find(loadedRows.begin(), loadedRows.end(), r) == loadedRows.end()) {
        tag = ChangeTag::Trees;
        break;
      }
  }
  // A chosen picture keeps the window marked until it is applied or reset, so
  // a later comparison cannot drop it unnoticed.
  if (tag == ChangeTag::None && pictureChosen_) tag = ChangeTag::Trees;
  tag_ = tag;
}

void ChangeEditor::SetBackground(const std::filesystem::path& path) {
  t_.EditBackgroundPath = path;
  pictureChosen_ = true;
  DetectDataChanges();
}

common::Outcome ChangeEditor::OfferAerialPhoto() {
  return common::Asking("航空写真も追加しますか？", "確認", common::QuestionButtons::YesNo,
                        common::NoticeIcon::Question);
}

void ChangeEditor::SetAerialPhoto(const std::filesystem::path& path) {
  t_.EditAerialPhotoPath = path;
  if (!path.empty()) pictureChosen_ = true;
  DetectDataChanges();
}

bool ChangeEditor::BuildingOutlineOpen() const {
  if (bSel_.item < 1 || bSel_.item > t_.EditBuildingCount) return false;
  const auto k = static_cast<std::size_t>(bSel_.item);
  return OutlineLeftOpen(bSel_.vertex, t_.EditBuildingVertexCount[k], t_.EditBuildingX[k], t_.EditBuildingY[k]);
}

bool ChangeEditor::TreeOutlineOpen() const {
  if (tSel_.item < 1 || tSel_.item > t_.EditTreeCount) return false;
  const auto k = static_cast<std::size_t>(tSel_.item);
  return OutlineLeftOpen(tSel_.vertex, t_.EditTreeVertexCount[k], t_.EditTreeX[k], t_.EditTreeY[k]);
}

Refusal ChangeEditor::ApplyRefusal() const {
  // Vertices entered but not confirmed are already in the tables; applying
  // them would write an outline half replaced. (A new outline not yet
  // confirmed lies in the empty slot, which is never written.)
  if (bStage_ == BuildingStage::Changing || BuildingOutlineOpen()) return Refusal::BuildingsChanging;
  if (detail_ != DetailFrame::None || tStage_ == TreeStage::Changing || TreeOutlineOpen())
    return Refusal::TreesChanging;
  return Refusal::None;
}

// ------------------------------------------------------------------- reset ----

ChangeEditor::ResetOutcome ChangeEditor::ResetFrom(const std::filesystem::path& folder,
                                                   const std::filesystem::path& background,
                                                   const std::string& imageType) {
  const store::FormatOptions options = store::FormatOptions::Simulator();
  ResetOutcome outcome;
  // The state's files are read as one state, never half-saved by another
  // program: its save is waited for, and nothing is read when it goes on.
  const store::Opening reading(folder);
  outcome.notes = reading.Notes();
  if (!reading.Held()) {
    outcome.refusal = reading.Busy();
    return outcome;
  }
  common::DistrictTables read;
  read.MeshColumns = loaded_.MeshColumns;
  read.MeshRows = loaded_.MeshRows;
  std::error_code ec;
  bool trees = false;
  try {
    store::LoadTableFile(folder, common::DataFileCode::File_Buildings, read, options);
    trees = std::filesystem::is_regular_file(
                folder / std::string(common::DataFileName(common::DataFileCode::File_TreePolygons)), ec) &&
            std::filesystem::is_regular_file(
                folder / std::string(common::DataFileName(common::DataFileCode::File_TreePositions)), ec);
    if (trees) {
      store::LoadTableFile(folder, common::DataFileCode::File_TreePolygons, read, options);
      store::LoadTableFile(folder, common::DataFileCode::File_TreePositions, read, options);
    }
  } catch (const std::exception& e) {
    outcome.refusal = platform::ExceptionText(e);
    return outcome;
  }
  EditTables e = t_;
  TakePolygons(EditBuildings(e), LoadedBuildings(read), read.BuildingCount);
  TakePolygons(EditTrees(e), LoadedTrees(read), trees ? read.TreeCount : 0);
  SetTreePosRows(e, trees ? TreePosRows(read) : std::vector<TreePosRow>{});
  e.EditBackgroundPath = background;
  const std::filesystem::path aerial = folder / ("航空写真" + imageType);
  e.EditAerialPhotoPath = std::filesystem::is_regular_file(aerial, ec) ? aerial : std::filesystem::path();
  t_ = std::move(e);
  // The loaded state's own folder gives its buildings row for row.
  std::error_code same;
  const bool own = std::filesystem::equivalent(folder, loaded_.StateFolder, same) && !same;
  PairWithLoaded(own ? nullptr : &read);
  pictureChosen_ = false;
  detail_ = DetailFrame::None;
  cells_.clear();
  cellShown_ = -1;
  currentRow_ = 0;
  backup_.clear();
  bSel_.item = tSel_.item = 0;
  target_ = EditTarget::Buildings;
  bStage_ = BuildingStage::Idle;
  tStage_ = TreeStage::Idle;
  SelectTree(t_.EditTreeCount);
  SelectBuilding(t_.EditBuildingCount);
  return outcome;
}

}  // namespace data_change
