// A load that runs out of memory ends as a failed load with its message, never
// as an exception out of the loader: one allocation made to fail at a time,
// and real address-space limits in a child process (which AddressSanitizer's
// shadow memory does not allow).
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

#include "common/geometry.h"
#include "simulator/scenario/loader.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/sanitizer.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;

// The small district on a mesh of cols × rows cells (the extra cells open "N"),
// so that its cell tables take some megabytes. Unused where the test skips
// itself under AddressSanitizer.
[[maybe_unused]] common::DistrictTables LargeDistrict(int cols, int rows) {
  common::DistrictTables t = sim_fixture::SmallDistrict();
  const common::DistrictTables small = t;
  t.MeshColumns = cols;
  t.MeshRows = rows;
  t.MeshClass.Resize(cols, rows, "N");
  t.MeshCoverage.Resize(cols, rows, 0.0);
  t.MeshRateA.Resize(cols, rows, 0.0);
  t.MeshRateB.Resize(cols, rows, 0.0);
  t.MeshRateC.Resize(cols, rows, 0.0);
  common::SizeTable(t.MeshBlocks, static_cast<std::size_t>(cols) * rows, common::CellBlockSlots{});
  for (int i = 1; i <= small.MeshColumns; ++i)
    for (int j = 1; j <= small.MeshRows; ++j) {
      t.MeshClass(i, j) = small.MeshClass(i, j);
      t.MeshCoverage(i, j) = small.MeshCoverage(i, j);
      t.MeshRateA(i, j) = small.MeshRateA(i, j);
      t.MeshRateB(i, j) = small.MeshRateB(i, j);
      t.MeshRateC(i, j) = small.MeshRateC(i, j);
      t.MeshBlocks[common::CellNo(i, j, rows)] = small.MeshBlocks[common::CellNo(i, j, small.MeshRows)];
    }
  return t;
}

// Answers every message with OK and keeps nothing (a message may come up while
// memory is short).
class QuietPrompter : public platform::Prompter {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon, const std::string&) override {
    return platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

// Address space in use by this process, in bytes.
std::size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Loads `status` under address-space limits above what the process uses.
// Exit codes: 0 when every load returned, the small limits with a failure and
// the last one with success; 2 when std::bad_alloc escaped the
// loader, 3 for any other exception, 4 when the limits did not bite, 5 when
// the load fails without a limit.
[[maybe_unused]] int LoadUnderLimits(const fs::path& status) {
  QuietPrompter prompter;
  // Fixed mmap threshold: big tables come and go as mappings, so the space in
  // use after a load is back where it was. One arena: the threads a load parses
  // on would otherwise each keep a heap of their own, space a later load can
  // use without asking for more.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_ARENA_MAX, 1);
  {
    Model warm;  // a first load outside any limit brings in the text codecs
    if (!LoadDataFolder(warm, status, prompter).Succeeded()) return 5;
  }
  malloc_trim(0);
  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  const std::size_t used = AddressSpaceInUse();
  // Limits rising in steps of 128 KB from 1 MB until a load succeeds: the
  // loads just below that limit run out at the last allocations of a load,
  // those below them at earlier ones.
  int failed = 0, succeeded = 0;
  for (std::size_t extra = 1024 * 1024; succeeded == 0 && extra <= 1024u * 1024 * 1024; extra += 128 * 1024) {
    rlimit limit = old;
    limit.rlim_cur = used + extra;
    if (old.rlim_max != RLIM_INFINITY && limit.rlim_cur > old.rlim_max) limit.rlim_cur = old.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
    try {
      Model model;
      const LoadResult result = LoadDataFolder(model, status, prompter);
      (result.Succeeded() ? succeeded : failed) += 1;
    } catch (const std::bad_alloc&) {
      return 2;
    } catch (...) {
      return 3;
    }
    setrlimit(RLIMIT_AS, &old);
    malloc_trim(0);
  }
  return failed > 0 && succeeded > 0 ? 0 : 4;
}

TEST(LoaderMemory, RunningOutOfMemoryIsAFailedLoad) {
#ifdef VARMO_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "address-space limits do not work under a sanitizer";
#else
  // The child is this test again in a fresh process: run whole, the test
  // program holds the heaps and cached thread stacks of earlier tests, room the
  // loads could use without asking for more, so no limit would bite.
  static constexpr const char* kChildStatus = "VARMO_LOADER_LIMITS_STATUS";
  if (const char* childStatus = std::getenv(kChildStatus)) {
    int code = 6;
    try {
      code = LoadUnderLimits(childStatus);
    } catch (...) {
    }
    _exit(code);
  }
  sim_fixture::TempFolder folder;
  sim_fixture::StateFolderBuilder builder(folder.Path());
  builder.Tables = LargeDistrict(300, 300);
  const fs::path status = builder.Write();
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::setenv(kChildStatus, status.c_str(), 1);
    ::execl("/proc/self/exe", "simulator_tests", "--gtest_filter=LoaderMemory.RunningOutOfMemoryIsAFailedLoad",
            static_cast<char*>(nullptr));
    _exit(7);
  }
  int wait = 0;
  ASSERT_EQ(waitpid(child, &wait, 0), child);
  ASSERT_TRUE(WIFEXITED(wait)) << "the child ended by signal " << (WIFSIGNALED(wait) ? WTERMSIG(wait) : 0);
  EXPECT_EQ(WEXITSTATUS(wait), 0)
      << "2: std::bad_alloc escaped the loader; 4: no limit made a load fail; 7: the child could not start";
#endif
}

TEST(LoaderMemory, AFailedAllocationAnywhereIsAFailedLoad) {
  sim_fixture::TempFolder folder;
  sim_fixture::StateFolderBuilder builder(folder.Path());
  const fs::path status = builder.Write();
  QuietPrompter prompter;
  // Count the allocations of one load: arm with a number no load reaches.
  gAllocations = 0;
  gFailAt = 1L << 40;
  {
    Model model;
    ASSERT_TRUE(LoadDataFolder(model, status, prompter).Succeeded());
  }
  const long total = gAllocations.load();
  gFailAt = -1;
  ASSERT_GT(total, 100);
  int outOfMemory = 0;
  for (long n = 0; n < total; ++n) {
    SCOPED_TRACE(n);
    Model model;
    model.DataName = "前のデータ";
    LoadResult result;
    gAllocations = 0;
    gFailAt = n;
    try {
      result = LoadDataFolder(model, status, prompter);
    } catch (const std::bad_alloc&) {
      gFailAt = -1;
      ADD_FAILURE() << "std::bad_alloc escaped the loader";
      continue;
    }
    gFailAt = -1;
    if (result.Code == kLoadOutOfMemory) ++outOfMemory;
    if (!result.Succeeded()) {
      EXPECT_EQ(model.DataName, "前のデータ") << "a failed load leaves the model as it was";
      EXPECT_FALSE(model.HasData);
    }
  }
  EXPECT_GT(outOfMemory, 0) << "some allocations fail outside the file readers";
}

TEST(LoaderMemory, OutOfMemoryMessage) {
  Model m;
  const std::string text = LoadFailureMessage(kLoadOutOfMemory, m, {}, {}, fs::path("/data/A/初期状態"));
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "　データを読み込むためのメモリが足りません！　エラー12");
  EXPECT_NE(text.find("/data/A/初期状態"), std::string::npos);
  EXPECT_FALSE(LoadSucceeded(kLoadOutOfMemory));
}

}  // namespace
}  // namespace simulator
