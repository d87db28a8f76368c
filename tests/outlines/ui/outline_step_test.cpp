// The step-3 window driven offscreen: tracing by double-clicks at a zoom,
// the 26th vertex's question, picking by a click, deleting one, finalising,
// a failed write, opening without a picture, scrolling and zooming.
#include "outlines/ui/outline_step.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include "outlines/outline_map.h"
#include "platform/files/files.h"
#include "step_frame/ui/step_ui.h"
#include "store/table_files.h"
#include "tests/outlines/outline_fixture.h"
#include "tests/support/recording_host.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;
using outline_fixture::AddBuilding;
using platform::MsgResult;

constexpr common::Rgb kBlue{0, 0, 255};

// The mouse moves to the point first, as a hand on the mouse does: the
// window takes the clicked point from the last move.
void ClickAt(platform::PictureBox& box, double x, double y) {
  test_support::MoveTo(box, x, y);
  test_support::ClickAt(box, x, y);
}
void DoubleClickAt(platform::PictureBox& box, double x, double y) {
  test_support::MoveTo(box, x, y);
  test_support::DoubleClickAt(box, x, y);
}

// Records what the window asks of the program around it; opens nothing.
class RecordingHost : public test_support::RecordingHost {
 public:
  void OpenHelp(QWidget* owner) override {
    EXPECT_NE(owner, nullptr);  // over the step window
    test_support::RecordingHost::OpenHelp(owner);
  }
};

class Form3Test : public test_support::WindowTest {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = outline_fixture::StepThreeState(dir.Path());
  platform::ScriptedPrompter& prompter = prompter_;
  RecordingHost host;
  std::vector<std::string>& led = host.led;
  std::unique_ptr<varmodata::Form3> form;

  void TearDown() override {
    form.reset();
    WindowTest::TearDown();
  }

  // A white 600 x 500 background with a blue column at x = 200.
  void WriteBackground() {
    QImage image(600, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(kBlue.r, kBlue.g, kBlue.b));
    painter.drawLine(200, 0, 200, 499);
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString((s.StateFolder / "背景.png").string())));
  }

  void WriteBuildings(std::initializer_list<std::pair<outline_fixture::Outline, std::string>> buildings) {
    for (const auto& [outline, cls] : buildings) AddBuilding(s, outline, cls);
    store::WriteDataFile(s, common::DataFileCode::File_Buildings);
    s.SizeBuildings(0);
  }

  void Open() {
    form = std::make_unique<varmodata::Form3>(s, services_, host, nullptr);
    form->Form_Load();
  }

  platform::PictureBox& Map() { return *form->Picture2; }
  common::Rgb Pixel(int x, int y) { return form->MapBox().Surface().Point(x, y).value_or(common::Rgb{1, 2, 3}); }
  std::string Box(QLineEdit* e) { return e->text().toStdString(); }
  // The wheel turned over the map picture, as the window system delivers it.
  void Wheel(QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(50, 50);
    QWheelEvent event(at, Map().mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Map(), &event);
  }
};

TEST_F(Form3Test, TraceASquareAtZoomTwoCommitAndReadTheRowBack) {
  WriteBackground();
  Open();
  EXPECT_EQ(led, (std::vector<std::string>{"help"}));  // no building file yet
  EXPECT_EQ(form->windowTitle().toStdString(),
            "Varmo用データ作成ソフト VarmoData Ver.1.0.0.0 (Sample : 初期状態)　Step3");
  EXPECT_TRUE(form->Command2->isHidden());
  form->Command4->click();
  EXPECT_EQ(form->Label40->text().toStdString(), "倍率×2");

  DoubleClickAt(Map(), 101, 51);
  EXPECT_EQ(Box(form->Text3[0]), "50.5");
  EXPECT_EQ(Box(form->Text4[0]), "25.5");
  EXPECT_EQ(Pixel(101, 51), (common::Rgb{0, 0, 0}));  // the filled centre of vertex 1's mark
  EXPECT_EQ(Pixel(104, 51), step_frame::kMarkColour);
  DoubleClickAt(Map(), 201, 51);
  DoubleClickAt(Map(), 201, 151);
  EXPECT_FALSE(form->Command2->isHidden());
  DoubleClickAt(Map(), 101, 151);
  EXPECT_EQ(form->Combo3->currentText().toStdString(), "5");

  form->Command2->click();
  const auto t = outline_fixture::ReadBuildings(s.StateFolder);
  ASSERT_EQ(t.BuildingCount, 1);
  EXPECT_EQ(t.BuildingVertexCount[1], 4);
  EXPECT_EQ(t.BuildingClass[1], "L");
  EXPECT_EQ((std::vector<double>{t.BuildingX[1][1], t.BuildingX[1][2], t.BuildingX[1][3], t.BuildingX[1][4]}),
            (std::vector<double>{50, 100, 100, 50}));  // halves to even
  EXPECT_EQ((std::vector<double>{t.BuildingY[1][1], t.BuildingY[1][3]}), (std::vector<double>{25.5, 75.5}));
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "2");
  EXPECT_EQ(Pixel(150, 100), common::ClassColour::L);  // drawn filled at zoom 2
  EXPECT_TRUE(form->Command2->isHidden());
  EXPECT_FALSE(form->Command1->isHidden());
}

TEST_F(Form3Test, TwentyFiveVerticesThenTheQuestion) {
  WriteBackground();
  Open();
  for (int k = 0; k < 25; ++k) DoubleClickAt(Map(), 20 + 15 * k, 40 + 10 * (k % 2));
  EXPECT_EQ(form->Combo3->currentText().toStdString(), "26");
  EXPECT_EQ(Box(form->Text3[24]), "380");

  prompter.Expect("これ以上保存できません", MsgResult::No);
  DoubleClickAt(Map(), 300, 300);
  EXPECT_EQ(Box(form->Text3[24]), "380");
  EXPECT_EQ(prompter.Asked().back().title, "注意！");
  EXPECT_EQ(prompter.Asked().back().buttons, platform::MsgButtons::YesNo);

  prompter.Expect("座標記入を1点目からやり直しますか", MsgResult::Yes);
  DoubleClickAt(Map(), 300, 300);
  EXPECT_TRUE(form->Text3[0]->text().isEmpty());
  EXPECT_TRUE(form->Text3[24]->text().isEmpty());
  EXPECT_EQ(form->Combo3->currentText().toStdString(), "1");
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "1");
  EXPECT_TRUE(form->Command7->isHidden());
}

TEST_F(Form3Test, PickByClickTakesTheLowestNumberAndNotOutlinesOrMarks) {
  WriteBackground();
  WriteBuildings({{{{10, 10}, {110, 10}, {110, 110}, {10, 110}}, "L"},
                  {{{60, 60}, {160, 60}, {160, 160}, {60, 160}}, "M"},
                  {{{300, 10}, {340, 10}, {340, 50}}, "N"}});
  Open();
  EXPECT_TRUE(led.empty());
  EXPECT_EQ(Pixel(80, 80), common::ClassColour::M);  // building 2 paints over building 1

  ClickAt(Map(), 80, 80);
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "1");  // lowest number containing the point
  EXPECT_EQ(Box(form->Text3[1]), "110");
  EXPECT_EQ(form->Combo3->currentText().toStdString(), "5");
  EXPECT_FALSE(form->Command3->isHidden());
  EXPECT_TRUE(form->Option1[2]->isChecked());

  // Building 1 is now under entry: drawn by its marks only, its fill is bare
  // background, and a click there picks nothing; nor does an outline, a mark
  // or the green polygon.
  const std::vector<std::pair<int, int>> nothing = {{30, 30}, {60, 130}, {10, 10}, {320, 20}, {400, 400}};
  for (auto [x, y] : nothing) {
    ClickAt(Map(), x, y);
    EXPECT_EQ(form->Combo1->currentText().toStdString(), "1") << x << "," << y;
  }
  EXPECT_EQ(Pixel(60, 130), (common::Rgb{0, 0, 0}));  // the outline of building 2

  ClickAt(Map(), 150, 150);
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "2");
  EXPECT_TRUE(form->Option1[3]->isChecked());
  EXPECT_FALSE(form->Command2->isHidden());  // the class changed: as choosing a class
}

TEST_F(Form3Test, DeleteOneShowsTheBuildingNowBearingItsNumber) {
  WriteBackground();
  WriteBuildings({{{{10, 10}, {50, 10}, {50, 50}}, "A"},
                  {{{100, 10}, {150, 10}, {150, 50}}, "B"},
                  {{{200, 10}, {250, 10}, {250, 50}, {200, 50}}, "M"}});
  Open();
  form->Combo1->setEditText("2");
  form->Combo1_Click();
  EXPECT_FALSE(form->Command3->isHidden());

  prompter.Expect("現在表示している建物データを1件削除しますか", MsgResult::Cancel);
  form->Command3->click();
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder).BuildingCount, 3);

  prompter.Expect("現在表示している建物データを1件削除しますか", MsgResult::OK);
  form->Command3->click();
  const auto t = outline_fixture::ReadBuildings(s.StateFolder);
  ASSERT_EQ(t.BuildingCount, 2);
  EXPECT_EQ(t.BuildingClass[2], "M");
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "2");
  EXPECT_EQ(Box(form->Text3[3]), "200");
  EXPECT_EQ(form->Combo1->count(), 3);
  EXPECT_TRUE(form->Option1[3]->isChecked());
  EXPECT_TRUE(form->Command2->isHidden());
  EXPECT_EQ(Pixel(30, 20), common::ClassColour::A);
  EXPECT_EQ(Pixel(140, 20), (common::Rgb{255, 255, 255}));  // the deleted one is gone
}

// Committing the last building moves to the new-building entry: no stored
// building is shown, so delete-one goes, and pressed all the same it refuses
// without asking first.
TEST_F(Form3Test, CommittingTheLastBuildingHidesDeleteOne) {
  WriteBackground();
  WriteBuildings({{{{10, 10}, {50, 10}, {50, 50}}, "A"}, {{{100, 10}, {150, 10}, {150, 50}}, "B"}});
  Open();
  form->Combo1->setEditText("2");
  form->Combo1_Click();
  ASSERT_FALSE(form->Command3->isHidden());
  form->Option1[3]->click();  // "M"
  form->Command2->click();
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder).BuildingClass[2], "M");
  EXPECT_EQ(form->Combo1->currentText().toStdString(), "3");
  EXPECT_TRUE(form->Command3->isHidden());
  EXPECT_FALSE(form->Menu_Edit_Delete->isEnabled());

  prompter.Expect("削除する建物No.には1から2までの番号を指定して下さい", MsgResult::OK);
  form->Command3_Click();
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder).BuildingCount, 2);

  // A stored building picked again brings it back.
  form->Combo1->setEditText("1");
  form->Combo1_Click();
  EXPECT_FALSE(form->Command3->isHidden());
  EXPECT_TRUE(form->Menu_Edit_Delete->isEnabled());
}

TEST_F(Form3Test, SaveAndNextWritesTheFilesAndOpensStepFour) {
  WriteBackground();
  WriteBuildings(
      {{{{0, 0}, {0, 10}, {10, 0}}, "A"}, {{{20, 20}, {30, 20}}, "B"}, {{{40, 0}, {50, 0}, {50, 700}}, "L"}});
  Open();
  prompter.Expect("メッシュ設定へ移ります", MsgResult::OK);
  form->Command7->click();
  EXPECT_EQ(prompter.Asked().back().title, "次へ");
  EXPECT_EQ(led, (std::vector<std::string>{"step4"}));
  ASSERT_EQ(navigator_.Requests().size(), 1u);  // closed itself before step 4 opens
  EXPECT_EQ(navigator_.Requests()[0].kind, platform::ScriptedNavigator::Kind::Close);
  EXPECT_EQ(navigator_.Requests()[0].window, form.get());

  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder, "建物＿形態(元ファイル).csv").BuildingCount, 3);
  const auto t = outline_fixture::ReadBuildings(s.StateFolder);
  ASSERT_EQ(t.BuildingCount, 1);  // building 2 too short, building 3 lost a vertex beyond the picture
  EXPECT_EQ((std::vector<double>{t.BuildingX[1][1], t.BuildingX[1][2], t.BuildingX[1][3]}),
            (std::vector<double>{10, 0, 0}));
  const auto status = store::ReadStatusFile(s.StatusFilePath);
  EXPECT_EQ(status.CurrentStep, 4);
  EXPECT_EQ(status.FurthestStep, 4);
  EXPECT_EQ(s.BuildingCount, 0);
}

TEST_F(Form3Test, AFailedWriteLeavesTheOldFilesAndSaysSo) {
  WriteBackground();
  WriteBuildings({{{{0, 0}, {0, 10}, {10, 0}}, "A"}});
  Open();
  const std::string buildings = platform::ReadWholeFile(outline_fixture::BuildingFile(s));
  const std::string status = platform::ReadWholeFile(s.StatusFilePath);
  prompter.Expect("メッシュ設定へ移ります", MsgResult::OK);
  prompter.Expect("元のファイルは変更されていません", MsgResult::OK);
  {
    outline_fixture::FileSizeLimit limit(64);
    form->Command7->click();
  }
  EXPECT_TRUE(led.empty());  // stays on step 3
  EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), buildings);
  EXPECT_EQ(platform::ReadWholeFile(s.StatusFilePath), status);
  EXPECT_FALSE(fs::exists(s.StateFolder / "建物＿形態(元ファイル).csv"));
  EXPECT_EQ(s.BuildingCount, 1);
  // The system's reason is told, and the box ends as a sentence.
  const std::string& told = prompter.Asked().back().text;
  EXPECT_NE(told.find("ファイルが大きすぎます"), std::string::npos) << told;
  EXPECT_TRUE(told.ends_with("。")) << told;
}

TEST_F(Form3Test, WithoutABackgroundNothingIsEnteredAndSaveKeepsFarVertices) {
  WriteBuildings({{{{0, 0}, {0, 10}, {10, 0}}, "A"}, {{{5000, 0}, {5010, 0}, {5000, 10}}, "B"}});
  prompter.Expect("背景画像ファイルが読み込めません", MsgResult::OK);
  Open();
  EXPECT_FALSE(form->Frame1->isEnabled());
  EXPECT_TRUE(led.empty());
  EXPECT_EQ(s.BuildingCount, 2);  // read, so save and next does not write an empty file

  prompter.Expect("メッシュ設定へ移ります", MsgResult::OK);
  form->Command7->click();
  EXPECT_EQ(led, (std::vector<std::string>{"step4"}));
  const auto t = outline_fixture::ReadBuildings(s.StateFolder);
  ASSERT_EQ(t.BuildingCount, 2);  // no picture, no bounds: nothing dropped as outside
  EXPECT_EQ(t.BuildingX[2][1], 5000);
}

TEST_F(Form3Test, ScrollAndZoomRepaintTheBackground) {
  WriteBackground();
  Open();
  EXPECT_EQ(form->HScroll1->maximum(), 155);  // |604 − 449|
  EXPECT_EQ(form->VScroll1->maximum(), 63);
  EXPECT_EQ(Pixel(200, 5), kBlue);
  form->HScroll1->setValue(155);
  EXPECT_EQ(form->Viewport().ScrollX(), 155);
  EXPECT_EQ(Pixel(45, 5), kBlue);
  form->Command5->click();  // half the picture fits the frame both ways: refused
  EXPECT_EQ(form->Label40->text().toStdString(), "倍率×1");
  form->Command4->click();  // zoom 2: the bar stays, the offset follows its proportion
  EXPECT_EQ(form->HScroll1->value(), 155);
  EXPECT_EQ(form->Viewport().ScrollX(), 380);  // |604 − 224.5|, halves to even
  EXPECT_EQ(Pixel(0, 5), (common::Rgb{255, 255, 255}));
  form->HScroll1->setValue(0);
  EXPECT_EQ(Pixel(400, 5), kBlue);
  EXPECT_EQ(Pixel(401, 5), kBlue);  // one picture pixel is two map pixels
}

TEST_F(Form3Test, TheMouseWheelOverTheMapScrollsIt) {
  WriteBackground();
  Open();
  Wheel(QPoint(0, -120));  // down
  const int down = form->VScroll1->value();
  EXPECT_GT(down, 0);
  EXPECT_EQ(form->Viewport().ScrollY(), down);
  EXPECT_EQ(form->HScroll1->value(), 0);
  Wheel(QPoint(0, -120), Qt::ShiftModifier);  // sideways with Shift, by the same step
  const int right = form->HScroll1->value();
  EXPECT_EQ(right, down);
  EXPECT_EQ(form->VScroll1->value(), down);
  EXPECT_EQ(Pixel(200 - right, 5), kBlue);  // the map was repainted at the new offset
  Wheel(QPoint(120, 0));                    // a sideways wheel goes back left
  EXPECT_EQ(form->HScroll1->value(), 0);
  EXPECT_EQ(Pixel(200, 5), kBlue);
}

}  // namespace

namespace {

TEST_F(Form3Test, TakeOverThroughTheMenuAndDeleteAll) {
  WriteBackground();
  WriteBuildings({{{{10, 10}, {50, 10}, {50, 50}}, "A"}});
  store_fixture::TempDir other;
  common::DistrictTables picked;
  AddBuilding(picked, {{1, 1}, {9, 1}, {1, 9}}, "B");
  AddBuilding(picked, {{20, 1}, {29, 1}, {20, 9}}, "M");
  store::WriteTableFile(other.Path(), common::DataFileCode::File_Buildings, picked,
                        store::FormatOptions::DataProgram());
  Open();

  prompter.Expect("現在のデータを破棄して既存のファイルを読み込みますか", MsgResult::Yes);
  prompter.Expect("建物＿形態.csv ファイルを", MsgResult::OK);
  dialogs_.ExpectOpenFile(other.Path() / "建物＿形態.csv");
  form->Menu_File_Open->trigger();
  EXPECT_EQ(dialogs_.OpenRequests().back().filter, "建物＿形態ファイル(.csv)|建物＿形態.csv|全てのファイル(*.*)|*.*");
  EXPECT_EQ(led, (std::vector<std::string>{"step3"}));  // opens afresh, reading the new file
  EXPECT_EQ(s.BuildingCount, 0);
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder).BuildingClass[2], "M");

  Open();  // the fresh window
  EXPECT_EQ(form->Combo1->count(), 3);
  prompter.Expect("建物データをすべて削除しますか", MsgResult::OK);
  form->Command1->click();
  EXPECT_FALSE(fs::exists(outline_fixture::BuildingFile(s)));
  EXPECT_EQ(led, (std::vector<std::string>{"step3", "step3"}));
}

TEST_F(Form3Test, BackRefusesWhileAnOutlineIsUnderEntry) {
  WriteBackground();
  Open();
  led.clear();
  for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {60, 10}, {60, 60}}) DoubleClickAt(Map(), x, y);
  prompter.Expect("データの作成中です", MsgResult::OK);
  form->Command8->click();
  EXPECT_TRUE(led.empty());
  form->Command2->click();
  form->Command8->click();
  EXPECT_EQ(led, (std::vector<std::string>{"step2"}));
  const auto status = store::ReadStatusFile(s.StatusFilePath);
  EXPECT_EQ(status.CurrentStep, 2);
  EXPECT_EQ(status.FurthestStep, 3);
}

}  // namespace
