/*
 * Tests ScriptedPrompter, which answers prompts from a queue of expectations matched in order
 * against text that contains the expected fragment and is of the same kind. It records every
 * prompt and keeps failures for ExpectNoMore. SilentPrompter throws on any prompt, carrying its
 * text and title.
 */
#include "platform/services/prompter.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ScriptedPrompter, ReturnsQueuedAnswersAndRecordsEveryPrompt) {
  ScriptedPrompter prompter;
  // Expect and ExpectInput chain. The fragment "保存しますか" matches the longer message text below.
  prompter.Expect("保存しますか", MsgResult::No).ExpectInput("名前", "変更3").ExpectInput("名前", std::nullopt);
  EXPECT_EQ(prompter.Remaining(), 3u);
  EXPECT_EQ(prompter.MsgBox("データを保存しますか？", MsgButtons::YesNo, MsgIcon::Question, "確認"), MsgResult::No);
  // The default text is only recorded; the queued answer is what comes back.
  EXPECT_EQ(prompter.InputBox("名前を入力", "保存", "変更1"), std::optional<std::string>("変更3"));
  EXPECT_EQ(prompter.InputBox("名前を入力", "保存", ""), std::nullopt);
  EXPECT_NO_THROW(prompter.ExpectNoMore());

  ASSERT_EQ(prompter.Asked().size(), 3u);
  const Prompt& first = prompter.Asked()[0];
  EXPECT_EQ(first.text, "データを保存しますか？");
  EXPECT_EQ(first.title, "確認");
  EXPECT_EQ(first.buttons, MsgButtons::YesNo);
  EXPECT_EQ(first.icon, MsgIcon::Question);
  EXPECT_FALSE(first.isInput);
  EXPECT_TRUE(prompter.Asked()[1].isInput);
  EXPECT_EQ(prompter.Asked()[1].defaultText, "変更1");
}

TEST(ScriptedPrompter, FailsOnAnythingNotExpected) {
  {
    ScriptedPrompter prompter;  // nothing expected
    EXPECT_THROW(prompter.MsgBox("注意", MsgButtons::OK, MsgIcon::Exclamation, "注意！"), UnexpectedPrompt);
    // Unexpected prompts are recorded both in Asked and in Unexpected.
    EXPECT_EQ(prompter.Asked().size(), 1u) << "the unexpected prompt is recorded too";
    EXPECT_EQ(prompter.Unexpected().size(), 1u);
    EXPECT_THROW(prompter.ExpectNoMore(), UnexpectedPrompt) << "even when the caller swallowed the throw";
  }
  {
    ScriptedPrompter prompter;
    prompter.Expect("削除しますか", MsgResult::Yes);
    EXPECT_THROW(prompter.MsgBox("保存しますか", MsgButtons::YesNo, MsgIcon::Question, "確認"), UnexpectedPrompt);
    // The unmatched expectation stays queued for a later prompt.
    EXPECT_EQ(prompter.Remaining(), 1u) << "a mismatch does not use up the answer";
  }
  {
    ScriptedPrompter prompter;
    prompter.ExpectInput("名前", "a");
    EXPECT_THROW(prompter.MsgBox("名前", MsgButtons::OK, MsgIcon::None, ""), UnexpectedPrompt)
        << "an input answer is not a message answer";
  }
  {
    ScriptedPrompter prompter;
    prompter.Expect("a", MsgResult::OK);
    // A leftover expectation makes ExpectNoMore throw.
    EXPECT_THROW(prompter.ExpectNoMore(), UnexpectedPrompt) << "an expected prompt never came";
  }
}

TEST(SilentPrompter, MustNeverBeAsked) {
  SilentPrompter prompter;
  try {
    prompter.MsgBox("コアの設定を終了します", MsgButtons::OK, MsgIcon::Information, "次へ");
    // Reached only if MsgBox returned instead of throwing.
    FAIL() << "no throw";
  } catch (const UnattendedPrompt& e) {
    EXPECT_EQ(e.Text(), "コアの設定を終了します");
    EXPECT_EQ(e.Title(), "次へ");
  }
  EXPECT_THROW(prompter.InputBox("a", "b", "c"), UnattendedPrompt);
}

}  // namespace
}  // namespace platform
