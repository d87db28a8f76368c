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
#include "tests/support/failing_allocation.h"
#include "tests/support/store_fixture.h"

namespace {

TEST(OpenNetworkMemory, EveryAllocationThatFailsIsReportedNotThrown) {
  store_fixture::TempDir dir;
  store::DataStore saved = store_fixture::SmallDataSet(dir.Path());
  store_fixture::WriteAll(saved);
  int reported = 0;
  for (long n = 0;; ++n) {
    store::DataStore s;
    s.StatusFilePath = saved.StatusFilePath;
    store::ReadDataFile(s, common::DataFileCode::File_Status);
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
