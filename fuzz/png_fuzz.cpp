// Fuzzes our PNG reader against Qt's. Byte 0 picks how the
// work is divided (bits 0-1: threads besides the caller's, bit 2: a ring of
// a few rows and tiny hand-overs) and whether every chunk's CRC is made right
// first (bit 7), so that the mutations reach the stream and the rows. What
// our reader decodes, Qt's must decode to the same image (format, colour
// table, resolution and pixel bytes); what it leaves, it must leave without a
// crash or a hang.
#include <zlib.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/png_reading.h"

namespace {

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Writes the right CRC into every whole chunk of `png`.
void MendCrcs(std::string& png) {
  auto* p = reinterpret_cast<unsigned char*>(png.data());
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const std::uint32_t length = BigEndian(p + pos);
    if (length > png.size() - pos - 12) break;
    const auto crc = static_cast<std::uint32_t>(crc32(0L, p + pos + 4, length + 4));
    for (int k = 0; k < 4; ++k) p[pos + 8 + length + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    pos += 12 + std::size_t{length};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  std::string png(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((how & 0x80) != 0) MendCrcs(png);
  platform::PngReadingTuning tuning;
  tuning.threads = how & 3;
  if ((how & 4) != 0) tuning.ringBytes = tuning.runBytes = 1, tuning.stepBytes = 7;
  constexpr std::uint64_t kLimit = std::uint64_t{16} << 20;
  const QImage mine = platform::DecodePlainPng(png, kLimit, tuning);
  if (mine.isNull()) return 0;
  const QImage qt = QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
  if (qt.isNull() || qt.format() != mine.format() || qt.size() != mine.size() || qt.colorTable() != mine.colorTable() ||
      qt.dotsPerMeterX() != mine.dotsPerMeterX() || qt.dotsPerMeterY() != mine.dotsPerMeterY())
    std::abort();
  // The pixel bytes, indices included, but for the rows' padding and, at one
  // bit a pixel, the bits past the last pixel, which Qt's reader leaves as
  // they were.
  const std::size_t bits = static_cast<std::size_t>(qt.width()) * static_cast<std::size_t>(qt.depth());
  const std::size_t whole = bits / 8;
  const int rest = static_cast<int>(bits % 8);
  for (int y = 0; y < qt.height(); ++y) {
    const uchar* a = qt.constScanLine(y);
    const uchar* b = mine.constScanLine(y);
    if (std::memcmp(a, b, whole) != 0) std::abort();
    if (rest != 0 && ((a[whole] ^ b[whole]) & (0xff << (8 - rest)) & 0xff) != 0) std::abort();
  }
  return 0;
}
