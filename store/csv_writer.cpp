#include "store/csv_writer.h"

#include <charconv>
#include <cmath>
#include <new>
#include <utility>

#include "common/number.h"
#include "platform/files.h"
#include "platform/text.h"
#include "store/csv_reader.h"

namespace store::csv {

namespace fs = std::filesystem;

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
  out_ += common::FormatNumber(v);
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
  const auto& cells = HeaderCells(static_cast<int>(code_));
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
    throw DataFileError(file_, "読み取り専用のファイルなので書き込めません。ファイルはそのままです");
  } catch (const platform::NotRegularFileError& e) {
    throw DataFileError(file_, NotAFileText(e.Kind()) + "。書き込めません");
  } catch (const platform::FileError& e) {
    throw DataFileError(file_, std::string("ファイルを書き込めません（") + e.what() + "）。元のファイルはそのままです");
  } catch (const std::bad_alloc&) {
    throw DataFileError(file_, "メモリが足りないため書き込めません。元のファイルはそのままです");
  }
}

}  // namespace store::csv
