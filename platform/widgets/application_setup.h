// What both programs set on their application once, right after creating it;
// the window tools and the window tests call it too, so they see what a user sees.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Qt's own texts in Japanese, whatever the system's language: the buttons of
// message and input boxes (はい, いいえ, キャンセル), the file and folder dialogs,
// the context menus of text boxes; and QLocale's default language, in which
// the file dialogs name the types and sizes of files. Loads Qt's translation "qtbase_ja.qm" from
// the first folder of QtTranslationFolders() that holds it (Debian installs it
// with qt6-translations-l10n). When no folder holds it the program still runs,
// with Qt's English texts, and a warning names the folders searched; the
// function then answers false. Loading twice installs it once.
bool LoadQtJapaneseTexts();

// Where the translation is looked for: the folder this Qt was built to use,
// then Debian's folder of Qt 6 translations.
QStringList QtTranslationFolders();

// The application's style: a proxy of its current one, in which
// - drop-down lists open below their box, as a list box opens, instead of over
//   the current entry (where the entries would start under the pointer, and a
//   long list would run off the top of the screen); a closed box looks the same;
// - a word-wrapping label's plain text (and any text the style draws wrapped)
//   breaks its lines only between phrases and at a path's separators
//   (BreakAtPhrases, platform/texts/phrase_breaks.h); its text() stays as it was set.
void SetProgramStyle();

// Both of the above. Call once a QApplication exists, before any window is made.
void SetUpApplication();

}  // namespace platform
