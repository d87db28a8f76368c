/*
 * Tests starting, waiting for and detaching child programs, raising windows by title, and the
 * scripted ProcessesS double that records calls instead of running anything. StartProcess returns
 * an id that WaitForProcess turns into an exit code. StartDetached returns an id that is never
 * waited for. The GUI application is created once per suite because the wait must keep the event
 * loop running.
 */
#include "platform/services/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files/files.h"
#include "tests/support/gui_application.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::EnsureGuiApplication(); }
  test_support::TempFolder temp_;
  const fs::path dir_ = temp_.Path();
};

// Arguments arrive one by one, as given: spaces, quotes and shell characters
// are never interpreted.
TEST_F(ProcessTest, ArgumentsReachTheProgramUnchangedAndTheWaitKeepsEventsRunning) {
  // Holds quotes, a non-ASCII folder name with a space, a semicolon, command substitution,
  // backticks and a trailing backslash. If any layer reinterpreted it, the printed text would
  // differ, or x would be created.
  const std::string tricky = "\"" + (dir_ / "データ 名").string() + "\" ; $(touch x) `y` 'z' \\";
  const fs::path out = dir_ / "args.txt";
  // "sh" fills $0, so tricky is $1, the empty string is $2 and out is $3. The 0.3s sleep gives the
  // 50ms timer time to fire during the wait.
  const std::int64_t id = StartProcess(
      "/bin/sh", {"-c", "sleep 0.3; printf '%s|%s' \"$1\" \"$2\" > \"$3\"; exit 7", "sh", tricky, "", out});
  EXPECT_GT(id, 0);
  bool ticked = false;
  QTimer::singleShot(50, [&] { ticked = true; });
  EXPECT_EQ(WaitForProcess(id, 10ms), 7);
  EXPECT_TRUE(ticked) << "the event loop ran while waiting";
  // The trailing "|" with nothing after it proves the empty argument was passed, not dropped.
  EXPECT_EQ(ReadWholeFile(out), tricky + "|");
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(ProcessTest, FailuresAreReported) {
  const fs::path notExecutable = dir_ / "Tessaro.sh";
  AtomicWriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
  // A missing file, a script the test treats as not executable, and a directory must each fail in
  // both start forms.
  for (const fs::path& program : {dir_ / "Tessaro", notExecutable, dir_}) {
    SCOPED_TRACE(program.string());
    EXPECT_THROW(StartProcess(program, {"a"}), ProcessError);
    EXPECT_THROW(StartDetached(program, {"a"}), ProcessError);
  }
  // Zero is never a valid id.
  EXPECT_THROW(WaitForProcess(0), ProcessError);
  EXPECT_THROW(WaitForProcess(::getpid()), ProcessError) << "not a child";
  const std::int64_t id = StartProcess("/bin/sh", {"-c", "kill -9 $$"});
  // A child killed by signal 9 is reported as 128 + 9 = 137.
  EXPECT_EQ(WaitForProcess(id, 1ms), 128 + 9);
}

TEST_F(ProcessTest, DetachedProgramRunsOnItsOwn) {
  const fs::path out = dir_ / "done.txt";
  const std::int64_t id = StartDetached("/bin/sh", {"-c", "printf ok > \"$1\"", "sh", out.string()});
  EXPECT_GT(id, 0);
  // Nothing waits for the detached child, so this polls up to 5s for the file to appear, then up
  // to 1s more for printf to fill it.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
  for (int i = 0; i < 100 && fs::file_size(out) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ReadWholeFile(out), "ok");
}

TEST_F(ProcessTest, RaisingAWindowThatDoesNotExistSaysSo) {
  // Adding this process id keeps the title from matching a real window.
  EXPECT_FALSE(RaiseWindowByTitle("避難シミュレーション " + std::to_string(::getpid())));
}

// The tests' form records what a window starts, answers waits with queued exit
// codes and refuses what the real one refuses.
TEST(ScriptedProcesses, RecordsStartsAndAnswersWaits) {
  ScriptedProcesses processes;
  // One code is queued. The first Wait to run, on second, takes it, so first falls back to 0.
  processes.ExitCode(3);
  const std::int64_t first = processes.Start("/opt/varmo/Tessaro", {"データ 名", ""});
  const std::int64_t second = processes.Start("/opt/varmo/Tessaro", {});
  const std::int64_t detached = processes.StartDetached("/opt/varmo/Varmo", {"初期状態/データ作成状況.csv"});
  EXPECT_EQ(processes.Wait(second), 3);
  EXPECT_EQ(processes.Wait(first), 0) << "no code queued";
  EXPECT_THROW(processes.Wait(first), ProcessError) << "already waited for";
  EXPECT_THROW(processes.Wait(detached), ProcessError) << "not a child";
  // 99 was never handed out.
  EXPECT_THROW(processes.Wait(99), ProcessError);
  processes.FailNextStart();
  EXPECT_THROW(processes.Start("/opt/varmo/missing", {}), ProcessError);
  // The failed start is absent: only three starts are recorded. The third field marks detached
  // starts.
  EXPECT_EQ(processes.Starts(), (std::vector<ScriptedProcesses::Started>{
                                    {"/opt/varmo/Tessaro", {"データ 名", ""}, false, true},
                                    {"/opt/varmo/Tessaro", {}, false, true},
                                    {"/opt/varmo/Varmo", {"初期状態/データ作成状況.csv"}, true, false}}));
  EXPECT_FALSE(processes.RaiseWindow("避難シミュレーション"));
  processes.raiseFinds = true;
  EXPECT_TRUE(processes.RaiseWindow("データ作成"));
  // Titles are recorded whether or not a window was found.
  EXPECT_EQ(processes.Raised(), (std::vector<std::string>{"避難シミュレーション", "データ作成"}));
}

}  // namespace
}  // namespace platform
