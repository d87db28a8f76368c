// Starting the band threads when memory runs out: a thread that cannot be had
// leaves its bands to the threads there are, and the caller's call returns
// with every band done, rather than the program ending on threads left
// running.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pictures/band_painting.h"
#include "tests/support/failing_allocation.h"

namespace {

TEST(BandThreadsMemory, EveryFailedAllocationLeavesEveryBandDoneOnce) {
  constexpr int kHeight = 997;
  for (long n = 0;; ++n) {
    std::vector<int> done(kHeight, 0);  // rows of one band are only touched by its thread
    gAllocations = 0;
    gFailAt = n;
    try {
      platform::ForEachBand(kHeight, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) ++done[static_cast<std::size_t>(y)];
      });
    } catch (const std::exception& e) {
      gFailAt = -1;
      FAIL() << "allocation " << n << ": " << e.what();
    }
    const bool fired = gFailAt.load() < 0;
    gFailAt = -1;
    for (int y = 0; y < kHeight; ++y)
      ASSERT_EQ(done[static_cast<std::size_t>(y)], 1) << "allocation " << n << ", row " << y;
    if (!fired) break;
  }
}

}  // namespace
