// The step-5 window driven offscreen on small data sets: the choice between
// the two divisions, the division of all buildings and of changed ones with
// their files and messages, the report of buildings not cut the usual way,
// and the navigation with the status file.
#include "mesh_division/ui/division_step.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh_division/division.h"
#include "mesh_division/finish.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;
using mesh_division::Point;
using platform::MsgResult;

// Every table file this file writes or reads uses these options, so the window reads back exactly
// what the fixture wrote.
const auto kOptions = store::FormatOptions::DataProgram();
// Pixels per metre for each status file and for the division: with 10 m cells, grid lines fall
// every 20 px, which is why the pixel checks look at x = 20.
constexpr int kPpm = 2;
// The message expected before a division starts; tests script the prompter with it, then with
// kDone or a failure message.
const char* const kStart = "データ作成を開始します";
const char* const kDone = "データの作成が完了しました";

using test_support::RecordingHost;

using Outlines = std::vector<std::vector<Point>>;

// Three buildings on a 3 x 2 mesh of 10 m cells at 2 px per metre.
const Outlines kTown = {{{3, 3}, {15, 3}, {15, 15}, {3, 15}},
                        {{12, 22}, {27, 22}, {27, 36}, {12, 36}},
                        {{44, 4}, {58, 4}, {58, 18}, {44, 18}}};

// Each test builds state folders under base/Town, then opens a Form5 over the store s and the
// recording host; host.led collects what the window asked the host to open.
class Form5Test : public test_support::WindowTest {
 public:
  test_support::TempFolder dir;
  fs::path base = dir.Path() / "Data";
  store::DataStore s;
  RecordingHost host;
  std::unique_ptr<varmodata::Form5> form;

  // The window is destroyed first, while the store, host and the base fixture's services it was
  // built with still exist.
  void TearDown() override {
    form.reset();
    WindowTest::TearDown();
  }

  // States are sibling folders under base/Town, and the background picture sits in Town itself,
  // shared by all states.
  static fs::path Folder(const fs::path& base, const std::string& state) { return base / "Town" / state; }

  // A state folder at step 5: status, layout, buildings and cell properties;
  // divided when `divide`.
  void WriteState(const std::string& state, const Outlines& outlines, const std::vector<std::string>& classes,
                  bool divide, int meshWidth = 10) {
    // The mesh is always 3 x 2; only its width varies, so a derived state can be checked against
    // an initial state laid out with another width.
    const fs::path folder = Folder(base, state);
    fs::create_directories(folder);
    common::DistrictTables t;
    t.MeshColumns = 3;
    t.MeshRows = 2;
    t.MeshWidth = meshWidth;
    t.MeshClass.Resize(3, 2, "L");
    t.MeshCoverage.Resize(3, 2, 0.5);
    t.MeshRateA.Resize(3, 2, 0.2);
    t.MeshRateB.Resize(3, 2, 0.3);
    t.MeshRateC.Resize(3, 2, 0.5);
    // Tables are 1-based, so they are sized first and then filled at b + 1 and v + 1.
    t.SizeBuildings(static_cast<std::int32_t>(outlines.size()));
    for (std::size_t b = 0; b < outlines.size(); ++b) {
      t.BuildingVertexCount[b + 1] = static_cast<int>(outlines[b].size());
      // Buildings beyond the given classes get "A"; an empty list makes every building "A".
      t.BuildingClass[b + 1] = b < classes.size() ? classes[b] : "A";
      for (std::size_t v = 0; v < outlines[b].size(); ++v) {
        t.BuildingX[b + 1][v + 1] = outlines[b][v].X;
        t.BuildingY[b + 1][v + 1] = outlines[b][v].Y;
      }
    }
    // The status records step 5 as both the current and the furthest step.
    store::WriteStatusFile(folder / "データ作成状況.csv", common::DataStatus{"Town", state, ".png", 5, 5, kPpm});
    store::WriteTableFile(folder, common::DataFileCode::File_MeshLayout, t, kOptions);
    store::WriteTableFile(folder, common::DataFileCode::File_Buildings, t, kOptions);
    store::WriteTableFile(folder, common::DataFileCode::File_MeshProperties, t, kOptions);
    // A divided state has its block, cell-slot and property files written, which is what a derived
    // state needs from its initial state.
    if (divide) mesh_division::DivideAllBuildings(t, kPpm, folder);
  }

  void WriteBackground() {
    fs::create_directories(base / "Town");
    // 200 x 160 white pixels cover the 60 x 40 px mesh (3 x 20 by 2 x 20), so anything drawn shows
    // against white.
    QImage image(200, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString((base / "Town" / "背景.png").string())));
  }

  // The status path must be set before the status is read, and the status must be read before the
  // form is built over s.
  void Open(const std::string& state) {
    s.StatusFilePath = Folder(base, state) / "データ作成状況.csv";
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    form = std::make_unique<varmodata::Form5>(s, services_, host);
    form->Form_Load();
  }

  // The odd fallback colour makes a point outside the surface fail every colour check instead of
  // passing one.
  common::Rgb Pixel(int x, int y) { return form->Picture2->Surface().Point(x, y).value_or(common::Rgb{1, 2, 3}); }
  // isHidden is used instead of isVisible, which depends on whether the offscreen parent window is
  // shown.
  bool Shown(QWidget* w) { return !w->isHidden(); }
  common::DataStatus Status(const std::string& state) {
    return store::ReadStatusFile(Folder(base, state) / "データ作成状況.csv");
  }
};

TEST_F(Form5Test, TheChangedDivisionIsOfferedOnlyForADerivedStateWhoseInitialStateFits) {
  struct Case {
    const char* name;
    std::string state;
    std::function<void(Form5Test&)> prepare;
    bool offered;
  };
  // Each case starts from a divided initial state and an undivided derived one, then applies its
  // own change: no cell-slot file, or an initial state rewritten at width 12.
  const std::vector<Case> cases = {
      {"initial state itself", "初期状態", [](Form5Test&) {}, false},
      {"derived, initial complete", "耐火化", [](Form5Test&) {}, true},
      {"derived, no initial cell slots", "耐火化",
       [](Form5Test& t) { fs::remove(Folder(t.base, "初期状態") / "メッシュ＿ブロック.csv"); }, false},
      {"derived, initial of another mesh width", "耐火化",
       [](Form5Test& t) { t.WriteState("初期状態", kTown, {}, true, 12); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window is dropped before its folders and store are replaced, so no case sees the
    // previous case's state.
    form.reset();
    fs::remove_all(base);
    s = store::DataStore{};
    host.led.clear();
    WriteBackground();
    WriteState("初期状態", kTown, {}, true);
    WriteState("耐火化", kTown, {}, false);
    c.prepare(*this);
    Open(c.state);
    const bool initial = c.state == "初期状態";
    // Whether the changed division is offered decides four things together: the option and menu
    // are enabled, that option starts checked, and Command7 shows in place of Command6.
    EXPECT_EQ(form->Option1[1]->isEnabled(), c.offered);
    EXPECT_EQ(form->Menu_Edit_Cut->isEnabled(), c.offered);
    EXPECT_EQ(form->Option1[1]->isChecked(), c.offered);
    EXPECT_EQ(form->Option1[0]->isChecked(), !c.offered);
    EXPECT_EQ(Shown(form->Command7), c.offered);
    EXPECT_EQ(Shown(form->Command6), !c.offered);
    // the initial state is divided, the derived one is not yet
    EXPECT_EQ(Shown(form->Command1), initial);
    // The help window is asked for only when opening the state that has not been divided yet.
    EXPECT_EQ(host.led, initial ? std::vector<std::string>{} : std::vector<std::string>{"help"});
    EXPECT_TRUE(form->Menu_Edit_CutAll->isEnabled());
    EXPECT_TRUE(form->Frame4->isHidden());
  }
}

TEST_F(Form5Test, OpeningWithoutCellPropertiesSaysSoAndShowsTheCaptionOnly) {
  WriteBackground();
  WriteState("初期状態", kTown, {}, false);
  // Without cell properties the window warns once and draws neither buildings nor grid, so both a
  // building point and a grid-line point stay white.
  fs::remove(Folder(base, "初期状態") / "メッシュ＿性質.csv");
  prompter_.Expect("　メッシュ＿性質.csvファイルが見つかりません！　", MsgResult::OK);
  Open("初期状態");
  const std::string caption = form->windowTitle().toStdString();
  EXPECT_TRUE(caption.ends_with(" (Town : 初期状態)　Step5")) << caption;
  EXPECT_TRUE(host.led.empty());
  // The map shows the picture alone: no building, no grid.
  EXPECT_EQ(Pixel(8, 8), (common::Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(20, 30), (common::Rgb{255, 255, 255}));
}

TEST_F(Form5Test, DivideAllWritesTheThreeFilesShowsTheBlocksAndOffersSaveAndNext) {
  WriteBackground();
  WriteState("初期状態", kTown, {"A", "L", "M"}, false);
  // a link file of an earlier division names blocks that are gone
  std::ofstream(Folder(base, "初期状態") / "建物＿ブロック.csv") << "x\r\n";
  Open("初期状態");
  EXPECT_EQ(Pixel(8, 8), (common::Rgb{204, 153, 102}));  // building 1 before the division
  EXPECT_TRUE(form->Command1->isHidden());
  prompter_.Expect(kStart, MsgResult::OK).Expect(kDone, MsgResult::OK);
  form->Command6_Click();
  for (const char* f : {"ブロック＿形態.csv", "メッシュ＿ブロック.csv", "メッシュ＿性質.csv"})
    EXPECT_TRUE(fs::exists(Folder(base, "初期状態") / f)) << f;
  EXPECT_FALSE(fs::exists(Folder(base, "初期状態") / "建物＿ブロック.csv"));
  EXPECT_EQ(store::DataRowCount(Folder(base, "初期状態") / "ブロック＿形態.csv"), s.BlockCount);
  // Building 2 spans x 12 to 27 across the line x = 20 and gives two blocks; buildings 1 and 3
  // each lie in one cell.
  EXPECT_EQ(s.BlockCount, 1 + 2 + 1);
  EXPECT_FALSE(form->Command1->isHidden());
  EXPECT_TRUE(form->Frame4->isHidden());
  EXPECT_TRUE(form->FrameReport->isHidden());
  EXPECT_EQ(Pixel(8, 8), (common::Rgb{204, 153, 102}));  // its block
  EXPECT_EQ(Pixel(20, 30), (common::Rgb{255, 0, 0}));    // grid line x = 20
  // However quickly the division ran, its last progress was shown.
  EXPECT_EQ(form->View().progressCount, "3/3件のデータ作成完了");
  EXPECT_DOUBLE_EQ(form->View().progressDone, 1.0);
  // The status file is left as it was.
  EXPECT_EQ(Status("初期状態").CurrentStep, 5);
}

TEST_F(Form5Test, ABuildingThatGetsNoBlocksIsListed) {
  WriteBackground();
  // The second building is three points on one line: zero area, so it gets no block and is listed.
  WriteState("初期状態", {kTown[0], {{30, 30}, {34, 30}, {38, 30}}}, {}, false);
  Open("初期状態");
  prompter_.Expect(kStart, MsgResult::OK).Expect(kDone, MsgResult::OK);
  form->Command6_Click();
  EXPECT_FALSE(form->FrameReport->isHidden());
  EXPECT_NE(form->TextReport->toPlainText().toStdString().find("ブロックを作れなかった建物 2"), std::string::npos);
}

TEST(ProgressPacer, ShowsTheLastCallAndOthersOnlyAfterTheInterval) {
  using namespace std::chrono_literals;
  const auto t0 = varmodata::ProgressPacer::Clock::time_point{} + 1h;
  varmodata::ProgressPacer pacer(t0, 30ms);
  struct Call {
    std::int32_t done;
    std::chrono::milliseconds at;
    bool shown;
  };
  const Call calls[] = {
      {1, 0ms, false},                                       // at once after the start
      {2, 29ms, false},                                      // still within the interval
      {3, 30ms, true},                                       // the interval has passed
      {4, 45ms, false},                                      // counted from the last one shown
      {5, 61ms, true},  {6, 61ms, false}, {10, 62ms, true},  // the last call, however soon
  };
  // Trace: 3 is shown at 30 ms; 4 at 45 ms is 15 ms after it, so not; 5 at 61 ms is 31 ms after
  // it, so shown; 6 comes at once after; 10 of 10 is the last call, so shown.
  for (const Call& c : calls) EXPECT_EQ(pacer.Due(c.done, 10, t0 + c.at), c.shown) << c.done;
  // A loop of one step shows it.
  varmodata::ProgressPacer single(t0);
  // One step of one: done equals the total, so it is due at once.
  EXPECT_TRUE(single.Due(1, 1, t0));
}

TEST(DivisionReport, ListsClippedBuildingsThoseWithoutBlocksAndBlocksLeftOutOfTheirCells) {
  mesh_division::DivisionRunReport report;
  // An empty report gives empty text, which is what keeps the report frame hidden.
  EXPECT_EQ(varmodata::DivisionReportText(report), "");
  report.clippedBuildings = {3, 17};
  report.buildingFaults = {{5, mesh_division::DivisionFault::ZeroArea}};
  report.registration.overflowBlocks = {40};
  const std::string text = varmodata::DivisionReportText(report);
  EXPECT_NE(text.find("セルごとに切り出した建物: 3, 17"), std::string::npos) << text;
  EXPECT_NE(text.find("ブロックを作れなかった建物 5: 面積が0です"), std::string::npos) << text;
  EXPECT_NE(text.find("40"), std::string::npos) << text;
}

TEST_F(Form5Test, TheChangedDivisionCopiesUnchangedBuildingsAndRefusesAnInitialStateThatNoLongerFits) {
  WriteBackground();
  WriteState("初期状態", kTown, {"A", "L", "M"}, true);
  // building 2 made fire-resistant, building 1 removed
  WriteState("耐火化", {kTown[1], kTown[2]}, {"B", "M"}, false);
  Open("耐火化");
  ASSERT_TRUE(form->Option1[1]->isChecked());
  prompter_.Expect(kStart, MsgResult::OK).Expect(kDone, MsgResult::OK);
  form->Command7_Click();
  // Two blocks for the building crossing x = 20 and one for the other; the removed building leaves
  // none.
  EXPECT_EQ(s.BlockCount, 3);
  EXPECT_EQ(form->View().progressCount, "2/2件のデータ作成完了");
  // Blocks take their class from the derived buildings, not from the initial state's blocks.
  for (int b = 1; b <= s.BlockCount; ++b) EXPECT_EQ(s.BlockClass[b], s.BlockBuildingNo[b] == 1 ? "B" : "M");
  EXPECT_FALSE(form->Command1->isHidden());
  EXPECT_EQ(Pixel(20, 30), (common::Rgb{255, 0, 0}));

  // The initial state is laid out anew with another width after the window opened.
  WriteState("初期状態", kTown, {}, true, 12);
  const auto before = fs::last_write_time(Folder(base, "耐火化") / "ブロック＿形態.csv");
  prompter_.Expect(kStart, MsgResult::OK).Expect("異なるため", MsgResult::OK);
  form->Command7_Click();
  // An unchanged write time shows the refused division wrote no block file.
  EXPECT_EQ(fs::last_write_time(Folder(base, "耐火化") / "ブロック＿形態.csv"), before);
  EXPECT_TRUE(form->Frame4->isHidden());
}

// No messages are scripted, so any prompt the automatic run raised would not match the script.
TEST_F(Form5Test, TheAutomaticCreationDividesWithoutAMessageAndRecordsTheStepOnly) {
  WriteBackground();
  WriteState("初期状態", kTown, {}, false);
  s.AutoCreationFlag = store::kTrue;
  Open("初期状態");
  EXPECT_TRUE(host.led.empty());  // no help window
  form->Option1_Click(0);
  form->Command6_Click();
  EXPECT_EQ(s.BlockCount, 4);
  form->Command1_Click();
  // Next records step 6 but asks the host for nothing and requests no navigation.
  EXPECT_EQ(Status("初期状態").CurrentStep, 6);
  EXPECT_TRUE(host.led.empty());
  EXPECT_TRUE(navigator_.Requests().empty());
}

TEST_F(Form5Test, NavigationWritesTheStepsAndEndWritesNothing) {
  WriteBackground();
  WriteState("初期状態", kTown, {}, true);
  Open("初期状態");
  // Going back lowers the current step to 4 and leaves the furthest step at 5.
  form->Command3_Click();
  EXPECT_EQ(Status("初期状態").CurrentStep, 4);
  EXPECT_EQ(Status("初期状態").FurthestStep, 5);
  form->Command1_Click();
  EXPECT_EQ(Status("初期状態").CurrentStep, 6);
  EXPECT_EQ(Status("初期状態").FurthestStep, 6);
  EXPECT_EQ(host.led, (std::vector<std::string>{"step4", "step6"}));
  ASSERT_EQ(navigator_.Requests().size(), 2u);
  EXPECT_EQ(navigator_.Requests()[0].kind, platform::ScriptedNavigator::Kind::Close);

  // Changing the step held in memory, then ending, shows that end writes nothing: the file still
  // says 6.
  s.CurrentStep = 3;
  form->Command2_Click();
  EXPECT_EQ(Status("初期状態").CurrentStep, 6);
  EXPECT_EQ(host.led.back(), "end");

  // While the automatic creation runs, save and next records the step only.
  s.AutoCreationFlag = store::kTrue;
  // With the automatic flag set, save-and-next adds no host request; led stays at its three
  // entries.
  form->Command1_Click();
  EXPECT_EQ(host.led.size(), 3u);
}

// A status file that cannot be replaced: the move is not made and the steps
// the window holds stay those of the file, so a later write does not record a
// step the user never reached.
TEST_F(Form5Test, AFailedStatusWriteKeepsTheStepsAndTheWindow) {
  WriteBackground();
  WriteState("初期状態", kTown, {}, true);
  Open("初期状態");
  const fs::path status = Folder(base, "初期状態") / "データ作成状況.csv";
  fs::remove(status);
  // A folder with a child at the status path makes the replacement fail.
  fs::create_directories(status / "blocker");
  // Both forward and back must fail the same way and leave the held steps at 5.
  for (auto press : {&varmodata::Form5::Command1_Click, &varmodata::Form5::Command3_Click}) {
    prompter_.Expect("データ作成状況.csvファイルが書き込めません", MsgResult::OK);
    (form.get()->*press)();
    // The scripted message must have been shown before the steps are checked.
    CheckScripts();
    EXPECT_EQ(s.CurrentStep, 5);
    EXPECT_EQ(s.FurthestStep, 5);
  }
  EXPECT_TRUE(host.led.empty());
  EXPECT_TRUE(navigator_.Requests().empty());

  fs::remove_all(status);
  // Once the blocker is gone, the next write records 6, and led holds only that move: the failed
  // presses left no trace.
  form->Command1_Click();
  EXPECT_EQ(Status("初期状態").CurrentStep, 6);
  EXPECT_EQ(host.led, std::vector<std::string>{"step6"});
}

}  // namespace
