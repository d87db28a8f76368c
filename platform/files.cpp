/*
 * Replaces a file atomically by writing the bytes to a uniquely named temporary file in the same
 * folder, flushing it, and renaming it over the target. It also reads a file either whole into a
 * string or as a count of its line breaks. Both readers open through OpenForReading, which refuses
 * folders, and pull 64 KiB chunks through ReadChunks into a callback. Every failure throws
 * FileError, with the path text and, when an errno is known, its strerror text.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace fs = std::filesystem;

std::string PathText(const fs::path& path) {
  // In C++20 u8string holds char8_t; the bytes are reinterpreted as char unchanged.
  auto u8 = path.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

namespace {

[[noreturn]] void Fail(const fs::path& path, const std::string& what, int err) {
  std::string msg = what + " " + PathText(path);
  // An err of 0 adds no system reason to the message.
  if (err != 0) msg += ": " + std::string(std::strerror(err));
  throw FileError(msg);
}

std::string TempName(const fs::path& path) {
  // The pid, a per-process counter and 16 random bits keep concurrent writers apart. For example,
  // "data.txt" gives ".data.txt.tmp1234_0_517"; O_EXCL still refuses a name that is already taken.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  return "." + PathText(path.filename()) + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(rd() & 0xffff);
}

}  // namespace

void AtomicWriteFile(const fs::path& path, std::string_view bytes) {
  fs::path folder = path.parent_path();
  // A bare file name has an empty parent, so the temporary file goes in the working folder, on the
  // same file system as the target.
  if (folder.empty()) folder = ".";
  fs::path temp = folder / TempName(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, "cannot write", errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than asked for, so the loop advances by what was written.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      Fail(path, "cannot write", err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // EINVAL means this descriptor cannot be synced, and it is treated as success.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(path, "cannot write", err);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail(path, "cannot write", err);
  }
  // Readers see either the old file or the new one, never a partial one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail(path, "cannot replace", err);
  }
  // Make the rename itself durable; the new file is complete either way.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open the folder is ignored, because the file is already in place.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

namespace {

// Opens a file for reading; a folder is refused here, since reading one fails
// only later and differently on each system.
int OpenForReading(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path, "cannot read", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // st was zeroed, so after a failed fstat S_ISDIR is false and errno is reported.
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    Fail(path, "cannot read", err);
  }
  return fd;
}

// Calls `chunk(data, size)` for the whole file, in order.
template <typename Chunk>
void ReadChunks(const fs::path& path, Chunk&& chunk) {
  int fd = OpenForReading(path);
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      Fail(path, "cannot read", err);
    }
    if (n == 0) break;
    // The buffer is reused for the next read, so the callback must copy what it keeps.
    chunk(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
  std::string data;
  ReadChunks(path, [&](const char* p, std::size_t n) { data.append(p, n); });
  return data;
}

std::int64_t CountLinesAtEnd(const fs::path& path) {
  std::int64_t lines = 1;
  // Because pendingCr survives across chunks, a CR ending one chunk and an LF starting the next
  // count once. For example, "a\r\nb\nc\r" gives 1+1+1+1 = 4.
  bool pendingCr = false;
  ReadChunks(path, [&](const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\n') {
        if (!pendingCr) ++lines;  // a CR just before already counted this break
        pendingCr = false;
      } else if (c == '\r') {
        ++lines;
        pendingCr = true;
      } else {
        pendingCr = false;
      }
    }
  });
  return lines;
}

}  // namespace platform
