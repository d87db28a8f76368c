// Writes the PNG fuzz seeds into the folder given as the only argument:
// pictures as Qt's writer makes them (RGB, RGBA, palette of 8 and 1 bits, a
// palette with alphas, grey of 8 and 16 bits, RGB(A) of 16 bits; one pixel
// and a drawing whose rows take every filter), and the kinds Qt does not
// write made here (grey of 2 and 4 bits, grey and alpha, a transparent grey
// or colour, of 8 or 16 bits, palettes of 2 and 4 bits), and files with the
// ancillary chunks tools write besides the pixels, each behind a byte for
// every way of dividing the work.
#include <zlib.h>

#include <QBuffer>
#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/png_claiming.h"

namespace {

using test_support::BigEndian32;
using test_support::PngChunk;

// A PNG of 13 x 7 pixels of the colour type and depth given, its rows of
// varied bytes, unfiltered, with `chunks` before the image data and `after`
// after it.
std::string Made(int colour, int depth, const std::string& chunks, const std::string& after = "") {
  const int channels = colour == 6 ? 4 : colour == 2 ? 3 : colour == 4 ? 2 : 1;
  const std::size_t rowBytes = (13u * static_cast<unsigned>(channels * depth) + 7) / 8;
  std::string rows;
  for (int y = 0; y < 7; ++y) {
    rows += '\0';
    for (std::size_t x = 0; x < rowBytes; ++x) rows += static_cast<char>(x * 29 + static_cast<std::size_t>(y) * 53);
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string stream(size, '\0');
  compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  stream.resize(size);
  const std::string header =
      BigEndian32(13) + BigEndian32(7) + std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + chunks + PngChunk("IDAT", stream) + after +
         PngChunk("IEND", "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder = argv[1];
  int n = 0;
  const auto write = [&](const std::string& png) {
    for (const char how : {'\x00', '\x83', '\x86'})
      std::ofstream(folder / ("png_" + std::to_string(++n)), std::ios::binary) << how << png;
  };
  for (const QSize size : {QSize(1, 1), QSize(23, 17), QSize(64, 48)}) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(QColor(235, 230, 210, 180));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 60, 30, 90), 3));
    for (int k = 0; k < 8; ++k) p.drawLine(k * 9, 0, size.width() - k * 5, size.height());
    p.end();
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    for (const QImage& kind :
         {opaque, picture, opaque.convertToFormat(QImage::Format_Indexed8),
          picture.convertToFormat(QImage::Format_Indexed8), opaque.convertToFormat(QImage::Format_Mono),
          opaque.convertToFormat(QImage::Format_Grayscale8), opaque.convertToFormat(QImage::Format_Grayscale16),
          opaque.convertToFormat(QImage::Format_RGBX64), picture.convertToFormat(QImage::Format_RGBA64)}) {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      if (!kind.save(&buffer, "PNG")) return 1;
      write(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
  }
  const std::string palette = PngChunk("PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9));
  const std::string alphas = PngChunk("tRNS", std::string("\0\x80", 2));
  write(Made(0, 2, ""));
  write(Made(0, 4, PngChunk("tRNS", std::string("\0\x9", 2))));
  write(Made(0, 8, PngChunk("tRNS", std::string("\0\x35", 2))));
  write(Made(0, 16, PngChunk("tRNS", std::string("\0\x35", 2))));
  write(Made(4, 8, ""));
  write(Made(4, 16, ""));
  write(Made(2, 8, PngChunk("tRNS", std::string("\0\0\0\x1d\0\x3a", 6))));
  write(Made(2, 16, PngChunk("tRNS", std::string("\0\x1d\x3a\x57\x74\x91", 6))));
  write(Made(3, 2, palette + alphas));
  write(Made(3, 4, palette));
  // The chunks tools write besides the pixels, read past: ImageMagick's
  // (gamma, chromaticities, background, time; texts after the image data),
  // an image editor's (an ICC profile, its resolution and a comment), sRGB,
  // compressed and international texts, and a chunk of no known name.
  const auto text = [](const char* key, const char* value) {
    return PngChunk("tEXt", key + std::string(1, '\0') + value);
  };
  const auto deflated = [](const QByteArray& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
  };
  const std::string imageMagick =
      PngChunk("gAMA", BigEndian32(45455)) +
      PngChunk("cHRM", BigEndian32(31270) + BigEndian32(32900) + BigEndian32(64000) + BigEndian32(33000) +
                           BigEndian32(30000) + BigEndian32(60000) + BigEndian32(15000) + BigEndian32(6000));
  const std::string time = PngChunk("tIME", std::string("\x07\xea\x0c\x0e\x0e\x0d\x1b", 7));
  const std::string dates = text("date:create", "2026-12-14T14:13:27+00:00") + text("date:modify", "2026-12-14");
  const std::string profile =
      PngChunk("iCCP", std::string("ICC profile\0\0", 13) + deflated(QColorSpace(QColorSpace::SRgb).iccProfile()));
  write(Made(2, 8, imageMagick + PngChunk("bKGD", std::string("\0\xff\0\xff\0\xff", 6)) + time, dates));
  write(Made(3, 4, imageMagick + palette + PngChunk("bKGD", std::string(1, '\0')) + time, dates));
  write(Made(0, 16, profile + PngChunk("pHYs", BigEndian32(2835) + BigEndian32(2835) + '\1') + text("Comment", "x")));
  write(Made(2, 16, PngChunk("sRGB", std::string(1, '\0')) + PngChunk("tRNS", std::string("\0\x1d\x3a\x57\x74\x91", 6)),
             PngChunk("zTXt", "Description" + std::string(2, '\0') + deflated("a plan")) +
                 PngChunk("iTXt", "Title" + std::string("\0\0\0ja\0\0", 7) + "地図") + PngChunk("vpAg", "x")));
  return 0;
}
