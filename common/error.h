#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace common {

// Base of every error the programs report to the user. what() is the
// complete message for the user (plain Japanese text); where the failure is
// tied to a place in a file, the file, the 1-based data row and the column
// are kept as well, so a handler can point at them without parsing the text.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
  Error(const std::string& what, std::filesystem::path file, std::int64_t row = 0, std::string column = {})
      : std::runtime_error(what), file_(std::move(file)), row_(row), column_(std::move(column)) {}

  // The file the error is about; empty when none is known.
  const std::filesystem::path& File() const { return file_; }
  // The 1-based data row; 0 when none is known.
  std::int64_t Row() const { return row_; }
  // The column's name; empty when none is known.
  const std::string& Column() const { return column_; }

 private:
  std::filesystem::path file_;
  std::int64_t row_ = 0;
  std::string column_;
};

}  // namespace common
