// The step-8 window driven offscreen by mouse events: the road network drawn,
// saved and read back, an evacuee point placed and saved, the Petri net
// generated and saved with the scripted answers; dragging and deleting; the
// opening without a background; and the navigation with the status file.
#include "road_network/ui/network_step.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "petri/net_files.h"
#include "petri/net_save.h"
#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "platform/files/user_key.h"
#include "platform/texts/text.h"
#include "road_network/mouse_editing.h"
#include "store/data_files.h"
#include "store/network_files.h"
#include "store/table_files.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/recording_host.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;
using test_support::ClickAt;
using test_support::MoveTo;
using test_support::PressAt;
using test_support::ReleaseAt;

const auto kOptions = store::FormatOptions::DataProgram();

// Logs the help with the page it opens at.
class RecordingHost : public test_support::RecordingHost {
 public:
  const store::DataStore* store = nullptr;
  void OpenHelp(QWidget*) override { led.push_back("help" + std::to_string(store->CurrentStep)); }
};

class Form8Test : public test_support::WindowTest {
 public:
  fs::path folder = temp_.Path() / "Data" / "Town" / "初期状態";
  store::DataStore s;
  RecordingHost host;
  std::unique_ptr<varmodata::Form8> form;

  // A white 400 x 300 background, two buildings, 2 px per metre, step 8.
  Form8Test() {
    host.store = &s;
    fs::create_directories(folder);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(QString::fromStdString((folder / "背景.png").string()));
    common::DistrictTables t;
    t.SizeBuildings(2);
    for (int b = 1; b <= 2; ++b) {
      t.BuildingClass[b] = b == 1 ? "A" : "B";
      t.BuildingVertexCount[b] = 4;
      const double x0 = 150.0 + 100 * (b - 1);
      const double xs[] = {x0, x0 + 40, x0 + 40, x0}, ys[] = {140, 140, 180, 180};
      for (int v = 0; v < 4; ++v) t.BuildingX[b][v + 1] = xs[v], t.BuildingY[b][v + 1] = ys[v];
    }
    store::WriteStatusFile(folder / "データ作成状況.csv", common::DataStatus{"Town", "初期状態", ".png", 8, 8, 2});
    store::WriteTableFile(folder, common::DataFileCode::File_Buildings, t, kOptions);
  }

  void TearDown() override {
    form.reset();
    WindowTest::TearDown();
  }

  void Open() {
    form.reset();
    s = store::DataStore{};
    s.StatusFilePath = folder / "データ作成状況.csv";
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    form = std::make_unique<varmodata::Form8>(s, services_, host);
    form->Form_Load();
  }

  // Saved network files: the intersections, and the roads when there are any.
  void WriteNetwork(const std::vector<road_network::Point>& nodes, const std::vector<std::pair<int, int>>& roads) {
    store::DataStore w;
    w.StateFolder = folder;
    road_network::ClearNetwork(w);
    for (const road_network::Point& p : nodes) road_network::AddIntersection(w, p, {400, 300});
    for (const auto& [a, b] : roads) road_network::AddRoad(w, a, b);
    store::WriteDataFile(w, common::DataFileCode::File_Intersections);
    if (!roads.empty()) store::WriteDataFile(w, common::DataFileCode::File_Roads);
  }

  platform::PictureBox& Map() { return *form->Picture2; }
  static bool Shown(const QWidget* w) { return !w->isHidden(); }
  common::Rgb PixelAt(double x, double y) { return *Map().Surface().Point(x, y); }
};

TEST_F(Form8Test, DrawsTheNetworkSavesItAndGeneratesThePetriNet) {
  Open();
  EXPECT_EQ(host.led, std::vector<std::string>{"help8"});  // no intersection yet
  EXPECT_TRUE(form->Option1[1]->isChecked());
  EXPECT_FALSE(form->Option1[2]->isEnabled());
  EXPECT_TRUE(form->Menu_View_S->isChecked());
  EXPECT_EQ(PixelAt(160, 150), (common::Rgb{204, 153, 102}));  // building 1 in class A's colour
  int hatched = 0;                                             // the border band's cross-hatch
  for (int x = 0; x < 10; ++x) hatched += PixelAt(x, 150) == common::Rgb{250, 150, 0} ? 1 : 0;
  EXPECT_GT(hatched, 0);
  EXPECT_EQ(PixelAt(20, 150), (common::Rgb{255, 255, 255}));

  // two intersections, then a road between them in the road mode
  MoveTo(Map(), 100, 100);
  ClickAt(Map(), 100, 100);
  ClickAt(Map(), 300, 100);
  ASSERT_EQ(s.IntersectionCount, 2);
  EXPECT_EQ(PixelAt(100, 100), road_network::kIntersectionColour);
  EXPECT_TRUE(form->Command2->isEnabled());
  prompter_.Expect(road_network::kRoadHint, MsgResult::OK);
  form->Option1[2]->click();
  ClickAt(Map(), 100, 100);
  MoveTo(Map(), 200, 100);
  EXPECT_EQ(PixelAt(150, 100), road_network::kSelectionColour);  // the rubber band
  ClickAt(Map(), 300, 100);
  ClickAt(Map(), 200, 250, Qt::RightButton);  // releases the next road's start
  ASSERT_EQ(s.RoadCount, 1);
  EXPECT_FALSE(form->Selection().RoadStartChosen);
  EXPECT_EQ(PixelAt(200, 100), road_network::kRoadColour);

  // the network saved: no intersection at the border, so a warning, then
  // state 3 with the evacuee hint
  prompter_.Expect(road_network::kNoBorderExitWarning, MsgResult::OK).Expect(road_network::kEvacueeHint, MsgResult::OK);
  form->Command2->click();
  EXPECT_TRUE(form->Option1[3]->isChecked());
  EXPECT_TRUE(form->Command11->isEnabled());
  EXPECT_EQ(store::ReadRoadFile(folder, 1, 2)[1], (common::RoadRow{1, 2}));
  EXPECT_EQ(store::ReadStatusFile(folder / "データ作成状況.csv").CurrentStep, 9);
  form->Command9_Click();  // the help still opens on this step's page
  EXPECT_EQ(host.led.back(), "help8");

  // an evacuee point inside building 1, tied to the road by its hidden node
  ClickAt(Map(), 170, 160);
  ASSERT_EQ(s.EvacueePointCount, 1);
  EXPECT_EQ(s.EvacueePoints[1].BuildingNo, 1);
  EXPECT_EQ(PixelAt(170, 160), road_network::kEvacueeColour);
  EXPECT_EQ(form->Command12->text().toStdString(), road_network::kDeleteEvacueesCaption);
  form->Command11->click();
  EXPECT_TRUE(form->Option1[0]->isChecked());
  EXPECT_TRUE(Shown(form->Frame2));
  const auto nodes = store::ReadIntersectionFile(folder, 3);
  EXPECT_EQ(nodes[3], (common::IntersectionRow{170, 100, store::kTrue, store::kTrue}));
  EXPECT_EQ(store::ReadEvacueeFile(folder, 1, 2, 1, 3)[1], (common::EvacueePoint{1, 170, 160, 1, 3}));

  // the Petri net: no carry-over, saved at once
  prompter_.Expect("同地区の既存のデータがあれば", MsgResult::No)
      .Expect("ペトリネットワーク作成が終了しました。", MsgResult::Yes)
      .Expect("保存が完了しました！", MsgResult::OK);
  form->Command3->click();
  EXPECT_GT(s.PlaceCount, 0);
  EXPECT_TRUE(fs::exists(folder / "Town.Sdata"));
  EXPECT_TRUE(fs::exists(folder / "Town.Ndata"));
  EXPECT_TRUE(Shown(form->Command7));
  EXPECT_TRUE(form->Menu_View_P->isEnabled());
  EXPECT_FALSE(form->Menu_View_P->isChecked());  // state 7 offers the net layer unticked
  EXPECT_FALSE(Shown(form->Frame3));
  CheckScripts();

  // opening again shows the saved net in state 7
  Open();
  EXPECT_GT(s.PlaceCount, 0);
  EXPECT_EQ(s.EvacueeLinkCount(), 1);
  EXPECT_TRUE(Shown(form->Command3));
  EXPECT_FALSE(form->Command10->isEnabled());
  const QImage without = Map().Surface().ComposedImage();
  form->Menu_View_P->trigger();
  EXPECT_TRUE(form->Menu_View_P->isChecked());
  EXPECT_NE(Map().Surface().ComposedImage(), without);  // the net is drawn
  form->Command4_Click();                               // the tick stays through a zoom step
  EXPECT_TRUE(form->Menu_View_P->isChecked());

  // a new net takes the settings of the saved one when it is chosen; a later
  // generation whose file choice is cancelled carries nothing over
  dialogs_.ExpectOpenFile(folder / "Town.Sdata").ExpectOpenFile(std::nullopt);
  prompter_.Expect("同地区の既存のデータがあれば", MsgResult::Yes)
      .Expect("件中 のカラー確率", MsgResult::OK)
      .Expect("ペトリネットワーク作成が終了しました。", MsgResult::No)
      .Expect("同地区の既存のデータがあれば", MsgResult::Yes)
      .Expect("ペトリネットワーク作成が終了しました。", MsgResult::No);
  form->Command3->click();
  EXPECT_EQ(s.ExistingNetPath, folder / "Town");
  form->Command3->click();
  CheckScripts();
}

TEST_F(Form8Test, DraggingAndDeletingBySelection) {
  WriteNetwork({{100, 100}, {300, 100}, {300, 250}}, {{1, 2}, {2, 3}});
  Open();
  EXPECT_TRUE(form->Option1[0]->isChecked());  // state 5
  EXPECT_FALSE(form->Command1->isEnabled());

  PressAt(Map(), 300, 100);
  EXPECT_EQ(form->Selection().SelectedKind, road_network::kNode);
  EXPECT_EQ(PixelAt(300, 100), road_network::kSelectionColour);
  // the retained layers leave the selected node and its roads out; the overlay draws them
  EXPECT_EQ(Map().Surface().Image().pixelColor(300, 100), QColor(Qt::white));
  EXPECT_EQ(Map().Surface().Image().pixelColor(200, 100), QColor(Qt::white));
  EXPECT_EQ(PixelAt(200, 100), road_network::kSelectionColour);
  MoveTo(Map(), 320, 140, Qt::LeftButton);
  ReleaseAt(Map(), 320, 140);
  EXPECT_EQ(s.Intersections[2].X, 320);
  EXPECT_EQ(s.Intersections[2].Y, 140);
  EXPECT_TRUE(form->Command2->isEnabled());  // state 2
  EXPECT_TRUE(form->Command1->isEnabled());
  EXPECT_EQ(PixelAt(320, 140), road_network::kSelectionColour);
  EXPECT_EQ(PixelAt(320 - 8 * 1.0, 140 - 8 * 1.0), (common::Rgb{0, 0, 0}));  // a handle
  // a repaint of the picture brings the overlay back
  Map().Refresh();
  EXPECT_EQ(PixelAt(320, 140), road_network::kSelectionColour);

  form->Command1->click();
  EXPECT_EQ(s.IntersectionCount, 2);
  EXPECT_EQ(s.RoadCount, 0);
  EXPECT_FALSE(form->Command1->isEnabled());
  EXPECT_NE(PixelAt(320, 140), road_network::kSelectionColour);
  EXPECT_FALSE(Shown(form->Frame3));
}

TEST_F(Form8Test, AnEmptySettingsBoxDisablesTheNetGeneration) {
  WriteNetwork({{100, 100}, {300, 100}}, {{1, 2}});
  Open();  // state 5
  ASSERT_TRUE(form->Command3->isEnabled());
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const QString before = form->Text1[k]->text();
    form->Text1[k]->clear();
    EXPECT_FALSE(form->Command3->isEnabled());
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(form->Text1[k], &letter);
    EXPECT_TRUE(form->Text1[k]->text().isEmpty());  // letters are refused
    form->Text1[k]->setText(before);
    EXPECT_TRUE(form->Command3->isEnabled());
  }
}

TEST_F(Form8Test, NetworkFilesOfTwoSavesAreRefusedWithAMessage) {
  // The roads of a network whose intersections were all deleted and saved
  // again without them.
  WriteNetwork({{100, 100}, {300, 100}, {300, 200}}, {{1, 2}, {2, 3}});
  WriteNetwork({}, {});
  prompter_.Expect(
      "道路.csv」 2行目（データ1件目）、列「始点交差点番号」: 道路の端の交差点 1 が交差点.csv にありません",
      MsgResult::OK);
  Open();
  EXPECT_EQ(s.IntersectionCount, 0);
  EXPECT_EQ(s.RoadCount, 0);
  EXPECT_EQ(host.led, std::vector<std::string>{"help8"});  // state 0, as without a network

  // An evacuee point tied to an intersection of the roads (the evacuee file of
  // another network) is refused the same way, the roads staying.
  WriteNetwork({{100, 100}, {300, 100}}, {{1, 2}});
  std::ofstream(folder / "避難.csv", std::ios::binary) << platform::Utf8ToCp932(
      "\"建物番号\",\"X座標\",\"Y座標\",\"接続道路番号\",\"接続交差点番号\"\r\n1,170,160,1,2\r\n");
  prompter_.Expect(
      "避難.csv」 2行目（データ1件目）、列「接続交差点番号」: 避難者の接続交差点 2 は、交差点.csv "
      "で避難者の接続点（避難接続）になっていません",
      MsgResult::OK);
  Open();
  EXPECT_EQ(s.RoadCount, 1);
  EXPECT_EQ(s.EvacueePointCount, 0);
}

TEST_F(Form8Test, ASpeedNoOneMovesAtIsRefusedBeforeTheGeneration) {
  WriteNetwork({{100, 100}, {300, 100}}, {{1, 2}});
  Open();
  form->Text1[0]->setText("5000");
  prompter_.Expect("移動速度は 1000 km/時 以下", MsgResult::OK);
  form->Command3->click();
  EXPECT_EQ(s.PlaceCount, 0);
}

// The Petri-net save writes the bitmap of the background as the file is at
// the save, also after it was rewritten since the window opened.
TEST_F(Form8Test, ThePetriNetSaveWritesTheBitmapOfTheBackgroundAsItIsThen) {
  Open();
  const fs::path background = folder / "背景.png";
  const QString picture = QString::fromStdString(background.string());
  prompter_.Expect("保存が完了しました！", MsgResult::OK);
  form->Command10_Click();
  EXPECT_EQ(platform::ReadWholeFile(folder / "Town.bmp"), petri::BitmapBytes(QImage(picture)));

  QImage changed(400, 300, QImage::Format_RGB32);
  changed.fill(QColor(90, 120, 150));
  ASSERT_TRUE(changed.save(picture));
  prompter_.Expect("保存が完了しました！", MsgResult::OK);
  form->Command10_Click();
  EXPECT_EQ(platform::ReadWholeFile(folder / "Town.bmp"), petri::BitmapBytes(QImage(picture)));
  CheckScripts();
}

// The box that ends the Petri-net save comes once its busy notice is gone.
TEST_F(Form8Test, ThePetriNetSaveHidesItsBusyNoticeBeforeItsBox) {
  Open();
  form->show();
  scenes_.Watch(form->Frame3);
  prompter_.Expect("保存が完了しました！", MsgResult::OK);
  form->Command10_Click();
  ASSERT_EQ(scenes_.Scenes().size(), 1u);
  EXPECT_EQ(scenes_.Scenes()[0].watched, (std::vector<test_support::BoxScene::Watched>{{"Frame3", false, true}}));
}

// The window keeps the background as its file decoded, whatever its form, and
// the Petri-net save writes the bitmap from that picture instead of decoding
// the file again. To tell which picture the save took, the file is rewritten
// after the opening with another palette, in place and with its stamp kept:
// only a second decoding sees the new colours.
TEST_F(Form8Test, ThePetriNetSaveTakesThePaletteBackgroundAsTheWindowDecodedIt) {
  const fs::path background = folder / "背景.png";
  auto paletteBytes = [](QRgb ground, QRgb line) {
    QImage image(400, 300, QImage::Format_Indexed8);
    image.setColorTable({ground, line});
    image.fill(0);
    for (int x = 0; x < 400; ++x) image.setPixel(x, 150, 1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  };
  const std::string opened = paletteBytes(qRgb(240, 235, 210), qRgb(90, 90, 90));
  const std::string later = paletteBytes(qRgb(10, 20, 200), qRgb(200, 20, 10));
  ASSERT_EQ(opened.size(), later.size());
  platform::AtomicWriteFile(background, opened);
  const QImage openedPicture = QImage::fromData(QByteArray(opened.data(), static_cast<qsizetype>(opened.size())));
  ASSERT_EQ(openedPicture.format(), QImage::Format_Indexed8);
  Open();

  struct stat before {};
  ASSERT_EQ(::stat(background.c_str(), &before), 0);
  {
    std::ofstream out(background, std::ios::binary | std::ios::in | std::ios::out);
    out.write(later.data(), static_cast<std::streamsize>(later.size()));
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, background.c_str(), times, 0), 0);
  ASSERT_EQ(platform::ReadWholeFile(background), later);
  ASSERT_EQ(platform::StampOf(background), platform::StampOf(before));

  prompter_.Expect("保存が完了しました！", MsgResult::OK);
  form->Command10_Click();
  EXPECT_EQ(platform::ReadWholeFile(folder / "Town.bmp"), petri::BitmapBytes(openedPicture));
  CheckScripts();
}

TEST_F(Form8Test, WithoutBackgroundOnlyTheWayOutIsLeft) {
  fs::remove(folder / "背景.png");
  prompter_.Expect("背景画像ファイルが読み込めません！", MsgResult::OK);
  Open();
  EXPECT_FALSE(Shown(form->Picture1));
  EXPECT_FALSE(Shown(form->Frame1));
  EXPECT_FALSE(Shown(form->Command8));  // no block file
  EXPECT_TRUE(Shown(form->Command6));
  EXPECT_FALSE(form->Menu_View->menuAction()->isEnabled());
  CheckScripts();
  std::ofstream(folder / "ブロック＿形態.csv") << "";
  prompter_.Expect("背景画像ファイルが読み込めません！", MsgResult::OK);
  Open();
  EXPECT_TRUE(Shown(form->Command8));

  // A background that is no picture: the network, though its files are there
  // (one of them spoiled), is neither taken nor reported.
  std::ofstream(folder / "背景.png") << "no picture";
  WriteNetwork({{100, 100}, {300, 100}}, {{1, 2}});
  std::ofstream(store::DataFilePath(folder, common::DataFileCode::File_Roads)) << "spoiled";
  prompter_.Expect("背景画像ファイルが読み込めません！", MsgResult::OK);
  Open();
  CheckScripts();
  EXPECT_EQ(s.IntersectionCount, 0);
  EXPECT_FALSE(Shown(form->Frame1));
}

TEST_F(Form8Test, SavingANetworkWithoutABorderIntersectionWarnsAndSaves) {
  struct Case {
    double endX;  // the second intersection; the first lies at (100, 100)
    bool warned;
  };
  for (const Case c : {Case{300, true}, Case{395, false}}) {
    SCOPED_TRACE(c.endX);
    fs::remove(folder / "交差点.csv");
    fs::remove(folder / "道路.csv");
    prompter_.Expect(road_network::kRoadHint, MsgResult::OK);
    Open();  // state 1: no intersection yet
    ClickAt(Map(), 100, 100);
    ClickAt(Map(), c.endX, 100);
    form->Option1[2]->click();
    ClickAt(Map(), 100, 100);
    ClickAt(Map(), c.endX, 100);
    ClickAt(Map(), 200, 250, Qt::RightButton);  // releases the next road's start
    ASSERT_EQ(s.RoadCount, 1);
    if (c.warned) prompter_.Expect(road_network::kNoBorderExitWarning, MsgResult::OK);
    prompter_.Expect(road_network::kEvacueeHint, MsgResult::OK);
    form->Command2->click();
    EXPECT_EQ(store::ReadRoadFile(folder, 1, 2)[1], (common::RoadRow{1, 2}));  // saved all the same
    EXPECT_TRUE(form->Option1[3]->isChecked());
    CheckScripts();
  }
}

// The key's home for one test, made readable by others: a save stops before
// it writes anything, and the window offers a new key.
struct OpenKey {
  QByteArray old = qgetenv("XDG_STATE_HOME");
  fs::path key;
  explicit OpenKey(const fs::path& home) : key(home / "varmo" / "file-set.key") {
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(home.string()));
    (void)platform::UserKey();
    ::chmod(key.c_str(), 0644);
  }
  ~OpenKey() { old.isNull() ? (void)qunsetenv("XDG_STATE_HOME") : (void)qputenv("XDG_STATE_HOME", old); }
};

// A save stopped by a key others could read: the warning names the key, the
// window offers a new one, and with it in place the save goes through.
TEST_F(Form8Test, ASaveStoppedByAKeyOthersCouldReadOffersANewKey) {
  const OpenKey state(temp_.Path() / "state");
  const fs::path& key = state.key;
  Open();
  ClickAt(Map(), 100, 100);
  ClickAt(Map(), 300, 100);
  ASSERT_EQ(s.IntersectionCount, 2);
  prompter_.Expect("道路ネットワークを保存できません", MsgResult::OK)
      .Expect("新しい鍵に置き換えますか", MsgResult::Yes)
      .Expect("新しい鍵に置き換えました", MsgResult::OK);
  form->Command2->click();
  ASSERT_EQ(prompter_.Asked().size(), 3u);
  const std::string warning = prompter_.Asked()[0].text;
  CheckScripts();
  EXPECT_NE(warning.find(platform::PathText(key)), std::string::npos) << warning;
  EXPECT_EQ(warning.find("交差点.csv"), std::string::npos) << warning;
  EXPECT_FALSE(fs::exists(folder / "交差点.csv"));
  prompter_.Expect(road_network::kRoadHint, MsgResult::OK);
  form->Command2->click();
  CheckScripts();
  EXPECT_EQ(store::ReadIntersectionFile(folder, 2).size(), 3u);
}

// Resumed with a network and the blocks of step 5, the window opens on the
// mode in use, and Return there leaves no step: "前へ戻る" is shown but is no
// default of the window.
TEST_F(Form8Test, OpensOnTheModeInUseAndReturnLeavesNoStep) {
  WriteNetwork({{100, 100}, {300, 100}}, {{1, 2}});
  common::DistrictTables blocks;
  store::WriteTableFile(folder, common::DataFileCode::File_Blocks, blocks, kOptions);
  Open();
  ASSERT_TRUE(Shown(form->Command8));
  form->show();
  form->activateWindow();
  QApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus == form->Option1[0] || focus == form->Option1[1] || focus == form->Option1[2] ||
              focus == form->Option1[3])
      << focus->objectName().toStdString();
  EXPECT_TRUE(static_cast<QRadioButton*>(focus)->isChecked());
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
  }
  EXPECT_EQ(host.led, std::vector<std::string>{}) << "a step was left";
  EXPECT_TRUE(form->isVisible());
}

// A Petri-net save that failed (the key, a folder another program holds, a
// file that cannot be replaced) leaves the net made and the save button in
// use: once the fault is mended, a press saves the whole set. A save that went
// through leaves the button as the generation does.
TEST_F(Form8Test, AFailedPetriNetSaveIsPressedAgainOnceTheFaultIsMended) {
  auto state = std::make_unique<OpenKey>(temp_.Path() / "state");
  WriteNetwork({{100, 100}, {300, 100}}, {{1, 2}});
  Open();
  const auto saved = [&] {
    store::PetriNet net = s;
    const QImage background(QString::fromStdString((folder / "背景.png").string()));
    return std::vector<std::string>{petri::FormatSdata(net), petri::FormatNdata(net),
                                    platform::ReadWholeFile(folder / "背景.png"), petri::BitmapBytes(background)};
  };
  const auto onDisk = [&] {
    std::vector<std::string> files;
    for (const char* suffix : {".Sdata", ".Ndata", ".png", ".bmp"})
      files.push_back(platform::ReadWholeFile(folder / (std::string("Town") + suffix)));
    return files;
  };

  // Generated and saved at once, stopped by the key; a new key is accepted.
  prompter_.Expect("車両用の閉塞区間を作成しますか", MsgResult::No)
      .Expect("同地区の既存のデータがあれば", MsgResult::No)
      .Expect("ペトリネットワーク作成が終了しました。", MsgResult::Yes)
      .Expect("ペトリネットを保存できませんでした。", MsgResult::OK)
      .Expect("新しい鍵に置き換えますか", MsgResult::Yes)
      .Expect("新しい鍵に置き換えました", MsgResult::OK);
  form->Command3->click();
  CheckScripts();
  state.reset();
  const std::int32_t places = s.PlaceCount;
  ASSERT_GT(places, 0);
  EXPECT_FALSE(fs::exists(folder / "Town.Sdata"));
  ASSERT_TRUE(form->Command10->isEnabled());
  prompter_.Expect("保存が完了しました！", MsgResult::OK);
  form->Command10->click();
  CheckScripts();
  EXPECT_EQ(s.PlaceCount, places);
  EXPECT_EQ(onDisk(), saved());
  EXPECT_FALSE(form->Command10->isEnabled());

  // Saved again while another program reads the folder, then once it let go;
  // and with a folder in the bitmap's place, then once it is gone.
  struct Fault {
    const char* told;
    std::function<std::function<void()>()> make;  // returns the mend
  };
  const Fault faults[] = {
      {"他のプログラムがこのデータを開いています",
       [&] {
         auto reading = std::make_shared<platform::FolderLock>(folder, platform::FolderAccess::Shared);
         return [reading] { reading->Release(); };
       }},
      {"Town.bmp",
       [&] {
         fs::remove(folder / "Town.bmp");
         fs::create_directory(folder / "Town.bmp");
         return [this] { fs::remove(folder / "Town.bmp"); };
       }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.told);
    const auto before = test_support::Snapshot(folder);
    const std::function<void()> mend = fault.make();
    const auto made = test_support::Snapshot(folder);
    prompter_.Expect(fault.told, MsgResult::OK);
    form->Command10_Click();  // as the save question's Yes presses it
    CheckScripts();
    EXPECT_EQ(test_support::Snapshot(folder), made);
    ASSERT_TRUE(form->Command10->isEnabled());
    mend();
    prompter_.Expect("保存が完了しました！", MsgResult::OK);
    form->Command10->click();
    CheckScripts();
    EXPECT_EQ(onDisk(), saved());
    EXPECT_EQ(test_support::Snapshot(folder), before);
    EXPECT_FALSE(form->Command10->isEnabled());
  }
}

// An intersection made inside and dragged onto the border band is no way out:
// the warning still comes, and it says that only one made on the band counts.
TEST_F(Form8Test, TheBorderWarningSaysAnIntersectionDraggedOntoTheBandDoesNotCount) {
  WriteNetwork({{100, 100}, {300, 100}}, {{1, 2}});
  Open();  // state 5
  PressAt(Map(), 300, 100);
  MoveTo(Map(), 395, 100, Qt::LeftButton);
  ReleaseAt(Map(), 395, 100);
  ASSERT_EQ(s.Intersections[2].X, 395);
  prompter_.Expect("帯の外で作成して帯の中へ移動した交差点は対象になりません", MsgResult::OK)
      .Expect(road_network::kEvacueeHint, MsgResult::OK);
  form->Command2->click();
  CheckScripts();
}

TEST_F(Form8Test, TheMenuBarBlanksHaveTheirNames) {
  Open();
  const auto* step4 = form->findChild<QAction*>("Step4");
  const auto* step5 = form->findChild<QAction*>("Step5");
  ASSERT_NE(step4, nullptr);
  ASSERT_NE(step5, nullptr);
  EXPECT_FALSE(step4->isEnabled());
  EXPECT_FALSE(step5->isEnabled());
  EXPECT_TRUE(step4->text().trimmed().isEmpty());
  const auto* menuBar = qobject_cast<QWidget*>(form->Menu_Back->parent());
  ASSERT_NE(menuBar, nullptr);
  const QList<QAction*> bar = menuBar->actions();
  ASSERT_GE(bar.indexOf(form->Menu_Back), 1);
  EXPECT_EQ(bar[bar.indexOf(form->Menu_Back) - 1], step4);
  EXPECT_EQ(bar[bar.indexOf(form->Menu_Help) - 1], step5);
}

TEST_F(Form8Test, NavigationWritesTheSteps) {
  prompter_.Expect(road_network::kRoadHint, MsgResult::OK);
  WriteNetwork({{100, 100}}, {});
  Open();  // state 1: the road mode and its hint
  EXPECT_TRUE(form->Option1[2]->isChecked());
  form->Command8_Click();
  auto status = store::ReadStatusFile(folder / "データ作成状況.csv");
  EXPECT_EQ(status.CurrentStep, 7);
  EXPECT_EQ(status.FurthestStep, 8);
  form->Command7_Click();
  status = store::ReadStatusFile(folder / "データ作成状況.csv");
  EXPECT_EQ(status.CurrentStep, 9);
  EXPECT_EQ(status.FurthestStep, 9);
  form->Command6_Click();
  EXPECT_EQ(store::ReadStatusFile(folder / "データ作成状況.csv").CurrentStep, 8);
  EXPECT_EQ(host.led, (std::vector<std::string>{"step7", "step9", "end"}));
}

}  // namespace
