// The open-file dialog of each kind, the folder picker, a real (offscreen) Qt
// dialog listing the status file under its filter, and the numeric key filter.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "platform/key_filter.h"
#include "platform/widgets/key_filter_widget.h"
#include "platform/widgets/qt_dialogs.h"
#include "store_test_util.h"
#include "tests/support/store_fixture.h"
#include "step_frame/ui/file_dialogs.h"

namespace fs = std::filesystem;
using namespace store;
using namespace varmodata::step_ui;

namespace {

void App() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "store_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lives until the process ends: tearing Qt down during static destruction is not safe.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace

TEST(FileDialogs, EachKindUsesItsFilterAndStoresThePathInItsField) {
  struct Case {
    int kind;
    std::string_view filter;
    fs::path DataStore::*field;
  };
  // The filter texts exactly as the dialogs show them.
  const std::string_view status = "データ作成状況ファイル(.csv)|データ作成状況.csv|全てのファイル(*.*)|*.*";
  const std::string_view picture =
      "画像ファイル(.bmp;.jpg;.jpeg;.gif;.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|すべてのファイル(*.*)|*.*";
  const std::string_view outline = "建物＿形態ファイル(.csv)|建物＿形態.csv|全てのファイル(*.*)|*.*";
  const std::string_view petriNet = "ぺトリSDataファイル(.csv)|*.SData|全てのファイル(*.*)|*.*";
  const Case cases[] = {{-1, status, &DataStore::StatusFilePath},  {1, status, &DataStore::StatusFilePath},
                        {2, status, &DataStore::ChosenFilePath},   {3, picture, &DataStore::BackgroundPath},
                        {4, status, &DataStore::ChosenFilePath},   {5, outline, &DataStore::ChosenFilePath},
                        {6, petriNet, &DataStore::ExistingNetPath}};
  for (const auto& c : cases) {
    DataStore s;
    s.AutoCreationFlag = kTrue;
    platform::ScriptedFileDialogs dialogs;
    dialogs.ExpectOpenFile(fs::path("/data/x/picked.file"));
    EXPECT_EQ(ChooseDataFile(s, dialogs, c.kind, "/opt/varmo"), DialogOutcome::Chosen);
    EXPECT_EQ(s.*c.field, fs::path("/data/x/picked.file")) << c.kind;
    EXPECT_EQ(s.AutoCreationFlag, kTrue);
    ASSERT_EQ(dialogs.OpenRequests().size(), 1u);
    const auto& request = dialogs.OpenRequests()[0];
    EXPECT_EQ(request.filter, c.filter) << c.kind;
    EXPECT_EQ(request.initialFolder, fs::path("/opt/varmo"));
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_TRUE(request.title.empty());

    // Cancel keeps the field and stops an automatic creation.
    dialogs.ExpectOpenFile(std::nullopt);
    EXPECT_EQ(ChooseDataFile(s, dialogs, c.kind, "/opt/varmo"), DialogOutcome::Cancelled);
    EXPECT_EQ(s.*c.field, fs::path("/data/x/picked.file"));
    EXPECT_EQ(s.AutoCreationFlag, kFalse);
  }
  EXPECT_EQ(kPetriNetFilter.substr(0, 3), "ぺ");  // hiragana, not katakana
  for (int kind : {0, 7, -2}) {
    DataStore s;
    s.AutoCreationFlag = kTrue;
    platform::ScriptedFileDialogs dialogs;  // nothing queued: any dialog would throw
    EXPECT_EQ(ChooseDataFile(s, dialogs, kind, "/opt/varmo"), DialogOutcome::NotShown);
    EXPECT_EQ(s.AutoCreationFlag, kTrue);
  }
}

TEST(FileDialogs, TheFolderPickerStoresTheStateFolderOnlyWhenConfirmed) {
  DataStore s;
  s.StateFolder = "/before";
  platform::ScriptedFileDialogs dialogs;
  dialogs.ExpectPickFolder(std::nullopt).ExpectPickFolder(fs::path("/"));
  EXPECT_FALSE(ChooseSaveFolder(s, dialogs));
  EXPECT_EQ(s.StateFolder, fs::path("/before"));
  EXPECT_TRUE(ChooseSaveFolder(s, dialogs));
  EXPECT_EQ(s.StateFolder, fs::path("/"));
  EXPECT_EQ(dialogs.FolderRequests()[0].title, "データを保存するフォルダを選択してください");
}

namespace {

// Runs ChooseDataFile(kind 1) on a real dialog opened on `folder`; once the
// dialog's view lists the status file (or at once, or after about five seconds) the files
// it lists as selectable and its selected filter are recorded and the dialog
// is cancelled.
DialogOutcome ListAndCancel(DataStore& s, const fs::path& folder, QStringList& listed, QString& filter,
                            bool waitForListing) {
  App();
  platform::QtFileDialogs dialogs;
  dialogs.beforeExec = [&](QFileDialog* dialog) {
    auto timer = std::make_shared<QTimer>();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer.get(), &QTimer::timeout, dialog, [=, &listed, &filter]() {
      if (!waitForListing) *tries = 1000;
      filter = dialog->selectedNameFilter();
      listed.clear();
      QAbstractItemView* view = dialog->findChild<QAbstractItemView*>("listView");
      if (view && view->model()) {
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r) {
          const QModelIndex index = view->model()->index(r, 0, root);
          if (view->model()->flags(index) & Qt::ItemIsEnabled) listed << index.data().toString();
        }
      }
      if (listed.contains(QString::fromUtf8("データ作成状況.csv")) || ++*tries > 250) {
        timer->stop();
        dialog->reject();
      }
    });
    timer->start(20);  // the connection, owned by the dialog, keeps the timer alive
  };
  return ChooseDataFile(s, dialogs, 1, folder);
}

}  // namespace

TEST(FileDialogs, ARealDialogShowsTheStatusFilterAndCancellingReportsACancel) {
  store_fixture::TempDir dir;
  store_test::Put(dir.Path() / "データ作成状況.csv", "x");
  DataStore s;
  s.StatusFilePath = "/before/データ作成状況.csv";
  s.AutoCreationFlag = kTrue;
  QStringList listed;
  QString filter;
  EXPECT_EQ(ListAndCancel(s, dir.Path(), listed, filter, false), DialogOutcome::Cancelled);
  EXPECT_EQ(filter, QString::fromUtf8("データ作成状況ファイル(.csv) (データ作成状況.csv)"));
  EXPECT_EQ(s.StatusFilePath, fs::path("/before/データ作成状況.csv"));
  EXPECT_EQ(s.AutoCreationFlag, kFalse);
}

// Disabled while platform::QtFileDialogs hands Qt a pattern of non-ASCII
// characters ("データ作成状況.csv"), which QFileDialog's filter parser cannot take,
// so the dialog lists nothing under the status filter.
TEST(FileDialogs, ARealDialogListsTheStatusFileUnderItsFilter) {
  store_fixture::TempDir dir;
  store_test::Put(dir.Path() / "データ作成状況.csv", "x");
  store_test::Put(dir.Path() / "建物＿形態.csv", "x");
  DataStore s;
  QStringList listed;
  QString filter;
  ListAndCancel(s, dir.Path(), listed, filter, true);
  EXPECT_EQ(listed, QStringList{QString::fromUtf8("データ作成状況.csv")});
}

TEST(KeyFilter, FollowsTheTableOfEachMode) {
  struct Case {
    const char* text;
    int caret;
    const char* mode;
    int key;
    bool accepted;
  } cases[] = {
      // empty box
      {"", 0, "1", '7', true},
      {"", 0, "1", 8, true},
      {"", 0, "1", '-', false},
      {"", 0, "-1", '-', true},
      {"", 0, "1.0", '-', true},
      {"", 0, "1", '.', false},
      {"", 0, "-1", '.', false},
      {"", 0, "1.0", '.', true},
      {"", 0, "1.0", 13, false},
      {"", 0, "-1", 13, false},
      {"", 0, "1", 'a', false},
      // caret in front of the text
      {"12", 0, "1.0", '7', true},
      {"12", 0, "1.0", '0', false},
      {"12", 0, "1.0", '-', false},
      {"12", 0, "1.0", '.', false},
      {"12", 0, "-1", '-', true},
      {"-12", 0, "-1", '-', false},
      {"12", 0, "1", '-', false},
      {"12", 0, "1", 8, true},
      {"12", 0, "1", 13, true},
      // caret behind the first character
      {"0", 1, "1.0", '5', false},
      {"0", 1, "1.0", '.', true},
      {"0.", 2, "1.0", '5', true},
      {"0.5", 3, "1", '0', true},
      {".", 1, "1.0", '5', true},
      {"-", 1, "1.0", '5', true},
      {"3.2", 3, "1.0", '.', false},
      {"32", 2, "1", '.', false},
      {"32", 2, "1.0", '-', false},
      {"32", 2, "-1", 13, true},
      {"32", 1, "1.0", 8, true},
      {"32", 2, "1.0", 22, false},  // Ctrl+V
      {"", 0, "1.0", 22, false},
      {"12", 0, "-1", 22, false},
      // any other mode: everything but a digit behind a leading 0
      {"", 0, "x", 'a', true},
      {"05", 2, "x", '1', false},
      {"0.5", 3, "x", '1', true},
      {"12", 0, "", '.', true},
  };
  for (const auto& c : cases) {
    platform::KeyDecision d = platform::FilterNumericKey(c.text, c.caret, c.mode, static_cast<std::int16_t>(c.key));
    EXPECT_EQ(d.accepted, c.accepted) << "'" << c.text << "' caret " << c.caret << " mode " << c.mode << " key "
                                      << c.key;
    EXPECT_EQ(d.beep, !c.accepted);
    EXPECT_EQ(d.key, c.accepted ? c.key : 0);
  }
}

TEST(KeyFilter, TheLineEditHookDropsRefusedKeysOnly) {
  App();
  QLineEdit box;
  box.setText("3.2");
  box.setCursorPosition(3);
  QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, ".");
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  EXPECT_TRUE(platform::DropNumericKey(box, point, "1.0"));
  EXPECT_FALSE(platform::DropNumericKey(box, digit, "1.0"));
  EXPECT_FALSE(platform::DropNumericKey(box, left, "1.0"));
}

// A typed character replaces the selection, so it is judged against the text
// as it will be: the box without the selected characters, the caret where the
// selection began. The selection below is (start, length); a negative length
// selects from start back, leaving the caret in front of the selection.
TEST(KeyFilter, ATypedCharacterIsJudgedAsReplacingTheSelection) {
  App();
  struct Case {
    const char* text;
    int start;
    int length;
    int key;
    bool accepted;
    const char* after;
  } cases[] = {
      // the whole text selected, the caret at either end
      {"0.6", 0, 3, '0', true, "0"},
      {"0.6", 3, -3, '0', true, "0"},
      {"0.6", 3, -3, '.', true, "."},
      {"0.6", 3, -3, '8', true, "8"},
      {"0", 0, 1, '5', true, "5"},
      {"12", 0, 2, '-', true, "-"},
      // part of the text selected
      {"12", 1, 1, '.', true, "1."},
      {"3.2", 1, 2, '.', true, "3."},
      {"0.5", 1, 2, '7', false, "0.5"},  // "0" would be left: no leading zero
      // what is refused without the selection stays refused
      {"3.2", 2, 1, '.', false, "3.2"},
      {"12", 1, -1, '0', false, "12"},
      {"12", 0, 2, 'a', false, "12"},
      {"12", 0, 2, 22, false, "12"},  // Ctrl+V
      // Backspace and Enter do not type over the selection
      {"3.2", 0, 3, 8, true, ""},
      {"3.2", 0, 3, 13, true, "3.2"},
  };
  for (const auto& c : cases) {
    QLineEdit box;
    box.setText(QString::fromUtf8(c.text));
    box.setSelection(c.start, c.length);
    const QString typed = QString(QChar(static_cast<char16_t>(c.key)));
    const auto qtKey = c.key == 8 ? Qt::Key_Backspace : c.key == 13 ? Qt::Key_Return : Qt::Key_unknown;
    QKeyEvent press(QEvent::KeyPress, qtKey, c.key == 22 ? Qt::ControlModifier : Qt::NoModifier, typed);
    const bool dropped = platform::DropNumericKey(box, press, "1.0");
    if (!dropped) QApplication::sendEvent(&box, &press);
    const std::string where = std::string("'") + c.text + "' selection " + std::to_string(c.start) + "," +
                              std::to_string(c.length) + " key " + std::to_string(c.key);
    EXPECT_EQ(!dropped, c.accepted) << where;
    EXPECT_EQ(box.text().toStdString(), c.after) << where;
  }
  // The selection counts in characters of the UTF-8 text, not in bytes.
  EXPECT_TRUE(platform::FilterNumericKey("あ", 1, 0, 1, "1.0", '.').accepted);
}

TEST(KeyFilter, CtrlASelectsTheWholeBox) {
  App();
  QLineEdit box;
  box.setText("0.6");
  box.setCursorPosition(0);
  // As the keyboard delivers it: the control character 1 as its text.
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  EXPECT_FALSE(platform::DropNumericKey(box, selectAll, "1.0"));
  QApplication::sendEvent(&box, &selectAll);
  EXPECT_EQ(box.selectedText(), QString("0.6"));
}
