/*
 * Drives entry of one tree polygon through stages: typing vertices, then either a tree belt
 * (protected cells, each protected cell's fire sources, then that cell's detail fields) or a green
 * area (cells plus a density). Vertices are held as text in xs/ys, and vertexList/vertexIndex
 * track the vertex picker, whose last entry is the next free slot. Each Press/Change method
 * returns a question Outcome, and the matching Answer method acts only on the listed replies.
 * Finished shapes are written to the store through CommitTreeChange, and AfterCompletion then
 * resets everything for the next tree number.
 */
#include "trees/tree_entry.h"

#include <algorithm>

#include "common/number.h"

namespace trees {

// Removes the cell if it is already listed, otherwise appends it; in both cases selected moves to
// the last entry, so removing the only cell leaves selected at -1.
void CellList::Toggle(Cell cell) {
  const auto at = std::find(cells.begin(), cells.end(), cell);
  if (at != cells.end()) {
    cells.erase(at);
    selected = static_cast<int>(cells.size()) - 1;
  } else {
    cells.push_back(cell);
    selected = static_cast<int>(cells.size()) - 1;
  }
}

// For example, cell (3, 7) gives "3,7".
std::string CellText(Cell cell) { return std::to_string(cell.I) + "," + std::to_string(cell.J); }

std::optional<Cell> CellAt(const store::DataStore& s, std::int32_t cursorX, std::int32_t cursorY) {
  const float zoom = s.Zoom;
  const float c = zoom * static_cast<float>(s.MeshWidth) * static_cast<float>(s.PixelsPerMetre);
  // The negated test also rejects a NaN size as well as zero or negative zoom.
  if (!(c > 0)) return std::nullopt;
  const float x0 = -static_cast<float>(s.ScrollX) * zoom;
  const float y0 = -static_cast<float>(s.ScrollY) * zoom;
  const float px = static_cast<float>(cursorX);
  const float py = static_cast<float>(cursorY);
  const std::int32_t firstI = std::max(1, s.ViewFirstColumn), lastI = std::min(s.MeshColumns, s.ViewLastColumn);
  const std::int32_t firstJ = std::max(1, s.ViewFirstRow), lastJ = std::min(s.MeshRows, s.ViewLastRow);
  for (std::int32_t i = firstI; i <= lastI; ++i) {
    const float left = x0 + static_cast<float>(i - 1) * c;
    const float right = x0 + static_cast<float>(i) * c;
    if (!(left < px && px < right)) continue;
    for (std::int32_t j = firstJ; j <= lastJ; ++j) {
      const float top = y0 + static_cast<float>(j - 1) * c;
      const float bottom = y0 + static_cast<float>(j) * c;
      if (top < py && py < bottom) return Cell{i, j};
    }
  }
  return std::nullopt;
}

// Sets up a fresh tree numbered TreeCount + 1 with only vertex 1 in the picker; density, nextShown
// and deletesShown are left untouched, and Open and AfterCompletion set them afterwards.
void TreeEntry::EnterNew() {
  stage = Stage::PolygonEntry;
  number = s_.TreeCount + 1;
  treeBelt = true;
  xs.fill("");
  ys.fill("");
  vertexList = {1};
  vertexIndex = 0;
  protectedCells.Clear();
  fireSources.Clear();
  greenCells.Clear();
  current.reset();
  closeShown = false;
}

void TreeEntry::Open(bool treeFiles) {
  EnterNew();
  density = "0.8";
  nextShown = true;
  deletesShown = treeFiles;
}

common::Outcome TreeEntry::PressBack() const {
  if (Entering()) return {};
  return common::Asking(kBackQuestion, "注意！", common::QuestionButtons::OkCancel, common::NoticeIcon::Exclamation);
}

bool TreeEntry::AnswerBack(common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  Discard();
  return true;
}

// Switches straight away while Entering(); otherwise it asks first, and AnswerChangeNumber
// switches on Yes. The bool from ChooseNumber is dropped on both paths.
common::Outcome TreeEntry::ChangeNumber(std::int32_t n) {
  if (!Entering())
    return common::Asking(kChangeNumberQuestion, "注意！", common::QuestionButtons::OkCancel,
                          common::NoticeIcon::Exclamation);
  ChooseNumber(n);
  return {};
}

bool TreeEntry::AnswerChangeNumber(std::int32_t n, common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  ChooseNumber(n);
  return true;
}

// Valid numbers are 1..TreeCount + 1, where TreeCount + 1 means a new tree. Every vertex slot is
// filled from the stored arrays, and the clamp keeps a bad stored count inside 0..kMaxVertices.
// For a count of 4, the picker becomes {1,2,3,4,5} with vertexIndex 4, pointing at the free slot.
bool TreeEntry::ChooseNumber(std::int32_t n) {
  if (n < 1 || n > s_.TreeCount + 1) return false;
  if (!Entering()) DiscardRowsOf(s_, number);
  EnterNew();
  if (n > s_.TreeCount) return true;
  number = n;
  treeBelt = s_.TreeClass[n] == kTreeBelt;
  const int count = std::clamp(s_.TreeVertexCount[n], 0, common::kMaxVertices);
  for (int v = 1; v <= common::kMaxVertices; ++v) {
    xs[static_cast<std::size_t>(v - 1)] = common::FormatNumber(s_.TreeX[n][v]);
    ys[static_cast<std::size_t>(v - 1)] = common::FormatNumber(s_.TreeY[n][v]);
  }
  vertexList.clear();
  for (int v = 1; v <= count + 1; ++v) vertexList.push_back(v);
  vertexIndex = count;
  closeShown = true;
  return true;
}

// TreeAt gives 0 when no tree is under the point. Unlike ChooseNumber, this does not reset the
// stage or discard rows, and slots beyond the stored count are blanked.
bool TreeEntry::PickAt(float x, float y, const step_frame::ViewWindow& window) {
  const std::int32_t d = TreeAt(s_, x, y, window);
  if (d == 0) return false;
  number = d;
  treeBelt = s_.TreeClass[d] == kTreeBelt;
  const int count = std::clamp(s_.TreeVertexCount[d], 0, common::kMaxVertices);
  for (int v = 1; v <= common::kMaxVertices; ++v) {
    const bool stored = v <= count;
    xs[static_cast<std::size_t>(v - 1)] = stored ? common::FormatNumber(s_.TreeX[d][v]) : "";
    ys[static_cast<std::size_t>(v - 1)] = stored ? common::FormatNumber(s_.TreeY[d][v]) : "";
  }
  vertexList.clear();
  for (int v = 1; v <= count + 1; ++v) vertexList.push_back(v);
  vertexIndex = count;
  closeShown = true;
  return true;
}

// The question is asked when the slot at index 24 is already filled or b lies outside
// 1..kMaxVertices; AnswerFull then clears the vertices on Yes. Filling the last slot adds no
// picker entry, and Close is offered once three vertices exist.
common::Outcome TreeEntry::AddVertex(double x, double y) {
  const int b = NextVertex();
  if (!xs[24].empty() || b < 1 || b > common::kMaxVertices)
    return common::Asking(kFullQuestion, "注意！", common::QuestionButtons::YesNo, common::NoticeIcon::Question);
  xs[static_cast<std::size_t>(b - 1)] = common::FormatNumber(x);
  ys[static_cast<std::size_t>(b - 1)] = common::FormatNumber(y);
  if (b < common::kMaxVertices) {
    vertexList.push_back(b + 1);
    vertexIndex = static_cast<int>(vertexList.size()) - 1;
  }
  closeShown = b >= 3;
  return {};
}

bool TreeEntry::AnswerFull(common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  RestartVertices();
  return true;
}

void TreeEntry::RestartVertices() {
  xs.fill("");
  ys.fill("");
  vertexList = {1};
  vertexIndex = 0;
  closeShown = false;
}

// True for any picker entry before the last one, which is the free slot.
bool TreeEntry::ChoosingEarlierVertex(int index) const {
  return index >= 0 && index < static_cast<int>(vertexList.size()) - 1;
}

common::Outcome TreeEntry::ChooseVertex(int index) const {
  if (!ChoosingEarlierVertex(index)) return {};
  return common::Asking(kRestartQuestion, "確認", common::QuestionButtons::YesNo, common::NoticeIcon::Question);
}

bool TreeEntry::AnswerRestartFrom(int index, common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  RestartFrom(index);
  return true;
}

// Clears vertex i and every later slot, but vertexList itself is not shortened. Close stays
// offered only if at least three vertices remain, so i >= 4. For example, index 2 with vertexList
// {1..6} gives i = 3, which clears slots 3 onward and hides Close.
void TreeEntry::RestartFrom(int index) {
  if (!ChoosingEarlierVertex(index)) return;
  const int i = vertexList[static_cast<std::size_t>(index)];
  closeShown = i >= 4;
  nextShown = false;
  for (int v = std::max(i, 1); v <= common::kMaxVertices; ++v) {
    xs[static_cast<std::size_t>(v - 1)].clear();
    ys[static_cast<std::size_t>(v - 1)].clear();
  }
  vertexIndex = index;
}

// The vertex count is NextVertex() - 1; nullopt means ParseShape rejected the text.
std::optional<TreeShape> TreeEntry::Shape() const { return ParseShape(xs, ys, NextVertex() - 1, treeBelt); }

common::Outcome TreeEntry::PressClose() const {
  if (!ReplacesStored()) return {};
  return common::Asking(kReplaceQuestion, "注意！", common::QuestionButtons::OkCancel, common::NoticeIcon::Exclamation);
}

// RemovePolygon shifts the stored count down, so number then names a new tree.
void TreeEntry::ReplaceStored() {
  const std::int32_t n = number;
  CommitTreeChange(s_, [n](common::DistrictTables& t) { RemovePolygon(t, n); });
  number = s_.TreeCount + 1;
}

// Needs Entering() and a parseable shape; a tree belt goes on to choosing protected cells, and a
// green area goes to cell choice with density reset.
bool TreeEntry::Close() {
  if (!Entering() || !Shape()) return false;
  closeShown = false;
  nextShown = false;
  if (treeBelt) {
    StartProtectedChoice();
  } else {
    greenCells.Clear();
    density = "0.8";
    stage = Stage::GreenChoice;
  }
  return true;
}

void TreeEntry::StartProtectedChoice() {
  protectedCells.Clear();
  fireSources.Clear();
  current.reset();
  stage = Stage::ProtectedChoice;
}

// Clicks are ignored while vertices or details are being entered.
void TreeEntry::ToggleCell(Cell cell) {
  switch (stage) {
    case Stage::ProtectedChoice:
      protectedCells.Toggle(cell);
      return;
    case Stage::FireSourceChoice:
      fireSources.Toggle(cell);
      return;
    case Stage::GreenChoice:
      greenCells.Toggle(cell);
      return;
    case Stage::PolygonEntry:
    case Stage::DetailEntry:
      return;
  }
}

// index must lie inside protectedCells.cells; it is not checked here.
void TreeEntry::StartCell(int index) {
  protectedCells.selected = index;
  current = protectedCells.cells[static_cast<std::size_t>(index)];
  fireSources.Clear();
  stage = Stage::FireSourceChoice;
}

void TreeEntry::ConfirmProtected() {
  if (stage != Stage::ProtectedChoice || protectedCells.cells.empty()) return;
  StartCell(0);
}

// Rows for the current protected cell and its sources are appended before the details are entered,
// and the first default detail is the mesh width.
void TreeEntry::ConfirmSources() {
  if (stage != Stage::FireSourceChoice || fireSources.cells.empty() || !current) return;
  AppendBeltRows(s_, number, *current, fireSources.cells);
  details = {std::to_string(s_.MeshWidth), "3", "1", "100"};
  stage = Stage::DetailEntry;
}

// The parsed details go into the last row, sized by the source count. With three protected cells
// and selected = 2, next = 3 finishes the belt.
Advance TreeEntry::ConfirmDetails() {
  if (stage != Stage::DetailEntry) return Advance::Invalid;
  const auto parsed = ParseBeltDetails(details);
  if (!parsed) return Advance::Invalid;
  SetLastRowDetails(s_, static_cast<std::int32_t>(fireSources.cells.size()), *parsed);
  const int next = protectedCells.selected + 1;
  if (next >= static_cast<int>(protectedCells.cells.size())) {
    CompleteBelt();
    return Advance::Completed;
  }
  StartCell(next);
  return Advance::NextCell;
}

// Skips the current cell without adding rows. At the last cell, NoData is returned if this tree
// has no rows at all, which leads to AskNoData.
Advance TreeEntry::NoSources() {
  if (stage != Stage::FireSourceChoice) return Advance::Invalid;
  const int next = protectedCells.selected + 1;
  if (next < static_cast<int>(protectedCells.cells.size())) {
    StartCell(next);
    return Advance::NextCell;
  }
  if (CountRowsOf(s_, number) == 0) return Advance::NoData;
  CompleteBelt();
  return Advance::Completed;
}

common::Outcome TreeEntry::AskNoData() const {
  return common::Asking(kNoDataQuestion, "注意！", common::QuestionButtons::YesNoCancel,
                        common::NoticeIcon::Exclamation);
}

// Yes restarts protected-cell choice, No discards the tree, and Cancel leaves everything as it is
// and returns false.
bool TreeEntry::AnswerNoData(common::Reply reply) {
  switch (reply) {
    case common::Reply::Yes:
      RestartProtected();
      return true;
    case common::Reply::No:
      Discard();
      return true;
    case common::Reply::Cancel:
      break;
  }
  return false;
}

void TreeEntry::RestartProtected() { StartProtectedChoice(); }

// If the shape no longer parses, nothing is committed and the stage stays unchanged.
void TreeEntry::CompleteBelt() {
  const auto shape = Shape();
  if (!shape) return;
  CommitTreeChange(s_, [&](common::DistrictTables& t) { AppendPolygon(t, *shape); });
  AfterCompletion();
}

// The polygon and its green rows are committed in a single CommitTreeChange call, and an invalid
// density or shape commits nothing.
Advance TreeEntry::ConfirmGreen() {
  if (stage != Stage::GreenChoice) return Advance::Invalid;
  const auto rate = GreenRate(density);
  const auto shape = Shape();
  if (!rate || !shape) return Advance::Invalid;
  const std::int32_t no = number;
  const std::vector<Cell> cells = greenCells.cells;
  const double width = s_.MeshWidth;
  CommitTreeChange(s_, [&](common::DistrictTables& t) {
    AppendPolygon(t, *shape);
    AppendGreenRows(t, no, cells, *rate, width);
  });
  AfterCompletion();
  return Advance::Completed;
}

void TreeEntry::AfterCompletion() {
  EnterNew();
  density = "0.8";
  nextShown = true;
  deletesShown = true;
}

void TreeEntry::Discard() {
  if (!Entering()) DiscardRowsOf(s_, number);
  EnterNew();
}

common::Outcome TreeEntry::PressDeleteOne() const {
  return common::Asking(kDeleteOneQuestion, "確認", common::QuestionButtons::OkCancel, common::NoticeIcon::Question);
}

common::Outcome TreeEntry::PressDeleteAll() const {
  return common::Asking(kDeleteAllQuestion, "確認", common::QuestionButtons::OkCancel, common::NoticeIcon::Question);
}

// Only a stored tree (1..TreeCount) can be deleted while Entering(). Deleting the last remaining
// tree removes the tree files and hides the delete options, instead of removing the polygon.
bool TreeEntry::DeleteShown() {
  if (!Entering() || number < 1 || number > s_.TreeCount) return false;
  if (s_.TreeCount == 1) {
    DeleteTreeFiles(s_);
    deletesShown = false;
  } else {
    const std::int32_t n = number;
    CommitTreeChange(s_, [n](common::DistrictTables& t) { RemovePolygon(t, n); });
  }
  EnterNew();
  return true;
}

bool TreeEntry::DeleteAll() {
  if (!Entering()) return false;
  DeleteTreeFiles(s_);
  deletesShown = false;
  EnterNew();
  return true;
}

}  // namespace trees
