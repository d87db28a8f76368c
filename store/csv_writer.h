// Writing side of the data-file CSV form, shared by the status, table and
// road-network files of store/: a whole file built as CP932 bytes, field by
// field, then replaced atomically. Internal to the store library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/codes.h"
#include "common/grid.h"
#include "store/csv_common.h"
#include "store/data_files.h"

namespace store::csv {

// Appends common::FormatNumber(v) (the data-file form) to `out` for a finite v.
// Most values are written from their shortest text, which is far quicker to
// find; the general formatting is used where that text might differ.
void AppendNumber(std::string& out, double v);

// The CP932 header row of a code with its CR LF.
const std::string& HeaderBytes(common::DataFileCode code);

class Writer {
 public:
  Writer(std::filesystem::path file, common::DataFileCode code);

  void Reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  void BeginRow(std::int32_t row) {
    row_ = row;
    column_ = 0;
  }
  void EndRow() { out_ += "\r\n"; }

  void Int(std::int64_t v);
  // A finite number in the data-file form; a value that is not finite is
  // refused (DataFileError), never written as some number.
  void Double(double v);
  void Bool(bool v) {
    Sep();
    out_ += v ? "#TRUE#" : "#FALSE#";
  }
  void Quoted(std::string_view utf8);

  [[noreturn]] void Fail(const std::string& problem);
  [[noreturn]] void FailTable(const std::string& problem);

  // Replaces the file with what was built; DataFileError when it cannot.
  void Commit();

 private:
  void Sep() {
    if (column_++ > 0) out_ += ',';
  }

  std::filesystem::path file_;
  common::DataFileCode code_;
  std::string out_;
  std::int32_t row_ = 0;
  int column_ = 0;
  std::unordered_map<std::string, std::string> encoded_;
};

// Refuses (FailTable) a negative count or a table too small for it.
template <class T>
void NeedRows(Writer& w, const common::Table<T>& table, std::int64_t count, const char* name) {
  if (count < 0) w.FailTable(std::string("件数が負の数です（") + name + "）");
  if (count > 0 && static_cast<std::int64_t>(table.size()) < count + 1) {
    w.FailTable(std::string("「") + name + "」の表の大きさが件数 " + IntText(count) + " に足りません");
  }
}

}  // namespace store::csv
