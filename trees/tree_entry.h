// The entry of tree belts and green areas in step 7: the polygon under entry
// (its number, class, vertex texts and the vertex to fill next), the stages
// that tie a closed polygon to mesh cells (protected cells, their fire-source
// cells and the belt's details, or the cells of a green area), the cell lists
// toggled by clicks, and the completion, replacement and deletion of stored
// polygons. The window shows this state; an action that asks returns its
// question, the window asks it and hands the answer to the matching Answer
// function (or, before a write, calls the write only on Yes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geometry.h"
#include "common/notice.h"
#include "store/data_store.h"
#include "trees/tree_records.h"

namespace trees {

enum class Stage {
  PolygonEntry,      // double-clicks add vertices, a click picks a stored polygon
  ProtectedChoice,   // clicks toggle protected cells
  FireSourceChoice,  // clicks toggle the fire-source cells of the current protected cell
  DetailEntry,       // width, height, distance and rate of those rows
  GreenChoice,       // clicks toggle the cells of a green area
};

// A list of cells, each at most once, with its selected entry (-1: none).
struct CellList {
  std::vector<Cell> cells;
  int selected = -1;
  // Removes the cell when listed (the last remaining entry is then selected),
  // else appends and selects it.
  void Toggle(Cell cell);
  void Clear() {
    cells.clear();
    selected = -1;
  }
  bool operator==(const CellList&) const = default;
};

// The text of a cell entry: "I,J".
std::string CellText(Cell cell);

// The cell whose box holds the view pixel (cursorX, cursorY) strictly (a point
// on a grid line hits none), among the columns and rows of the visible range
// within the mesh. Cell (I, J) spans x0 + (I − 1)·c .. x0 + I·c with c = Zoom ×
// MeshWidth × PixelsPerMetre and x0 = −ScrollX × Zoom, likewise for rows, in
// single precision.
std::optional<Cell> CellAt(const store::DataStore& s, std::int32_t cursorX, std::int32_t cursorY);

// Texts of the entry's questions.
inline constexpr std::string_view kBackQuestion =
    "　作成途中のデータは保存されていません！　\r\n　データを破棄して前へ戻りますか？　";
inline constexpr std::string_view kFullQuestion =
    "　これ以上保存できません！　\r\n　座標記入を1点目からやり直しますか？　";
inline constexpr std::string_view kChangeNumberQuestion =
    "　作成中のデータは破棄されますが、　\r\n　番号を変更しますか？　";
inline constexpr std::string_view kRestartQuestion = "　選択した番号の点から記入し直しますか？　";
inline constexpr std::string_view kReplaceQuestion = "選択した番号のデータを削除して，末尾に新しいデータを作成します！";
inline constexpr std::string_view kNoDataQuestion =
    "　データが作成されませんでした。　\r\n　防護メッシュ指定からやり直しますか？  \r\n"
    "　「いいえ」ならこの番号の植樹データを破棄します。　";
inline constexpr std::string_view kDeleteOneQuestion =
    "　現在表示しているデータを1件削除しますか？　\r\n 削除したデータが元に戻せません！　";
inline constexpr std::string_view kDeleteAllQuestion =
    "　植樹関連データをすべて削除しますか？　\r\n　削除すると元に戻せません！　";

// What a press of 決定して次へ (no fire sources) or 次へ (details) led to.
enum class Advance {
  NextCell,   // the next protected cell's fire sources are chosen
  Completed,  // the polygon was stored and both tree files written
  NoData,     // the last protected cell, and no row for the polygon: AskNoData
  Invalid,    // a detail or density text is not a number the rows can take
};

class TreeEntry {
 public:
  explicit TreeEntry(store::DataStore& s) : s_(s) {}

  // --- the state the window shows ---
  Stage stage = Stage::PolygonEntry;
  std::int32_t number = 1;                           // Combo1: 1..TreeCount stored, TreeCount + 1 new
  bool treeBelt = true;                              // Option1(0) "Z1：植樹", else Option1(1) "Z2：緑地"
  std::array<std::string, 25> xs{}, ys{};            // Text3, Text4: vertex k in box k − 1, "" not entered
  std::vector<int> vertexList{1};                    // Combo3's entries
  int vertexIndex = 0;                               // the one shown
  CellList protectedCells, fireSources, greenCells;  // Combo4, Combo5, Combo6
  std::optional<Cell> current;                       // Text1, Text2: the protected cell being processed
  std::array<std::string, 4> details{};              // Combo2(0..3): B, H, D, rate
  std::string density = "0.8";                       // Combo7
  bool closeShown = false;                           // Command6
  bool nextShown = true;                             // Command1 and Menu_Next
  bool deletesShown = false;                         // Command7, Command8 and their menu items

  int NextVertex() const { return vertexList[static_cast<std::size_t>(vertexIndex)]; }
  std::int32_t NumberCount() const { return s_.TreeCount + 1; }  // entries of Combo1
  bool Entering() const { return stage == Stage::PolygonEntry; }
  bool BeltStage() const {
    return stage == Stage::ProtectedChoice || stage == Stage::FireSourceChoice || stage == Stage::DetailEntry;
  }
  bool FireSourcesShown() const { return stage == Stage::FireSourceChoice || stage == Stage::DetailEntry; }

  // The opening: polygon entry for the new number; the delete buttons follow
  // whether both tree files were there.
  void Open(bool treeFiles);

  // 前へ: with a protection stage open, kBackQuestion (its rows would be
  // lost); Yes drops them (Discard) and the window goes back, else it stays.
  // During polygon entry nothing is asked.
  common::Outcome PressBack() const;
  bool AnswerBack(common::Reply reply);

  // Combo1 chose `n`: during polygon entry ChooseNumber(n) at once; with a
  // protection stage open nothing changes and kChangeNumberQuestion is asked,
  // whose Yes goes on with ChooseNumber(n) (AnswerChangeNumber returns true).
  common::Outcome ChangeNumber(std::int32_t n);
  bool AnswerChangeNumber(std::int32_t n, common::Reply reply);

  // The unfinished polygon's rows are dropped, then polygon entry for `n`: a
  // new number with no vertices, or stored polygon n with all 25 vertex boxes
  // filled (those beyond its count "0"). Numbers outside 1..TreeCount + 1 are
  // refused (false, nothing changes).
  bool ChooseNumber(std::int32_t n);

  // A click on a stored polygon's fill during polygon entry: the first stored
  // polygon holding the background point comes under entry with its own
  // vertices only. False when none holds it.
  bool PickAt(float x, float y, const step_frame::ViewWindow& window);

  // A double-click during polygon entry: the vertex shown by Combo3 takes the
  // point and the next number is offered. With vertex 25 already entered
  // nothing changes and kFullQuestion is asked; its answer goes to AnswerFull,
  // whose Yes starts again (RestartVertices) and returns true.
  common::Outcome AddVertex(double x, double y);
  bool AnswerFull(common::Reply reply);
  void RestartVertices();

  // Combo3: true when the chosen entry is not the last, false when nothing is
  // to be done. ChooseVertex asks kRestartQuestion for an earlier entry (else
  // nothing); the Yes of AnswerRestartFrom calls RestartFrom and returns true.
  bool ChoosingEarlierVertex(int index) const;
  common::Outcome ChooseVertex(int index) const;
  bool AnswerRestartFrom(int index, common::Reply reply);
  void RestartFrom(int index);

  // Command6. True when the polygon number is a stored polygon's: PressClose
  // then asks kReplaceQuestion, and the window calls ReplaceStored only on
  // Yes, before Close. Close() also checks the vertex texts; false when one is
  // not a number (nothing changes).
  bool ReplacesStored() const { return number <= s_.TreeCount; }
  common::Outcome PressClose() const;
  // The polygon under entry as it would be stored: empty when fewer than 3
  // vertices are entered or a vertex text is not a number.
  std::optional<TreeShape> Shape() const;
  // Removes the stored polygon under the number and rewrites both tree files;
  // the polygon under entry then takes the new last number. Throws
  // store::DataFileError (tables and files unchanged).
  void ReplaceStored();
  bool Close();

  // A click on a cell in a protection stage (none during the detail entry).
  void ToggleCell(Cell cell);

  // Command12: the first protected cell's fire sources are chosen next.
  void ConfirmProtected();
  // Command13: the rows of the current protected cell, then its details.
  void ConfirmSources();
  // Command11: details into the rows just added; next cell or completion.
  // Completion throws store::DataFileError (the stage stays, nothing stored).
  Advance ConfirmDetails();
  // Command14: next cell, completion, or NoData.
  Advance NoSources();
  // After NoData: kNoDataQuestion. Its answer goes to AnswerNoData: Yes
  // chooses the protected cells again (RestartProtected), No drops the
  // polygon's rows (Discard); both return true. Cancel leaves the fire-source
  // choice as it is (false).
  common::Outcome AskNoData() const;
  bool AnswerNoData(common::Reply reply);
  // The protected-cell choice again.
  void RestartProtected();
  // Command10: stores the green area with its rows. Throws store::DataFileError.
  Advance ConfirmGreen();

  // Drops the unfinished polygon and its rows and returns to polygon entry for
  // the new number (back, the No of the no-data question).
  void Discard();

  // Command8 and Command7 ask kDeleteOneQuestion and kDeleteAllQuestion; the
  // window deletes only on Yes.
  common::Outcome PressDeleteOne() const;
  common::Outcome PressDeleteAll() const;
  // Command8 for the displayed stored polygon: the last one deletes both files.
  // False when the number is the new one (nothing is deleted). Throws
  // store::DataFileError.
  bool DeleteShown();
  // Command7, only during polygon entry: a protection stage under way would
  // otherwise go on with rows of a polygon number that no longer follows the
  // stored ones. False when refused. Throws store::DataFileError.
  bool DeleteAll();

 private:
  void StartProtectedChoice();
  void StartCell(int index);
  void CompleteBelt();
  void AfterCompletion();
  void EnterNew();

  store::DataStore& s_;
};

}  // namespace trees
