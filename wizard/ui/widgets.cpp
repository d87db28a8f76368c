/*
 * Builds the wizard's controls (wrapping buttons, labels, radio options and frames), each given an
 * object name and handed to its parent. MakeButton creates a WrapButton and colours it through
 * SetButtonColour's style sheet. At paint time the button passes its caption through CaptionLines
 * and then platform::BreakAtPhrases.
 */
#include "wizard/ui/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/texts/phrase_breaks.h"

namespace varmodata {

namespace {

// A button whose caption wraps inside it, as the old buttons' captions did.
class WrapButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the button's face; the caption is drawn below, so it wraps and is not
    // drawn twice.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // The disabled grey matches the style sheet's #a0a0a0 disabled colour.
    painter.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(160, 160, 160));
    painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap,
                     platform::BreakAtPhrases(CaptionLines(text())));
  }
};

}  // namespace

QString CaptionLines(const QString& caption) {
  static const QRegularExpression kRun(QStringLiteral("[ 　]{2,}"));
  static const QRegularExpression kEnds(QStringLiteral("^[ 　]+|[ 　]+$"));
  QString lines = caption;
  // The ends go first, so a leading or trailing run never becomes an empty line: "  Save  to disk
  // " gives "Save\nto disk".
  lines.remove(kEnds);
  return lines.replace(kRun, QStringLiteral("\n"));
}

QFont WizardFont() {
  QFont font(QStringList{"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "Sans Serif"});
  font.setPointSize(9);
  return font;
}

void SetButtonColour(QPushButton* button, const QColor& colour) {
  if (!colour.isValid()) {
    // An empty style sheet drops any earlier colour and restores the native look.
    button->setStyleSheet(QString());
    return;
  }
  button->setStyleSheet(QString("QPushButton { background-color: %1; border: 1px solid #808080; padding: 2px; }"
                                "QPushButton:pressed { background-color: %2; }"
                                "QPushButton:disabled { color: #a0a0a0; }")
                            .arg(colour.name(), colour.darker(115).name()));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QColor& colour) {
  auto* button = new WrapButton(caption, parent);
  button->setObjectName(name);
  SetButtonColour(button, colour);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QRadioButton* MakeOption(QWidget* parent, const QString& name, const QString& caption) {
  auto* option = new QRadioButton(caption, parent);
  option->setObjectName(name);
  return option;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  frame->setAutoFillBackground(true);  // a frame hides what lies under it
  return frame;
}

}  // namespace varmodata
