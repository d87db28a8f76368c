// Writes the PNG fuzz seeds into the folder given as the only argument:
// pictures as Qt's writer makes them (RGB and RGBA, one pixel and a drawing
// whose rows take every filter), each behind a byte for every way of
// dividing the work.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
    for (const QSize size : {QSize(1, 1), QSize(23, 17), QSize(64, 48)}) {
      QImage picture(size, format);
      picture.fill(QColor(235, 230, 210, 180));
      QPainter p(&picture);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(120, 60, 30, 90), 3));
      for (int k = 0; k < 8; ++k) p.drawLine(k * 9, 0, size.width() - k * 5, size.height());
      p.end();
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      if (!picture.save(&buffer, "PNG")) return 1;
      for (const char how : {'\x00', '\x83', '\x86'}) {
        std::ofstream(folder / ("png_" + std::to_string(++n)), std::ios::binary)
            << how << std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      }
    }
  }
  return 0;
}
