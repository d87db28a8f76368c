// The bitmap of a large background is converted in bands on several threads.
// Running out of memory anywhere in a conversion, the start of the work
// threads included (the first conversion of the process starts them), leaves
// the rows no thread takes to the caller: the bitmap comes out whole and the
// same, or the failure reaches the caller as an exception, never ending the
// program with threads still running.
#include <gtest/gtest.h>

#include <QImage>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
  // The conversions under failures come first, so that the threads are
  // started under them; each bitmap is compared with the one made after.
  std::vector<std::pair<long, std::size_t>> made;  // allocation number, hash of the bitmap
  int mended = 0;                                  // allocations that failed and still gave the whole bitmap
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
    if (!threw) made.emplace_back(n, std::hash<std::string>{}(bytes));
    if (!fired) break;
    if (!threw) ++mended;
  }
  const std::string expected = petri::BitmapBytes(picture);
  ASSERT_FALSE(expected.empty());
  for (const auto& [n, hash] : made) EXPECT_EQ(hash, std::hash<std::string>{}(expected)) << "allocation " << n;
  EXPECT_GT(mended, 0);
}

}  // namespace
