/*
 * Checks that the platform's Qt setup shows the user Japanese: message box buttons, the input box,
 * the file and folder dialogs and a line edit's context menu, and that a combo box opens its list
 * below the box. Each fixture test first loads Qt's Japanese translation. A dialog is inspected
 * through a hook the platform calls just before running it (beforeMessageBox, beforeInputBox,
 * beforeExec): the hook starts a timer on the dialog that gathers its texts and then rejects the
 * dialog, so the modal call returns. Texts are compared as shown on screen, with mnemonics and
 * shortcuts removed, and any Latin word but "OK" counts as English.
 */
#include "platform/widgets/application_setup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/qt_prompter.h"
#include "tests/support/window_test.h"

namespace platform {
namespace {

class ApplicationSetupTest : public ::testing::Test {
 protected:
  // The application is made once for the whole suite, before any test builds a widget.
  static void SetUpTestSuite() { test_support::EnsureApplication(); }
  void SetUp() override {
    // Stopping here makes a missing translation fail with its cause, not with a list of English
    // texts in every later check.
    ASSERT_TRUE(LoadQtJapaneseTexts()) << "qtbase_ja.qm is missing: scripts/install-deps.sh installs it";
  }
};

// A text as the user reads it: without the keyboard mnemonic ("はい(&Y)" shows
// as "はい(Y)" with the Y underlined) and without the shortcut after a tab.
QString Shown(QString text) {
  // Keeps only what comes before the first tab, e.g. "コピー(&C)\tCtrl+C" becomes "コピー(&C)", and the
  // next line makes that "コピー".
  text = text.section(QLatin1Char('\t'), 0, 0);
  text.remove(QRegularExpression(QStringLiteral("\\(&[A-Za-z]\\)")));
  // A lone mnemonic such as "&Open" keeps its letters: "Open", which is then seen as English.
  text.remove(QLatin1Char('&'));
  return text;
}

// The Latin words of the texts, but "OK", which Japanese boxes show as it is.
QStringList EnglishIn(const QStringList& texts) {
  // Two letters at least, so a single stray Latin letter is not taken for a word.
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  QStringList found;
  for (const QString& text : texts) {
    for (const auto& m : word.globalMatch(Shown(text))) {
      // A text is added once for each such word, so a text with two English words shows up twice.
      if (m.captured() != QLatin1String("OK")) found << text;
    }
  }
  return found;
}

// Every text a dialog shows on its own: labels, buttons and their tips,
// actions, the column titles of its lists and what its lists say of the
// entries beyond their names (type, size, time).
QStringList TextsOf(QWidget* dialog) {
  QStringList texts;
  for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
  for (auto* button : dialog->findChildren<QAbstractButton*>()) texts << button->text() << button->toolTip();
  for (auto* action : dialog->findChildren<QAction*>()) texts << action->text();
  for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
    const QAbstractItemModel* model = view->model();
    if (model == nullptr) continue;
    for (int c = 0; c < model->columnCount(); ++c) texts << model->headerData(c, Qt::Horizontal).toString();
    // Rows are those under the view's root, i.e. the entries of the folder the dialog shows;
    // column 0, the entry's own name, is skipped.
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
      for (int c = 1; c < model->columnCount(view->rootIndex()); ++c) {
        texts << model->index(r, c, view->rootIndex()).data().toString();
      }
    }
  }
  // Empty labels and missing tooltips are dropped, so the count checked later counts only real
  // texts.
  texts.removeAll(QString());
  return texts;
}

// Runs `then` on the dialog once its file list shows the folder's entries.
void WhenListed(QFileDialog* dialog, int entries, std::function<void()> then, int tries = 300) {
  // Polls every 10 ms, since the list fills only after the dialog is shown; after 300 tries (about
  // 3 s) `then` runs anyway, so the dialog is always closed and the test cannot hang.
  QTimer::singleShot(10, dialog, [=] {
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    const bool listed =
        view != nullptr && view->model() != nullptr && view->model()->rowCount(view->rootIndex()) >= entries;
    if (listed || tries == 0) {
      then();
    } else {
      WhenListed(dialog, entries, then, tries - 1);
    }
  });
}

// The texts of the file dialog `open` runs, once it lists `entries` entries.
QStringList FileDialogTexts(int entries, const std::function<void(QtFileDialogs&)>& open) {
  QtFileDialogs dialogs;
  QStringList texts;
  dialogs.beforeExec = [&](QFileDialog* dialog) {
    // `texts` is captured by reference: it is still alive, because `open` runs the dialog modally
    // and returns only after this reject.
    WhenListed(dialog, entries, [&, dialog] {
      texts = TextsOf(dialog);
      dialog->reject();
    });
  };
  // Returns only once the dialog is closed; if the dialog never ran, `texts` stays empty.
  open(dialogs);
  return texts;
}

TEST_F(ApplicationSetupTest, BoxButtonsReadInJapanese) {
  using QB = QMessageBox;
  struct Case {
    MsgButtons buttons;
    std::vector<std::pair<QB::StandardButton, const char*>> shown;
  };
  const Case cases[] = {
      {MsgButtons::YesNo, {{QB::Yes, "はい"}, {QB::No, "いいえ"}}},
      {MsgButtons::YesNoCancel, {{QB::Yes, "はい"}, {QB::No, "いいえ"}, {QB::Cancel, "キャンセル"}}},
      {MsgButtons::OKCancel, {{QB::Ok, "OK"}, {QB::Cancel, "キャンセル"}}},
      {MsgButtons::RetryCancel, {{QB::Retry, "再試行"}, {QB::Cancel, "キャンセル"}}},
      {MsgButtons::AbortRetryIgnore, {{QB::Abort, "中止"}, {QB::Retry, "再試行"}, {QB::Ignore, "無視"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    QtPrompter prompter;
    std::vector<std::pair<QB::StandardButton, QString>> seen;
    prompter.beforeMessageBox = [&](QMessageBox* box) {
      // A zero timer fires once the box's own event loop runs, i.e. while it is shown; the box as
      // context drops the timer should the box go first.
      QTimer::singleShot(0, box, [&, box] {
        for (const auto& [button, text] : c.shown) {
          ASSERT_NE(box->button(button), nullptr);
          seen.emplace_back(button, Shown(box->button(button)->text()));
        }
        // Rejecting ends the modal box, so MsgBox below returns.
        box->reject();
      });
    };
    prompter.MsgBox("保存しますか？", c.buttons, MsgIcon::Question, "確認");
    // Fewer entries than the case lists means a button was missing from the box.
    ASSERT_EQ(seen.size(), c.shown.size());
    for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k].second, QString::fromUtf8(c.shown[k].second));
  }
}

TEST_F(ApplicationSetupTest, DialogsAndTextBoxMenusShowNoEnglish) {
  struct Case {
    const char* what;
    std::function<QStringList()> texts;
  };
  test_support::TempFolder temp;
  // The top folder gets one subfolder and one .txt file, so the file dialog (filter *.txt) waits
  // for 2 entries and the folder dialog for 1; the csv in the subfolder is not listed at the top.
  std::filesystem::create_directories(temp.Path() / "初期状態");
  std::ofstream(temp.Path() / "条件.txt") << "x";
  std::ofstream(temp.Path() / "初期状態" / "建物.csv") << "x";
  const Case cases[] = {
      {"input box",
       [] {
         QtPrompter prompter;
         QStringList texts;
         prompter.beforeInputBox = [&](QInputDialog* dialog) {
           QTimer::singleShot(0, dialog, [&, dialog] {
             texts = TextsOf(dialog);
             dialog->reject();
           });
         };
         prompter.InputBox("状態名", "保存", "");
         return texts;
       }},
      {"file dialog",
       [&temp] {
         return FileDialogTexts(2, [&temp](QtFileDialogs& dialogs) {
           dialogs.OpenFile(OpenFileRequest{"条件ファイルを開く", "条件ファイル|*.txt", temp.Path(), true});
         });
       }},
      {"folder dialog",
       [&temp] {
         return FileDialogTexts(1, [&temp](QtFileDialogs& dialogs) { dialogs.PickFolder("保存先", temp.Path()); });
       }},
      {"text box menu",
       [] {
         QLineEdit edit;
         // The menu is the caller's to delete; the unique_ptr does that.
         std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
         QStringList texts;
         for (QAction* action : menu->actions()) texts << action->text();
         texts.removeAll(QString());
         return texts;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList texts = c.texts();
    // At least two texts, so a list that was never gathered, being empty, fails instead of passing
    // for having no English.
    EXPECT_GE(texts.size(), 2);
    EXPECT_EQ(EnglishIn(texts), QStringList()) << texts.join(QLatin1String(" | ")).toStdString();
  }
}

TEST_F(ApplicationSetupTest, DropDownListsOpenBelowTheirBox) {
  QWidget window;
  window.setGeometry(100, 250, 200, 60);
  auto* combo = new QComboBox(&window);
  combo->setGeometry(10, 10, 120, 24);
  for (int k = 0; k < 12; ++k) combo->addItem(QString::number(k * 10));
  window.show();
  // The entries the list opened with at the top, in the middle and at the end.
  for (int current : {0, 6, 11}) {
    // With the first, a middle or the last entry current, the list must still start below the box,
    // not be placed over it around the current entry.
    SCOPED_TRACE(current);
    combo->setCurrentIndex(current);
    combo->showPopup();
    // The popup is the list's own window; its geometry is global, as is the box's bottom line it
    // is compared with.
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(popup->isVisible());
    // Qt lays the list's top edge on the box's bottom line.
    EXPECT_GE(popup->geometry().top(), combo->mapToGlobal(combo->rect().bottomLeft()).y());
    combo->hidePopup();
  }
}

}  // namespace
}  // namespace platform
