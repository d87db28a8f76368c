#include "store/csv_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/system/memory.h"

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

std::string MoveAsideText(platform::FileKind kind) {
  return std::string(kind == platform::FileKind::Folder ? "このフォルダ" : "この場所にあるもの") +
         "を別の場所に移すか名前を変えてから、もう一度保存して下さい。";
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
  platform::AskLargePages(bytes.data.get(), capacity);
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

std::int64_t LineEnds(const char* begin, const char* end, const char* bufferEnd) {
  const auto* const b = reinterpret_cast<const unsigned char*>(begin);
  const auto n = static_cast<std::size_t>(end - begin);
  if (n == 0) return 0;
  // One pass without branches, in pieces of at most 255 bytes so that a byte
  // wide count cannot overflow: the compiler turns it into vector code. The
  // last byte looks past `end` only as far as the buffer goes.
  std::int64_t breaks = 0;
  for (std::size_t start = 0; start + 1 < n;) {
    const std::size_t stop = std::min(n - 1, start + 255);
    unsigned char piece = 0;
    for (std::size_t k = start; k < stop; ++k)
      piece += static_cast<unsigned char>((b[k] == '\n') | ((b[k] == '\r') & (b[k + 1] != '\n')));
    breaks += piece;
    start = stop;
  }
  const char last = end[-1];
  if (last == '\n' || (last == '\r' && (end == bufferEnd || *end != '\n'))) ++breaks;
  return breaks;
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
  const std::int64_t breaks = LineEnds(begin, end, end);
  const bool endsInBreak = end[-1] == '\n' || end[-1] == '\r';
  std::int64_t lines = breaks + 1;
  if (!endsInBreak) ++lines;  // an unterminated last line is a row of its own
  const std::int64_t rows = lines - 2;
  if (rows > std::numeric_limits<std::int32_t>::max()) throw DataFileError(path, "行が多すぎます");
  return static_cast<std::int32_t>(rows);
}

}  // namespace

CountedBytes ReadCounted(const fs::path& path) {
  return GuardMemory(path, [&] {
    CountedBytes counted;
    counted.bytes = ReadFileBytes(path);
    counted.rows = RowsOf(path, counted.bytes);
    return counted;
  });
}

}  // namespace csv

std::int32_t DataRowCount(const fs::path& path) { return csv::ReadCounted(path).rows; }

}  // namespace store
