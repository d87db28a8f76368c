// The numeric key filter on a line edit: refused keys dropped, a typed
// character judged as replacing the selection, Ctrl+A let through.
#include "platform/widgets/key_filter_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <string>

#include "platform/texts/key_filter.h"
#include "tests/support/window_test.h"

namespace {

void App() { test_support::EnsureApplication(); }

TEST(KeyFilter, TheLineEditHookDropsRefusedKeysOnly) {
  App();
  QLineEdit box;
  box.setText("3.2");
  box.setCursorPosition(3);
  QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, ".");
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  EXPECT_TRUE(platform::DropNumericKey(box, point, "1.0"));
  EXPECT_FALSE(platform::DropNumericKey(box, digit, "1.0"));
  EXPECT_FALSE(platform::DropNumericKey(box, left, "1.0"));
}

// A typed character replaces the selection, so it is judged against the text
// as it will be: the box without the selected characters, the caret where the
// selection began. The selection below is (start, length); a negative length
// selects from start back, leaving the caret in front of the selection.
TEST(KeyFilter, ATypedCharacterIsJudgedAsReplacingTheSelection) {
  App();
  struct Case {
    const char* text;
    int start;
    int length;
    int key;
    bool accepted;
    const char* after;
  } cases[] = {
      // the whole text selected, the caret at either end
      {"0.6", 0, 3, '0', true, "0"},
      {"0.6", 3, -3, '0', true, "0"},
      {"0.6", 3, -3, '.', true, "."},
      {"0.6", 3, -3, '8', true, "8"},
      {"0", 0, 1, '5', true, "5"},
      {"12", 0, 2, '-', true, "-"},
      // part of the text selected
      {"12", 1, 1, '.', true, "1."},
      {"3.2", 1, 2, '.', true, "3."},
      {"0.5", 1, 2, '7', false, "0.5"},  // "0" would be left: no leading zero
      // what is refused without the selection stays refused
      {"3.2", 2, 1, '.', false, "3.2"},
      {"12", 1, -1, '0', false, "12"},
      {"12", 0, 2, 'a', false, "12"},
      {"12", 0, 2, 22, false, "12"},  // Ctrl+V
      // Backspace and Enter do not type over the selection
      {"3.2", 0, 3, 8, true, ""},
      {"3.2", 0, 3, 13, true, "3.2"},
  };
  for (const auto& c : cases) {
    QLineEdit box;
    box.setText(QString::fromUtf8(c.text));
    box.setSelection(c.start, c.length);
    const QString typed = QString(QChar(static_cast<char16_t>(c.key)));
    const auto qtKey = c.key == 8 ? Qt::Key_Backspace : c.key == 13 ? Qt::Key_Return : Qt::Key_unknown;
    QKeyEvent press(QEvent::KeyPress, qtKey, c.key == 22 ? Qt::ControlModifier : Qt::NoModifier, typed);
    const bool dropped = platform::DropNumericKey(box, press, "1.0");
    if (!dropped) QApplication::sendEvent(&box, &press);
    const std::string where = std::string("'") + c.text + "' selection " + std::to_string(c.start) + "," +
                              std::to_string(c.length) + " key " + std::to_string(c.key);
    EXPECT_EQ(!dropped, c.accepted) << where;
    EXPECT_EQ(box.text().toStdString(), c.after) << where;
  }
  // The selection counts in characters of the UTF-8 text, not in bytes.
  EXPECT_TRUE(platform::FilterNumericKey("あ", 1, 0, 1, "1.0", '.').accepted);
}

TEST(KeyFilter, CtrlASelectsTheWholeBox) {
  App();
  QLineEdit box;
  box.setText("0.6");
  box.setCursorPosition(0);
  // As the keyboard delivers it: the control character 1 as its text.
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  EXPECT_FALSE(platform::DropNumericKey(box, selectAll, "1.0"));
  QApplication::sendEvent(&box, &selectAll);
  EXPECT_EQ(box.selectedText(), QString("0.6"));
}

}  // namespace
