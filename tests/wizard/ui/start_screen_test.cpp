/*
 * Drives the start screen directly against the fixture's store, scripted prompter, scripted file
 * dialogs and recording host, then checks what the host was asked to do (help pages, steps,
 * restarts, ends), the store's fields and the files left on disk. Each prompter.Expect queues a
 * fragment of the message the form should show next and the answer to give it, so Expect calls are
 * written in the order the form asks. dialogs.ExpectOpenFile queues the file an open dialog
 * returns, with nullopt standing for a cancelled dialog. The first tests cover loading, resuming
 * and the menu; NewDataSetTest adds helpers for the new-data routes.
 */
#include "wizard/ui/start_screen.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/files/files.h"
#include "tests/wizard/ui/wizard_ui_fixture.h"
#include "wizard/data_sets.h"
#include "wizard/ui/folder_lists.h"

namespace wizard_ui_test {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

class StartScreenTest : public WizardUiTest {
 protected:
  varmodata::Form1 form{store, services, host};

  // Captions of the visible entries from index 1 on; entry 0 is left out here because it stays
  // hidden after loading and is checked on its own.
  std::vector<std::string> OtherData() {
    std::vector<std::string> captions;
    for (std::size_t i = 1; i < form.Menu_File_Others.size(); ++i) {
      if (form.Menu_File_Others[i]->isVisible()) captions.push_back(form.Menu_File_Others[i]->text().toStdString());
    }
    return captions;
  }
};

// NoInitial has no 初期状態 state and is left out of the list; Town's states come back with 初期状態
// first, not in the order they were written.
TEST_F(StartScreenTest, PlainStartOpensTheOverviewFirstAndListsTheDataSetsOfTheDataFolder) {
  WriteStatus(Data() / "Town" / "耐火化", "Town", "耐火化", 3);
  WriteStatus(Data() / "Town" / "空地化", "Town", "空地化", 3);
  WriteStatus(Data() / "Town" / "初期状態", "Town", "初期状態", 5);
  WriteStatus(Data() / "NoInitial" / "耐火化", "NoInitial", "耐火化", 3);
  form.Form_Load();
  EXPECT_EQ(host.helpPages, std::vector<int>{0});
  EXPECT_TRUE(host.steps.empty());
  EXPECT_EQ(OtherData(), (std::vector<std::string>{"Town/初期状態", "Town/空地化", "Town/耐火化"}));
  EXPECT_FALSE(form.Menu_File_Others[0]->isVisible());
  EXPECT_TRUE(form.Frame1->isHidden());
  EXPECT_TRUE(form.Frame2->isHidden());
  EXPECT_TRUE(form.Command11->isHidden());
  // No extraction tool beside the program.
  EXPECT_FALSE(form.Command8->isEnabled());
  EXPECT_FALSE(form.Menu_File_AutoRun1->isEnabled());
  // rfind with position 0 only matches at the start, so this checks that the title begins with the
  // prefix whatever version follows it.
  EXPECT_EQ(form.windowTitle().toStdString().rfind("Varmo用データ作成ソフト VarmoData Ver.", 0), 0u);
}

TEST_F(StartScreenTest, WithoutADataFolderTheMenuHasNoOtherDataAndAToolBesideEnablesAutomaticCreation) {
  // A file named Tessaro beside the program is enough to enable the extraction button and the
  // automatic-creation menu; no Data folder exists, so no other data is listed.
  Touch(Program() / "Tessaro");
  form.Form_Load();
  EXPECT_TRUE(OtherData().empty());
  EXPECT_TRUE(form.Command8->isEnabled());
  EXPECT_TRUE(form.Menu_File_AutoRun1->isEnabled());
}

TEST_F(StartScreenTest, ResumeOpensTheStepOfTheStatusFileOnlyForSteps2To9) {
  // 9 and 4 lie inside 2..9 and must be opened; 0, 1 and 10 lie outside and must not be, yet all
  // five set the state folder and skip the overview.
  for (int step : {9, 0, 1, 10, 4}) {
    // A fresh host per pass keeps one pass's recorded steps out of the next pass's check.
    RecordingHost fresh;
    fresh.currentStep = &store.CurrentStep;
    WriteStatus(Data() / "Town" / "初期状態", "Town", "初期状態", static_cast<std::int16_t>(step));
    store.StatusFilePath = Data() / "Town" / "初期状態" / "データ作成状況.csv";
    varmodata::Form1 start(store, services, fresh);
    start.Form_Load();
    if (step >= 2 && step <= 9) {
      EXPECT_EQ(fresh.steps, std::vector<int>{step});
    } else {
      EXPECT_TRUE(fresh.steps.empty()) << step;
    }
    EXPECT_TRUE(fresh.helpPages.empty()) << step;
    EXPECT_TRUE(start.Label10->isHidden());
    EXPECT_EQ(store.StateFolder, Data() / "Town" / "初期状態");
  }
}

TEST_F(StartScreenTest, AMalformedStatusFileGivesAMessageAndThePlainStart) {
  // A header row and a data row holding only a name and an empty field, which the form refuses; it
  // then clears the status path and falls back to the overview.
  Touch(Data() / "Town" / "初期状態" / "データ作成状況.csv", "\"データ名\"\r\n\"Town\",\r\n");
  store.StatusFilePath = Data() / "Town" / "初期状態" / "データ作成状況.csv";
  prompter.Expect("データ作成状況ファイルを読み込めません", MsgResult::OK);
  form.Form_Load();
  EXPECT_TRUE(host.steps.empty());
  EXPECT_EQ(host.helpPages, std::vector<int>{0});
  EXPECT_TRUE(store.StatusFilePath.empty());
}

TEST_F(StartScreenTest, ResumeThroughTheDialogAndTheMenuRestartTheStartScreen) {
  form.Form_Load();
  fs::path status = Data() / "Town" / "初期状態" / "データ作成状況.csv";
  prompter.Expect("　作成したデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。　",
                  MsgResult::OK);
  dialogs.ExpectOpenFile(std::nullopt);
  store.AutoCreationFlag = store::kTrue;
  // The dialog is cancelled, so no restart follows, but the automatic-creation flag is still
  // reset.
  form.Command3_Click();
  EXPECT_EQ(host.restarts, 0);
  EXPECT_EQ(store.AutoCreationFlag, store::kFalse);

  prompter.Expect("　選択して下さい。", MsgResult::OK);
  dialogs.ExpectOpenFile(status);
  form.Menu_File_OpenD_Click();
  // The menu route shows the same prompt as the button, apart from its trailing full-width space,
  // so the whole text is compared here.
  EXPECT_EQ(prompter.Asked().back().text,
            "　作成したデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。");
  EXPECT_EQ(store.StatusFilePath, status);
  EXPECT_EQ(host.restarts, 1);
}

TEST_F(StartScreenTest, OtherDataEntryAsksAndRestartsOnTheChosenState) {
  WriteStatus(Data() / "Town" / "初期状態", "Town", "初期状態", 5);
  WriteStatus(Data() / "Town" / "耐火化", "Town", "耐火化", 3);
  form.Form_Load();
  prompter.Expect(" Town/耐火化 の\r\n　データ作成状況を読み込みますか？　", MsgResult::Cancel);
  // Index 2 is Town/耐火化, since index 0 is the hidden entry and index 1 is Town/初期状態; Cancel leaves
  // the status path alone and no restart follows.
  form.Menu_File_Others_Click(2);
  EXPECT_EQ(host.restarts, 0);
  prompter.Expect(" Town/耐火化 の", MsgResult::OK);
  form.Menu_File_Others_Click(2);
  EXPECT_EQ(store.StatusFilePath, Data() / "Town" / "耐火化" / "データ作成状況.csv");
  EXPECT_EQ(host.restarts, 1);
}

TEST_F(StartScreenTest, HelpButtonShowsTheOverviewAndEndEndsTheProgram) {
  // Even at step 5 the help button opens the overview page, page 0.
  store.CurrentStep = 5;
  form.Command6_Click();
  EXPECT_EQ(host.helpPages, std::vector<int>{0});
  form.Command2_Click();
  EXPECT_EQ(host.ends, 1);
}

// ----------------------------------------------------------- new data ----

class NewDataSetTest : public StartScreenTest {
 protected:
  // Kind 0 is 初期状態 and kind 1 is 耐火化; Command1 is expected to create the Data folder before any
  // kind is picked.
  void ChooseKind(int kind) {
    form.Command1_Click();
    EXPECT_TRUE(fs::is_directory(Data()));
    prompter.Expect("のデータを作成します。", MsgResult::OK);
    form.Option2_Click(kind);
  }
  // An ASSERT failure here leaves only this helper, so the calling test goes on and reports its
  // own failures too.
  void PickFolder(const fs::path& folder) {
    prompter.Expect("　データ作成場所を指定して下さい。", MsgResult::OK);
    form.Option1_Click(1);
    ASSERT_TRUE(form.Dir1->SetPath(folder));
  }
};

// Sample1 and Sample3 already exist, so the first free name is Sample2; the FurthestStep of 7 must
// drop back to 2.
TEST_F(NewDataSetTest, DataFolderRouteTakesTheFirstFreeSampleNameAndOpensStep2) {
  fs::create_directories(Data() / "Sample1");
  fs::create_directories(Data() / "Sample3");
  store.FurthestStep = 7;  // left by a data set opened before in the same run
  ChooseKind(0);
  EXPECT_TRUE(form.Option1[0]->isChecked());
  EXPECT_TRUE(form.Option1[2]->isHidden());
  prompter.Expect("　Dataフォルダ内に、新規にデータを作成してもよいですか？　", MsgResult::OK);
  form.Command5_Click();
  EXPECT_EQ(host.steps, std::vector<int>{2});
  EXPECT_EQ(store.StateFolder, Data() / "Sample2" / "初期状態");
  EXPECT_EQ(store.StatusFilePath, Data() / "Sample2" / "初期状態" / "データ作成状況.csv");
  EXPECT_EQ((common::DataStatus{store.DataName, store.StateName, store.ImageType, store.CurrentStep, store.FurthestStep,
                                store.PixelsPerMetre}),
            (common::DataStatus{"Sample2", "初期状態", "", 2, 2, 0}));
  // Nothing on disk until step 2 saves the picture: a state without one is
  // nothing either program could open.
  EXPECT_FALSE(fs::exists(Data() / "Sample2"));

  prompter.Expect("　Dataフォルダ内に、新規にデータを作成してもよいですか？　", MsgResult::Cancel)
      .Expect("　作成場所を任意に指定 をクリックし、フォルダ指定を行って下さい。", MsgResult::OK);
  // With the Data folder declined, the form points to picking a folder instead, and neither a
  // folder nor a step follows.
  form.Command5_Click();
  EXPECT_FALSE(fs::exists(Data() / "Sample4"));
  EXPECT_EQ(host.steps.size(), 1u);
}

// With a blank name, the picked folder maps/Town gives DataName Town and BaseFolder maps, as if
// Town had been typed into maps.
TEST_F(NewDataSetTest, PickedFolderWithAnEmptyNameBecomesTheDataNameFolder) {
  fs::create_directories(tmp.Path() / "maps" / "Town");
  ChooseKind(0);
  PickFolder(tmp.Path() / "maps" / "Town");
  EXPECT_EQ(form.Label2->text().toStdString(), "保存先：" + (tmp.Path() / "maps" / "Town").string());
  form.Text1->setText("  ");
  prompter.Expect((tmp.Path() / "maps").string() + "/Townにデータを作成します。", MsgResult::OK);
  form.Command4_Click();
  EXPECT_EQ(host.steps, std::vector<int>{2});
  EXPECT_EQ(store.DataName, "Town");
  EXPECT_EQ(store.BaseFolder, tmp.Path() / "maps");
  // The folder picked stays as it was; the state folder waits for step 2's save.
  EXPECT_TRUE(fs::is_directory(tmp.Path() / "maps" / "Town"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "maps" / "Town" / "初期状態"));
}

// The name is trimmed to "Town A"; refusing the overwrite clears both the destination label and
// the name, so nothing is kept for the next try.
TEST_F(NewDataSetTest, TypedNameIsTrimmedAndAnExistingStateAsksBeforeItIsKept) {
  ChooseKind(0);
  PickFolder(Program());
  EXPECT_EQ(store.BaseFolder, Data());  // the program folder itself means its Data folder
  fs::create_directories(Data() / "Town A" / "初期状態");
  Touch(Data() / "Town A" / "初期状態" / "建物＿形態.csv", "kept");
  form.Text1->setText("  Town A ");
  prompter.Expect(Data().string() + " に『 Town A 』データを作成します。", MsgResult::OK)
      .Expect("　指定先に同じ名前のフォルダが存在します。上書きしますか？　", MsgResult::Cancel)
      .Expect("　保存先とデータ名を指定し直して下さい。　", MsgResult::OK);
  form.Command4_Click();
  EXPECT_TRUE(host.steps.empty());
  EXPECT_EQ(form.Label2->text().toStdString(), "保存先：");
  EXPECT_TRUE(form.Text1->text().isEmpty());
  EXPECT_FALSE(fs::exists(Data() / "Town A" / "初期状態" / "データ作成状況.csv"));

  // Selects the picked folder again, since the refusal above cleared its label.
  form.Dir1_Change();
  form.Text1->setText("Town A");
  prompter.Expect("』データを作成します。", MsgResult::OK).Expect("上書きしますか？", MsgResult::OK);
  form.Command4_Click();
  EXPECT_EQ(host.steps, std::vector<int>{2});
  EXPECT_EQ(platform::ReadWholeFile(Data() / "Town A" / "初期状態" / "建物＿形態.csv"), "kept");
  // No status file until step 2 saves the picture and scale.
  EXPECT_FALSE(fs::exists(Data() / "Town A" / "初期状態" / "データ作成状況.csv"));
}

// Characters like / : | get one message; names that are all dots, end in a dot or a full-width
// space, or hold a quote or tab get another and clear the name.
TEST_F(NewDataSetTest, RefusedNamesCreateNothing) {
  ChooseKind(0);
  PickFolder(tmp.Path());
  const char* forbidden[] = {"a/b", "a:b", "a|b"};
  for (const char* name : forbidden) {
    // Each attempt starts from a freshly selected folder, so a refusal that clears the label can't
    // turn the next check into a missing-folder one.
    form.Dir1_Change();
    form.Text1->setText(name);
    prompter.Expect("　 \\ / : * ? < > |   は使えません！フォルダ名を入力し直して下さい。　", MsgResult::OK);
    form.Command4_Click();
  }
  const char* unusable[] = {"..", ". .", "town.", "a\"b", "a\tb", "town　"};
  for (const char* name : unusable) {
    form.Dir1_Change();
    form.Text1->setText(name);
    prompter.Expect("このデータ名はフォルダ名に使えません", MsgResult::OK);
    form.Command4_Click();
    EXPECT_TRUE(form.Text1->text().isEmpty());
  }
  EXPECT_TRUE(host.steps.empty());
  std::vector<fs::path> made;
  for (const auto& e : fs::directory_iterator(tmp.Path())) made.push_back(e.path().filename());
  EXPECT_TRUE(made.empty());

  // A new form with no folder picked refuses a good name and leaves the store's DataName empty.
  varmodata::Form1 unpicked(store, services, host);  // no folder picked yet
  EXPECT_EQ(unpicked.Label2->text().toStdString(), "保存先：");
  unpicked.Text1->setText("Town");
  prompter.Expect("　保存先が指定されていません！　", MsgResult::OK);
  unpicked.Command4_Click();
  EXPECT_TRUE(store.DataName.empty());
}

// 道路.csv is not a derived file and must survive; the status keeps the .png type and 4 pixels per
// metre from 初期状態, with both steps reset to 3.
TEST_F(NewDataSetTest, FireProofedRouteDeletesTheSevenDerivedFilesAndCopiesOutlinesAndPictures) {
  fs::path d = Data() / "Town";
  WriteStatus(d / "初期状態", "Town", "初期状態", 8, 8, ".png", 4);
  Touch(d / "初期状態" / "建物＿形態.csv", "outlines");
  Touch(d / "初期状態" / "背景.png", "background");
  Touch(d / "初期状態" / "航空写真.png", "aerial");
  for (std::string_view file : wizard::kDerivedFiles) Touch(d / "耐火化" / fs::path(std::string(file)));
  Touch(d / "耐火化" / "道路.csv", "roads");
  store.BuildingCount = 7;  // a table of the data set opened before

  ChooseKind(1);
  EXPECT_TRUE(form.Option1[2]->isChecked());
  EXPECT_TRUE(form.Option1[0]->isHidden());
  prompter.Expect("　作成した『初期状態』データフォルダ内の　", MsgResult::OK);
  // The first dialog is cancelled: nothing is chosen and the derived files stay.
  dialogs.ExpectOpenFile(std::nullopt);
  form.Command5_Click();
  EXPECT_TRUE(store.ChosenFilePath.empty());
  EXPECT_TRUE(fs::exists(d / "耐火化" / "ブロック＿形態.csv"));

  prompter.Expect("　作成した『初期状態』データフォルダ内の　", MsgResult::OK)
      .Expect("　指定先に同じ名前のフォルダが存在します。上書きしますか？　", MsgResult::OK);
  dialogs.ExpectOpenFile(d / "初期状態" / "データ作成状況.csv");
  form.Command5_Click();
  EXPECT_EQ(host.steps, std::vector<int>{3});
  for (std::string_view file : wizard::kDerivedFiles)
    EXPECT_FALSE(fs::exists(d / "耐火化" / fs::path(std::string(file))));
  EXPECT_EQ(platform::ReadWholeFile(d / "耐火化" / "道路.csv"), "roads");
  EXPECT_EQ(platform::ReadWholeFile(d / "耐火化" / "建物＿形態.csv"), "outlines");
  EXPECT_EQ(platform::ReadWholeFile(d / "耐火化" / "背景.png"), "background");
  EXPECT_EQ(platform::ReadWholeFile(d / "耐火化" / "航空写真.png"), "aerial");
  EXPECT_EQ(ReadStatus(d / "耐火化"), (common::DataStatus{"Town", "耐火化", ".png", 3, 3, 4}));
  // A table left by the data set opened before must be cleared so that step 3 reads the new state.
  EXPECT_EQ(store.BuildingCount, 0);
}

// A status file from 耐火化 is refused as not from 初期状態; the real 初期状態 is then refused for lacking
// 建物＿形態.csv, and 空地化 is never made.
TEST_F(NewDataSetTest, VariantRouteRefusesAFileOutsideAnInitialStateAndAMissingOutlineFile) {
  fs::path d = Data() / "Town";
  WriteStatus(d / "初期状態", "Town", "初期状態", 2);
  Touch(d / "初期状態" / "背景.png");
  WriteStatus(d / "耐火化", "Town", "耐火化", 3);
  ChooseKind(2);
  prompter.Expect("　作成した『初期状態』データフォルダ内の　", MsgResult::OK)
      .Expect("　『初期状態』フォルダ内の データ作成状況.csv ファイルを選択して下さい！　", MsgResult::OK);
  dialogs.ExpectOpenFile(d / "耐火化" / "データ作成状況.csv");
  form.Command5_Click();
  prompter.Expect("　作成した『初期状態』データフォルダ内の　", MsgResult::OK)
      .Expect("建物＿形態.csv ファイルがありません", MsgResult::OK);
  dialogs.ExpectOpenFile(d / "初期状態" / "データ作成状況.csv");
  form.Command5_Click();
  EXPECT_FALSE(fs::exists(d / "空地化"));
  EXPECT_TRUE(host.steps.empty());
}

TEST_F(NewDataSetTest, GreenKindDoesNothingAndCancellingTheKindHidesTheFrame) {
  form.Command1_Click();
  // Kind 3 (緑地化) hides the first frame, and 決定 then only asks for a kind.
  form.Option2_Click(3);
  EXPECT_TRUE(form.Frame1->isHidden());
  prompter.Expect("  作成データを選択して下さい。　", MsgResult::OK);
  form.Command5_Click();  // 決定 with "緑地化" selected
  EXPECT_TRUE(host.steps.empty());
  prompter.Expect("　『初期状態』のデータを作成します。 \r\n　次に、保存場所を指定して下さい。 ", MsgResult::Cancel);
  // Cancelling kind 0's prompt hides the second frame and its label again.
  form.Option2_Click(0);
  EXPECT_TRUE(form.Frame2->isHidden());
  EXPECT_TRUE(form.Label9->isHidden());
}

}  // namespace
}  // namespace wizard_ui_test
