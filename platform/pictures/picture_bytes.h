// The bytes of a picture file as the walks over it (picture_headers.cpp,
// picture_headers_jpeg.cpp) read them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::picture_walk {

// The bytes of a file read a window at a time, for walks that mostly go
// forward and jump over what they need not look at.
class FileBytes {
 public:
  FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  // The bytes of a file already in memory: one window over all of them.
  explicit FileBytes(std::string_view bytes)
      : fd_(-1),
        size_(bytes.size()),
        data_(reinterpret_cast<const unsigned char*>(bytes.data())),
        filled_(bytes.size()) {}

  std::uint64_t Size() const { return size_; }
  // Whether a read failed, or found the file shorter than it was: nothing
  // can then be said of the file.
  bool Failed() const { return failed_; }

  // The byte at `pos`, or -1 past the end or when it cannot be read.
  int At(std::uint64_t pos) {
    if (pos >= size_ || failed_) return -1;
    if ((pos < start_ || pos - start_ >= filled_) && !Load(pos)) return -1;
    return data_[static_cast<std::size_t>(pos - start_)];
  }

  // The position of the first byte `value` at or after `pos`; the size when
  // there is none.
  std::uint64_t Find(std::uint64_t pos, unsigned char value) {
    while (At(pos) >= 0) {
      const unsigned char* from = data_ + (pos - start_);
      const unsigned char* end = data_ + filled_;
      if (const void* hit = std::memchr(from, value, static_cast<std::size_t>(end - from)))
        return start_ + static_cast<std::uint64_t>(static_cast<const unsigned char*>(hit) - data_);
      pos = start_ + filled_;
    }
    return size_;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{256} << 10;

  bool Load(std::uint64_t pos) {
    if (fd_ < 0) return false;  // bytes in memory: past their end
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_)));
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), size_ - pos));
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(fd_, window_.data() + got, want - got, static_cast<off_t>(pos + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    start_ = pos;
    filled_ = got;
    data_ = window_.data();
    return true;
  }

  const int fd_;
  const std::uint64_t size_;
  std::vector<unsigned char> window_;
  const unsigned char* data_ = nullptr;  // the window's bytes
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
  bool failed_ = false;
};

}  // namespace platform::picture_walk
