// The data-change window on the sample district, driven offscreen by mouse
// events on its map: a building's class changed, a new building drawn, a green
// area added, the edits applied under a new state name through the name
// dialog, and the main window found on the new state with the changes; a
// cancel leaves the loaded state as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QLineF>
#include <QPolygonF>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include "data_change/picture_cells.h"
#include "data_change/ui/data_change_window.h"
#include "data_change/ui/new_state_dialog.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/fire/heat_flame.h"
#include "simulator/scenario/conditions.h"
#include "simulator/ui/green_material_window.h"
#include "simulator/ui/main_panels.h"
#include "simulator/ui/main_window.h"
#include "simulator/view/map_hit_tests.h"
#include "simulator/view/map_render.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/png_claiming.h"
#include "tests/support/window_test.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

constexpr const char* kGreeting = "出火点を指定";

class DataChangeWindowTest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    tools::SampleOptions o;
    o.width = 480;
    o.height = 360;
    o.buildings = 120;
    tools::MakeSampleDistrict(temp_.Path() / "Data", o);
    prompter_.Expect(kGreeting, MsgResult::OK);
    main = std::make_unique<varmo::Form1>(model, services_);
    main->Startup("");
    ASSERT_TRUE(main->DataShown());
    window = main->MakeDataChangeWindow();
    form = static_cast<varmo::Form5*>(window.get());
    form->show();
  }
  void TearDown() override {
    window.reset();
    main.reset();
    WindowTest::TearDown();
  }

  // A single click: the click timer's tick routes it.
  void Click(double x, double y) {
    test_support::MoveTo(form->MapBox(), x, y);
    test_support::ClickAt(form->MapBox(), x, y);
    form->Timer1_Timer();
  }
  // A double click; the tick of its first click does nothing.
  void DoubleClick(double x, double y) {
    test_support::MoveTo(form->MapBox(), x, y);
    test_support::DoubleClickAt(form->MapBox(), x, y);
    form->Timer1_Timer();
  }
  common::Rgb Pixel(double x, double y) { return form->MapBox().Surface().Point(x, y).value_or(common::Rgb{1, 2, 3}); }
  // A point inside loaded building k and no other building.
  std::optional<QPointF> InsideOnly(std::int32_t k) {
    const auto n = static_cast<std::size_t>(k);
    const int c = model.BuildingVertexCount[n];
    double sx = 0, sy = 0;
    for (int v = 1; v <= c; ++v) {
      sx += model.BuildingX[n][static_cast<std::size_t>(v)];
      sy += model.BuildingY[n][static_cast<std::size_t>(v)];
    }
    const float x = static_cast<float>(std::round(sx / c)), y = static_cast<float>(std::round(sy / c));
    if (!form->Editor().PointInEditedBuilding(k, x, y)) return std::nullopt;
    for (std::int32_t b = 1; b <= model.BuildingCount; ++b)
      if (b != k && form->Editor().PointInEditedBuilding(b, x, y)) return std::nullopt;
    return QPointF(x, y);
  }
  // The first building with a point inside it and no other building, and that point.
  std::optional<std::pair<std::int32_t, QPointF>> FirstInsideOnly() {
    for (std::int32_t k = 1; k <= model.BuildingCount; ++k)
      if (const auto at = InsideOnly(k)) return std::pair{k, *at};
    return std::nullopt;
  }
  // The top-left corner of a free square of `side` pixels inside one mesh row
  // and column span, away from every building.
  QPointF FreeSquare(int side) {
    const int width = form->MapBox().PictureWidth(), height = form->MapBox().PictureHeight();
    for (int y = 5; y + side < height - 5; y += 5)
      for (int x = 5; x + side < width - 5; x += 5) {
        bool free = true;
        for (int dy = -4; dy <= side + 4 && free; dy += 2)
          for (int dx = -4; dx <= side + 4 && free; dx += 2)
            for (std::int32_t b = 1; b <= model.BuildingCount && free; ++b)
              free = !form->Editor().PointInEditedBuilding(b, static_cast<float>(x + dx), static_cast<float>(y + dy));
        if (free) return QPointF(x, y);
      }
    ADD_FAILURE() << "no free ground";
    return QPointF(0, 0);
  }

  // Gives the initial state one tree belt on free ground, protecting the cell
  // (4, 4) from its left and right neighbours, and reopens both windows on it.
  void ReopenWithATreeBelt() {
    common::DistrictTables t;
    t.SizeTrees(1);
    const QPointF at = FreeSquare(12);
    t.TreeVertexCount[1] = 4;
    const double xs[] = {0, 0, 12, 12, 0}, ys[] = {0, 0, 0, 12, 12};
    for (std::size_t v = 1; v <= 4; ++v) {
      t.TreeX[1][v] = at.x() + xs[v];
      t.TreeY[1][v] = at.y() + ys[v];
    }
    t.TreeClass[1] = "Z1";
    t.SizeTreePositions(2);
    for (std::size_t r = 1; r <= 2; ++r) {
      t.TreePosTreeNo[r] = 1;
      t.TreePosK[r] = 4;
      t.TreePosL[r] = 4;
      t.TreePosI[r] = r == 1 ? 3 : 5;
      t.TreePosJ[r] = 4;
      t.TreePosDistance[r] = 3;
      t.TreePosHeight[r] = 8;
      t.TreePosWidth[r] = 2;
      t.TreePosShieldRate[r] = 80;
    }
    for (int code : {7, 8})
      store::WriteTableFile(model.StateFolder, common::ToDataFileCode(code), t, store::FormatOptions::Simulator());
    window.reset();
    prompter_.Expect(kGreeting, MsgResult::OK);
    main->Menu_Edit_Reset_Click();
    ASSERT_TRUE(model.TreesAvailable);
    ASSERT_EQ(model.TreeCount, 1);
    window = main->MakeDataChangeWindow();
    form = static_cast<varmo::Form5*>(window.get());
    form->show();
  }
  // Buildings become the edit target's trees; the window counts the cells first.
  void SwitchToTrees() {
    prompter_.Expect("必要なデータを設定します", MsgResult::OK).Expect("データ処理が完了しました", MsgResult::OK);
    form->Option2[1]->click();
  }
  // The first loaded building's class changed and confirmed.
  void ChangeFirstBuilding() {
    form->Combo1->setCurrentIndex(0);
    form->Combo1_Click();
    form->Option1[model.BuildingClass[1] == "B" ? 0 : 1]->click();
    form->Command5->click();
  }
  // 適用, then the name dialog's 決定 with `name`; `answers` are the prompts
  // between them (an overwrite question), before the rebuild's completion
  // and the main window's greeting on the new state.
  void ApplyAs(const std::string& name, const std::vector<std::pair<std::string, MsgResult>>& answers = {}) {
    prompter_.Expect("フォルダ名を設定して下さい", MsgResult::OK);
    form->Command3->click();
    varmo::Form6 dialog(*form, model, services_);
    dialog.show();
    dialog.Text1->setText(QString::fromStdString(name));
    for (const auto& [text, answer] : answers) prompter_.Expect(text, answer);
    prompter_.Expect("データ作成が完了しました", MsgResult::OK).Expect(kGreeting, MsgResult::OK);
    dialog.Command1->click();
    EXPECT_TRUE(form->Closed());
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> main;
  std::unique_ptr<QWidget> window;
  varmo::Form5* form = nullptr;
};

TEST_F(DataChangeWindowTest, MainWindowButtonOpensTheWindowModally) {
  form->resize(400, 300);
  EXPECT_GE(form->width(), 895);
  EXPECT_GE(form->height(), 725);
  main->Command11->click();
  EXPECT_EQ(navigator_.Shown(), std::vector<std::string>{"Form5"});
  EXPECT_EQ(navigator_.Requests().back().window, main.get());
  EXPECT_EQ(form->Combo1->currentText().toInt(), model.BuildingCount + 1);
  EXPECT_TRUE(form->Frame1->isVisible());
  EXPECT_FALSE(form->Frame4->isVisible());
}

TEST_F(DataChangeWindowTest, EditsAppliedUnderANewNameAreLoadedInTheMainWindow) {
  // Change the class of a building picked on the map.
  const auto found = FirstInsideOnly();
  ASSERT_TRUE(found);
  const auto [k, at] = *found;
  Click(at.x(), at.y());
  ASSERT_EQ(form->Combo1->currentText().toInt(), k);
  const bool wasB = model.BuildingClass[static_cast<std::size_t>(k)] == "B";
  form->Option1[wasB ? 0 : 1]->click();
  EXPECT_TRUE(form->Command5->isVisible());
  EXPECT_FALSE(form->Combo1->isEnabled());
  prompter_.Expect("建物データ変更中です！", MsgResult::OK);
  Click(2, 2);
  form->Command5->click();
  const common::Rgb newColour = wasB ? common::ClassColour::A : common::ClassColour::B;
  EXPECT_EQ(Pixel(at.x(), at.y()), newColour);

  // Draw a new building on free ground.
  const QPointF b = FreeSquare(16);
  for (auto [dx, dy] : {std::pair{0, 0}, {16, 0}, {16, 16}, {0, 16}}) DoubleClick(b.x() + dx, b.y() + dy);
  ASSERT_TRUE(form->Command5->isVisible());
  form->Option1[3]->click();  // "M"
  form->Command5->click();
  EXPECT_EQ(form->Editor().Tables().EditBuildingCount, model.BuildingCount + 2);
  EXPECT_EQ(Pixel(b.x() + 8, b.y() + 8), common::ClassColour::M);

  // A green area on other free ground, on the cell under its middle.
  prompter_.Expect("必要なデータを設定します", MsgResult::OK).Expect("データ処理が完了しました", MsgResult::OK);
  form->Option2[1]->click();
  ASSERT_TRUE(form->Frame4->isVisible());
  const QPointF g = FreeSquare(14);
  for (auto [dx, dy] : {std::pair{0, 0}, {14, 0}, {14, 14}}) DoubleClick(g.x() + dx, g.y() + dy);
  form->Option3[1]->click();  // "Z2：緑地"
  prompter_.Expect("緑地とするメッシュをクリック", MsgResult::OK);
  form->Command8->click();
  ASSERT_TRUE(form->Frame6->isVisible());
  form->Combo12->setEditText("60");
  form->DetailBox_Change(form->Combo12);
  Click(g.x() + 9, g.y() + 4);
  ASSERT_EQ(form->Combo11->count(), 1);
  EXPECT_TRUE(form->Command12->isVisible());
  form->Command12->click();
  EXPECT_TRUE(form->Frame4->isVisible());

  // Apply: the name dialog proposes "変更1" and rebuilds into it.
  prompter_.Expect("フォルダ名を設定して下さい", MsgResult::OK);
  form->Command3->click();
  EXPECT_EQ(navigator_.Shown(), std::vector<std::string>{"Form6"});
  varmo::Form6 dialog(*form, model, services_);
  EXPECT_EQ(dialog.Text1->text().toStdString(), "変更1");
  dialog.show();
  const std::int32_t buildings = model.BuildingCount, trees = model.TreeCount;
  prompter_.Expect("データ作成が完了しました", MsgResult::OK).Expect(kGreeting, MsgResult::OK);
  dialog.Command1->click();
  EXPECT_FALSE(dialog.isVisible());  // it made way for the progress panel once writing began

  EXPECT_EQ(model.StateName, "変更1");
  EXPECT_TRUE(fs::exists(temp_.Path() / "Data" / "SampleData" / "変更1" / "データ作成状況.csv"));
  EXPECT_EQ(main->Frame2->Combo11->currentText().toStdString(), "変更1");
  ASSERT_EQ(model.BuildingCount, buildings + 1);
  EXPECT_EQ(model.BuildingClass[static_cast<std::size_t>(k)], wasB ? "A" : "B");
  EXPECT_EQ(model.BuildingClass[static_cast<std::size_t>(buildings + 1)], "M");
  ASSERT_EQ(model.TreeCount, trees + 1);
  EXPECT_EQ(model.TreeClass[static_cast<std::size_t>(trees + 1)], "Z2");
  bool greenRow = false;
  for (std::int32_t r = 1; r <= model.TreePositionCount; ++r)
    greenRow |= model.TreePosTreeNo[static_cast<std::size_t>(r)] == trees + 1 &&
                model.TreePosShieldRate[static_cast<std::size_t>(r)] == 60;
  EXPECT_TRUE(greenRow);
  EXPECT_TRUE(form->Closed());
  const auto& requests = navigator_.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[requests.size() - 2].window, form);
  EXPECT_EQ(requests.back().window, &dialog);
}

// The rebuild leaves a cleared building out of the building file, so every
// building after it moves up a row; the main window still finds each one's
// initial building by its outline.
TEST_F(DataChangeWindowTest, AClearedBuildingIsTheOnlyOneMarkedInTheNewState) {
  // The main map's pixels in the colour of changed and cleared outlines.
  const QRgb kMarked = qRgb(200, 0, 0);
  const auto marked = [&](const QImage& map) {
    std::vector<QPoint> at;
    for (int y = 0; y < map.height(); ++y)
      for (int x = 0; x < map.width(); ++x)
        if (map.pixel(x, y) == kMarked) at.emplace_back(x, y);
    return at;
  };
  ASSERT_TRUE(marked(main->Map->Picture1->Surface().ComposedImage()).empty()) << "the initial state marks nothing";

  // A building from the middle of the table, so that many follow it.
  std::optional<std::pair<std::int32_t, QPointF>> found;
  for (std::int32_t k = model.BuildingCount / 2; k <= model.BuildingCount && !found; ++k)
    if (const auto at = InsideOnly(k)) found = std::pair{k, *at};
  ASSERT_TRUE(found);
  const auto [k, at] = *found;
  const std::int32_t buildings = model.BuildingCount;
  const auto row = static_cast<std::size_t>(k);
  // Its outline, and the box around it that its pen reaches.
  QPolygonF outline;
  for (int v = 1; v <= model.BuildingVertexCount[row]; ++v)
    outline << QPointF(model.BuildingX[row][static_cast<std::size_t>(v)],
                       model.BuildingY[row][static_cast<std::size_t>(v)]);
  const QRectF box = outline.boundingRect().adjusted(-1, -1, 1, 1);

  Click(at.x(), at.y());
  ASSERT_EQ(form->Combo1->currentText().toInt(), k);
  form->Option1[4]->click();  // "N：空地化"
  form->Command5->click();
  ApplyAs("変更1");

  ASSERT_EQ(model.StateName, "変更1");
  ASSERT_EQ(model.BuildingCount, buildings - 1) << "the cleared building is not in the new file";
  // Nothing outside the cleared building is marked.
  const QImage map = main->Map->Picture1->Surface().ComposedImage();
  std::vector<QPoint> elsewhere;
  for (const QPoint& p : marked(map))
    if (!box.contains(p)) elsewhere.push_back(p);
  EXPECT_TRUE(elsewhere.empty()) << elsewhere.size() << " pixels marked, the first at " << elsewhere.front().x() << ","
                                 << elsewhere.front().y();
  // The cleared building is drawn: dots along its edges.
  int dots = 0, steps = 0;
  for (qsizetype v = 0; v < outline.size(); ++v) {
    const QPointF a = outline[v], b = outline[(v + 1) % outline.size()];
    const int n = static_cast<int>(std::ceil(QLineF(a, b).length()));
    for (int s = 0; s < n; ++s, ++steps) {
      const QPointF p = a + (b - a) * (static_cast<double>(s) / n);
      dots += map.pixel(p.toPoint()) == kMarked;
    }
  }
  EXPECT_GT(dots, steps / 4) << "of " << steps << " points on its outline";

  // The marks are the new state's against the initial one, drawn anew on
  // every load: the initial state loaded again shows none of them.
  main->Frame2->Combo11->setCurrentIndex(0);
  prompter_.Expect(kGreeting, MsgResult::OK);
  main->Combo11_Click();
  ASSERT_EQ(model.StateName, "初期状態");
  EXPECT_TRUE(marked(main->Map->Picture1->Surface().ComposedImage()).empty());
}

TEST_F(DataChangeWindowTest, CancelKeepsTheLoadedState) {
  const std::string loadedClass = model.BuildingClass[1];
  form->Combo1->setCurrentIndex(0);
  form->Combo1_Click();
  form->Option1[4]->click();  // "N：空地化"
  form->Command5->click();
  EXPECT_EQ(form->Editor().Tables().EditBuildingClass[1], "N");
  form->Command2->click();
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(navigator_.Requests().back().kind, platform::ScriptedNavigator::Kind::Close);
  EXPECT_EQ(model.BuildingClass[1], loadedClass);
  EXPECT_EQ(model.StateName, "初期状態");
  EXPECT_FALSE(fs::exists(temp_.Path() / "Data" / "SampleData" / "変更1"));
}

TEST_F(DataChangeWindowTest, SwitchToTreesCountsCellsWithoutTheSelectedBuilding) {
  // Any change makes the switch count; building k is selected at the switch.
  const auto found = FirstInsideOnly();
  ASSERT_TRUE(found);
  const auto [k, at] = *found;
  form->Combo1->setCurrentIndex(k == 1 ? 1 : 0);
  form->Combo1_Click();
  form->Option1[4]->click();
  form->Command5->click();
  form->Combo1->setCurrentIndex(k - 1);
  form->Combo1_Click();
  const int side = model.MeshWidth * model.PixelsPerMetre;
  const int i = static_cast<int>(at.x()) / side + 1, j = static_cast<int>(at.y()) / side + 1;
  prompter_.Expect("必要なデータを設定します", MsgResult::OK).Expect("データ処理が完了しました", MsgResult::OK);
  form->Option2[1]->click();
  const double without = form->Provisional().Coverage(i, j);
  form->Option2[0]->click();
  prompter_.Expect("必要なデータを設定します", MsgResult::OK).Expect("データ処理が完了しました", MsgResult::OK);
  form->Option2[1]->click();  // now the empty slot is selected: every building counts
  EXPECT_LT(without, form->Provisional().Coverage(i, j));
}

TEST_F(DataChangeWindowTest, SwitchWithoutChangesReportsAndTakesTheLoadedCells) {
  ASSERT_EQ(form->Editor().Tag(), data_change::ChangeTag::None);
  prompter_.Expect("必要なデータを設定します", MsgResult::OK).Expect("データ処理が完了しました", MsgResult::OK);
  form->Option2[1]->click();
  EXPECT_FALSE(form->Frame2->isVisible());
  EXPECT_TRUE(form->isEnabled());
  for (int i = 1; i <= model.MeshColumns; ++i)
    for (int j = 1; j <= model.MeshRows; ++j) {
      ASSERT_EQ(form->Provisional().Class(i, j), model.MeshClass(i, j));
      ASSERT_EQ(form->Provisional().Coverage(i, j), model.MeshCoverage(i, j));
    }
}

TEST_F(DataChangeWindowTest, FramesShowTheirStageByTheirHeight) {
  struct Shown {
    QGroupBox* frame;
    int height;
    std::vector<QPushButton*> buttons;  // visible within the frame
  };
  const auto expectShown = [this](const Shown& s, const char* step) {
    EXPECT_TRUE(s.frame->isVisible()) << step;
    EXPECT_EQ(s.frame->height(), s.height) << step;
    for (QPushButton* b : {form->Command4, form->Command5, form->Command7, form->Command8, form->Command9,
                           form->Command10, form->Command11, form->Command12}) {
      if (b->parentWidget() != s.frame) continue;
      const bool expected = std::find(s.buttons.begin(), s.buttons.end(), b) != s.buttons.end();
      EXPECT_EQ(b->isVisible(), expected) << step << " " << b->objectName().toStdString();
      // A visible button lies inside its frame, a hidden one is cut off by it.
      if (expected) {
        EXPECT_LE(b->geometry().bottom(), s.height) << step;
      }
    }
  };
  expectShown({form->Frame1, 360, {}}, "new building slot");
  form->Combo1->setCurrentIndex(0);
  form->Combo1_Click();
  expectShown({form->Frame1, 360, {}}, "loaded building");
  form->Option1[model.BuildingClass[1] == "N" ? 0 : 4]->click();
  expectShown({form->Frame1, 435, {form->Command4, form->Command5}}, "class changing");
  EXPECT_EQ(form->Command4->text().toStdString(), "元に戻す");
  form->Command4->click();
  form->Combo1->setCurrentIndex(form->Combo1->count() - 1);
  form->Combo1_Click();
  const QPointF b = FreeSquare(16);
  DoubleClick(b.x(), b.y());
  expectShown({form->Frame1, 401, {form->Command4}}, "new building, one vertex");
  for (auto [dx, dy] : {std::pair{16, 0}, {16, 16}}) DoubleClick(b.x() + dx, b.y() + dy);
  form->Command5->click();
  form->Combo1->setCurrentIndex(form->Combo1->count() - 2);
  form->Combo1_Click();
  expectShown({form->Frame1, 400, {form->Command4}}, "added building");
  EXPECT_EQ(form->Command4->text().toStdString(), "削除する");
  form->Command4->click();

  form->Option2[0]->click();  // the target already shown: nothing to count
  prompter_.Expect("必要なデータを設定します", MsgResult::OK).Expect("データ処理が完了しました", MsgResult::OK);
  form->Option2[1]->click();
  expectShown({form->Frame4, 310, {}}, "new tree slot");
  const QPointF g = FreeSquare(14);
  for (auto [dx, dy] : {std::pair{0, 0}, {14, 0}, {14, 14}}) DoubleClick(g.x() + dx, g.y() + dy);
  expectShown({form->Frame4, 385, {form->Command7, form->Command8}}, "new tree, three vertices");
  prompter_.Expect("防護対象となるメッシュ位置をクリック", MsgResult::OK);
  form->Command8->click();
  expectShown({form->Frame5, 361, {}}, "tree belt without cells");
  Click(g.x() + 7, g.y() + 3);
  expectShown({form->Frame5, 433, {form->Command9, form->Command10}}, "tree belt with a cell");
  form->Command9->click();
  expectShown({form->Frame5, 361, {}}, "tree belt undone");
  Click(g.x() + 7, g.y() + 3);
  form->Command10->click();
  form->Combo3->setCurrentIndex(form->Combo3->count() - 2);
  form->Combo3_Click();
  expectShown({form->Frame4, 384, {form->Command7, form->Command8}}, "added tree");
  EXPECT_EQ(form->Command7->text().toStdString(), "削除する");
  prompter_.Expect("防護対象となるメッシュ位置をクリック", MsgResult::OK);
  form->Command8->click();
  expectShown({form->Frame5, 433, {form->Command10}}, "tree belt unchanged");
}

TEST_F(DataChangeWindowTest, EveryWayOfClosingRedrawsTheMainMapOnce) {
  for (int way = 0; way < 3; ++way) {
    int draws = 0;
    varmo::Form5 window(model, services_, varmo::DataChangeHooks{[&draws] { ++draws; }, {}});
    window.show();
    if (way == 0) window.Command2->click();  // キャンセル
    if (way == 1) window.Command3->click();  // 適用 with nothing changed
    if (way == 2) window.reject();           // Escape
    window.close();                          // the close box afterwards changes nothing
    EXPECT_EQ(draws, 1) << way;
  }
}

TEST_F(DataChangeWindowTest, ApplyWithoutChangesJustCloses) {
  ASSERT_EQ(form->Editor().Tag(), data_change::ChangeTag::None);
  form->Command3->click();
  EXPECT_TRUE(form->Closed());
  EXPECT_TRUE(navigator_.Shown().empty());
}

TEST_F(DataChangeWindowTest, ResetToTheInitialStateDropsTheEdits) {
  form->Combo1->setCurrentIndex(0);
  form->Combo1_Click();
  form->Option1[4]->click();
  form->Command5->click();
  form->Command1->click();
  EXPECT_EQ(form->Editor().Tables().EditBuildingClass[1], model.BuildingClass[1]);
  EXPECT_EQ(form->Editor().Tag(), data_change::ChangeTag::None);
  // The loaded state is the initial one: the caption stays.
  EXPECT_EQ(form->Command1->text().toStdString(), "「初期状態」に戻す");
}

// A leftover save from elsewhere in the state the reset reads is told by the
// reset, once; also by a reset that cannot read the state, before it says so.
TEST_F(DataChangeWindowTest, ResetTellsALeftoverInTheStateOnceWhetherItReadsOrNot) {
  const auto crafted = test_support::CraftedStagingFolders(test_support::SetKind::State);
  std::vector<test_support::CraftedStaging> foreign;
  std::copy_if(crafted.begin(), crafted.end(), std::back_inserter(foreign),
               [](const test_support::CraftedStaging& c) { return c.outcome == test_support::Outcome::Foreign; });
  ASSERT_GE(foreign.size(), 2u);
  const fs::path first = test_support::PutCraftedStaging(foreign[0], model.StateFolder, temp_.Path());
  const std::size_t asked = prompter_.Asked().size();  // the load's greeting
  prompter_.Expect(platform::LeftoverSaveText({first}), MsgResult::OK);
  form->Command1->click();
  form->Command1->click();
  EXPECT_EQ(prompter_.Asked().size(), asked + 1);
  CheckScripts();

  const fs::path second = test_support::PutCraftedStaging(foreign[1], model.StateFolder, temp_.Path());
  const fs::path buildings = store::DataFilePath(model.StateFolder, common::DataFileCode::File_Buildings);
  fs::rename(buildings, temp_.Path() / "buildings.csv");
  prompter_.Expect(platform::LeftoverSaveText({second}), MsgResult::OK);
  prompter_.Expect("データを読み込めません。", MsgResult::OK);
  form->Command1->click();
  EXPECT_EQ(prompter_.Asked().size(), 2u);
  CheckScripts();
  fs::rename(temp_.Path() / "buildings.csv", buildings);
}

// A state whose rebuild left out a cleared building, reset to the initial
// state: each building is compared with the loaded one of its outline, so an
// unchanged one shows no buttons and the left-out one counts as added.
TEST_F(DataChangeWindowTest, ResetToTheInitialStateMatchesBuildingsAfterALeftOutOne) {
  const std::int32_t buildings = model.BuildingCount;
  form->Combo1->setCurrentIndex(0);
  form->Combo1_Click();
  form->Option1[4]->click();  // "N：空地化"
  form->Command5->click();
  ApplyAs("変更1");
  ASSERT_EQ(model.BuildingCount, buildings - 1);
  window = main->MakeDataChangeWindow();
  form = static_cast<varmo::Form5*>(window.get());
  form->show();
  ASSERT_EQ(form->Command1->text().toStdString(), "「初期状態」に戻す");
  form->Command1->click();
  ASSERT_EQ(form->Editor().Tables().EditBuildingCount, buildings + 1);

  form->Combo1->setCurrentIndex(1);  // the loaded building 1
  form->Combo1_Click();
  EXPECT_EQ(form->Frame1->height(), 360);
  EXPECT_FALSE(form->Command4->isVisible());
  form->Combo1->setCurrentIndex(0);  // the left-out building
  form->Combo1_Click();
  EXPECT_EQ(form->Frame1->height(), 400);
  EXPECT_EQ(form->Command4->text().toStdString(), "削除する");
}

TEST_F(DataChangeWindowTest, ChosenBackgroundIsCarriedIntoTheNewState) {
  QImage picture(form->MapBox().PictureWidth(), form->MapBox().PictureHeight(), QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  const fs::path file = temp_.Path() / "new.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
  dialogs_.ExpectOpenFile(file);
  prompter_.Expect("航空写真も追加しますか", MsgResult::No);
  form->Command6->click();
  EXPECT_EQ(form->Editor().Tag(), data_change::ChangeTag::Trees);
  EXPECT_TRUE(form->Editor().Tables().EditAerialPhotoPath.empty());
  const QPointF free = FreeSquare(10);
  EXPECT_EQ(Pixel(free.x() + 5, free.y() + 5), (common::Rgb{10, 20, 30}));

  prompter_.Expect("フォルダ名を設定して下さい", MsgResult::OK);
  form->Command3->click();
  varmo::Form6 dialog(*form, model, services_);
  prompter_.Expect("データ作成が完了しました", MsgResult::OK).Expect(kGreeting, MsgResult::OK);
  dialog.Command1->click();
  const fs::path folder = temp_.Path() / "Data" / "SampleData" / "変更1";
  const QImage saved(QString::fromStdString((folder / "背景.png").string()));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.pixel(3, 3), qRgb(10, 20, 30));
  EXPECT_FALSE(fs::exists(folder / "航空写真.png"));
}

// The controls lie where the window's size puts them, whatever frame the
// window system has put around the window by then: they stay where they are
// when the window is shown and when the background changes.
TEST_F(DataChangeWindowTest, TheControlsStayWhereTheyAreWhenShownAndWhenTheBackgroundChanges) {
  std::unique_ptr<QWidget> hidden = main->MakeDataChangeWindow();
  auto& fresh = static_cast<varmo::Form5&>(*hidden);
  const auto geometries = [&fresh] {
    std::vector<std::string> g;
    for (QWidget* w : fresh.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const QRect r = w->geometry();
      if (!w->objectName().isEmpty())
        g.push_back(QString("%1 %2,%3 %4x%5")
                        .arg(w->objectName())
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height())
                        .toStdString());
    }
    return g;
  };
  const auto built = geometries();
  ASSERT_GT(built.size(), 10u);
  fresh.show();
  QApplication::processEvents();
  EXPECT_EQ(geometries(), built) << "moved when shown";
  // One margin inside at the right and at the bottom.
  EXPECT_EQ(fresh.width() - fresh.Command6->geometry().right() - 1, 10);
  EXPECT_EQ(fresh.height() - fresh.Command3->geometry().bottom() - 1, 10);

  QImage picture(fresh.MapBox().PictureWidth(), fresh.MapBox().PictureHeight(), QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  const fs::path file = temp_.Path() / "new.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
  dialogs_.ExpectOpenFile(file);
  prompter_.Expect("航空写真も追加しますか", MsgResult::No);
  fresh.Command6->click();
  EXPECT_EQ(geometries(), built) << "moved by the new background";
}

TEST_F(DataChangeWindowTest, NameDialogRefusesBadNamesAndKeepsThemOnCancelledOverwrite) {
  form->Combo1->setCurrentIndex(0);
  form->Combo1_Click();
  form->Option1[4]->click();
  form->Command5->click();
  varmo::Form6 dialog(*form, model, services_);
  dialog.show();
  dialog.Text1->setText("a?b");
  EXPECT_FALSE(dialog.Command1->isEnabled());
  // The initial state is an existing folder like any other: the user is asked.
  dialog.Text1->setText("初期状態");
  EXPECT_TRUE(dialog.Command1->isEnabled());
  prompter_.Expect("上書きしますか", MsgResult::Cancel).Expect("他の名前のフォルダ名", MsgResult::OK);
  dialog.Command1->click();
  EXPECT_TRUE(dialog.Text1->text().isEmpty());
  EXPECT_EQ(model.StateName, "初期状態");
  EXPECT_FALSE(form->Closed());
  // A trailing blank or dot would not survive a copy of the folder elsewhere.
  for (const char* name : {"変更1 ", "変更1."}) {
    dialog.Text1->setText(QString::fromUtf8(name));
    prompter_.Expect("末尾のピリオドや空白は使えません", MsgResult::OK);
    dialog.Command1->click();
    EXPECT_TRUE(dialog.isVisible()) << name;
    EXPECT_EQ(model.StateName, "初期状態");
  }

  fs::create_directory(temp_.Path() / "Data" / "SampleData" / "変更1");
  dialog.Text1->setText("変更1");
  prompter_.Expect("上書きしますか", MsgResult::Cancel).Expect("他の名前のフォルダ名", MsgResult::OK);
  dialog.Command1->click();
  EXPECT_TRUE(dialog.Text1->text().isEmpty());
  EXPECT_FALSE(dialog.Command1->isEnabled());
  EXPECT_TRUE(dialog.isVisible());  // nothing was written: the dialog stays for another name
  EXPECT_EQ(model.StateName, "初期状態");
}

TEST_F(DataChangeWindowTest, ATreeBeltRetiredAndAppliedOpensAndRunsInTheNewState) {
  ReopenWithATreeBelt();
  SwitchToTrees();
  form->Combo3->setCurrentIndex(0);
  form->Combo3_Click();
  ASSERT_TRUE(form->Option3[2]->isEnabled());
  form->Option3[2]->click();  // "N：使用しない"
  form->Command8->click();
  EXPECT_EQ(form->Editor().Tables().EditTreeClass[1], "N");
  ApplyAs("変更1");

  // The new state is open in the main window, the polygon kept as unused.
  EXPECT_EQ(model.StateName, "変更1");
  EXPECT_TRUE(main->DataShown());
  ASSERT_EQ(model.TreeCount, 1);
  EXPECT_EQ(model.TreeClass[1], "N");
  EXPECT_TRUE(model.TreesAvailable);

  // Tree shielding on: the unused polygon is no green area and shields nothing.
  main->Frame4->Option3[1]->click();
  varmo::Form4* material = main->GreenMaterialWindow();
  ASSERT_NE(material, nullptr);
  material->Command1->click();
  EXPECT_EQ(model.GreenShareArea, 0);
  EXPECT_EQ(simulator::TreeScreenIndex(model).Find(3, 4, 4, 4), nullptr);

  // A few minutes of a run.
  for (std::int32_t b = 1; b <= model.BuildingCount && model.FireStartCount() == 0; ++b) {
    double x = 0, y = 0;
    simulator::BuildingCentre(model, b, x, y);
    if (model.BuildingClass[static_cast<std::size_t>(b)] != "A" || simulator::BuildingAt(model, x, y) != b) continue;
    test_support::ClickAt(*main->Map->Picture1, x, y);
    QApplication::processEvents();
  }
  ASSERT_EQ(model.FireStartCount(), 1);
  simulator::ChooseEndTime(model, "1.0");
  main->Present();
  main->Command1->click();
  for (int tick = 0; tick < 6 && main->Timer1->isActive(); ++tick) main->Timer1_Timer();
  EXPECT_EQ(model.TreesEnabled, simulator::kTrue);
  EXPECT_GE(model.ElapsedMinutes, 5);
  main->Command3->click();  // pause
}

TEST_F(DataChangeWindowTest, ApplyBeforeConfirmingAnEditRefusesAndKeepsIt) {
  // The first edit of the window, not yet confirmed with 決定: nothing is in
  // the tables yet, so the window must not take "適用" for "nothing changed".
  form->Combo1->setCurrentIndex(0);
  form->Combo1_Click();
  const int option = model.BuildingClass[1] == "B" ? 0 : 1;
  form->Option1[option]->click();
  prompter_.Expect("建物データ変更中です！", MsgResult::OK);
  form->Command3->click();
  EXPECT_FALSE(form->Closed());
  EXPECT_TRUE(navigator_.Shown().empty());
  EXPECT_TRUE(form->Option1[option]->isChecked());
  EXPECT_TRUE(form->Command5->isVisible());

  // The same for a loaded tree retired but not confirmed.
  ReopenWithATreeBelt();
  SwitchToTrees();
  form->Combo3->setCurrentIndex(0);
  form->Combo3_Click();
  form->Option3[2]->click();
  prompter_.Expect("植樹データ変更中です！", MsgResult::OK);
  form->Command3->click();
  EXPECT_FALSE(form->Closed());
  EXPECT_TRUE(navigator_.Shown().empty());
  EXPECT_TRUE(form->Command8->isVisible());
}

TEST_F(DataChangeWindowTest, APictureThatDoesNotCoverTheMeshIsRefusedAndChangesNothing) {
  const int w = form->MapBox().PictureWidth(), h = form->MapBox().PictureHeight();
  const int side = model.MeshWidth * model.PixelsPerMetre;
  const QPointF free = FreeSquare(10);
  const common::Rgb before = Pixel(free.x() + 5, free.y() + 5);
  form->HScroll1->setValue(form->HScroll1->maximum());
  const int scrolled = form->HScroll1->value();
  // The refusal names the size the check takes, which the loaded picture has.
  const data_change::PictureSize needed = data_change::SmallestPictureCoveringMesh(model);
  EXPECT_LE(needed.width, w);
  EXPECT_LE(needed.height, h);
  const std::string neededText =
      "必要な大きさ：" + std::to_string(needed.width) + " × " + std::to_string(needed.height) + " ピクセル以上";
  struct Case {
    int width, height;
  } cases[] = {{w - 2 * side, h}, {w, h - 2 * side}, {w / 2, h / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    QImage picture(c.width, c.height, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    const fs::path file = temp_.Path() / "small.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
    dialogs_.ExpectOpenFile(file);
    prompter_.Expect("メッシュの範囲を覆っていない", MsgResult::OK);
    form->Command6->click();
    ASSERT_FALSE(prompter_.Asked().empty());
    EXPECT_NE(prompter_.Asked().back().text.find(neededText), std::string::npos) << prompter_.Asked().back().text;
    CheckScripts();
    EXPECT_EQ(form->Editor().Tag(), data_change::ChangeTag::None);
    EXPECT_EQ(form->Editor().Tables().EditBackgroundPath, model.StateFolder / model.BackgroundFileName);
    EXPECT_EQ(form->MapBox().PictureWidth(), w);
    EXPECT_EQ(form->MapBox().PictureHeight(), h);
    EXPECT_EQ(form->HScroll1->value(), scrolled);
    EXPECT_EQ(Pixel(free.x() + 5, free.y() + 5), before);
  }
  // A larger picture covers the mesh and is taken.
  QImage larger(w + side, h + side, QImage::Format_RGB32);
  larger.fill(qRgb(10, 20, 30));
  const fs::path file = temp_.Path() / "larger.png";
  ASSERT_TRUE(larger.save(QString::fromStdString(file.string())));
  dialogs_.ExpectOpenFile(file);
  prompter_.Expect("航空写真も追加しますか", MsgResult::No);
  form->Command6->click();
  EXPECT_EQ(form->Editor().Tables().EditBackgroundPath, file);
  EXPECT_EQ(form->MapBox().PictureWidth(), w + side);
  // So is one of the size the refusal names.
  QImage smallest(static_cast<int>(needed.width), static_cast<int>(needed.height), QImage::Format_RGB32);
  smallest.fill(qRgb(10, 20, 30));
  const fs::path smallestFile = temp_.Path() / "smallest.png";
  ASSERT_TRUE(smallest.save(QString::fromStdString(smallestFile.string())));
  dialogs_.ExpectOpenFile(smallestFile);
  prompter_.Expect("航空写真も追加しますか", MsgResult::No);
  form->Command6->click();
  EXPECT_EQ(form->Editor().Tables().EditBackgroundPath, smallestFile);
}

// A picture too large to open is refused with its size and the largest that
// opens, whatever its kind, and one cut short as damaged, in the box's own
// words; the map and the edits stay as they were.
TEST_F(DataChangeWindowTest, APictureTooLargeOrCutShortIsRefusedWithItsReason) {
  const int w = form->MapBox().PictureWidth();
  // A photo of noise, cut at a third of its bytes: Qt's reader would fill the rest.
  QImage photo(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) photo.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xff, (x * y) & 0xff, (y * 7) & 0xff));
  const fs::path photoFile = temp_.Path() / "photo.jpg";
  ASSERT_TRUE(photo.save(QString::fromStdString(photoFile.string()), "JPEG", 90));
  const std::string jpeg = platform::ReadWholeFile(photoFile);
  const std::string largest =
      "開ける大きさは 16384 × 16384 ピクセル、画素数 268,435,456 までです）。画像ソフトで縮小して保存し直すと開けます";
  struct Case {
    const char* file;
    std::string bytes;
    std::string reason;
  };
  // PNG headers claiming 20000 x 20000 pixels of 8-bit RGB and grey: a reader
  // refuses them at the header.
  const Case cases[] = {
      {"huge.png", test_support::PngClaiming(20000, 20000, 8, 2),
       "PNG 形式の画像が大きすぎます（20000 × 20000 ピクセル。" + largest},
      // Grey, shown through an opaque copy of 4 bytes a pixel besides its 1.
      {"grey.png", test_support::PngClaiming(20000, 20000, 8, 0),
       "PNG 形式の画像が大きすぎます（20000 × 20000 ピクセル。開ける大きさは 14654 × 14654 ピクセル、画素数 "
       "214,748,364 "
       "までです）。画像ソフトで縮小して保存し直すと開けます"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 3),
       "JPEG 形式の画像の終わりを示す印がありません。画像は欠けていないかもしれませんが、途中で切れたファイルと見分けら"
       "れないため開きません。画像ソフトで開いて保存し直すと開けるようになります"},
      // A lossless JPEG (its frame marker changed), which Qt's reader cannot read.
      {"lossless.jpg", std::string(jpeg).replace(jpeg.find("\xff\xc0") + 1, 1, "\xc3"),
       "対応していない画像形式（ロスレス JPEG）です。画像ソフトで通常の JPEG か 8 ビットの PNG に保存し直すと開けます"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = temp_.Path() / c.file;
    platform::AtomicWriteFile(file, c.bytes);
    dialogs_.ExpectOpenFile(file);
    prompter_.Expect(
        "背景画像を読み込めません！\r\n画像ファイル「" + platform::PathText(file) + "」を読み込めません: " + c.reason,
        MsgResult::OK);
    form->Command6->click();
    CheckScripts();
    EXPECT_EQ(form->Editor().Tag(), data_change::ChangeTag::None);
    EXPECT_EQ(form->Editor().Tables().EditBackgroundPath, model.StateFolder / model.BackgroundFileName);
    EXPECT_EQ(form->MapBox().PictureWidth(), w);
  }
}

TEST_F(DataChangeWindowTest, OverwritingTheLoadedInitialStateRebuildsItInPlaceAndOpensIt) {
  const std::string changed = model.BuildingClass[1] == "B" ? "A" : "B";
  const std::int32_t buildings = model.BuildingCount;
  ChangeFirstBuilding();
  ApplyAs("初期状態", {{"上書きしますか", MsgResult::OK}});
  EXPECT_EQ(model.StateName, "初期状態");
  EXPECT_TRUE(main->DataShown());
  EXPECT_EQ(main->Frame2->Combo11->currentText().toStdString(), "初期状態");
  EXPECT_EQ(model.BuildingCount, buildings);
  EXPECT_EQ(model.BuildingClass[1], changed);
  // The main window compares later states with the rebuilt initial state.
  ASSERT_GE(model.InitialBuildingClass.size(), 2u);
  EXPECT_EQ(model.InitialBuildingClass[1], changed);
  // The files on disk are the rebuilt ones, and nothing is left beside them.
  const fs::path parent = temp_.Path() / "Data" / "SampleData";
  common::DistrictTables read;
  store::LoadTableFile(parent / "初期状態", common::DataFileCode::File_Buildings, read,
                       store::FormatOptions::Simulator());
  EXPECT_EQ(read.BuildingClass[1], changed);
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(parent)) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"初期状態"});
  EXPECT_TRUE(fs::exists(parent / "初期状態" / ("背景" + model.ImageType)));
}

TEST_F(DataChangeWindowTest, ANameWithLeadingBlanksIsUsedAsTyped) {
  ChangeFirstBuilding();
  ApplyAs("　 変更5");
  EXPECT_EQ(model.StateName, "　 変更5");
  EXPECT_TRUE(fs::exists(temp_.Path() / "Data" / "SampleData" / "　 変更5" / "データ作成状況.csv"));
  EXPECT_TRUE(main->DataShown());
  EXPECT_EQ(main->Frame2->Combo11->currentText().toStdString(), "　 変更5");
}

// Each box of a rebuild comes over the window as it stands then: the overwrite
// question before the wait pointer, the completion once the window is enabled
// again with its progress panel gone and the normal pointer, and the new
// state's greeting once the window has closed.
TEST_F(DataChangeWindowTest, TheRebuildsBoxesComeOverTheWindowAsItStandsThen) {
  ChangeFirstBuilding();
  fs::create_directory(temp_.Path() / "Data" / "SampleData" / "変更1");
  scenes_.Clear();  // the greeting of the state the window opened on
  scenes_.Watch(form);
  scenes_.Watch(form->Frame2);
  ApplyAs("変更1", {{"上書きしますか", MsgResult::OK}});
  const struct {
    const char* box;
    bool windowShown, windowEnabled, progressShown;
  } expected[] = {
      {"フォルダ名を設定して下さい", true, true, false},
      {"上書きしますか", true, true, false},
      {"データ作成が完了しました", true, true, false},
      {kGreeting, false, true, false},
  };
  const auto& scenes = scenes_.Scenes();
  ASSERT_EQ(scenes.size(), std::size(expected));
  for (std::size_t k = 0; k < scenes.size(); ++k) {
    const auto& e = expected[k];
    SCOPED_TRACE(e.box);
    EXPECT_NE(scenes[k].text.find(e.box), std::string::npos);
    EXPECT_EQ(scenes[k].pointer, Qt::ArrowCursor);
    ASSERT_EQ(scenes[k].watched.size(), 2u);
    EXPECT_EQ(scenes[k].watched[0].visible, e.windowShown);
    EXPECT_EQ(scenes[k].watched[0].enabled, e.windowEnabled);
    EXPECT_EQ(scenes[k].watched[1].visible, e.progressShown);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A prompter that notes the target buttons at every message, for the window
// while it is busy counting.
class TargetButtonsAtEveryMessage : public platform::Prompter {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon, const std::string&) override {
    if (form) seen.emplace_back(form->Option2[0]->isChecked(), form->Option2[1]->isChecked());
    return platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  varmo::Form5* form = nullptr;
  std::vector<std::pair<bool, bool>> seen;
};

TEST_F(DataChangeWindowTest, OnlyTheChosenTargetButtonShowsCheckedWhileTheWindowCounts) {
  TargetButtonsAtEveryMessage probe;
  const platform::Services services{probe, dialogs_, processes_, programFolder_, navigator_, {}};
  varmo::Form5 counting(model, services, {});
  counting.show();
  probe.form = &counting;
  counting.Option2[1]->click();
  ASSERT_EQ(probe.seen.size(), 2u);  // before and after the counting
  for (const auto& [buildings, trees] : probe.seen) {
    EXPECT_FALSE(buildings);
    EXPECT_TRUE(trees);
  }
  probe.seen.clear();
  counting.Option2[0]->click();
  EXPECT_TRUE(counting.Option2[0]->isChecked());
  EXPECT_FALSE(counting.Option2[1]->isChecked());
}

}  // namespace
