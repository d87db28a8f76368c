// The editing logic of the simulator's data-change window, without widgets:
// the building editor (class change, clearing, outline entry and replacement,
// adding and deleting buildings), the tree and green-area editor (outline
// entry, class, the protected or green cells with their values, the backup the
// detail view undoes to), the pick under the cursor, the change detection and
// what "適用" accepts. The window shows this state and feeds it mouse positions
// and list choices; the stages the window shows as frame heights are the
// enums below.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/grid.h"
#include "common/notice.h"
#include "data_change/edit_tables.h"
#include "platform/files/opening_notes.h"
#include "simulator/scenario/model.h"

namespace data_change {

enum class EditTarget { Buildings, Trees };  // "建物" / "防火樹木"

// Stages of the building frame (shown as frame heights 360, 400, 401, 435).
enum class BuildingStage {
  Idle,        // a loaded building or the new slot, nothing pending: no buttons
  IdleAdded,   // a building added in the window: "削除する"
  Incomplete,  // fewer than three vertices entered: "元に戻す"
  Changing,    // "元に戻す" and "決定"; the list and the target buttons are locked
};

// Stages of the tree outline frame (heights 384, 385, 350, 310).
enum class TreeStage {
  Idle,      // "決定" (and "削除する" for a tree added in the window)
  Changing,  // "元に戻す" and "決定"; the list and the target buttons are locked
  UndoOnly,  // "元に戻す"; the target buttons are locked
  Starting,  // a new tree before its third vertex: no buttons, targets locked
};

enum class DetailFrame { None, TreeBelt, GreenArea };  // none / "植樹の詳細設定" / "緑地の詳細設定"

// Stages of a detail frame (heights 433/289, 361/217, 399/254, 433/289).
enum class DetailStage { Unchanged, NothingToConfirm, UndoOnly, Changed };

// What the last change detection found: "" none, "1" buildings, "2" trees,
// tree positions or a picture.
enum class ChangeTag { None, Buildings, Trees };

// A warning the window shows for a refused action.
enum class Refusal { None, BuildingsChanging, TreesChanging };

// The warning texts (title "注意!!").
std::string RefusalText(Refusal refusal);

// Reads the cell (k, l) of a cell-list text "K,L" (trees::CellText); false
// when the text is not one.
bool ParseCellText(const std::string& text, std::int32_t& k, std::int32_t& l);

// Class letters of the option buttons, in index order.
inline constexpr std::array<const char*, 5> kBuildingClasses{"A", "B", "L", "M", "N"};
inline constexpr std::array<const char*, 3> kTreeClasses{"Z1", "Z2", "N"};

class ChangeEditor {
 public:
  // Opens on the loaded state: the window's tables (OpenEditTables), target
  // buildings with the new-building slot and the new-tree slot selected.
  explicit ChangeEditor(const simulator::Model& loaded);

  const simulator::Model& Loaded() const { return loaded_; }
  const EditTables& Tables() const { return t_; }

  // ---- edit target -------------------------------------------------------
  EditTarget Target() const { return target_; }
  // Switches the target; both lists select their empty slots. Switching to
  // trees wants the provisional cells (NeedsCounting tells whether they must
  // be counted from the picture or are the loaded ones).
  void SetTarget(EditTarget target);
  // Only the target changes; the selections stay (the window counts the
  // provisional cells in between, the selected building left unfilled).
  void SwitchTarget(EditTarget target) { target_ = target; }
  bool TargetButtonsEnabled() const;
  bool BuildingFrameShown() const { return target_ == EditTarget::Buildings; }
  bool TreeFrameShown() const { return target_ == EditTarget::Trees && detail_ == DetailFrame::None; }

  // ---- buildings ---------------------------------------------------------
  std::int32_t Building() const { return bSel_.item; }          // selected in Combo1 (0 none)
  std::int32_t BuildingVertex() const { return bSel_.vertex; }  // selected in Combo2 (0 none)
  std::int32_t BuildingVertexEntries() const { return bSel_.entries; }
  bool BuildingVertexListEnabled() const { return bSel_.vertexEnabled; }
  int BuildingOption() const { return bSel_.option; }  // -1 none, 0..4
  bool BuildingOptionEnabled(int k) const { return bOptionEnabled_[static_cast<std::size_t>(k)]; }
  BuildingStage BuildingState() const { return bStage_; }
  bool BuildingListEnabled() const { return bStage_ != BuildingStage::Changing; }
  bool IsNewBuildingSlot(std::int32_t n) const { return n == t_.EditBuildingCount; }
  // The loaded building edit building n stands for, 0 for none (a building
  // added in the window, the new slot, or one the loaded state left out).
  std::int32_t LoadedBuildingOf(std::int32_t n) const {
    return n >= 1 && static_cast<std::size_t>(n) < loadedOf_.size() ? loadedOf_[static_cast<std::size_t>(n)] : 0;
  }
  bool IsLoadedBuilding(std::int32_t n) const { return LoadedBuildingOf(n) > 0; }

  Refusal SelectBuilding(std::int32_t n);
  void SelectBuildingVertex(std::int32_t v);
  void ChooseBuildingClass(int option);
  void AddBuildingVertex(float x, float y);
  void ConfirmBuilding();       // "決定"
  void UndoOrDeleteBuilding();  // "元に戻す" / "削除する"
  bool BuildingButtonDeletes() const { return bStage_ == BuildingStage::IdleAdded; }

  // ---- trees -------------------------------------------------------------
  std::int32_t Tree() const { return tSel_.item; }
  std::int32_t TreeVertex() const { return tSel_.vertex; }
  std::int32_t TreeVertexEntries() const { return tSel_.entries; }
  bool TreeVertexListEnabled() const { return tSel_.vertexEnabled; }
  int TreeOption() const { return tSel_.option; }  // -1 none, 0..2
  bool TreeOptionEnabled(int k) const { return tOptionEnabled_[static_cast<std::size_t>(k)]; }
  TreeStage TreeState() const { return tStage_; }
  bool TreeListEnabled() const { return tStage_ != TreeStage::Changing && detail_ == DetailFrame::None; }
  bool IsNewTreeSlot(std::int32_t n) const { return n == t_.EditTreeCount; }
  bool IsLoadedTree(std::int32_t n) const { return n >= 1 && n <= loaded_.TreeCount; }
  bool TreeButtonDeletes() const {
    return tStage_ == TreeStage::Idle && tSel_.item > loaded_.TreeCount && !IsNewTreeSlot(tSel_.item);
  }

  Refusal SelectTree(std::int32_t n);
  void SelectTreeVertex(std::int32_t v);
  void ChooseTreeClass(int option);
  void AddTreeVertex(float x, float y);
  // "決定" of the outline: class "N" goes back to the new slot; "Z1"/"Z2"
  // open the detail frame (the table regrouped, the backup taken).
  void ConfirmTree();
  void UndoOrDeleteTree();

  // ---- detail frames -----------------------------------------------------
  DetailFrame Detail() const { return detail_; }
  DetailStage DetailState() const { return dStage_; }
  const std::vector<std::string>& CellList() const { return cells_; }
  int CellListShown() const { return cellShown_; }         // index into CellList, -1 none
  std::int32_t CurrentRow() const { return currentRow_; }  // 0: none
  // Box values: width, height, distance, rate (tree belt) and density (green area).
  double BoxWidth() const { return boxWidth_; }
  double BoxHeight() const { return boxHeight_; }
  double BoxDistance() const { return boxDistance_; }
  double BoxRate() const { return boxRate_; }
  double BoxDensity() const { return boxDensity_; }
  enum class Box { Width, Height, Distance, Rate, Density };
  // A box takes a whole number (rounded): 1..100 for the rates, 1..10000 for
  // the lengths; false (nothing changed) for anything else. The current row
  // follows the box.
  bool SetBox(Box box, double value);
  // A click at the cursor adds or removes the cell under it (nothing on a grid line).
  void ToggleCellAt(float x, float y);
  void ChooseCellEntry(int index);
  void ConfirmDetails();  // "決定"
  void UndoDetails();     // "元に戻す"

  // ---- map, change detection, apply ----------------------------------------
  // The building (as −n) or tree (as n) under the point, 0 for none.
  std::int32_t PickObjectAtCursor(float x, float y) const;
  bool PointInEditedBuilding(std::int32_t n, float x, float y) const;
  bool PointInEditedTree(std::int32_t n, float x, float y) const;
  // A single click that was not part of a double click.
  Refusal RouteMapClick(float x, float y);
  // A double click: vertex entry for the current target.
  void MapDoubleClick(float x, float y);

  ChangeTag Tag() const { return tag_; }
  void DetectDataChanges();
  // A new background (and aerial photo: empty for none) was chosen.
  void SetBackground(const std::filesystem::path& path);
  void SetAerialPhoto(const std::filesystem::path& path);
  // The question after a new background: whether an aerial photo is added
  // too. On Yes the window lets the user choose it (SetAerialPhoto with the
  // file chosen), on No none (SetAerialPhoto with an empty path).
  static common::Outcome OfferAerialPhoto();
  // Why "適用" cannot go on now (an outline or detail edit not yet confirmed
  // or undone), Refusal::None when it can.
  Refusal ApplyRefusal() const;
  // The selected building's (tree's) outline was entered again from a vertex
  // before its end and not finished: other selections and map clicks are
  // refused until it is confirmed or undone.
  bool BuildingOutlineOpen() const;
  bool TreeOutlineOpen() const;

  // ---- reset ---------------------------------------------------------------
  // Replaces the buildings, trees and tree positions from the state folder
  // `folder` (the initial state or the loaded one) and the background with
  // `background`. Nothing is taken, and the refusal says why, when
  // "建物＿形態.csv" or a tree file cannot be read, or, reading nothing, while
  // another program saves that state. The leftover saves its opening left as
  // they are (store::Opening) come back either way, for the window to tell.
  struct ResetOutcome {
    std::optional<std::string> refusal;
    platform::OpeningNotes notes;
  };
  [[nodiscard]] ResetOutcome ResetFrom(const std::filesystem::path& folder, const std::filesystem::path& background,
                                       const std::string& imageType);

  // The tables, for tests.
  EditTables& MutableTables() { return t_; }

 private:
  // Fills loadedOf_ for the edit buildings as they now stand: row for row when
  // they were taken from the loaded state itself (`read` null), else each with
  // the loaded building of the same outline (`read`: the tables they came from).
  void PairWithLoaded(const common::DistrictTables* read);
  void ShowBuildingEditState();
  void ShowTreeEditState();
  void ShowDetailFrames();
  void ShowRow(std::int32_t row);
  void DefaultBoxes();
  void FillCellListFromRows();
  std::int32_t FirstRowOf(std::int32_t tree, std::int32_t k, std::int32_t l) const;

  const simulator::Model& loaded_;
  EditTables t_;
  // [edit building]: the loaded building it stands for, 0 for none. Buildings
  // are added, deleted and read anew in the window, so the numbers of the two
  // tables part; the stage and "元に戻す" compare with this building.
  std::vector<std::int32_t> loadedOf_;
  EditTarget target_ = EditTarget::Buildings;
  ChangeTag tag_ = ChangeTag::None;
  bool pictureChosen_ = false;

  OutlineSelection bSel_;
  std::array<bool, 5> bOptionEnabled_{true, true, true, true, true};
  BuildingStage bStage_ = BuildingStage::Idle;

  OutlineSelection tSel_;
  std::array<bool, 3> tOptionEnabled_{true, true, true};
  TreeStage tStage_ = TreeStage::Idle;

  DetailFrame detail_ = DetailFrame::None;
  DetailStage dStage_ = DetailStage::NothingToConfirm;
  std::vector<std::string> cells_;
  int cellShown_ = -1;
  std::int32_t currentRow_ = 0;
  double boxWidth_ = 0, boxHeight_ = 6, boxDistance_ = 1, boxRate_ = 100, boxDensity_ = 100;
  std::vector<TreePosRow> backup_;
};

}  // namespace data_change
