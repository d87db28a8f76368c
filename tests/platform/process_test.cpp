#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "tests/platform/qt_app.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform_test::EnsureApp(); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varmo_process_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Arguments arrive one by one, as given: spaces, quotes and shell characters
// are never interpreted.
TEST_F(ProcessTest, ArgumentsReachTheProgramUnchangedAndTheWaitKeepsEventsRunning) {
  const std::string tricky = "\"" + (dir_ / "データ 名").string() + "\" ; $(touch x) `y` 'z' \\";
  const fs::path out = dir_ / "args.txt";
  const std::int64_t id = StartProcess(
      "/bin/sh", {"-c", "sleep 0.3; printf '%s|%s' \"$1\" \"$2\" > \"$3\"; exit 7", "sh", tricky, "", out});
  EXPECT_GT(id, 0);
  bool ticked = false;
  QTimer::singleShot(50, [&] { ticked = true; });
  EXPECT_EQ(WaitForProcess(id, 10ms), 7);
  EXPECT_TRUE(ticked) << "the event loop ran while waiting";
  EXPECT_EQ(ReadWholeFile(out), tricky + "|");
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(ProcessTest, FailuresAreReported) {
  const fs::path notExecutable = dir_ / "Tessaro.sh";
  AtomicWriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
  for (const fs::path& program : {dir_ / "Tessaro", notExecutable, dir_}) {
    SCOPED_TRACE(program.string());
    EXPECT_THROW(StartProcess(program, {"a"}), ProcessError);
    EXPECT_THROW(StartDetached(program, {"a"}), ProcessError);
  }
  EXPECT_THROW(WaitForProcess(0), ProcessError);
  EXPECT_THROW(WaitForProcess(::getpid()), ProcessError) << "not a child";
  const std::int64_t id = StartProcess("/bin/sh", {"-c", "kill -9 $$"});
  EXPECT_EQ(WaitForProcess(id, 1ms), 128 + 9);
}

TEST_F(ProcessTest, DetachedProgramRunsOnItsOwn) {
  const fs::path out = dir_ / "done.txt";
  const std::int64_t id = StartDetached("/bin/sh", {"-c", "printf ok > \"$1\"", "sh", out.string()});
  EXPECT_GT(id, 0);
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
  for (int i = 0; i < 100 && fs::file_size(out) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ReadWholeFile(out), "ok");
}

TEST_F(ProcessTest, RaisingAWindowThatDoesNotExistSaysSo) {
  EXPECT_FALSE(RaiseWindowByTitle("避難シミュレーション " + std::to_string(::getpid())));
}

}  // namespace
}  // namespace platform
