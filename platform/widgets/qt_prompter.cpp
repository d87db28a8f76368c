#include "platform/widgets/qt_prompter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/texts/path_breaks.h"
#include "platform/texts/phrase_breaks.h"
#include "platform/texts/qt_text.h"

namespace platform {

namespace {

constexpr QChar kFixedBlank = QChar(0x00A0);  // no-break space

QMessageBox::Icon ToQtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Critical:
      return QMessageBox::Critical;
    case MsgIcon::Question:
      return QMessageBox::Question;
    case MsgIcon::Exclamation:
      return QMessageBox::Warning;
    case MsgIcon::Information:
      return QMessageBox::Information;
    case MsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The buttons in the order they are shown; the first is the default one.
std::vector<QMessageBox::StandardButton> ToQtButtons(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK:
      return {QMessageBox::Ok};
    case MsgButtons::OKCancel:
      return {QMessageBox::Ok, QMessageBox::Cancel};
    case MsgButtons::AbortRetryIgnore:
      return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case MsgButtons::YesNoCancel:
      return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MsgButtons::YesNo:
      return {QMessageBox::Yes, QMessageBox::No};
    case MsgButtons::RetryCancel:
      return {QMessageBox::Retry, QMessageBox::Cancel};
  }
  return {QMessageBox::Ok};
}

std::optional<MsgResult> FromQtButton(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return MsgResult::OK;
    case QMessageBox::Cancel:
      return MsgResult::Cancel;
    case QMessageBox::Abort:
      return MsgResult::Abort;
    case QMessageBox::Retry:
      return MsgResult::Retry;
    case QMessageBox::Ignore:
      return MsgResult::Ignore;
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    default:
      return std::nullopt;
  }
}

// What a box that was closed without a button press answers: Cancel where
// there is one, OK for a plain message, otherwise the last button.
MsgResult ClosedAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK:
      return MsgResult::OK;
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
      return MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Ignore;
    case MsgButtons::YesNo:
      return MsgResult::No;
  }
  return MsgResult::Cancel;
}

QString Title(const std::string& title) {
  return title.empty() ? QGuiApplication::applicationDisplayName() : ToQString(title);
}

// Messages are written with CR LF line breaks; Qt wants LF.
QString Body(const std::string& text) {
  QString s = ToQString(text);
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return s;
}

// The lines of `text` as paragraphs of rich text, shown as they are (the text
// escaped, its blanks kept): a line that wraps, such as a long path, keeps the
// margin its leading blanks give on every line it takes.
QString WithHangingMargins(const QString& text, const QFontMetrics& metrics) {
  QString html;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.isEmpty()) {
      html += QStringLiteral("<p style=\"-qt-paragraph-type:empty; margin:0;\"><br /></p>");
      continue;
    }
    qsizetype blanks = 0;
    while (blanks < line.size() && (line[blanks] == u'　' || line[blanks] == u' ')) ++blanks;
    const int margin = metrics.horizontalAdvance(line.left(blanks));
    html += QStringLiteral("<p style=\"margin:0; margin-left:%1px; text-indent:-%1px; white-space:pre-wrap;\">%2</p>")
                .arg(margin)
                .arg(line.toHtmlEscaped());
  }
  return html;
}

// A message box that shows its text with the marks that keep its lines from
// breaking inside a word or a path's folder name (BreakAtPhrases). The marks
// are in what is drawn only: a screen reader gets the text as given, from the
// label's accessible name and from the box's own accessible interface
// (PromptBoxAccessible). The text can be selected and copied; what it puts on
// the clipboard (or the selection) is the part of the text as given, blanks
// and all, so a path copied from it names the file.
class PromptBox : public QMessageBox {
 public:
  PromptBox(QWidget* parent, const QString& text) : QMessageBox(parent), given_(text), shown_(BreakAtPhrases(text)) {
    // Texts may hold names read from files: they are escaped, never read as markup.
    setTextFormat(Qt::RichText);
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label != nullptr) label->setAccessibleName(given_);
    const QFontMetrics metrics = label != nullptr ? label->fontMetrics() : fontMetrics();
    // A margin of one full-width blank on the right, so that no line runs to
    // the box's edge.
    if (label != nullptr) label->setContentsMargins(0, 0, metrics.horizontalAdvance(QChar(0x3000)), 0);
    setText(WithHangingMargins(shown_, metrics));
    QClipboard* clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::dataChanged, this, [this] { Unmark(QClipboard::Clipboard); });
    connect(clipboard, &QClipboard::selectionChanged, this, [this] { Unmark(QClipboard::Selection); });
  }

  // The text as given, without the marks.
  const QString& Given() const { return given_; }

 private:
  // A copy of a part of this box's text is put back as that part of the text
  // as given: without the marks, and with the blanks the box showed as
  // no-break spaces plain again. Anything else is left alone.
  void Unmark(QClipboard::Mode mode) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text(mode);
    if (!HasBreakMarks(text) && !text.contains(kFixedBlank)) return;
    const auto plainBlanks = [](QString s) { return s.replace(kFixedBlank, QLatin1Char(' ')); };
    // The text shown, without its marks, is the text as given character for
    // character, but for the blanks it shows as no-break spaces (a part cut
    // from it may keep some).
    const QString copied = WithoutBreakMarks(text);
    const qsizetype from = plainBlanks(WithoutBreakMarks(shown_)).indexOf(plainBlanks(copied));
    if (from < 0 || copied.isEmpty()) return;
    const QString given = given_.mid(from, copied.size());
    if (given != text) clipboard->setText(given, mode);
  }

  QString given_;
  QString shown_;
};

// What assistive tools read of a PromptBox: its title as its name (its text
// when it has none), and its text as given as its value, as Qt's own message
// box interface gives them, but without the marks, which Qt's interface would
// pass on from the label's rich text.
class PromptBoxAccessible : public QAccessibleWidget {
 public:
  explicit PromptBoxAccessible(PromptBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text t) const override {
    const auto* box = static_cast<const PromptBox*>(widget());
    switch (t) {
      case QAccessible::Name: {
        const QString name = QAccessibleWidget::text(t);
        return name.isEmpty() ? box->Given() : name;
      }
      case QAccessible::Value:
        return box->Given();
      default:
        return QAccessibleWidget::text(t);
    }
  }
};

QAccessibleInterface* PromptBoxInterface(const QString& /*className*/, QObject* object) {
  if (auto* box = dynamic_cast<PromptBox*>(object)) return new PromptBoxAccessible(box);
  return nullptr;
}

// Installed once, before the first box is made, so that no box is ever given
// Qt's own interface.
void InstallPromptBoxInterface() {
  static const bool installed = [] {
    QAccessible::installFactory(PromptBoxInterface);
    return true;
  }();
  (void)installed;
}

}  // namespace

// --- QtPrompter ----------------------------------------------------------------

QtPrompter::QtPrompter(QWidget* parent) : parent_(parent) {}

MsgResult QtPrompter::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
  InstallPromptBoxInterface();
  PromptBox box(parent_, Body(text));
  box.setWindowTitle(Title(title));
  box.setIcon(ToQtIcon(icon));
  const auto order = ToQtButtons(buttons);
  for (auto b : order) box.addButton(b);
  box.setDefaultButton(order.front());
  if (buttons == MsgButtons::OK) {
    box.setEscapeButton(QMessageBox::Ok);
  } else if (box.button(QMessageBox::Cancel) != nullptr) {
    box.setEscapeButton(QMessageBox::Cancel);
  }
  if (beforeMessageBox) beforeMessageBox(&box);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked != nullptr) {
    if (auto answer = FromQtButton(box.standardButton(clicked))) return *answer;
  }
  return ClosedAnswer(buttons);
}

std::optional<std::string> QtPrompter::InputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) {
  QInputDialog dialog(parent_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(Title(title));
  dialog.setLabelText(Body(prompt));
  dialog.setTextValue(ToQString(defaultText));
  if (beforeInputBox) beforeInputBox(&dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ToUtf8(dialog.textValue());
}

}  // namespace platform
