// The window-test base itself: what it fails a test on, and its helpers.
#include "tests/support/window_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace test_support {
namespace {

using ::testing::HasSubstr;

// The failures `run` reports, intercepted so this test does not fail by them.
std::vector<std::string> Failures(const std::function<void()>& run) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // run() executes while the scoped reporter is alive, so the failures it raises go into results
    // and not into this test. The inner braces end that interception before the messages are read
    // out.
    run();
  }
  std::vector<std::string> messages;
  // Each entry's message() is the failure text without its file and line, so the cases can match
  // on a substring of it.
  for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

class WindowTestBase : public WindowTest {};

TEST_F(WindowTestBase, FailsOnPromptsAndDialogsTheScriptDidNotExpect) {
  using platform::MsgButtons;
  using platform::MsgIcon;
  using platform::MsgResult;
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* failure;  // nullptr: passes
  };
  // Each case runs with CheckScripts() right after it. That catches both failures raised during
  // the call and expectations left unmet at the end.
  const Case cases[] = {
      {"expected and answered",
       [&] {
         // The expected text is only a part of the shown text, which adds full-width spaces and a
         // question mark around it; the match still answers Yes.
         prompter_.Expect("保存しますか", MsgResult::Yes);
         EXPECT_EQ(services_.prompter.MsgBox("　保存しますか？　", MsgButtons::YesNo, MsgIcon::Question, "確認"),
                   MsgResult::Yes);
       },
       nullptr},
      {"unexpected, swallowed by the window",
       [&] {
         // The catch stands for a window that swallows whatever the unexpected prompt throws. The
         // failure must be recorded all the same.
         try {
           services_.prompter.MsgBox("ファイルが見つかりません", MsgButtons::OK, MsgIcon::Exclamation, "注意！");
         } catch (...) {
         }
       },
       "ファイルが見つかりません"},
      {"expected, never came", [&] { prompter_.Expect("次へ進みますか", MsgResult::Yes); }, "次へ進みますか"},
      {"unexpected file dialog",
       [&] {
         try {
           // The dialog's title is the first field of the request, and it is what the failure
           // message is checked to contain.
           services_.dialogs.OpenFile(platform::OpenFileRequest{"背景画像", "", {}, true});
         } catch (...) {
         }
       },
       "背景画像"},
      {"file dialog expected, never came", [&] { dialogs_.ExpectPickFolder(std::nullopt); }, "never came"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> failures = Failures([&] {
      c.run();
      CheckScripts();
    });
    if (c.failure == nullptr) {
      // gtest evaluates the streamed message only when the check fails, so front() is reached only
      // on a non-empty vector.
      EXPECT_TRUE(failures.empty()) << failures.front();
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_THAT(failures[0], HasSubstr(c.failure));
    }
  }
}

// A window that shows a message box itself, past the prompter, would block the
// test: the box is closed and the test fails instead.
TEST_F(WindowTestBase, AModalWindowPastTheServicesIsClosedAndFails) {
  QMessageBox box;
  box.setWindowTitle("注意！");
  box.setText("直接表示されたメッセージ");
  int result = -1;
  // exec() would wait for a user. The base closes the box and reports it, so exec() returns. The
  // result no longer being -1 proves that it returned.
  const std::vector<std::string> failures = Failures([&] { result = box.exec(); });
  EXPECT_FALSE(box.isVisible());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("QMessageBox \"注意！\": 直接表示されたメッセージ"));
  EXPECT_NE(result, -1);
}

TEST_F(WindowTestBase, RunToEndFiresTheTimerUntilItStopsAndFailsWhenItNeverDoes) {
  QTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 5) timer.stop();
  });
  // RunToEnd returns how many timeouts it fired. The handler stops the timer on the fifth, so the
  // count is 5; a stopped timer gives 0.
  timer.start(60000);
  EXPECT_EQ(RunToEnd(timer), 5);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(RunToEnd(timer), 0) << "a stopped timer does not fire";

  timer.start(60000);
  // With a cap of 100, RunToEnd stops at 100 ticks, returns 100 and reports one failure that names
  // the cap.
  const std::vector<std::string> failures = Failures([&] { EXPECT_EQ(RunToEnd(timer, 100), 100); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("still running after 100 ticks"));
  timer.stop();
}

}  // namespace
}  // namespace test_support
