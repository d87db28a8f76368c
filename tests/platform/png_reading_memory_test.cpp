// Running out of memory anywhere in the PNG reader, on the caller's thread or
// a worker's: the reader gives the whole image or a null one (the file then
// goes to Qt's reader), never a broken image or an ended program.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <string>

#include "platform/pictures/picture_headers.h"
#include "platform/pictures/png_reading.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/gui_application.h"
#include "tests/support/png_claiming.h"

namespace {

TEST(PngReadingMemory, EveryFailedAllocationGivesTheImageOrNone) {
  test_support::EnsureGuiApplication();
  QImage picture(97, 61, QImage::Format_RGB32);
  picture.fill(QColor(235, 230, 210));
  QPainter p(&picture);
  p.setPen(QPen(QColor(120, 60, 30), 3));
  for (int k = 0; k < 12; ++k) p.drawLine(k * 8, 0, 96 - k * 5, 60);
  p.end();
  // RGB, and a palette picture, whose colour table is allocated too.
  for (const QImage& kind : {picture, picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)}) {
    SCOPED_TRACE(kind.format());
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(kind.save(&buffer, "PNG"));
    const std::string bytes(data.constData(), static_cast<std::size_t>(data.size()));
    const platform::PngReadingTuning tuning{3, 1, 1, 7};  // workers, a ring of 2 rows, many claims
    const QImage whole = platform::DecodePlainPng(bytes, std::uint64_t{1} << 30, tuning);
    ASSERT_FALSE(whole.isNull());
    ASSERT_EQ(whole.format(), kind.format());
    int failed = 0;
    for (long n = 0;; ++n) {
      gAllocations = 0;
      gFailAt = n;
      QImage image;
      try {
        image = platform::DecodePlainPng(bytes, std::uint64_t{1} << 30, tuning);
      } catch (const std::exception& e) {
        gFailAt = -1;
        FAIL() << "allocation " << n << ": " << e.what();
      }
      const bool fired = gFailAt.load() < 0;
      gFailAt = -1;
      if (image.isNull()) {
        ++failed;
      } else {
        EXPECT_TRUE(image == whole) << "allocation " << n;
      }
      if (!fired) break;
    }
    EXPECT_GT(failed, 0);
  }
}

// A small opaque picture, and the PNG Qt's writer makes of it.
QImage SmallPicture() {
  QImage picture(97, 61, QImage::Format_RGB32);
  picture.fill(QColor(235, 230, 210));
  return picture;
}
std::string PngOf(const QImage& picture) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(picture.save(&buffer, "PNG"));
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// The chunks read past that Qt's reader is not handed (one of no known name,
// EXIF, a text past libpng's bound) are never copied: no allocation of a
// megabyte or more is made for a small picture that holds them.
TEST(PngReadingMemory, AChunkReadPastIsNotCopied) {
  test_support::EnsureGuiApplication();
  const QImage picture = SmallPicture();
  std::string bytes = PngOf(picture);
  const std::size_t idat = bytes.find("IDAT") - 4;
  using test_support::PngChunk;
  bytes.insert(idat, PngChunk("abCd", std::string(20'000'000, 'a')) +
                         PngChunk("eXIf", "MM" + std::string(20'000'000, '\0')) +
                         PngChunk("tEXt", "Huge" + std::string(9'000'000, 'x')) + PngChunk("tEXt", "Title\0plan"));
  gAllocations = 0;
  gFailFrom = std::size_t{1} << 20;
  gFailAt = 0;
  const QImage image = platform::DecodePlainPng(bytes, std::uint64_t{1} << 30);
  gFailAt = -1;
  gFailFrom = 0;
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.textKeys(), QStringList{"Title"});
}

// Image data in many empty chunks, as a file made to cost more than its
// pixels has them: neither the walk nor the reader lists a chunk that holds
// nothing, so no allocation of a megabyte or more is made for a small picture
// of 200,000 of them (a list of them would grow past the file's own size).
TEST(PngReadingMemory, EmptyImageDataChunksAreNotListed) {
  test_support::EnsureGuiApplication();
  const QImage picture = SmallPicture();
  std::string bytes = PngOf(picture);
  const std::size_t idat = bytes.find("IDAT") - 4;
  const std::size_t idatLength =
      static_cast<unsigned char>(bytes[idat]) << 24 | static_cast<unsigned char>(bytes[idat + 1]) << 16 |
      static_cast<unsigned char>(bytes[idat + 2]) << 8 | static_cast<unsigned char>(bytes[idat + 3]);
  std::string empties;
  const std::string empty = test_support::PngChunk("IDAT", "");
  for (int i = 0; i < 200'000; ++i) empties += empty;
  bytes.insert(idat + 12 + idatLength, empties);
  gAllocations = 0;
  gFailFrom = std::size_t{1} << 20;
  gFailAt = 0;
  const platform::PictureFault fault = platform::WalkPicture(bytes).fault;
  const QImage image = platform::DecodePlainPng(bytes, std::uint64_t{1} << 30);
  gFailAt = -1;
  gFailFrom = 0;
  EXPECT_EQ(fault, platform::PictureFault::kNone);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(5, 5), picture.pixel(5, 5));
}

}  // namespace
