#include "wizard/ui/program.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/widgets/program_services.h"
#include "simulator/scenario/loader.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/source_dir.h"
#include "tests/wizard/ui/wizard_ui_fixture.h"
#include "wizard/ui/background_step.h"
#include "wizard/ui/help_window.h"
#include "wizard/ui/start_screen.h"

namespace wizard_ui_test {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

// Builds every window it is asked to show and lets the test's script drive
// it in place of the user; records the windows shown.
class DrivingNavigator : public platform::Navigator {
 public:
  void ShowModal(const std::string& name, const platform::WindowFactory& make, QWidget*) override {
    if (quit) return;
    std::unique_ptr<QWidget> window = make();
    if (!window) return;
    std::string shownName = name;
    if (auto* help = dynamic_cast<varmodata::Form9*>(window.get()))
      shownName += " page " + std::to_string(help->Page());
    shown.push_back(shownName);
    if (script) script(*window);
  }
  void Show(const std::string& name, const platform::WindowFactory&) override { shown.push_back(name); }
  void Close(QWidget*) override { ++closes; }
  void Quit() override { quit = true; }

  std::function<void(QWidget&)> script;
  std::vector<std::string> shown;
  int closes = 0;
  bool quit = false;
};

class ProgramTest : public WizardUiTest {
 protected:
  DrivingNavigator driving;
  int terminations = 0;
  varmodata::Program program{store, platform::Services{prompter_, dialogs_, processes_, programFolder_, driving, {}},
                             [this] { ++terminations; }};
  std::vector<std::string>& shown = driving.shown;
  std::function<void(QWidget&)>& script = driving.script;
};

TEST_F(ProgramTest, PlainStartShowsTheOverviewPageFirst) {
  program.LoadStartScreen();
  EXPECT_EQ(shown, std::vector<std::string>{"Form9 page 0"});
}

TEST_F(ProgramTest, StatusFileAtStep9OpensTheFinalPageWhoseCloseEndsTheProgram) {
  WriteStatus(Data() / "Town" / "初期状態", "Town", "初期状態", 9);
  store.StatusFilePath = Data() / "Town" / "初期状態" / "データ作成状況.csv";
  script = [](QWidget& window) { static_cast<varmodata::Form9&>(window).Command1_Click(); };
  program.LoadStartScreen();
  EXPECT_EQ(shown, std::vector<std::string>{"Form9 page 9"});
  EXPECT_EQ(terminations, 1);
  EXPECT_TRUE(program.Ended());
}

TEST_F(ProgramTest, AStepWithoutItsWindowYetIsReportedAndTheStartScreenStays) {
  WriteStatus(Data() / "Town" / "初期状態", "Town", "初期状態", 5);
  store.StatusFilePath = Data() / "Town" / "初期状態" / "データ作成状況.csv";
  prompter.Expect("　Step5 のデータ作成画面は", MsgResult::OK);
  varmodata::Form1* start = program.LoadStartScreen();
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(start->Label10->isHidden());
}

// A step window reads its file only while its table is empty (as the stand-in
// for step 4 registered here does); a second data set opened in the same run
// must not see the first one's.
TEST_F(ProgramTest, ASecondDataSetOpenedInTheSameRunShowsNoneOfTheFirstOnesTables) {
  store::DataStore town = store_fixture::SmallDataSet(Data(), "Town");
  store_fixture::WriteAll(town);
  WriteStatus(Data() / "Other" / "初期状態", "Other", "初期状態", 4);
  std::vector<std::int32_t> seen;
  program.RegisterStep(4, [&](store::DataStore& s, const platform::Services&, varmodata::WizardHost&, QWidget* owner) {
    seen.push_back(s.BuildingCount);
    if (s.BuildingCount == 0 && fs::exists(s.StateFolder / "建物＿形態.csv"))
      store::LoadDataFile(s, common::DataFileCode::File_Buildings);
    return std::unique_ptr<QWidget>(std::make_unique<QDialog>(owner));
  });
  town.StatusFilePath.clear();
  WriteStatus(Data() / "Town" / "初期状態", "Town", "初期状態", 4);
  store.StatusFilePath = Data() / "Town" / "初期状態" / "データ作成状況.csv";
  program.LoadStartScreen();
  EXPECT_GT(store.BuildingCount, 0);

  store.StatusFilePath = Data() / "Other" / "初期状態" / "データ作成状況.csv";
  program.LoadStartScreen();
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(store.BuildingCount, 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"Form4", "Form4"}));
}

TEST_F(ProgramTest, StepWindowsFollowOneAnotherAndBackToStartStopsTheChain) {
  for (int step : {3, 4}) {
    program.RegisterStep(step,
                         [](store::DataStore&, const platform::Services&, varmodata::WizardHost&, QWidget* owner) {
                           return std::unique_ptr<QWidget>(std::make_unique<QDialog>(owner));
                         });
  }
  int opened = 0;
  script = [&](QWidget&) {
    if (++opened == 1)
      program.OpenStep(4);  // step 3's save and next
    else
      program.RestartStartScreen();  // step 4 goes back to the start
  };
  program.OpenStep(3);
  EXPECT_EQ(shown, (std::vector<std::string>{"Form3", "Form4"}));
}

}  // namespace
}  // namespace wizard_ui_test

namespace wizard_ui_test {
namespace {

// From the program's start to step 3: overview, page 1, a new data set in the
// Data folder, its picture chosen on help page 2, the scale decided and saved.
TEST_F(ProgramTest, ANewDataSetFromTheFirstPageToStep3) {
  fs::path picture = WritePicture(tmp.Path() / "town.jpg", 640, 480);
  script = [&](QWidget& window) {
    if (auto* help = dynamic_cast<varmodata::Form9*>(&window)) {
      if (help->Page() == 0) help->Command2_Click();
      if (help->Page() == 1) help->Command1_Click();
      if (help->Page() == 2) help->Command1_Click();
    } else if (auto* step2 = dynamic_cast<varmodata::Form2*>(&window)) {
      step2->Command1_Click();
      step2->Command2_Click();
    }
  };
  varmodata::Form1* start = program.LoadStartScreen();
  EXPECT_EQ(shown, (std::vector<std::string>{"Form9 page 0", "Form9 page 1"}));
  EXPECT_EQ(store.CurrentStep, 1);

  start->Command1_Click();
  prompter.Expect("『初期状態』のデータを作成します。", MsgResult::OK)
      .Expect("新規にデータを作成してもよいですか？", MsgResult::OK)
      .Expect("地図画像ファイルを開いて下さい。", MsgResult::OK)
      .Expect("　次に、地図の縮尺を指定して下さい。", MsgResult::OK)
      .Expect(" 50mと表記された縮尺で決定します。", MsgResult::OK)
      .Expect("個別に保存しますか？", MsgResult::No)
      .Expect("　Step3 のデータ作成画面は", MsgResult::OK);
  dialogs.ExpectOpenFile(picture);
  start->Option2_Click(0);
  start->Command5_Click();
  EXPECT_EQ(shown, (std::vector<std::string>{"Form9 page 0", "Form9 page 1", "Form9 page 2", "Form2"}));
  EXPECT_EQ(ReadStatus(Data() / "Sample1" / "初期状態"), (common::DataStatus{"Sample1", "初期状態", ".jpg", 3, 3, 2}));
  EXPECT_TRUE(fs::exists(Data() / "Sample1" / "背景.jpg"));
  EXPECT_FALSE(program.Ended());
}

}  // namespace
}  // namespace wizard_ui_test

namespace wizard_ui_test {
namespace {

// The program with the real navigator: the overview comes up modally before
// the start screen, and "終了" ends the run.
TEST(VarmoDataProgram, RunsWithRealWindowsFromTheOverviewToTheEnd) {
  test_support::EnsureApplication();
  store_fixture::TempDir tmp;
  platform::ProgramServices real{platform::ProgramFolder(tmp.Path())};
  store::DataStore store;
  // The program's terminator quits the application; here the run ends by
  // itself once every window has closed, so later tests keep their event loops.
  int terminations = 0;
  varmodata::Program program(store, real.Bundle(), [&terminations] { ++terminations; });
  std::vector<std::string> seen;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (auto* help = qobject_cast<varmodata::Form9*>(QApplication::activeModalWidget())) {
      seen.push_back("Form9 page " + std::to_string(help->Page()));
      help->Command1_Click();
    } else if (program.StartScreen() != nullptr && program.StartScreen()->isVisible()) {
      seen.push_back("Form1");
      program.StartScreen()->Command2_Click();
    }
  });
  driver.start();
  bool timedOut = false;
  QTimer::singleShot(10000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  EXPECT_EQ(program.Run(), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(program.Ended());
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"Form9 page 0", "Form1"}));
}

}  // namespace
}  // namespace wizard_ui_test

namespace wizard_ui_test {
namespace {

// With the real navigator, prompter and dialogs: a new data set in the Data
// folder, its picture picked on help page 2 (opened by step 2 before it shows
// itself), then step 2's exit button ends the run; the picture and scale were
// not saved, so nothing of the set is left on disk.
TEST(VarmoDataProgram, RunsWithRealWindowsThroughANewDataSetToStep2) {
  test_support::EnsureApplication();
  store_fixture::TempDir tmp;
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  const fs::path picture = tmp.Path() / "town.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
  platform::ProgramServices real{platform::ProgramFolder(tmp.Path() / "program")};
  fs::create_directories(tmp.Path() / "program");
  store::DataStore store;
  // The program's terminator quits the application; here the run ends by
  // itself once every window has closed, so later tests keep their event loops.
  int terminations = 0;
  varmodata::Program program(store, real.Bundle(), [&terminations] { ++terminations; });
  std::vector<std::string> seen;
  bool newDataSet = false;
  // A driver's slot is not run again while it runs, so whatever may bring up
  // a modal window is done from the event loop, one action at a time.
  bool busy = false;
  auto later = [&busy](std::function<void()> action) {
    busy = true;
    QTimer::singleShot(0, [&busy, action] {
      busy = false;
      action();
    });
  };
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (busy) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back("message");
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      (ok != nullptr ? ok : box->button(QMessageBox::Yes))->click();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      seen.push_back("file dialog");
      // selectFile() leaves the name box alone while it has the focus, which
      // it may already have on a loaded machine: the name is typed instead.
      auto* name = files->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) {
        ADD_FAILURE() << "the file dialog has no name box";
        files->reject();
        return;
      }
      name->setText(QString::fromStdString(picture.string()));
      QMetaObject::invokeMethod(files, "accept");
    } else if (auto* help = qobject_cast<varmodata::Form9*>(modal)) {
      seen.push_back("Form9 page " + std::to_string(help->Page()));
      later([help] { help->Command1_Click(); });
    } else if (auto* step2 = qobject_cast<varmodata::Form2*>(modal)) {
      seen.push_back("Form2");
      later([step2] { step2->Command3_Click(); });
    } else if (!newDataSet && program.StartScreen() != nullptr && program.StartScreen()->isVisible()) {
      newDataSet = true;
      seen.push_back("Form1");
      later([&program] {
        varmodata::Form1& start = *program.StartScreen();
        start.Command1_Click();
        start.Option2_Click(0);
        start.Command5_Click();
      });
    }
  });
  driver.start();
  bool timedOut = false;
  QTimer::singleShot(20000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  EXPECT_EQ(program.Run(), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(seen, (std::vector<std::string>{"Form9 page 0", "Form1", "message", "message", "Form9 page 2", "message",
                                            "file dialog", "message", "Form2"}));
  EXPECT_TRUE(fs::is_directory(tmp.Path() / "program" / "Data"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "program" / "Data" / "Sample1"));
  EXPECT_EQ(store.StateFolder, tmp.Path() / "program" / "Data" / "Sample1" / "初期状態");
  EXPECT_EQ(store.BackgroundPath, picture);
  EXPECT_EQ(terminations, 1);
}

// With the real windows: a new data set whose picture is refused, once as
// picked on help page 2 and once through step 2's ファイル → 新規作成. Each
// refusal's box comes up with no help window on the screen to stand over it;
// step 2's exit then ends the run, and nothing of the set is left on disk,
// nothing the simulator would list and refuse.
TEST(VarmoDataProgram, ARefusedPictureOfANewDataSetIsToldOverNoHelpWindowAndLeavesNothing) {
  test_support::EnsureApplication();
  store_fixture::TempDir tmp;
  const fs::path picture = tmp.Path() / "12bit.jpg";
  fs::copy_file(test_support::SourcePath("tests/platform/pictures/jpeg_12bit.jpg"), picture);
  const fs::path programFolder = tmp.Path() / "program";
  fs::create_directories(programFolder);
  platform::ProgramServices real{platform::ProgramFolder(programFolder)};
  store::DataStore store;
  varmodata::Program program(store, real.Bundle(), [] {});
  std::vector<bool> helpShownUnderRefusal;
  int fileDialogs = 0;
  int step2Windows = 0;
  bool newDataSet = false;
  bool busy = false;
  auto later = [&busy](std::function<void()> action) {
    busy = true;
    QTimer::singleShot(0, [&busy, action] {
      busy = false;
      action();
    });
  };
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (busy) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      // The text as read, without the marks that keep its lines from breaking
      // inside a word.
      QString text;
      for (const QChar c : box->text())
        if (c.category() != QChar::Other_Format) text += c;
      if (text.contains(QString::fromUtf8("画像ファイルを読み込めません"))) {
        bool helpShown = false;
        for (QWidget* window : QApplication::topLevelWidgets())
          helpShown |= qobject_cast<varmodata::Form9*>(window) != nullptr && window->isVisible();
        helpShownUnderRefusal.push_back(helpShown);
      }
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      (ok != nullptr ? ok : box->button(QMessageBox::Yes))->click();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      // The refused picture twice, then no other.
      if (++fileDialogs > 2) {
        files->reject();
        return;
      }
      auto* name = files->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) {
        ADD_FAILURE() << "the file dialog has no name box";
        files->reject();
        return;
      }
      name->setText(QString::fromStdString(picture.string()));
      QMetaObject::invokeMethod(files, "accept");
    } else if (auto* help = qobject_cast<varmodata::Form9*>(modal)) {
      later([help] { help->Command1_Click(); });
    } else if (auto* step2 = qobject_cast<varmodata::Form2*>(modal)) {
      if (++step2Windows == 1) {
        later([step2] { step2->Menu_File_New->trigger(); });
      } else {
        later([step2] { step2->Command3_Click(); });
      }
    } else if (!newDataSet && program.StartScreen() != nullptr && program.StartScreen()->isVisible()) {
      newDataSet = true;
      later([&program] {
        varmodata::Form1& start = *program.StartScreen();
        start.Command1_Click();
        start.Option2_Click(0);
        start.Command5_Click();
      });
    }
  });
  driver.start();
  bool timedOut = false;
  QTimer::singleShot(20000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  EXPECT_EQ(program.Run(), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(helpShownUnderRefusal, (std::vector<bool>{false, false}));
  EXPECT_EQ(step2Windows, 2);
  EXPECT_TRUE(fs::is_directory(programFolder / "Data"));
  EXPECT_TRUE(fs::is_empty(programFolder / "Data"));
  EXPECT_TRUE(simulator::ScanDataFolders(programFolder).empty());
}

}  // namespace
}  // namespace wizard_ui_test
