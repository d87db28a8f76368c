// The step-8 opening under allocation failures: running out of memory anywhere
// while the network is read (the readers, the larger records of the editor,
// the links) is reported like a file that cannot be read and never leaves the
// opening as an exception, which the window would not catch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "road_network/network_edit.h"
#include "store/data_files.h"
#include "tests/support/store_fixture.h"

// One allocation through operator new can be made to fail: the one numbered
// gFailAt (counting from 0 once armed). Everything else allocates as usual.
namespace {
std::atomic<long> gFailAt{-1};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (gFailAt.load() >= 0 && gAllocations.fetch_add(1) == gFailAt.load()) {
    gFailAt = -1;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(OpenNetworkMemory, EveryAllocationThatFailsIsReportedNotThrown) {
  store_fixture::TempDir dir;
  store::DataStore saved = store_fixture::SmallDataSet(dir.Path());
  store_fixture::WriteAll(saved);
  int reported = 0;
  for (long n = 0;; ++n) {
    store::DataStore s;
    s.StatusFilePath = saved.StatusFilePath;
    store::ReadDataFile(s, 0);
    gAllocations = 0;
    gFailAt = n;
    road_network::OpenResult result;
    try {
      result = road_network::OpenNetwork(s);
    } catch (const std::exception& e) {
      gFailAt = -1;
      FAIL() << "allocation " << n << ": " << e.what();
    }
    const bool fired = gFailAt.load() < 0;
    gFailAt = -1;
    if (!fired) {
      EXPECT_FALSE(result.problem) << *result.problem;  // nothing failed: the whole network
      EXPECT_EQ(s.EvacueePointCount, saved.EvacueePointCount);
      break;
    }
    if (result.problem) ++reported;
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
