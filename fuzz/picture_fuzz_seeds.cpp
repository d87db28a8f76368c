// Writes the seeds of picture_fuzz into the folder given as the only argument:
// JPEG files (baseline, progressive, and with a stray byte after its first
// marker), PNG files (RGB and palette) and BMP files (24 and 8 bits) as Qt
// writes them, run-length coded BMPs (with and without a move) and a GIF made
// here, each whole and cut at half its bytes.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder = argv[1];
  int n = 0;
  const auto write = [&](const std::string& bytes) {
    std::ofstream(folder / ("picture_" + std::to_string(++n)), std::ios::binary) << bytes;
    std::ofstream(folder / ("picture_" + std::to_string(++n)), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  };
  QImage picture(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xff));
  const auto saved = [&](const QImage& image, const char* format, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) std::exit(1);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  };
  write(saved(picture, "JPEG", false));
  write(saved(picture, "JPEG", true));
  // A byte no marker after the start-of-image marker, which the decoder skips.
  const std::string jpeg = saved(picture, "JPEG", false);
  write(jpeg.substr(0, 2) + 'x' + jpeg.substr(2));
  write(saved(picture, "PNG", false));
  write(saved(picture.convertToFormat(QImage::Format_Indexed8), "PNG", false));
  write(saved(picture, "BMP", false));
  write(saved(picture.convertToFormat(QImage::Format_Indexed8), "BMP", false));
  // 4 x 2 pixels of 8 bits, run-length coded: a run, pixels as they are, a
  // move, the ends of the rows and of the bitmap.
  const std::string runs("\x02\x01\x00\x02\x03\x02\x00\x00\x00\x02\x01\x00\x00\x00\x00\x01", 16);
  const auto little = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  write("BM" + little(14 + 40 + 16 + 16) + little(0) + little(14 + 40 + 16) + little(40) + little(4) + little(2) +
        std::string("\x01\x00\x08\x00", 4) + little(1) + little(16) + little(2835) + little(2835) + little(4) +
        little(4) + std::string(16, '\x7f') + runs);
  // The same with a move of one right and one down in place of its first
  // row's end.
  const std::string moves("\x02\x01\x00\x02\x01\x01\x01\x03\x00\x00\x00\x01", 12);
  write("BM" + little(14 + 40 + 16 + 12) + little(0) + little(14 + 40 + 16) + little(40) + little(4) + little(2) +
        std::string("\x01\x00\x08\x00", 4) + little(1) + little(12) + little(2835) + little(2835) + little(4) +
        little(4) + std::string(16, '\x7f') + moves);
  // A GIF of 2 x 2 pixels with a comment before its image.
  static const char kGif[] =
      "GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
      "\x21\xfe\x03"
      "abc\x00"
      "\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x84\x1d\x05\x00\x3b";
  write(std::string(kGif, sizeof kGif - 1));
  return 0;
}
