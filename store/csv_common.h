// What the data files' reader, writer and row count share: whole numbers as
// text, what stands at a path instead of a regular file, an open regular
// file, turning an allocation failure into the file's error, and the number
// of data rows of a data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "common/restore_on_failure.h"
#include "platform/files/files.h"
#include "store/data_files.h"

namespace store {

namespace csv {

// A whole number as the files and messages write it.
std::string IntText(std::int64_t v);

// What stands at a path instead of a regular file, for the user.
std::string NotAFileText(platform::FileKind kind);

// What to do when a file cannot be written for what stands at its path: move
// it away or rename it, then save again.
std::string MoveAsideText(platform::FileKind kind);

// An open regular file, closed with the object. Opening throws DataFileError
// for a missing, unreadable or non-regular file (a named pipe, folder, device
// or link loop is refused without blocking).
class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& path);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  std::size_t Size() const { return size_; }

  // Reads up to `n` bytes; 0 at the end of the file.
  std::size_t Read(char* buffer, std::size_t n);

 private:
  const std::filesystem::path& path_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The whole contents of a regular file, in a buffer sized from the file (not
// zero-filled). Throws DataFileError for a missing, unreadable or non-regular
// file (a named pipe, folder, device or link loop is refused without blocking).
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};
FileBytes ReadFileBytes(const std::filesystem::path& path);

// The line ends in [begin, end) of a buffer that runs to `bufferEnd`: every CR
// and every LF, except a LF right after a CR (the two are one CR LF).
std::int64_t LineEnds(const char* begin, const char* end, const char* bufferEnd);

// A file's bytes and its data rows by the rule of DataRowCount. Throws
// DataFileError as DataRowCount does, an allocation failure among them.
struct CountedBytes {
  FileBytes bytes;
  std::int32_t rows = 0;
};
CountedBytes ReadCounted(const std::filesystem::path& path);

// The bytes of a file read before (ReadCounted), handed to its reading so that
// the file is read once and the count and the rows come from the same
// contents; none: the reading reads the file.
using HeldBytes = std::optional<FileBytes>;

// Runs `read` and turns an allocation failure into the file's error, so a file
// that asks for more memory than there is fails like any other bad file.
template <class Read>
auto GuardMemory(const std::filesystem::path& file, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw DataFileError(file, "メモリが足りないため処理できません（ファイルが大きすぎるか壊れています）");
  }
}

}  // namespace csv

// Number of data rows of a data file: the line number its end reaches minus 2
// (one header line, one empty position after the last line end). A last line
// that lacks its CR LF still counts as a row, so no row is silently dropped.
// Needs read access only. Throws DataFileError for a missing or unreadable file
// and for a file of zero bytes (it has no header row).
std::int32_t DataRowCount(const std::filesystem::path& path);

// Sets `count` to the rows of `file` (DataRowCount) and runs `read` with the
// bytes counted (csv::HeldBytes); when the count or the read fails, `count`
// keeps its old value.
template <class Read>
void ReadWithRowCount(const std::filesystem::path& file, std::int32_t& count, Read&& read) {
  const std::int32_t old = count;
  csv::CountedBytes counted = csv::ReadCounted(file);
  count = counted.rows;
  common::RestoreOnFailure restore([&] { count = old; });
  read(csv::HeldBytes(std::move(counted.bytes)));  // the reading takes these bytes: the file is read once
}

}  // namespace store
