/*
 * Computes a 64-bit checksum of bytes that may arrive in any number of pieces. Add mixes each full
 * 32-byte stripe into four lanes and keeps a tail of fewer than 32 bytes in buffer_. Value folds
 * the lanes (only when at least 32 bytes arrived), the total size and that tail, then scrambles
 * the result. ContentOf streams a regular file through 1 MiB reads into a ContentHash and returns
 * its size and hash.
 */
#include "platform/files/content_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ULL;

// r must be between 1 and 63, since r = 0 would shift by 64; the callers pass 1 to 31.
constexpr std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian reads, whatever the machine.
std::uint64_t Read64(const unsigned char* p) {
  std::uint64_t v = 0;
  // memcpy avoids an unaligned load, and the swap below makes big-endian machines give the same
  // hash.
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

std::uint64_t Read32(const unsigned char* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

std::uint64_t Round(std::uint64_t acc, std::uint64_t input) { return Rotl(acc + input * kP2, 31) * kP1; }

std::uint64_t Merge(std::uint64_t acc, std::uint64_t lane) { return (acc ^ Round(0, lane)) * kP1 + kP4; }

}  // namespace

void ContentHash::Stripe(const unsigned char* p) {
  for (int k = 0; k < 4; ++k) lanes_[k] = Round(lanes_[k], Read64(p + 8 * k));
}

void ContentHash::Add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  size_ += n;
  // A partly filled stripe is completed first; if the input cannot fill it, the bytes simply stay
  // buffered.
  if (buffered_ > 0) {
    const std::size_t take = std::min(n, sizeof buffer_ - buffered_);
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    if (buffered_ < sizeof buffer_) return;
    Stripe(buffer_);
    buffered_ = 0;
  }
  // Whole stripes are hashed straight from the input without copying. For example, 40 bytes hash
  // one stripe and buffer 8; a following Add of 30 takes 24 to finish that stripe and buffers the
  // last 6.
  for (; n >= 32; p += 32, n -= 32) Stripe(p);
  std::memcpy(buffer_, p, n);
  buffered_ = n;
}

std::uint64_t ContentHash::Value() const {
  std::uint64_t h = 0;
  // Below 32 bytes in total the lanes were never used, so a fixed start is taken instead.
  if (size_ >= 32) {
    h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) + Rotl(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) h = Merge(h, lane);
  } else {
    h = kP5;
  }
  h += size_;
  // The buffer holds the last size_ % 32 bytes, consumed 8, then 4, then 1 at a time.
  const unsigned char* p = buffer_;
  std::size_t n = buffered_;
  for (; n >= 8; p += 8, n -= 8) h = Rotl(h ^ Round(0, Read64(p)), 27) * kP1 + kP4;
  if (n >= 4) {
    h = Rotl(h ^ (Read32(p) * kP1), 23) * kP2 + kP3;
    p += 4;
    n -= 4;
  }
  for (; n > 0; ++p, --n) h = Rotl(h ^ (*p * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

std::optional<FileContent> ContentOf(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO from blocking before its
  // type is checked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ContentHash hash;
  std::vector<char> buffer(1 << 20);
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // An interrupted read is retried; any other error gives nullopt.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    hash.Add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return FileContent{hash.Size(), hash.Value()};
}

}  // namespace platform
