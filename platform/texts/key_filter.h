// The key filter of the data program's numeric text boxes: decides from the
// key, the text already in the box, the caret position and the selection
// whether a typed character may enter the box. It never parses the whole number.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::int16_t kKeyBackspace = 8;
inline constexpr std::int16_t kKeyEnter = 13;

struct KeyDecision {
  bool accepted = false;  // the key may go into the box
  std::int16_t key = 0;   // the key to pass on: the key itself, or 0 (dropped) when refused
  bool beep = false;      // sound the system beep (every refusal)
};

// mode: "1" whole numbers, "-1" whole numbers with a leading minus, "1.0"
// decimal numbers (every caller uses "1.0"); any other mode accepts every key
// but a digit behind a leading 0 that is not "0.".
// text: the box's text (UTF-8); caret: caret position in characters (0 = in
// front of the first character); key: the character code of the key press.
KeyDecision FilterNumericKey(std::string_view text, int caret, std::string_view mode, std::int16_t key);

// The same for a box with a selection of selectionLength characters from
// selectionStart: a typed character replaces the selection, so it is judged
// against the text without the selected characters and with the caret where
// the selection began. Backspace, Enter and the other control keys leave the
// text as it is and are judged against it. Without a selection (length 0) this
// is the function above.
KeyDecision FilterNumericKey(std::string_view text, int caret, int selectionStart, int selectionLength,
                             std::string_view mode, std::int16_t key);

}  // namespace platform
