// Qt side of the numeric key filter: applies FilterNumericKey to a key press in
// a line edit, beeping on refusal. For the step windows' number boxes.
#pragma once

#include <string_view>

class QLineEdit;
class QKeyEvent;

namespace platform {

// Returns true when the key press must be dropped (it was refused; the beep has
// sounded). Keys without text (arrows, Delete, ...) pass untouched.
bool DropNumericKey(const QLineEdit& box, const QKeyEvent& event, std::string_view mode);

}  // namespace platform
