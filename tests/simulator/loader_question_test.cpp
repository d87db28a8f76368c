// The loader's question about a status file that names other folders than the
// ones it lies in: the load stops at it with the state let go and the model as
// it was, and the reply carries the load on or refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/scenario/loader.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/folder_held.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;
using sim_fixture::StateFolderBuilder;

const char* const kGreeting =
    "出火点を指定(建物表示をクリック)して、シミュレーションの設定を選択してから開始して下さい。";

// "Sample/耐火化", whose status file names the state "別名".
StateFolderBuilder MisnamedState(const fs::path& base) {
  StateFolderBuilder b(base, "Sample", "耐火化");
  b.Write();
  common::DataStatus status = b.Status;
  status.StateName = "別名";
  b.WriteText("データ作成状況.csv", sim_fixture::StatusCsv(status));
  return b;
}

TEST(LoaderQuestion, AsksWithTheStateLetGoAndEachReplyEndsTheLoad) {
  EXPECT_EQ(FolderNamesQuestion(),
            (Question{" 読み込んだデータ作成状況.csvファイルのパスと\r\n "
                      "データ作成状況.csvファイルに記述されている内容が一致しません！\r\n\r\n"
                      " データ作成状況.csvファイル内容を読み込んだパスへと変更して\r\n 読み込みを続行しますか？",
                      "確認", QuestionButtons::YesNo, NoticeIcon::Exclamation}));
  const struct {
    Reply reply;
    bool loads;  // else refused, the file untouched
  } cases[] = {{Reply::Yes, true}, {Reply::No, false}, {Reply::Cancel, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reply));
    const sim_fixture::TempFolder folder;
    Model model;
    const StateFolderBuilder first(folder.Path());
    ASSERT_TRUE(LoadDataFolder(model, first.Write()).Succeeded());
    const StateFolderBuilder moved = MisnamedState(folder.Path());
    const fs::path status = moved.StatusFilePath();
    const std::string before = platform::ReadWholeFile(status);

    LoadResult asked = LoadDataFolder(model, status);
    ASSERT_EQ(asked.Ask, FolderNamesQuestion());
    EXPECT_EQ(asked.Code, kLoadRefused);
    EXPECT_TRUE(asked.Notices.empty());
    EXPECT_FALSE(test_support::FolderHeld(moved.StateFolder()));
    EXPECT_FALSE(test_support::FolderHeld(moved.DataNameFolder()));
    EXPECT_EQ(model.StateFolder, first.StateFolder()) << "the model waits for the reply as it was";
    EXPECT_TRUE(model.DataDisplayed);
    EXPECT_EQ(platform::ReadWholeFile(status), before);

    const LoadResult answered = AnswerFolderNames(model, status, std::move(asked), c.reply);
    EXPECT_FALSE(answered.Ask.has_value());
    if (c.loads) {
      EXPECT_TRUE(answered.Succeeded()) << answered.Code;
      EXPECT_EQ(model.StateName, "耐火化");
      EXPECT_EQ(model.StateFolder, moved.StateFolder());
      EXPECT_EQ(platform::ReadWholeFile(status), platform::Utf8ToCp932(sim_fixture::StatusCsv(moved.Status)))
          << "the file takes the names of its folders";
      ASSERT_EQ(answered.Notices.size(), 1u);
      EXPECT_EQ(answered.Notices[0].Text, kGreeting);
    } else {
      EXPECT_EQ(answered.Code, kLoadRefused);
      ASSERT_EQ(answered.Notices.size(), 1u);
      EXPECT_EQ(answered.Notices[0],
                (Notice{"　実行可能なデータフォルダがありません！　\r\n　失敗したフォルダパス:\r\n　" +
                            platform::PathText(status) +
                            "\r\n\r\n　メニューから読み込みたいデータフォルダ内の　\r\n　"
                            "データ作成状況.csv　ファイルを指定して下さい！　",
                        "注意！", NoticeIcon::Exclamation}));
      EXPECT_EQ(model.StateFolder, first.StateFolder());
      EXPECT_FALSE(model.DataDisplayed);
      EXPECT_EQ(platform::ReadWholeFile(status), before);
    }
  }
}

// The state is read after the reply, as it is then; what the opening met
// before the question (a leftover save) is handed on once, with what the
// load says.
TEST(LoaderQuestion, TheReplyReadsTheStateAsItIsThenAfterWhatWasToldBefore) {
  const sim_fixture::TempFolder folder;
  StateFolderBuilder moved = MisnamedState(folder.Path() / "base");
  const auto crafted = test_support::CraftedStagingFolders(test_support::SetKind::State);
  const auto foreign = std::find_if(crafted.begin(), crafted.end(), [](const test_support::CraftedStaging& c) {
    return c.outcome == test_support::Outcome::Foreign;
  });
  ASSERT_NE(foreign, crafted.end());
  test_support::LaySetSurroundings(moved.StateFolder(), folder.Path(), test_support::SetKind::State);
  const fs::path staging = test_support::PutCraftedStaging(*foreign, moved.StateFolder(), folder.Path());

  Model model;
  LoadResult asked = LoadDataFolder(model, moved.StatusFilePath());
  ASSERT_TRUE(asked.Ask.has_value());
  ASSERT_EQ(asked.Notes.leftovers, std::vector<fs::path>{staging});
  ASSERT_TRUE(asked.Notices.empty());

  // Another program changes the state while the question is up.
  moved.Tables.BuildingClass[1] = "B";
  moved.WriteText("建物＿形態.csv", sim_fixture::BuildingsCsv(moved.Tables));
  const LoadResult answered = AnswerFolderNames(model, moved.StatusFilePath(), std::move(asked), Reply::Yes);
  ASSERT_TRUE(answered.Succeeded()) << answered.Code;
  EXPECT_EQ(model.BuildingClass[1], "B");
  EXPECT_EQ(answered.Notes.leftovers, std::vector<fs::path>{staging});
  ASSERT_EQ(answered.Notices.size(), 1u);
  EXPECT_EQ(answered.Notices[0].Text, kGreeting);
}

}  // namespace
}  // namespace simulator
