#include "platform/widgets/qt_prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include "platform/path_breaks.h"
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

// The text without the invisible marks that steer its line breaks.
QString WithoutMarks(QString text) {
  text.remove(QChar(0x200B));
  text.remove(QChar(0x2060));
  return text;
}

// The lines `text` wraps into at `width` pixels in `font`, as a word-wrapping
// label breaks them, without the marks.
QStringList Lines(const QString& text, const QFont& font, int width) {
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << WithoutMarks(paragraph.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
  }
  return lines;
}

// The places where `lines` break inside `path`, as the text before each break.
QStringList BreaksInside(const QStringList& lines, const QString& path) {
  const QString joined = lines.join(QString());
  const qsizetype start = joined.indexOf(path);
  QStringList breaks;
  qsizetype at = 0;
  for (const QString& line : lines) {
    at += line.size();
    if (at > start && at < start + path.size()) breaks << joined.mid(start, at - start);
  }
  return breaks;
}

const QString kLongPath = QString::fromUtf8(
    "/home/planner/防災計画/Data/中央区三丁目地区/初期状態からの変更その二/延焼シミュレーション結果/"
    "データ作成状況.csv");

TEST_F(QtPrompterTest, PathsBreakOnlyAfterSeparators) {
  const QString path = kLongPath;
  const QStringList pathTexts = {
      QString::fromUtf8("　ファイルパス:\n　") + path,
      QString::fromUtf8("保存先：") + path + QString::fromUtf8("　を使います"),
      QString::fromUtf8("「") + path + QString::fromUtf8("」が見つかりません"),
      path,
  };
  const QFont font = QApplication::font();
  for (const QString& text : pathTexts) {
    SCOPED_TRACE(text.toStdString());
    const QString shown = BreakPathsAtSeparators(text);
    EXPECT_EQ(WithoutMarks(shown), text);
    for (int width : {150, 260, 400}) {
      SCOPED_TRACE(width);
      const QStringList breaks = BreaksInside(Lines(shown, font, width), path);
      EXPECT_FALSE(breaks.isEmpty()) << "the path should not fit on one line";
      for (const QString& before : breaks) EXPECT_TRUE(before.endsWith(QLatin1Char('/'))) << before.toStdString();
    }
  }
  // A slash that does not start a word, and texts without one, are left as they are.
  for (const char* text : {"建物/ブロック数が合いません", "1/2 の縮尺", "建物データを保存しますか？"}) {
    EXPECT_EQ(BreakPathsAtSeparators(QString::fromUtf8(text)), QString::fromUtf8(text));
  }
}

TEST_F(QtPrompterTest, ABoxBreaksItsPathAtSeparatorsAndCopiesTheTextAsGiven) {
  const std::string text = "　結果ファイルに書き込めません！　\r\n　" + kLongPath.toStdString();
  const QString given = QString::fromUtf8("　結果ファイルに書き込めません！　\n　") + kLongPath;
  QtPrompter prompter;
  QStringList lines;
  QString copied;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    QTimer::singleShot(0, box, [&, box] {
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(label->wordWrap());
      lines = Lines(label->text(), label->font(), label->contentsRect().width());
      // Selected with the mouse and copied, as a user takes the path to look for the file.
      ASSERT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
      label->setSelection(0, static_cast<int>(label->text().size()));
      QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
      QApplication::sendEvent(label, &copy);
      copied = QGuiApplication::clipboard()->text();
      box->button(QMessageBox::Ok)->click();
    });
  };
  prompter.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "");
  const QStringList breaks = BreaksInside(lines, kLongPath);
  EXPECT_FALSE(breaks.isEmpty()) << lines.join(QLatin1Char('|')).toStdString();
  for (const QString& before : breaks) EXPECT_TRUE(before.endsWith(QLatin1Char('/'))) << before.toStdString();
  EXPECT_EQ(copied, given);
}

}  // namespace
}  // namespace platform
