/*
 * Tests the help window (Form9) page by page. The fixture writes a step-8 status file for the Town
 * set and reads it into the store. Open then sets the store's current step to the page number and
 * builds and loads a fresh window. Each test presses a button or triggers a menu action, then
 * checks the recording host's step requests, help pages and ends, the prompter's boxes, and what
 * the status file holds afterwards.
 */
#include "wizard/ui/help_window.h"

#include <QAction>
#include <QPushButton>

#include "platform/widgets/picture_box.h"
#include "tests/wizard/ui/wizard_ui_fixture.h"

namespace wizard_ui_test {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

class HelpWindowTest : public WizardUiTest {
 protected:
  fs::path state = Data() / "Town" / "初期状態";
  HelpWindowTest() {
    // Both steps start at 8, so the final-page test can tell a write apart from none: FurthestStep
    // stays 8 when nothing is written and becomes 9 when the window writes.
    WriteStatus(state, "Town", "初期状態", 8, 8);
    store.StatusFilePath = state / "データ作成状況.csv";
    store::ReadDataFile(store, common::DataFileCode::File_Status);
  }
  std::unique_ptr<varmodata::Form9> Open(int page) {
    // The page shown follows the store's CurrentStep, so the step is set before the window is
    // built and loaded.
    store.CurrentStep = static_cast<std::int16_t>(page);
    auto form = std::make_unique<varmodata::Form9>(store, services, host, nullptr);
    form->Form_Load();
    return form;
  }
};

TEST_F(HelpWindowTest, EachPageShowsItsButtonsAndSize) {
  // Page 10 is the only one checked with no printed page. Command2 shows only on page 0, Command3
  // only on page 9, and the picture only on page 2.
  for (int page = 0; page <= 10; ++page) {
    auto form = Open(page);
    EXPECT_FALSE(form->Command1->isHidden());
    EXPECT_EQ(!form->Command2->isHidden(), page == 0) << page;
    EXPECT_EQ(!form->Command3->isHidden(), page == 9) << page;
    EXPECT_EQ(!form->Picture1->isHidden(), page == 2) << page;
    EXPECT_EQ(form->PrintedPage().has_value(), page <= 9);
  }
  auto overview = Open(0);
  EXPECT_EQ(overview->width(), 679);  // 10185 twips
  EXPECT_TRUE(overview->windowTitle().toStdString().ends_with("　プログラム概要"));
}

TEST_F(HelpWindowTest, NextOnAnyPageShowsPage1OverTheStartScreenAndLeavesTheStepAt1) {
  auto form = Open(5);
  form->Menu_Next->trigger();
  EXPECT_EQ(store.CurrentStep, 1);
  EXPECT_EQ(host.helpPages, std::vector<int>{1});
}

TEST_F(HelpWindowTest, ClosingGivesTheStepsHintAndPage2AsksForThePicture) {
  auto four = Open(4);
  prompter.Expect("　メッシュ幅を選択してから、　\r\n　メッシュ性質データ作成　\r\n　のボタンを押して下さい。　",
                  MsgResult::OK);
  four->Command1_Click();
  // The hint box for page 4 is titled 次へ.
  EXPECT_EQ(prompter.Asked().back().title, "次へ");

  auto two = Open(2);
  prompter.Expect("　はじめに、シミュレーションの対象地域となる\r\n　地図画像ファイルを開いて下さい。", MsgResult::OK);
  // With no picture yet, closing page 2 shows the hint and then an open-file dialog, and the
  // chosen path becomes the store's BackgroundPath.
  dialogs.ExpectOpenFile(tmp.Path() / "map.png");
  two->Command1_Click();
  EXPECT_EQ(store.BackgroundPath, tmp.Path() / "map.png");
  auto again = Open(2);
  again->Command1_Click();  // a picture is chosen: no hint, no dialog
  // None of these closings ends the program.
  EXPECT_EQ(host.ends, 0);
}

TEST_F(HelpWindowTest, FinalPageEndsTheProgramOrGoesBackToStep8WritingTheStatus) {
  auto close = Open(9);
  close->Menu_Close->trigger();
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(ReadStatus(state).FurthestStep, 8);  // nothing written

  auto back = Open(9);
  back->Command3_Click();
  EXPECT_EQ(host.steps, std::vector<int>{8});
  EXPECT_EQ(ReadStatus(state).CurrentStep, 8);
  EXPECT_EQ(ReadStatus(state).FurthestStep, 9);
}

// A status file that cannot be replaced: the final page stays, and so do the
// steps the store holds.
TEST_F(HelpWindowTest, AFailedStatusWriteOnTheFinalPageKeepsTheSteps) {
  auto back = Open(9);
  fs::remove(state / "データ作成状況.csv");
  // A directory with a child inside, placed at the status file's path, makes replacing the file
  // fail.
  fs::create_directories(state / "データ作成状況.csv" / "blocker");
  prompter.Expect("データ作成状況.csv", MsgResult::OK);
  back->Command3_Click();
  CheckScripts();
  // The store keeps CurrentStep 9 from Open and FurthestStep 8 from the file; neither is advanced
  // by the failed write.
  EXPECT_EQ(store.CurrentStep, 9);
  EXPECT_EQ(store.FurthestStep, 8);
  EXPECT_TRUE(host.steps.empty());
  EXPECT_TRUE(navigator_.Requests().empty());
}

}  // namespace
}  // namespace wizard_ui_test
