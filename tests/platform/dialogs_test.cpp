/*
 * Checks how pipe-separated filter text becomes Qt name filters and pattern lists, and how
 * ScriptedFileDialogs answers each prompt from its queue of expected ones, records every request
 * and throws UnexpectedPrompt on a prompt of the wrong kind or past the end of the queue.
 */
#include "platform/services/dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(QtNameFilters, ConvertsThePipeSeparatedFilter) {
  struct Case {
    std::string vb;
    std::vector<std::string> qt;
  };
  const Case cases[] = {
      {"", {}},
      {"CSV ファイル|*.csv", {"CSV ファイル (*.csv)"}},
      {"画像|*.bmp;*.jpg; *.png|すべて|*.*", {"画像 (*.bmp *.jpg *.png)", "すべて (*.*)"}},
      {"何でも|", {"何でも (*)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vb);
    EXPECT_EQ(QtNameFilters(c.vb), c.qt);
  }
  // A name with no pattern after it is refused.
  EXPECT_THROW(QtNameFilters("CSV|*.csv|画像"), std::invalid_argument);
  // The patterns the Qt dialog gives its file list, one list per file type.
  EXPECT_EQ(FilterPatterns("画像|*.bmp;*.jpg; *.png|何でも|"),
            (std::vector<std::vector<std::string>>{{"*.bmp", "*.jpg", "*.png"}, {"*"}}));
}

TEST(ScriptedFileDialogs, AnswersInOrderAndFailsOnSurprises) {
  ScriptedFileDialogs dialogs;
  dialogs.ExpectOpenFile(fs::path("/d/a.csv")).ExpectPickFolder(std::nullopt);
  EXPECT_EQ(dialogs.OpenFile(OpenFileRequest{"開く", "CSV|*.csv", "/d", true}), fs::path("/d/a.csv"));
  // The mismatch throws, yet leaves the queued folder answer for the next PickFolder and is still
  // recorded among the open requests.
  EXPECT_THROW(dialogs.OpenFile(OpenFileRequest{}), UnexpectedPrompt) << "a folder pick was expected";
  EXPECT_EQ(dialogs.PickFolder("保存先", "/base"), std::nullopt);
  EXPECT_THROW(dialogs.PickFolder("保存先", "/base"), UnexpectedPrompt);
  ASSERT_EQ(dialogs.OpenRequests().size(), 2u);
  EXPECT_EQ(dialogs.OpenRequests()[0].filter, "CSV|*.csv");
  ASSERT_EQ(dialogs.FolderRequests().size(), 2u);
  EXPECT_EQ(dialogs.FolderRequests()[0].start, fs::path("/base"));
  EXPECT_EQ(dialogs.Remaining(), 0u);
  // Nothing remains, but the earlier surprises still make this throw; below, an answer never asked
  // for does too.
  EXPECT_THROW(dialogs.ExpectNoMore(), UnexpectedPrompt);

  ScriptedFileDialogs unused;
  unused.ExpectOpenFile(std::nullopt);
  EXPECT_THROW(unused.ExpectNoMore(), UnexpectedPrompt);
}

}  // namespace
}  // namespace platform
