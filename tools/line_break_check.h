// Where the wrapped texts of the windows and message boxes break their lines,
// checked as a reader would: a line breaks between words (after a particle,
// a punctuation mark or a closing bracket, before an opening bracket, at a
// blank, after a path's "/"), never inside one ("初期状 / 態", "やり / 直して")
// unless it is 40 characters or longer, and every line
// fits the label: no text is cut off. Used by the window tools on every window they save and by
// the tests of the wrapped texts.
#pragma once

#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/texts/path_breaks.h"
#include "platform/texts/phrase_breaks.h"

namespace tools {

namespace line_break_check {

inline bool IsMark(QChar c) { return c == QChar(0x200B) || c == QChar(0x2060); }

enum class Script { Blank, Hiragana, Word, Opening, Closing, Separator };

inline Script ScriptOf(QChar c) {
  const char16_t u = c.unicode();
  if (c.isSpace()) return Script::Blank;
  if (u >= 0x3041 && u <= 0x309F) return Script::Hiragana;
  if (c == u'/') return Script::Separator;
  if (QStringLiteral("（「『【〔［｛〈《([{“‘").contains(c)) return Script::Opening;
  if (QStringLiteral("、。，．！？）」』】〕］｝〉》・：；)]}!?”’").contains(c)) return Script::Closing;
  return Script::Word;  // kanji, katakana, Latin letters, digits, other signs
}

}  // namespace line_break_check

// Whether a line that ends with `a` and a line that starts with `b` split a
// word: a word of kanji, katakana, Latin letters or digits, a run of
// hiragana, a word and the ending or particle after it, a bracket and its
// content, a punctuation mark and what it follows.
inline bool BreaksInsideWord(QChar a, QChar b) {
  using line_break_check::Script;
  const Script sa = line_break_check::ScriptOf(a);
  const Script sb = line_break_check::ScriptOf(b);
  if (sa == Script::Blank || sb == Script::Blank || sa == Script::Separator) return false;
  if (sb == Script::Closing || sa == Script::Opening) return true;
  if (sa == Script::Closing || sb == Script::Opening) return false;
  return !(sa == Script::Hiragana && sb != Script::Hiragana);
}

// The lines of a laid-out paragraph, without the invisible marks.
inline QStringList LinesOf(const QTextLayout& layout, const QString& paragraph) {
  QStringList lines;
  for (int k = 0; k < layout.lineCount(); ++k) {
    const QTextLine line = layout.lineAt(k);
    lines << platform::WithoutBreakMarks(paragraph.mid(line.textStart(), line.textLength()));
  }
  return lines;
}

// Whether a line that ends with `before` and a line that starts with `after`
// split a compound verb whose first verb is written in kana or ends in a
// kana stem ("やり / 直して", "読み / 込む"): one word, though kana gives way to
// kanji inside it.
inline bool SplitsCompoundVerb(const QString& before, const QString& after) {
  static const QStringList kCompounds = {QStringLiteral("やり直"), QStringLiteral("し直"),   QStringLiteral("読み込"),
                                         QStringLiteral("書き込"), QStringLiteral("取り消"), QStringLiteral("入れ替"),
                                         QStringLiteral("置き換")};
  for (const QString& word : kCompounds) {
    for (qsizetype split = 1; split < word.size(); ++split) {
      if (before.endsWith(word.left(split)) && after.startsWith(word.mid(split))) return true;
    }
  }
  return false;
}

// How many characters `line` ends with that no break between words divides:
// a long name of letters or kanji, which may break inside itself.
inline qsizetype UnbrokenEnd(const QString& line) {
  qsizetype run = line.isEmpty() ? 0 : 1;
  while (run < line.size() && BreaksInsideWord(line[line.size() - run - 1], line[line.size() - run])) ++run;
  return run;
}

// What is wrong with the way `lines` (one paragraph's, in order) break: each
// break inside a word, shown as "…前 / 後…"; a word of 40 characters or more
// may break inside itself.
inline std::vector<std::string> BreakFaults(const QStringList& lines) {
  std::vector<std::string> faults;
  for (qsizetype k = 1; k < lines.size(); ++k) {
    const QString& before = lines[k - 1];
    const QString& after = lines[k];
    if (before.isEmpty() || after.isEmpty()) continue;
    const bool inside = BreaksInsideWord(before.back(), after.front()) && UnbrokenEnd(before) < 40;
    if (inside || SplitsCompoundVerb(before, after)) {
      faults.push_back(("…" + before.right(8) + " / " + after.left(8) + "…").toStdString());
    }
  }
  return faults;
}

// The faults of a word-wrapping label with plain text, laid out as the
// programs' style draws it (platform::BreakAtPhrases, at the label's width in
// its font): breaks inside a word, a line wider than the label, more lines
// than its height holds. Each fault names the label by its object name.
inline std::vector<std::string> LabelFaults(const QLabel& label) {
  std::vector<std::string> faults;
  const QString text = label.text();
  if (!label.wordWrap() || text.isEmpty() || label.textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
    return faults;
  }
  const QString name = label.objectName().isEmpty() ? QStringLiteral("(label)") : label.objectName();
  const QRect area = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
  const qreal width = area.width();
  qreal height = 0;
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  for (const QString& paragraph : platform::BreakAtPhrases(text).split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, label.font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      height += line.height();
      if (line.naturalTextWidth() > width + 0.5) {
        faults.push_back(name.toStdString() + ": wider than the label: " +
                         platform::WithoutBreakMarks(paragraph.mid(line.textStart(), line.textLength())).toStdString());
      }
    }
    layout.endLayout();
    for (const std::string& fault : BreakFaults(LinesOf(layout, paragraph))) {
      faults.push_back(name.toStdString() + ": " + fault);
    }
  }
  // Qt draws a line in full or, past the label's foot, cut off.
  if (height > area.height() + 0.5) {
    faults.push_back(name.toStdString() + ": " + std::to_string(static_cast<int>(height)) + " pixels of lines in " +
                     std::to_string(area.height()) + ": " + text.toStdString());
  }
  return faults;
}

// The faults of every word-wrapping label of `window` that is shown in it.
inline std::vector<std::string> WindowFaults(const QWidget& window) {
  std::vector<std::string> faults;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window)) continue;
    for (std::string& fault : LabelFaults(*label)) faults.push_back(std::move(fault));
  }
  return faults;
}

// A message box's text laid out as its label lays out rich text: at the
// label's width, in its font.
struct BoxLayout {
  std::vector<QStringList> paragraphs;  // the lines of each paragraph, without the marks
  std::vector<std::string> cut;         // what runs past the label or the box
};

inline BoxLayout LayOutBox(const QMessageBox& box) {
  BoxLayout laid;
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label == nullptr) {
    laid.cut.push_back("the box has no text label");
    return laid;
  }
  QTextDocument document;
  document.setDefaultFont(label->font());
  document.setDocumentMargin(0);
  QTextOption option = document.defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  document.setDefaultTextOption(option);
  document.setHtml(label->text());
  const QRect area = label->contentsRect();
  document.setTextWidth(area.width());
  const QSizeF size = document.size();  // lays the text out
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    laid.paragraphs.push_back(LinesOf(*layout, block.text()));
    for (int k = 0; k < layout->lineCount(); ++k) {
      const QTextLine line = layout->lineAt(k);
      // A line ends where the label's text area does; past it, Qt cuts it off.
      if (layout->position().x() + line.x() + line.naturalTextWidth() > area.width() + 0.5) {
        laid.cut.push_back(
            "wider than the box: " +
            platform::WithoutBreakMarks(block.text().mid(line.textStart(), line.textLength())).toStdString());
      }
    }
  }
  if (size.height() > area.height() + 0.5) {
    laid.cut.push_back(std::to_string(static_cast<int>(size.height())) + " pixels of lines in " +
                       std::to_string(area.height()));
  }
  // The label itself lies inside the box.
  const QRect shown = label->geometry();
  if (shown.left() < 0 || shown.top() < 0 || shown.right() >= box.width() || shown.bottom() >= box.height()) {
    laid.cut.push_back("the text's label runs past the box");
  }
  return laid;
}

// The lines of a message box's text, laid out as its label lays out rich
// text, one list per paragraph, without the marks.
inline std::vector<QStringList> BoxLines(const QMessageBox& box) { return LayOutBox(box).paragraphs; }

// What is wrong with a message box's text as it is shown: a break inside a
// word, a line wider than the box (cut off), more lines than the box holds.
inline std::vector<std::string> BoxFaults(const QMessageBox& box) {
  BoxLayout laid = LayOutBox(box);
  std::vector<std::string> faults = std::move(laid.cut);
  for (const QStringList& lines : laid.paragraphs) {
    for (std::string& fault : BreakFaults(lines)) faults.push_back(std::move(fault));
  }
  return faults;
}

}  // namespace tools
