// The step-4 window's mesh work: the width modes, the creation of the mesh
// and the cell editor.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <string>

#include "common/restore_on_failure.h"
#include "mesh_properties/ui/mesh_step.h"
#include "platform/services/prompter.h"
#include "step_frame/ui/step_ui.h"
#include "store/data_files.h"

namespace varmodata {

namespace mp = mesh_properties;

// --- width modes ---------------------------------------------------------------

void Form4::ApplyMode(mp::WidthMode mode) {
  // The holder's outer sizes bound the preview grid in modes 0 and 2.
  const double wi = Picture3->OuterWidth(), hi = Picture3->OuterHeight();
  switch (mode) {
    case mp::WidthMode::TenMetres:
      // Both the box and the working width go back to 10, so any typed width is dropped.
      widthText_ = std::to_string(mp::kDefaultMeshWidth);
      workingMeshWidth_ = mp::kDefaultMeshWidth;
      preview_ = mp::PreviewGrid(wi, hi, store_.PixelsPerMetre, workingMeshWidth_);
      break;
    case mp::WidthMode::Correction:
      // The cells are drawn at the width they were created with.
      workingMeshWidth_ = store_.MeshWidth;
      // The counts are copied from the stored layout, not recomputed from the holder size.
      widthText_ = std::to_string(workingMeshWidth_);
      preview_ = {store_.MeshColumns, store_.MeshRows};
      break;
    case mp::WidthMode::AnyWidth: {
      const auto width = mp::MeshWidthOf(widthText_, store_.PixelsPerMetre);
      // An invalid text keeps the previous working width, and the box is rewritten with it.
      // Example: "abc" after 10 shows "10" again.
      if (width) workingMeshWidth_ = *width;
      widthText_ = std::to_string(workingMeshWidth_);
      preview_ = mp::PreviewGrid(wi, hi, store_.PixelsPerMetre, workingMeshWidth_);
      break;
    }
  }
  mode_ = mode;
  // Hides any progress frame left over from an automatic creation.
  progressShown_ = false;
  progressText_.clear();
  // The visible range is recomputed from the current scroll for the new cell side.
  mp::UpdateVisibleCells(store_, Sizes(), step_frame::CellRangeRule::AfterZoom, CellSide(), preview_);
  Redraw(true);
}

void Form4::Option2_Click(int index) {
  if (!ready_ || running_ || index < 0 || index > 2) return;
  // Correction mode can only be chosen once a mesh is stored or created.
  if (index == 1 && !hasMeshData_) return;
  Run([&] {
    ReadControls();
    ApplyMode(static_cast<mp::WidthMode>(index));
  });
}

void Form4::Combo3_Click() {
  if (!ready_ || running_) return;
  Run([&] {
    ReadControls();
    // An invalid width warns and leaves the previous preview and working width as they were.
    const auto width = mp::MeshWidthOf(widthText_, store_.PixelsPerMetre);
    if (!width) {
      Warn("メッシュ幅は 1以上の整数で入力して下さい！");
      return;
    }
    workingMeshWidth_ = *width;
    preview_ = mp::PreviewGrid(Picture3->OuterWidth(), Picture3->OuterHeight(), store_.PixelsPerMetre, *width);
    mp::UpdateVisibleCells(store_, Sizes(), step_frame::CellRangeRule::AfterZoom, CellSide(), preview_);
    Redraw(true);
  });
}

// --- creation ------------------------------------------------------------------

void Form4::Command6_Click() {
  // Creation is not offered in correction mode, matching LayoutOfMode's createShown.
  if (!ready_ || running_ || mode_ == mp::WidthMode::Correction) return;
  Run([&] {
    ReadControls();
    const bool automatic = store_.AutoCreationFlag != store::kFalse;
    const auto width = mp::MeshWidthOf(widthText_, store_.PixelsPerMetre);
    if (!width) {
      Warn("メッシュ幅は 1以上の整数で入力して下さい！");
      return;
    }
    // Only a reply other than Yes stops the creation. No reply at all, as in automatic runs, lets
    // it go on.
    if (const auto reply = platform::Ask(services_.prompter, mp::AskBeforeCreation(automatic));
        reply && *reply != common::Reply::Yes)
      return;
    // The grid created is the one of the width used, so counts and width
    // always agree.
    workingMeshWidth_ = *width;
    preview_ = mp::PreviewGrid(Picture3->OuterWidth(), Picture3->OuterHeight(), store_.PixelsPerMetre, *width);
    // Counted in 64 bits. Example: 50 × 40 cells give 2000, and the first text reads
    // "1/2000件のデータを作成中".
    const std::int64_t total = static_cast<std::int64_t>(preview_.columns) * preview_.rows;
    running_ = true;
    progressShown_ = true;
    progressShare_ = 0;
    progressText_ = "1/" + std::to_string(total) + "件のデータを作成中";
    // Presenting and yielding before the estimation lets the progress frame appear before the long
    // work starts.
    Present();
    services_.Yield();
    // Clears running_ on every exit from the lambda, including exceptions that Run then catches,
    // so the window never stays locked.
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{running_};

    mp::EstimationOptions options;
    options.zoom = store_.Zoom;
    options.progress = [&](std::int64_t k, std::int64_t n) {
      // Guards against division by zero: an empty job reports a full bar.
      progressShare_ = n > 0 ? static_cast<double>(k) / static_cast<double>(n) : 1.0;
      progressText_ = mp::ProgressText(k, n);
      Present();
      services_.Yield();
    };
    // The cells are estimated first: when that fails, no file has been
    // deleted and the stored mesh stays usable.
    {
      // The guard's scope covers only the estimation. The deletion and writing of files come after
      // it, outside the guard.
      common::RestoreOnFailure hideProgress([&] { progressShown_ = false; });
      mp::EstimateMeshClassesByPixels(store_, Picture3->Surface().Picture(), store_.PixelsPerMetre, *width, options);
    }
    // Later steps' files are deleted before the new mesh files are written, so none of them
    // outlive the mesh they came from.
    mp::DeleteFilesDerivedAfterStep4(store_.StateFolder);
    mp::WriteMeshPropertyFiles(store_.StateFolder, store_);
    hasMeshData_ = true;
    running_ = false;
    // Run's Present keeps the progress frame shown, because progressShown_ is still true.
    if (automatic) return;  // the window stays as during the run

    // The editor lists are reset to the new counts and the map goes back to its origin before
    // correction mode shows cell 1,1.
    columnItems_ = store_.MeshColumns;
    rowItems_ = store_.MeshRows;
    columnText_ = rowText_ = "1";
    viewport_.SetHorizontalValue(0);
    viewport_.SetVerticalValue(0);
    ApplyMode(mp::WidthMode::Correction);
    ShowCellInEditor(1, 1);
  });
}

// --- cell editor ---------------------------------------------------------------

void Form4::ShowCellInEditor(int i, int j) {
  // A cell outside the mesh is ignored without a message.
  if (!store_.MeshClass.InMesh(i, j)) return;
  // CellInEditor receives the current boxes as well as the cell.
  boxes_ = mp::CellInEditor(store_, i, j, boxes_);
  editState_ = mp::EditState::Idle;
}

void Form4::ScrollCellIntoView(int i, int j) {
  // The cell side in zoomed pixels. Example: side 40, zoom 1.5 gives 60, so for i = 3, x0 = 2 × 60
  // = 120.
  const float cell = static_cast<float>(store_.Zoom * static_cast<float>(CellSide()));
  const float x0 = static_cast<float>(i - 1) * cell;
  const float y0 = static_cast<float>(j - 1) * cell;
  const step_frame::ViewSizes sizes = Sizes();
  const std::int32_t h =
      mp::ScrollValueForCell(x0, sizes.viewWidth, sizes.imageWidth, store_.Zoom, viewport_.HScroll().Max);
  const std::int32_t v =
      mp::ScrollValueForCell(y0, sizes.viewHeight, sizes.imageHeight, store_.Zoom, viewport_.VScroll().Max);
  // A bitwise | is used so both setters always run, with no short-circuit.
  const bool moved = viewport_.SetHorizontalValue(h) | viewport_.SetVerticalValue(v);
  // The range is recomputed only after a real move. The redraw still runs so the yellow marker
  // follows the chosen cell.
  if (moved) mp::UpdateVisibleCells(store_, sizes, step_frame::CellRangeRule::AfterScroll, CellSide(), preview_);
  Redraw(true);
}

void Form4::Combo1_Click() {
  // Unlike the width handlers, this does not check running_.
  if (!ready_ || !hasMeshData_) return;
  Run([&] {
    ReadControls();
    const auto cell = mp::ChosenCell(store_, columnText_, rowText_);
    if (!cell) {
      Warn(mp::CellOutsideMeshMessage(store_));
      return;
    }
    ShowCellInEditor(cell->i, cell->j);
    ScrollCellIntoView(cell->i, cell->j);
  });
}

void Form4::Combo2_Click() { Combo1_Click(); }

void Form4::Option1_Click(int index) {
  if (!ready_ || !hasMeshData_) return;
  Run([&] {
    ReadControls();
    // Index 6 stands for Option3, which lies outside the Option1 array.
    boxes_.classOption = index;
    if (const auto cell = mp::ChosenCell(store_, columnText_, rowText_)) {
      editState_ = mp::EditStateAfterChange(store_, cell->i, cell->j, boxes_, false);
    } else {
      // With the coordinates outside the mesh, any change counts as pending.
      editState_ = mp::EditState::Pending;
    }
  });
}

void Form4::Text_Change(int box) {
  // Ignores edits that arrive while Present is writing the boxes.
  if (!ready_ || !hasMeshData_ || presenting_) return;
  Run([&] {
    ReadControls();
    const std::string* texts[] = {&boxes_.coverage, &boxes_.rateA, &boxes_.rateB, &boxes_.rateC};
    // Boxes 1..4 map to coverage, rateA, rateB and rateC. Any other number counts as not emptied.
    const bool empty = box >= 1 && box <= 4 && texts[box - 1]->empty();
    if (const auto cell = mp::ChosenCell(store_, columnText_, rowText_)) {
      editState_ = mp::EditStateAfterChange(store_, cell->i, cell->j, boxes_, empty);
    } else {
      editState_ = empty ? mp::EditState::Emptied : mp::EditState::Pending;
    }
  });
}

bool Form4::CommitEdit() {
  ReadControls();
  // On refusal the state stays unchanged, so the commit button and menu item remain available.
  if (const auto refusal = mp::CommitCellEdit(store_, columnText_, rowText_, boxes_, mp::ShareForm::AsTyped)) {
    Warn(*refusal);
    return false;
  }
  editState_ = mp::EditState::Idle;
  return true;
}

void Form4::Command7_Click() {
  if (editState_ != mp::EditState::Pending) return;
  Run([&] {
    if (CommitEdit()) Redraw(true);
  });
}

void Form4::Command8_Click() {
  // Undo is offered for every non-Idle state, Emptied included.
  if (editState_ == mp::EditState::Idle) return;
  Run([&] {
    ReadControls();
    if (const auto reply = platform::Ask(services_.prompter, mp::AskUndoEdit()); reply && *reply != common::Reply::Yes)
      return;
    const auto cell = mp::ChosenCell(store_, columnText_, rowText_);
    if (!cell) {
      Warn(mp::CellOutsideMeshMessage(store_));
      return;
    }
    // Reloads the cell from the store into the boxes and returns the state to Idle.
    ShowCellInEditor(cell->i, cell->j);
  });
}

}  // namespace varmodata
