// The automatic creation on the start screen, end to end: the stand-in of the
// extraction program really runs, the replay drives the registered step
// windows, and the data set is read back from disk with the store's reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/files/files.h"
#include "platform/files/user_key.h"
#include "platform/services/process.h"
#include "simulator/view/panel_state.h"
#include "store/data_files.h"
#include "tests/wizard/ui/wizard_ui_fixture.h"
#include "wizard/auto_creation.h"
#include "wizard/ui/program.h"
#include "wizard/ui/start_screen.h"
#include "wizard/ui/step_windows.h"

namespace wizard_ui_test {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

const fs::path kStandIn = EXTRACTION_STANDIN;

// Records the windows the program shows and shows none of them.
class RecordingNavigator : public platform::Navigator {
 public:
  void ShowModal(const std::string& name, const platform::WindowFactory&, QWidget*) override { shown.push_back(name); }
  void Show(const std::string& name, const platform::WindowFactory&) override { shown.push_back(name); }
  void Close(QWidget*) override {}
  void Quit() override {}
  std::vector<std::string> shown;
};

// Runs the stand-in (as the program would) into `folder`.
void RunStandIn(const fs::path& folder) {
  fs::create_directories(folder);
  ASSERT_EQ(platform::WaitForProcess(platform::StartProcess(kStandIn, {platform::PathText(folder)}),
                                     std::chrono::milliseconds(5)),
            0);
}

// Reads every file of the state folder that the replayed steps up to
// `lastStep` make, through the store's reader, the way the steps read them.
void ExpectReadable(const fs::path& stateFolder, int lastStep) {
  store::DataStore s;
  s.StatusFilePath = stateFolder / "データ作成状況.csv";
  store::ReadDataFile(s, common::DataFileCode::File_Status);
  s.StateFolder = stateFolder;
  std::vector<int> codes = {2};
  if (lastStep >= 4) codes.insert(codes.end(), {1, 4});
  if (lastStep >= 5) codes.insert(codes.end(), {3, 5});
  if (lastStep >= 6) codes.push_back(6);
  for (int code : codes) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(fs::is_regular_file(store::DataFilePath(stateFolder, common::ToDataFileCode(code))));
    EXPECT_NO_THROW(store::LoadDataFile(s, common::ToDataFileCode(code)));
  }
  EXPECT_GT(s.BuildingCount, 0);
}

// Passes every box on to `prompter`, recording first whether the start screen
// showed its progress text (Label10) under it.
class ProgressAtBoxes : public platform::Prompter {
 public:
  explicit ProgressAtBoxes(platform::Prompter& prompter) : prompter_(prompter) {}
  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override {
    bool shown = false;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "Form1" && window->isVisible())
        if (const auto* label = window->findChild<QLabel*>("Label10")) shown |= label->isVisible();
    progressShown.emplace_back(text, shown);
    return prompter_.MsgBox(text, buttons, icon, title);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    return prompter_.InputBox(prompt, title, defaultText);
  }
  // Whether the progress text showed under the last box whose text holds `text`.
  bool ShownUnder(const std::string& text) const {
    for (auto it = progressShown.rbegin(); it != progressShown.rend(); ++it)
      if (it->first.find(text) != std::string::npos) return it->second;
    ADD_FAILURE() << "no box with " << text;
    return true;
  }

 private:
  platform::Prompter& prompter_;
  std::vector<std::pair<std::string, bool>> progressShown;
};

class AutoCreationTest : public WizardUiTest {
 protected:
  void SetUp() override {
    WizardUiTest::SetUp();
    fs::create_symlink(kStandIn, Program() / "Tessaro");
    varmodata::RegisterStepWindows(program);
    unsetenv("VARMO_STANDIN_VARIANT");
  }
  void TearDown() override {
    unsetenv("VARMO_STANDIN_VARIANT");
    WizardUiTest::TearDown();
  }

  // The last step the replay can run, and what it says at its end.
  int LastReplayedStep() const {
    int last = 3;
    while (last < 6 && program.HasReplay(last + 1)) ++last;
    return last;
  }
  void ExpectReplayEnd() {
    const int last = LastReplayedStep();
    if (last < 6) {
      prompter.Expect("Step" + std::to_string(last + 1) + " は、このプログラムではまだ自動作成できません",
                      MsgResult::OK);
    } else {
      prompter.Expect("データ自動作成が完了しました！", MsgResult::OK);
    }
  }

  // Mode 3 up to "決定" with the name, the width and the save place.
  // `failure`: the message expected when the checks stop the creation.
  varmodata::Form1* CreateWithTool(const std::string& name, const std::string& width, const fs::path& place,
                                   const char* failure = nullptr) {
    varmodata::Form1* start = program.LoadStartScreen();
    prompter.Expect("建物座標抽出プログラムを使用して必要なデータを作成します", MsgResult::OK);
    start->Command8_Click();
    start->Text2->setText(QString::fromStdString(name));
    start->Combo1->setCurrentText(QString::fromStdString(width));
    fs::create_directories(place);
    dialogs.ExpectPickFolder(place);
    prompter.Expect("データ作成範囲が確定したら", MsgResult::OK);
    if (failure != nullptr) prompter.Expect(failure, MsgResult::OK);
    start->Command9_Click();
    return start;
  }

  platform::SystemProcesses system;
  RecordingNavigator navigator;
  ProgressAtBoxes boxes{prompter_};
  varmodata::Program program{store, platform::Services{boxes, dialogs_, system, programFolder_, navigator, {}}, [] {}};
};

TEST_F(AutoCreationTest, WithTheExtractionProgramTheReplayedStepsLeaveTheDataSetOnDisk) {
  const fs::path place = tmp.Path() / "保存 先";
  fs::create_directories(place / "町 A");  // taken: the new data set becomes "町 A1"
  CreateWithTool("  町 A ", "20", place);
  EXPECT_EQ(store.AutoCreationFlag, store::kTrue);
  EXPECT_EQ(store.AutoCreationMeshWidth, 20);

  ExpectReplayEnd();
  varmodata::Form1* start = program.LoadStartScreen();
  const fs::path state = place / "町 A1" / "初期状態";
  EXPECT_EQ(store.StateFolder, state);
  EXPECT_EQ(store.AutoCreationFlag, store::kFalse);
  const int last = LastReplayedStep();
  const common::DataStatus status = ReadStatus(state);
  EXPECT_EQ(status.DataName, "町 A1");
  EXPECT_EQ(status.CurrentStep, last + 1);
  EXPECT_EQ(status.FurthestStep, last + 1);
  ExpectReadable(state, last);
  EXPECT_TRUE(fs::is_regular_file(state / "建物＿形態(元ファイル).csv"));
  if (last >= 4) {
    store::DataStore s;
    s.StateFolder = state;
    store::ReadDataFile(s, common::DataFileCode::File_MeshLayout);
    EXPECT_EQ(s.MeshWidth, 20);
    // Counted for 20 m on the stand-in's 320 x 240 picture at 2 pixels per metre.
    EXPECT_EQ(s.MeshColumns, 320 / 40 + 1);
    EXPECT_EQ(s.MeshRows, 240 / 40 + 1);
  }
  if (last == 6) {
    EXPECT_FALSE(boxes.ShownUnder("データ自動作成が完了しました！")) << "the progress text goes before the box";
    EXPECT_EQ(start->Label10->text().toStdString(), "データ作成が完了しました！");
    EXPECT_FALSE(start->Label10->isHidden());
  }
  // Only the overview page was shown (plain start); the replay opened no window.
  EXPECT_EQ(navigator.shown, std::vector<std::string>{"Form9"});
}

TEST_F(AutoCreationTest, FromTheOutlinesOfAnExistingDataSetTheSourceStaysAndItsScaleIsTaken) {
  const fs::path source = tmp.Path() / "元" / "Old";
  RunStandIn(source);
  const std::string before = platform::ReadWholeFile(source / "初期状態" / "建物＿形態.csv");
  // An earlier data set's tables must not reach the new one.
  store.BuildingCount = 1;
  store.BuildingX.assign(2, {});

  varmodata::Form1* start = program.LoadStartScreen();
  prompter.Expect("使用するデータフォルダ内の", MsgResult::OK);
  dialogs.ExpectOpenFile(source / "初期状態" / "データ作成状況.csv");
  prompter.Expect("保存するデータの名前を指定してから", MsgResult::OK);
  start->Command7_Click();
  start->Text2->setText("New");
  start->Combo1->setCurrentText("15");
  dialogs.ExpectPickFolder(tmp.Path());
  start->Command9_Click();
  ASSERT_EQ(store.AutoCreationFlag, store::kTrue);

  ExpectReplayEnd();
  program.LoadStartScreen();
  const fs::path state = tmp.Path() / "New" / "初期状態";
  const int last = LastReplayedStep();
  const common::DataStatus status = ReadStatus(state);
  EXPECT_EQ(status.DataName, "New");
  EXPECT_EQ(status.StateName, "初期状態");
  EXPECT_EQ(status.PixelsPerMetre, 2);
  EXPECT_EQ(status.CurrentStep, last + 1);
  ExpectReadable(state, last);
  EXPECT_EQ(platform::ReadWholeFile(source / "初期状態" / "建物＿形態.csv"), before);
  EXPECT_FALSE(fs::exists(source / "初期状態" / "メッシュ＿構成.csv"));
}

// A step 4 that makes nothing, or that asks a question, stops the replay with
// one message naming the step; the steps after it do not run.
TEST_F(AutoCreationTest, AStepThatLeavesNoFileOrAsksSomethingStopsTheReplayWithOneMessage) {
  for (const bool asks : {false, true}) {
    SCOPED_TRACE(asks);
    program.RegisterStep(4,
                         [asks](store::DataStore&, const platform::Services& services, varmodata::WizardHost&,
                                QWidget*) -> std::unique_ptr<QWidget> {
                           if (asks)
                             services.prompter.MsgBox("　本当に？　", platform::MsgButtons::OKCancel,
                                                      platform::MsgIcon::Question, "確認");
                           return std::make_unique<QWidget>();
                         });
    bool laterStepRan = false;
    program.RegisterReplay(4, [](QWidget&, const store::DataStore&) {});
    program.RegisterStep(5,
                         [&laterStepRan](store::DataStore&, const platform::Services&, varmodata::WizardHost&,
                                         QWidget*) -> std::unique_ptr<QWidget> {
                           laterStepRan = true;
                           return std::make_unique<QWidget>();
                         });
    program.RegisterReplay(5, [](QWidget&, const store::DataStore&) {});
    const std::string name = asks ? "Asks" : "Quiet";
    CreateWithTool(name, "10", tmp.Path());
    prompter.Expect(
        asks ? "データの自動作成を中止しました。\r\nStep4 で次のメッセージが出されました。\r\n\r\n　本当に？　"
             : "Step4 で メッシュ＿構成.csv が作成されませんでした",
        MsgResult::OK);
    varmodata::Form1* start = program.LoadStartScreen();
    if (asks) {
      // The step's own box, and nothing else.
      EXPECT_EQ(prompter.Asked().back().text,
                "データの自動作成を中止しました。\r\nStep4 で次のメッセージが出されました。\r\n\r\n　本当に？　");
    }
    EXPECT_FALSE(laterStepRan);
    EXPECT_EQ(store.AutoCreationFlag, store::kFalse);
    EXPECT_FALSE(boxes.ShownUnder("データの自動作成を中止しました。")) << "the progress text goes before the box";
    EXPECT_TRUE(start->Label10->isHidden());
    EXPECT_EQ(ReadStatus(tmp.Path() / name / "初期状態").CurrentStep, 4);  // step 3 was done
  }
}

// With a key others could read, step 3's save stops the replay: one box says
// that the creation stopped, at which step, and then step 3's own message as
// the step shows it, in Japanese; the offer of a new key follows.
TEST_F(AutoCreationTest, AStepStoppedByTheKeyShowsItsOwnMessageAfterTheStep) {
  const fs::path home = tmp.Path() / "state";
  const struct Home {
    QByteArray old = qgetenv("XDG_STATE_HOME");
    explicit Home(const fs::path& home) { qputenv("XDG_STATE_HOME", QByteArray::fromStdString(home.string())); }
    ~Home() { old.isNull() ? (void)qunsetenv("XDG_STATE_HOME") : (void)qputenv("XDG_STATE_HOME", old); }
  } state(home);
  const fs::path key = home / "varmo" / "file-set.key";
  (void)platform::UserKey();
  ::chmod(key.c_str(), 0644);

  CreateWithTool("Key", "10", tmp.Path());
  const std::string stopped = "データの自動作成を中止しました。\r\nStep3 で次のメッセージが出されました。\r\n\r\n";
  prompter.Expect(stopped, MsgResult::OK).Expect("新しい鍵に置き換えますか", MsgResult::No);
  program.LoadStartScreen();
  prompter.ExpectNoMore();
  const std::vector<platform::Prompt>& asked = prompter.Asked();
  ASSERT_GE(asked.size(), 2u);
  const std::string& text = asked[asked.size() - 2].text;
  ASSERT_EQ(text.rfind(stopped, 0), 0u) << text;
  const std::string own = text.substr(stopped.size());
  // Step 3's box as the step shows it.
  EXPECT_EQ(own.rfind("ファイルの読み書きに失敗しました。", 0), 0u) << own;
  EXPECT_NE(own.find(platform::PathText(key)), std::string::npos) << own;
  EXPECT_NE(own.find("chmod 600"), std::string::npos) << own;
  // No word of the program's own beside the key's path and the command to type.
  std::string rest = own;
  for (const std::string& allowed : {platform::PathText(key), std::string("chmod 600")})
    rest.erase(rest.find(allowed), allowed.size());
  EXPECT_EQ(std::count_if(rest.begin(), rest.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }),
            0)
      << rest;
  EXPECT_EQ(store.AutoCreationFlag, store::kFalse);
}

// The name panel "作成するデータ名を入力" opens in one place: on the start
// screen opened afresh after a creation that stopped, as on the first, and
// over none of the start screen's buttons (はじめから, 前回の続きから,
// プログラム概要の表示 among them).
TEST_F(AutoCreationTest, TheNamePanelOpensInOnePlaceAlsoAfterAStoppedCreation) {
  program.RegisterStep(4,
                       [](store::DataStore&, const platform::Services&, varmodata::WizardHost&,
                          QWidget*) -> std::unique_ptr<QWidget> { return std::make_unique<QWidget>(); });
  program.RegisterReplay(4, [](QWidget&, const store::DataStore&) {});
  const auto expectPlace = [](varmodata::Form1& start, const QRect& place) {
    EXPECT_FALSE(start.Frame3->isHidden());
    EXPECT_EQ(start.Frame3->geometry(), place);
    for (const QPushButton* button : {start.Command1, start.Command3, start.Command6, start.Command2, start.Command8,
                                      start.Command7, start.Command12, start.Command11}) {
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_FALSE(start.Frame3->geometry().intersects(button->geometry()));
    }
  };
  varmodata::Form1* first = program.LoadStartScreen();
  prompter.Expect("建物座標抽出プログラムを使用して必要なデータを作成します", MsgResult::OK);
  first->Command8_Click();
  const QRect place = first->Frame3->geometry();
  expectPlace(*first, place);
  first->Command10_Click();

  CreateWithTool("Stops", "10", tmp.Path());
  prompter.Expect("Step4 で メッシュ＿構成.csv が作成されませんでした", MsgResult::OK);
  varmodata::Form1* again = program.LoadStartScreen();
  CheckScripts();
  EXPECT_TRUE(again->Frame3->isHidden());
  prompter.Expect("建物座標抽出プログラムを使用して必要なデータを作成します", MsgResult::OK);
  again->Command8_Click();
  expectPlace(*again, place);
}

struct VariantCase {
  const char* variant;
  const char* title;
};

class ExtractionVariant : public AutoCreationTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(ExtractionVariant, StopsWithItsCheckAndReplaysNothing) {
  setenv("VARMO_STANDIN_VARIANT", GetParam().variant, 1);
  varmodata::Form1* start = CreateWithTool("Town", "30", tmp.Path(), "データの読み込みに失敗しました！");
  EXPECT_EQ(prompter.Asked().back().title, GetParam().title);
  EXPECT_EQ(store.AutoCreationFlag, store::kFalse);
  EXPECT_TRUE(store.StatusFilePath.empty());
  EXPECT_TRUE(store.StateFolder.empty());
  EXPECT_TRUE(start->Frame3->isHidden());
  EXPECT_FALSE(fs::exists(tmp.Path() / "Town" / "初期状態" / "建物＿形態(元ファイル).csv"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "Town" / "初期状態" / "メッシュ＿構成.csv"));
}

INSTANTIATE_TEST_SUITE_P(Variants, ExtractionVariant,
                         ::testing::Values(VariantCase{"no-buildings", "確認1"}, VariantCase{"other-name", "確認1"},
                                           VariantCase{"wrong-image-type", "確認2"}));

TEST_F(AutoCreationTest, ASourceWithItsBackgroundOnlyInTheDataNameFolderGivesCheck0) {
  const fs::path source = tmp.Path() / "Shared";
  WriteStatus(source / "初期状態", "Shared", "初期状態", 7);
  Touch(source / "初期状態" / "建物＿形態.csv");
  WritePicture(source / "背景.png", 40, 30);

  varmodata::Form1* start = program.LoadStartScreen();
  prompter.Expect("使用するデータフォルダ内の", MsgResult::OK);
  dialogs.ExpectOpenFile(source / "初期状態" / "データ作成状況.csv");
  prompter.Expect("保存するデータの名前を指定してから", MsgResult::OK);
  start->Command7_Click();
  start->Text2->setText("New");
  dialogs.ExpectPickFolder(tmp.Path());
  prompter.Expect("データの読み込みに失敗しました！", MsgResult::OK);
  start->Command9_Click();
  EXPECT_EQ(prompter.Asked().back().title, "確認0");
  EXPECT_TRUE(fs::is_empty(tmp.Path() / "New"));
  EXPECT_FALSE(start->Frame3->isHidden());
  EXPECT_EQ(store.AutoCreationFlag, store::kFalse);
}

// Cuts the picture file at `picture` to its first half, as a copy broken off.
void CutInHalf(const fs::path& picture) {
  const std::string bytes = platform::ReadWholeFile(picture);
  platform::AtomicWriteFile(picture, bytes.substr(0, bytes.size() / 2));
}

// A picture the steps refuse stops the creation before anything is written
// for the replay, as step 2 writes nothing until its picture is read: the
// refusal is told in the steps' words under "注意！", the extraction program's
// data set keeps the status it wrote (no step a simulator would take it for
// done), and the source of a creation from existing outlines is not copied.
TEST_F(AutoCreationTest, ARefusedPictureStopsTheCreationWithNothingHalfMade) {
  // The extraction program leaves a picture cut in half.
  fs::remove(Program() / "Tessaro");
  std::ofstream(Program() / "Tessaro")
      << "#!/bin/sh\n\"" << kStandIn.string() << "\" \"$1\" || exit 1\n"
      << "p=\"$1/初期状態/背景.png\"\n"
      << "head -c $(($(stat -c %s \"$p\") / 2)) \"$p\" > \"$1/cut\" && mv \"$1/cut\" \"$p\"\n";
  fs::permissions(Program() / "Tessaro", fs::perms::owner_all);
  varmodata::Form1* start = CreateWithTool("Cut", "10", tmp.Path(), "画像ファイルを読み込めません！\r\n");
  EXPECT_EQ(prompter.Asked().back().title, "注意！");
  EXPECT_NE(prompter.Asked().back().text.find("背景.png"), std::string::npos) << prompter.Asked().back().text;
  EXPECT_EQ(store.AutoCreationFlag, store::kFalse);
  EXPECT_TRUE(store.StateFolder.empty());
  const fs::path state = tmp.Path() / "Cut" / "初期状態";
  const common::DataStatus status = ReadStatus(state);
  EXPECT_EQ(status.CurrentStep, 0);
  EXPECT_EQ(status.FurthestStep, 0);
  EXPECT_FALSE(fs::exists(state / "メッシュ＿構成.csv"));
  EXPECT_FALSE(fs::exists(state / "建物＿形態(元ファイル).csv"));

  // From the outlines of a data set whose picture is cut in half.
  const fs::path source = tmp.Path() / "元" / "Old";
  RunStandIn(source);
  CutInHalf(source / "初期状態" / "背景.png");
  start = program.LoadStartScreen();
  prompter.Expect("使用するデータフォルダ内の", MsgResult::OK);
  dialogs.ExpectOpenFile(source / "初期状態" / "データ作成状況.csv");
  prompter.Expect("保存するデータの名前を指定してから", MsgResult::OK);
  start->Command7_Click();
  start->Text2->setText("New");
  dialogs.ExpectPickFolder(tmp.Path());
  prompter.Expect("画像ファイルを読み込めません！\r\n", MsgResult::OK);
  start->Command9_Click();
  EXPECT_EQ(prompter.Asked().back().title, "注意！");
  EXPECT_FALSE(fs::exists(tmp.Path() / "New"));
  EXPECT_EQ(store.AutoCreationFlag, store::kFalse);
  prompter.ExpectNoMore();
}

// The start screen alone, with scripted processes.
class StartScreenPrograms : public WizardUiTest {
 protected:
  StartScreenPrograms() {
    Touch(Program() / "Tessaro");
    form.Form_Load();
  }
  varmodata::Form1 form{store, services, host};
};

TEST_F(StartScreenPrograms, ARefusedNameStartsNothingAndAsksForNoFolder) {
  for (const char* name : {"a\"b", "..", "...", " . ", "x/y", "a\tb", "町*"}) {
    SCOPED_TRACE(name);
    prompter.Expect("建物座標抽出プログラムを使用して", MsgResult::OK);
    form.Command8_Click();
    form.Text2->setText(QString::fromUtf8(name));
    prompter.Expect("名前を入力し直して下さい", MsgResult::OK);
    form.Command9_Click();
    EXPECT_EQ(prompter.Asked().back().title, "注意！");
  }
  EXPECT_TRUE(processes_.Starts().empty());
  EXPECT_TRUE(dialogs.FolderRequests().empty());
  EXPECT_EQ(host.restarts, 0);
}

TEST_F(StartScreenPrograms, TheToolGetsTheDataNameFolderAsItsOneArgumentAndAFailedStartIsReported) {
  const fs::path place = tmp.Path() / "a \"quoted\" place";
  fs::create_directories(place);
  prompter.Expect("建物座標抽出プログラムを使用して", MsgResult::OK);
  form.Command8_Click();
  form.Text2->setText("Town");
  dialogs.ExpectPickFolder(place);
  prompter.Expect("データ作成範囲が確定したら", MsgResult::OK);
  prompter.Expect("データの読み込みに失敗しました！", MsgResult::OK);  // the scripted tool writes nothing
  form.Command9_Click();
  ASSERT_EQ(processes_.Starts().size(), 1u);
  EXPECT_EQ(processes_.Starts()[0].program, Program() / "Tessaro");
  EXPECT_EQ(processes_.Starts()[0].arguments, std::vector<std::string>{platform::PathText(place / "Town")});
  EXPECT_TRUE(processes_.Starts()[0].waited);

  processes_.FailNextStart();
  form.Text2->setText("Town");
  dialogs.ExpectPickFolder(place);
  prompter.Expect("データ作成範囲が確定したら", MsgResult::OK);
  prompter.Expect("建物座標抽出プログラムを実行できません", MsgResult::OK);
  form.Command9_Click();
  EXPECT_EQ(host.restarts, 0);
}

TEST_F(StartScreenPrograms, WhileTheToolRunsTheWindowTakesNoCommandAndAfterwardsItDoesAgain) {
  struct ObservingProcesses : platform::ScriptedProcesses {
    std::function<void()> duringWait;
    int Wait(std::int64_t id) override {
      duringWait();
      return ScriptedProcesses::Wait(id);
    }
  } observing;
  const platform::Services withTool{prompter_, dialogs_, observing, programFolder_, navigator_, {}};
  varmodata::Form1 start(store, withTool, host);
  start.Form_Load();
  bool enabledDuringWait = true;
  observing.duringWait = [&] { enabledDuringWait = start.Command9->isEnabled() || start.Command1->isEnabled(); };
  prompter.Expect("建物座標抽出プログラムを使用して", MsgResult::OK);
  start.Command8_Click();
  start.Text2->setText("Town");
  dialogs.ExpectPickFolder(tmp.Path());
  prompter.Expect("データ作成範囲が確定したら", MsgResult::OK);
  prompter.Expect("データの読み込みに失敗しました！", MsgResult::OK);
  start.Command9_Click();
  EXPECT_FALSE(enabledDuringWait);
  EXPECT_TRUE(start.Command1->isEnabled());
}

TEST_F(StartScreenPrograms, TheEvacuationOnlyStartRecordsStep8AndReopensTheStartScreen) {
  const fs::path state = tmp.Path() / "Town" / "初期状態";
  WriteStatus(state, "Town", "初期状態", 3);
  prompter.Expect("使用するデータフォルダ内の", MsgResult::OK);
  dialogs.ExpectOpenFile(state / "データ作成状況.csv");
  form.Command12_Click();
  const common::DataStatus status = ReadStatus(state);
  EXPECT_EQ(status.CurrentStep, 8);
  EXPECT_EQ(status.FurthestStep, 8);
  EXPECT_EQ(host.restarts, 1);

  prompter.Expect("使用するデータフォルダ内の", MsgResult::OK);
  dialogs.ExpectOpenFile(std::nullopt);
  form.Command12_Click();
  EXPECT_EQ(host.restarts, 1);
}

TEST_F(StartScreenPrograms, TheSimulatorIsStartedOnTheStatusFileAndFoundByTheStartOfItsCaption) {
  form.Command11_Click();  // no simulator beside the program: nothing happens
  EXPECT_TRUE(processes_.Starts().empty());

  Touch(Program() / "Varmo");
  form.Form_Load();
  store.StatusFilePath = tmp.Path() / "my data" / "初期状態" / "データ作成状況.csv";
  form.Command11_Click();
  ASSERT_EQ(processes_.Starts().size(), 1u);
  EXPECT_TRUE(processes_.Starts()[0].detached);
  EXPECT_EQ(processes_.Starts()[0].arguments, std::vector<std::string>{platform::PathText(store.StatusFilePath)});
  ASSERT_EQ(processes_.RaisedPrefixes().size(), 1u);

  // The prefix is how the simulator's main window really begins, loaded or not.
  const std::string prefix = processes_.RaisedPrefixes()[0];
  simulator::Model model;
  model.DataName = "町";
  EXPECT_EQ(simulator::DataCaption(model, 2, 12, 0).rfind(prefix, 0), 0u);
  EXPECT_EQ(std::string(simulator::kNoDataCaption).rfind(prefix, 0), 0u);
  EXPECT_NE(prefix, "Varmo");
}

TEST_F(StartScreenPrograms, ARealSimulatorReceivesExactlyOneArgumentTheStatusFilesPath) {
  const fs::path record = tmp.Path() / "arguments.txt";
  const fs::path simulator = Program() / "Varmo";
  {
    std::ofstream script(simulator);
    script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << record.string()
           << ".part' && mv '" << record.string() << ".part' '" << record.string() << "'\n";
  }
  fs::permissions(simulator, fs::perms::owner_all);
  platform::SystemProcesses system;
  RecordingHost realHost;
  const platform::Services real{prompter_, dialogs_, system, programFolder_, navigator_, {}};
  varmodata::Form1 start(store, real, realHost);
  start.Form_Load();
  store.StatusFilePath = tmp.Path() / "my \"data\" set" / "初期状態" / "データ作成状況.csv";
  start.Command11_Click();

  for (int i = 0; i < 3000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1\n" + platform::PathText(store.StatusFilePath) + "\n");
}

}  // namespace
}  // namespace wizard_ui_test
