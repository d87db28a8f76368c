// Reading side of the data-file CSV form, shared by the status, table and
// road-network files of store/: the file's bytes, the field stream with the
// number, Boolean and text rules, and the checks that keep a bad file from
// driving an allocation. Internal to the store library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/codes.h"
#include "common/district.h"
#include "common/grid.h"
#include "common/number.h"
#include "common/vb.h"
#include "platform/files/files.h"
#include "store/csv_common.h"
#include "store/data_files.h"

namespace store::csv {

using Code = common::DataFileCode;

// The stream of fields of a data file (raw CP932 bytes; the separators comma,
// double quote, CR and LF never occur inside a CP932 character, so fields are
// found on the bytes and only text fields and the header are decoded).
class Reader {
 public:
  // Reads the file, or takes `held`, its bytes read before.
  Reader(std::filesystem::path file, Code code, HeldBytes held = std::nullopt);
  // A reader of the bytes [begin, end) of `whole`'s file, from line `line` on,
  // with `whole`'s expected rows: a part of the file parsed on its own. The
  // bytes stay `whole`'s, which must outlive it.
  Reader(const Reader& whole, const char* begin, const char* end, std::int64_t line);

  const char* Position() const { return p_; }
  const char* End() const { return end_; }
  std::int64_t Line() const { return line_; }
  // True when the last row read ended with its line, and no row before it was
  // noted as holding more or fewer values than its layout.
  bool Aligned() const { return !rowOpen_ && misRow_ == 0; }

  const std::filesystem::path& File() const { return file_; }
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }

  // The first line, decoded (and so checked), without its line end.
  std::string HeaderLine();

  // Takes the first line, which must be the header of the reader's code: its
  // cells, quoted or not, blanks around them dropped, are HeaderCells(code) in
  // order. A file that ends inside its header, or whose header is another, is
  // refused on line 1, so that neither reads as a file without rows.
  void ExpectHeader();

  void BeginRow(std::int32_t row) {
    if (rowOpen_) NoteExtraField();  // the previous row's line has more values than its layout
    row_ = row;
    column_ = 0;
    rowLine_ = line_;
    const char* q = p_;
    while (q < end_ && (*q == ' ' || *q == '\t')) ++q;
    if (p_ < end_ && (q == end_ || *q == '\r' || *q == '\n')) BlankRow();
  }

  // True when the rest of the file ends in a blank line (blanks only between
  // two line ends, or after the last one following a data line).
  bool EndsInBlankLine() const;

  // The first data row at or after the reading position that holds no value
  // (blanks and commas only), counting from `firstRow`; 0 when there is none.
  std::int32_t FirstEmptyRow(std::int32_t firstRow) const;

  // The next field's raw bytes (without quotes).
  std::string_view Next(bool* quoted = nullptr) {
    ++column_;
    if (column_ > 1 && !rowOpen_) NoteMissingField();  // the row's line ended before this column
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
    fieldLine_ = line_;
    if (p_ >= end_) Truncated();
    std::string_view value;
    if (*p_ == '"') {
      const char* start = ++p_;
      while (p_ < end_ && *p_ != '"') {
        if (*p_ == '\r' || *p_ == '\n') Fail("引用符が閉じないまま行が終わっています");
        ++p_;
      }
      if (p_ >= end_) Fail("引用符が閉じていません");
      value = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
      if (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n') Fail("引用符で囲まれた値の後に余分な文字があります");
      if (quoted) *quoted = true;
    } else {
      const char* start = p_;
      while (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n') ++p_;
      const char* stop = p_;
      while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
      value = std::string_view(start, static_cast<std::size_t>(stop - start));
      if (quoted) *quoted = false;
    }
    rowOpen_ = false;
    if (p_ < end_) {
      if (*p_ == ',') {
        ++p_;
        rowOpen_ = true;
      } else {
        EndLine();
      }
    }
    return value;
  }

  std::int64_t Whole(std::int64_t lo, std::int64_t hi) {
    if (TakeZero()) {  // the empty slots of the cell and link tables
      if (lo > 0 || hi < 0) OutOfRange(std::string_view("0"), lo, hi);
      return 0;
    }
    std::string_view v = Next();
    std::int64_t result = 0;
    bool fast = !v.empty() && v.size() <= 18;
    std::size_t i = (fast && v[0] == '-') ? 1 : 0;
    if (i == v.size()) fast = false;
    for (std::size_t k = i; fast && k < v.size(); ++k) {
      if (v[k] < '0' || v[k] > '9') fast = false;
      result = result * 10 + (v[k] - '0');
    }
    if (fast) {
      if (i == 1) result = -result;
    } else {
      const auto parsed = common::ParseNumber(v);
      if (!parsed) BadNumber(v);
      const double d = common::RoundHalfEven(*parsed);  // the old runtime's conversion of a fraction
      if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) OutOfRange(v, lo, hi);
      result = static_cast<std::int64_t>(d);
    }
    if (result < lo || result > hi) OutOfRange(v, lo, hi);
    return result;
  }
  std::int32_t Int32(std::int64_t lo = std::numeric_limits<std::int32_t>::min(),
                     std::int64_t hi = std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(Whole(lo, hi));
  }
  // A number written in whole digits (an optional minus sign, digits only), as
  // the record numbers of the road-network files always are: a fraction or an
  // exponent there is no number any program wrote.
  std::int32_t Index32(std::int64_t lo, std::int64_t hi) {
    std::string_view v = Next();
    const std::size_t first = (!v.empty() && v[0] == '-') ? 1 : 0;
    bool digits = v.size() > first && v.size() <= first + 10;
    for (std::size_t k = first; digits && k < v.size(); ++k) digits = v[k] >= '0' && v[k] <= '9';
    if (!digits) {
      if (v.size() > first + 10 && v.find_first_not_of("0123456789", first) == std::string_view::npos)
        OutOfRange(v, lo, hi);
      if (common::ParseNumber(v)) NotWhole(v);
      BadNumber(v);
    }
    std::int64_t result = 0;
    for (std::size_t k = first; k < v.size(); ++k) result = result * 10 + (v[k] - '0');
    if (first == 1) result = -result;
    if (result < lo || result > hi) OutOfRange(v, lo, hi);
    return static_cast<std::int32_t>(result);
  }
  std::int16_t Int16(std::int64_t lo = std::numeric_limits<std::int16_t>::min(),
                     std::int64_t hi = std::numeric_limits<std::int16_t>::max()) {
    return static_cast<std::int16_t>(Whole(lo, hi));
  }

  double Double() {
    if (TakeZero()) return 0;  // the unused vertices of the polygon files
    std::string_view v = Next();
    if (v.size() == 1 && v[0] >= '0' && v[0] <= '9') return v[0] - '0';
    if (const auto plain = PlainDecimal(v)) return *plain;
    const auto parsed = common::ParseNumber(v);
    if (!parsed) BadNumber(v);
    return *parsed;
  }

  // The value of the form the files are written in, "-"? digits ("." digits)?,
  // when its digits make a whole number below 2^53 and it has at most 22
  // decimals: that number and the power of ten are then exact doubles, and
  // their quotient is the correctly rounded value, the same as the general
  // parse gives. Empty for any other text, which the general parse reads.
  static std::optional<double> PlainDecimal(std::string_view v) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t k = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative) ++k;
    std::uint64_t digits = 0;
    int count = 0;      // significant digits taken, leading zeros left out
    int decimals = -1;  // digits after the point; -1 before it
    const std::size_t first = k;
    for (; k < v.size(); ++k) {
      const char c = v[k];
      if (c >= '0' && c <= '9') {
        if (digits != 0 || c != '0') ++count;
        if (count > 15) return std::nullopt;  // keeps the number below 2^53
        digits = digits * 10 + static_cast<unsigned>(c - '0');
        if (decimals >= 0) ++decimals;
      } else if (c == '.' && decimals < 0 && k > first && k + 1 < v.size()) {
        decimals = 0;
      } else {
        return std::nullopt;
      }
    }
    if (k == first || decimals > 22) return std::nullopt;
    const double value = static_cast<double>(digits) / kPow10[decimals < 0 ? 0 : decimals];
    return negative ? -value : value;
  }

  // A number within lo..hi (both finite); the bounds are named in the message.
  double Double(double lo, double hi) {
    const double d = Double();
    if (!(d >= lo && d <= hi)) OutOfRange(d, lo, hi);
    return d;
  }

  // Refuses (with `column` named) a number read earlier in the row that lies
  // outside lo..hi.
  void CheckRange(double v, double lo, double hi, int column) {
    if (v >= lo && v <= hi) return;
    column_ = column;
    OutOfRange(v, lo, hi);
  }

  common::Flag Bool();
  std::string Text();

  // A text that must be one of `allowed` (the class codes a file may hold).
  std::string Text(std::span<const std::string_view> allowed);

  // After the counted rows only blanks and line ends may follow.
  void ExpectEnd();

  void SetExpectedRows(std::int64_t rows) { expectedRows_ = rows; }

  [[noreturn]] void Fail(const std::string& problem);
  [[noreturn]] void FailRange(const std::string& problem, int column) {
    column_ = column;
    Fail(problem);
  }

  int Column() const { return column_; }

 private:
  // Takes a field "0" followed by a comma, as Next would take it, and tells
  // whether it did. Most numbers of the large files are such zeros.
  bool TakeZero() {
    if (end_ - p_ < 2 || p_[0] != '0' || p_[1] != ',') return false;
    ++column_;
    if (column_ > 1 && !rowOpen_) NoteMissingField();
    fieldLine_ = line_;
    p_ += 2;
    rowOpen_ = true;
    return true;
  }

  void EndLine() {
    if (p_ < end_ && *p_ == '\r') {
      ++p_;
      if (p_ < end_ && *p_ == '\n') ++p_;
      ++line_;
    } else if (p_ < end_ && *p_ == '\n') {
      ++p_;
      ++line_;
    }
  }

  bool RestIsBlank() const;
  [[noreturn]] void BlankRow();
  [[noreturn]] void Truncated();
  // A row whose line holds more or fewer values than its layout. Fields are a
  // stream, as the old runtime read them (a row split over two lines still
  // reads), but once reading fails further on, the first such row is what is
  // reported: the values after it were taken into the wrong columns.
  void NoteExtraField();
  void NoteMissingField();
  [[noreturn]] void FailAt(std::int64_t line, const std::string& problem);
  [[noreturn]] void BadNumber(std::string_view v);
  [[noreturn]] void NotWhole(std::string_view v);
  [[noreturn]] void OutOfRange(std::string_view v, std::int64_t lo, std::int64_t hi);
  [[noreturn]] void OutOfRange(double v, double lo, double hi);

  std::filesystem::path file_;
  Code code_;
  FileBytes data_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::int64_t line_ = 1;
  std::int64_t fieldLine_ = 1;
  std::int64_t rowLine_ = 1;  // the line the current row began on
  bool rowOpen_ = false;      // the last field ended at a comma: the row's line goes on
  std::int32_t misRow_ = 0;   // the first row whose line did not fit its layout (0: none)
  std::int64_t misLine_ = 0;
  int misColumn_ = 0;
  std::string misText_;
  std::int32_t row_ = 0;
  int column_ = 0;
  std::int64_t expectedRows_ = 0;
  std::unordered_map<std::string, std::string> decoded_;
};

inline constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Bounds of the values no district reaches; a file beyond them is corrupt.
using store::kMaxCoordinate;                 // picture pixels or metres, either sign (data_files.h)
inline constexpr double kMaxCoverage = 100;  // building coverage of a cell (estimates reach a little above 1)
inline constexpr std::int32_t kMaxBlockArea = 100'000'000;  // m², a block of 10 km x 10 km

// Upper bound for a reference: the count when the referenced table is loaded
// (above 0), else any positive number.
inline std::int64_t Limit(std::int32_t count) { return count > 0 ? count : kInt32Max; }

// True when a mesh has more cells than a 32-bit count, or so many columns or
// rows that the cell tables, sized with a column 0 and a row 0, could not count
// them in 32 bits.
inline bool MeshTooLarge(std::int64_t columns, std::int64_t rows) {
  return columns >= kInt32Max || rows >= kInt32Max || columns * rows > kInt32Max;
}

// The least bytes a row of a layout takes: a digit per number, nothing for a
// text (an empty unquoted field), "True" for a Boolean, a comma between the
// fields and a line end.
constexpr std::int64_t LeastRowBytes(int numbers, int texts, int booleans = 0) {
  return numbers + 4 * booleans + (numbers + texts + booleans - 1) + 1;
}

// Before tables are allocated for `rows` rows: a count the rest of the file
// cannot hold at `leastRowBytes` a row (the last line end may be missing) is
// refused without allocating for it.
void CheckRoom(Reader& r, std::int64_t rows, std::int64_t leastRowBytes);

// Sizes a fresh table for `count` records, value-initialised.
template <class T>
void Fresh(common::Table<T>& table, std::size_t count) {
  table.clear();
  table.resize(count + 1);
}

}  // namespace store::csv
