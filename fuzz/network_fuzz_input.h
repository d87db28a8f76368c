// The layout of a network fuzz input: byte 0 says which of the three road
// network files exist (bit 0 "交差点.csv", bit 1 "道路.csv", bit 2 "避難.csv");
// the rest holds their bytes in that order, each file ended by a NUL byte
// (which no data file contains), the last one by the end of the input.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace network_fuzz {

inline constexpr int kFileCodes[] = {11, 12, 13};

struct Files {
  std::array<bool, 3> present{};
  std::array<std::string, 3> bytes;
};

inline Files Split(const std::uint8_t* data, std::size_t size) {
  Files files;
  if (size == 0) return files;
  for (int k = 0; k < 3; ++k) files.present[static_cast<std::size_t>(k)] = (data[0] >> k) & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t end = k < 2 ? rest.find('\0') : std::string_view::npos;
    files.bytes[k] = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return files;
}

inline std::string Join(const Files& files) {
  std::string out(
      1, static_cast<char>((files.present[0] ? 1 : 0) | (files.present[1] ? 2 : 0) | (files.present[2] ? 4 : 0)));
  for (std::size_t k = 0; k < 3; ++k) {
    out += files.bytes[k];
    if (k < 2) out += '\0';
  }
  return out;
}

}  // namespace network_fuzz
