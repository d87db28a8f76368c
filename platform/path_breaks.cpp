/*
 * Inserts invisible marks into paths within text so a line may wrap only after a slash. A path
 * starts at a slash found at the start, after a space or after one of kBeforePath's characters,
 * and ends at the next space. A zero-width space follows each slash and a word joiner follows
 * every other character of the path.
 */
#include "platform/path_breaks.h"

namespace platform {

namespace {

constexpr QChar kBreakAllowed = QChar(0x200B);    // zero-width space
constexpr QChar kBreakForbidden = QChar(0x2060);  // word joiner

}  // namespace

QString BreakPathsAtSeparators(const QString& text) {
  constexpr QChar kSeparator = u'/';
  static const QString kBeforePath = QStringLiteral(":：=＝\"'(（「『");
  QString shown;
  shown.reserve(text.size() * 2);
  bool inPath = false;
  for (qsizetype k = 0; k < text.size(); ++k) {
    const QChar c = text[k];
    if (c.isSpace()) {
      inPath = false;
    } else if (!inPath && c == kSeparator && (k == 0 || text[k - 1].isSpace() || kBeforePath.contains(text[k - 1]))) {
      inPath = true;
    }
    shown += c;
    const bool last = k + 1 == text.size() || text[k + 1].isSpace();
    // There is no mark after a path's last character: " /a/b" becomes " /", zero-width space, "a",
    // word joiner, "/", zero-width space, "b".
    if (inPath && !last) shown += c == kSeparator ? kBreakAllowed : kBreakForbidden;
  }
  return shown;
}

bool HasBreakMarks(const QString& text) { return text.contains(kBreakAllowed) || text.contains(kBreakForbidden); }

QString WithoutBreakMarks(QString text) {
  text.remove(kBreakAllowed);
  text.remove(kBreakForbidden);
  return text;
}

}  // namespace platform
