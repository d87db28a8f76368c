// Qt side of the numeric key filter: applies FilterNumericKey to a key press in
// a line edit, beeping on refusal. For the step windows' number boxes.
#pragma once

#include <string_view>

class QLineEdit;
class QKeyEvent;

namespace platform {

// Returns true when the key press must be dropped (it was refused; the beep has
// sounded). A typed character is judged as replacing the box's selection.
// Keys without text (arrows, Delete, ...) and select-all (Ctrl+A) pass untouched.
bool DropNumericKey(const QLineEdit& box, const QKeyEvent& event, std::string_view mode);

}  // namespace platform
