// Small helpers shared by the wizard's windows: twips to pixels, buttons in
// their role colours, the font of the windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPushButton;
class QWidget;
class QLabel;
class QRadioButton;
class QGroupBox;

namespace varmodata {

// Button colours by role.
inline const QColor kNextColour(255, 192, 192);  // save-and-next and a step's actions
inline const QColor kHelpColour(255, 255, 128);  // "プログラム概要の表示"
inline const QColor kBackColour(192, 255, 255);  // back buttons
inline const QColor kExitColour(192, 192, 192);  // "終了"

// Twips (1/15 of a pixel at 96 dots per inch) to pixels.
constexpr int Twips(int twips) { return (twips + 7) / 15; }

// A caption as shown: a run of two or more blanks (half- or full-width) was
// put there to push the rest onto the next line of a narrow control, so it
// becomes a line break; a single blank stays. Blanks at either end go.
QString CaptionLines(const QString& caption);

// The windows' font: a Japanese Gothic face of 9 points.
QFont WizardFont();

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QColor& colour);
// The background colour of a button; an invalid colour gives the system's.
void SetButtonColour(QPushButton* button, const QColor& colour);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);
QRadioButton* MakeOption(QWidget* parent, const QString& name, const QString& caption);
QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption);

}  // namespace varmodata
