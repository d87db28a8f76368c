#include "platform/texts/path_breaks.h"

namespace platform {

namespace {

constexpr QChar kBreakAllowed = QChar(0x200B);    // zero-width space
constexpr QChar kBreakForbidden = QChar(0x2060);  // word joiner
constexpr QChar kSeparator = u'/';
constexpr QChar kBlank = u' ';
constexpr QChar kFixedBlank = QChar(0x00A0);  // no-break space

// Whether the blank at `k`, inside a path, belongs to it: a folder name may
// hold blanks ("My Data"), so the path goes on when a separator follows on
// the same line before any other kind of blank (an ideographic space, a tab,
// the line's end).
bool BlankInPath(const QString& text, qsizetype k) {
  for (qsizetype j = k + 1; j < text.size(); ++j) {
    const QChar c = text[j];
    if (c == kSeparator) return true;
    if (c.isSpace() && c != kBlank) return false;
  }
  return false;
}

}  // namespace

QString BreakPathsAtSeparators(const QString& text) {
  static const QString kBeforePath = QStringLiteral(":：=＝\"'(（「『");
  QString shown;
  shown.reserve(text.size() * 2);
  bool inPath = false;
  for (qsizetype k = 0; k < text.size(); ++k) {
    const QChar c = text[k];
    if (c.isSpace()) {
      inPath = inPath && c == kBlank && BlankInPath(text, k);
    } else if (!inPath && c == kSeparator && (k == 0 || text[k - 1].isSpace() || kBeforePath.contains(text[k - 1]))) {
      inPath = true;
    }
    // A blank inside a path is shown as a no-break space: the text layout
    // breaks at a plain blank whatever marks stand around it.
    shown += inPath && c == kBlank ? kFixedBlank : c;
    if (!inPath || k + 1 == text.size()) continue;
    const QChar next = text[k + 1];
    const bool nextInPath = !next.isSpace() || (next == kBlank && BlankInPath(text, k + 1));
    if (nextInPath) shown += c == kSeparator ? kBreakAllowed : kBreakForbidden;
  }
  return shown;
}

bool HasBreakMarks(const QString& text) { return text.contains(kBreakAllowed) || text.contains(kBreakForbidden); }

QString WithoutBreakMarks(QString text) {
  // A blank of a path stands between two word joiners; a no-break space of the
  // message itself never does, as it ends a path.
  static const QString kPathBlank = QString(kBreakForbidden) + kFixedBlank + kBreakForbidden;
  text.replace(kPathBlank, QString(kBlank) + kBreakForbidden);
  text.remove(kBreakAllowed);
  text.remove(kBreakForbidden);
  return text;
}

}  // namespace platform
