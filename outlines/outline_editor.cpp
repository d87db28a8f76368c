// Editing model of the building outline step.
#include "outlines/outline_editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/restore_on_failure.h"
#include "common/vb.h"
#include "outlines/building_file.h"
#include "platform/files/files.h"
#include "store/data_files.h"

namespace outlines {

namespace {

// Index order is the window's option order, so ClassOption and ClassOfOption convert between an
// option index and the stored class text through this one table.
constexpr std::string_view kClasses[] = {"A", "B", "L", "M"};

// A copy of the building table's rows, taken before a change so that a failed file write or read
// can put the table back as it was.
struct BuildingRows {
  std::int32_t count = 0;
  common::Table<std::int32_t> vertexCount;
  common::Table<common::VertexRow> xs, ys;
  common::Table<std::string> classes;
};

BuildingRows SaveRows(const store::DataStore& s) {
  return {s.BuildingCount, s.BuildingVertexCount, s.BuildingX, s.BuildingY, s.BuildingClass};
}

// Takes the rows by value and moves their tables into the store, so the saved copy is used up by
// the restore.
void RestoreRows(store::DataStore& s, BuildingRows rows) {
  s.BuildingCount = rows.count;
  s.BuildingVertexCount = std::move(rows.vertexCount);
  s.BuildingX = std::move(rows.xs);
  s.BuildingY = std::move(rows.ys);
  s.BuildingClass = std::move(rows.classes);
}

// Strips only spaces and tabs at both ends, and an all-blank text gives an empty string. For
// example, " \t12.5 " becomes "12.5".
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

int ClassOption(std::string_view cls) {
  for (int k = 0; k < 4; ++k) {
    if (cls == kClasses[k]) return k;
  }
  return -1;
}

std::string_view ClassOfOption(int option) {
  return option >= 0 && option < 4 ? kClasses[option] : kClasses[kClassOptionL];
}

// One leading plus is dropped first because from_chars does not take a plus sign, and a second
// plus, as in "++1", is refused. The whole trimmed text must be consumed, so "1.5x" fails.
// isfinite turns away "inf" and "nan", which from_chars would otherwise accept.
std::optional<double> ParseNumber(std::string_view text) {
  std::string t = Trim(text);
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  if (t.empty() || t.front() == '+') return std::nullopt;
  double value = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseWhole(std::string_view text) {
  const auto v = ParseNumber(text);
  // Fractions and values outside 32 bits are refused before the cast, so the cast cannot overflow.
  // For example, "7.0" gives 7, while "7.5" and "3e9" give nothing.
  if (!v || *v != std::floor(*v) || *v < -2147483648.0 || *v > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::string VertexText(double value) { return store::FormatDouble(value); }

void OutlineEditor::ClearBoxes(std::int32_t from) {
  // Boxes are numbered from 1 here. A start below 1 is taken as 1, and a start of 26 clears
  // nothing.
  for (std::int32_t k = std::max(from, 1); k <= common::kMaxVertices; ++k) {
    panel_.X[k - 1].clear();
    panel_.Y[k - 1].clear();
  }
}

void OutlineEditor::StartNewBuilding() {
  ClearBoxes(1);
  panel_.ClassOption = kClassOptionL;
  panel_.VertexList = {"1"};
  panel_.NextVertexText = "1";
}

void OutlineEditor::FillBuildingList(std::int32_t count) {
  panel_.BuildingList.clear();
  for (std::int32_t k = 1; k <= count + 1; ++k) panel_.BuildingList.push_back(std::to_string(k));
}

// Rows are 1-based. A class text that matches no option leaves the panel's option as it was. The
// vertex count is clamped to 0..25 so a bad count cannot reach past the boxes. The vertex list
// then runs 1..n+1 with n+1 as the next number: 4 stored vertices give list 1..5 and next 5.
void OutlineEditor::LoadBuilding(std::int32_t i) {
  const int option = ClassOption(store_.BuildingClass[i]);
  if (option >= 0) panel_.ClassOption = option;
  const std::int32_t n = std::clamp(store_.BuildingVertexCount[i], 0, common::kMaxVertices);
  for (std::int32_t k = 1; k <= n; ++k) {
    panel_.X[k - 1] = VertexText(store_.BuildingX[i][k]);
    panel_.Y[k - 1] = VertexText(store_.BuildingY[i][k]);
  }
  ClearBoxes(n + 1);
  panel_.VertexList.clear();
  for (std::int32_t k = 1; k <= n + 1; ++k) panel_.VertexList.push_back(std::to_string(k));
  panel_.NextVertexText = std::to_string(n + 1);
}

void OutlineEditor::NeedReadableFile() const {
  if (fileUnreadable_) {
    throw EntryError(
        "建物＿形態.csvファイルが読み込めないため、建物データを変更できません。\r\n"
        "全件削除するか、既存のデータを開いて下さい。");
  }
}

bool OutlineEditor::Open() {
  panel_ = EntryPanel{};
  fileUnreadable_ = false;
  std::error_code ec;
  const bool exists =
      std::filesystem::exists(store::DataFilePath(store_.StateFolder, common::DataFileCode::File_Buildings), ec);
  if (!exists) return false;
  panel_.DeleteAllShown = true;
  // The file is read only into an empty table, so a table already held in memory is not replaced
  // by the file.
  if (store_.BuildingCount == 0) {
    // If the read throws, the table is emptied and the editor is marked unreadable. The exception
    // still reaches the caller, and NeedReadableFile then refuses commits and single deletions.
    common::RestoreOnFailure restore([&] {
      store_.SizeBuildings(0);
      fileUnreadable_ = true;
    });
    store::LoadDataFile(store_, common::DataFileCode::File_Buildings);
  }
  FillBuildingList(store_.BuildingCount);
  panel_.BuildingNoText = std::to_string(store_.BuildingCount + 1);
  return true;
}

common::Outcome OutlineEditor::AddVertex(step_frame::PointD p) {
  // A filled box 25 means the outline is full, and the question is returned before the next-vertex
  // number is even checked.
  if (!panel_.X[common::kMaxVertices - 1].empty())
    return common::Asking(kFullQuestion, "注意！", common::QuestionButtons::YesNo);
  const auto n = ParseWhole(panel_.NextVertexText);
  if (!n || *n < 1 || *n > common::kMaxVertices) {
    throw EntryError("記入する座標No.には1から25までの番号を指定して下さい。");
  }
  panel_.X[*n - 1] = VertexText(p.x);
  panel_.Y[*n - 1] = VertexText(p.y);
  panel_.VertexList.push_back(std::to_string(*n + 1));
  panel_.NextVertexText = std::to_string(*n + 1);
  // A commit needs at least three vertices. With n = 3, vertices 1..3 are filled and the commit
  // pair appears; before that, commit and save-and-next stay hidden.
  if (*n < 3) {
    panel_.CommitShown = false;
    panel_.SaveNextShown = false;
  } else {
    panel_.CommitShown = true;
  }
  return {};
}

bool OutlineEditor::AnswerFull(common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  RestartEntry();
  return true;
}

void OutlineEditor::RestartEntry() {
  ClearBoxes(1);
  panel_.VertexList = {"1"};
  panel_.NextVertexText = "1";
  panel_.CommitShown = false;
  panel_.SaveNextShown = false;
}

void OutlineEditor::CheckVertexNumber(std::int32_t n) {
  if (n < 1 || n > common::kMaxVertices + 1) {
    throw EntryError("記入する座標No.には1から26までの番号を指定して下さい。");
  }
}

common::Outcome OutlineEditor::ChooseVertex() const {
  CheckVertexNumber(ParseWhole(panel_.NextVertexText).value_or(0));
  return common::Asking(kRestartQuestion, "確認", common::QuestionButtons::YesNo);
}

bool OutlineEditor::AnswerRestartFrom(common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  RestartFrom(ParseWhole(panel_.NextVertexText).value_or(0));
  return true;
}

void OutlineEditor::RestartFrom(std::int32_t n) {
  CheckVertexNumber(n);
  // Entry restarts at vertex n, so n − 1 vertices stay. The commit pair is shown only when three
  // or more remain: n = 4 keeps vertices 1..3.
  panel_.CommitShown = n > 3;
  panel_.SaveNextShown = false;
  ClearBoxes(n);
}

std::int32_t OutlineEditor::SelectBuilding(std::string_view text) {
  const auto n = ParseWhole(text);
  if (!n || *n < 1 || *n > store_.BuildingCount + 1) {
    throw EntryError("建物No.には1から" + std::to_string(store_.BuildingCount + 1) + "までの番号を指定して下さい。");
  }
  panel_.BuildingNoText = std::to_string(*n);
  panel_.CommitShown = false;
  // Numbers up to the count load a stored building. The number count+1 is the new-building entry
  // and is reported as 0.
  if (*n <= store_.BuildingCount) {
    LoadBuilding(*n);
    panel_.DeleteOneShown = true;
    return *n;
  }
  StartNewBuilding();
  panel_.DeleteOneShown = false;
  return 0;
}

void OutlineEditor::LoadPicked(std::int32_t i) {
  const int before = panel_.ClassOption;
  panel_.BuildingNoText = std::to_string(i);
  LoadBuilding(i);
  // The option before the load is compared with the picked building's class, so a pick that
  // changes the option counts as a pending change.
  if (panel_.ClassOption != before) panel_.CommitShown = true;
  panel_.DeleteOneShown = true;
}

void OutlineEditor::ChooseClass(int option) {
  if (option < 0 || option > 3) return;
  panel_.ClassOption = option;
  panel_.CommitShown = true;
}

void OutlineEditor::Commit() {
  NeedReadableFile();
  const auto w = ParseWhole(panel_.BuildingNoText);
  if (!w || *w < 1 || *w > store_.BuildingCount + 1) {
    throw EntryError("建物No.には1から" + std::to_string(store_.BuildingCount + 1) + "までの番号を指定して下さい。");
  }
  const auto n = ParseWhole(panel_.NextVertexText);
  CheckVertexNumber(n.value_or(0));
  // All 25 boxes are checked, not only the first n − 1, so a non-number in any filled box refuses
  // the whole commit. Empty boxes become 0.
  common::VertexRow xs{}, ys{};
  for (int k = 1; k <= common::kMaxVertices; ++k) {
    const std::string& xt = panel_.X[k - 1];
    const std::string& yt = panel_.Y[k - 1];
    const auto x = xt.empty() ? std::optional<double>(0) : ParseNumber(xt);
    const auto y = yt.empty() ? std::optional<double>(0) : ParseNumber(yt);
    if (!x || !y) {
      throw EntryError(std::to_string(k) + "点目の座標が数値ではありません。");
    }
    xs[k] = common::RoundHalfEven(*x);
    ys[k] = *y;
  }

  // The rows are saved before any change to the table, so the restore after a failed write also
  // undoes an appended row.
  BuildingRows before = SaveRows(store_);
  std::int32_t i = *w;
  const bool append = *w > store_.BuildingCount;
  // Row 0 is unused, so a table of i buildings needs i + 1 slots. Because w was checked to be at
  // most count + 1, the appended row gets number w.
  if (append) {
    i = store_.BuildingCount + 1;
    store_.BuildingCount = i;
    store_.BuildingVertexCount.resize(i + 1);
    store_.BuildingX.resize(i + 1);
    store_.BuildingY.resize(i + 1);
    store_.BuildingClass.resize(i + 1);
  }
  // The vertex count comes from the next-vertex number, not from the filled boxes: a next number
  // of "5" stores 4 vertices.
  store_.BuildingVertexCount[i] = *n - 1;
  store_.BuildingClass[i] = std::string(ClassOfOption(panel_.ClassOption));
  store_.BuildingX[i] = xs;
  store_.BuildingY[i] = ys;
  {
    common::RestoreOnFailure restore([&] { RestoreRows(store_, std::move(before)); });
    store::WriteDataFile(store_, common::DataFileCode::File_Buildings);
  }

  FillBuildingList(store_.BuildingCount);
  // This holds for an appended building and for an edit of the last one. Editing an earlier
  // building keeps that building shown.
  if (i == store_.BuildingCount) {
    // The new-building entry follows: no stored building is shown, so there
    // is none to delete.
    panel_.BuildingNoText = std::to_string(store_.BuildingCount + 1);
    StartNewBuilding();
    panel_.DeleteOneShown = false;
  }
  panel_.DeleteAllShown = true;
  panel_.CommitShown = false;
  panel_.SaveNextShown = true;
  // This is set in memory only; Commit itself writes no data-status file.
  store_.FurthestStep = 3;
}

common::Outcome OutlineEditor::PressDeleteAll() const {
  return common::Asking(kDeleteAllQuestion, "確認", common::QuestionButtons::OkCancel);
}

bool OutlineEditor::AnswerDeleteAll(common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  DeleteAll();
  return true;
}

void OutlineEditor::DeleteAll() {
  const std::filesystem::path file = store::DataFilePath(store_.StateFolder, common::DataFileCode::File_Buildings);
  std::error_code ec;
  // remove with an error code treats a missing file as no error, so only a file that exists but
  // cannot be removed throws. In that case the table and the status are left untouched.
  std::filesystem::remove(file, ec);
  if (ec)
    throw OutlineFileError("建物＿形態.csvファイル「" + platform::PathText(file) +
                           "」を削除できません: " + platform::ErrorText(ec));
  store_.SizeBuildings(0);
  fileUnreadable_ = false;
  store::WriteDataFile(store_, common::DataFileCode::File_Status);
}

common::Outcome OutlineEditor::PressDeleteOne() const {
  // Only a stored building can be deleted: refused before the question.
  ShownStoredBuilding();
  return common::Asking(kDeleteOneQuestion, "確認", common::QuestionButtons::OkCancel);
}

std::int32_t OutlineEditor::ShownStoredBuilding() const {
  const auto n = ParseWhole(panel_.BuildingNoText);
  if (!n || *n < 1 || *n > store_.BuildingCount) {
    throw EntryError("削除する建物No.には1から" + std::to_string(store_.BuildingCount) +
                     "までの番号を指定して下さい。");
  }
  return *n;
}

std::optional<DeleteOneResult> OutlineEditor::AnswerDeleteOne(common::Reply reply) {
  if (reply != common::Reply::Yes) return std::nullopt;
  return DeleteOne();
}

DeleteOneResult OutlineEditor::DeleteOne() {
  NeedReadableFile();
  const std::int32_t n = ShownStoredBuilding();
  common::DistrictTables rest;
  // The new table has one row fewer. Rows keep their order and close up, so every building after n
  // moves down one number.
  rest.SizeBuildings(store_.BuildingCount - 1);
  for (std::int32_t i = 1, row = 0; i <= store_.BuildingCount; ++i) {
    if (i == n) continue;
    ++row;
    rest.BuildingVertexCount[row] = store_.BuildingVertexCount[i];
    rest.BuildingX[row] = store_.BuildingX[i];
    rest.BuildingY[row] = store_.BuildingY[i];
    rest.BuildingClass[row] = store_.BuildingClass[i];
  }
  // The file is written first, from the new table, so the store's table is still whole if the
  // write throws.
  WriteBuildingFileAs(store_.StateFolder, kBuildingFileName, rest);

  // The table is read back, so it holds exactly what the file holds.
  BuildingRows before = SaveRows(store_);
  // The table is emptied first because the read loads the file into the store. If that read fails,
  // the saved rows come back.
  store_.SizeBuildings(0);
  {
    common::RestoreOnFailure restore([&] { RestoreRows(store_, std::move(before)); });
    store::LoadDataFile(store_, common::DataFileCode::File_Buildings);
  }

  DeleteOneResult result;
  // Files of later steps are checked here because the deletion shifted the building numbers.
  // FurthestStep drops to 3 only when it was higher, and the caller is told through renumbered.
  if (LaterStepFilesExist(store_.StateFolder)) {
    result.renumbered = true;
    if (store_.FurthestStep > 3) {
      store_.FurthestStep = 3;
      store::WriteDataFile(store_, common::DataFileCode::File_Status);
    }
  }

  FillBuildingList(store_.BuildingCount);
  // The panel shows the building that now holds the deleted number, or the last building when the
  // deleted one was last. For 5 buildings, deleting 5 shows 4, and deleting 2 shows the former 3
  // as 2. Deleting the only building gives 0 and the new-building entry.
  const std::int32_t shown = std::min(n, store_.BuildingCount);
  panel_.BuildingNoText = std::to_string(shown);
  if (shown != 0) {
    LoadBuilding(shown);
  } else {
    panel_.BuildingNoText = "1";
    StartNewBuilding();
    panel_.DeleteOneShown = false;
  }
  panel_.CommitShown = false;
  result.shown = shown;
  return result;
}

bool OutlineEditor::Back() {
  // A shown commit pair means the outline was changed but not committed, and leaving is refused.
  if (panel_.CommitShown) return false;
  // CurrentStep becomes 2, while FurthestStep never drops below 3 once this step has been reached.
  store::RecordSteps(store_, 2, std::max<std::int16_t>(store_.FurthestStep, 3));
  return true;
}

void OutlineEditor::Exit() { store::RecordSteps(store_, 3, store_.FurthestStep); }

OpenFileStep OutlineEditor::PressOpenFile() const {
  std::error_code ec;
  // With no building file there is nothing to discard, so the flow goes on as if Yes had been
  // answered.
  if (std::filesystem::exists(store::DataFilePath(store_.StateFolder, common::DataFileCode::File_Buildings), ec))
    return {common::Asking(kDiscardQuestion, "確認", common::QuestionButtons::YesNo, common::NoticeIcon::None)};
  return AnswerDiscard(common::Reply::Yes);
}

OpenFileStep OutlineEditor::AnswerDiscard(common::Reply reply) const {
  OpenFileStep step;
  if (reply != common::Reply::Yes) return step;
  step.said.Tell(std::string(kChooseFileHint), "確認", common::NoticeIcon::Information);
  step.chooseFile = true;
  return step;
}

}  // namespace outlines
