// Where a message's text may wrap: a path in it breaks only after a "/",
// never inside a folder or file name. The marks that say so are invisible
// characters added for showing only; the text the logic gave comes back
// without them.
#pragma once

#include <QString>

namespace platform {

// The text of a message as a box shows it: a path in it may wrap only after a
// "/", never inside a folder or file name. A path starts with a "/" that
// starts a word or follows a colon, an equals sign, a quote or an opening
// bracket. Set in brackets or quotes, it ends at the closing one on its line,
// blanks and all ("「/home/My Data/a.csv」"); otherwise at the line's end, at
// a closing bracket it did not open, or at a blank, unless a further "/"
// follows on the line before any punctuation mark, bracket or other kind of
// blank (a folder "My Data"). A name longer than 40 characters may also break
// after every 40 of them, so that it never runs past a box's edge. Invisible
// marks do it: a zero-width space where a line may break, a word joiner between
// the other characters. Everything else is left as it is.
QString BreakPathsAtSeparators(const QString& text);

// Whether `text` holds any of those marks.
bool HasBreakMarks(const QString& text);

// `text` without those marks, and with the blanks shown as no-break spaces
// between them (a path's, or those the phrase rule of phrase_breaks.h keeps
// from breaking) plain again: the text as it was given.
QString WithoutBreakMarks(QString text);

}  // namespace platform
