#include "store/csv_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "common/number.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"

namespace store::csv {

namespace fs = std::filesystem;

namespace {

// The data-file form of v for 1E-05 <= |v| < 1E+15, built from the shortest
// text S that reads back as v (to_chars, plain): v rounded to 15 significant
// digits, written plainly without trailing zeros. False where this cannot be
// sure, for the general formatting to decide.
//
// S lies within half a unit of v's 53-bit mantissa (under 2.3E-16 of v).
// - At most 15 significant digits: S is on the 15-digit grid, and half its
//   spacing (over 5E-16 of v) is wider, so S is v's rounding.
// - More: S is rounded at its 16th digit. A rounding boundary B (16 digits,
//   the last a 5) between v and S would read back as v and be nearer to it
//   than S, so S would not be the shortest (17 digits) or not the nearest of
//   its length (16): S and v round alike. Only S = B (16 digits ending in 5)
//   is left open, and when the rounding carries into a new leading digit.
bool AppendPlain(std::string& out, double v) {
  char buf[48];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return false;
  char* end = res.ptr;
  int significant = 0;
  char* sixteenth = nullptr;
  for (char* p = buf; p < end; ++p) {
    if (*p < '0' || *p > '9' || (significant == 0 && *p == '0')) continue;
    if (++significant == 16) sixteenth = p;
  }
  if (significant <= 15) {
    out.append(buf, end);
    return true;
  }
  // The 16th digit lies after the point: the whole part has at most 15 digits.
  const bool more = significant > 16;
  if (*sixteenth == '5' && !more) return false;
  const bool up = *sixteenth > '5' || (*sixteenth == '5' && more);
  end = sixteenth;
  if (up) {
    char* p = end - 1;
    for (;; --p) {
      if (p < buf || *p == '-') return false;  // carried into a new leading digit
      if (*p == '.') continue;
      if (*p != '9') break;
      *p = '0';
    }
    ++*p;
  }
  while (end[-1] == '0') --end;  // trailing zeros of the fraction
  if (end[-1] == '.') --end;
  out.append(buf, end);
  return true;
}

}  // namespace

void AppendNumber(std::string& out, double v) {
  const double a = std::fabs(v);
  if (a >= 1e-5 && a < 1e15 && AppendPlain(out, v)) return;
  out += common::FormatNumber(v);
}

const std::string& HeaderBytes(common::DataFileCode code) {
  // The header rows of every code, encoded once.
  static const std::array<std::string, 14> rows = [] {
    std::array<std::string, 14> out;
    for (int number = 0; number < 14; ++number) {
      const std::vector<std::string>& cells = HeaderCells(static_cast<common::DataFileCode>(number));
      if (cells.empty()) continue;
      std::string line;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) line += ',';
        line += '"' + cells[c] + '"';
      }
      out[static_cast<std::size_t>(number)] = platform::Utf8ToCp932(line) + "\r\n";
    }
    return out;
  }();
  return rows[static_cast<std::size_t>(code)];
}

Writer::Writer(fs::path file, common::DataFileCode code) : file_(std::move(file)), code_(code) {
  out_ = HeaderBytes(code);
}

void Writer::Int(std::int64_t v) {
  Sep();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::Double(double v) {
  Sep();
  if (!std::isfinite(v)) Fail("数値が無限大または非数です");
  if (v == 0) {
    out_ += '0';
    return;
  }
  AppendNumber(out_, v);
}

void Writer::Quoted(std::string_view utf8) {
  Sep();
  out_ += '"';
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\r' || c == '\n') Fail("文字列に引用符や改行が含まれているため書き込めません");
    if (c >= 0x80) ascii = false;
  }
  if (ascii) {
    out_ += utf8;
  } else {
    auto it = encoded_.find(std::string(utf8));
    if (it == encoded_.end()) {
      try {
        it = encoded_.emplace(std::string(utf8), platform::Utf8ToCp932(utf8)).first;
      } catch (const platform::EncodingError&) {
        Fail("文字列「" + std::string(utf8) + "」に Shift_JIS で表せない文字があります");
      }
    }
    out_ += it->second;
  }
  out_ += '"';
}

void Writer::Fail(const std::string& problem) {
  const auto& cells = HeaderCells(code_);
  std::string column;
  if (column_ >= 1 && static_cast<std::size_t>(column_) <= cells.size()) column = cells[column_ - 1];
  throw DataFileError(file_, problem + "。ファイルは書き換えていません", row_ + 1, row_, column);
}

void Writer::FailTable(const std::string& problem) {
  throw DataFileError(file_, problem + "。ファイルは書き換えていません");
}

void Writer::Commit() {
  try {
    platform::AtomicWriteFile(file_, out_);
  } catch (const platform::ReadOnlyFileError&) {
    throw DataFileError(file_,
                        "読み取り専用のファイルなので書き込めません。読み取り専用を外してから、もう一度保存して下さい。"
                        "ファイルはそのままです。");
  } catch (const platform::NotRegularFileError& e) {
    throw DataFileError(
        file_, NotAFileText(e.Kind()) + "。書き込めません。" + MoveAsideText(e.Kind()) + "ファイルはそのままです。");
  } catch (const platform::FileError& e) {
    throw DataFileError(file_, "ファイルを書き込めません（" + e.Reason() + "）。元のファイルはそのままです。");
  } catch (const std::bad_alloc&) {
    throw DataFileError(file_, "メモリが足りないため書き込めません。元のファイルはそのままです。");
  }
}

}  // namespace store::csv
