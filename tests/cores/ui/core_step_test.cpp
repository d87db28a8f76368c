// The step-6 window driven offscreen: its opening states, the creation with
// cores on the worked example, the manual setting to completion, Cancel, a
// pick on the map, and the navigation with the status file.
#include "cores/ui/core_step.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cores/block_links.h"
#include "platform/files/files.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

// Every table file in these tests is written and read with the same format options.
const auto kOptions = store::FormatOptions::DataProgram();
const char* const kQuestion = "建物の構造データを自動作成します。\r\nすでにデータがある場合は上書き保存されます。";

using test_support::RecordingHost;

// The whole file is read in binary, so a comparison catches any change to its bytes.
std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixture builds a state folder Data/Town/初期状態 holding a white background picture, three
// buildings, eleven blocks, a status file at step 6 and the table files for codes 1 to 4. Each
// test may add a link file and then calls Open.
class Form6Test : public test_support::WindowTest {
 public:
  test_support::TempFolder dir;
  fs::path folder = dir.Path() / "Data" / "Town" / "初期状態";
  store::DataStore s;
  RecordingHost host;
  std::unique_ptr<varmodata::Form6> form;
  common::DistrictTables t;

  // Building 1 ("L"): blocks 1-4 of 40, 5, 35 and 20 m²; building 2 ("B"):
  // blocks 5, 6; building 3 ("A"): blocks 7-11 of 20 m² each (five
  // candidates: left for the manual setting). Mesh 3 x 2 of 10 m at 2 px/m.
  Form6Test() {
    // Each building is a 16 by 28 outline, with buildings 20 apart from x 2. Its blocks are 14 by
    // 4, stacked 5 apart from (3, 3) inside it. For example, block 2 is building 1's second row: x
    // 3..17, y 8..12.
    fs::create_directories(folder);
    QImage image(200, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(QString::fromStdString((folder / "背景.png").string()));
    t.MeshColumns = 3;
    t.MeshRows = 2;
    t.MeshWidth = 10;
    t.MeshClass.Resize(3, 2, "L");
    t.MeshCoverage.Resize(3, 2, 0.5);
    t.MeshRateA.Resize(3, 2, 0.2);
    t.MeshRateB.Resize(3, 2, 0.3);
    t.MeshRateC.Resize(3, 2, 0.5);
    t.SizeBuildings(3);
    const char* classes[] = {"L", "B", "A"};
    for (int b = 1; b <= 3; ++b) {
      t.BuildingClass[b] = classes[b - 1];
      t.BuildingVertexCount[b] = 4;
      const double x0 = 2 + 20.0 * (b - 1);
      const double xs[] = {x0, x0 + 16, x0 + 16, x0};
      const double ys[] = {2, 2, 30, 30};
      for (int v = 0; v < 4; ++v) t.BuildingX[b][v + 1] = xs[v], t.BuildingY[b][v + 1] = ys[v];
    }
    const std::vector<std::pair<int, int>> blocks = {{1, 40}, {1, 5},  {1, 35}, {1, 20}, {2, 50}, {2, 50},
                                                     {3, 20}, {3, 20}, {3, 20}, {3, 20}, {3, 20}};
    t.SizeBlocks(static_cast<std::int32_t>(blocks.size()));
    int perBuilding[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const auto b = static_cast<std::int32_t>(k) + 1;
      const auto [building, area] = blocks[k];
      const int row = perBuilding[building]++;
      t.BlockBuildingNo[b] = building;
      t.BlockArea[b] = area;
      t.BlockClass[b] = classes[building - 1];
      t.BlockVertexCount[b] = 4;
      const double x0 = 3 + 20.0 * (building - 1), y0 = 3 + 5.0 * row;
      const double xs[] = {x0, x0 + 14, x0 + 14, x0};
      const double ys[] = {y0, y0, y0 + 4, y0 + 4};
      for (int v = 0; v < 4; ++v) t.BlockX[b][v + 1] = xs[v], t.BlockY[b][v + 1] = ys[v];
    }
    // The status file names the town, the state and the picture extension, and puts the run at
    // step 6.
    store::WriteStatusFile(folder / "データ作成状況.csv", common::DataStatus{"Town", "初期状態", ".png", 6, 6, 2});
    for (int code : {1, 2, 3, 4}) store::WriteTableFile(folder, common::ToDataFileCode(code), t, kOptions);
  }

  void TearDown() override {
    // The window goes before the base fixture tears down the services and host it was built with.
    form.reset();
    WindowTest::TearDown();
  }

  void WriteLinks(const std::function<void(common::DistrictTables&)>& fill) {
    // The tables are copied, so the fixture's own tables stay unlinked and only the written file
    // carries the links.
    common::DistrictTables links = t;
    fill(links);
    cores::WriteBlockLinkFile(folder, links);
  }

  void Open() {
    form.reset();
    // s is replaced by a fresh store holding only the status path. Each opening therefore starts
    // from the files alone, and nothing from an earlier Open carries over.
    s = store::DataStore{};
    s.StatusFilePath = folder / "データ作成状況.csv";
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    form = std::make_unique<varmodata::Form6>(s, services_, host);
    form->Form_Load();
  }

  // isHidden is used because the window is never shown on screen, so isVisible would be false for
  // every widget.
  bool Shown(QWidget* w) { return !w->isHidden(); }
  std::vector<std::int32_t> Row(std::int32_t b) {
    // The result is the block's group number followed by its four link slots.
    std::vector<std::int32_t> out = {s.BlockGroupNo[b]};
    for (int k = 1; k <= 4; ++k) out.push_back(s.BlockLinks[b][static_cast<std::size_t>(k)]);
    return out;
  }
};

TEST_F(Form6Test, OpeningStatesFollowTheLinkFile) {
  struct Case {
    const char* name;
    std::function<void(Form6Test&)> prepare;
    int mode;
    bool manualEnabled;
    std::string building;
    bool complete;
    std::vector<std::string> led;
  };
  // With no link file the window opens in mode 0 with the manual setting disabled and the help
  // window shown. Otherwise it opens in manual mode. Building 3 is shown when "False" rows remain,
  // because its five equal blocks are unresolved. Building 1 is shown for "なし", which is not
  // complete.
  const std::vector<Case> cases = {
      {"no link file", [](Form6Test&) {}, 0, false, "", false, {"help"}},
      {"all True",
       [](Form6Test& f) { f.WriteLinks([](common::DistrictTables& l) { cores::BuildBlockLinks(l, {true}); }); },
       1,
       true,
       "1",
       true,
       {}},
      {"False left",
       [](Form6Test& f) { f.WriteLinks([](common::DistrictTables& l) { cores::BuildBlockLinks(l); }); },
       1,
       true,
       "3",
       false,
       {}},
      {"なし",
       [](Form6Test& f) { f.WriteLinks([](common::DistrictTables& l) { cores::BuildLinksWithoutCores(l); }); },
       1,
       true,
       "1",
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link file is removed on each pass, so one case's file cannot leak into the next.
    fs::remove(folder / "建物＿ブロック.csv");
    host.led.clear();
    c.prepare(*this);
    Open();
    EXPECT_TRUE(form->Option1[c.mode]->isChecked());
    EXPECT_EQ(form->Option1[1]->isEnabled(), c.manualEnabled);
    EXPECT_EQ(Shown(form->Command1), c.complete);
    EXPECT_EQ(form->Menu_Next->isEnabled(), c.complete);
    EXPECT_EQ(Shown(form->Frame2), c.mode == 1);
    if (c.mode == 1) {
      EXPECT_EQ(form->Combo1->currentText().toStdString(), c.building);
    }
    EXPECT_EQ(form->Combo1->count(), 3);
    EXPECT_TRUE(form->Frame5->isHidden());
    EXPECT_EQ(host.led, c.led);
  }
}

TEST_F(Form6Test, ALinkFileWithAnotherRowCountIsTreatedAsMissing) {
  WriteLinks([](common::DistrictTables& l) {
    // Ten rows against the eleven blocks of the tables brings a warning. The file is then treated
    // as absent: mode 0, the manual setting disabled, and no way forward.
    l.BlockCount = 10;
    cores::BuildBlockLinks(l, {true});
  });
  prompter_.Expect("行数がブロック数と合わない", MsgResult::OK);
  Open();
  EXPECT_TRUE(form->Option1[0]->isChecked());
  EXPECT_FALSE(form->Option1[1]->isEnabled());
  EXPECT_TRUE(form->Command1->isHidden());
}

// A background that cannot be read ends the opening with its reason, and
// nothing is said about the state's files, which are read while the picture
// is decoded.
TEST_F(Form6Test, AnUnreadableBackgroundEndsTheOpeningBeforeTheFilesAreJudged) {
  // Text that is not a picture replaces the background. The link file also has the wrong row
  // count, but only the picture's error is expected. The empty building list shows the opening
  // stopped before the buildings were listed.
  std::ofstream(folder / "背景.png", std::ios::binary | std::ios::trunc) << "no picture";
  WriteLinks([](common::DistrictTables& l) {
    l.BlockCount = 10;  // would be warned about
    cores::BuildBlockLinks(l, {true});
  });
  prompter_.Expect("画像ファイルを読み込めません！\r\n画像ファイル「" + platform::PathText(folder / "背景.png") +
                       "」を読み込めません: ",
                   MsgResult::OK);
  Open();  // the refusal alone
  EXPECT_EQ(form->Combo1->count(), 0);
  EXPECT_TRUE(form->Command1->isHidden());
}

TEST_F(Form6Test, CreationWithCoresThenTheManualSettingToCompletion) {
  Open();
  // Choice 2 is creation with cores, started by Command7.
  form->Option1_Click(2);
  ASSERT_TRUE(Shown(form->Command7));
  prompter_.Expect(kQuestion, MsgResult::OK)
      .Expect("1 件の建物データがコア未設定です。\r\n手動設定を選択してデータを完成させて下さい", MsgResult::OK);
  form->Command7_Click();
  // the worked example: cores 1, 3, 4 (40, 35, 20 m² of 100)
  EXPECT_EQ(Row(1), (std::vector<std::int32_t>{1, 3, 4, 0, 0}));
  // Building 1 follows the worked example: cores 1, 3 and 4 link to each other, and block 2 links
  // to all three.
  EXPECT_EQ(Row(2), (std::vector<std::int32_t>{1, 1, 3, 4, 0}));
  EXPECT_EQ(Row(3), (std::vector<std::int32_t>{1, 1, 4, 0, 0}));
  EXPECT_EQ(Row(4), (std::vector<std::int32_t>{1, 1, 3, 0, 0}));
  for (int b : {5, 6}) {
    // Building 2 is of class "B", whose blocks get no links yet are marked "True".
    EXPECT_EQ(Row(b), (std::vector<std::int32_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(s.BlockLinkCheck[b], "True");
  }
  EXPECT_EQ(s.BlockLinkCheck[7], "False");
  // The window then turns to the manual setting on the unresolved building and lists its five
  // blocks.
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "3");
  EXPECT_TRUE(form->Option1[1]->isChecked());
  EXPECT_TRUE(form->Command1->isHidden());
  ASSERT_EQ(form->List1->count(), 5);

  // Four cores from the list, a fifth refused, one removed and taken again.
  for (int p = 0; p < 4; ++p) form->List1_Click(p);
  // The four clicks fill the boxes with blocks 7, 8, 9 and 10, so a fifth is refused. Removing
  // block 8 (list entry 1) moves 9 and 10 up and empties the last box. Entry 4, block 11, then
  // fills it.
  prompter_.Expect("これ以上コアに設定出来ません！", MsgResult::OK);
  form->List1_Click(4);
  EXPECT_EQ(form->Text1[3]->text().toStdString(), "10");
  form->List1_Click(1);
  EXPECT_EQ(form->Text1[1]->text().toStdString(), "9");
  EXPECT_TRUE(form->Text1[3]->text().isEmpty());
  form->List1_Click(4);
  EXPECT_FALSE(form->Command11->isHidden());
  prompter_.Expect("データ作成が完了しました。", MsgResult::OK);
  // Storing completes the data. The next button appears, and the building list returns to "1".
  form->Command11_Click();
  EXPECT_FALSE(form->Command1->isHidden());
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "1");

  // the file holds what the tables hold
  store::DataStore back;
  // The link file is read into a fresh store to show that the file matches the tables. Block 8,
  // not a core, links to cores 7, 9, 10 and 11; core 7 links to the other three.
  back.BlockCount = s.BlockCount;
  store::ReadTableFile(folder, common::DataFileCode::File_BlockLinks, back, kOptions);
  EXPECT_EQ(back.BlockLinkCheck[8], "True");
  EXPECT_EQ(back.BlockLinks[8], (common::BlockLinkSlots{0, 7, 9, 10, 11}));
  EXPECT_EQ(back.BlockLinks[7], (common::BlockLinkSlots{0, 9, 10, 11, 0}));
}

TEST_F(Form6Test, CancelKeepsTheOldFileAndTheTables) {
  WriteLinks([](common::DistrictTables& l) { cores::BuildBlockLinks(l, {true}); });
  const std::string before = Bytes(folder / "建物＿ブロック.csv");
  Open();
  form->Option1_Click(0);
  prompter_.Expect(kQuestion, MsgResult::Cancel);
  // Cancel at the question leaves the file's bytes and the loaded tables untouched and never shows
  // the progress frame.
  form->Command6_Click();
  EXPECT_EQ(Bytes(folder / "建物＿ブロック.csv"), before);
  EXPECT_EQ(s.BlockLinkCheck[1], "True");
  EXPECT_TRUE(form->Frame5->isHidden());
  // and OK rewrites every row to link itself
  prompter_.Expect(kQuestion, MsgResult::OK).Expect("データ作成が完了しました。", MsgResult::OK);
  // Confirming the creation without cores rewrites each row to link only to itself, marked "なし".
  form->Command6_Click();
  EXPECT_EQ(Row(2), (std::vector<std::int32_t>{1, 2, 0, 0, 0}));
  EXPECT_EQ(s.BlockLinkCheck[2], "なし");
  EXPECT_FALSE(form->Command1->isHidden());
}

// The box that ends a run comes over a window that no longer says it is
// busy: without cores the progress frame, its bar full, stays behind the
// completion box without its busy text; with cores the frame is gone first.
TEST_F(Form6Test, TheBusyTextIsGoneWhenTheBoxThatEndsARunComes) {
  // Class "M" gives building 3 no cores, so no building is left for the manual setting. The
  // buildings file is rewritten before Open reads it.
  t.BuildingClass[3] = "M";  // no cores: no building is left for the manual setting
  store::WriteTableFile(folder, common::DataFileCode::File_Buildings, t, kOptions);
  Open();
  form->show();
  scenes_.Watch(form->Frame5);
  scenes_.Watch(form->Label11);
  using Watched = test_support::BoxScene::Watched;

  form->Option1_Click(0);
  prompter_.Expect(kQuestion, MsgResult::OK).Expect("データ作成が完了しました。", MsgResult::OK);
  form->Command6_Click();
  // The second scene is the one taken at the completion box. Label11 keeps its busy text
  // throughout; only its showing changes.
  ASSERT_EQ(scenes_.Scenes().size(), 2u);
  EXPECT_EQ(scenes_.Scenes()[1].watched, (std::vector<Watched>{{"Frame5", true, true}, {"Label11", false, true}}));
  EXPECT_EQ(form->Label11->text().toStdString(), "データ作成中です。\nしばらくお待ちください。");

  scenes_.Clear();
  form->Option1_Click(2);
  // This run ends with a different completion text from the run without cores, and the prompter
  // expects each exactly.
  prompter_.Expect(kQuestion, MsgResult::OK).Expect("データ作成を完了しました。", MsgResult::OK);
  form->Command7_Click();
  ASSERT_EQ(scenes_.Scenes().size(), 2u);
  EXPECT_EQ(scenes_.Scenes()[1].watched, (std::vector<Watched>{{"Frame5", false, true}, {"Label11", false, true}}));
  EXPECT_FALSE(form->Command1->isHidden());
}

TEST_F(Form6Test, AMapPickOfASmallBlockIsRefusedAndTheCursorBlockIsShown) {
  WriteLinks([](common::DistrictTables& l) { cores::BuildBlockLinks(l, {true}); });
  Open();
  // block 2 (5 m²) lies at x 3..17, y 8..12 of building 1
  test_support::MoveTo(*form->Picture2, 10, 10);
  // Text2 names the block under the cursor, here block 2 of 5 m².
  EXPECT_EQ(form->Text2->text().toStdString(), "2");
  prompter_.Expect("面積比が小さいため、コアに設定出来ません！", MsgResult::OK);
  // The cores are read from the links in the order they are first named: block 1's row names 3 and
  // 4, and block 2's row then names 1.
  form->Picture2_Click();
  // the recorded cores in the order the links first name them
  EXPECT_EQ(form->Choice().Cores(), (std::vector<std::int32_t>{3, 4, 1}));
  // block 1 (40 m²) leaves the cores by a map click
  test_support::MoveTo(*form->Picture2, 10, 5);
  // The second point lies in block 1, a recorded core of 40 m², so the map click removes it.
  form->Picture2_Click();
  EXPECT_EQ(form->Choice().Cores(), (std::vector<std::int32_t>{3, 4}));
}

TEST_F(Form6Test, TheAutomaticCreationAsksNothingAndResolvesEveryBuilding) {
  // These steps repeat Open by hand, because Open replaces s and would drop the flag. With the
  // flag set, no question is set up and no help window opens.
  s.AutoCreationFlag = store::kTrue;
  form.reset();
  s.StatusFilePath = folder / "データ作成状況.csv";
  store::ReadDataFile(s, common::DataFileCode::File_Status);
  form = std::make_unique<varmodata::Form6>(s, services_, host);
  form->Form_Load();
  EXPECT_TRUE(host.led.empty());  // no help window
  form->Option1_Click(2);
  form->Command7_Click();
  for (int b = 1; b <= s.BlockCount; ++b) EXPECT_EQ(s.BlockLinkCheck[b], "True") << b;
  // five equal blocks: four of them are cores, the fifth links to all four
  int linkedToFour = 0;
  // Of building 3's five equal blocks, four become cores; only the fifth has its fourth slot
  // filled.
  for (int b = 7; b <= 11; ++b) linkedToFour += s.BlockLinks[b][4] != 0 ? 1 : 0;
  EXPECT_EQ(linkedToFour, 1);
  EXPECT_FALSE(form->Command1->isHidden());
  form->Command1_Click();
  EXPECT_EQ(store::ReadStatusFile(folder / "データ作成状況.csv").CurrentStep, 7);
  EXPECT_TRUE(host.led.empty());
}

TEST_F(Form6Test, WithoutBuildingsTheListStaysEmptyAndTheCreationCompletes) {
  // Empty building and block tables are written as codes 2 and 3. The creation then completes with
  // a link file of no rows.
  t.SizeBuildings(0);
  t.SizeBlocks(0);
  for (int code : {2, 3}) store::WriteTableFile(folder, common::ToDataFileCode(code), t, kOptions);
  Open();
  EXPECT_EQ(form->Combo1->count(), 0);
  form->Option1_Click(2);
  prompter_.Expect(kQuestion, MsgResult::OK).Expect("データ作成を完了しました。", MsgResult::OK);
  form->Command7_Click();
  EXPECT_TRUE(form->Option1[1]->isChecked());
  EXPECT_EQ(form->List1->count(), 0);
  EXPECT_FALSE(form->Command1->isHidden());
  EXPECT_EQ(store::DataRowCount(folder / "建物＿ブロック.csv"), 0);
  // Storing with no block chosen only brings this message.
  prompter_.Expect("コアとなるブロック番号が選択されていません", MsgResult::OK);
  form->Command11_Click();
}

TEST_F(Form6Test, NavigationWritesTheSteps) {
  WriteLinks([](common::DistrictTables& l) { cores::BuildBlockLinks(l, {true}); });
  Open();
  // Going back writes current step 5 but leaves the furthest step at 6. Going on writes 7 for
  // both. host.led records each window the navigation leads to.
  form->Command3_Click();
  auto status = store::ReadStatusFile(folder / "データ作成状況.csv");
  EXPECT_EQ(status.CurrentStep, 5);
  EXPECT_EQ(status.FurthestStep, 6);
  form->Command1_Click();
  status = store::ReadStatusFile(folder / "データ作成状況.csv");
  EXPECT_EQ(status.CurrentStep, 7);
  EXPECT_EQ(status.FurthestStep, 7);
  form->Command2_Click();
  EXPECT_EQ(host.led, (std::vector<std::string>{"step5", "step7", "end"}));
}

}  // namespace
