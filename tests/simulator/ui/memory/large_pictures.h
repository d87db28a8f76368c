// The largest pictures that open, written on the fly, and the process's
// peak memory, for the tests of the memory the places that open a
// background hold.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <QImageWriter>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pictures/picture_refusals.h"

namespace large_pictures {

namespace fs = std::filesystem;

inline constexpr int kSide = 16384;
inline constexpr double kAllowedMb = platform::kPictureLimitMb + 300;

// A field of /proc/self/status in megabytes.
inline double StatusMegabytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string name;
  while (in >> name) {
    double kb = 0;
    if (name == field + ":" && in >> kb) return kb / 1024.0;
    in.ignore(1 << 16, '\n');
  }
  return -1;
}
inline double PeakMegabytes() {
  const double peak = StatusMegabytes("VmHWM");
  std::printf("peak %.0f MB\n", peak);
  return peak;
}
// The peak starts again from the memory held now.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A flat baseline JPEG of kSide² pixels as encoders write it (optimised
// Huffman tables, quality 75): 1.5 MB that decode to a gigabyte. Written by
// a child process, so that the image it is made from does not stay in this
// process's heap.
inline void WriteFlatJpeg(const fs::path& path) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    bool written = false;
    if (!image.isNull()) {
      image.fill(qRgb(200, 180, 160));
      QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
      writer.setQuality(75);
      writer.setOptimizedWrite(true);
      written = writer.write(image);
    }
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

inline void Chunk(std::ofstream& out, const char* type, const std::string& data) {
  const auto be32 = [&](std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.write(b, 4);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out.write(typed.data(), static_cast<std::streamsize>(typed.size()));
  be32(static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A flat RGB PNG of kSide² pixels (8 bits a sample), its rows compressed one
// at a time.
inline void WriteFlatPng(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  for (int k = 0; k < 2; ++k) header += std::string{'\0', '\0', static_cast<char>(kSide >> 8), '\0'};
  header += std::string{8, 2, 0, 0, 0};
  Chunk(out, "IHDR", header);
  std::string row(1 + 3 * kSide, '\0');
  for (int x = 0; x < kSide; ++x) row.replace(1 + 3 * static_cast<std::size_t>(x), 3, "\x50\x90\xc0");
  z_stream z{};
  ASSERT_EQ(::deflateInit(&z, 6), Z_OK);
  std::array<unsigned char, 1 << 16> buffer{};
  for (int y = 0; y < kSide; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == kSide ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      ::deflate(&z, flush);
      const std::size_t n = buffer.size() - z.avail_out;
      if (n > 0) Chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(buffer.data()), n));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  }
  ::deflateEnd(&z);
  Chunk(out, "IEND", "");
}

}  // namespace large_pictures
