#include "platform/texts/phrase_breaks.h"

#include <vector>

#include "platform/texts/path_breaks.h"

namespace platform {

namespace {

constexpr QChar kBreakAllowed = QChar(0x200B);    // zero-width space
constexpr QChar kBreakForbidden = QChar(0x2060);  // word joiner
constexpr QChar kFixedBlank = QChar(0x00A0);      // no-break space

enum class Kind { Blank, Hiragana, Katakana, Kanji, Opening, Closing, Other };

bool IsMark(QChar c) { return c == kBreakAllowed || c == kBreakForbidden; }

Kind KindOf(QChar c) {
  const char16_t u = c.unicode();
  if (c.isSpace()) return Kind::Blank;
  if (u >= 0x3041 && u <= 0x309F) return Kind::Hiragana;
  if ((u >= 0x30A0 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) || (u >= 0xFF66 && u <= 0xFF9F)) {
    return Kind::Katakana;
  }
  if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF) || u == 0x3005 ||
      u == 0x3006) {
    return Kind::Kanji;
  }
  static const QString kOpening = QStringLiteral("（「『【〔［｛〈《〘〖([{“‘");
  static const QString kClosing = QStringLiteral("、。，．！？）」』】〕］｝〉》〙〗・：；)]}!?”’");
  if (kOpening.contains(c)) return Kind::Opening;
  if (kClosing.contains(c)) return Kind::Closing;
  return Kind::Other;
}

// The honorific prefixes, written before the word they belong to ("ご確認").
bool IsPrefix(QChar c) { return c == u'お' || c == u'ご'; }

// The one-kana particles that may stand between two kanji words ("建物を削除",
// "交差点の位置"); any other single kana there is a word's ending inside a
// compound ("読み込み", "取り消し").
bool IsParticle(QChar c) { return QStringLiteral("をのにがはでとへもやかな").contains(c); }

// The last kana of a verb's stem as it joins a second verb ("やり直す", "し直す",
// "入れ替える"): the i or e row, particles aside.
bool EndsVerbStem(QChar c) { return QStringLiteral("いきしちひみりぎじびえけせめれげべ").contains(c); }

// The kanji that start the second verb of a compound verb ("やり直す",
// "書き込む", "入れ替える"): after a verb's stem they end its word.
bool StartsSecondVerb(QChar c) { return QStringLiteral("直込始終続付合返替換戻消").contains(c); }

// A run longer than this many characters that the layout has no place to break
// (a long name of Latin letters or kanji) may break after every such stretch of
// it, so that it never runs past a box's edge.
constexpr qsizetype kLongestUnbroken = 40;

// Whether the layout may break a line after `c` wherever it stands: after a
// plain or full-width blank, or a line's end.
bool BreaksAfter(QChar c) { return c == u' ' || c == QChar(0x3000) || c == u'\n' || c == u'\r'; }

// Where a run with no place to break, longer than kLongestUnbroken
// characters, may break after every such stretch of it: true before each
// character of `shown` that starts a new stretch. A place to break is a mark
// of the path rule that allows it (`markBefore`), a blank the layout breaks
// after (not one kept from breaking, `fixedBlank`), or a phrase break between
// two characters beyond ASCII that no joiner forbids (`joinBefore`). Blanks,
// pairs of surrogates and a path's names, which the path rule marked, are
// left whole.
std::vector<bool> LongRunBreaks(const QString& shown, const std::vector<QChar>& markBefore,
                                const std::vector<bool>& joinBefore, const std::vector<bool>& fixedBlank) {
  const auto at = [](qsizetype j) { return static_cast<std::size_t>(j); };
  std::vector<bool> breaks(at(shown.size()), false);
  qsizetype unbroken = 1;
  for (qsizetype j = 1; j < shown.size(); ++j) {
    const QChar a = shown[j - 1];
    const QChar b = shown[j];
    const bool latin = a.unicode() < 0x80 || b.unicode() < 0x80;
    const bool mayBreak = markBefore[at(j)] == kBreakAllowed || (BreaksAfter(a) && !fixedBlank[at(j - 1)]) ||
                          (markBefore[at(j)].isNull() && !joinBefore[at(j)] && !latin);
    if (mayBreak) {
      unbroken = 1;
      continue;
    }
    const bool free =
        markBefore[at(j)].isNull() && !a.isSpace() && !b.isSpace() && !(a.isHighSurrogate() && b.isLowSurrogate());
    if (unbroken >= kLongestUnbroken && free) {
      breaks[at(j)] = true;
      unbroken = 1;
    } else {
      ++unbroken;
    }
  }
  return breaks;
}

}  // namespace

bool PhraseBreakAllowed(const QString& text, qsizetype k) {
  if (k <= 0 || k >= text.size()) return true;
  const QChar a = text[k - 1];
  const QChar b = text[k];
  if (a.isHighSurrogate() && b.isLowSurrogate()) return false;
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::Blank || kb == Kind::Blank) return true;
  if (kb == Kind::Closing || ka == Kind::Opening) return false;
  if (ka == Kind::Closing || kb == Kind::Opening) return true;
  if (ka != Kind::Hiragana) return false;
  const auto kindAt = [&](qsizetype j) { return j >= 0 && j < text.size() ? KindOf(text[j]) : Kind::Blank; };
  if (kb == Kind::Hiragana) {
    // A prefix starts the word that follows it: "を|ご確認".
    return IsPrefix(b) && kindAt(k + 1) == Kind::Kanji;
  }
  if (kb == Kind::Kanji) {
    if (IsPrefix(a)) return false;
    if (kindAt(k - 2) == Kind::Kanji && !IsParticle(a)) return false;
    // A kana stem and the verb it joins are one word: "やり|直して" is not a phrase break.
    if (EndsVerbStem(a) && StartsSecondVerb(b)) return false;
  }
  return true;
}

QString BreakAtPhrases(const QString& text) {
  const QString marked = BreakPathsAtSeparators(text);
  // The characters shown, and the mark the path rule put right before each.
  QString shown;
  std::vector<QChar> markBefore;
  shown.reserve(marked.size());
  QChar mark;
  for (const QChar c : marked) {
    if (IsMark(c)) {
      mark = c;
      continue;
    }
    shown += c;
    markBefore.push_back(mark);
    mark = QChar();
  }
  const auto at = [](qsizetype j) { return static_cast<std::size_t>(j); };
  // What the phrase rule adds to each shown character: a word joiner before
  // it, or, for a blank, the no-break space that keeps it from breaking.
  std::vector<bool> joinBefore(at(shown.size()), false);
  std::vector<bool> fixedBlank(at(shown.size()), false);
  for (qsizetype j = 1; j < shown.size(); ++j) {
    const QChar a = shown[j - 1];
    const QChar b = shown[j];
    // Latin letters, digits and signs among themselves the layout already
    // breaks only at blanks and after hyphens and slashes.
    const bool plain = a.unicode() < 0x80 && b.unicode() < 0x80;
    joinBefore[at(j)] = markBefore[at(j)].isNull() && !plain && !PhraseBreakAllowed(shown, j);
  }
  // A run of blanks before a particle ("指定 をクリック"), or between a number
  // and its unit ("6 件"), would start a line with the particle or the unit.
  for (qsizetype j = 0; j < shown.size();) {
    if (shown[j] != u' ') {
      ++j;
      continue;
    }
    qsizetype end = j;
    while (end < shown.size() && shown[end] == u' ') ++end;
    if (j > 0 && end < shown.size()) {
      const Kind next = KindOf(shown[end]);
      const bool number = shown[j - 1].isDigit() && KindOf(shown[j - 1]) == Kind::Other;
      const bool cjk = next == Kind::Hiragana || next == Kind::Katakana || next == Kind::Kanji;
      if (next == Kind::Hiragana || (number && cjk)) {
        for (qsizetype k = j; k < end; ++k) fixedBlank[at(k)] = true;
      }
    }
    j = end;
  }
  const std::vector<bool> forcedBreak = LongRunBreaks(shown, markBefore, joinBefore, fixedBlank);
  QString result;
  result.reserve(marked.size() * 2);
  qsizetype j = 0;
  for (const QChar c : marked) {
    if (IsMark(c)) {
      result += c;
      continue;
    }
    const std::size_t k = at(j++);
    if (forcedBreak[k]) {
      result += kBreakAllowed;
    } else if (joinBefore[k]) {
      result += kBreakForbidden;
    }
    if (fixedBlank[k]) {
      // The form a path's blank takes, which WithoutBreakMarks turns back into a blank.
      result += kBreakForbidden;
      result += kFixedBlank;
      result += kBreakForbidden;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace platform
