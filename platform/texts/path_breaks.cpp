#include "platform/texts/path_breaks.h"

namespace platform {

namespace {

constexpr QChar kBreakAllowed = QChar(0x200B);    // zero-width space
constexpr QChar kBreakForbidden = QChar(0x2060);  // word joiner
constexpr QChar kSeparator = u'/';
constexpr QChar kBlank = u' ';
constexpr QChar kFixedBlank = QChar(0x00A0);  // no-break space
// A folder or file name longer than this many characters may break after
// each such stretch of it, so that no name runs past a box's edge.
constexpr qsizetype kLongestUnbroken = 40;

// The brackets and quotes a path may be set in; the closing one at the same
// place as its opening one.
const QString& Openings() {
  static const QString kOpenings = QStringLiteral("「『（(【［[\"'“‘");
  return kOpenings;
}
const QString& Closings() {
  static const QString kClosings = QStringLiteral("」』）)】］]\"'”’");
  return kClosings;
}
// Of those, the brackets proper (a quote both opens and closes).
constexpr qsizetype kBrackets = 7;

// The signs after which a "/" starts a path: a colon, an equals sign, an
// opening bracket or quote.
bool StartsPathAfter(QChar c) { return c.isSpace() || QStringLiteral(":：=＝").contains(c) || Openings().contains(c); }

bool IsLineEnd(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

// Signs that end a sentence or start a new part of it: a blank before them is
// the message's, not a folder name's.
bool EndsNameRun(QChar c) { return QStringLiteral("、。，．！？：；:=＝「」『』（）【】［］").contains(c); }

// Whether the plain blank at `k`, inside a path that is not set in brackets,
// belongs to it: a folder name may hold blanks ("My Data"), so the path goes
// on when a further "/" follows on the same line before any other kind of
// blank, any punctuation mark or bracket of the message, or a new path.
bool BlankInPath(const QString& text, qsizetype k) {
  if (k + 1 < text.size() && text[k + 1] == kSeparator) return false;  // a new path starts there
  for (qsizetype j = k + 1; j < text.size(); ++j) {
    const QChar c = text[j];
    if (c == kSeparator) return true;
    if ((c.isSpace() && c != kBlank) || EndsNameRun(c)) return false;
  }
  return false;
}

// Where the path that starts with the "/" at `start` ends (one past its last
// character). A path set in brackets or quotes ends at the closing one on the
// same line, blanks and all ("「/home/My Data/a.csv」"); any other path at the
// line's end, at a blank it cannot hold there (BlankInPath), or at a closing
// bracket it did not open ("（/tmp/a (1).csv）").
qsizetype PathEnd(const QString& text, qsizetype start) {
  const qsizetype opening = start > 0 ? Openings().indexOf(text[start - 1]) : -1;
  if (opening >= 0) {
    const QChar open = Openings()[opening];
    const QChar close = Closings()[opening];
    int depth = 0;
    for (qsizetype j = start; j < text.size() && !IsLineEnd(text[j]); ++j) {
      if (text[j] == close) {
        if (depth == 0) return j;
        --depth;
      } else if (text[j] == open) {
        ++depth;
      }
    }
  }
  int depth = 0;
  for (qsizetype j = start; j < text.size(); ++j) {
    const QChar c = text[j];
    if (c.isSpace() && (c != kBlank || !BlankInPath(text, j))) return j;
    const qsizetype open = Openings().indexOf(c);
    const qsizetype close = Closings().indexOf(c);
    if (open >= 0 && open < kBrackets) {
      ++depth;
    } else if (close >= 0 && close < kBrackets) {
      if (depth == 0) return j;
      --depth;
    }
  }
  return text.size();
}

}  // namespace

QString BreakPathsAtSeparators(const QString& text) {
  QString shown;
  shown.reserve(text.size() * 2);
  for (qsizetype k = 0; k < text.size();) {
    const bool starts = text[k] == kSeparator && (k == 0 || StartsPathAfter(text[k - 1]));
    if (!starts) {
      shown += text[k++];
      continue;
    }
    qsizetype end = PathEnd(text, k);
    // Blanks before a closing bracket are the message's.
    while (end > k + 1 && text[end - 1].isSpace()) --end;
    qsizetype unbroken = 0;
    for (qsizetype j = k; j < end; ++j) {
      const QChar c = text[j];
      // A blank inside a path is shown as a no-break space: the text layout
      // breaks at a plain blank whatever marks stand around it.
      shown += c == kBlank ? kFixedBlank : c;
      unbroken = c == kSeparator ? 0 : unbroken + 1;
      const bool mayBreak = c == kSeparator || (unbroken >= kLongestUnbroken && !c.isHighSurrogate());
      if (mayBreak) unbroken = 0;
      if (j + 1 < end) shown += mayBreak ? kBreakAllowed : kBreakForbidden;
    }
    k = end;
  }
  return shown;
}

bool HasBreakMarks(const QString& text) { return text.contains(kBreakAllowed) || text.contains(kBreakForbidden); }

QString WithoutBreakMarks(QString text) {
  // A blank of a path, or one the phrase rule keeps from breaking, is shown as
  // a no-break space with a mark on each side; a no-break space of the message
  // itself never has one on both (it ends a path, and the phrase rule marks
  // nothing beside a blank of its own).
  const auto isMark = [](QChar c) { return c == kBreakAllowed || c == kBreakForbidden; };
  QString given;
  given.reserve(text.size());
  for (qsizetype k = 0; k < text.size(); ++k) {
    const QChar c = text[k];
    if (isMark(c)) continue;
    const bool marked = k > 0 && k + 1 < text.size() && isMark(text[k - 1]) && isMark(text[k + 1]);
    given += c == kFixedBlank && marked ? kBlank : c;
  }
  return given;
}

}  // namespace platform
