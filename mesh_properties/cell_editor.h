// The step-4 cell correction editor apart from its widgets: the texts a cell
// shows, the dirty test that drives its two buttons, the cell chosen by the
// two lists, the commit that checks the boxes, stores them into the cell and
// rewrites "メッシュ＿性質.csv", and the questions about an edit: undoing it,
// and keeping it when the window is left.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/district.h"
#include "common/notice.h"
#include "mesh_properties/step_rules.h"
#include "store/data_store.h"

namespace mesh_properties {

// The class options of the editor in their order: Option1(0..5), then Option3.
inline constexpr std::array<std::string_view, 7> kCellClassCodes = {"A", "B", "L", "M", "N", "E", "Z2"};
// The option of a stored class code, -1 for a code without one.
int ClassOptionOf(std::string_view code);

// What the editor shows: the coverage, the class option (-1 none chosen) and
// the three material shares, as texts.
struct CellEditorBoxes {
  std::string coverage;
  int classOption = -1;
  std::string rateA;
  std::string rateB;
  std::string rateC;
  bool operator==(const CellEditorBoxes&) const = default;
};

// The editor showing cell (i, j) of the tables; a stored code without an
// option leaves `current`'s option as it is. (i, j) must be a cell of the
// tables.
CellEditorBoxes CellInEditor(const common::DistrictTables& t, int i, int j, const CellEditorBoxes& current);

// True when the editor differs from the stored cell: coverage, then the class
// (only for a stored code that has an option), then the shares, each compared
// exactly; a box that holds no number differs.
bool IsMeshEditDirty(const common::DistrictTables& t, int i, int j, const CellEditorBoxes& boxes);

// The editor's command state: idle (the editor equals the cell), pending
// (an edit can be stored) or emptied (a box was just emptied).
enum class EditState { Idle, Pending, Emptied };
// After a change: an emptied box gives Emptied, else the dirty test decides.
EditState EditStateAfterChange(const common::DistrictTables& t, int i, int j, const CellEditorBoxes& boxes,
                               bool changedBoxEmpty);

// The cell the two lists name, when both are whole numbers within the cell
// tables (1..columns, 1..rows); nothing otherwise.
struct CellIndex {
  int i = 0;
  int j = 0;
  bool operator==(const CellIndex&) const = default;
};
std::optional<CellIndex> ChosenCell(const common::DistrictTables& t, std::string_view columnText,
                                    std::string_view rowText);

// Messages of a refused commit.
inline constexpr std::string_view kCoverageMessage = "　建蔽率は 0～1の間の数値を入力して下さい！　";
inline constexpr std::string_view kShareSumMessage =
    "　裸木造率＋防火木造率＋耐火造率 の合計が　\r\n　正しくありません！入力し直して下さい！　";
inline constexpr std::string_view kShareRangeMessage =
    "裸木造率・防火木造率・耐火造率は 0～1の間の数値を入力して下さい！";
inline constexpr std::string_view kNotNumberMessage = "建蔽率と材質率には数値を入力して下さい！";
std::string CellOutsideMeshMessage(const common::DistrictTables& t);

// Checks the boxes: every box a number, coverage within 0..1, each share
// within 0..1, and the shares, each rounded to three decimals, adding up to
// exactly 1 or 0 (counted in thousandths, so 0.7, 0.2, 0.1 passes). Returns
// the message of the first refusal, nothing when the boxes may be stored.
std::optional<std::string> CheckCellEdit(const CellEditorBoxes& boxes);

// How the shares are stored: as typed ("修正する", save and end) or, when the
// window is left with an edit kept, each held in single precision and rounded
// to three decimals.
enum class ShareForm { AsTyped, Rounded };

// Commits the editor to the cell the lists name: checks the cell and the
// boxes, stores coverage, class (unchanged when no option is chosen) and
// shares, and rewrites "メッシュ＿性質.csv" atomically. Returns the refusal
// message, or nothing when stored. A failed write throws
// store::DataFileError and leaves the cell as it was.
std::optional<std::string> CommitCellEdit(store::DataStore& store, std::string_view columnText,
                                          std::string_view rowText, const CellEditorBoxes& boxes, ShareForm form);

// Questions about an edit.
inline constexpr std::string_view kUndoQuestion = "　変更した項目を元に戻しますか？　";
inline constexpr std::string_view kKeepEditNextQuestion = "　修正中のデータを保存して次へ進みますか？　";
inline constexpr std::string_view kKeepEditBackQuestion = "　修正中のデータを保存して戻りますか？　";

// 元に戻す (Command8): kUndoQuestion; the window shows the stored cell again
// only on Yes.
common::Outcome AskUndoEdit();

// Leaving the window (`how`) with the editor not idle asks whether to keep the
// edit (Yes, No or Cancel): kKeepEditNextQuestion on to the next step,
// kKeepEditBackQuestion back or to the end. Nothing is asked when the editor
// is idle; the window is then left.
common::Outcome AskKeepEdit(EditState state, LeaveStep how);

// What the answer to AskKeepEdit's question led to.
struct KeepEditAnswer {
  bool leave = false;                  // the window is left
  bool stored = false;                 // the edit was stored: the editor is idle
  std::optional<std::string> refusal;  // the edit was refused (its message): the window stays
};
// No leaves with the edit unsaved, Cancel stays. Yes commits the editor to the
// cell the lists name with the shares rounded (CommitCellEdit) and leaves once
// it is stored. A failed write throws store::DataFileError.
KeepEditAnswer AnswerKeepEdit(store::DataStore& store, std::string_view columnText, std::string_view rowText,
                              const CellEditorBoxes& boxes, common::Reply reply);

}  // namespace mesh_properties
