/*
 * Tests that QtFileDialogs opens a file or folder dialog with the request's title, filters and
 * starting folder, and returns the chosen path, or nothing when the dialog is cancelled. Each test
 * sets beforeExec to reach the dialog before its modal loop starts. From there it schedules timers
 * parented to the dialog. One fails the test and rejects the dialog after ten seconds. Others poll
 * every 10 ms until the folder is listed or the columns fit, then read or drive the dialog.
 */
#include "platform/widgets/qt_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/texts/qt_text.h"
#include "tests/support/window_test.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class QtFileDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::EnsureApplication(); }
  void SetUp() override {
    fs::create_directories(dir_ / "初期状態");
    // Under the *.txt filter only the .txt file and the folder should be listed; a.csv and 背景.jpg
    // are there to be hidden.
    for (const char* name : {"シミュレーション条件.txt", "a.csv", "背景.jpg"}) std::ofstream(dir_ / name) << "x";
  }

  test_support::TempFolder temp_;
  // Initialised from temp_, so it relies on temp_ being declared first.
  const fs::path dir_ = temp_.Path();
};

// A dialog the test failed to close is rejected after a while, so the test
// fails instead of hanging.
void CloseLater(QFileDialog* dialog) {
  // The timer is parented to the dialog, so once the dialog is destroyed this lambda is never run.
  QTimer::singleShot(10000, dialog, [dialog] {
    ADD_FAILURE() << "dialog still open";
    dialog->reject();
  });
}

// Runs `then` once the dialog's file model has listed the folder.
void WhenListed(QFileDialog* dialog, std::function<void(QStringList)> then, int tries = 200) {
  // Up to 200 retries of 10 ms, about two seconds; after that `then` gets whatever was found,
  // possibly an empty list.
  QTimer::singleShot(10, dialog, [dialog, then, tries] {
    auto* model = dialog->findChild<QFileSystemModel*>();
    auto* view = dialog->findChild<QAbstractItemView*>("listView");
    QStringList names;
    if (model != nullptr && view != nullptr && view->model() != nullptr) {
      // Only the rows under the view's root index are read, that is the folder on show, not
      // everything the model has loaded.
      const QModelIndex root = view->rootIndex();
      for (int r = 0; r < view->model()->rowCount(root); ++r) {
        names << view->model()->index(r, 0, root).data().toString();
      }
    }
    if (names.isEmpty() && tries > 0) {
      WhenListed(dialog, then, tries - 1);
    } else {
      then(names);
    }
  });
}

TEST_F(QtFileDialogsTest, OpenFileListsTheFilteredFolderAndReportsCancel) {
  QtFileDialogs dialogs;
  QStringList listed;
  QString title;
  QStringList filters;
  dialogs.beforeExec = [&](QFileDialog* dialog) {
    CloseLater(dialog);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    WhenListed(dialog, [&, dialog](QStringList names) {
      listed = names;
      dialog->reject();
    });
  };
  // The filter string alternates a name and its patterns, split by "|"; the dialog is expected to
  // show each pair as "name (patterns)".
  OpenFileRequest request{"条件ファイルを開く", "条件ファイル|*.txt|すべて|*.*", dir_, true};
  EXPECT_EQ(dialogs.OpenFile(request), std::nullopt);
  EXPECT_EQ(title, QString::fromUtf8("条件ファイルを開く"));
  EXPECT_EQ(filters, (QStringList{QString::fromUtf8("条件ファイル (*.txt)"), QString::fromUtf8("すべて (*.*)")}));
  listed.sort();
  EXPECT_EQ(listed, (QStringList{QString::fromUtf8("シミュレーション条件.txt"), QString::fromUtf8("初期状態")}));
}

TEST_F(QtFileDialogsTest, OpenFileReturnsTheChosenFile) {
  QtFileDialogs dialogs;
  dialogs.beforeExec = [&](QFileDialog* dialog) {
    CloseLater(dialog);
    WhenListed(dialog, [dialog](QStringList) {
      // Typed as a user would.
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromUtf8("背景.jpg"));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    });
  };
  const auto chosen = dialogs.OpenFile(OpenFileRequest{"背景画像", "画像|*.jpg;*.png", dir_, true});
  ASSERT_TRUE(chosen.has_value());
  // Compared canonically, because the returned path may spell the same file differently from dir_,
  // for instance through a symlink.
  EXPECT_EQ(fs::canonical(*chosen), fs::canonical(dir_ / "背景.jpg"));
}

// The texts of the detail columns (size, type, date) that do not fit their
// column in `view`, as "column: text".
QStringList CutTexts(const QTreeView& view) {
  QStringList cut;
  const QModelIndex root = view.rootIndex();
  for (int row = 0; row < view.model()->rowCount(root); ++row) {
    for (int column = 1; column <= 3; ++column) {
      const QString text = view.model()->index(row, column, root).data().toString();
      // The comparison is >=, so a text exactly as wide as its column still counts as cut.
      if (view.fontMetrics().horizontalAdvance(text) >= view.header()->sectionSize(column))
        cut << QString::number(column) + QStringLiteral(": ") + text;
    }
  }
  return cut;
}

// Runs `then` with the cut texts once none is left, or after a while with those left.
void WhenFitted(QFileDialog* dialog, std::function<void(QStringList)> then, int tries = 200) {
  QTimer::singleShot(10, dialog, [dialog, then, tries] {
    auto* view = dialog->findChild<QTreeView*>("treeView");
    // Before any rows appear, this reports "nothing listed", which keeps the polling going and
    // explains the failure if time runs out.
    const bool listed = view != nullptr && view->model()->rowCount(view->rootIndex()) > 0;
    const QStringList cut = listed ? CutTexts(*view) : QStringList{QStringLiteral("nothing listed")};
    if (!cut.isEmpty() && tries > 0) {
      WhenFitted(dialog, then, tries - 1);
    } else {
      then(cut);
    }
  });
}

// Qt sizes the size, type and date columns for English; in Japanese they
// were cut off. However narrow they were left, they grow to their texts.
TEST_F(QtFileDialogsTest, TheDetailColumnsShowTheirTextsWhole) {
  QtFileDialogs dialogs;
  // Starts non-empty, so a dialog that never reaches the callback fails the final check.
  QStringList cut{QStringLiteral("not shown")};
  dialogs.beforeExec = [&](QFileDialog* dialog) {
    CloseLater(dialog);
    dialog->setViewMode(QFileDialog::Detail);
    auto* view = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // With each column shrunk to 8 pixels, the texts can only become whole if the dialog widens
    // the columns itself.
    for (int column = 1; column <= 3; ++column) view->header()->resizeSection(column, 8);
    WhenFitted(dialog, [&, dialog](QStringList left) {
      cut = left;
      dialog->reject();
    });
  };
  EXPECT_EQ(dialogs.OpenFile(OpenFileRequest{"開く", "すべて|*.*", dir_, true}), std::nullopt);
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(QtFileDialogsTest, PickFolderReturnsTheFolderOrNothing) {
  QtFileDialogs dialogs;
  dialogs.beforeExec = [&](QFileDialog* dialog) {
    CloseLater(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // A zero-delay timer fires only once exec's loop runs, so the folder is set on the dialog
    // while it is shown.
    QTimer::singleShot(0, dialog, [this, dialog] {
      dialog->setDirectory(PathToQString(dir_ / "初期状態"));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    });
  };
  const auto chosen = dialogs.PickFolder("保存先", dir_);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(fs::canonical(*chosen), fs::canonical(dir_ / "初期状態"));

  // This dialog rejects itself at once, so no CloseLater safeguard is needed.
  dialogs.beforeExec = [](QFileDialog* dialog) { QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); }); };
  EXPECT_EQ(dialogs.PickFolder("保存先", dir_), std::nullopt);
}

}  // namespace
}  // namespace platform
