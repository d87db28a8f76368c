// Where a Japanese text may wrap: between phrases, never inside a word.
// Japanese has no blanks between words, and the text layout would otherwise
// break a line between almost any two kana or kanji ("初期状 / 態"). The rule
// here keeps a word and the particles and endings that follow it together:
// a line may break after a punctuation mark or a closing bracket, before an
// opening bracket, and where a run of hiragana (the particles and endings)
// gives way to a kanji, katakana, Latin or digit word, unless that kana ends
// the stem of a verb that the kanji's verb joins ("やり直す", "し直す"); at a
// blank, unless the blank comes before a particle ("指定 をクリック") or
// between a number and its unit ("6 件"). A run the rule (or the layout)
// gives no place to break, longer than 40 characters (a long name of Latin
// letters or kanji), may break after every 40, so that it never runs past a
// box's edge.
// Invisible marks carry the rule to the text layout, as the path rule of
// path_breaks.h does; the texts the logic gives are never changed.
#pragma once

#include <QString>

namespace platform {

// Whether a line of `text` may break between text[k - 1] and text[k] (0 < k <
// text.size()) by the phrase rule above. A blank or a line end on either side
// is left to the text layout, which breaks after a blank; it answers true there.
bool PhraseBreakAllowed(const QString& text, qsizetype k);

// `text` as it is shown wrapped: its paths marked to break only after a "/"
// (BreakPathsAtSeparators), then a word joiner put wherever else the layout
// could break but the phrase rule forbids, a blank that may not break shown
// as a no-break space between two word joiners, and a zero-width space after
// every 40 characters of a run with no other place to break. Lines given in
// the text stay as they are. WithoutBreakMarks (path_breaks.h) gives the text
// back.
QString BreakAtPhrases(const QString& text);

}  // namespace platform
