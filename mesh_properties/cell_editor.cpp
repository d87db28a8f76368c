/*
 * Turns the step-4 editor's text boxes into checked cell values and back. CellInEditor fills the
 * boxes from the tables, and IsMeshEditDirty and EditStateAfterChange compare the boxes with the
 * stored cell. CommitCellEdit validates the boxes with CheckCellEdit before it stores them and
 * rewrites the properties file. When the window is left, AskKeepEdit asks the question and
 * AnswerKeepEdit acts on the reply, committing with rounded shares on Yes. The boxes are plain
 * values passed in on each call, and the store is the only shared state.
 */
#include "mesh_properties/cell_editor.h"

#include <cmath>

#include "common/number.h"
#include "common/restore_on_failure.h"
#include "mesh_properties/step_rules.h"
#include "store/data_files.h"

namespace mesh_properties {

namespace {

std::optional<double> Value(const std::string& text) { return common::ParseNumberTrimmed(text); }

// A box that does not parse counts as changed, and a parsed value must equal the stored double
// exactly.
bool Differs(const std::string& text, double stored) {
  const std::optional<double> value = Value(text);
  return !value || *value != stored;
}

// A share rounded to three decimals, as whole thousandths.
long long Thousandths(double share) { return std::llround(common::RoundVia000(share) * 1000.0); }

// In Rounded form the share passes through single precision before being rounded to three
// decimals, so 0.1234 is stored as 0.123.
double StoredShare(double typed, ShareForm form) {
  if (form == ShareForm::AsTyped) return typed;
  return common::RoundVia000(static_cast<double>(static_cast<float>(typed)));
}

}  // namespace

// Linear search in kCellClassCodes order, so the option is the array index: 0 for "A" up to 6 for
// "Z2".
int ClassOptionOf(std::string_view code) {
  for (std::size_t k = 0; k < kCellClassCodes.size(); ++k) {
    if (kCellClassCodes[k] == code) return static_cast<int>(k);
  }
  return -1;
}

CellEditorBoxes CellInEditor(const common::DistrictTables& t, int i, int j, const CellEditorBoxes& current) {
  // Starts from the current boxes, so a class code with no option keeps the option already shown.
  CellEditorBoxes boxes = current;
  boxes.coverage = common::FormatNumber(t.MeshCoverage(i, j));
  const int option = ClassOptionOf(t.MeshClass(i, j));
  if (option >= 0) boxes.classOption = option;
  boxes.rateA = common::FormatNumber(t.MeshRateA(i, j));
  boxes.rateB = common::FormatNumber(t.MeshRateB(i, j));
  boxes.rateC = common::FormatNumber(t.MeshRateC(i, j));
  return boxes;
}

bool IsMeshEditDirty(const common::DistrictTables& t, int i, int j, const CellEditorBoxes& boxes) {
  if (Differs(boxes.coverage, t.MeshCoverage(i, j))) return true;
  const int stored = ClassOptionOf(t.MeshClass(i, j));
  // A stored code without an option is never compared, so the chosen option alone cannot make such
  // a cell dirty.
  if (stored >= 0 && boxes.classOption != stored) return true;
  return Differs(boxes.rateA, t.MeshRateA(i, j)) || Differs(boxes.rateB, t.MeshRateB(i, j)) ||
         Differs(boxes.rateC, t.MeshRateC(i, j));
}

EditState EditStateAfterChange(const common::DistrictTables& t, int i, int j, const CellEditorBoxes& boxes,
                               bool changedBoxEmpty) {
  // An emptied box wins over the dirty test, even when it is the only change.
  if (changedBoxEmpty) return EditState::Emptied;
  return IsMeshEditDirty(t, i, j, boxes) ? EditState::Pending : EditState::Idle;
}

std::optional<CellIndex> ChosenCell(const common::DistrictTables& t, std::string_view columnText,
                                    std::string_view rowText) {
  const std::optional<std::int32_t> i = WholeNumber(columnText);
  const std::optional<std::int32_t> j = WholeNumber(rowText);
  if (!i || !j || !t.MeshClass.InMesh(*i, *j)) return std::nullopt;
  return CellIndex{*i, *j};
}

std::string CellOutsideMeshMessage(const common::DistrictTables& t) {
  return "メッシュ座標は Ｉ が 1～" + std::to_string(t.MeshClass.Columns()) + "、J が 1～" +
         std::to_string(t.MeshClass.Rows()) + " の整数で入力して下さい！";
}

std::optional<std::string> CheckCellEdit(const CellEditorBoxes& boxes) {
  const std::optional<double> coverage = Value(boxes.coverage);
  const std::optional<double> a = Value(boxes.rateA);
  const std::optional<double> b = Value(boxes.rateB);
  const std::optional<double> c = Value(boxes.rateC);
  // The checks run in a fixed order and the first failure wins: any non-number, then coverage,
  // then the first share out of range, then the sum.
  if (!coverage || !a || !b || !c) return std::string(kNotNumberMessage);
  if (*coverage < 0 || *coverage > 1) return std::string(kCoverageMessage);
  for (double share : {*a, *b, *c}) {
    if (share < 0 || share > 1) return std::string(kShareRangeMessage);
  }
  // A sum of 0 lets all three shares be zero, or each below 0.0005. For example, 0.3333 three
  // times gives 333 + 333 + 333 = 999, which is refused.
  const long long sum = Thousandths(*a) + Thousandths(*b) + Thousandths(*c);
  if (sum != 0 && sum != 1000) return std::string(kShareSumMessage);
  return std::nullopt;
}

std::optional<std::string> CommitCellEdit(store::DataStore& store, std::string_view columnText,
                                          std::string_view rowText, const CellEditorBoxes& boxes, ShareForm form) {
  const std::optional<CellIndex> cell = ChosenCell(store, columnText, rowText);
  // The cell is checked before the boxes, so a bad cell gives the range message even when the
  // boxes are also invalid.
  if (!cell) return CellOutsideMeshMessage(store);
  if (std::optional<std::string> refusal = CheckCellEdit(boxes)) return refusal;
  // CheckCellEdit has passed, so every box parses and each dereference of Value below holds.
  const int i = cell->i, j = cell->j;
  const std::string oldClass = store.MeshClass(i, j);
  const double old[4] = {store.MeshCoverage(i, j), store.MeshRateA(i, j), store.MeshRateB(i, j), store.MeshRateC(i, j)};
  // Coverage is stored as parsed in both forms; only the shares follow `form`.
  store.MeshCoverage(i, j) = *Value(boxes.coverage);
  // An option of -1 or past the array keeps the stored class.
  if (boxes.classOption >= 0 && boxes.classOption < static_cast<int>(kCellClassCodes.size())) {
    store.MeshClass(i, j) = std::string(kCellClassCodes[static_cast<std::size_t>(boxes.classOption)]);
  }
  store.MeshRateA(i, j) = StoredShare(*Value(boxes.rateA), form);
  store.MeshRateB(i, j) = StoredShare(*Value(boxes.rateB), form);
  store.MeshRateC(i, j) = StoredShare(*Value(boxes.rateC), form);
  // The guard is armed only after all five stores, with copies taken before any of them. If
  // WriteDataFile throws, the lambda puts back exactly those copies.
  common::RestoreOnFailure restore([&] {
    store.MeshClass(i, j) = oldClass;
    store.MeshCoverage(i, j) = old[0];
    store.MeshRateA(i, j) = old[1];
    store.MeshRateB(i, j) = old[2];
    store.MeshRateC(i, j) = old[3];
  });
  store::WriteDataFile(store, common::DataFileCode::File_MeshProperties);
  return std::nullopt;
}

common::Outcome AskUndoEdit() {
  return common::Asking(kUndoQuestion, "確認", common::QuestionButtons::OkCancel, common::NoticeIcon::Question);
}

common::Outcome AskKeepEdit(EditState state, LeaveStep how) {
  if (state == EditState::Idle) return {};
  return common::Asking(how == LeaveStep::Next ? kKeepEditNextQuestion : kKeepEditBackQuestion, "確認",
                        common::QuestionButtons::YesNoCancel, common::NoticeIcon::Question);
}

KeepEditAnswer AnswerKeepEdit(store::DataStore& store, std::string_view columnText, std::string_view rowText,
                              const CellEditorBoxes& boxes, common::Reply reply) {
  KeepEditAnswer answer;
  switch (reply) {
    case common::Reply::No:
      answer.leave = true;
      break;
    case common::Reply::Yes:
      answer.refusal = CommitCellEdit(store, columnText, rowText, boxes, ShareForm::Rounded);
      // leave and stored are set together, and only when the commit returned no refusal. On a
      // refusal its message is kept and the window stays.
      answer.stored = answer.leave = !answer.refusal;
      break;
    case common::Reply::Cancel:
      break;
  }
  return answer;
}

}  // namespace mesh_properties
