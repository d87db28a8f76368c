// Paths and names of the data folder: file names and header cells of every
// code, the errors of the data files, state-folder paths, the folders derived
// from a status file and where pictures are looked for.
#include "store/data_files.h"

#include <utility>
#include <vector>

#include "common/district.h"
#include "common/number.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"

namespace store {

namespace fs = std::filesystem;

// ================================================================ errors ====

namespace {

std::string ErrorText(const fs::path& file, std::int64_t line, std::int32_t row, const std::string& column,
                      const std::string& problem) {
  std::string text = "ファイル「" + platform::PathText(file) + "」";
  if (line > 0) {
    text += " " + std::to_string(line) + "行目";
    if (row > 0) text += "（データ" + std::to_string(row) + "件目）";
  }
  if (!column.empty()) text += "、列「" + column + "」";
  text += ": " + problem;
  return text;
}

}  // namespace

// The composed text goes to common::Error as the message, while `problem` is kept apart so
// Problem() returns it without the file, line and column.
DataFileError::DataFileError(fs::path file, std::string problem, std::int64_t line, std::int32_t row,
                             std::string column)
    : common::Error(ErrorText(file, line, row, column, problem), file, row, column),
      line_(line),
      problem_(std::move(problem)) {}

// The tag keeps this form apart from the public constructor, which also takes a path and a string;
// the text is both the message and the problem, and the line is 0.
DataFileError::DataFileError(fs::path place, std::string text, WordedTag)
    : common::Error(text, std::move(place)), line_(0), problem_(std::move(text)) {}

DataFileError DataFileError::Worded(fs::path place, std::string text) {
  return DataFileError(std::move(place), std::move(text), WordedTag{});
}

// ========================================================= header cells ====

namespace {

// Cells: the building number (block form only), the vertex count, an X and a Y cell for each
// vertex up to common::kMaxVertices, the attribute, then the area (block form only). That is 2 *
// kMaxVertices + 2 cells, or 2 more for a block file.
std::vector<std::string> PolygonHeader(bool block) {
  std::vector<std::string> cells;
  if (block) cells.push_back("建物番号");
  cells.push_back("頂点数");
  for (int v = 1; v <= common::kMaxVertices; ++v) {
    cells.push_back("X" + std::to_string(v) + "座標");
    cells.push_back("Y" + std::to_string(v) + "座標");
  }
  cells.push_back("属性");
  if (block) cells.push_back("面積");
  return cells;
}

// Appends stem + "1" through stem + `n` after the given cells; n = 2 and stem "S" after {"A"} give
// {"A", "S1", "S2"}.
std::vector<std::string> NumberedHeader(std::vector<std::string> first, const std::string& stem, int n) {
  for (int k = 1; k <= n; ++k) first.push_back(stem + std::to_string(k));
  return first;
}

struct Headers {
  std::vector<std::string> cells[14];
};

// Built once, on the first call, as a function-local static. Slots 9 and 10 are never filled, so
// their codes get empty cell lists.
const Headers& AllHeaders() {
  static const Headers headers = [] {
    Headers h;
    h.cells[0] = {"データ名", "状態名", "画像タイプ", "終了Form番号", "最大Form番号", "1メートルピクセル数"};
    h.cells[1] = {"メッシュ列数(→方向)", "メッシュ行数(↓方向)", "メッシュ幅"};
    h.cells[2] = PolygonHeader(false);
    h.cells[3] = PolygonHeader(true);
    h.cells[4] = {"属性", "建蔽率", "A:裸木造率", "B:防火木造率", "C:耐火造率", "A+B+C=1 or 0"};
    h.cells[5] = NumberedHeader({"データ作成時のチェック用変数"}, "メッシュ上のブロック番号", common::kCellBlockSlots);
    h.cells[6] = NumberedHeader({"グループ番号", "データ作成時のチェック用変数"}, "建物炎上表示に影響するブロック番号",
                                common::kBlockLinkSlots);
    h.cells[7] = PolygonHeader(false);
    h.cells[8] = {"植樹番号",           "防護メッシュK", "防護メッシュL", "火元メッシュI", "火元メッシュJ",
                  "防護建物までの距離", "植樹高さ",      "植樹幅",        "遮蔽率"};
    h.cells[11] = {"X座標", "Y座標", "領域外接続", "避難接続"};
    h.cells[12] = {"始点交差点番号", "終点交差点番号"};
    h.cells[13] = {"建物番号", "X座標", "Y座標", "接続道路番号", "接続交差点番号"};
    return h;
  }();
  return headers;
}

}  // namespace

// A number outside 0..13 gets a static empty list, so the returned reference is valid for any
// input.
const std::vector<std::string>& HeaderCells(common::DataFileCode code) {
  static const std::vector<std::string> none;
  const int number = static_cast<int>(code);
  if (number < 0 || number >= 14) return none;
  return AllHeaders().cells[number];
}

std::string FormatDouble(double value) { return common::FormatNumber(value); }

// ================================================================= paths ====

bool IsSafeFolderName(std::string_view name) {
  // Control characters and separators are refused byte by byte before the CP932 round trip is
  // tried.
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return platform::RoundTripsCp932(name);
}

// The same byte rules as IsSafeFolderName, without the refusal of an empty name, "." or "..".
bool IsSafeImageType(std::string_view imageType) {
  for (unsigned char c : imageType) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return platform::RoundTripsCp932(imageType);
}

// Joined as text, so a `dataName` starting with "/" is appended after the base rather than
// replacing it, as fs::path's operator/ would do.
fs::path DataNameFolderPath(const fs::path& baseFolder, std::string_view dataName) {
  return fs::path(platform::PathText(baseFolder) + "/" + std::string(dataName));
}

fs::path StateFolderPath(const fs::path& baseFolder, std::string_view dataName, std::string_view stateName) {
  return fs::path(platform::PathText(baseFolder) + "/" + std::string(dataName) + "/" + std::string(stateName));
}

// An empty name from common::DataFileName gives an empty path, not the state folder itself.
fs::path DataFilePath(const fs::path& stateFolder, common::DataFileCode code) {
  std::string_view name = common::DataFileName(code);
  if (name.empty()) return {};
  return fs::path(platform::PathText(stateFolder) + "/" + std::string(name));
}

std::optional<StatusFilePlace> PlaceOfStatusFile(const fs::path& statusFilePath) {
  const std::string path = platform::PathText(statusFilePath);
  // The components, each with the text of the path up to its start.
  std::vector<std::pair<std::string_view, std::size_t>> parts;
  // `start <= path.size()` keeps the last component, the one after the final "/". Empty parts from
  // doubled separators and "." parts are skipped, and each part keeps its start offset in `path`.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part, start);
    start = end + 1;
  }
  // A path needs the file, its state folder and the data-name folder: three components.
  if (parts.size() < 3) return std::nullopt;
  const auto& dataFolder = parts[parts.size() - 3];
  StatusFilePlace place;
  place.DataName = std::string(dataFolder.first);
  place.StateName = std::string(parts[parts.size() - 2].first);
  // "/Data/Sample/初期状態/x.csv" has "Sample" starting at offset 6, so `base` is "/Data/" before
  // trimming.
  std::string base = path.substr(0, dataFolder.second);
  while (!base.empty() && (base.back() == '/' || base.ends_with("/."))) base.pop_back();
  // `path` is not empty here, since it gave three parts; "Sample/s/f.csv" gives the base ".".
  if (base.empty() && path.front() != '/') base = ".";
  place.BaseFolder = fs::path(base);
  return place;
}

StatusFolders DeriveFolders(const fs::path& statusFilePath, std::string_view dataName, std::string_view stateName) {
  const std::optional<StatusFilePlace> place = PlaceOfStatusFile(statusFilePath);
  // Two messages: one when the path yields folders with other names, one when it has fewer than
  // two folders above the file.
  if (!place || place->DataName != dataName || place->StateName != stateName) {
    // A copied or renamed folder: the stored names say where the state's
    // files are, and only the folders the file lies in hold them.
    // Either name may be set right: the folders' by hand, the file's by the
    // simulator, which offers to rewrite it.
    const std::string data(dataName), state(stateName);
    const std::string names = "データ名「" + data + "」・状態名「" + state + "」";
    throw DataFileError(
        statusFilePath,
        place ? names + "が、ファイルのあるフォルダ「" + place->DataName + "/" + place->StateName +
                    "」と一致しません。フォルダの名前を「" + data + "」と「" + state +
                    "」に戻してから、もう一度開いて下さい。今のフォルダの名前のまま使うときは、"
                    "このファイルを火災シミュレーションプログラムで開くと、ファイルの名前をフォルダの名前に"
                    "書き換えられます。"
              : names +
                    "が、ファイルのあるフォルダと一致しません（データ名と状態名の2つのフォルダの"
                    "中にありません）。ファイルを、フォルダ「" +
                    data + "」の中のフォルダ「" + state + "」に置いてから、もう一度開いて下さい。");
  }
  StatusFolders folders;
  folders.BaseFolder = place->BaseFolder;
  // Rebuilt from the checked names, so doubled separators and "." parts of the given path are gone
  // from StateFolder.
  folders.StateFolder = StateFolderPath(folders.BaseFolder, dataName, stateName);
  return folders;
}

std::optional<fs::path> FindPicture(const fs::path& baseFolder, std::string_view dataName, const fs::path& stateFolder,
                                    std::string_view stem, std::string_view imageType, PictureOrder order) {
  std::string file = std::string(stem) + std::string(imageType);
  fs::path inDataName = fs::path(platform::PathText(DataNameFolderPath(baseFolder, dataName)) + "/" + file);
  fs::path inState = fs::path(platform::PathText(stateFolder) + "/" + file);
  const fs::path& first = order == PictureOrder::DataNameFolderFirst ? inDataName : inState;
  const fs::path& second = order == PictureOrder::DataNameFolderFirst ? inState : inDataName;
  // With the error_code overloads a failed status check returns false instead of throwing, so an
  // unreadable place counts as no picture there.
  std::error_code ec;
  if (fs::is_regular_file(first, ec)) return first;
  if (fs::is_regular_file(second, ec)) return second;
  return std::nullopt;
}

}  // namespace store
