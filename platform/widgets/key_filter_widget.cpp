#include "platform/widgets/key_filter_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/texts/key_filter.h"

namespace platform {

bool DropNumericKey(const QLineEdit& box, const QKeyEvent& event, std::string_view mode) {
  // Select-all is the line edit's own command, not a character for the box.
  if (event.matches(QKeySequence::SelectAll)) return false;
  const QString text = event.text();
  if (text.isEmpty()) return false;  // arrows, Delete and other keys without a character
  const auto key = static_cast<std::int16_t>(text.at(0).unicode());
  const QByteArray current = box.text().toUtf8();
  platform::KeyDecision d =
      platform::FilterNumericKey(std::string_view(current.constData(), static_cast<std::size_t>(current.size())),
                                 box.cursorPosition(), box.selectionStart(), box.selectionLength(), mode, key);
  if (d.beep) QApplication::beep();
  return !d.accepted;
}

}  // namespace platform
