#include "store/data_files.h"

namespace store {

DataFileError::DataFileError(std::filesystem::path file, std::string problem, std::int64_t line, std::int32_t row,
                             std::string column)
    : std::runtime_error(problem),
      file_(std::move(file)),
      line_(line),
      row_(row),
      column_(std::move(column)),
      problem_(std::move(problem)) {}

}  // namespace store
