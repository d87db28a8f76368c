#include "platform/widgets/application_setup.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QtGlobal>

#include "platform/texts/phrase_breaks.h"

namespace platform {

namespace {

constexpr char kTranslatorName[] = "varmo_qtbase_ja";

// The programs' style: the current one, with drop-down lists opening below
// their box and wrapped texts breaking between phrases.
class ProgramStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  // A word-wrapping label draws its plain text here.
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole) const override {
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled,
                              (flags & Qt::TextWordWrap) != 0 ? BreakAtPhrases(text) : text, textRole);
  }
};

}  // namespace

QStringList QtTranslationFolders() {
  QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                      QStringLiteral("/usr/share/qt6/translations")};
  folders.removeDuplicates();
  return folders;
}

bool LoadQtJapaneseTexts() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // What Qt writes through the locale rather than the translation (the type
  // names and sizes of files in the file dialogs) follows it too. Numbers are
  // written the same in it as in the C locale, and the programs read and write
  // theirs without a locale.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  if (app->findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly) != nullptr) return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(QLatin1String(kTranslatorName));
  const QStringList folders = QtTranslationFolders();
  for (const QString& folder : folders) {
    if (translator->load(QStringLiteral("qtbase_ja"), folder) && QCoreApplication::installTranslator(translator)) {
      return true;
    }
  }
  delete translator;
  qWarning(
      "Qt's Japanese translation qtbase_ja.qm is in none of %s; Qt's own texts stay English "
      "(Debian installs it with the package qt6-translations-l10n).",
      qPrintable(folders.join(QLatin1String(", "))));
  return false;
}

void SetProgramStyle() {
  QStyle* current = QApplication::style();
  if (dynamic_cast<ProgramStyle*>(current) != nullptr) return;
  // A fresh instance of the current style as the base: the proxy owns its base,
  // and the application deletes the style it replaces.
  QStyle* base = QStyleFactory::create(current->name());
  QApplication::setStyle(new ProgramStyle(base));
}

void SetUpApplication() {
  LoadQtJapaneseTexts();
  SetProgramStyle();
}

}  // namespace platform
