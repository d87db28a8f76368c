#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace platform {

namespace fs = std::filesystem;

std::string PathText(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

namespace {

[[noreturn]] void Fail(const fs::path& path, const std::string& what, int err) {
  std::string msg = what + " " + PathText(path);
  if (err != 0) msg += ": " + std::string(std::strerror(err));
  throw FileError(msg);
}

std::string TempName(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  return "." + PathText(path.filename()) + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(rd() & 0xffff);
}

}  // namespace

void AtomicWriteFile(const fs::path& path, std::string_view bytes) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  fs::path temp = folder / TempName(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, "cannot write", errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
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
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail(path, "cannot replace", err);
  }
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot read", errno);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(path, "cannot read", errno);
  return data;
}

std::int64_t CountLinesAtEnd(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot read", errno);
  std::int64_t lines = 1;
  char buf[1 << 16];
  bool pendingCr = false;
  while (in) {
    in.read(buf, sizeof buf);
    std::streamsize n = in.gcount();
    for (std::streamsize i = 0; i < n; ++i) {
      char c = buf[i];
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
  }
  if (in.bad()) Fail(path, "cannot read", errno);
  return lines;
}

}  // namespace platform
