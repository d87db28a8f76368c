// The step-7 window driven offscreen with mouse events on the map: its
// opening with and without tree files, a tree belt and a green area drawn,
// tied to cells and stored, deleting a polygon, the fire-source view, and the
// navigation with the status file.
#include "trees/ui/tree_step.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/recording_host.h"
#include "tests/support/store_fixture.h"
#include "tests/support/window_test.h"
#include "tests/trees/tree_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

using test_support::RecordingHost;

using tree_test::Bytes;

// Texts of all items of a combo box, in their order.
QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int k = 0; k < box->count(); ++k) items << box->itemText(k);
  return items;
}

// The small data set (3 x 2 cells of 20 pixels, two stored polygons, three
// rows) on a white 200 x 160 background.
class Form7Test : public test_support::WindowTest {
 public:
  // Built in a Data folder under the window test's temporary folder.
  store::DataStore s = store_fixture::SmallDataSet(temp_.Path() / "Data");
  RecordingHost host;
  std::unique_ptr<varmodata::Form7> form;

  // Writes the data files and a white background image as JPEG at quality 100, then clears the
  // tables so that Form_Load has to read the files itself.
  Form7Test() {
    store_fixture::WriteAll(s);
    QImage image(200, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(QString::fromStdString((s.StateFolder / "背景.jpg").string()), "JPG", 100);
    store::ClearDataTables(s);
  }
  fs::path File(int code) const { return store::DataFilePath(s.StateFolder, common::ToDataFileCode(code)); }

  void Open() {
    form = std::make_unique<varmodata::Form7>(s, services_, host, nullptr);
    form->Form_Load();
  }
  platform::PictureBox& Map() { return *form->Picture2; }
  // Colour of a map pixel as composed from all its layers.
  QRgb Pixel(int x, int y) { return Map().Surface().ComposedImage().pixel(x, y); }
  // The pointer moves to a point before it is clicked there, as with a mouse.
  void Click(int x, int y) {
    test_support::MoveTo(Map(), x, y);
    test_support::ClickAt(Map(), x, y);
  }
  // Each vertex is entered by a double click after moving there.
  void Polygon(std::initializer_list<std::pair<int, int>> points) {
    for (const auto& [x, y] : points) {
      test_support::MoveTo(Map(), x, y);
      test_support::DoubleClickAt(Map(), x, y);
    }
  }
  store::DataStore Reread() const { return tree_test::Reread(s); }
};

// With both tree files, the combo lists the stored numbers and the next new one, with 3 current.
// The density list starts at 0.8 and has 0.1 as its tenth item, and no navigation is reported to
// the host.
TEST_F(Form7Test, OpeningWithTreeFilesOffersTheNextNumberAndTheDeletes) {
  Open();
  EXPECT_EQ(Items(form->Combo1), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(form->Combo1->currentText(), "3");
  EXPECT_FALSE(form->Command7->isHidden());
  EXPECT_TRUE(form->Menu_Edit_Delete->isEnabled());
  EXPECT_TRUE(form->Frame4->isHidden());
  EXPECT_TRUE(form->Command6->isHidden());
  EXPECT_EQ(form->Combo7->currentText(), "0.8");
  EXPECT_EQ(form->Combo7->itemText(9), "0.1");
  EXPECT_TRUE(host.led.empty());
  EXPECT_EQ(form->windowTitle().right(6), QString::fromUtf8("　Step7"));
  // Stored polygons are filled green over the background, buildings in their colours.
  EXPECT_EQ(Pixel(30, 21), qRgb(0, 128, 0));
  EXPECT_EQ(Pixel(10, 10), qRgb(204, 153, 102));
}

// Without the position file the tree tables start empty: there is only number 1 and no delete
// button, and the host is asked for the help window.
TEST_F(Form7Test, OpeningWithOnlyOneTreeFileStartsEmptyWithTheHelpWindow) {
  fs::remove(File(8));
  Open();
  EXPECT_EQ(Items(form->Combo1), QStringList{"1"});
  EXPECT_TRUE(form->Command7->isHidden());
  EXPECT_TRUE(form->Command8->isHidden());
  EXPECT_FALSE(form->Menu_Edit_Clear->isEnabled());
  EXPECT_EQ(host.led, std::vector<std::string>{"help"});
}

TEST_F(Form7Test, AMissingInputStopsTheOpeningWithItsMessage) {
  fs::remove(File(3));
  prompter_.Expect("ブロック＿形態.csvファイルが見つかりません", MsgResult::OK);
  Open();
  // The message is confirmed and the opening stops before the numbers are filled.
  EXPECT_EQ(form->Combo1->count(), 1);
  EXPECT_EQ(form->windowTitle().right(6), QString::fromUtf8("　Step7"));
}

// Drives a belt through every stage by mouse: three double clicks, Command6 to close, two
// protected cells, fire sources and details for the first, and no source for the second, which
// completes. Rows 4 and 5 are {3, 1, 2, I, J} for sources (1,1) and (2,1), with distance 5, the
// default width of 10 and rate 100.
TEST_F(Form7Test, ATreeBeltDrawnWithTheMouseIsStoredWithItsRows) {
  Open();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  // Box 1 holds the second vertex's x, and the combo shows vertex 4 as the next.
  EXPECT_EQ(form->Text3[1]->text(), "160");
  EXPECT_EQ(form->Combo3->currentText(), "4");
  ASSERT_FALSE(form->Command6->isHidden());

  prompter_.Expect("防護対象となるメッシュをクリックして下さい", MsgResult::OK);
  form->Command6->click();
  EXPECT_FALSE(form->Frame4->isHidden());
  EXPECT_FALSE(form->Text3[0]->isEnabled());
  EXPECT_TRUE(form->Command1->isHidden());
  EXPECT_TRUE(form->Command12->isHidden());
  Click(20, 10);  // on the grid line: nothing
  EXPECT_EQ(form->Combo4->count(), 0);
  Click(10, 30);  // cell (1,2)
  Click(50, 30);  // cell (3,2)
  EXPECT_EQ(Items(form->Combo4), (QStringList{"1,2", "3,2"}));
  ASSERT_FALSE(form->Command12->isHidden());

  prompter_.Expect("延焼の元になるメッシュを", MsgResult::OK);
  form->Command12->click();
  // The current protected cell shows in Text1 and Text2, and Command14 (no source) is offered
  // until a source is chosen, then Command13.
  EXPECT_EQ(form->Text1->text(), "1");
  EXPECT_EQ(form->Text2->text(), "2");
  EXPECT_FALSE(form->Combo5->isHidden());
  EXPECT_FALSE(form->Command14->isHidden());
  Click(10, 10);  // (1,1)
  Click(30, 10);  // (2,1)
  EXPECT_FALSE(form->Command13->isHidden());
  EXPECT_TRUE(form->Command14->isHidden());

  prompter_.Expect("植樹(緑地)の幅・高さ", MsgResult::OK);
  form->Command13->click();
  EXPECT_FALSE(form->Frame3->isHidden());
  EXPECT_EQ(form->Combo2[0]->currentText(), "10");
  // Box 2 of the details is the distance, read back below as 5.
  form->Combo2[2]->setCurrentText("5");
  prompter_.Expect("防火樹木の効果がある", MsgResult::OK);
  form->Command11->click();
  EXPECT_TRUE(form->Frame3->isHidden());
  // Confirming the details moves on to the second protected cell, in column 3.
  EXPECT_EQ(form->Text1->text(), "3");
  prompter_.Expect("データ作成が完了しました", MsgResult::OK);
  form->Command14->click();  // no fire source for (3,2)

  EXPECT_TRUE(form->Frame4->isHidden());
  EXPECT_EQ(form->Combo1->currentText(), "4");
  EXPECT_FALSE(form->Command1->isHidden());
  const store::DataStore back = Reread();
  ASSERT_EQ(back.TreeCount, 3);
  EXPECT_EQ(back.TreeVertexCount[3], 3);
  EXPECT_EQ(back.TreeX[3][2], 160);
  EXPECT_EQ(back.TreeClass[3], "Z1");
  ASSERT_EQ(back.TreePositionCount, 5);
  const int expected[2][5] = {{3, 1, 2, 1, 1}, {3, 1, 2, 2, 1}};
  for (int r = 0; r < 2; ++r) {
    const int row = 4 + r;
    EXPECT_EQ((std::vector<int>{back.TreePosTreeNo[row], back.TreePosK[row], back.TreePosL[row], back.TreePosI[row],
                                back.TreePosJ[row]}),
              std::vector<int>(expected[r], expected[r] + 5));
    EXPECT_EQ(back.TreePosDistance[row], 5);
    EXPECT_EQ(back.TreePosWidth[row], 10);
    EXPECT_EQ(back.TreePosShieldRate[row], 100);
  }
  EXPECT_EQ(Pixel(150, 70), qRgb(0, 128, 0));  // the new polygon is drawn filled
}

// Pixel colours stand for classes here: (204, 153, 102) for "A", (255, 255, 204) for "E", green
// for green cells, and red for the grid of a qualifying cell.
TEST_F(Form7Test, WhileFireSourcesAreChosenOnlyQualifyingCellsAreDrawn) {
  Open();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  prompter_.Expect("防護対象となるメッシュ", MsgResult::OK);
  form->Command6->click();
  Click(10, 30);  // protected (1,2), class "N"
  // Before the choice every class is filled: (1,1) "A", (2,1) "E".
  EXPECT_EQ(Pixel(10, 10), qRgb(204, 153, 102));
  EXPECT_EQ(Pixel(30, 10), qRgb(255, 255, 204));
  prompter_.Expect("延焼の元になるメッシュを", MsgResult::OK);
  form->Command12->click();
  // (2,1) is a diagonal neighbour: drawn; (3,2) lies on the row beyond the
  // open (2,2) but is "Z2": drawn; (3,1) is a knight-like offset: no grid.
  EXPECT_EQ(Pixel(30, 10), qRgb(255, 255, 204));
  EXPECT_EQ(Pixel(50, 30), qRgb(0, 128, 0));
  EXPECT_NE(Pixel(50, 0), qRgb(255, 0, 0));
  EXPECT_EQ(Pixel(30, 0), qRgb(255, 0, 0));
  // A cell that does not qualify can still be added.
  Click(50, 10);
  EXPECT_EQ(Items(form->Combo5), QStringList{"3,1"});
}

TEST_F(Form7Test, TheFireSourceGridStaysInsideTheMesh) {
  // The protected cell (3,2) lies in the mesh's last column and row, so each line through an open
  // neighbour leads off the mesh.
  Open();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  prompter_.Expect("防護対象となるメッシュ", MsgResult::OK);
  form->Command6->click();
  Click(50, 30);  // protected (3,2); (3,1), (2,2) and (1,2) are open
  prompter_.Expect("延焼の元になるメッシュを", MsgResult::OK);
  form->Command12->click();
  EXPECT_EQ(Pixel(30, 0), qRgb(255, 0, 0));  // the qualifying (2,1)
  // Beyond the open cells lie only the row and column outside the mesh: no
  // line of theirs along the picture's top and left edges.
  EXPECT_NE(Pixel(50, 0), qRgb(255, 0, 0));
  EXPECT_NE(Pixel(0, 30), qRgb(255, 0, 0));
}

// Option1[1] picks a green area, and the second click on (50,30) removes (3,2) again. The density
// 0.29 becomes rate 29 in row 5, which names cell (2,2) as both K and I, with height 6.
TEST_F(Form7Test, AGreenAreaStoresItsCellsWithTheChosenDensity) {
  Open();
  form->Option1[1]->click();
  Polygon({{100, 60}, {160, 60}, {160, 100}, {100, 100}});
  prompter_.Expect("緑地とする地点のメッシュをクリック", MsgResult::OK);
  form->Command6->click();
  EXPECT_FALSE(form->Frame5->isHidden());
  EXPECT_TRUE(form->Command10->isHidden());
  Click(10, 10);
  Click(30, 30);
  Click(50, 30);
  Click(50, 30);  // toggled off again
  EXPECT_EQ(Items(form->Combo6), (QStringList{"1,1", "2,2"}));
  EXPECT_EQ(Pixel(30, 30), qRgb(0, 128, 0));  // a chosen cell is filled green
  form->Combo7->setCurrentText("0.29");
  prompter_.Expect("データ作成が完了しました", MsgResult::OK);
  form->Command10->click();
  const store::DataStore back = Reread();
  EXPECT_EQ(back.TreeClass[3], "Z2");
  ASSERT_EQ(back.TreePositionCount, 5);
  EXPECT_EQ(back.TreePosK[5], 2);
  EXPECT_EQ(back.TreePosI[5], 2);
  EXPECT_EQ(back.TreePosHeight[5], 6);
  EXPECT_EQ(back.TreePosShieldRate[5], 29);
  EXPECT_FALSE(form->Option1[1]->isChecked());  // the next polygon starts as a belt
}

// A Cancel to the number question keeps number 3 and the cell choice, and zoom ×2 draws buildings
// and trees instead of the cell layer. An OK drops the green area and loads stored polygon 1,
// whose unused boxes show "0", with the area type choosable again.
TEST_F(Form7Test, ChangingTheNumberDuringAStageAsksAndAZoomThereShowsTheBuildings) {
  Open();
  form->Option1[1]->click();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  prompter_.Expect("緑地とする地点のメッシュ", MsgResult::OK);
  form->Command6->click();
  // The cell layer: (19, 19) lies in cell (1,1) "A" but outside building 1.
  EXPECT_EQ(Pixel(19, 19), qRgb(204, 153, 102));

  form->Combo1->setCurrentIndex(0);
  prompter_.Expect("番号を変更しますか", MsgResult::Cancel);
  form->Combo1_Click();
  EXPECT_EQ(form->Combo1->currentText(), "3");
  EXPECT_FALSE(form->Frame5->isHidden());

  form->Command4->click();
  EXPECT_EQ(form->Label40->text(), QString::fromUtf8("倍率×2"));
  EXPECT_NE(Pixel(38, 38), qRgb(204, 153, 102));  // buildings and trees, not cells
  EXPECT_EQ(Pixel(10, 10), qRgb(204, 153, 102));  // building 1

  form->Combo1->setCurrentIndex(0);
  prompter_.Expect("番号を変更しますか", MsgResult::OK);
  form->Combo1_Click();
  EXPECT_TRUE(form->Frame5->isHidden());
  EXPECT_EQ(form->Combo1->currentText(), "1");
  EXPECT_EQ(form->Text3[24]->text(), "0");
  EXPECT_TRUE(form->Option1[0]->isEnabled());
}

// A blocked position file gives one write message, and the stage, its cell and both files stay as
// they were. The next press, once the block is cleared, stores the polygon with its one cell as
// row 4.
TEST_F(Form7Test, AFailedWriteSaysSoKeepsTheStageAndStoresOnTheNextPress) {
  Open();
  form->Option1[1]->click();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  prompter_.Expect("緑地とする地点のメッシュ", MsgResult::OK);
  form->Command6->click();
  Click(10, 10);
  const std::string polygons = Bytes(File(7));
  fs::remove(File(8));
  fs::create_directories(File(8) / "blocker");  // the position file cannot be replaced

  prompter_.Expect("植樹データのファイルが書き込めません", MsgResult::OK);
  form->Command10->click();
  CheckScripts();  // that one message only
  EXPECT_FALSE(form->Frame5->isHidden());
  EXPECT_EQ(Items(form->Combo6), QStringList{"1,1"});
  EXPECT_EQ(Bytes(File(7)), polygons);
  EXPECT_EQ(s.TreeCount, 2);

  fs::remove_all(File(8));
  prompter_.Expect("データ作成が完了しました", MsgResult::OK);
  form->Command10->click();
  EXPECT_EQ(Reread().TreeCount, 3);
  EXPECT_EQ(Reread().TreePositionCount, 4);
}

// Picking polygon 1 loads its four vertices and draws it as an outline. Cancel keeps it; OK
// deletes it, so the green area becomes 1 with its row and the next number 2 is current. Deleting
// all then removes both files and hides the single delete.
TEST_F(Form7Test, PickingAStoredPolygonAndDeletingIt) {
  Open();
  Click(30, 21);  // inside polygon 1
  EXPECT_EQ(form->Combo1->currentText(), "1");
  EXPECT_EQ(form->Text3[3]->text(), "20");
  EXPECT_TRUE(form->Text3[4]->text().isEmpty());
  EXPECT_NE(Pixel(30, 21), qRgb(0, 128, 0));  // under entry: outline only

  prompter_.Expect("現在表示しているデータを1件削除しますか", MsgResult::Cancel);
  form->Command8->click();
  EXPECT_EQ(Reread().TreeCount, 2);
  prompter_.Expect("現在表示しているデータを1件削除しますか", MsgResult::OK);
  form->Command8->click();
  const store::DataStore back = Reread();
  EXPECT_EQ(back.TreeCount, 1);
  EXPECT_EQ(back.TreeClass[1], "Z2");
  EXPECT_EQ(back.TreePositionCount, 1);
  EXPECT_EQ(back.TreePosTreeNo[1], 1);
  EXPECT_EQ(Items(form->Combo1), (QStringList{"1", "2"}));
  EXPECT_EQ(form->Combo1->currentText(), "2");

  prompter_.Expect("植樹関連データをすべて削除しますか", MsgResult::OK);
  form->Command7->click();
  EXPECT_FALSE(fs::exists(File(7)));
  EXPECT_FALSE(fs::exists(File(8)));
  EXPECT_TRUE(form->Command8->isHidden());
}

// The no-source question: Cancel keeps the fire-source choice, Yes returns to the protected cells
// with the vertices kept, and No drops the polygon, leaving number 3 current and file 7 as before.
TEST_F(Form7Test, ABeltWithoutFireSourcesAsksAndEachAnswerLeadsItsWay) {
  const std::string polygons = Bytes(File(7));
  Open();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  prompter_.Expect("防護対象となるメッシュ", MsgResult::OK);
  form->Command6->click();
  auto toTheQuestion = [&] {
    Click(10, 30);
    prompter_.Expect("延焼の元になるメッシュを", MsgResult::OK);
    form->Command12->click();
  };
  toTheQuestion();
  prompter_.Expect("データが作成されませんでした", MsgResult::Cancel);
  form->Command14->click();
  EXPECT_FALSE(form->Combo5->isHidden());  // Cancel: still the fire-source choice

  prompter_.Expect("データが作成されませんでした", MsgResult::Yes);
  prompter_.Expect("防護対象となるメッシュ", MsgResult::OK);
  form->Command14->click();
  EXPECT_TRUE(form->Combo5->isHidden());  // Yes: the protected cells again
  EXPECT_EQ(form->Combo4->count(), 0);
  EXPECT_EQ(form->Text3[2]->text(), "160");

  toTheQuestion();
  prompter_.Expect("データが作成されませんでした", MsgResult::No);
  form->Command14->click();
  EXPECT_TRUE(form->Frame4->isHidden());  // No: the polygon is dropped
  EXPECT_TRUE(form->Text3[0]->text().isEmpty());
  EXPECT_EQ(form->Combo1->currentText(), "3");
  EXPECT_EQ(Bytes(File(7)), polygons);
}

// Closing disables both deletes and their menu items, and the handlers called directly, as a
// shortcut would, ask nothing and delete nothing.
TEST_F(Form7Test, TheDeletesStayOutOfUseFromClosingAPolygonToItsCompletion) {
  const std::string polygons = Bytes(File(7));
  Open();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  prompter_.Expect("防護対象となるメッシュ", MsgResult::OK);
  form->Command6->click();
  EXPECT_FALSE(form->Command7->isEnabled());
  EXPECT_FALSE(form->Command8->isEnabled());
  EXPECT_FALSE(form->Menu_Edit_Delete->isEnabled());
  EXPECT_FALSE(form->Menu_Edit_Clear->isEnabled());
  form->Command7_Click();  // as by its shortcut: no question, nothing deleted
  form->Command8_Click();
  EXPECT_EQ(Bytes(File(7)), polygons);
  EXPECT_FALSE(form->Frame4->isHidden());
}

// Back after the details drops the row kept in memory and goes to step 6. It records 6 as the
// current step while 7 stays the furthest, and both files keep their bytes.
TEST_F(Form7Test, BackDuringTheFireSourceChoiceAsksAndKeepsTheFilesAsTheyWere) {
  const std::string polygons = Bytes(File(7)), positions = Bytes(File(8));
  Open();
  Polygon({{100, 60}, {160, 60}, {160, 100}});
  prompter_.Expect("防護対象となるメッシュ", MsgResult::OK);
  form->Command6->click();
  Click(10, 30);
  prompter_.Expect("延焼の元になるメッシュを", MsgResult::OK);
  form->Command12->click();
  Click(10, 10);
  prompter_.Expect("植樹(緑地)の幅", MsgResult::OK);
  form->Command13->click();
  EXPECT_EQ(s.TreePositionCount, 4);

  prompter_.Expect("データを破棄して前へ戻りますか", MsgResult::Cancel);
  form->Command3->click();
  EXPECT_TRUE(host.led.empty());
  prompter_.Expect("データを破棄して前へ戻りますか", MsgResult::OK);
  form->Command3->click();
  EXPECT_EQ(host.led, std::vector<std::string>{"step6"});
  EXPECT_EQ(s.TreePositionCount, 3);
  EXPECT_EQ(Bytes(File(7)), polygons);
  EXPECT_EQ(Bytes(File(8)), positions);
  const common::DataStatus status = store::ReadStatusFile(s.StatusFilePath);
  EXPECT_EQ(status.CurrentStep, 6);
  EXPECT_EQ(status.FurthestStep, 7);
}

// Exit (Command2) only tells the host "end" and leaves the status file alone. Save and next
// (Command1) records step 8 as both current and furthest, without storing the unclosed two-vertex
// polygon.
TEST_F(Form7Test, SaveAndNextRecordsStep8AndExitWritesNothing) {
  Open();
  const std::string statusBefore = Bytes(s.StatusFilePath);
  form->Command2->click();
  EXPECT_EQ(host.led, std::vector<std::string>{"end"});
  EXPECT_EQ(Bytes(s.StatusFilePath), statusBefore);

  Polygon({{100, 60}, {160, 60}});  // vertices of an unclosed polygon are not kept
  form->Command1->click();
  EXPECT_EQ(host.led.back(), "step8");
  const common::DataStatus status = store::ReadStatusFile(s.StatusFilePath);
  EXPECT_EQ(status.CurrentStep, 8);
  EXPECT_EQ(status.FurthestStep, 8);
  EXPECT_EQ(s.TreeCount, 2);
}

}  // namespace
