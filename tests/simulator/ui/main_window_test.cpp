// The simulator's main window: start-up with and without data, the folder
// menus and the state list, loads under way, the close box and the open
// command. The district is the one of form1_fixture.h.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_set.h"
#include "tests/simulator/ui/form1_fixture.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/folder_held.h"
#include "tests/support/png_claiming.h"

namespace {

// A state folder whose status file names another state: its load asks
// whether to take the folder's names.
void MisnamedState(const fs::path& data, const std::string& dataName, const std::string& state) {
  sim_fixture::StateFolderBuilder b(data, dataName, state);
  b.WriteNetwork = false;
  b.Write();
  common::DataStatus status = b.Status;
  status.StateName = "別名";
  b.WriteText("データ作成状況.csv", sim_fixture::StatusCsv(status));
}

TEST_F(Form1Test, StartWithoutDataShowsTheNoDataDisplay) {
  prompter_.Expect("実行可能なデータフォルダがありません", platform::MsgResult::OK);
  Open();
  EXPECT_EQ(prompter_.Asked().at(0).title, "注意！");
  EXPECT_EQ(form->windowTitle().toStdString(), "火災延焼シミュレーションVarmo (読み込みデータなし)");
  EXPECT_FALSE(form->DataShown());
  EXPECT_FALSE(form->Label7->isHidden());
  EXPECT_EQ(form->Label7->text().toStdString(), simulator::NoDataNotice());
  EXPECT_TRUE(form->Map->Picture2->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  EXPECT_TRUE(form->Command1->isHidden());
  EXPECT_FALSE(form->Command2->isHidden());
  EXPECT_FALSE(form->Menu_Edit->isEnabled());
  EXPECT_FALSE(form->Menu_Check4->isEnabled());
  EXPECT_TRUE(form->Menu_File_Open->isEnabled());
  EXPECT_EQ(form->OtherDataItems().size(), 1u);  // only the hidden template
  EXPECT_FALSE(form->OtherDataItems()[0]->isVisible());
}

TEST_F(Form1Test, OpensTheSampleDataBesideTheProgram) {
  MakeState("SampleData", "初期状態");
  MakeState("SampleData", "耐火化");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  ASSERT_TRUE(form->DataShown());
  EXPECT_EQ(form->windowTitle().toStdString(), "火災延焼シミュレーションVarmo Ver1.0.0.0 ( SampleData )");
  EXPECT_TRUE(form->Label7->isHidden());
  for (QWidget* w : std::vector<QWidget*>{form->Map->Picture2, form->Frame1, form->Frame2, form->Frame3, form->Frame4,
                                          form->Frame5, form->Command1, form->Command6})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  for (QWidget* w : std::vector<QWidget*>{form->Frame6, form->Frame7, form->Frame8, form->Frame9, form->Frame11})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  // Legend, in the window's order, with the swatch colours of the map.
  const std::vector<std::string> legend{"裸木造", "防火木造", "準耐火造", "耐火造",       "空地",        "炎上",
                                        "焼失",   "他刻出火", "緑地",     "避難者\n安全", "避難者\n危険"};
  for (std::size_t k = 0; k < legend.size(); ++k) EXPECT_EQ(form->Frame1->Label1[k]->text().toStdString(), legend[k]);
  EXPECT_EQ(form->Frame1->Shape1[0]->palette().color(QPalette::Window), QColor(204, 153, 102));
  EXPECT_EQ(form->Frame1->Shape1[8]->palette().color(QPalette::Window), QColor(0, 128, 0));
  EXPECT_EQ(form->Frame1->Label2[5]->text().toStdString(), "0 (㎡)");
  EXPECT_EQ(form->Frame1->width(), 570);
  // Lists.
  EXPECT_EQ(Items(form->Frame2->Combo11), (std::vector<std::string>{"初期状態", "耐火化"}));
  EXPECT_EQ(Items(form->Frame5->Combo1),
            (std::vector<std::string>{"東", "西", "南", "北", "南東", "北東", "南西", "北西"}));
  EXPECT_EQ(form->Frame5->Combo1->currentText().toStdString(), "西");
  EXPECT_EQ(form->Frame5->Arrows->Direction().toStdString(), "西");
  EXPECT_EQ(form->Frame5->Combo2->currentText().toStdString(), "3");
  EXPECT_EQ(Items(form->Frame5->Combo3), (std::vector<std::string>{"1", "5", "10", "15", "30"}));
  EXPECT_EQ(form->Frame5->Combo4->count(), 29);
  EXPECT_EQ(form->Frame5->Combo4->currentText().toStdString(), "3.0");
  EXPECT_EQ(form->Frame8->Combo8->itemText(0).toStdString(), "1");
  EXPECT_EQ(form->Frame8->Combo8->itemText(90).toStdString(), "10");
  EXPECT_TRUE(form->Frame5->Check2[0]->isChecked());
  EXPECT_FALSE(form->Frame5->Check2[1]->isChecked());
  EXPECT_EQ(form->Command1->text().toStdString(), "開始");
  EXPECT_FALSE(form->Command3->isEnabled());
  EXPECT_TRUE(form->Menu_Show_FTime->isChecked());
  EXPECT_TRUE(form->Menu_Show_CL_Time->isChecked());
  EXPECT_FALSE(form->Menu_Show_CL_Total->isChecked());
  EXPECT_TRUE(form->Menu_CC[3]->isChecked());
  // The map: class colours exactly, the background between buildings.
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
  EXPECT_EQ(Pixel(30, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(50, 30), common::ClassColour::L);
  EXPECT_EQ(Pixel(2, 10), (Rgb{0, 0, 0}));  // outline of an unchanged building
  EXPECT_EQ(Pixel(30, 30), (Rgb{255, 255, 255}));
}

TEST_F(Form1Test, CommandLineWithQuotesOpensTheSameFolder) {
  const fs::path status = MakeState("Elsewhere", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open("\"" + status.string() + "\"");
  EXPECT_TRUE(form->DataShown());
  EXPECT_EQ(model.DataName, "Elsewhere");
  EXPECT_EQ(model.StatusFilePath, status);
}

TEST_F(Form1Test, DataFolderItemsAreSortedAndOpenTheirInitialState) {
  MakeState("Bravo", "初期状態");
  MakeState("Alpha", "初期状態");
  MakeState("Charlie", "耐火化");  // no initial state: no item
  prompter_.Expect("実行可能なデータフォルダがありません", platform::MsgResult::OK);
  Open();
  const auto& items = form->OtherDataItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1]->text().toStdString(), "Alpha");
  EXPECT_EQ(items[2]->text().toStdString(), "Bravo");
  EXPECT_TRUE(items[1]->isVisible());
  prompter_.Expect("  データフォルダ名：Bravo の\r\n　シミュレーションを実行してもいいですか？　",
                   platform::MsgResult::Cancel);
  form->Menu_File_Others_Click(2);
  EXPECT_FALSE(form->DataShown());
  prompter_.Expect("データフォルダ名：Bravo", platform::MsgResult::OK).Expect(kGreeting, platform::MsgResult::OK);
  items[2]->trigger();
  EXPECT_TRUE(form->DataShown());
  EXPECT_EQ(model.DataName, "Bravo");
}

TEST_F(Form1Test, StateListSwitchesStatesAndAFailedLoadShowsNoData) {
  MakeState("SampleData", "初期状態");
  MakeState("SampleData", "耐火化", [](sim_fixture::StateFolderBuilder& b) { b.Tables.BuildingClass[1] = "B"; });
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(1);
  form->Combo11_Click();
  EXPECT_EQ(model.StateName, "耐火化");
  EXPECT_EQ(form->Frame2->Combo11->currentText().toStdString(), "耐火化");
  EXPECT_EQ(Items(form->Frame2->Combo11), (std::vector<std::string>{"初期状態", "耐火化"}));
  // The building changed since the initial state is outlined in red, two pixels wide.
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(2, 10), (Rgb{200, 0, 0}));
  EXPECT_EQ(Pixel(30, 2), (Rgb{0, 0, 0}));
  // Choosing the loaded state again loads nothing.
  form->Combo11_Click();
  // A state whose data file went missing: message and the no-data display.
  fs::remove(temp_ / "Data" / "SampleData" / "初期状態" / "ブロック＿形態.csv");
  prompter_.Expect("エラー3", platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(0);
  form->Combo11_Click();
  EXPECT_FALSE(form->DataShown());
  EXPECT_EQ(form->windowTitle().toStdString(), "火災延焼シミュレーションVarmo (読み込みデータなし)");
}

// A leftover save from elsewhere in the data set's folder is met by the load
// of each of its states: told before the greeting by the first, and by no
// load after it.
TEST_F(Form1Test, ALeftoverOfTheDataSetIsToldOnceBeforeTheGreeting) {
  MakeState("SampleData", "初期状態");
  MakeState("SampleData", "耐火化");
  const test_support::CraftedStaging foreign =
      test_support::CraftedStagingFolders(test_support::SetKind::DataSet).front();
  ASSERT_EQ(foreign.outcome, test_support::Outcome::Foreign);
  const fs::path staging = test_support::PutCraftedStaging(foreign, temp_ / "Data" / "SampleData", temp_.Path());
  prompter_.Expect(platform::LeftoverSaveText({staging}), platform::MsgResult::OK)
      .Expect(kGreeting, platform::MsgResult::OK);
  Open();
  ASSERT_TRUE(form->DataShown());
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(1);
  form->Combo11_Click();
  EXPECT_EQ(model.StateName, "耐火化");
  EXPECT_EQ(prompter_.Asked().size(), 3u);
}

// A state whose background is refused says so first, as the data program's
// steps do; the leftover save its opening met follows, and no greeting.
TEST_F(Form1Test, ARefusedBackgroundIsToldBeforeALeftoverOfTheDataSet) {
  const fs::path status = MakeState("SampleData", "初期状態", [](sim_fixture::StateFolderBuilder& b) {
    b.AerialPhoto = sim_fixture::StateFolderBuilder::Place::None;
  });
  const fs::path background = status.parent_path() / "背景.bmp";
  ASSERT_TRUE(fs::is_regular_file(background));
  const std::string bytes = platform::ReadWholeFile(background);
  WriteFile(background, bytes.substr(0, bytes.size() / 2));
  const test_support::CraftedStaging foreign =
      test_support::CraftedStagingFolders(test_support::SetKind::DataSet).front();
  const fs::path staging = test_support::PutCraftedStaging(foreign, temp_ / "Data" / "SampleData", temp_.Path());
  prompter_
      .Expect("背景画像を読み込めません！\r\n画像ファイル「" + platform::PathText(background) + "」",
              platform::MsgResult::OK)
      .Expect(platform::LeftoverSaveText({staging}), platform::MsgResult::OK);
  Open();
  CheckScripts();
  EXPECT_FALSE(form->DataShown());
}

TEST_F(Form1Test, AStateLoadedFirstDrawsNoComparisonOutlines) {
  const fs::path status =
      MakeState("SampleData", "耐火化", [](sim_fixture::StateFolderBuilder& b) { b.Tables.BuildingClass[1] = "B"; });
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open(status.string());
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(2, 10), (Rgb{0, 0, 0}));
}

// The state as a rebuild leaves it after building 1 was cleared: its row,
// its block and that block's links are left out of the files, and the rows
// after them move up. Building 3 ("L") is made "M" as well.
void ClearFirstAndMakeLastM(sim_fixture::StateFolderBuilder& b) {
  const common::DistrictTables all = b.Tables;
  common::DistrictTables& t = b.Tables;
  t.SizeBuildings(2);
  t.SizeBlocks(2);
  t.SizeBlockLinks(2);
  for (std::size_t k = 1; k <= 2; ++k) {
    t.BuildingVertexCount[k] = all.BuildingVertexCount[k + 1];
    t.BuildingX[k] = all.BuildingX[k + 1];
    t.BuildingY[k] = all.BuildingY[k + 1];
    t.BuildingClass[k] = all.BuildingClass[k + 1];
    t.BlockBuildingNo[k] = static_cast<std::int32_t>(k);
    t.BlockVertexCount[k] = all.BlockVertexCount[k + 1];
    t.BlockX[k] = all.BlockX[k + 1];
    t.BlockY[k] = all.BlockY[k + 1];
    t.BlockClass[k] = all.BlockClass[k + 1];
    t.BlockArea[k] = all.BlockArea[k + 1];
    t.BlockGroupNo[k] = 1;
    t.BlockLinkCheck[k] = "なし";
    t.BlockLinks[k][1] = static_cast<std::int32_t>(k);
  }
  t.BuildingClass[2] = t.BlockClass[2] = "M";
  t.MeshBlocks[common::CellNo(1, 1, 2)][1] = 0;
  t.MeshBlocks[common::CellNo(2, 1, 2)][1] = 1;
  t.MeshBlocks[common::CellNo(3, 2, 2)][1] = 2;
  t.MeshClass(1, 1) = "N";
  t.MeshCoverage(1, 1) = 0;
  t.MeshRateA(1, 1) = 0;
}

TEST_F(Form1Test, BuildingsAreComparedWithTheInitialBuildingOfTheSameOutline) {
  MakeState("SampleData", "初期状態");
  MakeState("SampleData", "変更1", ClearFirstAndMakeLastM);
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(1);
  form->Combo11_Click();
  ASSERT_EQ(model.StateName, "変更1");
  ASSERT_EQ(model.BuildingCount, 2);
  // The cleared building, no longer in the file: its outline dotted in the
  // changed colour, its inside the background.
  int dots = 0;
  for (int y = 2; y <= 18; ++y) dots += Pixel(2, y) == Rgb{200, 0, 0};
  EXPECT_GT(dots, 2);
  EXPECT_LT(dots, 15) << "dotted";
  EXPECT_EQ(Pixel(10, 10), (Rgb{255, 255, 255}));
  // Building 1 is the initial building 2, unchanged: outlined black.
  EXPECT_EQ(Pixel(30, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(22, 10), (Rgb{0, 0, 0}));
  // Building 2 is the initial building 3, made "M": outlined red.
  EXPECT_EQ(Pixel(50, 30), common::ClassColour::M);
  EXPECT_EQ(Pixel(42, 30), (Rgb{200, 0, 0}));
}

TEST_F(Form1Test, LoadInProgressIgnoresResizeAndStateList) {
  MakeState("SampleData", "初期状態");
  // A state whose status file names another state: its load asks whether to
  // take the folder's names, and the test acts while that question is up. The
  // question waits with the state folder and its data set's folder let go: a
  // save could take them.
  MisnamedState(temp_ / "Data", "SampleData", "耐火化");
  ActingPrompter acting;
  const platform::Services services{acting, dialogs_, processes_, programFolder_, navigator_, {}};
  acting.Expect(kGreeting, platform::MsgResult::OK);
  Open(services);
  int acted = 0;
  acting.whileAsked = [&](const std::string& title) {
    if (title != "確認" || acted++ > 0) return;
    for (const fs::path& folder : {temp_ / "Data" / "SampleData" / "耐火化", temp_ / "Data" / "SampleData"})
      EXPECT_FALSE(test_support::FolderHeld(folder)) << folder;
    EXPECT_TRUE(form->LoadInProgress());
    EXPECT_TRUE(form->windowTitle().isEmpty());
    const QRect before = form->Frame2->geometry();
    form->resize(form->width() + 200, form->height());
    EXPECT_EQ(form->Frame2->geometry(), before);  // no relayout
    form->Frame2->Combo11->setCurrentIndex(0);
    form->Combo11_Click();  // no second load (it would greet again)
  };
  acting.Expect("データ作成状況.csvファイルに記述されている内容が一致しません", platform::MsgResult::Yes)
      .Expect(kGreeting, platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(1);
  form->Combo11_Click();
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(model.StateName, "耐火化");
  EXPECT_NO_THROW(acting.ExpectNoMore());
  EXPECT_TRUE(acting.Unexpected().empty());
  // Once loaded, a resize relays the window out again.
  const int left = form->Frame2->x();
  form->resize(form->width() + 100, form->height());
  EXPECT_EQ(form->Frame2->x(), left + 100);
}

// A resize during a load that fails is followed once the load ends: the
// no-data page's "終了" keeps its place at the window's bottom right.
TEST_F(Form1Test, AResizeDuringAFailedLoadIsFollowedAtItsEnd) {
  MakeState("SampleData", "初期状態");
  MisnamedState(temp_ / "Data", "SampleData", "耐火化");
  ActingPrompter acting;
  const platform::Services services{acting, dialogs_, processes_, programFolder_, navigator_, {}};
  acting.Expect(kGreeting, platform::MsgResult::OK);
  Open(services);
  const QPoint before = form->Command2->pos();
  acting.whileAsked = [&](const std::string& title) {
    if (title == "確認") form->resize(form->width() + 120, form->height() + 60);
  };
  acting.Expect("データ作成状況.csvファイルに記述されている内容が一致しません", platform::MsgResult::No)
      .Expect("実行可能なデータフォルダがありません", platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(1);
  form->Combo11_Click();
  ASSERT_FALSE(form->DataShown());
  EXPECT_FALSE(form->Label7->isHidden());
  EXPECT_EQ(form->Command2->pos(), before + QPoint(120, 60));
  EXPECT_NO_THROW(acting.ExpectNoMore());
}

// While a state is read the window shows the wait cursor and a reading line
// over the map area, never over a button nor beside the no-data page, and
// repaints between the files (what waits for the event loop runs, input
// aside); a box asked meanwhile has the normal pointer. The greeting comes
// once the map is drawn, with both signs gone, so nothing follows its OK.
TEST_F(Form1Test, AStateIsReadUnderTheWaitCursorAndTheReadingLineAndGreetsOnceTheMapShows) {
  MakeState("SampleData", "初期状態");
  MisnamedState(temp_ / "Data", "SampleData", "耐火化");
  ActingPrompter acting;
  const platform::Services services{acting, dialogs_, processes_, programFolder_, navigator_, {}};
  struct Seen {
    bool during = false;  // seen while the load was under way
    std::optional<Qt::CursorShape> cursor;
    std::string status;
    bool statusShown = false;
    bool dataShown = false;
    bool noDataPageShown = false;
    std::vector<std::string> covered;  // the shown buttons the reading line lies over
  };
  auto look = [&] {
    Seen seen;
    seen.during = form->LoadInProgress();
    if (const QCursor* c = QGuiApplication::overrideCursor()) seen.cursor = c->shape();
    if (auto* line = form->findChild<QLabel*>("ReadingState")) {
      seen.status = line->text().toStdString();
      seen.statusShown = line->isVisible();
      for (QPushButton* button : form->findChildren<QPushButton*>())
        if (button->isVisible() && button->geometry().intersects(line->geometry()))
          seen.covered.push_back(button->objectName().toStdString());
    }
    seen.dataShown = form->DataShown();
    seen.noDataPageShown = form->Label7->isVisible();
    return seen;
  };
  std::vector<Seen> reading;
  QObject context;
  QMetaObject::invokeMethod(
      &context, [&] { reading.push_back(look()); }, Qt::QueuedConnection);
  std::optional<Seen> greeted;
  acting.whileAsked = [&](const std::string& title) {
    if (title == "はじめに") greeted = look();
  };
  acting.Expect(kGreeting, platform::MsgResult::OK);
  Open(services);
  ASSERT_EQ(reading.size(), 1u);
  EXPECT_TRUE(reading[0].during);
  EXPECT_EQ(reading[0].cursor, Qt::WaitCursor);
  EXPECT_EQ(reading[0].status, "状態を読み込んでいます…");
  EXPECT_TRUE(reading[0].statusShown);
  EXPECT_TRUE(reading[0].covered.empty());
  EXPECT_FALSE(reading[0].dataShown);
  EXPECT_FALSE(reading[0].noDataPageShown);
  ASSERT_TRUE(greeted.has_value());
  EXPECT_FALSE(greeted->during);
  EXPECT_TRUE(greeted->dataShown);
  EXPECT_EQ(greeted->cursor, std::nullopt);
  EXPECT_FALSE(greeted->statusShown);
  EXPECT_EQ(form->windowTitle().toStdString(), "火災延焼シミュレーションVarmo Ver1.0.0.0 ( SampleData )");
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);  // the map was drawn before the greeting
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A box asked during a load (the status file names another state) has the
  // normal pointer over the wait cursor.
  std::optional<Qt::CursorShape> asked;
  acting.whileAsked = [&](const std::string& title) {
    if (title == "確認" && QGuiApplication::overrideCursor() != nullptr)
      asked = QGuiApplication::overrideCursor()->shape();
  };
  acting.Expect("データ作成状況.csvファイルに記述されている内容が一致しません", platform::MsgResult::Yes)
      .Expect(kGreeting, platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(1);
  form->Combo11_Click();
  EXPECT_EQ(asked, Qt::ArrowCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_NO_THROW(acting.ExpectNoMore());
}

TEST_F(Form1Test, CloseBoxAndExitRemoveTheRunFilesOfTheLoadedState) {
  MakeState("SampleData", "初期状態");
  const fs::path other = MakeState("SampleData", "耐火化").parent_path();
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  const fs::path state = model.StateFolder;
  // Files that some earlier run left behind: not written by this window.
  auto leave = [&] {
    for (const fs::path& folder : {state, other}) {
      WriteFile(folder / "Tmp.tmp", "x");
      WriteFile(folder / "SimSet.txt", "x");
    }
  };
  leave();
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible()) << "the close box leaves the program running";
  EXPECT_FALSE(navigator_.QuitRequested());
  EXPECT_FALSE(fs::exists(state / "Tmp.tmp"));
  EXPECT_FALSE(fs::exists(state / "SimSet.txt"));
  EXPECT_TRUE(fs::exists(other / "Tmp.tmp")) << "another state folder is not touched";
  EXPECT_TRUE(fs::exists(other / "SimSet.txt"));

  leave();
  form->Command2_Click();
  EXPECT_TRUE(navigator_.QuitRequested());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(fs::exists(state / "Tmp.tmp"));
  EXPECT_FALSE(fs::exists(state / "SimSet.txt"));
  EXPECT_TRUE(fs::exists(other / "Tmp.tmp"));
}

TEST_F(Form1Test, OpenCommandCancelledHidesTheData) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect("選択して下さい。", platform::MsgResult::OK)
      .Expect("実行データが選択されませんでした", platform::MsgResult::OK);
  dialogs_.ExpectOpenFile(std::nullopt);
  form->Menu_File_Open_Click();
  EXPECT_FALSE(form->Label7->isHidden());
  EXPECT_TRUE(form->Map->Picture2->isHidden());
  EXPECT_FALSE(form->Menu_Edit->isEnabled());
  EXPECT_EQ(model.DataName, "SampleData");  // still in memory
}

}  // namespace

// A background no reader here can read, or whose file is damaged, is told in
// the load's one box, with no greeting before it, and the state is not shown: a lossless JPEG (which Qt's
// reader would have handed on with no format at all, crashing every load) and
// a PNG whose text chunk claims more bytes than the file has.
TEST_F(Form1Test, ABackgroundThatCannotBeReadIsToldAndNothingIsShown) {
  QImage photo(60, 40, QImage::Format_RGB32);
  photo.fill(qRgb(90, 140, 200));
  QByteArray jpegBytes, pngBytes;
  QBuffer jpegBuffer(&jpegBytes), pngBuffer(&pngBytes);
  ASSERT_TRUE(jpegBuffer.open(QIODevice::WriteOnly) && photo.save(&jpegBuffer, "JPEG"));
  ASSERT_TRUE(pngBuffer.open(QIODevice::WriteOnly) && photo.save(&pngBuffer, "PNG"));
  std::string lossless = jpegBytes.toStdString();
  lossless[lossless.find("\xff\xc0") + 1] = '\xc3';
  std::string png = pngBytes.toStdString();
  const std::string text = test_support::PngChunk("tEXt", std::string("Comment\0plan", 12));
  png.insert(png.find("IDAT") - 4, std::string("\0\0\x03\x38", 4) + text.substr(4));  // 824 bytes claimed
  const struct {
    const char* type;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {".jpg", lossless, "対応していない画像形式（ロスレス JPEG）です。"},
      {".png", png, "PNG 形式の画像のデータが壊れているか、途中で切れています"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    fs::remove_all(temp_ / "Data");
    const fs::path status = MakeState("SampleData", "初期状態", [&](sim_fixture::StateFolderBuilder& b) {
      b.Status.ImageType = c.type;
      b.AerialPhoto = sim_fixture::StateFolderBuilder::Place::None;
    });
    const fs::path background = status.parent_path() / (std::string("背景") + c.type);
    WriteFile(background, c.bytes);
    prompter_.Expect("背景画像を読み込めません！\r\n画像ファイル「" + platform::PathText(background) +
                         "」を読み込めません: " + c.reason,
                     platform::MsgResult::OK);
    const std::size_t before = prompter_.Asked().size();
    Open();
    // The refusal is the load's one box, under "注意！": no greeting over a
    // state that is not shown.
    ASSERT_EQ(prompter_.Asked().size(), before + 1);
    EXPECT_EQ(prompter_.Asked().back().title, "注意！");
    EXPECT_EQ(prompter_.Asked().back().icon, platform::MsgIcon::Exclamation);
    CheckScripts();
    EXPECT_FALSE(form->DataShown());
  }
}
