// The step-4 window driven offscreen on the small data set: opening with and
// without mesh files, the width modes and their counts, the creation, the
// cell editor and the navigation to steps 3 and 5.
#include "mesh_properties/ui/mesh_step.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/number.h"
#include "mesh_properties/estimation.h"
#include "platform/files/folder_lock.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/folder_held.h"
#include "tests/support/recording_host.h"
#include "tests/support/save_elsewhere.h"
#include "tests/support/store_fixture.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

constexpr common::Rgb kWhite{255, 255, 255};
constexpr common::Rgb kYellow{255, 255, 0};
constexpr common::Rgb kRed{255, 0, 0};

// Records what the window asks of the program around it.
using test_support::RecordingHost;

class Form4Test : public test_support::WindowTest {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  RecordingHost host;
  std::unique_ptr<varmodata::Form4> form;

  // The state folder with every file of the small data set and a white
  // background of 996 × 756 pixels (a holder of 1000 × 760).
  void SetUp() override {
    WindowTest::SetUp();
    s.ImageType = ".png";
    store_fixture::WriteAll(s);
    QImage image(996, 756, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString((s.StateFolder / "背景.png").string())));
    // A window opens on a fresh run: nothing but the project fields is loaded.
    store::ClearDataTables(s);
    s.MeshColumns = s.MeshRows = s.MeshWidth = 0;
  }
  void TearDown() override {
    form.reset();
    WindowTest::TearDown();
  }

  void Open() {
    form = std::make_unique<varmodata::Form4>(s, services_, host);
    form->Form_Load();
  }
  void RemoveMeshFiles() {
    fs::remove(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshLayout));
    fs::remove(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshProperties));
  }

  common::Rgb Pixel(int x, int y) { return form->MapBox().Surface().Point(x, y).value_or(common::Rgb{1, 2, 3}); }
  static std::string T(const QString& text) { return text.toStdString(); }
  std::pair<std::string, std::string> Counts() { return {T(form->Label16->text()), T(form->Label15->text())}; }
  void ChooseWidth(const char* width) {
    form->Combo3->setCurrentIndex(form->Combo3->findText(width));
    form->Combo3_Click();
  }
  void Type(QLineEdit* box, const char* text, int k) {
    box->setText(QString::fromUtf8(text));
    form->Text_Change(k);
  }
  void TypeCell(const char* coverage, const char* a, const char* b, const char* c) {
    Type(form->Text1, coverage, 1);
    Type(form->Text2, a, 2);
    Type(form->Text3, b, 3);
    Type(form->Text4, c, 4);
  }
  common::DataStatus Status() { return store::ReadStatusFile(s.StatusFilePath); }
  store::DataStore StoredCells(std::int32_t columns, std::int32_t rows) {
    store::DataStore r;
    r.StateFolder = s.StateFolder;
    r.MeshColumns = columns;
    r.MeshRows = rows;
    store::ReadDataFile(r, common::DataFileCode::File_MeshProperties);
    return r;
  }
};

TEST_F(Form4Test, OpensWithoutMeshFilesInTheTenMetreModeWithTheHelpFirst) {
  RemoveMeshFiles();
  Open();
  EXPECT_EQ(host.led, (std::vector<std::string>{"help"}));
  EXPECT_EQ(T(form->windowTitle()), "Varmo用データ作成ソフト VarmoData Ver.1.0.0.0 (Sample : 初期状態)　Step4");
  EXPECT_TRUE(form->Option2[0]->isChecked());
  EXPECT_FALSE(form->Option2[1]->isEnabled());
  EXPECT_TRUE(form->Command1->isHidden());
  EXPECT_FALSE(form->Menu_Next->isEnabled());
  EXPECT_FALSE(form->Command6->isHidden());
  EXPECT_TRUE(form->Frame5->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  EXPECT_TRUE(form->Frame3->isHidden());
  EXPECT_EQ(T(form->Frame6->title()), "建物属性");
  EXPECT_EQ(form->Frame6->width(), 249);
  EXPECT_EQ(Counts(), (std::pair<std::string, std::string>{"51", "39"}));
  EXPECT_EQ(T(form->Label40->text()), "倍率×1");
  // Buildings in their class colours under a red 20-pixel grid.
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
  EXPECT_EQ(Pixel(50, 30), common::ClassColour::L);
  EXPECT_EQ(Pixel(20, 30), kRed);
  EXPECT_EQ(Pixel(30, 30), kWhite);
}

TEST_F(Form4Test, OnlyTheLayoutFileCountsAsNoMeshData) {
  fs::remove(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshProperties));
  Open();
  EXPECT_EQ(host.led, (std::vector<std::string>{"help"}));
  EXPECT_TRUE(form->Option2[0]->isChecked());
  EXPECT_FALSE(form->Option2[1]->isEnabled());
  EXPECT_TRUE(form->Command1->isHidden());
}

TEST_F(Form4Test, AnUnreadablePropertyFileIsReportedAndANewCreationOffered) {
  // A property file of another grid: one row short of the stored 3 × 2.
  store::DataStore other = store_fixture::SmallDataSet(dir.Path());
  other.MeshRows = 1;
  other.MeshClass.Resize(3, 1);
  other.MeshCoverage.Resize(3, 1);
  other.MeshRateA.Resize(3, 1);
  other.MeshRateB.Resize(3, 1);
  other.MeshRateC.Resize(3, 1);
  store::WriteDataFile(other, common::DataFileCode::File_MeshProperties);
  prompter_.Expect("メッシュデータが読み込めません", MsgResult::OK);
  Open();
  EXPECT_EQ(host.led, (std::vector<std::string>{"help"}));
  EXPECT_TRUE(form->Option2[0]->isChecked());
  EXPECT_FALSE(form->Option2[1]->isEnabled());
  EXPECT_FALSE(form->Command6->isHidden());
}

TEST_F(Form4Test, OpensWithMeshFilesInCorrectionModeOnCellOneOne) {
  Open();
  EXPECT_TRUE(host.led.empty());
  EXPECT_TRUE(form->Option2[1]->isChecked());
  EXPECT_FALSE(form->Frame1->isHidden());
  EXPECT_TRUE(form->Command6->isHidden());
  EXPECT_FALSE(form->Menu_Edit_Create->isEnabled());
  EXPECT_FALSE(form->Command1->isHidden());
  EXPECT_EQ(T(form->Frame6->title()), "メッシュ属性");
  EXPECT_EQ(form->Frame6->width(), 313);
  EXPECT_EQ(form->Combo1->count(), 3);
  EXPECT_EQ(form->Combo2->count(), 2);
  EXPECT_EQ(T(form->Text1->text()), "0.1234");
  EXPECT_TRUE(form->Option1[0]->isChecked());
  EXPECT_EQ(T(form->Text2->text()), "0.9");
  EXPECT_EQ(T(form->Text4->text()), "0");
  EXPECT_TRUE(form->Command7->isHidden());
  EXPECT_TRUE(form->Command8->isHidden());
  // Cell fills: (1, 1) "A" in the yellow frame, (2, 2) "N" shows the
  // background, (3, 2) "Z2" green where building 3 lies.
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
  EXPECT_EQ(Pixel(20, 10), kYellow);
  EXPECT_EQ(Pixel(30, 30), kWhite);
  EXPECT_EQ(Pixel(50, 30), common::ClassColour::Z);
  EXPECT_EQ(Pixel(70, 10), kWhite);  // no grid beyond the stored three columns
}

TEST_F(Form4Test, WidthModesShowTheirCountsAndLeaveTheStoredLayout) {
  Open();
  form->Option2_Click(2);
  EXPECT_FALSE(form->Frame5->isHidden());
  EXPECT_FALSE(form->Command6->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  ASSERT_EQ(form->Combo3->count(), 96);
  EXPECT_EQ(T(form->Combo3->itemText(0)), "5");
  EXPECT_EQ(T(form->Combo3->itemText(95)), "100");
  ChooseWidth("20");
  EXPECT_EQ(Counts(), (std::pair<std::string, std::string>{"26", "20"}));
  EXPECT_EQ(Pixel(40, 10), kRed);  // 40-pixel cells
  EXPECT_EQ(Pixel(25, 10), common::ClassColour::B);
  ChooseWidth("5");
  EXPECT_EQ(Counts(), (std::pair<std::string, std::string>{"101", "77"}));
  form->Option2_Click(2);
  ChooseWidth("30");
  form->Option2_Click(0);
  EXPECT_EQ(T(form->Combo3->currentText()), "10");
  EXPECT_EQ(Counts(), (std::pair<std::string, std::string>{"51", "39"}));
  EXPECT_EQ(Pixel(20, 30), kRed);  // back to 10 m cells
  // The previews never touched the stored layout.
  EXPECT_EQ(s.MeshColumns, 3);
  EXPECT_EQ(s.MeshRows, 2);
  EXPECT_EQ(s.MeshWidth, 10);
  form->Option2_Click(1);
  EXPECT_EQ(Counts(), (std::pair<std::string, std::string>{"3", "2"}));

  // Opening again (back from step 5) reads the property file with its own counts.
  form->Option2_Click(2);
  ChooseWidth("30");
  form.reset();
  Open();
  EXPECT_TRUE(form->Option2[1]->isChecked());
  EXPECT_EQ(T(form->Text1->text()), "0.1234");
}

TEST_F(Form4Test, CreationWritesWhatTheEstimationComputesAndThenSaveAndNext) {
  const common::DataStatus before = Status();
  Open();
  form->Option2_Click(0);
  prompter_.Expect("データ作成を開始しますか？", MsgResult::Cancel);
  form->Command6_Click();
  EXPECT_TRUE(fs::exists(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Blocks)));  // nothing deleted

  prompter_.Expect("データ作成を開始しますか？", MsgResult::OK);
  form->Command6_Click();
  for (int code : {3, 5, 6, 7, 8})
    EXPECT_FALSE(fs::exists(store::DataFilePath(s.StateFolder, common::ToDataFileCode(code)))) << code;
  store::DataStore layout;
  layout.StateFolder = s.StateFolder;
  store::ReadDataFile(layout, common::DataFileCode::File_MeshLayout);
  EXPECT_EQ(layout.MeshColumns, 51);
  EXPECT_EQ(layout.MeshRows, 39);
  EXPECT_EQ(layout.MeshWidth, 10);

  store::DataStore expected = store_fixture::SmallDataSet(dir.Path());
  const QImage picture(QString::fromStdString((s.StateFolder / "背景.png").string()));
  mesh_properties::EstimateMeshClassesByPixels(expected, picture, 2, 10);
  const store::DataStore cells = StoredCells(51, 39);
  EXPECT_EQ(cells.MeshClass, expected.MeshClass);
  EXPECT_EQ(cells.MeshCoverage, expected.MeshCoverage);
  EXPECT_EQ(s.MeshClass(1, 1), "A");
  EXPECT_EQ(Status().CurrentStep, before.CurrentStep);  // the creation itself records no step

  // The window is in correction mode on cell (1, 1).
  EXPECT_TRUE(form->Option2[1]->isChecked());
  EXPECT_TRUE(form->Option2[1]->isEnabled());
  EXPECT_TRUE(form->Frame3->isHidden());
  EXPECT_FALSE(form->Command1->isHidden());
  EXPECT_EQ(form->Combo1->count(), 51);
  EXPECT_EQ(T(form->Combo1->currentText()), "1");
  EXPECT_EQ(Counts(), (std::pair<std::string, std::string>{"51", "39"}));

  form->Command1_Click();
  EXPECT_EQ(host.led, (std::vector<std::string>{"step5"}));
  EXPECT_EQ(Status().CurrentStep, 5);
  EXPECT_EQ(Status().FurthestStep, 5);
}

TEST_F(Form4Test, AutomaticCreationAsksNothingAndSaveAndNextOnlyRecords) {
  s.AutoCreationFlag = store::kTrue;
  RemoveMeshFiles();
  Open();
  EXPECT_TRUE(host.led.empty());  // no help window
  form->Option2_Click(2);
  form->Combo3->setEditText("20");
  form->Command6_Click();
  EXPECT_EQ(s.MeshColumns, 26);
  EXPECT_EQ(s.MeshWidth, 20);
  // Left in its run state for the driver to press save-and-next.
  EXPECT_FALSE(form->Frame3->isHidden());
  EXPECT_EQ(T(form->Label13->text()), "520/520件のデータ作成完了");
  EXPECT_EQ(form->Shape2->width(), form->Shape1->width());
  EXPECT_TRUE(form->Frame4->isHidden());
  EXPECT_TRUE(form->Command1->isHidden());
  EXPECT_TRUE(form->Command3->isHidden());
  EXPECT_FALSE(form->Menu_Back->isEnabled());
  form->Command1_Click();
  EXPECT_TRUE(host.led.empty());
  EXPECT_EQ(Status().CurrentStep, 5);
}

TEST_F(Form4Test, CellEditorCommitTable) {
  Open();
  struct Case {
    const char* coverage;
    const char* a;
    const char* b;
    const char* c;
    const char* refusal;  // nullptr: stored
  } cases[] = {
      {"0", "1", "0", "0", nullptr},
      {"1", "0", "0", "0", nullptr},
      {"1.5", "0.3", "0", "0", "建蔽率は 0～1の間"},
      {"0.5", "0.3", "0", "0", "の合計が"},
      {"0.5", "0.7", "0.2", "0.1", nullptr},
      {"0.5", "0.1", "0.2", "0.7", nullptr},
  };
  double storedCoverage = 0.1234;
  // The typed texts read as the window reads them, whatever the C locale.
  auto number = [](const char* text) { return common::ParseNumber(text).value(); };
  for (const Case& c : cases) {
    TypeCell(c.coverage, c.a, c.b, c.c);
    ASSERT_FALSE(form->Command7->isHidden()) << c.coverage << " " << c.a;
    if (c.refusal != nullptr) prompter_.Expect(c.refusal, MsgResult::OK);
    form->Command7_Click();
    const store::DataStore cells = StoredCells(3, 2);
    if (c.refusal != nullptr) {
      EXPECT_FALSE(form->Command7->isHidden());  // still pending
      EXPECT_EQ(prompter_.Asked().back().title, "注意！");
      EXPECT_EQ(cells.MeshCoverage(1, 1), storedCoverage);
    } else {
      storedCoverage = number(c.coverage);
      EXPECT_TRUE(form->Command7->isHidden()) << c.coverage << " " << c.a;
      EXPECT_EQ(cells.MeshCoverage(1, 1), storedCoverage);
      EXPECT_EQ(cells.MeshRateA(1, 1), number(c.a));
      EXPECT_EQ(cells.MeshRateC(1, 1), number(c.c));
    }
  }
}

TEST_F(Form4Test, GreenAreaOptionRewritesTheCellsRowAndItsColour) {
  Open();
  form->Option3->click();
  EXPECT_FALSE(form->Command7->isHidden());
  EXPECT_TRUE(form->Menu_File_Save->isEnabled());
  form->Command7->click();
  EXPECT_EQ(StoredCells(3, 2).MeshClass(1, 1), "Z2");
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::Z);
  EXPECT_TRUE(form->Command8->isHidden());
}

TEST_F(Form4Test, EmptiedBoxUndoAndAnotherCell) {
  Open();
  Type(form->Text2, "", 2);
  EXPECT_TRUE(form->Command7->isHidden());
  EXPECT_FALSE(form->Command8->isHidden());
  EXPECT_FALSE(form->Menu_Edit_Fix->isEnabled());
  EXPECT_TRUE(form->Menu_Edit_Reset->isEnabled());
  EXPECT_FALSE(form->Menu_File_Save->isEnabled());

  prompter_.Expect("変更した項目を元に戻しますか？", MsgResult::Cancel);
  form->Command8_Click();
  EXPECT_EQ(T(form->Text2->text()), "");
  prompter_.Expect("変更した項目を元に戻しますか？", MsgResult::OK);
  form->Command8_Click();
  EXPECT_EQ(T(form->Text2->text()), "0.9");
  EXPECT_TRUE(form->Command8->isHidden());

  // Another cell from the list drops a pending edit without a question.
  Type(form->Text1, "0.7", 1);
  form->Combo1->setCurrentIndex(1);
  form->Combo1_Click();
  EXPECT_EQ(T(form->Text1->text()), "0.45");
  EXPECT_TRUE(form->Option1[5]->isChecked());
  EXPECT_TRUE(form->Command7->isHidden());
  EXPECT_EQ(Pixel(30, 10), common::ClassColour::E);
  EXPECT_EQ(Pixel(40, 10), kYellow);  // the frame moved to (2, 1)

  // A typed cell number outside the mesh is refused.
  form->Combo1->setEditText("9");
  prompter_.Expect("メッシュ座標は", MsgResult::OK);
  form->Combo1_Click();
  EXPECT_EQ(T(form->Text1->text()), "0.45");
}

TEST_F(Form4Test, KeyFilterDropsLettersAndLeadingZeros) {
  Open();
  form->Text3->clear();
  for (const char* key : {"a", "0", "5"}) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(key));
    QApplication::sendEvent(form->Text3, &press);
  }
  EXPECT_EQ(T(form->Text3->text()), "0");
}

// Typing over a selection gives the typed number: the key filter judges each
// key against the text it leaves, and Ctrl+A selects the whole box.
TEST_F(Form4Test, TypingOverASelectionGivesTheTypedNumber) {
  Open();
  const auto typeKeys = [](QLineEdit* box, const char* keys) {
    for (const char* k = keys; *k != '\0'; ++k) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(*k)));
      QApplication::sendEvent(box, &press);
    }
  };
  ASSERT_EQ(T(form->Text2->text()), "0.9");
  form->Text2->setSelection(3, -3);  // selected from the end back, the caret in front
  typeKeys(form->Text2, "0.8");
  EXPECT_EQ(T(form->Text2->text()), "0.8");
  EXPECT_FALSE(form->Command7->isHidden());  // a pending correction

  form->Text1->setCursorPosition(0);
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  QApplication::sendEvent(form->Text1, &selectAll);
  EXPECT_EQ(T(form->Text1->selectedText()), "0.1234");
  typeKeys(form->Text1, "0.5");
  EXPECT_EQ(T(form->Text1->text()), "0.5");
}

TEST_F(Form4Test, NavigationQuestionsAndSteps) {
  s.FurthestStep = 3;
  store::WriteDataFile(s, common::DataFileCode::File_Status);
  Open();
  // A pending edit and Cancel: nothing is written, the window stays.
  Type(form->Text1, "0.5", 1);
  prompter_.Expect("修正中のデータを保存して戻りますか？", MsgResult::Cancel);
  form->Command3_Click();
  EXPECT_TRUE(host.led.empty());
  EXPECT_EQ(Status().FurthestStep, 3);
  // Yes with a refused value: the message, and the window stays.
  Type(form->Text2, "0.5", 2);
  prompter_.Expect("修正中のデータを保存して戻りますか？", MsgResult::Yes);
  prompter_.Expect("の合計が", MsgResult::OK);
  form->Command3_Click();
  EXPECT_TRUE(host.led.empty());
  // Yes with good values: stored with the shares rounded, then back to step 3.
  TypeCell("0.5", "0.1234", "0.3766", "0.5");
  prompter_.Expect("修正中のデータを保存して戻りますか？", MsgResult::Yes);
  form->Command3_Click();
  EXPECT_EQ(host.led, (std::vector<std::string>{"step3"}));
  EXPECT_EQ(Status().CurrentStep, 3);
  EXPECT_EQ(Status().FurthestStep, 4);
  EXPECT_EQ(s.MeshRateA(1, 1), 0.123);

  // Exit on a data set whose furthest step is 6: 4 and 6, then the end.
  s.FurthestStep = 6;
  form.reset();
  host.led.clear();
  Open();
  Type(form->Text1, "0.25", 1);
  prompter_.Expect("修正中のデータを保存して戻りますか？", MsgResult::No);
  form->Command2_Click();
  EXPECT_EQ(host.led, (std::vector<std::string>{"end"}));
  EXPECT_EQ(Status().CurrentStep, 4);
  EXPECT_EQ(Status().FurthestStep, 6);
  EXPECT_EQ(StoredCells(3, 2).MeshCoverage(1, 1), 0.5);  // "No" kept the file

  // Save and end stores the shares as typed.
  form.reset();
  host.led.clear();
  Open();
  TypeCell("0.5", "0.1234", "0.3766", "0.5");
  form->Menu_File_Save->trigger();
  EXPECT_EQ(host.led, (std::vector<std::string>{"end"}));
  EXPECT_EQ(s.MeshRateA(1, 1), 0.1234);
  EXPECT_EQ(Status().CurrentStep, 4);
}

TEST_F(Form4Test, ZoomFromTheMenuAndScrollMoveTheGridWithTheMap) {
  RemoveMeshFiles();
  Open();
  form->Menu_Image_Min->trigger();
  EXPECT_EQ(T(form->Label40->text()), "倍率×1/2");
  EXPECT_EQ(Pixel(10, 10), kRed);  // 20-pixel cells drawn 10 pixels wide
  EXPECT_EQ(Pixel(5, 5), common::ClassColour::A);
  form->Menu_Image_Large->trigger();
  EXPECT_EQ(T(form->Label40->text()), "倍率×1");

  form->HScroll1->setValue(form->HScroll1->maximum());
  EXPECT_EQ(form->HScroll1->maximum(), 551);  // |1000 − 449|
  EXPECT_EQ(s.ScrollX, 551);
  EXPECT_EQ(s.ViewFirstColumn, 27);
  EXPECT_EQ(s.ViewLastColumn, 50);
  EXPECT_EQ(Pixel(9, 30), kRed);  // the line at x = 560 lies 9 pixels into the view
}

TEST_F(Form4Test, WithoutTheBuildingFileOnlyTheWarning) {
  fs::remove(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Buildings));
  prompter_.Expect("建物＿形態.csvファイルが見つかりません！", MsgResult::OK);
  Open();
  EXPECT_TRUE(form->Command6->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  EXPECT_TRUE(form->Command1->isHidden());
  form->Option2_Click(0);  // nothing to work on
  form->Command6_Click();
  EXPECT_TRUE(host.led.empty());
}

// While another program saves the state, the opening reads none of its files
// and says so; once the save is over the state opens as usual.
TEST_F(Form4Test, AStateBeingSavedElsewhereIsNotRead) {
  {
    const test_support::SaveElsewhere save(s.StateFolder);
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(100));
    prompter_.Expect("他のプログラムがこのデータを保存しています", MsgResult::OK);
    Open();
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
    EXPECT_EQ(s.BuildingCount, 0);
    EXPECT_EQ(s.MeshWidth, 0);
    EXPECT_TRUE(form->Frame1->isHidden());
    EXPECT_TRUE(form->Command6->isHidden());
  }
  form.reset();
  Open();
  EXPECT_GT(s.BuildingCount, 0);
  EXPECT_TRUE(form->Option2[1]->isChecked());
}

// The building file is read while the picture decodes, yet a bad picture is
// still the only thing reported, before anything about the building file,
// and a bad building file is reported where it always was, over the picture.
TEST_F(Form4Test, TheOpeningReportsThePictureBeforeTheBuildingFile) {
  enum class Buildings { Missing, Unreadable };
  struct Case {
    bool pictureBad;
    Buildings buildings;
    const char* message;
  };
  const Case cases[] = {
      {true, Buildings::Missing, "画像ファイルを読み込めません！"},
      {true, Buildings::Unreadable, "画像ファイルを読み込めません！"},
      {false, Buildings::Missing, "建物＿形態.csvファイルが見つかりません！"},
      {false, Buildings::Unreadable, "ファイルの読み書きに失敗しました"},
  };
  const fs::path picture = s.StateFolder / "背景.png";
  const fs::path buildingFile = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Buildings);
  store::DataStore whole = store_fixture::SmallDataSet(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    form.reset();
    store_fixture::WriteAll(whole);
    fs::remove(buildingFile);
    if (c.buildings == Buildings::Unreadable) {
      std::ofstream(buildingFile) << "not,a\nbuilding file\n";
    }
    QImage image(996, 756, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    if (c.pictureBad) std::ofstream(picture, std::ios::trunc) << "no picture";
    store::ClearDataTables(s);
    s.MeshColumns = s.MeshRows = s.MeshWidth = 0;
    prompter_.Expect(c.message, MsgResult::OK);
    Open();
    CheckScripts();
    EXPECT_EQ(s.BuildingCount, 0);
    EXPECT_TRUE(form->Command6->isHidden());
    EXPECT_TRUE(form->Frame6->isHidden());
    EXPECT_EQ(form->Frame4->isEnabled(), !c.pictureBad) << "the zoom works on a loaded picture only";
  }
}

// Every box of the opening comes once the state is let go: a box waits for
// the user, and a save of the state must not wait for the box.
TEST_F(Form4Test, NoBoxOfTheOpeningWaitsWhileTheStateIsHeld) {
  // Passes every box on, noting first whether the state folder is held.
  class HoldProbe : public platform::Prompter {
   public:
    HoldProbe(platform::Prompter& next, fs::path folder) : next_(next), folder_(std::move(folder)) {}
    MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                     const std::string& title) override {
      heldAtBox.push_back(test_support::FolderHeld(folder_));
      return next_.MsgBox(text, buttons, icon, title);
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override {
      heldAtBox.push_back(test_support::FolderHeld(folder_));
      return next_.InputBox(prompt, title, defaultText);
    }
    std::vector<bool> heldAtBox;

   private:
    platform::Prompter& next_;
    fs::path folder_;
  };
  struct Case {
    const char* message;
    fs::path broken;  // a file written over with text that is no such file
  };
  const fs::path state = s.StateFolder;
  const Case cases[] = {
      {"画像ファイルを読み込めません！", state / "背景.png"},
      {"ファイルの読み書きに失敗しました", store::DataFilePath(state, common::DataFileCode::File_Buildings)},
      {"メッシュデータが読み込めません", store::DataFilePath(state, common::DataFileCode::File_MeshProperties)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    store::DataStore whole = store_fixture::SmallDataSet(dir.Path());
    store_fixture::WriteAll(whole);
    QImage image(996, 756, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString((state / "背景.png").string())));
    std::ofstream(c.broken, std::ios::trunc) << "not,a\nfile of its kind\n";
    store::ClearDataTables(s);
    s.MeshColumns = s.MeshRows = s.MeshWidth = 0;
    HoldProbe probe(scenes_, state);
    platform::Services probed{probe, dialogs_, processes_, programFolder_, navigator_, [] {}};
    prompter_.Expect(c.message, MsgResult::OK);
    form.reset();
    form = std::make_unique<varmodata::Form4>(s, probed, host);
    form->Form_Load();
    CheckScripts();
    EXPECT_EQ(probe.heldAtBox, std::vector<bool>{false});
    form.reset();
  }
}

}  // namespace
