#include "store/csv_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/texts/text.h"

namespace store {

namespace fs = std::filesystem;

namespace csv {

namespace {

std::string Printable(std::string_view v) {
  std::string out;
  for (unsigned char c : v.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  if (v.size() > 40) out += "…";
  return out;
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const std::string kTrailingBlankLines =
    "ファイルの末尾に空の行があります。空の行もデータの行に数えられるため、削除して下さい";

}  // namespace

// ================================================================ reader ====

Reader::Reader(fs::path file, Code code, HeldBytes held) : file_(std::move(file)), code_(code) {
  if (held) {
    data_ = std::move(*held);
  } else {
    data_ = ReadFileBytes(file_);
  }
  if (data_.size == 0) throw DataFileError(file_, "ファイルが空です（見出し行がありません）");
  p_ = data_.data.get();
  end_ = p_ + data_.size;
}

Reader::Reader(const Reader& whole, const char* begin, const char* end, std::int64_t line)
    : file_(whole.file_),
      code_(whole.code_),
      p_(begin),
      end_(end),
      line_(line),
      fieldLine_(line),
      rowLine_(line),
      expectedRows_(whole.expectedRows_) {}

std::string Reader::HeaderLine() {
  const char* start = p_;
  while (p_ < end_ && *p_ != '\r' && *p_ != '\n') ++p_;
  std::string_view raw(start, static_cast<std::size_t>(p_ - start));
  EndLine();
  try {
    return platform::Cp932ToUtf8(raw);
  } catch (const platform::EncodingError&) {
    throw DataFileError(file_, "見出し行に Shift_JIS として読めない文字があります", 1);
  }
}

namespace {

// The cells of a raw header line: split at the commas, blanks around a cell
// and the quotes around it dropped (a quote left open by a cut keeps the rest).
std::vector<std::string_view> RawCells(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(line.find(',', start), line.size());
    std::string_view cell = line.substr(start, comma - start);
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
    if (!cell.empty() && cell.front() == '"') {
      cell.remove_prefix(1);
      if (!cell.empty() && cell.back() == '"') cell.remove_suffix(1);
    }
    cells.push_back(cell);
    if (comma == line.size()) return cells;
    start = comma + 1;
  }
}

// A header cell for a message: decoded, or in printable bytes when it is no
// CP932 text (a file cut inside a character).
std::string CellText(std::string_view raw) {
  try {
    return platform::Cp932ToUtf8(raw);
  } catch (const platform::EncodingError&) {
    return Printable(raw);
  }
}

}  // namespace

void Reader::ExpectHeader() {
  const char* const start = p_;
  while (p_ < end_ && *p_ != '\r' && *p_ != '\n') ++p_;
  const std::string_view raw(start, static_cast<std::size_t>(p_ - start));
  const bool endsInHeader = p_ == end_;
  EndLine();
  const std::vector<std::string>& expected = HeaderCells(code_);
  const std::vector<std::string_view> cells = RawCells(raw);
  std::vector<std::string> wanted;  // the expected cells in the file's encoding
  wanted.reserve(expected.size());
  for (const std::string& cell : expected) wanted.push_back(platform::Utf8ToCp932(cell));
  std::size_t same = 0;
  while (same < cells.size() && same < wanted.size() && cells[same] == wanted[same]) ++same;
  if (same == cells.size() && same == wanted.size()) return;
  const auto fail = [&](std::size_t column, const std::string& problem) {
    throw DataFileError(file_, problem, 1, 0, column < expected.size() ? expected[column] : std::string());
  };
  // Cut short: the cells there are the first ones of the header, the last of
  // them maybe the start of its cell, and nothing follows. The column named is
  // the first one that is not whole.
  if (endsInHeader && same + 1 >= cells.size() && cells.size() <= wanted.size() &&
      std::string_view(wanted[cells.size() - 1]).starts_with(cells.back()))
    fail(same, "ファイルが見出し行の途中で終わっています（ファイルが途中で切れています）");
  if (same < cells.size() && same < wanted.size())
    fail(same, "見出し行が違います: " + std::to_string(same + 1) + " 列目が「" + CellText(cells[same]) + "」です（「" +
                   expected[same] + "」のはずです）");
  if (cells.size() < wanted.size())
    fail(same, "見出し行の列が足りません: " + std::to_string(cells.size()) + " 列しかありません（" +
                   std::to_string(wanted.size()) + " 列のはずです）");
  fail(same, "見出し行の列が多すぎます: " + std::to_string(same + 1) + " 列目「" + CellText(cells[same]) +
                 "」があります（" + std::to_string(wanted.size()) + " 列のはずです）");
}

common::Flag Reader::Bool() {
  std::string_view v = Next();
  auto is = [&](std::string_view word) {
    if (v.size() != word.size()) return false;
    for (std::size_t k = 0; k < v.size(); ++k) {
      char c = v[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[k]) return false;
    }
    return true;
  };
  if (is("#TRUE#") || is("TRUE")) return common::kTrue;
  if (is("#FALSE#") || is("FALSE")) return common::kFalse;
  Fail("真偽値（#TRUE#、#FALSE#、True、False）ではありません: 「" + Printable(v) + "」");
}

std::string Reader::Text() {
  std::string_view v = Next();
  bool ascii = true;
  for (unsigned char c : v) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(v);
  auto it = decoded_.find(std::string(v));
  if (it != decoded_.end()) return it->second;
  try {
    std::string text = platform::Cp932ToUtf8(v);
    decoded_.emplace(std::string(v), text);
    return text;
  } catch (const platform::EncodingError&) {
    Fail("Shift_JIS として読めない文字があります");
  }
}

std::string Reader::Text(std::span<const std::string_view> allowed) {
  // The allowed texts are ASCII codes, so the raw bytes are compared; only a
  // refused text is decoded, for the message.
  const std::string_view v = Next();
  for (std::string_view a : allowed) {
    if (v == a) return std::string(a);
  }
  std::string text;
  try {
    text = platform::Cp932ToUtf8(v);
  } catch (const platform::EncodingError&) {
    Fail("Shift_JIS として読めない文字があります");
  }
  std::string list;
  for (std::string_view a : allowed) list += (list.empty() ? "" : "、") + std::string(a);
  Fail("属性「" + text + "」はこのファイルにはありえません（" + list + " のいずれか）");
}

void Reader::ExpectEnd() {
  if (rowOpen_) NoteExtraField();
  if (p_ >= end_) return;
  if (RestIsBlank()) FailAt(line_, kTrailingBlankLines);
  FailAt(line_, "データ行が件数（" + std::to_string(expectedRows_) + " 件）より多くあります。" +
                    "ファイルと他のデータが食い違っています");
}

void Reader::Fail(const std::string& problem) {
  if (misRow_ != 0) FailAt(fieldLine_, problem);
  const auto& cells = HeaderCells(code_);
  std::string column;
  if (column_ >= 1 && static_cast<std::size_t>(column_) <= cells.size()) column = cells[column_ - 1];
  throw DataFileError(file_, problem, fieldLine_, row_, column);
}

void Reader::Truncated() {
  Fail("ファイルが途中で終わっています（データが " + std::to_string(expectedRows_) + " 件あるはずです）");
}

bool Reader::EndsInBlankLine() const {
  // Drop the last line end with the blanks around it; what is left then ends
  // in a line end when the last line holds nothing.
  const char* q = end_;
  auto skipBlanks = [&] {
    while (q > p_ && (q[-1] == ' ' || q[-1] == '\t')) --q;
  };
  skipBlanks();
  if (q == p_ || (q[-1] != '\r' && q[-1] != '\n')) return false;
  if (q[-1] == '\n' && q - 1 > p_ && q[-2] == '\r') --q;
  --q;
  skipBlanks();
  return q > p_ && (q[-1] == '\r' || q[-1] == '\n');
}

bool Reader::RestIsBlank() const {
  for (const char* q = p_; q < end_; ++q) {
    if (!IsBlankByte(*q)) return false;
  }
  return true;
}

void Reader::BlankRow() {
  fieldLine_ = line_;
  column_ = 0;
  // Every line counts as a data row, so blank lines at the end are rows
  // without values; they are refused for every file alike.
  if (RestIsBlank()) Fail(kTrailingBlankLines);
  Fail("空の行です（データの行が必要です）");
}

void Reader::NoteExtraField() {
  if (misRow_ != 0) return;
  misRow_ = row_;
  misLine_ = rowLine_;
  misColumn_ = column_ + 1;
  misText_ = "値が多すぎます: この行の値は " + std::to_string(column_) + " 個のはずですが、" +
             std::to_string(column_ + 1) + " 個目があります";
}

void Reader::NoteMissingField() {
  if (misRow_ != 0) return;
  misRow_ = row_;
  misLine_ = rowLine_;
  misColumn_ = column_;
  misText_ = "値が足りません: この行には " + std::to_string(column_ - 1) + " 個の値しかありません";
}

void Reader::FailAt(std::int64_t line, const std::string& problem) {
  if (misRow_ == 0) throw DataFileError(file_, problem, line);
  const auto& cells = HeaderCells(code_);
  std::string column;
  if (misColumn_ >= 1 && static_cast<std::size_t>(misColumn_) <= cells.size()) column = cells[misColumn_ - 1];
  throw DataFileError(
      file_, misText_ + "。それより後の値がずれて読まれています（" + std::to_string(line) + "行目: " + problem + "）",
      misLine_, misRow_, column);
}

std::int32_t Reader::FirstEmptyRow(std::int32_t firstRow) const {
  std::int64_t row = firstRow;
  bool empty = true;
  for (const char* q = p_; q < end_; ++q) {
    const char c = *q;
    if (c == '\r' || c == '\n') {
      if (empty) return static_cast<std::int32_t>(row);
      if (c == '\r' && q + 1 < end_ && q[1] == '\n') ++q;
      if (++row > std::numeric_limits<std::int32_t>::max()) return 0;
      empty = true;
    } else if (c != ' ' && c != '\t' && c != ',') {
      empty = false;
    }
  }
  return 0;  // a last line without line end holds a value, or is no row
}

void Reader::BadNumber(std::string_view v) {
  if (v.empty()) Fail("値がありません（空の欄）");
  Fail("数値として読めません: 「" + Printable(v) + "」");
}

void Reader::NotWhole(std::string_view v) { Fail("整数（番号）でなければなりません: 「" + Printable(v) + "」"); }

void Reader::OutOfRange(std::string_view v, std::int64_t lo, std::int64_t hi) {
  Fail("値 " + Printable(v) + " は範囲外です（" + IntText(lo) + "〜" + IntText(hi) + "）");
}

void Reader::OutOfRange(double v, double lo, double hi) {
  Fail("値 " + common::FormatNumber(v) + " は範囲外です（" + common::FormatNumber(lo) + "〜" +
       common::FormatNumber(hi) + "）");
}

namespace {

// A file too short for its `rows` rows, told at the first line too short for
// a row of its layout, or else at its last line, where the rows run out.
[[noreturn]] void ShortFile(const Reader& r, std::int64_t rows, std::int64_t leastRowBytes) {
  const std::string problem = "ファイルが短すぎます: データが " + IntText(rows) + " 件あるはずですが、";
  std::int64_t line = r.Line();
  std::int64_t row = 1;
  const char* q = r.Position();
  const char* const end = r.End();
  while (q < end) {
    const char* const start = q;
    while (q < end && *q != '\r' && *q != '\n') ++q;
    if (q - start < leastRowBytes - 1) {
      throw DataFileError(r.File(), problem + "この行には1件分の値が入りきりません", line,
                          static_cast<std::int32_t>(row));
    }
    if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
    if (q < end) ++q;
    if (q < end) {
      ++line;
      ++row;
    }
  }
  if (row == 1 && r.Position() == end) {
    throw DataFileError(r.File(), problem + "データの行がありません", std::max<std::int64_t>(1, r.Line() - 1));
  }
  throw DataFileError(r.File(), problem + IntText(row) + " 件で終わっています", line, static_cast<std::int32_t>(row));
}

}  // namespace

void CheckRoom(Reader& r, std::int64_t rows, std::int64_t leastRowBytes) {
  if (rows < 0) throw DataFileError(r.File(), "件数 " + IntText(rows) + " は負の数です");
  r.SetExpectedRows(rows);
  if (rows > 0 && rows * leastRowBytes - 1 > static_cast<std::int64_t>(r.Remaining())) {
    if (r.EndsInBlankLine()) throw DataFileError(r.File(), kTrailingBlankLines);
    // Rows without values make the count larger than what the file holds:
    // that is the reason to give, at the first such row.
    if (const std::int32_t empty = r.FirstEmptyRow(1)) {
      throw DataFileError(r.File(), "空の行です（値がありません）。空の行もデータの行に数えられるため、削除して下さい",
                          std::int64_t{empty} + 1, empty);
    }
    ShortFile(r, rows, leastRowBytes);
  }
}

}  // namespace csv

}  // namespace store
