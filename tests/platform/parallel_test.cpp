#include "platform/system/parallel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/number.h"

namespace {

using platform::RunTogether;
using platform::StartTask;
using platform::WorkThreads;

// Counts the parts running at once and keeps the most seen.
struct AtOnce {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  void Enter() {
    const int n = ++now;
    int seen = most.load();
    while (n > seen && !most.compare_exchange_weak(seen, n)) {
    }
  }
  void Leave() { --now; }
};

TEST(RunTogether, EveryPartRunsOnceOnAtMostTheWorkThreadsHoweverTheCallsNest) {
  struct Case {
    std::size_t outer, inner;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 3}, Case{static_cast<std::size_t>(WorkThreads()), 5},
                       Case{40, 1}, Case{6, 40}}) {
    std::vector<std::atomic<int>> done(c.outer * (c.inner + 1));
    AtOnce atOnce;
    RunTogether(c.outer, [&](std::size_t k) {
      atOnce.Enter();
      ++done[k * (c.inner + 1)];
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      atOnce.Leave();  // the part's own thread runs the inner parts it takes
      RunTogether(c.inner, [&](std::size_t n) {
        atOnce.Enter();
        ++done[k * (c.inner + 1) + 1 + n];
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        atOnce.Leave();
      });
    });
    for (std::size_t k = 0; k < done.size(); ++k)
      EXPECT_EQ(done[k].load(), 1) << c.outer << "x" << c.inner << ": " << k;
    EXPECT_LE(atOnce.most.load(), WorkThreads()) << c.outer << "x" << c.inner;
  }
}

TEST(RunTogether, EveryPartRunsToItsEndThenTheLowestFailingPartsExceptionIsRethrown) {
  constexpr std::size_t kParts = 24;
  std::vector<std::atomic<int>> done(kParts);
  try {
    RunTogether(kParts, [&](std::size_t k) {
      ++done[k];
      if (k % 5 == 3) throw std::runtime_error("part " + std::to_string(k));
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 3");
  }
  for (std::size_t k = 0; k < kParts; ++k) EXPECT_EQ(done[k].load(), 1) << k;
}

// A child made by fork() has none of the work threads: it does every part
// itself instead of handing parts to threads that are not there.
TEST(RunTogether, AChildMadeByForkDoesItsPartsItself) {
  RunTogether(static_cast<std::size_t>(WorkThreads()), [](std::size_t) {});  // the threads are started
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a child that hangs ends
    std::atomic<int> done{0};
    RunTogether(16, [&](std::size_t) { ++done; });
    ::_exit(done == 16 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StartTask, GivesTheResultOrTheExceptionOfItsWork) {
  platform::Task<std::string> text = StartTask([] { return std::string("done"); });
  platform::Task<int> failing = StartTask([]() -> int { throw std::runtime_error("no"); });
  EXPECT_EQ(text.Get(), "done");
  EXPECT_FALSE(text.Valid());
  EXPECT_THROW(failing.Get(), std::runtime_error);
}

// With every work thread busy, a task waited for is done by its waiter, and
// one dropped before any thread began it is never done.
TEST(StartTask, ATaskNoThreadBeganIsDoneByItsWaiterOrDroppedUndone) {
  const int threads = WorkThreads() - 1;
  if (threads < 1) GTEST_SKIP() << "one core: every task is done by its waiter";
  std::atomic<bool> release{false};
  std::atomic<int> busy{0};
  std::vector<platform::Task<void>> blockers;
  for (int k = 0; k < threads; ++k) {
    blockers.push_back(StartTask([&] {
      ++busy;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (busy < threads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(busy.load(), threads);

  std::atomic<bool> droppedRan{false};
  {
    platform::Task<void> dropped = StartTask([&] { droppedRan = true; });
  }
  platform::Task<std::thread::id> waited = StartTask([] { return std::this_thread::get_id(); });
  EXPECT_EQ(waited.Get(), std::this_thread::get_id());

  release = true;
  for (platform::Task<void>& b : blockers) b.Get();
  EXPECT_FALSE(droppedRan.load());
}

// A child made by fork() never waits for the parent's threads: a task done
// before the fork gives its result, one no thread began is done by the
// child's Get(), and one a parent's thread was running throws TaskLost from
// Get() and is dropped without waiting.
TEST(StartTask, AChildMadeByForkNeverWaitsForTheParentsThreads) {
  const int threads = WorkThreads() - 1;
  if (threads < 1) GTEST_SKIP() << "one CPU: no thread set";
  std::atomic<bool> finishedRan{false}, release{false};
  std::atomic<int> busy{0};
  platform::Task<int> finished = StartTask([&] {
    finishedRan = true;
    return 7;
  });
  std::vector<platform::Task<int>> running;
  for (int k = 0; k < threads; ++k) {
    running.push_back(StartTask([&] {
      ++busy;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 1;
    }));
  }
  // Every thread runs a blocker, so the one that ran `finished` is done with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((busy < threads || !finishedRan) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(busy.load(), threads);
  platform::Task<int> queued = StartTask([] { return 5; });  // no thread is free to begin it

  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a child that hangs ends
    int code = 0;
    if (finished.Get() != 7) code |= 1;
    if (queued.Get() != 5) code |= 2;
    running.back() = {};  // dropped without waiting
    if (running.size() > 1) {
      try {
        running.front().Get();
        code |= 4;
      } catch (const platform::TaskLost&) {
      }
    }
    std::atomic<int> parts{0};
    RunTogether(8, [&](std::size_t) { ++parts; });
    if (parts != 8) code |= 8;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the finished task, 2: the queued task, 4: the running task, 8: parts";

  release = true;
  for (platform::Task<int>& task : running) EXPECT_EQ(task.Get(), 1);
  EXPECT_EQ(finished.Get(), 7);
  EXPECT_EQ(queued.Get(), 5);
}

// The thread set takes the CPUs the process may run on, not the machine's:
// run in a fresh process (the set is sized once per process) whose affinity
// is narrowed to one CPU, then two.
TEST(WorkThreads, FollowTheCpusTheProcessMayRunOn) {
  static constexpr const char* kExpected = "VARMO_EXPECTED_WORK_THREADS";
  if (const char* expected = std::getenv(kExpected)) {
    std::mutex lock;
    std::set<std::thread::id> ids;
    RunTogether(64, [&](std::size_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const std::lock_guard hold(lock);
      ids.insert(std::this_thread::get_id());
    });
    const int want = common::ParseWhole32(expected).value_or(-1);
    ::_exit(WorkThreads() == want && static_cast<int>(ids.size()) <= want ? 0 : 1);
  }
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mine)) cpus.push_back(c);
  for (const int n : {1, 2}) {
    if (static_cast<int>(cpus.size()) < n) continue;
    SCOPED_TRACE(n);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int k = 0; k < n; ++k) CPU_SET(cpus[static_cast<std::size_t>(k)], &set);
      if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(3);
      ::setenv(kExpected, std::to_string(n).c_str(), 1);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
      ::execl("/proc/self/exe", "platform_tests", "--gtest_filter=WorkThreads.FollowTheCpusTheProcessMayRunOn",
              static_cast<char*>(nullptr));
      ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the thread set's size, 3: no affinity set, 7: the child did not start";
  }
}

}  // namespace
