// The data program's open-file dialog of each kind, the folder picker, and a
// real (offscreen) Qt dialog listing the status file under its filter.
#include "step_frame/ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <memory>

#include "platform/files/files.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/qt_dialogs.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace store;
using namespace varmodata::step_ui;

namespace {

void App() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "step_frame_ui_tests";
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
  const test_support::TempFolder dir;
  platform::AtomicWriteFile(dir.Path() / "データ作成状況.csv", "x");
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

// The status filter's pattern is a name of non-ASCII characters
// ("データ作成状況.csv"): the dialog lists that file under it, and only that one.
TEST(FileDialogs, ARealDialogListsTheStatusFileUnderItsFilter) {
  const test_support::TempFolder dir;
  platform::AtomicWriteFile(dir.Path() / "データ作成状況.csv", "x");
  platform::AtomicWriteFile(dir.Path() / "建物＿形態.csv", "x");
  DataStore s;
  QStringList listed;
  QString filter;
  ListAndCancel(s, dir.Path(), listed, filter, true);
  EXPECT_EQ(listed, QStringList{QString::fromUtf8("データ作成状況.csv")});
}
