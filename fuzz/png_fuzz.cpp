// Fuzzes our PNG reader against Qt's. Byte 0 picks how the
// work is divided (bits 0-1: threads besides the caller's, bit 2: a ring of
// a few rows and tiny hand-overs) and whether every chunk's CRC is made right
// first (bit 7), so that the mutations reach the stream and the rows. What
// our reader decodes, Qt's must decode to the same image (format, colour
// table, resolution, colour space, texts, offset and pixel bytes); what it
// leaves, it must leave without a crash or a hang. But for 16-bit RGB with a
// transparent colour, which Qt's reader gets wrong: that image must be Qt's
// of the file without its tRNS chunk, the pixels of the transparent colour of
// alpha 0.
#include <zlib.h>

#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/pictures/png_reading.h"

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

// The file `png` (one our reader took) without its tRNS chunk, whose data
// goes to `key`.
std::string WithoutTransparency(const std::string& png, std::string& key) {
  const auto* p = reinterpret_cast<const unsigned char*>(png.data());
  std::string out = png.substr(0, 8);
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::size_t whole = 12 + std::size_t{BigEndian(p + pos)};
    if (png.compare(pos + 4, 4, "tRNS") == 0) {
      key = png.substr(pos + 8, whole - 12);
    } else {
      out += png.substr(pos, whole);
    }
    pos += whole;
  }
  return out;
}

// Our image of 16-bit RGB with a transparent colour, against Qt's of the
// file without it (RGBX64).
void CheckKeyedRgb16(const std::string& png, const QImage& mine) {
  std::string key;
  const std::string plain = WithoutTransparency(png, key);
  const QImage qt = QImage::fromData(QByteArray(plain.data(), static_cast<qsizetype>(plain.size())), "PNG");
  if (key.size() != 6 || qt.isNull() || qt.format() != QImage::Format_RGBX64 ||
      mine.format() != QImage::Format_RGBA64 || qt.size() != mine.size() || !mine.colorTable().isEmpty() ||
      qt.dotsPerMeterX() != mine.dotsPerMeterX() || qt.dotsPerMeterY() != mine.dotsPerMeterY() ||
      qt.colorSpace() != mine.colorSpace() || qt.text() != mine.text() || qt.offset() != mine.offset())
    std::abort();
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const std::uint16_t colour[3] = {static_cast<std::uint16_t>(k[0] << 8 | k[1]),
                                   static_cast<std::uint16_t>(k[2] << 8 | k[3]),
                                   static_cast<std::uint16_t>(k[4] << 8 | k[5])};
  for (int y = 0; y < qt.height(); ++y) {
    const auto* a = reinterpret_cast<const std::uint16_t*>(qt.constScanLine(y));
    const auto* b = reinterpret_cast<const std::uint16_t*>(mine.constScanLine(y));
    for (int x = 0; x < qt.width(); ++x, a += 4, b += 4) {
      const bool clear = a[0] == colour[0] && a[1] == colour[1] && a[2] == colour[2];
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || b[3] != (clear ? 0 : 0xffff)) std::abort();
    }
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
  // The header's depth and colour type: 16-bit RGB, here with a transparent colour.
  if (png[24] == 16 && png[25] == 2 && mine.format() == QImage::Format_RGBA64) {
    CheckKeyedRgb16(png, mine);
    return 0;
  }
  const QImage qt = QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
  if (qt.isNull() || qt.format() != mine.format() || qt.size() != mine.size() || qt.colorTable() != mine.colorTable() ||
      qt.dotsPerMeterX() != mine.dotsPerMeterX() || qt.dotsPerMeterY() != mine.dotsPerMeterY() ||
      qt.colorSpace() != mine.colorSpace() || qt.text() != mine.text() || qt.offset() != mine.offset())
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
