#include "wizard/ui/background_step.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <optional>

#include "platform/files/files.h"
#include "platform/widgets/picture_box.h"
#include "store/table_files.h"
#include "tests/support/png_claiming.h"
#include "tests/support/source_dir.h"
#include "tests/wizard/ui/wizard_ui_fixture.h"
#include "wizard/background.h"
#include "wizard/data_sets.h"

namespace wizard_ui_test {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

class BackgroundStepTest : public WizardUiTest {
 protected:
  fs::path state = Data() / "Town" / "初期状態";
  fs::path picture;

  BackgroundStepTest() {
    wizard::CreateInitialState(store, Data(), "Town", "初期状態");
    picture = WritePicture(tmp.Path() / "maps.v1" / "town.png", 700, 300);
  }

  // A fresh data set: help page 2 first, the picture chosen there.
  void OpenFresh(varmodata::Form2& form) {
    store.BackgroundPath = picture;
    prompter.Expect("　次に、地図の縮尺を指定して下さい。", MsgResult::OK);
    form.Form_Load();
    EXPECT_EQ(host.helpPages, std::vector<int>{2});
  }

  // Manual scale: double-clicks at `start` and `end`, the distance typed, decided.
  void Measure(varmodata::Form2& form, int start, int end, const char* metres) {
    prompter.Expect("　縮尺指標の始点(左端) を", MsgResult::OK);
    form.Option1[3]->click();
    store.CursorX = start;
    prompter.Expect("　縮尺指標の終点(右端) を", MsgResult::OK);
    form.Picture2_DblClick();
    store.CursorX = end;
    prompter.Expect("　始点(左端) と終点(右端) を\r\n　決定しますか？", MsgResult::Yes)
        .Expect("　始点(左端) から終点(右端) までの", MsgResult::OK);
    form.Picture2_DblClick();
    EXPECT_TRUE(form.Command1->isHidden());
    form.Text1->setText(metres);
    EXPECT_FALSE(form.Command1->isHidden());
  }

  void Decide(varmodata::Form2& form, const char* confirmation) {
    prompter.Expect(confirmation, MsgResult::OK);
    form.Command1_Click();
  }
};

TEST_F(BackgroundStepTest, FreshDataSetShowsThePictureUndecidedWithOption50m) {
  varmodata::Form2 form(store, services, host, nullptr);
  OpenFresh(form);
  EXPECT_TRUE(form.Option1[1]->isChecked());
  EXPECT_EQ(form.Command1->text().toStdString(), "縮尺決定");
  EXPECT_FALSE(form.Command1->isHidden());
  EXPECT_TRUE(form.Command2->isHidden());
  EXPECT_FALSE(form.Menu_Next->isEnabled());
  EXPECT_EQ(form.Picture2->PictureWidth(), 700);
  // A picture narrower and lower than the view still scrolls by the difference.
  EXPECT_EQ(form.HScroll1->maximum(), std::abs(700 - (form.Picture1->width() - 4)));
  EXPECT_EQ(form.VScroll1->maximum(), std::abs(300 - (form.Picture1->height() - 4)));
  EXPECT_TRUE(form.windowTitle().toStdString().ends_with(" (Town : 初期状態)　Step2"));
}

TEST_F(BackgroundStepTest, WithoutAPictureTheWindowWarnsAndOffersOnlyTheMenu) {
  varmodata::Form2 form(store, services, host, nullptr);
  prompter.Expect("　メニューからデータを作成する領域の画像を指定して下さい!", MsgResult::OK);
  form.Form_Load();
  EXPECT_TRUE(form.Frame1->isHidden());
  EXPECT_TRUE(form.Command1->isHidden());
  EXPECT_FALSE(form.Menu_File_Save->isEnabled());
}

// A picture chosen when the help is closed after the step's own help button
// (no picture yet) is shown for the scale, as one chosen before the window
// opened; a help closed with no picture chosen changes nothing.
TEST_F(BackgroundStepTest, APictureChosenThroughTheHelpButtonIsShown) {
  struct ChoosingHelp : RecordingHost {
    void OpenHelp(QWidget* owner) override {
      RecordingHost::OpenHelp(owner);
      if (choice) *chosen = *choice;
    }
    fs::path* chosen = nullptr;
    std::optional<fs::path> choice;
  } help;
  help.chosen = &store.BackgroundPath;
  varmodata::Form2 form(store, services, help, nullptr);
  prompter.Expect("　メニューからデータを作成する領域の画像を指定して下さい!", MsgResult::OK);
  form.Form_Load();
  ASSERT_TRUE(form.Picture2->isHidden());
  form.Command5_Click();
  EXPECT_TRUE(form.Picture2->isHidden());
  EXPECT_TRUE(form.Command1->isHidden());
  help.choice = picture;
  prompter.Expect("　次に、地図の縮尺を指定して下さい。", MsgResult::OK);
  form.Command5_Click();
  CheckScripts();
  EXPECT_FALSE(form.Picture2->isHidden());
  EXPECT_EQ(form.Picture2->PictureWidth(), 700);
  EXPECT_FALSE(form.Command1->isHidden());
  EXPECT_TRUE(form.Option1[1]->isChecked());
}

// A picture whose data end early is refused as damaged, as one too large is
// refused for its size: the window asks for another and shows none.
TEST_F(BackgroundStepTest, APictureCutShortOrTooLargeIsRefusedAndNoneIsShown) {
  QImage photo(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) photo.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xff, (x * y) & 0xff, (y * 7) & 0xff));
  const fs::path cut = tmp.Path() / "photo.jpg";
  ASSERT_TRUE(photo.save(QString::fromStdString(cut.string()), "JPEG", 90));
  const std::string jpeg = platform::ReadWholeFile(cut);
  platform::AtomicWriteFile(cut, jpeg.substr(0, jpeg.size() / 3));
  const fs::path grey = tmp.Path() / "grey.png";
  platform::AtomicWriteFile(grey, test_support::PngClaiming(20000, 20000, 8, 0));
  // A lossless JPEG (its frame marker changed), which Qt's reader cannot read.
  const fs::path lossless = tmp.Path() / "lossless.jpg";
  std::string changed = jpeg;
  changed[changed.find("\xff\xc0") + 1] = '\xc3';
  platform::AtomicWriteFile(lossless, changed);
  for (const auto& [file, reason] :
       {std::pair{cut, std::string("JPEG 形式の画像の終わりを示す印がありません。")},
        std::pair{grey, std::string("PNG 形式の画像が大きすぎます（20000 × 20000 ピクセル。")},
        std::pair{lossless, std::string("対応していない画像形式（ロスレス JPEG）です。")}}) {
    SCOPED_TRACE(file.filename().string());
    varmodata::Form2 form(store, services, host, nullptr);
    store.BackgroundPath = file;
    prompter.Expect("画像ファイル「" + platform::PathText(file) + "」を読み込めません: " + reason, MsgResult::OK)
        .Expect("　メニューからデータを作成する領域の画像を指定して下さい!", MsgResult::OK);
    form.Form_Load();
    CheckScripts();
    EXPECT_TRUE(store.BackgroundPath.empty());
    EXPECT_TRUE(form.Picture2->isHidden());
    EXPECT_TRUE(form.Command1->isHidden());
  }
}

// A picture chosen before a fresh set's window opens (ファイル → 新規作成)
// that is refused is told first, with its reason, before the help window
// comes up: nothing stands over its box. The help's page then asks for
// another, and with none the window asks for a picture.
TEST_F(BackgroundStepTest, ARefusedPictureChosenBeforeTheWindowIsToldBeforeTheHelpComesUp) {
  const fs::path twelveBit = tmp.Path() / "maps" / "12bit.jpg";
  fs::create_directories(twelveBit.parent_path());
  fs::copy_file(test_support::SourcePath("tests/platform/pictures/jpeg_12bit.jpg"), twelveBit);
  // The boxes shown when the help was asked for.
  struct HelpAfterBoxes : RecordingHost {
    explicit HelpAfterBoxes(const platform::ScriptedPrompter& p) : prompter(p) {}
    void OpenHelp(QWidget* owner) override {
      RecordingHost::OpenHelp(owner);
      boxesBefore.push_back(prompter.Asked().size());
    }
    const platform::ScriptedPrompter& prompter;
    std::vector<std::size_t> boxesBefore;
  } order(prompter);
  varmodata::Form2 form(store, services, order, nullptr);
  store.BackgroundPath = twelveBit;
  prompter
      .Expect(
          "画像ファイルを読み込めません！\r\n画像ファイル「" + platform::PathText(twelveBit) + "」を読み込めません: ",
          MsgResult::OK)
      .Expect("　メニューからデータを作成する領域の画像を指定して下さい!", MsgResult::OK);
  form.Form_Load();
  EXPECT_EQ(order.boxesBefore, std::vector<std::size_t>{1});
  ASSERT_EQ(prompter.Asked().size(), 2u);
  EXPECT_EQ(prompter.Asked().front().icon, platform::MsgIcon::Exclamation);
  CheckScripts();
  EXPECT_TRUE(store.BackgroundPath.empty());
  EXPECT_TRUE(form.Picture2->isHidden());
  EXPECT_FALSE(fs::exists(Data() / "Town"));
}

TEST_F(BackgroundStepTest, ManualScaleIsSavedWithTheStateSpecificPictureAndTheStatusAt3) {
  struct Case {
    int start, end;
    const char* metres;
    std::int16_t expected;
  };
  for (Case c : {Case{120, 520, "100", 4}, Case{120, 520, "80", 5}, Case{120, 470, "100", 4}}) {
    RecordingHost fresh;
    store.FurthestStep = 2;
    varmodata::Form2 form(store, services, fresh, nullptr);
    store.BackgroundPath = picture;
    prompter.Expect("　次に、地図の縮尺を指定して下さい。", MsgResult::OK);
    form.Form_Load();
    Measure(form, c.start, c.end, c.metres);
    Decide(form, " 任意で設定された縮尺で決定します。");
    EXPECT_EQ(store.FurthestStep, 2);
    EXPECT_FALSE(form.Command2->isHidden());
    prompter.Expect("　背景画像を状態によって個別に保存しますか？", MsgResult::Yes);
    if (fs::exists(state / "背景.png"))
      prompter.Expect("　保存先に 背景.png ファイルが存在します。上書きしますか？　", MsgResult::OK);
    form.Command2_Click();
    EXPECT_EQ(fresh.steps, std::vector<int>{3});
    EXPECT_EQ(store.BackgroundPath, state / "背景.png");
    EXPECT_EQ(platform::ReadWholeFile(state / "背景.png"), platform::ReadWholeFile(picture));
    EXPECT_EQ(ReadStatus(state), (common::DataStatus{"Town", "初期状態", ".png", 3, 3, c.expected}));
  }
}

TEST_F(BackgroundStepTest, ManualValuesWithoutAUsableScaleAreRefusedAndTheWindowStaysUndecided) {
  varmodata::Form2 form(store, services, host, nullptr);
  OpenFresh(form);
  Measure(form, 520, 120, "100");  // end left of the start
  prompter.Expect("終点(右端) が始点(左端) より左にあります！", MsgResult::OK);
  form.Command1_Click();
  form.Text2->setText("120");
  form.Text3->setText("520");
  form.Text1->setText("0");
  prompter.Expect("縮尺の距離には 1 以上の数を記入して下さい！", MsgResult::OK);
  form.Command1_Click();
  form.Text1->setText("12345678901234567890");
  prompter.Expect(wizard::kDistanceOutOfRange, MsgResult::OK);
  form.Command1_Click();
  form.Text1->clear();
  prompter.Expect("　縮尺の距離が指定されていません！", MsgResult::OK);
  form.Command1_Click();
  EXPECT_TRUE(form.Command2->isHidden());
  EXPECT_EQ(form.Command1->text().toStdString(), "縮尺決定");
  EXPECT_FALSE(fs::exists(state / "背景.png"));
}

TEST_F(BackgroundStepTest, SharedPlaceAndAPresetScaleAndNoForTheMarksStartsAgain) {
  varmodata::Form2 form(store, services, host, nullptr);
  OpenFresh(form);
  prompter.Expect("　縮尺指標の始点(左端) を", MsgResult::OK);
  form.Option1[3]->click();
  store.CursorX = 30;
  prompter.Expect("終点(右端) を", MsgResult::OK);
  form.Picture2_DblClick();
  store.CursorX = 60;
  prompter.Expect("決定しますか？", MsgResult::No).Expect("　縮尺指標の始点(左端) を", MsgResult::OK);
  form.Picture2_DblClick();
  EXPECT_TRUE(form.Text2->text().isEmpty());
  EXPECT_TRUE(form.Text3->text().isEmpty());

  form.Option1[0]->click();
  EXPECT_FALSE(form.Command1->isHidden());
  Decide(form, " 20mと表記された縮尺で決定します。");
  prompter.Expect("　背景画像を状態によって個別に保存しますか？", MsgResult::No);
  form.Command2_Click();
  EXPECT_TRUE(fs::exists(Data() / "Town" / "背景.png"));
  EXPECT_FALSE(fs::exists(state / "背景.png"));
  EXPECT_EQ(ReadStatus(state).PixelsPerMetre, 4);
}

TEST_F(BackgroundStepTest, ReopenedDataSetKeepsItsScaleAndTheSameFileIsNeverDeleted) {
  fs::path own = WritePicture(state / "背景.png", 200, 100);
  store.ImageType = ".png";
  store.FurthestStep = 4;
  store.PixelsPerMetre = 3;
  varmodata::Form2 form(store, services, host, nullptr);
  prompter.Expect("　縮尺設定をやり直す場合には\r\n　設定し直しボタンを押して下さい。", MsgResult::OK);
  form.Form_Load();
  EXPECT_EQ(store.BackgroundPath, own);
  EXPECT_TRUE(form.Option1[3]->isChecked());
  EXPECT_EQ(form.Text1->text(), "100");
  EXPECT_EQ(form.Text2->text(), "0");
  EXPECT_EQ(form.Text3->text(), "300");
  EXPECT_EQ(form.VScroll1->value(), form.VScroll1->maximum());
  EXPECT_EQ(form.Command1->text().toStdString(), "設定し直し");

  // Save and next without deciding again: nothing is copied or asked, the saved scale stays.
  form.Command2_Click();
  EXPECT_EQ(host.steps, std::vector<int>{3});
  EXPECT_EQ(ReadStatus(state), (common::DataStatus{"Town", "初期状態", ".png", 3, 4, 3}));

  // Saving through the menu onto the picture itself: asked, nothing copied, the file stays.
  prompter.Expect("個別に保存しますか？", MsgResult::Yes).Expect("上書きしますか？", MsgResult::OK);
  form.Menu_File_Save_Click();
  EXPECT_EQ(host.ends, 1);
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(ReadStatus(state).PixelsPerMetre, 3);

  // Cancelling the overwrite saves nothing and empties ImageType.
  prompter.Expect("個別に保存しますか？", MsgResult::Yes).Expect("上書きしますか？", MsgResult::Cancel);
  form.Menu_File_Save_Click();
  EXPECT_EQ(host.ends, 1);
  EXPECT_TRUE(store.ImageType.empty());
}

TEST_F(BackgroundStepTest, NewPictureOnADataSetPastStep2TakesItAsAFreshOne) {
  WritePicture(state / "背景.png", 200, 100);
  store.ImageType = ".png";
  store.FurthestStep = 5;
  store.PixelsPerMetre = 2;
  varmodata::Form2 form(store, services, host, nullptr);
  form.Form_Load();
  prompter.Expect("　保存先に \\背景.png ファイルが存在します。上書きしますか？　", MsgResult::Yes);
  dialogs.ExpectOpenFile(picture);
  form.Menu_File_New_Click();
  EXPECT_EQ(store.FurthestStep, 2);
  EXPECT_EQ(store.BackgroundPath, picture);
  EXPECT_EQ(store.PixelsPerMetre, 0);
  EXPECT_EQ(host.steps, std::vector<int>{2});

  // Reopened: the picked picture is shown, undecided.
  varmodata::Form2 again(store, services, host, nullptr);
  prompter.Expect("　次に、地図の縮尺を指定して下さい。", MsgResult::OK);
  again.Form_Load();
  EXPECT_EQ(again.Picture2->PictureWidth(), 700);
}

// Before the picture and scale are saved, exit and back to the start write
// nothing and leave nothing: no status file the simulator would list and
// refuse. Once they are saved, exit records step 2 with them.
TEST_F(BackgroundStepTest, BackToStartWritesNothingAndExitWritesStep2OnceThePictureIsSaved) {
  {
    varmodata::Form2 form(store, services, host, nullptr);
    OpenFresh(form);
    Decide(form, " 50mと表記された縮尺で決定します。");
    form.Command3_Click();
    EXPECT_EQ(host.ends, 1);
    EXPECT_FALSE(fs::exists(Data() / "Town"));

    store.CurrentStep = 7;
    prompter.Expect("　はじめの画面へ戻りますか？", MsgResult::OK);
    form.Command4_Click();
    EXPECT_EQ(host.restarts, 1);
    EXPECT_TRUE(store.StatusFilePath.empty());
    EXPECT_TRUE(store.DataName.empty());
    EXPECT_FALSE(fs::exists(Data() / "Town"));
  }

  WriteStatus(state, "Town", "初期状態", 5, 5, ".png", 2);
  WritePicture(state / "背景.png", 700, 300);
  store.StatusFilePath = state / "データ作成状況.csv";
  store::ReadDataFile(store, common::DataFileCode::File_Status);
  varmodata::Form2 form(store, services, host, nullptr);
  form.Form_Load();
  form.Command3_Click();
  EXPECT_EQ(host.ends, 2);
  EXPECT_EQ(ReadStatus(state), (common::DataStatus{"Town", "初期状態", ".png", 2, 5, 2}));

  store.CurrentStep = 7;
  prompter.Expect("　はじめの画面へ戻りますか？", MsgResult::OK);
  form.Command4_Click();
  EXPECT_EQ(ReadStatus(state).CurrentStep, 2);
}

TEST(ScrollBars, LongPicturesScaleTheBarAndAnEqualSizeGivesOffsetZero) {
  EXPECT_EQ(varmodata::ScrollBarMax(500), 500);
  EXPECT_EQ(varmodata::ScrollBarMax(70000), 32767);
  EXPECT_EQ(varmodata::ScrollOffset(200, 500, 500), 200);
  EXPECT_EQ(varmodata::ScrollOffset(32767, 32767, 70000), 70000);
  EXPECT_EQ(varmodata::ScrollOffset(0, 0, 0), 0);
}

// A status file that cannot be replaced: save and next stays on step 2 and
// the store keeps the steps the file holds.
TEST_F(BackgroundStepTest, AFailedStatusWriteKeepsStep2) {
  varmodata::Form2 form(store, services, host, nullptr);
  OpenFresh(form);
  Decide(form, " 50mと表記された縮尺で決定します。");
  fs::remove(state / "データ作成状況.csv");
  fs::create_directories(state / "データ作成状況.csv" / "blocker");
  prompter.Expect("個別に保存しますか？", MsgResult::No)
      .Expect("データ作成状況ファイルを保存できません", MsgResult::OK);
  form.Command2_Click();
  CheckScripts();
  EXPECT_EQ(store.CurrentStep, 2);
  EXPECT_EQ(store.FurthestStep, 2);
  EXPECT_TRUE(host.steps.empty());
  EXPECT_TRUE(navigator_.Requests().empty());
}

}  // namespace
}  // namespace wizard_ui_test
