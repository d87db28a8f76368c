// The bitmap of a large background is converted in bands on several threads.
// Running out of memory while those threads are started leaves the rest of
// the rows to the threads there are, the caller's among them: the bitmap
// comes out whole and the same, or the failure reaches the caller as an
// exception, never ending the program with threads still running.
#include <gtest/gtest.h>

#include <QImage>
#include <new>
#include <string>

#include "petri/net_save.h"
#include "tests/support/failing_allocation.h"

namespace {

TEST(BitmapMemory, FailedAllocationsWhileTheBandsStartGiveTheSameBytes) {
  // Large enough to be converted in bands of rows.
  QImage picture(2048, 2100, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) row[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
  }
  const std::string expected = petri::BitmapBytes(picture);
  ASSERT_FALSE(expected.empty());

  int mended = 0;  // allocations that failed and still gave the whole bitmap
  for (long n = 0;; ++n) {
    std::string bytes;
    bool threw = false;
    gAllocations = 0;
    gFailAt = n;
    try {
      bytes = petri::BitmapBytes(picture);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool fired = gFailAt.load() < 0;
    gFailAt = -1;
    if (!threw) {
      EXPECT_TRUE(bytes == expected) << "allocation " << n;
    }
    if (!fired) break;
    if (!threw) ++mended;
  }
  EXPECT_GT(mended, 0);
}

}  // namespace
