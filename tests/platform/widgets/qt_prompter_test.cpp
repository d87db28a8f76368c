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
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "platform/texts/path_breaks.h"
#include "platform/texts/phrase_breaks.h"
#include "tests/support/window_test.h"

namespace platform {
namespace {

class QtPrompterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::EnsureApplication(); }
};

// The text a box shows, as the user reads it (without the invisible marks
// that steer its line breaks).
QString ShownText(const QMessageBox& box) {
  QTextDocument document;
  document.setHtml(box.text());
  return WithoutBreakMarks(document.toPlainText());
}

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
        seen.text = ShownText(*box);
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

TEST_F(QtPrompterTest, EmptyTitleShowsTheApplicationTitleAndMarkupAsText) {
  QtPrompter prompter;
  QString title;
  QString text;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    title = box->windowTitle();
    text = ShownText(*box);
    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
  };
  // A name read from a file may look like markup: it is shown as it stands.
  EXPECT_EQ(prompter.MsgBox("<b>x</b> & <a href=\"y\">&amp;</a>", MsgButtons::OK, MsgIcon::None, ""), MsgResult::OK);
  EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
  EXPECT_FALSE(title.isEmpty());
  EXPECT_EQ(text, QString::fromUtf8("<b>x</b> & <a href=\"y\">&amp;</a>"));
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
      lines << WithoutBreakMarks(paragraph.mid(line.textStart(), line.textLength()));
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

// A folder whose name holds blanks, and the hidden working folder of a save in it.
const QString kBlankPath =
    QString::fromUtf8("/home/planner/My Data/防災 計画/SampleData/初期状態/.varmo-set-48213-7-9f3c2a");

TEST_F(QtPrompterTest, PathsBreakOnlyAfterSeparators) {
  const std::pair<QString, QString> pathTexts[] = {
      {QString::fromUtf8("　ファイルパス:\n　") + kLongPath, kLongPath},
      {QString::fromUtf8("保存先：") + kLongPath + QString::fromUtf8("　を使います"), kLongPath},
      {QString::fromUtf8("「") + kLongPath + QString::fromUtf8("」が見つかりません"), kLongPath},
      {kLongPath, kLongPath},
      {QString::fromUtf8("　フォルダパス（1 件）:\n　") + kBlankPath, kBlankPath},
      {QString::fromUtf8("「") + kBlankPath + QString::fromUtf8("」を開けません: No such file"), kBlankPath},
  };
  const QFont font = QApplication::font();
  for (const auto& [text, path] : pathTexts) {
    SCOPED_TRACE(text.toStdString());
    const QString shown = BreakPathsAtSeparators(text);
    EXPECT_EQ(WithoutBreakMarks(shown), text);
    EXPECT_EQ(WithoutMarks(shown).count(QLatin1Char(' ')), text.count(QLatin1Char(' ')) - path.count(QLatin1Char(' ')))
        << "the blanks between folder names are kept from breaking, the others not";
    for (int width : {80, 150, 260, 400}) {
      SCOPED_TRACE(width);
      const QStringList breaks = BreaksInside(Lines(shown, font, width), path);
      EXPECT_FALSE(breaks.isEmpty()) << "the path should not fit on one line";
      for (const QString& before : breaks) EXPECT_TRUE(before.endsWith(QLatin1Char('/'))) << before.toStdString();
    }
  }
  // A path ends at its closing bracket, and at a blank followed by the
  // message's own words: what follows is the message's, left as it is.
  const std::pair<QString, QString> endedPaths[] = {
      {QString::fromUtf8("ファイル「") + kBlankPath +
           QString::fromUtf8(
               "」: データ名「中央区」・状態名「初期状態」が、ファイルのあるフォルダ「Renamed/初期状態」と"
               "一致しません。"),
       kBlankPath},
      {QString::fromUtf8("「/tmp/a/b.csv 」が見つかりません (ほか/その他)"), QStringLiteral("/tmp/a/b.csv")},
      {QString::fromUtf8("（/tmp/x (1)/b.csv）を開けません"), QStringLiteral("/tmp/x (1)/b.csv")},
      {kLongPath + QString::fromUtf8(" を開けません（読み取り/書き込み）"), kLongPath},
      {QString::fromUtf8("保存先: /home/My Data/a.csv を使います: 続き/その他"), QStringLiteral("/home/My Data/a.csv")},
  };
  for (const auto& [text, path] : endedPaths) {
    SCOPED_TRACE(text.toStdString());
    const qsizetype at = text.indexOf(path);
    ASSERT_GE(at, 0);
    EXPECT_EQ(BreakPathsAtSeparators(text), text.left(at) + BreakPathsAtSeparators(path) + text.mid(at + path.size()));
    EXPECT_EQ(WithoutBreakMarks(BreakPathsAtSeparators(text)), text);
  }
  // A slash that does not start a word, and texts without one, are left as they are.
  for (const char* text : {"建物/ブロック数が合いません", "1/2 の縮尺", "建物データを保存しますか？"}) {
    EXPECT_EQ(BreakPathsAtSeparators(QString::fromUtf8(text)), QString::fromUtf8(text));
  }
}

// A line as a box's label lays it out: its text (without the marks) and where it starts.
struct ShownLine {
  QString text;
  qreal left = 0;
};

// The lines of a box's label, laid out as the label lays out its text.
std::vector<ShownLine> LabelLines(const QLabel& label) {
  QTextDocument document;
  document.setDefaultFont(label.font());
  document.setDocumentMargin(0);
  QTextOption option = document.defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  document.setDefaultTextOption(option);
  document.setHtml(label.text());
  document.setTextWidth(label.contentsRect().width());
  document.size();  // lays the text out
  std::vector<ShownLine> lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int k = 0; k < layout->lineCount(); ++k) {
      const QTextLine line = layout->lineAt(k);
      lines.push_back({WithoutBreakMarks(block.text().mid(line.textStart(), line.textLength())),
                       layout->position().x() + line.x()});
    }
  }
  return lines;
}

TEST_F(QtPrompterTest, ABoxBreaksItsPathAtSeparatorsKeepsItsMarginAndCopiesTheTextAsGiven) {
  for (const QString& path : {kLongPath, kBlankPath}) {
    SCOPED_TRACE(path.toStdString());
    const std::string text = "　結果ファイルに書き込めません！（3 件目）　\r\n　" + path.toStdString();
    const QString given = QString::fromUtf8("　結果ファイルに書き込めません！（3 件目）　\n　") + path;
    QtPrompter prompter;
    std::vector<ShownLine> lines;
    qreal margin = 0;
    QString copied;
    prompter.beforeMessageBox = [&](QMessageBox* box) {
      QTimer::singleShot(0, box, [&, box] {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->wordWrap());
        lines = LabelLines(*label);
        margin = label->fontMetrics().horizontalAdvance(QString::fromUtf8("　"));
        // Selected with the mouse and copied, as a user takes the path to look for the file.
        ASSERT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        QTextDocument shown;
        shown.setHtml(label->text());
        label->setSelection(0, shown.characterCount() - 1);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(label, &copy);
        copied = QGuiApplication::clipboard()->text();
        box->button(QMessageBox::Ok)->click();
      });
    };
    prompter.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "");
    QStringList texts;
    for (const ShownLine& line : lines) texts << line.text;
    const QStringList breaks = BreaksInside(texts, path);
    EXPECT_FALSE(breaks.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
    for (const QString& before : breaks) EXPECT_TRUE(before.endsWith(QLatin1Char('/'))) << before.toStdString();
    // The path's line starts after its margin; the lines it wraps onto keep it.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].left, 0);
    EXPECT_EQ(lines[1].left, 0);
    for (std::size_t k = 2; k < lines.size(); ++k) EXPECT_NEAR(lines[k].left, margin, 0.5) << k;
    EXPECT_EQ(copied, given);
  }
}

// A text's paths with blanks where the marks stand thickest: two in a row, one
// right after a "/", one at a 40-character break and one just after it; a
// blank the phrase rule keeps from breaking, and a no-break space of the text's
// own. Each comes back as given from the marked text, and from the box: the
// whole text copied, and its last line (the path) alone.
TEST_F(QtPrompterTest, ACopyOfABoxIsTheTextAsGivenBlanksAndAll) {
  const QString name39(39, QLatin1Char('n'));
  const QString paths[] = {
      QStringLiteral("/home/planner/My  Data/a.csv"),
      QStringLiteral("/home/planner/ Data/a.csv"),
      QStringLiteral("/tmp/") + name39 + QStringLiteral(" x/a.csv"),
      QStringLiteral("/tmp/") + name39 + QStringLiteral("n y/a.csv"),
  };
  QStringList texts;
  for (const QString& path : paths) texts << QString::fromUtf8("保存できません！\n鍵ファイルパス:\n") + path;
  texts << QString::fromUtf8("作成場所を任意に指定  をクリックし、6\u00A0件のファイルを選びます。\n/tmp/My Data/a.csv");
  for (const QString& given : texts) {
    SCOPED_TRACE(given.toStdString());
    EXPECT_EQ(WithoutBreakMarks(BreakAtPhrases(given)), given);
    EXPECT_EQ(WithoutBreakMarks(BreakPathsAtSeparators(given)), given);
    const QString path = given.mid(given.lastIndexOf(QLatin1Char('\n')) + 1);
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(whole ? "the whole text" : "the last line");
      QtPrompter prompter;
      QString copied;
      prompter.beforeMessageBox = [&](QMessageBox* box) {
        QTimer::singleShot(0, box, [&, box] {
          auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
          ASSERT_NE(label, nullptr);
          QTextDocument shown;
          shown.setHtml(label->text());
          const int end = shown.characterCount() - 1;
          const int start = whole ? 0 : static_cast<int>(shown.toPlainText().lastIndexOf(QLatin1Char('\n'))) + 1;
          label->setSelection(start, end - start);
          QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
          QApplication::sendEvent(label, &copy);
          copied = QGuiApplication::clipboard()->text();
          box->button(QMessageBox::Ok)->click();
        });
      };
      prompter.MsgBox(given.toStdString(), MsgButtons::OK, MsgIcon::Exclamation, "");
      EXPECT_EQ(copied, whole ? given : path);
    }
  }
}

// A run with no place to break (a long name of Latin letters or of kanji,
// outside a path or inside one) may break after every 40 characters, so that
// it never runs past a box's edge; a text without such a run gets no such break.
TEST_F(QtPrompterTest, ALongUnbrokenRunBreaksAfterEvery40Characters) {
  const QString letters(200, QLatin1Char('n'));
  QString kanji;
  for (int k = 0; k < 80; ++k) kanji += QString::fromUtf8(k % 2 == 0 ? "町" : "区");
  const QString frame = QString::fromUtf8("フォルダ「%1/初期状態」と一致しません。");
  const QFont font = QApplication::font();
  for (const QString& name : {letters, kanji}) {
    SCOPED_TRACE(name.toStdString());
    const QString text = frame.arg(name);
    const QString shown = BreakAtPhrases(text);
    EXPECT_EQ(WithoutBreakMarks(shown), text);
    // Wide enough for 42 of the name's characters, and far narrower than the whole name.
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(name.left(42));
    const QStringList lines = Lines(shown, font, width);
    EXPECT_GE(lines.size(), 3);
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
  }
  // Long sentences have their phrase breaks, and get no other.
  const QString sentences = QString::fromUtf8(
      "建物データの読み込み中に問題が見つかりました。建物番号と座標の数が合わないため、この状態のデータは開けません。"
      "データ作成プログラムで建物の形態を作り直してから、もう一度開いて下さい。");
  EXPECT_FALSE(BreakAtPhrases(sentences).contains(QChar(0x200B)));
}

}  // namespace
}  // namespace platform
