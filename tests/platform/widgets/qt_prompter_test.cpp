#include "platform/widgets/qt_prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "tests/support/window_test.h"

namespace platform {
namespace {

class QtPrompterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::EnsureApplication(); }
};

// What the box showed, read while it was open.
struct Seen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QMessageBox::StandardButton> buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

TEST_F(QtPrompterTest, ShowsTitleIconButtonsAndTextAsGiven) {
  struct Case {
    MsgButtons buttons;
    MsgIcon icon;
    QMessageBox::Icon qtIcon;
    std::vector<QMessageBox::StandardButton> qtButtons;
    QMessageBox::StandardButton press;
    MsgResult answer;
  };
  using QB = QMessageBox;
  const Case cases[] = {
      {MsgButtons::OK, MsgIcon::Information, QB::Information, {QB::Ok}, QB::Ok, MsgResult::OK},
      {MsgButtons::OKCancel, MsgIcon::Question, QB::Question, {QB::Ok, QB::Cancel}, QB::Cancel, MsgResult::Cancel},
      {MsgButtons::YesNo, MsgIcon::Exclamation, QB::Warning, {QB::Yes, QB::No}, QB::No, MsgResult::No},
      {MsgButtons::YesNoCancel,
       MsgIcon::Question,
       QB::Question,
       {QB::Yes, QB::No, QB::Cancel},
       QB::Yes,
       MsgResult::Yes},
      {MsgButtons::AbortRetryIgnore,
       MsgIcon::Critical,
       QB::Critical,
       {QB::Abort, QB::Retry, QB::Ignore},
       QB::Ignore,
       MsgResult::Ignore},
      {MsgButtons::RetryCancel, MsgIcon::None, QB::NoIcon, {QB::Retry, QB::Cancel}, QB::Retry, MsgResult::Retry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    QtPrompter prompter;
    Seen seen;
    prompter.beforeMessageBox = [&](QMessageBox* box) {
      QTimer::singleShot(0, box, [&, box] {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(box->standardButton(b));
        seen.defaultButton = box->standardButton(box->defaultButton());
        ASSERT_TRUE(box->isVisible());
        box->button(c.press)->click();
      });
    };
    const MsgResult answer =
        prompter.MsgBox("建物データを保存しますか？\r\n　　（元ファイルは残ります）", c.buttons, c.icon, "確認");
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen.title, QString::fromUtf8("確認"));
    EXPECT_EQ(seen.text, QString::fromUtf8("建物データを保存しますか？\n　　（元ファイルは残ります）"));
    EXPECT_EQ(seen.icon, c.qtIcon);
    std::sort(seen.buttons.begin(), seen.buttons.end());
    auto want = c.qtButtons;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen.buttons, want);
    EXPECT_EQ(seen.defaultButton, c.qtButtons.front()) << "the first button is the default";
  }
}

TEST_F(QtPrompterTest, EmptyTitleShowsTheApplicationTitleAndTextIsPlain) {
  QtPrompter prompter;
  QString title;
  Qt::TextFormat format = Qt::AutoText;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    title = box->windowTitle();
    format = box->textFormat();
    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
  };
  EXPECT_EQ(prompter.MsgBox("<b>x</b>", MsgButtons::OK, MsgIcon::None, ""), MsgResult::OK);
  EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
  EXPECT_FALSE(title.isEmpty());
  EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(QtPrompterTest, EscapeAnswersCancelOrOK) {
  QtPrompter prompter;
  prompter.beforeMessageBox = [](QMessageBox* box) { QTimer::singleShot(0, box, [box] { box->reject(); }); };
  EXPECT_EQ(prompter.MsgBox("a", MsgButtons::YesNoCancel, MsgIcon::Question, "t"), MsgResult::Cancel);
  EXPECT_EQ(prompter.MsgBox("a", MsgButtons::OK, MsgIcon::None, "t"), MsgResult::OK);
}

TEST_F(QtPrompterTest, InputBoxReturnsTheTextOrNothingOnCancel) {
  QtPrompter prompter;
  QString label, title, preset;
  prompter.beforeInputBox = [&](QInputDialog* dialog) {
    QTimer::singleShot(0, dialog, [&, dialog] {
      label = dialog->labelText();
      title = dialog->windowTitle();
      preset = dialog->textValue();
      dialog->setTextValue(QString::fromUtf8("変更2"));
      dialog->accept();
    });
  };
  EXPECT_EQ(prompter.InputBox("状態名を入力してください", "保存", "変更1"), std::optional<std::string>("変更2"));
  EXPECT_EQ(label, QString::fromUtf8("状態名を入力してください"));
  EXPECT_EQ(title, QString::fromUtf8("保存"));
  EXPECT_EQ(preset, QString::fromUtf8("変更1"));

  prompter.beforeInputBox = [](QInputDialog* dialog) { QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); }); };
  EXPECT_EQ(prompter.InputBox("x", "y", "z"), std::nullopt);
}

}  // namespace
}  // namespace platform
