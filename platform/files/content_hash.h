// A fast checksum of a file's bytes (the 64-bit xxHash, seed 0), to tell
// whether a file holds what was written: not a seal (anyone can compute it),
// only a check that runs at the speed of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class ContentHash {
 public:
  // Adds the next bytes; the hash is that of all the bytes added, however
  // they were cut into pieces.
  void Add(std::string_view bytes);
  std::uint64_t Value() const;
  std::uint64_t Size() const { return size_; }

 private:
  void Stripe(const unsigned char* p);

  std::uint64_t lanes_[4] = {0x9E3779B185EBCA87ULL + 0xC2B2AE3D27D4EB4FULL, 0xC2B2AE3D27D4EB4FULL, 0,
                             0 - 0x9E3779B185EBCA87ULL};
  unsigned char buffer_[32] = {};
  std::size_t buffered_ = 0;
  std::uint64_t size_ = 0;
};

// The size and hash of the regular file at `path` (not followed when a
// link); nullopt when it cannot be read whole.
struct FileContent {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const FileContent&) const = default;
};
std::optional<FileContent> ContentOf(const std::filesystem::path& path);

}  // namespace platform
