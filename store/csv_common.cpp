#include "store/csv_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace store {

namespace fs = std::filesystem;

namespace csv {

std::string IntText(std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string NotAFileText(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::Folder:
      return "ファイルではなくフォルダです";
    case platform::FileKind::NamedPipe:
      return "ファイルではなく名前付きパイプです";
    case platform::FileKind::Device:
      return "ファイルではなくデバイスです";
    case platform::FileKind::Socket:
      return "ファイルではなくソケットです";
    case platform::FileKind::LinkLoop:
      return "シンボリックリンクが循環していて、ファイルにたどり着けません";
    default:
      return "通常のファイルではありません";
  }
}

OpenFile::OpenFile(const fs::path& path) : path_(path) {
  platform::FileKind kind = platform::FileKind::Missing;
  int err = 0;
  fd_ = platform::OpenRegularForReading(path, kind, err);
  if (fd_ < 0) {
    if (kind == platform::FileKind::Missing && err == ENOENT) throw DataFileError(path, "ファイルが見つかりません");
    if (err != 0) throw DataFileError(path, "ファイルを開けません（" + platform::ErrorText(err) + "）");
    throw DataFileError(path, NotAFileText(kind));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    ::close(fd_);
    throw DataFileError(path, "ファイルを開けません（" + platform::ErrorText(err) + "）");
  }
  size_ = static_cast<std::size_t>(st.st_size);
}

OpenFile::~OpenFile() { ::close(fd_); }

std::size_t OpenFile::Read(char* buffer, std::size_t n) {
  while (true) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    throw DataFileError(path_, "ファイルを読み込めません（" + platform::ErrorText(errno) + "）");
  }
}

FileBytes ReadFileBytes(const fs::path& path) {
  OpenFile file(path);
  FileBytes bytes;
  std::size_t capacity = file.Size() + 1;  // one spare byte shows the end of the file
  bytes.data.reset(new char[capacity]);
  while (true) {
    const std::size_t got = file.Read(bytes.data.get() + bytes.size, capacity - bytes.size);
    if (got == 0) break;
    bytes.size += got;
    if (bytes.size == capacity) {  // the file grew while it was read
      capacity *= 2;
      std::unique_ptr<char[]> bigger(new char[capacity]);
      std::memcpy(bigger.get(), bytes.data.get(), bytes.size);
      bytes.data = std::move(bigger);
    }
  }
  return bytes;
}

namespace {

// The data rows of a file's bytes: the line number its end reaches minus 2.
// Every CR and every LF ends a line, except a LF right after a CR: the two are
// one CR LF. Counted with whole-buffer scans, which are far quicker than a
// test per byte.
std::int32_t RowsOf(const fs::path& path, const FileBytes& bytes) {
  if (bytes.size == 0) throw DataFileError(path, "ファイルが空です（見出し行がありません）");
  const char* const begin = bytes.data.get();
  const char* const end = begin + bytes.size;
  std::int64_t breaks = std::count(begin, end, '\n');
  for (const char* cr = begin;
       (cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(end - cr)))) != nullptr; ++cr) {
    if (cr + 1 == end || cr[1] != '\n') ++breaks;  // a CR LF was counted at its LF
  }
  std::int64_t lines = breaks + 1;
  if (end[-1] != '\n' && end[-1] != '\r') ++lines;  // an unterminated last line is a row of its own
  const std::int64_t rows = lines - 2;
  if (rows > std::numeric_limits<std::int32_t>::max()) throw DataFileError(path, "行が多すぎます");
  return static_cast<std::int32_t>(rows);
}

thread_local HeldFile* tHeld = nullptr;

}  // namespace

HeldFile::HeldFile(const fs::path& path) : path_(path) {
  GuardMemory(path, [&] {
    bytes_ = ReadFileBytes(path);
    rows_ = RowsOf(path, bytes_);
  });
  outer_ = tHeld;
  tHeld = this;
}

HeldFile::~HeldFile() { tHeld = outer_; }

std::optional<FileBytes> HeldFile::Take(const fs::path& path) {
  HeldFile* held = tHeld;
  if (held == nullptr || held->taken_ || held->path_ != path) return std::nullopt;
  held->taken_ = true;
  return std::move(held->bytes_);
}

}  // namespace csv

std::int32_t DataRowCount(const fs::path& path) {
  return csv::GuardMemory(path, [&] { return csv::RowsOf(path, csv::ReadFileBytes(path)); });
}

}  // namespace store
