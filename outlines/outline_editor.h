// The editing model of step 3: the outline under entry as the entry panel
// holds it (building number, next-vertex number, the 25 vertex boxes, the
// class), which button pairs are shown, and the operations on it: adding a
// vertex, restarting, selecting or picking a building, choosing a class,
// committing, deleting one or all buildings, back and exit. The window reads
// typed texts into the panel and calls one operation; an operation that asks
// returns its question, the window asks it and hands the answer to the
// matching Answer function, then shows the panel again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/grid.h"
#include "common/notice.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"

namespace outlines {

// Class options in the order of the window: 0 "A：裸木造", 1 "B：耐火造",
// 2 "L：防火木造", 3 "M：準耐火造".
inline constexpr int kClassOptionL = 2;
// Option index of a class, or -1 for any other text.
int ClassOption(std::string_view cls);
// Class of an option index ("L" for anything out of range).
std::string_view ClassOfOption(int option);

// A typed number, locale-free: optional blanks around, an optional sign,
// digits with an optional period and exponent. Empty when not a finite number.
std::optional<double> ParseNumber(std::string_view text);
// A typed whole number (a number without fraction) within 32 bits.
std::optional<std::int32_t> ParseWhole(std::string_view text);
// A double as the vertex boxes show it (up to 15 significant digits).
std::string VertexText(double value);

// The entry panel's state, one member per control.
struct EntryPanel {
  std::string BuildingNoText = "1";                 // Combo1 text
  std::vector<std::string> BuildingList{"1"};       // Combo1 list
  std::string NextVertexText = "1";                 // Combo3 text (N)
  std::vector<std::string> VertexList;              // Combo3 list
  std::array<std::string, common::kMaxVertices> X;  // Text3(0..24)
  std::array<std::string, common::kMaxVertices> Y;  // Text4(0..24)
  int ClassOption = kClassOptionL;                  // Option1 index
  bool CommitShown = false;                         // Command2 and its menu entry
  bool SaveNextShown = true;                        // Command7 and "次へ進む"
  bool DeleteOneShown = false;                      // Command3 and its menu entry
  bool DeleteAllShown = false;                      // Command1 and its menu entry
};

// A typed value the editor refuses; what() is the message for the user.
class EntryError : public common::Error {
 public:
  using common::Error::Error;
};

// Texts of the editor's questions and messages.
inline constexpr std::string_view kFullQuestion =
    "　これ以上保存できません！　\r\n　座標記入を1点目からやり直しますか？　";
inline constexpr std::string_view kRestartQuestion = "　選択した番号の点から記入し直しますか？　";
inline constexpr std::string_view kDeleteAllQuestion =
    "　建物データをすべて削除しますか？　\r\n　削除すると元に戻せません！　";
inline constexpr std::string_view kDeleteOneQuestion =
    "　現在表示している建物データを1件削除しますか？　\r\n 削除したデータが元に戻せません！　";
inline constexpr std::string_view kDiscardQuestion = "　現在のデータを破棄して既存のファイルを読み込みますか？　";
inline constexpr std::string_view kChooseFileHint =
    "　作成したデータフォルダ内の　\r\n　建物＿形態.csv ファイルを　\r\n　選択して下さい。　";
inline constexpr std::string_view kUnfinishedMessage =
    "　データの作成中です！　\r\n　始点と終点を繋いで次へ ボタンを押して　\r\n　データ作成を完了させて下さい。　";
inline constexpr std::string_view kFinaliseNotice =
    "　メッシュ設定へ移ります。　その際、　\r\n　座標データは時計回りに並べ替えられます。　\r\n"
    "　また、領域外の座標データは削除されます。　\r\n　(元ファイルは別に保存されます。)";

struct DeleteOneResult {
  std::int32_t shown = 0;   // building shown afterwards (0: none left)
  bool renumbered = false;  // files of later steps exist: tell the user (RenumberedMessage)
};

// How "既存のデータを開く" goes on: what to show and ask, then whether the open-file dialog
// of a building file follows.
struct OpenFileStep {
  common::Outcome said;
  bool chooseFile = false;
};

class OutlineEditor {
 public:
  explicit OutlineEditor(store::DataStore& store) : store_(store) {}

  EntryPanel& Panel() { return panel_; }
  const EntryPanel& Panel() const { return panel_; }

  // Opening with the background picture: the panel as at first; when
  // "建物＿形態.csv" exists it is read if the table is empty (a loaded table
  // stays), the building list runs 1..count+1 showing count+1, and delete-all
  // is shown. Returns false when the file does not exist (the window then
  // shows the help window). A file that cannot be read throws
  // store::DataFileError; the table then stays empty and commits and deletions
  // are refused (FileUnreadable) so the file is not overwritten unseen.
  bool Open();
  bool FileUnreadable() const { return fileUnreadable_; }

  // Double-click at background point p (CursorPoint of the viewport): the
  // point becomes the next vertex (redraw the outline under entry). With
  // vertex 25 set already nothing changes and kFullQuestion is asked; its
  // answer goes to AnswerFull.
  common::Outcome AddVertex(step_frame::PointD p);
  // Yes restarts the entry (RestartEntry) and returns true: redraw the map.
  bool AnswerFull(common::Reply reply);
  // All boxes emptied, entry restarts at vertex 1 for the same building
  // number; commit and save-and-next hidden.
  void RestartEntry();
  // A number chosen from the vertex list (the text holds it): EntryError
  // unless it is 1..26, else kRestartQuestion, whose answer goes to
  // AnswerRestartFrom.
  common::Outcome ChooseVertex() const;
  // Yes restarts from the chosen number (RestartFrom) and returns true.
  bool AnswerRestartFrom(common::Reply reply);
  // Boxes n..25 emptied, commit shown when n > 3, save-and-next hidden.
  // Throws EntryError for n outside 1..26.
  void RestartFrom(std::int32_t n);
  // Throws EntryError unless n is a next-vertex number (1..26).
  static void CheckVertexNumber(std::int32_t n);

  // A number chosen from the building list. Returns the building loaded (its
  // first vertex is to be brought into view), or 0 for the new-building entry.
  // Throws EntryError when the text is not a number 1..count+1.
  std::int32_t SelectBuilding(std::string_view text);
  // Loads stored building i into the panel as a pick does (number, class,
  // boxes, vertex list); delete-one is shown; a changed class option shows the
  // commit pair, as choosing a class does.
  void LoadPicked(std::int32_t i);
  // An option of the class chosen: selected, and the commit pair shown.
  void ChooseClass(int option);

  // Commits the outline under entry into the table (X rounded half to even,
  // Y as typed, empty boxes 0) and writes the building file. Typed values are
  // checked first: the building number must be 1..count+1, the next-vertex
  // number 1..26 and every filled vertex box a number, else EntryError and
  // nothing changes. A failed write (store::DataFileError) leaves table, file
  // and panel as they were. FurthestStep becomes 3.
  void Commit();

  // "建物データ全件削除": asks kDeleteAllQuestion; its answer goes to AnswerDeleteAll.
  common::Outcome PressDeleteAll() const;
  // OK deletes all (DeleteAll) and returns true: the window opens afresh.
  bool AnswerDeleteAll(common::Reply reply);
  // The building file is removed, the table emptied and the data-status file
  // written.
  void DeleteAll();

  // "建物データ1件削除": asks kDeleteOneQuestion, its answer going to
  // AnswerDeleteOne; EntryError, without asking, when no stored building is shown.
  common::Outcome PressDeleteOne() const;
  // OK deletes the shown building (DeleteOne); nothing for any other answer.
  std::optional<DeleteOneResult> AnswerDeleteOne(common::Reply reply);
  // The shown building's row is left out of a new
  // building file, the table is read back from it and the panel shows the
  // building now bearing that number (the last one when it was the last).
  // When files of later steps exist, FurthestStep goes back to 3 and the
  // data-status file is written. EntryError when the number is not a stored
  // building; store::DataFileError on a failed write (nothing changed).
  DeleteOneResult DeleteOne();

  // Back to step 2: false (show kUnfinishedMessage and stay) while the commit
  // pair is shown; otherwise CurrentStep 2, FurthestStep at least 3, the
  // data-status file written, true.
  bool Back();
  // Exit: CurrentStep 3 and the data-status file written.
  void Exit();
  // "既存のデータを開く": with a building file in the state folder asks kDiscardQuestion
  // (its answer goes to AnswerDiscard); otherwise kChooseFileHint is shown and
  // the dialog follows.
  OpenFileStep PressOpenFile() const;
  // Yes: kChooseFileHint, then the dialog; any other answer ends the command.
  OpenFileStep AnswerDiscard(common::Reply reply) const;

 private:
  void ClearBoxes(std::int32_t from);
  void StartNewBuilding();
  void FillBuildingList(std::int32_t count);
  void LoadBuilding(std::int32_t i);
  void NeedReadableFile() const;
  // The number of the stored building the panel shows; EntryError when the
  // building number is not one of a stored building.
  std::int32_t ShownStoredBuilding() const;

  store::DataStore& store_;
  EntryPanel panel_;
  bool fileUnreadable_ = false;
};

}  // namespace outlines
